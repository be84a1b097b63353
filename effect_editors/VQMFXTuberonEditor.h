#pragma once

#include "dsp/EffectDelegates.h"
#include "effect_editors/FXKnobs.h"
#include "effect_editors/VQMixerEffectEditor.h"
#include "toolkit/VQMeters.h"

class FXTuberonInputKnob : public FXKnob<SlotBigKnob>
{
public:
    FXTuberonInputKnob();
};

class FXTuberonCompressionKnob : public FXKnob<SlotBigKnob>
{
public:
    FXTuberonCompressionKnob();
};

// The output fader: its track and a dB scale read from the output parameter's range (set by
// the panel). The range is copied under the parameter's lock, since a state load on the host's
// thread may replace it while the scale is drawn.
class FXTuberonOutput : public BusSlider
{
public:
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

    DynamicAudioParameterFloat* scaleParameter = nullptr;
};

// The six input dots: green, the last one red.
class FXTuberonInputMeters : public VQMeters
{
public:
    void drawSegment (juce::Graphics& g, juce::Rectangle<float> area, int kind) override;
};

// An output column of 35 thin bars on a -96 dB .. 0 dB scale.
class FXTuberonOutputMeters : public VQMeters
{
public:
    static float thresholdForBar (int i, int count) noexcept;
    bool isBarLit (int i) const noexcept;
    Look getLook() const override;
    void paint (juce::Graphics& g) override;
    void drawSegment (juce::Graphics& g, juce::Rectangle<float> area, int kind) override;
};

// The Finalizer panel: input, compression, three-band EQ, output fader and meters.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXTuberonEditor : public VQMixerEffectEditor,
                           private juce::Timer
{
public:
    VQMFXTuberonEditor (VQMixerEffect* effectToEdit, VQMFXTuberonDelegate* delegateToUse);
    ~VQMFXTuberonEditor() override;

    juce::Point<int> getEditorSize() const override { return { 343, 250 }; }

    void paintBackground (juce::Graphics& g, float width, float height) override;
    juce::String getParameterText (int k) override;
    int getTooltipWidth (int k) const override;

    // Reads the three peaks and moves the meters.
    void timerCallback() override;
    using juce::Timer::isTimerRunning;

    VQMFXTuberonDelegate* const tuberonDelegate;
    juce::Image bracketsImage;
    FXTuberonInputKnob inputKnob;
    FXTuberonOutput outputSlider;
    FXTuberonCompressionKnob compressionKnob;
    VQSlider eqLowSlider, eqMidSlider, eqHighSlider;
    FXTuberonInputMeters inputMeter;
    FXTuberonOutputMeters outputMeterLeft, outputMeterRight;

protected:
    void buildControls() override;
    void layoutControls() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXTuberonEditor)
};
