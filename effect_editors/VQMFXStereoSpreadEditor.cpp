/*
 * Draws the stereo spread panel: an amount knob on parameter 4 and four bipolar band sliders on
 * parameters 0..3, all drawn on a shared L-C-R scale. buildControls sets the sliders up from a
 * table and gives every band except the lowest a connector, so that its centre line runs on down
 * to the slider beneath. layoutControls stacks the sliders with high at the top and low at the
 * bottom, which is why the low band has no connector. Band values read as pans and reset to the
 * centre.
 */
#include "effect_editors/VQMFXStereoSpreadEditor.h"

#include "toolkit/VQFormatters.h"

namespace
{
    const FXKnobLook stereoKnobLook { 6.0f, juce::Colour (0xff10dfffu), 2.5f, FXKnobLook::ArcStart::bottom, 66.0f,
                                      6.0f, juce::Colour (0xff213434u), 5.0f };
    constexpr int amountParameter = 4;
}

FXStereoKnob::FXStereoKnob() : FXKnob<SlotBigKnob> (stereoKnobLook) {}

void FXStereoSlider::paint (juce::Graphics& g)
{
    // Only the handle is drawn here; the track, centre line and ticks come from
    // drawBackgroundImage.
    if (handleImage.isValid())
        g.drawImage (handleImage, getHandleBounds(), juce::RectanglePlacement::stretchToFit);
}

void FXStereoSlider::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    const auto ox = origin.x, oy = origin.y, w2 = bounds.getWidth(), h2 = bounds.getHeight();
    const auto hw = handleWidth;
    // c is the horizontal centre. gap leaves 12 units clear around mid-height, where the track
    // runs, above and below it.
    const auto c = ox + w2 / 2, gap = h2 / 2 - 6;

    g.setColour (juce::Colour (0xff1a1a1au));
    // The dark track is inset by one handle width on each side and is 2 units tall, centred
    // vertically.
    g.fillRect (ox + hw, oy + h2 / 2 - 1, w2 - 2 * hw, 2.0f);

    g.setColour (juce::Colour (0xffffffffu));
    g.fillRect (c - 1, oy, 2.0f, gap);
    // Only the lower half of the centre line is lengthened by connectorLength.
    g.fillRect (c - 1, oy + h2 / 2 + 6, 2.0f, gap + connectorLength);

    g.setColour (juce::Colour (0x7fffffffu));
    // There are four ticks on each side, evenly spaced from the centre, and the fourth lands on
    // the track's inset end at c ± (w2 / 2 - hw).
    const auto step = (w2 / 2 - hw) / 4;
    for (int i = 1; i <= 4; ++i)
        for (auto x : { c - (float) i * step - 0.5f, c + (float) i * step - 0.5f })
        {
            g.fillRect (x, oy, 1.0f, gap);
            g.fillRect (x, oy + h2 / 2 + 6, 1.0f, gap);
        }
}

//==============================================================================
VQMFXStereoSpreadEditor::VQMFXStereoSpreadEditor (VQMixerEffect* effectToEdit)
    : VQMixerEffectEditor (effectToEdit)
{
    const auto size = VQMFXStereoSpreadEditor::getEditorSize();
    setSize (size.x, size.y);
}

void VQMFXStereoSpreadEditor::buildControls()
{
    backgroundImage = loadImage ("bg.png");
    const auto knobStyle = makeLabelStyle (juce::Colour (0xffe0e0e0u), "Fonts/Fredoka-Medium.ttf", 0.06f, 24.0f, 24.0f, 2);
    const auto bandStyle = makeLabelStyle (juce::Colour (0xffe0e0e0u), "Fonts/RobotoCondensed-Regular.ttf", 0.02f, 21.0f, 21.0f, 3, { -16, 0 });

    addKnob (amountKnob, amountParameter, loadImage ("btn_knob.png"), "AMOUNT", knobStyle.withOffset (0, -8));

    const auto handle = loadImage ("btn_slider-handle.png");
    const struct { FXStereoSlider& slider; const char* label; float connector; } bands[] = {
        { lowSlider, "LOW", 0.0f }, { lowMidSlider, "LOW MID", 60.0f },
        { highMidSlider, "HIGH MID", 60.0f }, { highSlider, "HIGH", 60.0f },
    };
    for (int k = 0; k < 4; ++k)
    {
        auto& band = bands[k];
        // Band k drives parameter k, so the table's low-to-high order maps onto parameters 0..3.
        band.slider.setup (k, this, handle, 10, 25, true, {}, 2.0f);
        band.slider.setBackgroundContent ({}, band.label, bandStyle);
        band.slider.connectorLength = band.connector;
        addAndMakeVisible (band.slider);
    }
}

void VQMFXStereoSpreadEditor::layoutControls()
{
    amountKnob.setBounds (215, 30, 100, 100);
    // The rows are 53 apart from y 22: high at 22, high mid at 75, low mid at 128 and low at 181.
    FXStereoSlider* topDown[] = { &highSlider, &highMidSlider, &lowMidSlider, &lowSlider };
    for (int i = 0; i < 4; ++i)
        topDown[i]->setBounds (60, 22 + 53 * i, 130, 28);
}

void VQMFXStereoSpreadEditor::paintBackground (juce::Graphics& g, float width, float height)
{
    drawPanelArt (g, backgroundImage, width, height);
    g.setFont (loadFont ("Fonts/RobotoCondensed-Regular.ttf", 10.5f, 0.06f));
    g.setColour (juce::Colour (0xffe0e0e0u));
    g.drawText ("L", juce::Rectangle<float> (63, 221, 10, 10), juce::Justification::centredLeft, false);
    g.drawText ("C", juce::Rectangle<float> (123, 221, 10, 10), juce::Justification::centredLeft, false);
    g.drawText ("R", juce::Rectangle<float> (184, 221, 10, 10), juce::Justification::centredLeft, false);
}

juce::String VQMFXStereoSpreadEditor::getParameterText (int k)
{
    // Parameters 0..3, the bands, show as pan positions of their normalised value; the amount uses
    // the base's percent text.
    if (juce::isPositiveAndBelow (k, amountParameter))
        return formatPan (normalisedValue (k));
    return VQMixerEffectEditor::getParameterText (k);
}

float VQMFXStereoSpreadEditor::getDefaultValue (int k)
{
    // A band resets to 0.5, the centre of the scale, whatever default its parameter reports.
    return juce::isPositiveAndBelow (k, amountParameter) ? 0.5f : VQMixerEffectEditor::getDefaultValue (k);
}

int VQMFXStereoSpreadEditor::getTooltipWidth (int k) const
{
    // The amount's tooltip is 50 wide and every band's is 85.
    return k == amountParameter ? 50 : 85;
}
