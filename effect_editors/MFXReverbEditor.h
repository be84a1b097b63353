#pragma once

#include "effect_editors/FXChoiceSelector.h"
#include "effect_editors/FXKnobs.h"
#include "effect_editors/VQMixerEffectEditor.h"

class FXDReverbBigKnob : public FXKnob<SlotBigKnob>
{
public:
    FXDReverbBigKnob();
};

class FXDReverbSmallKnob : public FXKnob<SlotSmallKnob>
{
public:
    FXDReverbSmallKnob();
};

// The reverb panel: decay, width, ER/LR, mix and the type selector. The type is host parameter
// 4, polled every 33 ms so that automation and preset loads show.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class MFXReverbEditor : public VQMixerEffectEditor,
                        public VQList::Delegate,
                        private juce::Timer
{
public:
    explicit MFXReverbEditor (VQMixerEffect* effectToEdit);
    ~MFXReverbEditor() override;

    juce::Point<int> getEditorSize() const override { return { 416, 250 }; }

    juce::String getParameterText (int k) override;
    int getTooltipWidth (int k) const override;
    juce::Point<float> getTooltipOffset (int k) const override;
    void listItemSelected (VQList* list, VQListItem* row) override;

    void updateTypeDisplay (bool force);
    void timerCallback() override;
    using juce::Timer::isTimerRunning;

    FXDReverbBigKnob decayKnob;
    FXDReverbSmallKnob widthKnob, erLrKnob, dryWetKnob;
    FXChoiceSelector typeSelector;

protected:
    void buildControls() override;
    void layoutControls() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MFXReverbEditor)
};
