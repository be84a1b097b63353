#pragma once

#include "dsp/EffectDelegates.h"
#include "effect_editors/FXKnobs.h"
#include "effect_editors/VQMixerEffectEditor.h"
#include "toolkit/VQMeters.h"

class FXGateKnob : public FXKnob<SlotBigKnob>
{
public:
    FXGateKnob();
};

// The threshold fader: a thin line left of the handle's travel.
class FXGateSlider : public VQSlider
{
public:
    void paint (juce::Graphics& g) override;
};

// A column of one-pixel bars lit from the bottom up to the level, -50 dB .. 0 dB.
class FXGateMeter : public VQMeters
{
public:
    // Bar i's threshold in dB: linear from -50 to just below 0.
    static float thresholdForBar (int i, int count) noexcept;
    bool isBarLit (int i) const noexcept;
    Look getLook() const override;
    void paint (juce::Graphics& g) override;
};

// The gate panel: threshold fader with the input meter beside it, release knob and the
// "GATE OPEN" lamp. Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXGateEditor : public VQMixerEffectEditor,
                        private juce::Timer
{
public:
    VQMFXGateEditor (VQMixerEffect* effectToEdit, VQMFXGateDelegate* delegateToUse);
    ~VQMFXGateEditor() override;

    juce::Point<int> getEditorSize() const override { return { 250, 250 }; }

    void paint (juce::Graphics& g) override;
    void paintBackground (juce::Graphics& g, float width, float height) override;
    juce::String getParameterText (int k) override;

    // The lamp's colour for an opening of 0 (grey) .. 1 (green).
    static juce::Colour lampColour (float opening) noexcept;
    static const juce::Rectangle<int> lampArea;

    // Reads the opening and the peak; repaints the meter when its lit bars changed and the
    // lamp's own rectangle when its colour changed.
    void timerCallback() override;
    using juce::Timer::isTimerRunning;

    float lampLevel = 0.0f;
    FXGateKnob releaseKnob;
    FXGateSlider thresholdSlider;
    FXGateMeter levelMeter;
    VQMFXGateDelegate* const gateDelegate;

protected:
    void buildControls() override;
    void layoutControls() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXGateEditor)
};
