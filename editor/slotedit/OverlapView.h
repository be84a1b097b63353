#pragma once

#include "editor/window/SamplerWidgets.h"
#include "toolkit/VQParameterComponent.h"

class VQWaveformManager;
class SlotRecord;

// The "ROUND ROBIN" box of the slot edit panel: how much of the sample list one velocity may
// reach (the spread slider) and whether the slot picks in order or at random. Both write single
// fields of the slot record that the audio thread reads when it picks a sample.
// Message thread only.
class OverlapView : public juce::Component,
                    public VQParameterDelegate
{
public:
    void setModel (VQWaveformManager* model, juce::Component* editor);
    // Re-reads the slot's spread and order without reporting a change.
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;

    void parameterValueChanged (VQParameterComponent*, int index, float value) override;
    void parameterGestureBegan (VQParameterComponent* component, int index) override;
    void parameterGestureEnded (VQParameterComponent*, int index) override;
    juce::String getParameterText (int index) override;
    float getDefaultValue (int) override { return 0.0f; }
    float getValue (int index) override;

    RoundRobinSlider spreadSlider;
    RoundRobinSwitchButton orderSwitch;
    int slotIndex = 0;
    // The kit the panel shows the slot of: set with slotIndex, when the panel opens. An edit that
    // comes once a load has replaced it writes nothing.
    uint32_t kit = 0;

private:
    SlotRecord* slot() const;

    juce::Component* editor = nullptr;
    VQWaveformManager* model = nullptr;
};
