/*
 * Draws the EQ's frequency response and hosts its band knobs, three per band for four bands.
 * FilterResponseView maps frequency to x on a log scale from minFrequency to maxFrequency and maps
 * level to y linearly around 0 dB. It samples the delegate's magnitude once per pixel column and
 * fills the area between the curve and the 0 dB line. The editor's 16 ms timer calls
 * followResponse, which repaints only when the response version or bypass state changes. The grid
 * and band captions are painted with the editor's background, not by the view.
 */
#include "effect_editors/VQMFXEQEditor.h"

#include <cmath>
#include <optional>

#include "dsp/VQMFXEQ.h"
#include "toolkit/VQFormatters.h"

namespace
{
    const FXKnobLook eqKnobLook { 4.0f, juce::Colour (0xfff9f6dfu), 1.5f, FXKnobLook::ArcStart::bottom, 24.0f,
                                  4.0f, juce::Colour (0xff565656u), 3.0f };

    // Position 0 is minFrequency and 1 is maxFrequency, and each decade takes the same width.
    const double logMin = std::log10 (FilterResponseView::minFrequency);
    const double logSpan = std::log10 (FilterResponseView::maxFrequency) - logMin;
}

FilterResponseView::FilterResponseView()
{
    setInterceptsMouseClicks (false, false);
}

// The inverse of frequencyAtPosition; frequencies outside the range give positions outside 0 to 1.
double FilterResponseView::positionForFrequency (double hz) noexcept
{
    return (std::log10 (hz) - logMin) / logSpan;
}

double FilterResponseView::frequencyAtPosition (double t) noexcept
{
    return std::pow (10.0, logMin + t * logSpan);
}

// 0 dB lands at 0.5. With a range running from -R to +R, +R gives 1 and -R gives 0.
double FilterResponseView::positionForLevel (double db) noexcept
{
    return 0.5 + db / (maxDecibels - minDecibels);
}

// The square root comes first, so the result is 10 times log10 of the product. For example, a
// product of 4 gives g 2, about +6.02 dB.
double FilterResponseView::levelForMagnitudeProduct (double product) noexcept
{
    const auto g = std::sqrt (product);
    // NaN fails the comparison: drawn as the deepest level, like a magnitude of nothing.
    if (! (g > 0.00001))
        return -100.0;
    return 20.0 * std::log10 (g);
}

void FilterResponseView::drawGrid (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> r) const
{
    g.setFont (labelFont);
    // Grid lines use the caption colour at reduced alpha.
    const auto lineColour = colour.withAlpha ((juce::uint8) 0x4c);

    const struct { double hz; const char* text; float dx; } verticals[] = {
        { 20, "20Hz", 0 }, { 100, "100", -10 }, { 200, "200", -10 },
        { 1000, "1K", -10 }, { 10000, "10K", -10 }, { 20000, "20K", -15 },
    };
    for (const auto& v : verticals)
    {
        const auto x = r.getX() + r.getWidth() * (float) positionForFrequency (v.hz);
        // Lines are drawn only when the area leaves room below the 15-unit caption band and a
        // 4-unit bottom margin; captions are drawn regardless.
        if (r.getY() + 15 < r.getBottom() - 4)
        {
            g.setColour (lineColour);
            g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (x), r.getY() + 15, 1.0f, r.getHeight() - 19));
        }
        g.setColour (colour);
        // Caption y is fixed at 13 rather than taken from r; dx shifts each caption relative to
        // its line.
        g.drawText (v.text, juce::Rectangle<float> (x + v.dx, 13, 20, 15), juce::Justification::centred, false);
    }

    const struct { double db; const char* text; float dy; } levels[] = {
        { -12, "-12dB", -12 }, { -6, "-6dB", -13 }, { 6, "+6dB", -2 }, { 12, "+12dB", -2 },
    };
    for (const auto& l : levels)
    {
        // Flipped so that higher dB sits higher, within the area below an 18-unit top band.
        const auto s = 1.0f - (float) positionForLevel (l.db);
        const auto lineY = s * (r.getHeight() - 18) + r.getY() + 18;
        if (r.getWidth() > 0)
        {
            g.setColour (lineColour);
            // Truncated to a whole unit so the 1-unit line stays sharp.
            g.fillRect (juce::Rectangle<float> (r.getX(), (float) (int) lineY, r.getWidth(), 1.0f));
        }
        g.setColour (colour);
        g.drawText (l.text, juce::Rectangle<float> (r.getX() + 3, lineY + l.dy, 30, 15), juce::Justification::centredLeft, false);
    }
}

