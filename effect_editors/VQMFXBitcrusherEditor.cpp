/*
 * Draws and lays out the bitcrusher panel, which has five knobs sharing one look, a
 * triangle-handle slider and an on/off switch. buildControls creates each of these and binds it to
 * a parameter index. The knob class can paint scale-end captions into its background image after
 * the base knob art. It also has a bipolar mode that moves the arc's start and shows a centre
 * mark. getParameterText formats the indices whose values need units and hands the rest to the
 * base editor.
 */
#include "effect_editors/VQMFXBitcrusherEditor.h"

#include "toolkit/VQFormatters.h"

namespace
{
    // Every FXBitcrusherKnob starts from this look; setBipolar later changes only arcStart and
    // markColour on the knob's look.
    const FXKnobLook bitcrusherKnobLook { 6.0f, juce::Colour (0xffff7f73u), 1.5f, FXKnobLook::ArcStart::bottom, 42.0f,
                                          6.0f, juce::Colour (0xff2e2e2eu), 3.0f };
}

FXBitcrusherKnob::FXBitcrusherKnob() : FXKnob<SlotBigKnob> (bitcrusherKnobLook) {}

// Only stores the texts and font and raises the flag; nothing repaints here, so the captions
// appear the next time drawBackgroundImage runs.
void FXBitcrusherKnob::setRangeLabels (juce::String minText, juce::String maxText, juce::Font font)
{
    minLabel = std::move (minText);
    maxLabel = std::move (maxText);
    labelFont = font;
    showRangeLabels = true;
}

void FXBitcrusherKnob::setBipolar (bool isBipolar)
{
    bipolar = isBipolar;
    // A bipolar arc starts at the top so it grows either way from the centre; when not bipolar the
    // mark colour is fully transparent, so the mark is drawn but unseen.
    look.arcStart = bipolar ? FXKnobLook::ArcStart::top : FXKnobLook::ArcStart::bottom;
    look.markColour = juce::Colour (bipolar ? 0xa02e2e2eu : 0x00000000u);
}

void FXBitcrusherKnob::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    FXKnob<SlotBigKnob>::drawBackgroundImage (g, bounds, origin);
    if (! showRangeLabels)
        return;

    // The captions sit just outside the knob's lower corners, 37 units up from the bottom. The min
    // box ends 8 units right of the left edge and is right-justified. The max box starts 9 units
    // left of the right edge and is left-justified.
    const auto w2 = bounds.getWidth(), h2 = bounds.getHeight();
    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.setFont (labelFont.withHeight (20.0f));
    g.drawText (minLabel, juce::Rectangle<float> (origin.x - 28, origin.y + h2 - 37, 36, 20), juce::Justification::centredRight, true);
    g.drawText (maxLabel, juce::Rectangle<float> (origin.x + w2 - 9, origin.y + h2 - 37, 36, 20), juce::Justification::centredLeft, true);
}

void FXBitcrusherSlider::paint (juce::Graphics& g)
{
    // Without a valid handle image nothing is painted; the track itself is drawn in the background
    // image, not here.
    if (! handleImage.isValid())
        return;
    const auto w = (float) getWidth(), h = (float) getHeight();
    // value spans the free width: at 0 the handle's left edge is at x 0, at 1 its right edge meets
    // the width. For example, a width of 95, a handleWidth of 11 and value 0.5 give x 42.
    g.drawImage (handleImage, { (w - handleWidth) * value, h - handleHeight - 8, handleWidth, handleHeight },
                 juce::RectanglePlacement::stretchToFit);
}

void FXBitcrusherSlider::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    // The art's dim grey: the track reads against the panel (about 4.8 : 1) and stays quieter than
    // the labels and the gold handle.
    const auto w = bounds.getWidth() / 2, h = bounds.getHeight() / 2;
    g.setColour (juce::Colour (0xff8a9096u));
    // Halving and doubling cancel out, giving a bar 2 units high that runs from handleWidth inside
    // the left edge to handleWidth short of the right, 14 units above the bottom. For example,
    // bounds 190 wide with handleWidth 11 give a bar 168 wide.
    g.fillRect (origin.x + handleWidth, origin.y + 2 * (h - 7), 2 * (w - handleWidth), 2.0f);
}

