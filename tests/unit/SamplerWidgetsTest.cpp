/*
 * Unit tests for the sampler widget maths and the widgets themselves. The maths tests run each
 * function over a table of cases and stream the inputs into the failure message, so a failing row
 * names itself. The widget tests paint real components into off-screen images with the helpers
 * below and then inspect pixels, widget fields or recorded repaints. Some widgets change their
 * state while painting, so several tests paint only for that effect. The last test lays one of
 * each widget on a board and writes a snapshot image.
 */
#include <gtest/gtest.h>

#include "editor/window/SamplerWidgetMaths.h"
#include "editor/window/SamplerWidgets.h"
#include "support/RepaintRecorder.h"
#include "support/Snapshots.h"
#include "toolkit/AssetArchive.h"
#include "toolkit/VQFormatters.h"

using namespace samplerwidgets;

namespace
{
// Paints the component and its children into a transparent ARGB image of its own size; passing
// true to paintEntireComponent ignores the component's alpha level. The meter tests also call this
// only so that the widget's paint code runs.
juce::Image paintOf (juce::Component& c)
{
    // The final true clears the image to transparent, so any pixel with alpha above zero was drawn
    // by the component.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// Scans the area row by row and stops at the first pixel that passes the test; an empty area gives
// false.
bool anyPixel (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                return true;
    return false;
}

// Single-colour images serve as widget artwork, so one pixel read shows which image was drawn.
juce::Image solid (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics (image).fillAll (c);
    return image;
}

// Float parameter from -96 to 6 with a default of 0, used as the host parameter of the snapshot
// sliders.
class FixedParameter : public juce::AudioParameterFloat
{
public:
    FixedParameter() : juce::AudioParameterFloat (juce::ParameterID { "level", 1 }, "Level", { -96.0f, 6.0f }, 0.0f) {}
};
}

TEST (SamplerWidgetMaths, MeterFallsOneDecibelPerTick)
{
    // A new peak above the shown level jumps straight up (-100 with peak 1 shows 0, and -30 with
    // peak 0.1 shows -20), otherwise the level falls by 1 dB (-6 shows -7). At -100 with a zero
    // peak it stays at -100.
    const struct { float previous, peak, shown; } cases[] {
        { -100.0f, 1.0f, 0.0f },     { 0.0f, 0.0f, -1.0f },    { -50.0f, 0.000001f, -51.0f },
        { -100.0f, 0.0f, -100.0f },  { -6.0f, 0.1f, -7.0f },    { -30.0f, 0.1f, -20.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (VQMeters::fallingLevel (c.previous, VQMeters::peakToDecibels (c.peak)), c.shown, 1e-4f) << c.previous << " " << c.peak;
}

TEST (SamplerWidgetMaths, MasterMeterHeight)
{
    // Linear over 60 dB into a height of 66: y = (6 - db) / 60 * 66, so 0 dB gives 6.6 and -24
    // gives 33. Levels of 6 dB or more clamp to the top.
    const struct { float db, y; } cases[] { { 6.0f, 0.0f }, { 12.0f, 0.0f }, { -54.0f, 66.0f }, { -24.0f, 33.0f }, { 0.0f, 6.6f } };
    for (const auto& c : cases)
        EXPECT_NEAR (masterMeterY (c.db, 66.0f), c.y, 1e-4f) << c.db;
}

TEST (SamplerWidgetMaths, CurveExponent)
{
    // Piecewise linear per the table: 0.25 to 1 over the lower half (0.25 gives 0.625) and 1 to 4
    // over the upper half (0.75 gives 2.5).
    const struct { float v, e; } cases[] { { 0.0f, 0.25f }, { 0.25f, 0.625f }, { 0.5f, 1.0f }, { 0.75f, 2.5f }, { 1.0f, 4.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (curveExponent (c.v), c.e, 1e-5f) << c.v;
}

TEST (SamplerWidgetMaths, ScaleLabelsShrinkToStayWholeInTheirBoxes)
{
    AssetArchive archive { juce::File (TINDREL_BUILT_ASSET_ARCHIVE) };
    const auto valueFont = loadArchiveFontSized (archive, "Fonts/Inter-Medium.ttf", 20.0f, 0.01f);
    // A negative expectedHeight means only the fit and the tightness are checked. A positive one
    // also demands that exact height.
    const struct { float height; juce::Rectangle<float> box; float expectedHeight; } cases[] {
        { 20.0f, { 0, 0, 25, 10 }, -1.0f },   // the pitch scale: the value font is twice too tall
        { 9.0f, { 0, 0, 25, 10 }, 9.0f },     // a font that fits is left alone
        { 20.0f, { 0, 0, 12, 30 }, -1.0f },   // a narrow box: the width decides
    };
    for (const auto& c : cases)
    {
        // "0" takes part in the fitting, but only the two signed labels are measured below.
        const auto fitted = fontFittingBox (valueFont.withHeight (c.height), { "-12", "+12", "0" }, c.box);
        EXPECT_LE (fitted.getHeight(), c.box.getHeight()) << c.height;
        for (const auto* text : { "-12", "+12" })
        {
            EXPECT_LE (fitted.getStringWidthFloat (text), c.box.getWidth()) << text;
            // Not smaller than it must be: half a pixel more would no longer fit.
            const auto larger = fitted.withHeight (fitted.getHeight() + 0.5f);
            // Tightness: the font half a pixel taller must overflow the box's width or its height
            // with at least one label.
            if (c.expectedHeight < 0.0f)
                EXPECT_TRUE (larger.getStringWidthFloat ("-12") > c.box.getWidth() || larger.getStringWidthFloat ("+12") > c.box.getWidth()
                             || larger.getHeight() > c.box.getHeight());
        }
        if (c.expectedHeight > 0.0f)
            EXPECT_FLOAT_EQ (fitted.getHeight(), c.expectedHeight);
    }
}

TEST (SamplerWidgetMaths, PitchSnapsToSemitones)
{
    // The grid has 24 steps over 0 to 1: 0.51 is 12.24 steps and rounds to 12 (0.5), 12.5 steps
    // rounds up to 13, and 0.02 is 0.48 steps and rounds to 0.
    const struct { float v, snapped; } cases[] {
        { 0.5f, 0.5f }, { 0.51f, 0.5f }, { 12.5f / 24.0f, 13.0f / 24.0f }, { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 0.02f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (pitchSnap (c.v), c.snapped, 1e-6f) << c.v;
    // The snapped middle value points the knob at angle zero.
    EXPECT_NEAR (knobAngle (pitchSnap (0.5f)), 0.0f, 1e-6f);
}

TEST (SamplerWidgetMaths, TimeKnobText)
{
    // Seconds switch to milliseconds below one second, with a precision that depends on the size:
    // 0.5 gives 938 ms and 0.75 gives 4.746 s.
    const struct { float v; const char* text; } cases[] { { 1.0f, "15.00 s" }, { 0.5f, "938 ms" }, { 0.0f, "0.0 ms" }, { 0.75f, "4.746 s" } };
    for (const auto& c : cases)
        EXPECT_EQ (formatSeconds (timeKnobSeconds (c.v)), c.text) << c.v;
}

TEST (SamplerWidgetMaths, ChokeRadiusAndScrollThumb)
{
    // The radius grows linearly from 0. At 1 the diameter is 0.88 of the size (44 for 50), so 0.5
    // at 40 gives half of 17.6, which is 8.8.
    EXPECT_FLOAT_EQ (chokeRadius (0.0f, 50.0f), 0.0f);
    EXPECT_FLOAT_EQ (2.0f * chokeRadius (1.0f, 50.0f), 0.88f * 50.0f);
    EXPECT_FLOAT_EQ (chokeRadius (0.5f, 40.0f), 8.8f);

    // The vertical thumb starts 1 past the given position 10 and is 48.5 long for 50. The
    // horizontal one starts at 21 for 20 and is 98 long for 100.
    const auto v = scrollThumb (true, 0, 0, 14, 100, 10, 50);
    EXPECT_EQ (v, juce::Rectangle<float> (3.5f, 11.0f, 2.0f, 48.5f));
    const auto h = scrollThumb (false, 0, 0, 200, 14, 20, 100);
    EXPECT_EQ (h, juce::Rectangle<float> (21.0f, 3.5f, 98.0f, 2.0f));
}

TEST (SamplerWidgets, ChokeKnobDrawsNothingAtZeroAndADiscAtOne)
{
    ChokeKnob knob;
    knob.setSize (40, 40);
    knob.setValue (0.0f, false);
    EXPECT_FALSE (anyPixel (paintOf (knob), knob.getLocalBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }));
    knob.setValue (1.0f, false);
    const auto image = paintOf (knob);
    // At value 1 the disc's diameter is 0.88 * 40 = 35.2, so the disc spans y from 2.4 to 37.6
    // about the centre at 20. That leaves y = 1 clear and fills y = 4.
    EXPECT_EQ (image.getPixelAt (20, 20).getARGB(), 0xff9dc197u);
    EXPECT_EQ (image.getPixelAt (20, 1).getAlpha(), 0) << "the disc stays inside 0.88 of the width";
    EXPECT_GT (image.getPixelAt (20, 4).getAlpha(), 0);
}

TEST (SamplerWidgets, MasterMeterHoldsTheHighestLevelAboveZeroUntilClicked)
{
    MasterMeters meter;
    meter.setSize (6, 66);
    const auto red = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 50 && c.getAlpha() == 255; };

    // clipHold changes only during paint. A level below zero leaves it at 0, 2 dB raises it, and a
    // later -40 keeps it.
    meter.levelDb = -10.0f;
    paintOf (meter);
    EXPECT_EQ (meter.clipHold, 0.0f);

    meter.levelDb = 2.0f;
    paintOf (meter);
    EXPECT_FLOAT_EQ (meter.clipHold, 2.0f);

    meter.levelDb = -40.0f;
    const auto image = paintOf (meter);
    EXPECT_FLOAT_EQ (meter.clipHold, 2.0f);
    // masterMeterY(2, 66) = 4.4, so the red hold bar is looked for in rows 4 and 5.
    const int holdY = (int) masterMeterY (2.0f, 66.0f);
    EXPECT_TRUE (anyPixel (image, { 0, holdY, 6, 2 }, red));

    // Any click on the meter clears the hold.
    meter.mouseDown (tindrel::test::mouseEventAt (meter, { 3.0f, 30.0f }));
    EXPECT_EQ (meter.clipHold, 0.0f);
}

// The main meter's picture is its lit rows and its hold bar: a level that moves the bar repaints
// even within one row, a fall within a row does not.
TEST (SamplerWidgets, MasterMeterRepaintsWhenItsRowsOrItsHoldBarMove)
{
    juce::Component parent;
    parent.setSize (100, 300);
    MasterMeters meter;
    meter.setBounds (30, 85, 16, 125);   // rows every 4 px from y = 125 up to y = 1
    parent.addAndMakeVisible (meter);
    // Records the repaint areas that reach the parent. The recording is cleared in each case after
    // the priming paint, so only setLevel's own requests remain.
    tindrel::test::RepaintRecorder recorder (parent);

    const struct { float from, to; bool repaints; } cases[] {
        { -100.0f, -100.0f, false }, { -100.0f, -20.0f, true },
        { -20.0f, -20.5f, false },   // both light the rows down to y = 57
        { 2.0f, 2.2f, true },        // same rows, the hold bar rises
        { 2.2f, 2.0f, false },       // the bar stays at 2.2
    };
    for (const auto& c : cases)
    {
        meter.levelDb = c.from;
        paintOf (meter);   // paint takes the hold up to the level, as on screen
        recorder.clear();
        // setLevel's return value and the repaint it actually requests must agree, so both are
        // checked against the same expectation.
        EXPECT_EQ (meter.setLevel (c.to), c.repaints) << c.from << " -> " << c.to;
        EXPECT_EQ (recorder.isEmpty(), ! c.repaints) << c.from << " -> " << c.to;
    }
}

TEST (SamplerWidgets, DisabledEnvelopeSwitchShowsOnlyItsDisabledImage)
{
    EnvelopeSwitch sw;
    sw.setSize (20, 20);
    // While enabled, the first image (red) is shown at the centre pixel.
    sw.setup (solid (20, 20, juce::Colours::red), solid (20, 20, juce::Colours::blue), true, nullptr);
    sw.setDisabledImage (solid (20, 20, juce::Colours::lime));
    EXPECT_EQ (paintOf (sw).getPixelAt (10, 10).getARGB(), juce::Colours::red.getARGB());

    sw.setEnabled (false);
    EXPECT_EQ (paintOf (sw).getPixelAt (10, 10).getARGB(), juce::Colours::lime.getARGB());
    // Both flags start true, so the test shows that the call wrote false for the switch and for
    // its children.
    bool selfClicks = true, childClicks = true;
    sw.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_FALSE (childClicks);
}

TEST (SamplerWidgets, InactiveTimeKnobShowsOnlyNotAvailable)
{
    TriggerSettingsTimeKnob knob;
    knob.setSize (90, 30);
    knob.setup (0, solid (36, 36, juce::Colours::white), nullptr);
    knob.setValue (1.0f, false);
    const auto whiteish = [] (juce::Colour c) { return c.getBrightness() > 0.8f && c.getAlpha() > 200; };
    // The knob image covers the left 30 by 30 area, which holds bright pixels while the knob is
    // active.
    EXPECT_TRUE (anyPixel (paintOf (knob), { 0, 0, 30, 30 }, whiteish));
    knob.setActive (false);
    // When inactive, that area is left fully transparent.
    EXPECT_FALSE (anyPixel (paintOf (knob), { 0, 0, 30, 30 }, [] (juce::Colour c) { return c.getAlpha() > 0; }));
}

TEST (SamplerWidgets, RoundRobinLabelsAreRenderedOnceAtSetup)
{
    RoundRobinSwitchButton sw;
    // The four label images are absent until setup renders them.
    EXPECT_FALSE (sw.sequentialGreenImage.isValid());
    sw.setup ({}, {}, juce::Font (12.0f));
    // Each label is 100 by 20 even though setup got empty images.
    for (const auto* image : { &sw.sequentialGreenImage, &sw.sequentialGoldImage, &sw.randomGreenImage, &sw.randomGoldImage })
    {
        ASSERT_TRUE (image->isValid());
        EXPECT_EQ (image->getBounds(), juce::Rectangle<int> (0, 0, 100, 20));
    }
}

// One of each widget on a dark plate, written as sampler-widgets.png for review.
TEST (SamplerWidgets, Snapshot)
{
    // Acts as its own background delegate. paintBackground draws nothing, resized renders the
    // layer at the board's size, and paint draws that rendered layer.
    struct Board : juce::Component, VQBackground::Delegate
    {
        Board()
        {
            // The delegate is set before any resize renders the layer.
            layer.layerDelegate = this;
            layer.fillColour = juce::Colour (0xff26292cu);
            const auto handle = solid (20, 40, juce::Colour (0xffc8c8c8u));
            const auto knobImage = solid (36, 36, juce::Colour (0xff909090u));

            meters.setup (12, false, 6.0f, {}, {}, {}, {});
            meters.levelDb = -8.0f;
            master.levelDb = 3.0f;
            slotSlider.setup (0, nullptr, handle, 20, 10, false, {}, 0);
            // The sliders keep a pointer to parameter, which is declared before them, so it is
            // constructed first and destroyed last.
            slotSlider.hostParameter = &parameter;
            slotSlider.setValue (0.7f, false);
            masterSlider.setup (0, nullptr, handle, 24, 12, false, {}, 0);
            masterSlider.hostParameter = &parameter;
            masterSlider.setValue (0.9f, false);
            curve.setup (0, nullptr, handle, 10, 12, true, {}, 0);
            curve.setValue (0.8f, false);
            mini.setup (0, nullptr, handle, 10, 12, true, {}, 0);
            mini.centreMark = true;
            mini.setValue (0.5f, false);
            random.setup (0, nullptr, handle, 10, 12, true, {}, 0);
            random.setValue (0.3f, false);
            choke.setValue (0.7f, false);
            preview.setup (0, knobImage, nullptr);
            preview.setValue (0.6f, false);
            time.setup (0, knobImage, nullptr);
            time.setValue (0.5f, false);
            pitch.setup (0, knobImage, nullptr);
            pitch.setValue (0.75f, false);
            big.setup (0, knobImage, nullptr);
            big.clearSmallFace();
            big.setValue (0.3f, false);
            rr.setup (solid (12, 12, juce::Colours::white), solid (23, 50, juce::Colour (0xff555555u)), juce::Font (12.0f));

            // Each widget gets its own place on the 660 by 190 board, sized the way it would
            // appear in use.
            const std::pair<juce::Component*, juce::Rectangle<int>> placed[] {
                { &meters, { 20, 20, 6, 120 } }, { &master, { 40, 20, 10, 120 } }, { &slotSlider, { 70, 20, 40, 120 } },
                { &masterSlider, { 130, 20, 100, 120 } }, { &curve, { 250, 20, 120, 60 } }, { &mini, { 250, 100, 120, 40 } },
                { &random, { 250, 150, 120, 20 } }, { &choke, { 400, 20, 40, 40 } }, { &preview, { 400, 80, 30, 30 } },
                { &time, { 460, 20, 90, 30 } }, { &pitch, { 470, 90, 60, 60 } }, { &big, { 560, 20, 60, 60 } },
                { &rr, { 560, 100, 80, 25 } },
            };
            for (auto& [c, b] : placed)
            {
                c->setBounds (b);
                addAndMakeVisible (c);
            }
            setSize (660, 190);
        }
        void paintBackground (juce::Graphics&, float, float) override {}
        void resized() override { layer.render (*this, (float) getWidth(), (float) getHeight()); }
        void paint (juce::Graphics& g) override { layer.paintLayer (g, (float) getWidth(), (float) getHeight()); }

        FixedParameter parameter;
        VQBackgroundLayer layer;
        SlotMeters meters;
        MasterMeters master;
        SlotSlider slotSlider;
        MasterSlider masterSlider;
        CurveSlider curve;
        MiniSlider mini;
        RandomSlider random;
        ChokeKnob choke;
        PreviewKnob preview;
        TriggerSettingsTimeKnob time;
        TriggerSettingsPitch pitch;
        TriggerSettingsBigKnob big;
        RoundRobinSwitchButton rr;
    } board;

    // Renders the layer at the final size before the snapshot is written. The test passes only if
    // the snapshot file exists afterwards.
    board.resized();
    EXPECT_TRUE (tindrel::test::writeSnapshot (board, "sampler-widgets").existsAsFile());
}
