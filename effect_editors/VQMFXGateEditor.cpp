/*
 * Draws and runs the gate panel: a threshold fader on parameter 0, a release knob on parameter 1,
 * an input level meter and a lamp that follows the gate's opening. buildControls loads the art,
 * clears the delegate's peak under an effect access and starts a 16 ms timer, which the destructor
 * stops. Each tick takes an access, reads the gate gain into lampLevel and repaints only the
 * lamp's rectangle when its colour changes, then hands the delegate's peak to the meter. The meter
 * lights its bars against linear thresholds from -50 dB to just under 0 dB.
 */
#include "effect_editors/VQMFXGateEditor.h"

#include "toolkit/VQFormatters.h"

namespace
{
    const FXKnobLook gateKnobLook { 4.0f, juce::Colour (0xffffffffu), 2.5f, FXKnobLook::ArcStart::bottom, 76.0f,
                                    4.0f, juce::Colour (0xff555555u), 5.0f };
}

FXGateKnob::FXGateKnob() : FXKnob<SlotBigKnob> (gateKnobLook) {}

void FXGateSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0xff252525u));
    // The line starts half a handle down and stops half a handle above the bottom, so it spans the
    // travel of the handle's centre.
    g.fillRect (w / 2 - 0.5f - handleWidth / 2 - 1, handleHeight / 2, 1.0f, h - handleHeight);
    if (handleImage.isValid())
        g.drawImage (handleImage, { w / 2 - handleWidth / 2, (1 - value) * (h - handleHeight), handleWidth, handleHeight },
                     juce::RectanglePlacement::stretchToFit);
}

float FXGateMeter::thresholdForBar (int i, int count) noexcept
{
    // With 60 bars, bar 0 is at -50 dB, bar 30 at -25 dB and bar 59 at about -0.83 dB; jmax keeps
    // a zero count from dividing by zero.
    return 50.0f * (float) i / (float) juce::jmax (1, count) - 50.0f;
}

bool FXGateMeter::isBarLit (int i) const noexcept
{
    // A bar lights only when the level clears its threshold by more than 2 dB: at -10 dB, only
    // bars whose threshold is below -12 dB light.
    return levelDb - 2.0f > thresholdForBar (i, segmentCount) && levelDb > -49.99f;
}

VQMeters::Look FXGateMeter::getLook() const
{
    // The look counts bars with the same isBarLit that paint uses, so it changes only when the
    // drawn bars do.
    return { countLit ([this] (int i) { return isBarLit (i); }), 0.0f };
}

void FXGateMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto s = segmentSize;
    // Bar 0 sits at the bottom and the top bar at y 0, with the bars spread evenly over h - s; a
    // single bar gets step 0 and sits at the bottom.
    const auto step = segmentCount > 1 ? (h - s) / (float) (segmentCount - 1) : 0.0f;
    for (int i = 0; i < segmentCount; ++i)
    {
        g.setColour (juce::Colour (isBarLit (i) ? 0xfffced5du : 0xffa9a9a9u));
        g.fillRect (0.0f, h - (float) i * step - s, w, s);
    }
}

//==============================================================================
const juce::Rectangle<int> VQMFXGateEditor::lampArea { 112, 32, 9, 9 };

VQMFXGateEditor::VQMFXGateEditor (VQMixerEffect* effectToEdit, VQMFXGateDelegate* delegateToUse)
    : VQMixerEffectEditor (effectToEdit), gateDelegate (delegateToUse)
{
    // The base constructor sized the panel at its own 400 x 200; this sets the gate's 250 x 250.
    const auto size = VQMFXGateEditor::getEditorSize();
    setSize (size.x, size.y);
}

VQMFXGateEditor::~VQMFXGateEditor()
{
    // Stops the ticks before the members that timerCallback reads are destroyed.
    stopTimer();
}

void VQMFXGateEditor::buildControls()
{
    const auto style = makeLabelStyle (juce::Colour (0xffe0e0e0u), "Fonts/Fredoka-Medium.ttf", 0.04f, 26.0f, 26.0f, 2);
    backgroundImage = loadImage ("bg.png");

    thresholdSlider.setup (0, this, loadImage ("btn_triangle-slider.png"), 9, 11, false, {}, 0.0f);
    thresholdSlider.setBackgroundContent ({}, "THRESHOLD", style.withOffset (-36, 12));
    addAndMakeVisible (thresholdSlider);

    addKnob (releaseKnob, 1, loadImage ("btn_bigknob.png"), "RELEASE", style.withOffset (0, -16));

    // The peak is cleared only when the effect is usable and only under its lock, so the meter
    // does not open on a peak from before the panel existed.
    if (const auto access = accessEffect(); access && gateDelegate != nullptr)
        gateDelegate->resetPeak();

    levelMeter.setup (60, false, 1.0f, {}, {}, {}, {});
    addAndMakeVisible (levelMeter);

    // A tick about every 16 ms, roughly 60 a second.
    startTimer (16);
}

void VQMFXGateEditor::layoutControls()
{
    thresholdSlider.setBounds (71, 26, 17, 180);
    releaseKnob.setBounds (112, 104, 116, 116);
    levelMeter.setBounds (48, 32, 12, 168);
}

void VQMFXGateEditor::paintBackground (juce::Graphics& g, float width, float height)
{
    drawPanelArt (g, backgroundImage, width, height);
    g.setFont (loadFont ("Fonts/RobotoCondensed-Regular.ttf", 10.0f, 0.06f));
    g.setColour (juce::Colour (0xffe0e0e0u));
    g.drawText ("GATE OPEN", juce::Rectangle<float> (128, 31.5f, 100, 10), juce::Justification::centredLeft, false);
}

juce::Colour VQMFXGateEditor::lampColour (float opening) noexcept
{
    // Red and blue stay at 0.35 while green runs from 0.35 to 1 with the clamped opening; an
    // opening of 0.5 gives green 0.675.
    return juce::Colour::fromFloatRGBA (0.35f, 0.35f + 0.65f * juce::jlimit (0.0f, 1.0f, opening), 0.35f, 1.0f);
}

void VQMFXGateEditor::paint (juce::Graphics& g)
{
    // The lamp is drawn over the cached art and is not part of it, so a change of lamp colour only
    // needs lampArea repainted.
    VQMixerEffectEditor::paint (g);
    g.setColour (lampColour (lampLevel));
    g.fillEllipse (lampArea.toFloat());
}

juce::String VQMFXGateEditor::getParameterText (int k)
{
    switch (k)
    {
        case 0: return formatDecibels (plainValue (k), -99.99f);
        case 1: return formatSeconds (plainValue (k));
        default: return VQMixerEffectEditor::getParameterText (k);
    }
}

void VQMFXGateEditor::timerCallback()
{
    // The access is held to the end of the tick, so the delegate is read under the effect's lock.
    const auto access = accessEffect();
    if (gateDelegate == nullptr || ! access)
        return;

    // Comparing colours rather than gains means that gain changes too small to change the colour
    // cause no repaint.
    const auto previousColour = lampColour (lampLevel);
    lampLevel = gateDelegate->getGateGain();
    if (lampColour (lampLevel) != previousColour)
        repaint (lampArea);

    // Reading resets the delegate's peak, so each tick shows the peak since the tick before.
    levelMeter.showPeak (gateDelegate->readAndResetPeak());
}
