#pragma once

#include "editor/slotedit/AudioWaveEditor.h"
#include "editor/slotedit/OverlapView.h"
#include "editor/window/SamplerWidgets.h"
#include "editor/slotedit/WaveformListEditor.h"
#include "toolkit/VQBackground.h"
#include "toolkit/VQButtons.h"

class VQWaveformManager;

// The "SLOT EDIT" panel (920 x 330) the slot strip shows in a modal popup: the slot's name, its
// samples (add, select, reorder, remove, reload), the play range of the selected sample, the
// round-robin settings and the NORMALIZE, MONO and SWAP L/R switches. It previews the selected
// sample at its own VOLUME, which is never stored, and exports the slot as a slot file.
// Message thread only.
class SlotFileSettingsView : public juce::Component,
                             public WaveformListEditor::Delegate,
                             public VQBackground::Delegate,
                             public VQBackgroundLayer,
                             public VQParameterDelegate,
                             public AudioWaveEditor::Delegate
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void slotRenamed (int slot, juce::String name) = 0;
        virtual void saveSlotRequested (int slot) = 0;
        virtual void closeRequested() = 0;
    };

    SlotFileSettingsView();
    ~SlotFileSettingsView() override;

    // Once, after construction: builds all children.
    void setModel (VQWaveformManager* model, Delegate* delegate, juce::Component* editor);
    // Each opening: the slot, its colour dot, a fresh layout and the slot's state.
    void showSlot (int slot, juce::Image colourDot);
    void refreshFromSlot();
    // After the popup closed: drops the rows, the shown sample and its decoded audio, so that
    // nothing points into a slot that a later load may replace. The next showSlot builds anew.
    void releaseSlot();

    // WaveformListEditor::Delegate
    void sampleSelected (SampleRecord* sample, bool noPreview) override;
    void filesAdded (std::vector<juce::String> paths) override;
    void samplesChanged (SlotRecord* slot) override;
    void sampleRemoved (SampleRecord* sample) override;

    // AudioWaveEditor::Delegate
    bool isNormalizeOn() override { return normalizeSwitch.on; }
    bool isMonoOn() override { return monoSwitch.on; }
    bool isSwapOn() override { return swapSwitch.on; }

    // VQParameterDelegate (the VOLUME knob)
    void parameterValueChanged (VQParameterComponent*, int index, float value) override;
    void parameterGestureBegan (VQParameterComponent* component, int index) override;
    void parameterGestureEnded (VQParameterComponent*, int index) override;
    float getDefaultValue (int) override { return 0.5f; }
    float getValue (int) override { return previewVolume; }

    void paintBackground (juce::Graphics& g, float width, float height) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The buttons' actions, through the editor's file chooser.
    void addAudioFiles();
    void exportSlotFile();

    int getSlotIndex() const noexcept { return slotIndex; }
    // The kit stamp taken when the panel last showed its slot (see kitStamp).
    uint32_t getShownKit() const noexcept { return shownKit; }
    SlotRecord* currentSlot() const;

    PreviewKnob volumeKnob;
    float previewVolume = 0.5f;
    VQButton closeButton;
    AudioWaveEditor waveEditor;
    WaveformListEditor sampleList;
    OverlapView overlapView;
    juce::Label nameLabel;
    VQSwitchButton normalizeSwitch, monoSwitch, swapSwitch, previewSwitch;
    VQButton addButton, saveButton, exportButton;

private:
    void setupSwitch (VQSwitchButton& s, juce::Image on, juce::Image off);
    void slotSwitchChanged (VQSwitchButton& s, bool on);
    void showVolumeText();

    Delegate* delegate = nullptr;
    juce::Image plateImage;
    juce::Image slotColourDot;
    juce::Font titleFont, captionFont;
    int slotIndex = -1;
    // The kit the shown slot belongs to. The panel closes when the editor hears of a load, which
    // may come after the load has ended: a switch, a rename or a pick that comes between finds
    // another kit and changes nothing.
    uint32_t shownKit = 0;
    VQWaveformManager* model = nullptr;
    juce::Component* editor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotFileSettingsView)
};