void FilterResponseView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto mid = h / 2;
    g.setColour (juce::Colour (0xff719bcau));
    g.drawLine (0.0f, mid, w, mid, 0.5f);

    if (eqDelegate == nullptr)
        return;
    // The check and every read of the curve lie inside one access to the effect.
    std::optional<VQMixerEffectEditor::EffectAccess> access;
    // Without an accessDelegate the curve is read with no access held.
    if (accessDelegate)
        access.emplace (accessDelegate());
    // An empty access means the effect cannot be reached now; when bypassed, only the 0 dB line
    // shows.
    if ((access.has_value() && ! *access) || eqDelegate->isBypassed())
        return;

    // One point per pixel column and one fill, instead of a stroke per column. The area between
    // the 0 dB line and the curve is one polygon; where the curve crosses the line, the lobes
    // either side are filled alike by the non-zero rule.
    juce::Path area;
    area.startNewSubPath (0.0f, mid);
    bool anyResponse = false;
    const int columns = getWidth();
    for (int x = 0; x < columns; ++x)
    {
        // Column x samples position x / w, so the last column falls just short of maxFrequency.
        const auto product = (double) eqDelegate->getMagnitudeAt ((float) frequencyAtPosition ((double) x / w));
        // Exactly nothing at every column means the filters have no coefficients yet (nothing
        // processed since preparing): a flat EQ, not a notch over the whole range.
        anyResponse = anyResponse || product != 0.0;
        const auto u = positionForLevel (levelForMagnitudeProduct (product));
        const auto y = (float) ((1.0 - u) * h);
        // Each column's level at its centre, held out to the view's edges.
        if (x == 0)
            area.lineTo (0.0f, y);
        area.lineTo ((float) x + 0.5f, y);
        if (x == columns - 1)
            area.lineTo (w, y);
    }
    if (! anyResponse)
        return;
    area.lineTo (w, mid);
    area.closeSubPath();
    // The fill uses the colour set for the 0 dB line.
    g.fillPath (area);
}

bool FilterResponseView::followResponse()
{
    if (eqDelegate == nullptr)
        return false;
    // Repaints only when the version or bypass state differs from the pair it last stored, and
    // returns true then.
    const CurveInputs now { eqDelegate->getResponseVersion(), eqDelegate->isBypassed() };
    if (followedInputs == now)
        return false;
    followedInputs = now;
    repaint();
    return true;
}

//==============================================================================
FXEQKnob::FXEQKnob() : FXKnob<SlotSmallKnob> (eqKnobLook) {}

VQMFXEQEditor::VQMFXEQEditor (VQMixerEffect* effectToEdit, VQMFXEQDelegate* delegateToUse)
    : VQMixerEffectEditor (effectToEdit), eqDelegate (delegateToUse)
{
    const auto size = VQMFXEQEditor::getEditorSize();
    setSize (size.x, size.y);
}

VQMFXEQEditor::~VQMFXEQEditor()
{
    // Stops the ticks before the response view they reach is destroyed.
    stopTimer();
}

