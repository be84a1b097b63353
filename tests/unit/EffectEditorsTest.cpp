/*
 * Tests each mixer effect panel: its parameter texts and tooltip widths, the EQ response curve,
 * the compressor timeline and meters, the gate and finalizer meters, the type and room lists, the
 * selectors, and the delay's sync gating. A panel is made either directly with a fake delegate,
 * whose fields the test sets and whose reads, resets and picks it counts, or through createEditor
 * on the real effect. Then fx.build lays it out from an art folder. Values go in through
 * fx.automate or setPlain, and come back through getParameterText, the controls, or painted images
 * compared pixel by pixel against a reference; several tests also write snapshot images. The last
 * two tests loop over every panel type, checking that bound controls follow automation after one
 * refresh and that a panel on a silent effect repaints nothing on its timer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effect_editors/MFXDelayEditor.h"
#include "effect_editors/MFXReverbEditor.h"
#include "effect_editors/MFXRoomEditor.h"
#include "effect_editors/VQMFXBitcrusherEditor.h"
#include "effect_editors/VQMFXCompressorEditor.h"
#include "effect_editors/VQMFXDistortionEditor.h"
#include "effect_editors/VQMFXEQEditor.h"
#include "effect_editors/VQMFXGateEditor.h"
#include "effect_editors/VQMFXStereoSpreadEditor.h"
#include "effect_editors/VQMFXTuberonEditor.h"
#include "support/EffectPanelFixture.h"
#include "support/FakeEffectDelegates.h"
#include "support/RepaintRecorder.h"
#include "support/Snapshots.h"
#include "support/SyntheticMouse.h"

using namespace tindrel::test;

namespace
{
// Sets parameter k to the normalised value that stands for a plain value of its range.
void setPlain (EffectPanelFixture& fx, int k, float plain)
{
    // convertTo0to1 applies the parameter's own range, skew included, so a test can name a plain
    // value such as 1001 Hz without knowing how the range maps it.
    const auto& range = fx.parameter (k).getNormalisableRange();
    fx.automate (k, range.convertTo0to1 (plain));
}

// One automation step: parameter k, the normalised value it is set to, and the exact text the
// panel must show for it.
struct TextCase
{
    int k;
    float normalised;
    const char* text;
};

void expectTexts (EffectPanelFixture& fx, VQMixerEffectEditor& panel, std::initializer_list<TextCase> cases)
{
    for (const auto& c : cases)
    {
        // Cases run in order, and each check sees only the value its own case has just set, even
        // when several cases name the same parameter.
        fx.automate (c.k, c.normalised);
        EXPECT_EQ (panel.getParameterText (c.k), c.text) << "parameter " << c.k << " at " << c.normalised;
    }
}

// How many pixels of a column (x) between two rows are not transparent.
int paintedInColumn (const juce::Image& image, int x, int fromY, int toY)
{
    // Only pixels with alpha above 0x20 count, so faint antialiased edges of a line or fill do not
    // count as painted.
    int n = 0;
    for (int y = fromY; y < toY; ++y)
        n += image.getPixelAt (x, y).getAlpha() > 0x20 ? 1 : 0;
    return n;
}

void writePanelSnapshot (juce::Component& panel, const char* name)
{
    // The test checks only that the image file exists after writing, not what it shows.
    EXPECT_TRUE (writeSnapshot (panel, name).existsAsFile()) << name;
}
}

//==============================================================================
TEST (EQEditor, TextsFollowTheUnitOfEachRow)
{
    EffectPanelFixture fx ("eq01");
    FakeEQDelegate eq;
    VQMFXEQEditor panel (fx.effect.get(), &eq);
    fx.build (panel, "EQ", false);

    // A frequency shows in Hz with one decimal below 1 kHz, and in kHz with two decimals above it:
    // 1001 Hz reads "1.00 kHz".
    setPlain (fx, 0, 99.5f);
    EXPECT_EQ (panel.getParameterText (0), "99.5 Hz");
    setPlain (fx, 3, 1001.0f);
    EXPECT_EQ (panel.getParameterText (3), "1.00 kHz");
    // Gains are parameters 1 and 4, reading -12.0 dB at the bottom and 0.00 dB at the centre;
    // parameters 2 and 11 have no unit and read 0.20 and 4.20 at their ends.
    expectTexts (fx, panel, { { 1, 0.0f, "-12.0 dB" }, { 4, 0.5f, "0.00 dB" }, { 2, 0.0f, "0.20" }, { 11, 1.0f, "4.20" } });
    setPlain (fx, 2, 0.5f);
    EXPECT_EQ (panel.getParameterText (2), "0.50");

    // Rows repeat in threes, and the unitless third of each (2, 5, 8, 11) gets a 30-pixel tooltip
    // while frequencies and gains get 60.
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (panel.getTooltipWidth (k), k % 3 == 2 ? 30 : 60) << k;
}

TEST (EQEditor, CurveLiesBetweenTheZeroLineAndTheResponse)
{
    // Frequency maps onto 0..1 across 20 Hz to 20 kHz, and frequencyAtPosition inverts that
    // mapping back to 1000 Hz.
    EXPECT_NEAR (FilterResponseView::positionForFrequency (20), 0.0, 1e-9);
    EXPECT_NEAR (FilterResponseView::positionForFrequency (20000), 1.0, 1e-9);
    EXPECT_NEAR (FilterResponseView::frequencyAtPosition (FilterResponseView::positionForFrequency (1000)), 1000.0, 1e-6);
    // 0 dB sits at position 0.5 and 26 dB spans the full height: +12 dB lies at 0.5 + 12/26, about
    // 0.9615.
    EXPECT_NEAR (FilterResponseView::positionForLevel (12), 0.5 + 12.0 / 26.0, 1e-12);
    // The bands run at twice the parameter's dB: a product of +24 dB shows as +12 dB.
    EXPECT_NEAR (FilterResponseView::levelForMagnitudeProduct (std::pow (10.0, 24.0 / 20.0)), 12.0, 1e-9);
    // A zero product returns the -100 dB floor instead of taking the log of zero.
    EXPECT_EQ (FilterResponseView::levelForMagnitudeProduct (0.0), -100.0);

    EffectPanelFixture fx ("eq01");
    FakeEQDelegate eq;
    VQMFXEQEditor panel (fx.effect.get(), &eq);
    fx.build (panel, "EQ", false);
    auto& view = panel.responseView;
    // mid is the row of the 0 dB line; rows count down from the top while positions count up.
    const int h = view.getHeight(), mid = h / 2;

    // Flat: only the 0 dB line.
    auto flat = paintPanel (view);
    // The rows from mid - 1 to mid + 1 are skipped because the line and its antialiasing lie
    // there.
    EXPECT_EQ (paintedInColumn (flat, 100, 0, mid - 1), 0);
    EXPECT_EQ (paintedInColumn (flat, 100, mid + 2, h), 0);

    // +12 dB everywhere: filled from the line up to the +12 dB level, nothing below.
    eq.magnitude = [] (float) { return std::pow (10.0f, 24.0f / 20.0f); };
    auto boost = paintPanel (view);
    // Position 0.5 + 12/26 becomes row (0.5 - 12/26) * h from the top: for h = 200 that is
    // ceil(7.69), row 8.
    const int top = (int) std::ceil ((0.5 - 12.0 / 26.0) * h);
    // The column is nearly full from that row to the line, with three rows allowed for edges.
    EXPECT_GE (paintedInColumn (boost, 100, top + 1, mid - 1), mid - top - 3);
    EXPECT_EQ (paintedInColumn (boost, 100, 0, top - 1), 0);
    EXPECT_EQ (paintedInColumn (boost, 100, mid + 2, h), 0);

    // A cut at half the width only: the fill there runs below the line.
    eq.magnitude = [] (float hz) { return hz > 600 && hz < 700 ? std::pow (10.0f, -24.0f / 20.0f) : 1.0f; };
    auto cut = paintPanel (view);
    const int x = (int) (view.getWidth() * FilterResponseView::positionForFrequency (650));
    EXPECT_GT (paintedInColumn (cut, x, mid + 2, h), 10);
    // Column 10 lies far below that band in frequency, so nothing there is drawn under the line.
    EXPECT_EQ (paintedInColumn (cut, 10, mid + 2, h), 0);

    // Bypassed: the line alone, and the curve is not even asked for.
    eq.bypassed = true;
    // The count is cleared so that it shows whether painting asked the delegate for the curve.
    eq.reads = 0;
    auto bypassed = paintPanel (view);
    EXPECT_EQ (eq.reads, 0);
    EXPECT_EQ (paintedInColumn (bypassed, x, mid + 2, h), 0);
}

TEST (EQEditor, FreshEffectWithoutCoefficientsDrawsFlatAndTheRealOneAfterAudio)
{
    EffectPanelFixture fx ("eq01");
    fx.automate (4, 1.0f);   // peak 1 at +12 dB
    // The real delegate, unlike the fake, has no filter coefficients until the effect has
    // processed audio.
    std::unique_ptr<VQMixerEffectEditor> editor (fx.effect->createEditor());
    auto& panel = dynamic_cast<VQMFXEQEditor&> (*editor);
    fx.build (panel, "EQ");
    auto& view = panel.responseView;
    const int h = view.getHeight(), mid = h / 2;
    // The column at 500 Hz is where the peak's boost is checked once audio has run.
    const int x = (int) (view.getWidth() * FilterResponseView::positionForFrequency (500));

    auto fresh = paintPanel (view);
    // Before any process call the curve is flat: nothing is painted below or above the line.
    EXPECT_EQ (paintedInColumn (fresh, x, mid + 2, h), 0) << "no full-height notch before any audio";
    EXPECT_EQ (paintedInColumn (fresh, x, 0, mid - 1), 0);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // One 256-sample block of silence is enough for the boost to appear above the line.
    fx.effect->process (256, buffer, 120.0);
    auto processed = paintPanel (view);
    EXPECT_GT (paintedInColumn (processed, x, 0, mid - 1), 20);
    writePanelSnapshot (panel, "fx-eq");
}

//==============================================================================
TEST (CompressorEditor, TextsAndTooltipWidths)
{
    EffectPanelFixture fx ("comp");
    FakeCompressorDelegate comp;
    VQMFXCompressorEditor panel (fx.effect.get(), &comp);
    fx.build (panel, "Compressor", false);
    // Parameter 3 is a ratio, from 1.0:1 to 30.0:1. Parameter 6 gives the dry share as 100 minus
    // the wet share: 0.3 reads DRY: 70% WET: 30%.
    expectTexts (fx, panel, { { 3, 0.0f, "1.0:1" }, { 3, 1.0f, "30.0:1" }, { 6, 1.0f, "DRY: 0% WET: 100%" },
                              { 6, 0.3f, "DRY: 70% WET: 30%" }, { 0, 0.0f, "-50.0 dB" }, { 2, 1.0f, "1.000 s" },
                              { 1, 0.0f, "1.0 ms" }, { 10, 0.5f, "0.00 dB" }, { 4, 1.0f, "100%" } });
    // Only the mix text needs the wide 115-pixel tooltip; the others use 60.
    EXPECT_EQ (panel.getTooltipWidth (6), 115);
    EXPECT_EQ (panel.getTooltipWidth (0), 60);
}

TEST (CompressorEditor, AutoSwitchesDimTheirControlsWithinOneTick)
{
    EffectPanelFixture fx ("comp");
    FakeCompressorDelegate comp;
    VQMFXCompressorEditor panel (fx.effect.get(), &comp);
    fx.build (panel, "Compressor", false);

    // Parameter 7 is a switch: one tick disables the release knob and draws it at half alpha,
    // while makeup stays enabled.
    fx.automate (7, 1.0f);
    panel.timerCallback();
    EXPECT_FALSE (panel.releaseKnob.isEnabled());
    EXPECT_NEAR (panel.releaseKnob.getAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE (panel.makeupKnob.isEnabled());

    // Parameter 8 disables makeup, and turning 7 off restores the release knob fully, so each
    // switch governs its own control.
    fx.automate (8, 1.0f);
    fx.automate (7, 0.0f);
    panel.timerCallback();
    EXPECT_TRUE (panel.releaseKnob.isEnabled());
    EXPECT_EQ (panel.releaseKnob.getAlpha(), 1.0f);
    EXPECT_FALSE (panel.makeupKnob.isEnabled());
}

TEST (CompressorEditor, MetersTakeTheDelegatesOrderInputLeftRightGain)
{
    EffectPanelFixture fx ("comp");
    FakeCompressorDelegate comp;
    VQMFXCompressorEditor panel (fx.effect.get(), &comp);
    fx.build (panel, "Compressor", false);
    // Building resets the delegate at least once.
    EXPECT_GE (comp.resets, 1);

    comp.inputPeak = 0.5f;    // -6.02 dB
    comp.leftPeak = 0.25f;    // -12.04 dB
    comp.rightPeak = 0.125f;  // -18.06 dB
    comp.minGain = 0.1f;      // -20 dB
    // One tick reads each peak and stores it as 20 * log10 of the peak.
    panel.timerCallback();

    // The entry just pushed sits at writeIndex, which is where the new values are read back.
    const auto i = (size_t) panel.timeline.writeIndex;
    // The input peak goes into the level history and the minimum gain into the gain history, while
    // the left and right peaks drive the two output meters.
    EXPECT_NEAR (panel.timeline.levelHistory[i], -6.0206f, 1e-3);
    EXPECT_NEAR (panel.timeline.gainHistory[i], -20.0f, 1e-3);
    EXPECT_NEAR (panel.outputMeterLeft.levelDb, -12.0412f, 1e-3);
    EXPECT_NEAR (panel.outputMeterRight.levelDb, -18.0618f, 1e-3);
    // The history is one entry per pixel of the timeline's laid-out width, 174.
    EXPECT_EQ (panel.timeline.historyLength, 174);
}

TEST (CompressorEditor, TimelineRingIsSafeBeforeLayoutAndDrawsTheGainLine)
{
    DynamicsTimeline unlaidOut;
    unlaidOut.push (-3.0f, -6.0f);   // no division by a zero length
    // With no size the history length is zero, and the push leaves writeIndex at 0.
    EXPECT_EQ (unlaidOut.writeIndex, 0);

    DynamicsTimeline wide;
    wide.setSize (5000, 50);
    // A very wide timeline caps its history at maxHistory instead of one entry per pixel.
    EXPECT_EQ (wide.historyLength, DynamicsTimeline::maxHistory);

    DynamicsTimeline timeline;
    // At 100 x 100 the history holds 100 entries, so the 100 pushes below fill every column.
    timeline.setSize (100, 100);
    // Each push is 10 dB of gain reduction with the level on the -100 dB floor.
    for (int i = 0; i < 100; ++i)
        timeline.push (-10.0f, -100.0f);
    const auto image = paintPanel (timeline);
    // 10 dB of reduction sits a fifth of the way down; no level area above the floor.
    EXPECT_GE (image.getPixelAt (50, 19).getAlpha() + image.getPixelAt (50, 20).getAlpha(), 0xf0);
    EXPECT_EQ (image.getPixelAt (50, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 60).getAlpha(), 0);
}

// After one sound the graph scrolls until the sound has left its last column, then rests.
TEST (CompressorEditor, TimelineScrollsTheLastSoundOutThenRests)
{
    // The timeline sits in a parent so that its repaint requests reach the recorder, which watches
    // the parent.
    juce::Component parent;
    parent.setSize (200, 100);
    DynamicsTimeline timeline;
    timeline.setBounds (10, 10, 100, 50);
    parent.addAndMakeVisible (timeline);
    RepaintRecorder recorder (parent);

    // Returns whether a push asked for a repaint, and requires any repaint to cover exactly the
    // timeline's bounds.
    const auto pushRepaints = [&] (float gainDb, float levelDb)
    {
        recorder.clear();
        timeline.push (gainDb, levelDb);
        EXPECT_TRUE (recorder.isEmpty() || recorder.asList().getBounds() == timeline.getBounds());
        return ! recorder.isEmpty();
    };
    // Silence lies on the graph's floor like the empty history: nothing to scroll.
    EXPECT_FALSE (pushRepaints (0.0f, -100.0f));
    // One loud push, at -6 dB of gain and -12 dB of level, needs a repaint.
    EXPECT_TRUE (pushRepaints (-6.0f, -12.0f));
    int repaints = 0;
    // 150 silent pushes are more than the 100 columns of history.
    for (int tick = 0; tick < 150; ++tick)
        repaints += pushRepaints (0.0f, -100.0f) ? 1 : 0;
    // Repaints go on for exactly historyLength pushes, until the loud entry has scrolled out of
    // the last column, and then stop.
    EXPECT_EQ (repaints, timeline.historyLength);
}

TEST (CompressorEditor, Snapshot)
{
    EffectPanelFixture fx ("comp");
    FakeCompressorDelegate comp;
    VQMFXCompressorEditor panel (fx.effect.get(), &comp);
    fx.build (panel, "Compressor");
    fx.automate (7, 1.0f);
    refreshParameterComponents (panel);
    // The panel is painted before any signal to give the reference that later images are compared
    // with.
    const auto quiet = paintPanel (panel);
    // 174 ticks, one for each column of the timeline.
    for (int t = 0; t < 174; ++t)
    {
        const auto phase = (float) t / 174.0f;
        // The input peak runs between 0.1 and 0.9 with |sin|, e.g. 0.1 at t = 0.
        comp.inputPeak = 0.1f + 0.8f * std::abs (std::sin (phase * 12.0f));
        // The gain holds the peak times the gain at 0.25 or below: a peak of 0.9 gives a gain of
        // about 0.278, a peak of 0.1 gives min(1, 2.5) = 1.
        comp.minGain = juce::jmin (1.0f, 0.25f / comp.inputPeak);
        // A peak of 0.6 is about -4.4 dB on both outputs.
        comp.leftPeak = comp.rightPeak = 0.6f;
        panel.timerCallback();
    }
    writePanelSnapshot (panel, "fx-compressor");
    const auto busy = paintPanel (panel);

    // The gain line of the timeline (118, 40, 174 x 95) dips with the gain reduction and comes
    // back: its lowest point is well below its highest one. Found as the first row, from the top,
    // in which a column turned darker than it was with no signal.
    const auto lineRow = [&] (int x)
    {
        // Rows 43 to 131 lie inside the timeline's 40 to 135, keeping clear of its edges.
        for (int y = 43; y < 132; ++y)
            if (busy.getPixelAt (x, y).getBrightness() < quiet.getPixelAt (x, y).getBrightness() - 0.1f)
                return y;
        return -1;
    };
    // highest is the smallest row found, because rows grow downward.
    int highest = 1000, lowest = -1, found = 0;
    // Every third column from 122 to 287 gives 56 samples, of which more than 40 must show the
    // line.
    for (int x = 122; x < 288; x += 3)
        if (const int y = lineRow (x); y >= 0)
        {
            ++found;
            highest = juce::jmin (highest, y);
            lowest = juce::jmax (lowest, y);
        }
    EXPECT_GT (found, 40) << "the line runs across the timeline";
    EXPECT_GE (lowest - highest, 10) << "the reduction shows as dips of the line";

    // Both output meters (391 and 395, 40..135) light up from the bottom at -4 dB.
    for (const int x : { 392, 396 })
        EXPECT_NE (busy.getPixelAt (x, 130), quiet.getPixelAt (x, 130)) << x;
}

//==============================================================================
TEST (GateEditor, MeterLampAndTexts)
{
    EffectPanelFixture fx ("gate");
    FakeGateDelegate gate;
    VQMFXGateEditor panel (fx.effect.get(), &gate);
    fx.build (panel, "Gate");
    // Building resets the delegate's meters at least once.
    EXPECT_GE (gate.resets, 1);

    gate.peak = 1.0f;   // 0 dBFS
    gate.opening = 1.0f;
    // One tick reads the peak and the opening into the meter and the lamp.
    panel.timerCallback();
    int lit = 0;
    for (int i = 0; i < 60; ++i)
        lit += panel.levelMeter.isBarLit (i) ? 1 : 0;
    // At 0 dBFS, bars 0 to 57 are lit and the top two stay dark.
    EXPECT_EQ (lit, 58);
    EXPECT_TRUE (panel.levelMeter.isBarLit (57));
    EXPECT_FALSE (panel.levelMeter.isBarLit (58));
    EXPECT_EQ (panel.lampLevel, 1.0f);
    writePanelSnapshot (panel, "fx-gate");

    // A second tick with the same delegate values leaves the meter reading 1 dB lower.
    panel.timerCallback();
    EXPECT_EQ (panel.levelMeter.levelDb, -1.0f);

    // The lamp's green grows with the opening, from about 0.35 closed to 1.0 open.
    EXPECT_NEAR (VQMFXGateEditor::lampColour (0.0f).getFloatGreen(), 0.35f, 0.01f);
    EXPECT_NEAR (VQMFXGateEditor::lampColour (1.0f).getFloatGreen(), 1.0f, 0.01f);
    // The lamp pixel, painted open, must be strongly green with little red.
    const auto lamp = paintPanel (panel).getPixelAt (116, 36);
    EXPECT_GT (lamp.getGreen(), 0xf0);
    EXPECT_LT (lamp.getRed(), 0x70);

    // Parameter 0 reads -50.0 dB at its bottom, and parameter 1 reads 1.000 s at its top.
    expectTexts (fx, panel, { { 0, 0.0f, "-50.0 dB" }, { 1, 1.0f, "1.000 s" } });
    EXPECT_EQ (panel.getTooltipWidth (0), 60);
    EXPECT_EQ (panel.getTooltipWidth (1), 60);
}

//==============================================================================
TEST (FinalizerEditor, InputDotsLightAtTheirThresholds)
{
    EffectPanelFixture fx ("tubr");
    FakeTuberonDelegate meters;
    VQMFXTuberonEditor panel (fx.effect.get(), &meters);
    fx.build (panel, "Finalizer", false);
    // Building resets the meters at least once.
    EXPECT_GE (meters.resets, 1);

    // Each segment's threshold, the first on the -100 dB floor.
    const float thresholds[] = { -100.0f, -57.13f, -39.38f, -25.75f, -14.27f, -4.15f };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR (VQMeters::thresholdForSegment (i, 6), thresholds[i], 0.01f) << i;
        // A segment lights once the level is about 2 dB past its threshold: +2.05 lights it and
        // +1.95 does not. Segment 0 is excused from the first check.
        panel.inputMeter.levelDb = thresholds[i] + 2.05f;
        EXPECT_TRUE (panel.inputMeter.isSegmentLit (i) || i == 0) << i;
        panel.inputMeter.levelDb = thresholds[i] + 1.95f;
        EXPECT_FALSE (panel.inputMeter.isSegmentLit (i)) << i;
    }

    // A full-scale input lights all six segments after one tick.
    meters.inputPeak = 1.0f;
    meters.leftPeak = 1.0f;
    panel.timerCallback();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (panel.inputMeter.isSegmentLit (i)) << i;
    EXPECT_EQ (panel.outputMeterLeft.levelDb, 1.0f);
    // The right output meter's first bar stays dark after the tick.
    EXPECT_FALSE (panel.outputMeterRight.isBarLit (0));
    // After 200 ticks with no new reads the meters rest at their floors: the input at -100 dB, the
    // left output at -99 dB.
    for (int tick = 0; tick < 200; ++tick)
        panel.timerCallback();
    EXPECT_EQ (panel.inputMeter.levelDb, -100.0f);
    EXPECT_EQ (panel.outputMeterLeft.levelDb, -99.0f);
}

// The EQ bracket under LOW, MID and HIGH reads as one bracket at both scales: a line unbroken
// from end to end, with a tick rising at each end toward the labels.
TEST (FinalizerEditor, EqBracketIsOneLineWithEndTicks)
{
    EffectPanelFixture fx ("tubr");
    FakeTuberonDelegate meters;
    VQMFXTuberonEditor panel (fx.effect.get(), &meters);
    fx.build (panel, "Finalizer");
    // Building with art loads the bracket image, which the checks below depend on.
    ASSERT_TRUE (panel.bracketsImage.isValid());
    const auto brackets = panel.bracketsImage;
    // A 115 x 15 box, centred across the panel at y = 220, where the bracket is searched for.
    const auto box = juce::Rectangle<float> ((float) panel.getWidth() * 0.5f - 57.5f, 220.0f, 115.0f, 15.0f);

    for (const float scale : { 1.0f, 2.0f })
    {
        // The image is put back on each pass, because the previous pass cleared it.
        panel.bracketsImage = brackets;
        panel.resized();
        const auto with = paintPanel (panel, scale);
        writeSnapshot (panel, scale > 1.0f ? "fx-finalizer-bracket-200" : "fx-finalizer-bracket", scale);
        // The panel is painted again without the bracket, so any difference between the two images
        // is the bracket's ink.
        panel.bracketsImage = {};
        panel.resized();
        const auto without = paintPanel (panel, scale);
        const auto ink = [&] (int x, int y)
        {
            const auto a = with.getPixelAt (x, y), b = without.getPixelAt (x, y);
            // A pixel counts as ink when its red, green and blue differ by more than 24 in total.
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) > 24;
        };

        const auto area = (box * scale).getSmallestIntegerContainer();
        // The row with the most ink is taken as the bracket's line.
        int lineY = -1, longest = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            int n = 0;
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += ink (x, y) ? 1 : 0;
            if (n > longest)
                longest = n, lineY = y;
        }
        ASSERT_GE (lineY, 0) << scale;
        int left = area.getX(), right = area.getRight() - 1;
        // The line's ends are found by trimming blank pixels from both sides of that row.
        while (left < right && ! ink (left, lineY))
            ++left;
        while (right > left && ! ink (right, lineY))
            --right;
        // The line must span more than 100 pixels at scale 1, and 200 at scale 2.
        EXPECT_GT (right - left, (int) (100.0f * scale)) << "the line spans the three labels, at " << scale;
        int gaps = 0;
        for (int x = left; x <= right; ++x)
            gaps += ink (x, lineY) ? 0 : 1;
        EXPECT_EQ (gaps, 0) << "the line is unbroken, at " << scale;
        // Each end rises toward the labels above it.
        for (const int end : { left, right })
        {
            int rise = 0;
            // The climb goes on while the end column or its inward neighbour has ink, which allows
            // the tick to sit one pixel in.
            for (int y = lineY - 1; y >= area.getY() && (ink (end, y) || ink (end + (end == left ? 1 : -1), y)); --y)
                ++rise;
            // Each tick must rise at least 4 pixels at scale 1, and 8 at scale 2.
            EXPECT_GE (rise, (int) (4.0f * scale)) << "end " << end << ", at " << scale;
        }
    }
}

TEST (FinalizerEditor, TextsAndTooltipWidths)
{
    EffectPanelFixture fx ("tubr");
    FakeTuberonDelegate meters;
    VQMFXTuberonEditor panel (fx.effect.get(), &meters);
    fx.build (panel, "Finalizer", false);
    // Parameter 2 reads "-inf dB" at its bottom, and parameter 3 reads "12 dB" with no decimals at
    // its top.
    expectTexts (fx, panel, { { 2, 0.0f, "-inf dB" }, { 2, 1.0f, "0.00 dB" }, { 1, 0.5f, "50%" },
                              { 0, 0.0f, "-24.0 dB" }, { 3, 1.0f, "12 dB" } });
    EXPECT_EQ (panel.getTooltipWidth (1), 50);
    EXPECT_EQ (panel.getTooltipWidth (2), 60);
}

TEST (FinalizerEditor, Snapshot)
{
    EffectPanelFixture fx ("tubr");
    FakeTuberonDelegate meters;
    VQMFXTuberonEditor panel (fx.effect.get(), &meters);
    fx.build (panel, "Finalizer");
    fx.automate (1, 0.6f);
    fx.automate (0, 0.65f);
    refreshParameterComponents (panel);
    // The panel is painted before any meter tick to give the reference image.
    const auto resting = paintPanel (panel);
    // The input at 0.5 is about -6 dB; the left output at 0.7 is about -3.1 dB, louder than the
    // right at 0.4, about -8 dB.
    meters.inputPeak = 0.5f;
    meters.leftPeak = 0.7f;
    meters.rightPeak = 0.4f;
    panel.timerCallback();
    writePanelSnapshot (panel, "fx-finalizer");
    const auto playing = paintPanel (panel);

    // Input at -6 dB lights five of the six dots (31, 180, 64 x 8; 6-pixel dots 11.6 apart).
    for (int i = 0; i < 6; ++i)
    {
        // The centre of dot i: 31 + round(11.6 * i) + 3; for i = 3 that is 31 + 35 + 3 = 69.
        const int x = 31 + (int) std::lround ((float) i * 11.6f) + 3;
        // Dots 0 to 4 change from the resting image; dot 5, whose threshold is -4.15 dB, does not.
        EXPECT_EQ (playing.getPixelAt (x, 183) != resting.getPixelAt (x, 183), i < 5) << "dot " << i;
    }

    // The louder left channel lights a taller bar than the right one (301 and 311, 26..212).
    const auto litRows = [&] (int x)
    {
        int n = 0;
        for (int y = 26; y < 212; ++y)
            n += playing.getPixelAt (x, y) != resting.getPixelAt (x, y) ? 1 : 0;
        return n;
    };
    // Columns 304 and 314 lie inside the bars that start at 301 and 311.
    EXPECT_GT (litRows (304), litRows (314));
    EXPECT_GT (litRows (314), 0);
}

//==============================================================================
TEST (DistortionEditor, ShowsTheTypeAndSetsItOncePerClick)
{
    EffectPanelFixture fx ("dist");
    FakeDistortionDelegate dist;
    // The fake reports type 2, so building selects row 2.
    dist.type = 2;
    VQMFXDistortionEditor panel (fx.effect.get(), &dist);
    fx.build (panel, "Distortion");
    ASSERT_EQ (panel.typeList.getNumItems(), 8);
    EXPECT_TRUE (panel.typeList.getItem (2)->selected);

    auto* last = panel.typeList.getItem (7);
    EXPECT_EQ (last->text, "FULLBAND DIST");
    // Every row lies inside the list's content area.
    EXPECT_LE (last->getBottom(), panel.typeList.content.getHeight());
    // The first click picks row 7; the second, on the row already selected, adds no pick.
    click (*last, 10, 5);
    click (*last, 10, 5);   // already selected: nothing
    EXPECT_EQ (dist.picks, std::vector<int> { 7 });
    EXPECT_TRUE (last->selected);
    // The selection moves: row 2 is no longer selected.
    EXPECT_FALSE (panel.typeList.getItem (2)->selected);

    expectTexts (fx, panel, { { 0, 0.5f, "50%" }, { 0, 1.0f, "100%" } });
    writePanelSnapshot (panel, "fx-distortion");
}

TEST (DistortionEditor, AStoredTypeOutsideTheTableSelectsNothing)
{
    EffectPanelFixture fx ("dist");
    FakeDistortionDelegate dist;
    // A stored type of 12 is past the 8 rows; build must select none of them and not read past the
    // table.
    dist.type = 12;
    VQMFXDistortionEditor panel (fx.effect.get(), &dist);
    fx.build (panel, "Distortion", false);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE (panel.typeList.getItem (i)->selected) << i;
}

//==============================================================================
TEST (BitcrusherEditor, DefaultsReadAsTheyShould)
{
    EffectPanelFixture fx ("bcrs");
    std::unique_ptr<VQMixerEffectEditor> editor (fx.effect->createEditor());
    auto& panel = dynamic_cast<VQMFXBitcrusherEditor&> (*editor);
    fx.build (panel, "Bitcrusher");
    // These are the real effect's default values, read through its own panel.
    EXPECT_EQ (panel.getParameterText (2), "8.00");
    EXPECT_EQ (panel.getParameterText (1), "44.10 kHz");
    EXPECT_EQ (panel.getParameterText (5), "0.00 dB");
    EXPECT_EQ (panel.getParameterText (4), "100%");
    EXPECT_EQ (panel.getParameterText (6), "0.00%");
    EXPECT_EQ (panel.getTooltipWidth (3), 60);

    // The level knob's arc starts at twelve o'clock, the others' at the bottom.
    EXPECT_TRUE (fxKnobArcAngles (panel.levelKnob.look, 0.5f, 2.3561945f).isEmpty());
    EXPECT_EQ (fxKnobArcAngles (panel.mixKnob.look, 0.5f, 2.3561945f).getStart(), -2.3561945f);

    RecordingParameterListener listener;
    fx.parameter (6).addListener (&listener);
    // One click on the filter switch is one whole gesture around a single value of 1.
    click (panel.filterSwitch, 37, 10);
    fx.parameter (6).removeListener (&listener);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "begin", "value 1.000", "end" }));
    writePanelSnapshot (panel, "fx-bitcrusher");
}

// The JITTER track reads against the panel (3 : 1 or more) along the handle's travel, at 100 %
// and 200 %; the handle, moved to the far end, leaves the track bare.
TEST (BitcrusherEditor, TheJitterTrackStandsOutFromThePanel)
{
    EffectPanelFixture fx ("bcrs");
    std::unique_ptr<VQMixerEffectEditor> editor (fx.effect->createEditor());
    auto& panel = dynamic_cast<VQMFXBitcrusherEditor&> (*editor);
    fx.build (panel, "Bitcrusher");
    auto& slider = panel.jitterSlider;
    // The handle sits at the far end, so the span checked below is bare track.
    slider.setValue (1.0f, false);

    for (const float scale : { 1.0f, 2.0f })
    {
        const auto shot = panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
        // The track is measured 7 pixels above the slider's bottom, with the panel 3 pixels above
        // it and 3 below.
        const auto trackY = (float) slider.getBottom() - 7.0f;
        float weakest = 100.0f;
        // The span runs from just past one handle width to two handle widths before the right end.
        for (float x = (float) slider.getX() + slider.handleWidth + 1.0f; x < (float) slider.getRight() - 2.0f * slider.handleWidth; x += 1.0f)
        {
            // The +0.5 aims at the middle of the track's pixel row before scaling.
            const auto track = shot.getPixelAt ((int) (x * scale), (int) ((trackY + 0.5f) * scale));
            const auto above = shot.getPixelAt ((int) (x * scale), (int) ((trackY - 2.5f) * scale));
            const auto below = shot.getPixelAt ((int) (x * scale), (int) ((trackY + 3.5f) * scale));
            // The weakest contrast over the whole span, against either side, must be at least 3.
            weakest = juce::jmin (weakest, contrastRatio (track, above), contrastRatio (track, below));
        }
        EXPECT_GE (weakest, 3.0f) << "at " << scale;
    }
    writePanelSnapshot (panel, "fx-bitcrusher-jitter");
}

//==============================================================================
TEST (StereoSpreadEditor, BandsReadAsPanAndResetToTheCentre)
{
    EffectPanelFixture fx ("sprd");
    std::unique_ptr<VQMixerEffectEditor> editor (fx.effect->createEditor());
    auto& panel = dynamic_cast<VQMFXStereoSpreadEditor&> (*editor);
    fx.build (panel, "StereoSpread");
    // Parameters 0 and 3 are pans: 0.5 reads "center" and the ends read full left or full right.
    // Parameter 4 is a plain percentage.
    expectTexts (fx, panel, { { 0, 0.5f, "center" }, { 0, 0.0f, "L: 100% R: 0%" }, { 3, 1.0f, "L: 0% R: 100%" },
                              { 4, 0.4f, "40%" } });

    // A double-click on the low-mid slider returns parameter 1 to the centre.
    panel.lowMidSlider.mouseDoubleClick (mouseAt (panel.lowMidSlider, 10, 10));
    EXPECT_EQ (fx.parameter (1).getValue(), 0.5f);
    fx.automate (4, 1.0f);
    // A double-click on the amount knob brings parameter 4 from 1.0 back to 0.4.
    panel.amountKnob.mouseDoubleClick (mouseAt (panel.amountKnob, 10, 10));
    EXPECT_NEAR (fx.parameter (4).getValue(), 0.4f, 1e-6);
    EXPECT_EQ (panel.getTooltipWidth (4), 50);
    // The pan texts need an 85-pixel tooltip, and the amount 50.
    EXPECT_EQ (panel.getTooltipWidth (0), 85);
    writePanelSnapshot (panel, "fx-spread");
}

//==============================================================================
TEST (ReverbEditor, TypeFollowsTheParameterAndAPickWritesTheRowIndex)
{
    EffectPanelFixture fx ("rvrb");
    std::unique_ptr<VQMixerEffectEditor> editor (fx.effect->createEditor());
    auto& panel = dynamic_cast<MFXReverbEditor&> (*editor);
    fx.build (panel, "Reverb");
    // The type selector's text follows parameter 4 and reads "Normal" as built.
    EXPECT_EQ (panel.typeSelector.button.text, "Normal");
    writePanelSnapshot (panel, "fx-reverb");

    // One tick updates the selector: 0.5 shows row 3, "Cold", and 0.45 shows "Bright".
    fx.automate (4, 0.5f);
    panel.timerCallback();
    EXPECT_EQ (panel.typeSelector.button.text, "Cold");
    EXPECT_EQ (panel.typeSelector.selectedChoice(), 3);
    fx.automate (4, 0.45f);
    panel.timerCallback();
    EXPECT_EQ (panel.typeSelector.button.text, "Bright");

    // The rows were made without ids: the pick is the row's position.
    RecordingParameterListener listener;
    fx.parameter (4).addListener (&listener);
    // Calling onClick directly opens the list without a mouse event.
    panel.typeSelector.button.onClick (&panel.typeSelector.button);
    EXPECT_TRUE (panel.typeSelector.list.isShown());
    // Picking row 5 writes normalised 1.0 as a bare value, with no begin or end around it, and
    // closes the list.
    click (*panel.typeSelector.list.getItem (5), 10, 5);
    fx.parameter (4).removeListener (&listener);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "value 1.000" }));   // no gesture
    EXPECT_EQ (panel.typeSelector.button.text, "Boomy");
    EXPECT_FALSE (panel.typeSelector.list.isShown());

    // Times from 1 s up show in seconds with three decimals; shorter ones show whole milliseconds,
    // e.g. 100 ms at the bottom.
    setPlain (fx, 0, 1.2f);
    EXPECT_EQ (panel.getParameterText (0), "1.200 s");
    expectTexts (fx, panel, { { 0, 0.0f, "100 ms" }, { 0, 1.0f, "5.000 s" }, { 3, 0.3f, "30%" } });
    EXPECT_EQ (panel.getTooltipWidth (0), 63);
    // Parameter 0 alone gets a 63-pixel tooltip, moved 2 pixels down.
    EXPECT_EQ (panel.getTooltipOffset (0), juce::Point<float> (0, 2));
    EXPECT_EQ (panel.getTooltipWidth (1), 50);
}

//==============================================================================
TEST (DelayEditor, NotesSyncGatingAndResets)
{
    EffectPanelFixture fx ("dly1");
    std::unique_ptr<VQMixerEffectEditor> editor (fx.effect->createEditor());
    auto& panel = dynamic_cast<MFXDelayEditor&> (*editor);
    fx.build (panel, "Delay");

    // Sync off: the time knob is live, the note selectors dimmed and deaf.
    EXPECT_TRUE (takesClicks (panel.timeKnob));
    EXPECT_FALSE (takesClicks (panel.noteSelector.button));
    EXPECT_NEAR (panel.modifierSelector.button.getAlpha(), 0.5f, 0.01f);
    writePanelSnapshot (panel, "fx-delay");

    // Parameter 3 turns sync on; after one tick the time knob is dimmed and stops taking clicks,
    // and the note selector takes over.
    fx.automate (3, 1.0f);
    panel.timerCallback();
    EXPECT_FALSE (takesClicks (panel.timeKnob));
    EXPECT_NEAR (panel.timeKnob.getAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE (takesClicks (panel.noteSelector.button));
    EXPECT_EQ (panel.noteSelector.button.getAlpha(), 1.0f);

    // Note 0.5 reads 1/16 and modifier 0.25 reads Dotted after a tick.
    fx.automate (1, 0.5f);
    fx.automate (2, 0.25f);
    panel.timerCallback();
    EXPECT_EQ (panel.noteSelector.button.text, "1/16");
    EXPECT_EQ (panel.modifierSelector.button.text, "Dotted");

    panel.modifierSelector.button.onClick (&panel.modifierSelector.button);
    // Row 2 of the modifier list writes 1.0 to parameter 2 and reads "Tuplet".
    click (*panel.modifierSelector.list.getItem (2), 10, 5);
    EXPECT_EQ (fx.parameter (2).getValue(), 1.0f);
    EXPECT_EQ (panel.modifierSelector.button.text, "Tuplet");

    // Sync goes off again so that the time knob takes the double-click.
    fx.automate (3, 0.0f);
    panel.timerCallback();
    fx.automate (0, 0.9f);
    // A double-click returns the time to 0.5, which reads 1.000 s.
    panel.timeKnob.mouseDoubleClick (mouseAt (panel.timeKnob, 50, 50));
    EXPECT_EQ (fx.parameter (0).getValue(), 0.5f);
    EXPECT_EQ (panel.getParameterText (0), "1.000 s");
    fx.automate (4, 1.0f);
    // getDefaultValue gives the parameter's default, not its current value of 1.0.
    EXPECT_NEAR (panel.getDefaultValue (4), fx.parameter (4).getDefaultValue(), 1e-6);

    // Parameter 8 is bipolar, reading 0.00% at the centre. Time reads 500 ms at 0.25 and 2.000 s
    // at 1.0.
    expectTexts (fx, panel, { { 8, 1.0f, "100%" }, { 8, 0.5f, "0.00%" }, { 0, 1.0f, "2.000 s" }, { 0, 0.25f, "500 ms" } });
    // The stereo knob's arc is empty at 0.5 and spans twice 3π/4 at 1.0.
    EXPECT_TRUE (fxKnobArcAngles (panel.stereoKnob.look, 0.5f, 2.3561945f).isEmpty());
    EXPECT_EQ (fxKnobArcAngles (panel.stereoKnob.look, 1.0f, 2.3561945f).getLength(), 2 * 2.3561945f);
    EXPECT_EQ (panel.getTooltipWidth (0), 75);
    EXPECT_EQ (panel.getTooltipWidth (6), 60);
    EXPECT_EQ (panel.getTooltipWidth (8), 56);
    EXPECT_EQ (panel.getTooltipWidth (4), 50);
}

//==============================================================================
TEST (RoomEditor, EveryRoomIsReachableAndPickedByIndex)
{
    EffectPanelFixture fx ("room");
    FakeRoomDelegate room;
    // The fake reports room 1, so building selects row 1.
    room.room = 1;
    MFXRoomEditor panel (fx.effect.get(), &room);
    fx.build (panel, "Room");
    EXPECT_TRUE (panel.roomList.getItem (1)->selected);
    writePanelSnapshot (panel, "fx-room");

    // The rows are visited out of order; each must fit inside the list's content area, and each
    // click picks that row.
    for (int i : { 4, 0, 3, 2 })
    {
        auto* row = panel.roomList.getItem (i);
        EXPECT_LE (row->getBottom(), panel.roomList.content.getHeight()) << i;
        click (*row, 20, 5);
    }
    click (*panel.roomList.getItem (2), 20, 5);   // already selected
    // The picks come in click order, and the repeated click on row 2 adds none.
    EXPECT_EQ (room.picks, (std::vector<int> { 4, 0, 3, 2 }));
    // Parameter 1 is bipolar, reading 0.00% at 0.5.
    expectTexts (fx, panel, { { 0, 0.5f, "50%" }, { 1, 1.0f, "100%" }, { 1, 0.5f, "0.00%" } });
}

//==============================================================================
// Host automation reaches every control of every panel within one refresh tick.
TEST (EffectEditors, EveryControlFollowsAutomationWithinOneTick)
{
    // Every effect type code, paired with its art folder.
    const struct { EffectTypeCode code; const char* folder; } types[] = {
        { makeEffectTypeCode ("eq01"), "EQ" }, { makeEffectTypeCode ("dist"), "Distortion" },
        { makeEffectTypeCode ("tubr"), "Finalizer" }, { makeEffectTypeCode ("comp"), "Compressor" },
        { makeEffectTypeCode ("gate"), "Gate" }, { makeEffectTypeCode ("sprd"), "StereoSpread" },
        { makeEffectTypeCode ("bcrs"), "Bitcrusher" }, { makeEffectTypeCode ("rvrb"), "Reverb" },
        { makeEffectTypeCode ("dly1"), "Delay" }, { makeEffectTypeCode ("room"), "Room" },
    };
    for (const auto& type : types)
    {
        EffectPanelFixture fx (type.code);
        std::unique_ptr<VQMixerEffectEditor> panel (fx.effect->createEditor());
        fx.build (*panel, type.folder, false);

        const int n = fx.effect->getNumParameters();
        for (int k = 0; k < n; ++k)
            fx.automate (k, (float) ((k * 37) % 11) / 10.0f);
        // A single refresh must bring every control to its parameter's value.
        refreshParameterComponents (*panel);

        int bound = 0;
        // A std::function lets the lambda call itself to walk every level of children.
        std::function<void (juce::Component&)> check = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                // Controls whose parameter index is negative are bound to nothing and are skipped.
                if (auto* control = dynamic_cast<VQParameterComponent*> (child); control != nullptr && control->getParameterIndex() >= 0)
                {
                    ++bound;
                    EXPECT_EQ (control->getValue(), fx.parameter (control->getParameterIndex()).getValue())
                        << type.folder << " parameter " << control->getParameterIndex();
                }
                check (*child);
            }
        };
        check (*panel);
        // Each panel must have at least one bound control, so an empty walk cannot pass.
        EXPECT_GT (bound, 0) << type.code;
    }
}

//==============================================================================
// Every panel with a timer, on its real effect: while the effect plays silence its ticks repaint
// nothing, and a change it shows (a loud block, a moved parameter) still repaints.
TEST (EffectEditors, APanelAtRestRepaintsNothingOnItsTimer)
{
    using Tick = void (*) (VQMixerEffectEditor&);
    // code binds to a five-char array, four letters plus the terminator.
    struct Case
    {
        const char (&code)[5];
        const char* folder;
        Tick tick;
        int movedParameter;   // -1: a loud block alone shows the change
    };
    // Each tick casts to the concrete panel type to call that panel's own timerCallback.
    const Case cases[] {
        { "eq01", "EQ", [] (VQMixerEffectEditor& p) { dynamic_cast<VQMFXEQEditor&> (p).timerCallback(); }, 1 },
        { "tubr", "Finalizer", [] (VQMixerEffectEditor& p) { dynamic_cast<VQMFXTuberonEditor&> (p).timerCallback(); }, -1 },
        { "comp", "Compressor", [] (VQMixerEffectEditor& p) { dynamic_cast<VQMFXCompressorEditor&> (p).timerCallback(); }, -1 },
        { "gate", "Gate", [] (VQMixerEffectEditor& p) { dynamic_cast<VQMFXGateEditor&> (p).timerCallback(); }, -1 },
        { "rvrb", "Reverb", [] (VQMixerEffectEditor& p) { dynamic_cast<MFXReverbEditor&> (p).timerCallback(); }, 4 },
        { "dly1", "Delay", [] (VQMixerEffectEditor& p) { dynamic_cast<MFXDelayEditor&> (p).timerCallback(); }, 3 },
    };
    for (const auto& c : cases)
    {
        EffectPanelFixture fx (c.code);
        std::unique_ptr<VQMixerEffectEditor> panel (fx.effect->createEditor());
        fx.build (*panel, c.folder);
        // The recorder catches repaint requests anywhere under the fixture's tooltip parent, which
        // holds the panel.
        RepaintRecorder recorder (fx.tooltipParent);

        juce::AudioBuffer<float> buffer (2, 256);
        // Fills both channels with a sine of the given amplitude at 0.07 radians per sample,
        // processes the block, then ticks the panel once.
        const auto blockAndTick = [&] (float level)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, level * std::sin (0.07f * (float) i));
            fx.effect->process (buffer.getNumSamples(), buffer, 120.0);
            c.tick (*panel);
        };
        // Long enough for meters to fall to the floor and the compressor's graph to scroll
        // its last sound out.
        for (int tick = 0; tick < 400; ++tick)
            blockAndTick (0.0f);
        // Recording starts only after the panel has settled.
        recorder.clear();
        for (int tick = 0; tick < 5; ++tick)
            blockAndTick (0.0f);
        // On failure the message shows the area that was repainted.
        EXPECT_TRUE (recorder.isEmpty()) << c.code << ": " << recorder.asList().getBounds().toString();

        if (c.movedParameter >= 0)
            fx.automate (c.movedParameter, fx.parameter (c.movedParameter).getValue() < 0.5f ? 0.9f : 0.1f);
        // Panels with a moved parameter keep silence, and the others get a 0.9 block for their
        // meters to show.
        blockAndTick (c.movedParameter >= 0 ? 0.0f : 0.9f);
        EXPECT_FALSE (recorder.isEmpty()) << c.code << " shows the change";
    }
}
