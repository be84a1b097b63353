/*
 * Draws and runs the Finalizer panel: input and compression knobs on parameters 0 and 1, an output
 * fader with a dB scale on parameter 2, three EQ sliders on 3..5, a row of input dots and two
 * output columns. buildControls hands the fader its parameter, resets the delegate's meters under
 * an effect access and starts a 16 ms timer, which the destructor stops. Each tick reads and
 * resets all three peaks in one call and gives them to the meters. The output columns map bars to
 * dB on a quarter-power curve, so most bars cover the loud end.
 */
#include "effect_editors/VQMFXTuberonEditor.h"

#include <cmath>

#include "dsp/DynamicAudioParameterFloat.h"
#include "toolkit/VQFormatters.h"

namespace
{
    const FXKnobLook inputKnobLook { 4.0f, juce::Colour (0xffffffffu), 2.0f, FXKnobLook::ArcStart::top, 44.0f,
                                     4.0f, juce::Colour (0xff4c4035u), 4.0f, juce::Colour (0xa04c4035u) };
    const FXKnobLook compressionKnobLook { 4.0f, juce::Colour (0xfff4b790u), 2.5f, FXKnobLook::ArcStart::bottom, 50.0f,
                                           4.0f, juce::Colour (0xff4c4035u), 5.0f };

    // Both meters: green below the top zone, red in it, a dim grey when unlit.
    juce::Colour finalizerSegmentColour (int kind)
    {
        // The output columns pass kind 0 for lit bars and kind 3 for unlit ones.
        return juce::Colour (kind == 0 ? 0xff55dd55u : (kind == 1 || kind == 2) ? 0xffff5555u : 0x7f202020u);
    }
}

FXTuberonInputKnob::FXTuberonInputKnob() : FXKnob<SlotBigKnob> (inputKnobLook) {}
FXTuberonCompressionKnob::FXTuberonCompressionKnob() : FXKnob<SlotBigKnob> (compressionKnobLook) {}

void FXTuberonOutput::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    const auto w2 = bounds.getWidth(), h2 = bounds.getHeight();
    const auto m = handleHeight;   // the layer's doubled units make the handle's 26 px half-height the margin
    g.setColour (juce::Colour (0xff000000u));
    // A 4-unit black track runs between the top and bottom margins.
    g.fillRect (origin.x + w2 / 2 - 1, origin.y + m, 4.0f, h2 - 2 * m);

    // Without a parameter there is no range, so only the track is drawn.
    if (scaleParameter == nullptr)
        return;
    const auto range = scaleParameter->getRange();
    for (float db : { 0.0f, -6.0f, -12.0f, -24.0f, -36.0f, -48.0f, -96.0f })
    {
        // Each mark's dB is clamped into the range first, so marks beyond a range that stops above
        // -96 dB stack at its bottom; t is 1 at the top. For a linear -96..0 range, -12 dB gives t
        // 0.875.
        const auto t = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (juce::jlimit (range.start, range.end, db)));
        // Truncating to a whole unit keeps each 1-unit mark on one row.
        const auto y = origin.y + (float) (int) ((1 - t) * (h2 - 2 * m) + m);
        // The 0 dB mark is drawn black and every other mark dark grey.
        g.setColour (juce::Colour (db == 0.0f ? 0xff000000u : 0xff404040u));
        g.fillRect (origin.x + w2 / 2 - 44, y, 36.0f, 1.0f);
        g.fillRect (origin.x + w2 / 2 + 8, y, 36.0f, 1.0f);
    }
}

void FXTuberonInputMeters::drawSegment (juce::Graphics& g, juce::Rectangle<float> area, int kind)
{
    g.setColour (finalizerSegmentColour (kind));
    g.fillEllipse (area);
}

float FXTuberonOutputMeters::thresholdForBar (int i, int count) noexcept
{
    // With 35 bars, bar 0 is at -96 dB, bar 1 at about -56.5, bar 17 at about -15.9 and bar 34 at
    // about -0.7, so the upper half of the column covers only the top 16 dB.
    return 96.0f * std::pow ((float) i / (float) juce::jmax (1, count), 0.25f) - 96.0f;
}

bool FXTuberonOutputMeters::isBarLit (int i) const noexcept
{
    // A bar lights only when the level clears its threshold by more than 2 dB, as in the gate's
    // meter.
    return levelDb - 2.0f > thresholdForBar (i, segmentCount) && levelDb > -95.9f;
}

VQMeters::Look FXTuberonOutputMeters::getLook() const
{
    // With segment images the toolkit meter draws them, by its own segments.
    if (segmentImages[0].isValid())
        return VQMeters::getLook();
    // Without images, the look counts the same lit bars that paint draws.
    return { countLit ([this] (int i) { return isBarLit (i); }), 0.0f };
}

void FXTuberonOutputMeters::paint (juce::Graphics& g)
{
    if (segmentImages[0].isValid())
    {
        VQMeters::paint (g);
        return;
    }
    const auto h = (float) getHeight();
    // The bars are spread evenly from the bottom to half a unit below the top. Each is 30 wide and
    // 1.5 tall and is drawn as kind 0 when lit and kind 3 when not.
    const auto step = segmentCount > 1 ? (h - 0.5f) / (float) (segmentCount - 1) : 0.0f;
    for (int i = 0; i < segmentCount; ++i)
        drawSegment (g, { 0.0f, h - (float) i * step - segmentSize, 30.0f, 1.5f }, isBarLit (i) ? 0 : 3);
}

