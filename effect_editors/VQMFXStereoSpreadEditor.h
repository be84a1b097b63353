#pragma once

#include "effect_editors/FXKnobs.h"
#include "effect_editors/VQMixerEffectEditor.h"

class FXStereoKnob : public FXKnob<SlotBigKnob>
{
public:
    FXStereoKnob();
};

// A bipolar band slider on the shared L-C-R scale: dark track, white centre line, ticks.
class FXStereoSlider : public VQSlider
{
public:
    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

    // How far (layer pixels) the centre line runs on below the slider, to the one beneath it.
    float connectorLength = 0.0f;
};

// The stereo spread panel: amount and four band sliders.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXStereoSpreadEditor : public VQMixerEffectEditor
{
public:
    explicit VQMFXStereoSpreadEditor (VQMixerEffect* effectToEdit);

    juce::Point<int> getEditorSize() const override { return { 343, 250 }; }

    void paintBackground (juce::Graphics& g, float width, float height) override;
    juce::String getParameterText (int k) override;
    // A band resets to the centre, whatever its stored default.
    float getDefaultValue (int k) override;
    int getTooltipWidth (int k) const override;

    FXStereoKnob amountKnob;
    FXStereoSlider lowSlider, lowMidSlider, highMidSlider, highSlider;

protected:
    void buildControls() override;
    void layoutControls() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXStereoSpreadEditor)
};
