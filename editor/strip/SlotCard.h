#pragma once

#include "editor/mixer/EffectDelegate.h"
#include "editor/mixer/InsertButtons.h"
#include "editor/window/SamplerWidgets.h"
#include "toolkit/VQBackground.h"
#include "toolkit/VQButtons.h"
#include "toolkit/VQHostParameterDelegate.h"
#include "toolkit/VQKnobs.h"
#include "toolkit/VQList.h"

#include <functional>

class MixerEngine;
class VQWaveformManager;

// The picture a dragged slot title leaves under the mouse; a child of the editor during the drag.
class DraggableTitleView : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

    juce::Image image;
};

// A slot card's title bar: colour mark (or a warning when a sample's audio is missing) and name.
// A press on the colour mark starts a drag of the title's picture; the card turns the drag into
// reordering and drops on router keys. Locked (trigger-settings mode) it only shows its tooltip.
// Message thread only.
class SlotTitleView : public juce::Component
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void titleHovered (bool inside) = 0;
        virtual void showDragImage (SlotTitleView* title, juce::Component* dragImage) = 0;
        virtual void titleDropped (SlotTitleView* title, juce::Component* dragImage, juce::Point<int> position) = 0;
        // offset: how far the title's picture moved from the title; position: the mouse, in
        // the title's coordinates.
        virtual void titleDragged (SlotTitleView* title, juce::Component* dragImage, juce::Point<int> offset,
                                   juce::Point<int> position) = 0;
        // Where the card's parent sits (negative while the strip is scrolled).
        virtual juce::Point<int> getCardOrigin() = 0;
        virtual bool isSlotCorrupt() = 0;
    };

    ~SlotTitleView() override;

    void build (juce::Image colour, juce::Image warning, juce::Font font, Delegate* d, juce::Component* editorComponent);
    void setText (const juce::String& name) { nameLabel.setText (name, juce::dontSendNotification); }
    juce::String getText() const { return nameLabel.getText(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isDragging() const noexcept { return dragging; }

    juce::Point<int> dragOffset;
    juce::Component* editor = nullptr;
    bool locked = false;
    DraggableTitleView dragImage;
    Delegate* delegate = nullptr;
    juce::Label nameLabel;
    juce::Image colourImage, warningImage;

private:
    void showLockedTooltip();
    void hideTooltip();

    bool dragging = false;
};

// The audition button: a press plays the slot once.
class TrigButton : public juce::Component
{
public:
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    std::function<void (const juce::MouseEvent&)> onPress;
    bool pressed = false;
    juce::Image image;
};

// The value texts of a card's five channel parameters (k = 0 Level, 1 Pitch, 2 Pan, 3 and 4
// the sends) for a normalised value; range is the parameter's own.
juce::String slotChannelParameterText (int k, float normalised, const juce::NormalisableRange<float>& range);

// The 264 x 160 channel strip of one slot: title, level fader, pitch and pan, two sends, mute,
// solo, two inserts, meters, output choice, audition and the slot's edit, load, choke and remove
// buttons. It writes the slot's channel host parameters (with gestures) and the mixer channel's
// flags; everything that concerns the slot as a whole goes to its ManagerDelegate (the strip).
// The mixer view owns the fifteen cards; the trigger settings panel builds a narrow one of its
// own. Message thread only.
class SlotCard : public juce::Component,
                 public VQParameterDelegate,
                 public SlotTitleView::Delegate,
                 public InsertButtons::Delegate,
                 public VQList::Delegate,
                 public VQBackground::Delegate
{
public:
    class ManagerDelegate
    {
    public:
        virtual ~ManagerDelegate() = default;
        // True when the browser is shown.
        virtual bool openSlotBrowser (int slot) = 0;
        virtual void openSlotEdit (int slot) = 0;
        virtual void openChokeEditor (int slot) = 0;
        virtual void removeSlot (int slot, bool withTriggers, uint32_t kit) = 0;
        virtual void highlightSlotInRouter (bool on, int slot) = 0;
    };

    class UpdateDelegate
    {
    public:
        virtual ~UpdateDelegate() = default;
        // The card's slot content was replaced; title is the card's new title.
        virtual void slotCardUpdated (juce::String title) = 0;
    };

    static constexpr int numOutputs = 9;

    SlotCard (int slotIndex, VQWaveformManager* slotStore, MixerEngine* mixerEngine, juce::String name,
              juce::Component* editorComponent, EffectDelegate* effects);
    ~SlotCard() override;

    // Re-reads the mixer channel: output choice, insert types and bypass, mute and solo.
    void update();
    void setTitle (const juce::String& name);
    // Each meter tick: the channel's peaks since the last one (linear).
    void setMeterLevels (float leftPeak, float rightPeak);
    void setTriggerSettingsMode();

    void removeSlotClicked();
    void loadClicked();

    int getSlot() const noexcept { return slot; }
    const juce::String& getTitle() const noexcept { return title; }
    bool isTriggerSettingsMode() const noexcept { return triggerSettingsMode; }
    // The channel parameter of row k (0 Level .. 4 Send 2 Level); null outside.
    juce::RangedAudioParameter* getChannelParameter (int k) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void paintBackground (juce::Graphics& g, float width, float height) override;

    // VQParameterDelegate
    void parameterValueChanged (VQParameterComponent* component, int index, float value) override;
    void parameterGestureBegan (VQParameterComponent* component, int index) override;
    void parameterGestureEnded (VQParameterComponent* component, int index) override;
    juce::String getParameterText (int index) override;
    juce::String getParameterName (int index) override;
    float getDefaultValue (int index) override;
    float getValue (int index) override;

    // SlotTitleView::Delegate
    void titleHovered (bool inside) override;
    void showDragImage (SlotTitleView* titleView, juce::Component* dragImage) override;
    void titleDropped (SlotTitleView* titleView, juce::Component* dragImage, juce::Point<int> position) override;
    void titleDragged (SlotTitleView* titleView, juce::Component* dragImage, juce::Point<int> offset,
                       juce::Point<int> position) override;
    juce::Point<int> getCardOrigin() override;
    bool isSlotCorrupt() override;

    // InsertButtons::Delegate
    void openEffectEditor (int insert, int location, int owner, int insertAgain, EffectContainerParamDelegate* buttons) override;
    void setInsertBypassed (int insert, bool bypassed, uint32_t kit) override;
    void setInsertEffect (int insert, EffectTypeCode code, uint32_t kit) override;
    int getInsertLocation() override { return 0; }
    int getOwnerIndex() override { return slot; }

    // VQList::Delegate (the output list)
    void listItemSelected (VQList* list, VQListItem* row) override;

    juce::Image background;
    TrigButton trigButton;
    bool triggerSettingsMode = false;
    UpdateDelegate* updateDelegate = nullptr;
    VQBackgroundLayer backgroundLayer;
    ManagerDelegate* managerDelegate = nullptr;
    SlotMeters meterLeft, meterRight;
    EffectDelegate* effectDelegate = nullptr;
    juce::Component* editor = nullptr;
    VQWaveformManager* slots = nullptr;
    MixerEngine* mixer = nullptr;
    juce::String title;
    int slot = -1;
    VQButton closeButton, editButton, loadButton, chokesButton;
    SlotSlider levelSlider;
    SlotBigKnob pitchKnob, panKnob;
    SlotSmallKnob send1Knob, send2Knob;
    VQSwitchButton muteSwitch, soloSwitch;
    InsertButtons insertButtons;
    OutputsListView outputsList;
    VQListButton outputsButton;
    SlotTitleView titleView;

private:
    // Row k of the channel at index k: the host side of every control's gestures and values.
    VQHostParameterDelegate hostParameters;
    // What the title last found of its slot at rest; a paint that finds a load running shows it.
    bool shownCorrupt = false;

    juce::Image image (const char* name) const;
    juce::Font font (const char* name, float height, float kerning) const;
    VQParameterComponent* controlFor (int k);
    int outputsListHeight() const;
    void placeOutputsList();
    void showValueTooltip (VQParameterComponent* component, int index);

    JUCE_DECLARE_NON_COPYABLE (SlotCard)
};