void FXTuberonOutputMeters::drawSegment (juce::Graphics& g, juce::Rectangle<float> area, int kind)
{
    g.setColour (finalizerSegmentColour (kind));
    g.fillRect (area);
}

//==============================================================================
VQMFXTuberonEditor::VQMFXTuberonEditor (VQMixerEffect* effectToEdit, VQMFXTuberonDelegate* delegateToUse)
    : VQMixerEffectEditor (effectToEdit), tuberonDelegate (delegateToUse)
{
    const auto size = VQMFXTuberonEditor::getEditorSize();
    setSize (size.x, size.y);
}

VQMFXTuberonEditor::~VQMFXTuberonEditor()
{
    stopTimer();
}

void VQMFXTuberonEditor::buildControls()
{
    backgroundImage = loadImage ("bg.png");
    bracketsImage = loadImage ("bg_eq-brackets.png");

    const auto large = makeLabelStyle (juce::Colour (0xfff0f0f0u), "Fonts/Fredoka-Medium.ttf", 0.06f, 26.0f, 26.0f, 2, { 0, -8 });
    const auto small = makeLabelStyle (juce::Colour (0xffe0e0e0u), "Fonts/RobotoCondensed-Regular.ttf", 0.02f, 21.0f, 21.0f, 2, { 0, 8 });

    addKnob (inputKnob, 0, loadImage ("btn_smallknob.png"), "INPUT", large);

    addKnob (compressionKnob, 1, loadImage ("btn_bigknob.png"), "COMPRESSION", large);

    // The fader gets its parameter here because its background scale is drawn from that
    // parameter's range and is left empty without it.
    outputSlider.scaleParameter = getHostParameter (2);
    outputSlider.setup (2, this, loadImage ("btn_output_handle.png"), 42, 26, false, {}, 0.0f);
    outputSlider.setBackgroundContent ({}, "OUTPUT", large.withOffset (0, 2));
    addAndMakeVisible (outputSlider);

    // Pairs each EQ slider with its parameter, 3 to 5, and its label.
    const struct { VQSlider& slider; int index; const char* label; } eq[] = {
        { eqLowSlider, 3, "LOW" }, { eqMidSlider, 4, "MID" }, { eqHighSlider, 5, "HIGH" },
    };
    for (const auto& e : eq)
    {
        e.slider.setup (e.index, this, loadImage ("btn_eq_handle.png"), 24, 10, false, loadImage ("bg_eq-track.png"), 28.0f);
        e.slider.setBackgroundContent ({}, e.label, small);
        addAndMakeVisible (e.slider);
    }

    inputMeter.setup (6, true, 6.0f, {}, {}, {}, {});
    outputMeterLeft.setup (35, false, 8.0f, {}, {}, {}, {});
    outputMeterRight.setup (35, false, 8.0f, {}, {}, {}, {});
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeterLeft);
    addAndMakeVisible (outputMeterRight);

    // The meters are cleared only when the effect is usable and only under its lock, so they do
    // not open on peaks from before the panel.
    if (const auto access = accessEffect(); access && tuberonDelegate != nullptr)
        tuberonDelegate->resetMeters();
    startTimer (16);
}

void VQMFXTuberonEditor::layoutControls()
{
    const int w = getWidth();
    inputKnob.setBounds (28, 86, 70, 70);
    // Centred by the panel's width: for 343 the knob starts at x 131.
    compressionKnob.setBounds (w / 2 - 40, 19, 80, 80);
    outputSlider.setBounds (245, 16, 44, 203);
    inputMeter.setBounds (31, 180, 64, 8);
    outputMeterLeft.setBounds (301, 26, 8, 186);
    outputMeterRight.setBounds (311, 26, 8, 186);
    // The three EQ sliders are 40 apart around the centre: x 117, 157 and 197 for a width of 343.
    eqLowSlider.setBounds (w / 2 - 54, 118, 28, 83);
    eqMidSlider.setBounds (w / 2 - 14, 118, 28, 83);
    eqHighSlider.setBounds (w / 2 + 26, 118, 28, 83);
}

void VQMFXTuberonEditor::paintBackground (juce::Graphics& g, float width, float height)
{
    drawPanelArt (g, backgroundImage, width, height);
    if (bracketsImage.isValid())
        g.drawImage (bracketsImage, { width * 0.5f - 57.5f, 220.0f, 115.0f, 15.0f }, juce::RectanglePlacement::stretchToFit);
}

juce::String VQMFXTuberonEditor::getParameterText (int k)
{
    switch (k)
    {
        // Input and the three EQ bands show in dB from their plain values.
        case 0: case 3: case 4: case 5: return formatDecibels (plainValue (k), -99.99f);
        // The fader's bottom (-96 dB) is silence.
        case 2: return formatDecibels (plainValue (k), -95.99f);
        default: return VQMixerEffectEditor::getParameterText (k);
    }
}

int VQMFXTuberonEditor::getTooltipWidth (int k) const
{
    // Compression's tooltip is 50 wide and every other parameter's is 60.
    return k == 1 ? 50 : 60;
}

void VQMFXTuberonEditor::timerCallback()
{
    const auto access = accessEffect();
    if (tuberonDelegate == nullptr || ! access)
        return;

    float input = 0, outputLeft = 0, outputRight = 0;
    // One call reads and resets all three peaks, so the three meters cover the same span of time.
    tuberonDelegate->readAndResetMeters (input, outputLeft, outputRight);

    inputMeter.showPeak (input);
    // The output bars read 1 dB hot, so silence settles at -99.
    outputMeterLeft.showPeak (outputLeft, 1.0f);
    outputMeterRight.showPeak (outputRight, 1.0f);
}