//==============================================================================
VQMFXBitcrusherEditor::VQMFXBitcrusherEditor (VQMixerEffect* effectToEdit)
    : VQMixerEffectEditor (effectToEdit)
{
    // The qualified call names this class's fixed size; the editor has that size from construction
    // on, before any layout.
    const auto size = VQMFXBitcrusherEditor::getEditorSize();
    setSize (size.x, size.y);
}

void VQMFXBitcrusherEditor::buildControls()
{
    backgroundImage = loadImage ("bg.png");
    const auto style = makeLabelStyle (juce::Colour (0xffe0e0e0u), "Fonts/RobotoCondensed-Regular.ttf", 0.04f, 24.0f, 21.0f, 2);
    const auto knobImage = loadImage ("btn_knob.png");
    const auto rangeFont = loadFont ("Fonts/Inter-Medium.ttf", 24.0f, 0.04f);

    // Knobs take parameter indices 1 to 5; index 0 goes to the jitter slider and 6 to the filter
    // switch below.
    const struct { FXBitcrusherKnob& knob; int index; const char* label; } knobs[] = {
        { sampleRateKnob, 1, "SAMPLE RATE" }, { bitsKnob, 2, "BITS" }, { saturationKnob, 3, "SATURATION" },
        { mixKnob, 4, "MIX" }, { levelKnob, 5, "LEVEL" },
    };
    for (const auto& k : knobs)
    {
        addKnob (k.knob, k.index, knobImage, k.label, style);
    }
    // The range captions are fixed strings, not read from the parameters' ranges, and only these
    // two knobs show them.
    bitsKnob.setRangeLabels ("3", "24", rangeFont);
    saturationKnob.setRangeLabels ("0", "100", rangeFont);
    levelKnob.setBipolar (true);

    // Parameter 0; the handle image given here is what paint needs before it draws anything.
    jitterSlider.setup (0, this, loadImage ("btn_triangle-slider.png"), 11, 9, true, {}, 0.0f);
    jitterSlider.setBackgroundContent ({}, "JITTER", style.withOffset (0, 6));
    addAndMakeVisible (jitterSlider);

    // Parameter 6; its images arrive after setup through setImages.
    filterSwitch.setup (6, this, {}, {}, {});
    filterSwitch.setImages (loadImage ("bg_switch.png"), loadImage ("btn_switch.png"), rangeFont);
    filterSwitch.setBackgroundContent ({}, "Filter", style.withPlacement (0).withOffset (0, -4));
    addAndMakeVisible (filterSwitch);
}

void VQMFXBitcrusherEditor::layoutControls()
{
    // Fixed positions inside the 415 by 250 panel set by getEditorSize.
    sampleRateKnob.setBounds (44, 42, 66, 66);
    bitsKnob.setBounds (174, 42, 66, 66);
    saturationKnob.setBounds (174, 136, 66, 66);
    mixKnob.setBounds (303, 42, 66, 66);
    levelKnob.setBounds (303, 136, 66, 66);
    filterSwitch.setBounds (40, 145, 75, 20);
    jitterSlider.setBounds (30, 180, 95, 19);
}

juce::String VQMFXBitcrusherEditor::getParameterText (int k)
{
    switch (k)
    {
        // Index 1 is shown as a frequency, 2 with two decimals, and 5 in decibels with -99.99
        // passed to formatDecibels; 0, 3, 4, 6 and any other index use the base text.
        case 1: return formatFrequency (plainValue (k));
        case 2: return juce::String (plainValue (k), 2);
        case 5: return formatDecibels (plainValue (k), -99.99f);
        default: return VQMixerEffectEditor::getParameterText (k);
    }
}
