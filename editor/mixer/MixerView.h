#pragma once

#include "dsp/MixerEngine.h"
#include "editor/mixer/EffectContainer.h"
#include "editor/mixer/EffectDelegate.h"
#include "editor/window/FennickAudioProcessorEditor.h"
#include "editor/mixer/InsertButtons.h"
#include "editor/window/SamplerWidgets.h"
#include "toolkit/VQKnobs.h"

#include <memory>
#include <vector>

class SlotCard;
class VQWaveformManager;
class VQMixerEffectEditor;
class DynamicAudioParameterFloat;

// Puts a meter above the floor to the floor (repainted when that darkens segments); true when
// it was above.
bool darkenMeter (VQMeters& meter);

// What the send buses and the main strip share: a level fader on one host parameter with the
// editor's value tooltip, two inserts, and the strip's art drawn into the mixer view's cached
// background. The level fader carries parameter index 0. Message thread only.
class MixerStrip : public juce::Component,
                   public VQParameterDelegate,
                   public InsertButtons::Delegate,
                   public VQBackgroundElement
{
public:
    // Shows the inserts and their bypass state.
    virtual void refresh();

    // VQParameterDelegate: the strip's level host parameter.
    void parameterValueChanged (VQParameterComponent*, int index, float value) override;
    void parameterGestureBegan (VQParameterComponent* control, int index) override;
    void parameterGestureEnded (VQParameterComponent*, int index) override;
    juce::String getParameterText (int index) override;
    juce::String getParameterName (int index) override;
    float getDefaultValue (int index) override;
    float getValue (int index) override;

    // InsertButtons::Delegate
    void openEffectEditor (int insert, int locationType, int ownerIndex, int insertIndex,
                           EffectContainer::ParamDelegate* buttons) override;
    void setInsertBypassed (int insert, bool bypassed, uint32_t kit) override;
    void setInsertEffect (int insert, EffectTypeCode code, uint32_t kit) override;
    int getInsertLocation() override { return location; }
    int getOwnerIndex() override { return owner; }

    void paint (juce::Graphics&) override {}

    InsertButtons& getInsertButtons() noexcept { return insertButtons; }
    DynamicAudioParameterFloat* getLevelParameter() const noexcept { return levelParameter; }

    juce::Image backgroundImage, labelImage;
    EffectDelegate* effectDelegate = nullptr;
    juce::Component* editor = nullptr;
    MixerEngine* mixer = nullptr;

protected:
    // The part of build the two strips share: pointers, the level fader on its parameter with
    // its "LEVEL" caption, the insert buttons.
    void buildStrip (InsertLocation where, int ownerIndex, MixerEngine* m, juce::Component* e, EffectDelegate* d,
                     DynamicAudioParameterFloat* level, VQSlider& slider, const char* handleName, int handleW,
                     int handleH, juce::Colour labelColour, juce::Point<float> labelOffset);
    juce::Image loadImage (const char* name) const;

    InsertButtons insertButtons;
    DynamicAudioParameterFloat* levelParameter = nullptr;
    InsertLocation location = insertOnBus;
    int owner = 0;
    // Where the value tooltip sits above the fader's handle.
    juce::Point<float> tooltipOffset { 0.0f, 10.0f };
};

// A send bus strip: level, two inserts, a stereo meter.
class MixerBus : public MixerStrip
{
public:
    void build (int busIndexToShow, MixerEngine* m, juce::Component* e, EffectDelegate* d);

    void updateMeters (float leftPeak, float rightPeak);
    void resetMeters();

    void resized() override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

    SlotMeters meterLeft, meterRight;
    int busIndex = -1;
    BusSlider levelSlider;
};

// The main output strip: level with its dB scale, two inserts, the big meters with their clip
// hold and the button that clears it.
class MainBus : public MixerStrip
{
public:
    void build (MixerEngine* m, juce::Component* e, EffectDelegate* d);
    // Also clears the clip hold: a changed insert makes the old overs meaningless.
    void refresh() override;

    void updateMeters (float leftPeak, float rightPeak);
    void clearClipHold();

    void resized() override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

    juce::Font valueFont;
    VQButton resetButton;
    MasterMeters meterLeft, meterRight;
    MasterSlider levelSlider;
};

// The mixer column: the two send buses and the main strip, the effect popup every insert of
// the plug-in opens in, and the fifteen slot cards (owned here, shown by the slot strip). The
// strips draw their art into the editor window's cached background; the editor's 16 ms tick
// drives the meters. Message thread only.
class MixerView : public juce::Component,
                  public EffectDelegate,
                  public VQPopupView::Delegate,
                  public EditorMeterView
{
public:
    MixerView();
    ~MixerView() override;

    // Once, from the editor window's constructor. Reads nothing of the slots: the cards are
    // untitled until the first refresh.
    void setModel (MixerEngine* mixerEngine, VQWaveformManager* slotStore, juce::Component* editorWindow);

    SlotCard* getSlotCard (int slot) const;
    int getNumSlotCards() const noexcept { return (int) slotCards.size(); }

    // EditorMeterView
    void updateMeters (const MixerEngine::MeterReadings& peaks) override;
    void resetMeters() override;

    // After a state load: the popup closes (its insert may be gone), cards and strips re-read
    // the model.
    void refresh();
    // Closes the effect popup and deletes its panel; nothing when none is open.
    void closeEffectEditor();

    // EffectDelegate
    void showEffectEditor (VQMixerEffectEditor* panel, int locationType, int ownerIndex, int insertIndex,
                           EffectContainer::ParamDelegate* buttons, uint32_t insertGeneration) override;
    // VQPopupView::Delegate: the popup closed, by any way; its panel goes.
    void popupClosed (VQPopupView*) override;

    void resized() override;
    // Nothing: the strips' art lies in the editor window's cached background.
    void paint (juce::Graphics&) override {}

    VQMixerEffectEditor* getOpenEditor() const noexcept { return openEditor.get(); }
    EffectContainer& getEffectContainer() noexcept { return effectContainer; }
    MixerBus& getBus (int index) noexcept { return index == 0 ? bus1 : bus2; }
    MainBus& getMainBus() noexcept { return mainBus; }

private:
    bool metersReset = false;
    juce::Component* editor = nullptr;
    bool multiOutputSeen = false;
    std::vector<std::unique_ptr<SlotCard>> slotCards;
    MixerBus bus1, bus2;
    MainBus mainBus;
    MixerEngine* mixer = nullptr;
    VQWaveformManager* slots = nullptr;
    EffectContainer effectContainer;
    std::unique_ptr<VQMixerEffectEditor> openEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerView)
};