void VQMFXEQEditor::buildControls()
{
    backgroundImage = loadImage ("bg_combined.png");
    bracketsImage = loadImage ("bg_label-brackets.png");

    // Without the delegate, followResponse and paint return early.
    responseView.eqDelegate = eqDelegate;
    responseView.labelFont = loadFont ("Fonts/Inter-Medium.ttf", 9.0f, 0.02f);
    responseView.accessDelegate = [this] { return accessEffect(); };
    addAndMakeVisible (responseView);
    // The first paint shows the curve as it is now: the timer repaints only what changes after.
    if (const auto access = accessEffect())
        responseView.followResponse();

    startTimer (16);

    const auto labelStyle = makeLabelStyle (juce::Colour (0xfff9f6dfu), "Fonts/RobotoCondensed-Regular.ttf", 0.06f,
                                            20.0f, 20.0f, 0, { 0.0f, -8.0f });
    const char* names[] = { "FREQ", "GAIN", "Q" };
    const auto knobImage = loadImage ("btn_knob.png");
    // Knob k drives parameter k; captions repeat FREQ, GAIN, Q, so within band b, 3b has FREQ,
    // 3b+1 GAIN and 3b+2 Q.
    for (int k = 0; k < (int) knobs.size(); ++k)
    {
        auto& knob = knobs[(size_t) k];
        addKnob (knob, k, knobImage, names[k % 3], labelStyle);
    }
}

void VQMFXEQEditor::layoutControls()
{
    const int w = getWidth(), h = getHeight();
    responseView.setBounds (11, 28, w - 22, 128);
    for (int b = 0; b < 4; ++b)
    {
        const int x0 = 16 + 153 * b;
        // Within each 153-wide band the order is 3b+1, 3b, then 3b+2 from left to right; for
        // example, band 2 starts at x 322.
        knobs[(size_t) (3 * b + 1)].setBounds (x0, h - 66, 36, 36);
        knobs[(size_t) (3 * b)].setBounds (x0 + 41, h - 66, 36, 36);
        knobs[(size_t) (3 * b + 2)].setBounds (x0 + 82, h - 66, 36, 36);
    }
}

void VQMFXEQEditor::paintBackground (juce::Graphics& g, float width, float height)
{
    g.setColour (juce::Colours::white);
    drawPanelArt (g, backgroundImage, width, height);

    // The font is loaded again on every background paint.
    g.setFont (loadFont ("Fonts/Fredoka-Medium.ttf", 12.0f, 0.06f));
    const char* bands[] = { "LOW SHELF", "PEAK 1", "PEAK 2", "HIGH SHELF" };
    for (int b = 0; b < 4; ++b)
    {
        const auto x0 = 16.0f + 153.0f * (float) b;
        if (bracketsImage.isValid())
            g.drawImage (bracketsImage, { x0, height - 27, 117, 5.5f }, juce::RectanglePlacement::stretchToFit);
        g.drawText (bands[b], juce::Rectangle<float> (x0, height - 33, 117, 21.5f), juce::Justification::centred, false);
    }

    // The grid area starts at y 12, above the view's y 28, leaving room for the caption band
    // drawGrid keeps at its top.
    responseView.drawGrid (g, juce::Colour (0xff719bcau), { 11.0f, 12.0f, width - 22, 146.0f });
}

juce::String VQMFXEQEditor::getParameterText (int k)
{
    // Indices past the EQ's parameters go to the base; within range, the descriptor's unit string
    // picks the format.
    if (! juce::isPositiveAndBelow (k, FourBandEq::numParameters))
        return VQMixerEffectEditor::getParameterText (k);

    const juce::String unit (VQMFXEQ::parameterDescriptors[k].unit);
    const auto x = plainValue (k);
    if (unit == "HzP4")
        return formatFrequency (x);
    if (unit == "dBLin")
        return formatDecibels (x, -99.99f);
    if (unit == "q")
        return juce::String (x, 2);
    return VQMixerEffectEditor::getParameterText (k);
}

int VQMFXEQEditor::getTooltipWidth (int k) const
{
    const bool isQ = juce::isPositiveAndBelow (k, FourBandEq::numParameters)
                  && juce::String (VQMFXEQ::parameterDescriptors[k].unit) == "q";
    // Q text has two decimals and no unit, so its tooltip is narrower.
    return isQ ? 30 : 60;
}

void VQMFXEQEditor::timerCallback()
{
    // followResponse runs only inside an access; a tick without one is skipped and the next
    // retries.
    if (const auto access = accessEffect())
        responseView.followResponse();
}
