#pragma once

#include "effect_editors/FXKnobs.h"
#include "effect_editors/VQMixerEffectEditor.h"
#include "toolkit/VQButtons.h"

// The bitcrusher's knob: a salmon value arc; optional end labels of its scale, and a bipolar
// form whose arc grows from twelve o'clock under a small centre ring.
class FXBitcrusherKnob : public FXKnob<SlotBigKnob>
{
public:
    FXBitcrusherKnob();

    void setRangeLabels (juce::String minText, juce::String maxText, juce::Font font);
    void setBipolar (bool isBipolar);
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

    bool showRangeLabels = false;
    juce::String minLabel, maxLabel;
    juce::Font labelFont;
    bool bipolar = false;
};

// A triangle handle riding on a one-pixel track.
class FXBitcrusherSlider : public VQSlider
{
public:
    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;
};

// The bitcrusher panel: its seven parameters.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXBitcrusherEditor : public VQMixerEffectEditor
{
public:
    explicit VQMFXBitcrusherEditor (VQMixerEffect* effectToEdit);

    juce::Point<int> getEditorSize() const override { return { 415, 250 }; }

    juce::String getParameterText (int k) override;

    FXBitcrusherKnob sampleRateKnob, bitsKnob, saturationKnob, mixKnob, levelKnob;
    FXBitcrusherSlider jitterSlider;
    OnOffParam filterSwitch;

protected:
    void buildControls() override;
    void layoutControls() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXBitcrusherEditor)
};
