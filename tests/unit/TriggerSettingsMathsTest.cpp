#include <gtest/gtest.h>

#include "editor/triggers/EnvelopeView.h"
#include "editor/triggers/TriggerSettingsMaths.h"
#include "toolkit/VQFormatters.h"

#include <cmath>

namespace maths = triggermaths;

// Each mapping at its anchor points, and its inverse bringing the setting back.
TEST (TriggerSettingsMaths, MappingsAndTheirInverses)
{
    struct Row
    {
        const char* name;
        float (*forward) (float);
        float (*inverse) (float);
        float v, setting;
    };
    const Row rows[] = {
        { "curve 0", maths::curve, maths::uncurve, 0.0f, 0.25f },
        { "curve 0.5", maths::curve, maths::uncurve, 0.5f, 1.0f },
        { "curve 1", maths::curve, maths::uncurve, 1.0f, 4.0f },
        { "curve 0.75", maths::curve, maths::uncurve, 0.75f, 2.5f },
        { "time 0", maths::seconds, maths::secondsValue, 0.0f, 0.0f },
        { "time 1", maths::seconds, maths::secondsValue, 1.0f, 15.0f },
        { "hold 2 s", maths::seconds, maths::secondsValue, 0.6043f, 2.0f },
        { "cutoff 1000 Hz", maths::cutoffHz, maths::cutoffValue, 0.4706f, 1000.0f },
        { "cutoff 100 Hz", maths::cutoffHz, maths::cutoffValue, 0.2515f, 100.0f },
        { "cutoff ends", maths::cutoffHz, maths::cutoffValue, 1.0f, 20000.0f },
        { "Q 0.707", maths::filterQ, maths::filterQValue, 0.2550f, 0.707f },
        { "Q 0", maths::filterQ, maths::filterQValue, 0.0f, 0.2f },
        { "Q 1", maths::filterQ, maths::filterQValue, 1.0f, 8.0f },
        { "ratio down", maths::envelopeRatio, maths::envelopeRatioValue, 0.0f, 0.5f },
        { "ratio 1", maths::envelopeRatio, maths::envelopeRatioValue, 0.5f, 1.0f },
        { "ratio up", maths::envelopeRatio, maths::envelopeRatioValue, 1.0f, 2.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        EXPECT_NEAR (r.forward (r.v), r.setting, r.setting * 1e-3f + 1e-6f);
        EXPECT_NEAR (r.inverse (r.setting), r.v, 1e-4f);
    }
    // Out-of-range settings from a stored record never give NaN.
    EXPECT_EQ (maths::secondsValue (-1.0f), 0.0f);
    EXPECT_EQ (maths::cutoffValue (0.0f), 0.0f);
    EXPECT_EQ (maths::filterQValue (0.0f), 0.0f);
}

TEST (TriggerSettingsMaths, PitchFromBothControlsAndBack)
{
    EXPECT_FLOAT_EQ (maths::pitchRatio (0.5f, 0.5f), 1.0f);
    EXPECT_EQ (maths::semitonesText (0.5f), "0 semis");
    EXPECT_EQ (maths::centsText (0.5f), "0 cent");
    EXPECT_EQ (maths::centsText (0.0f), "-50 cent");

    // 3.3 semitones: the knob between two steps, the fine slider 30 cent above the middle.
    const float r33 = std::pow (2.0f, 3.3f / 12.0f);
    EXPECT_NEAR (maths::pitchKnobValue (r33), (3.3f + 12.0f) / 24.0f, 1e-5f);
    EXPECT_NEAR (maths::fineValue (r33), 0.8f, 1e-4f);
    EXPECT_EQ (maths::centsText (maths::fineValue (r33)), "30 cent");

    // 3.7 semitones reads as 4 steps and 20 cent below them.
    const float r37 = std::pow (2.0f, 3.7f / 12.0f);
    EXPECT_EQ (maths::semitonesText (maths::pitchKnobValue (r37)), "4 semis");
    EXPECT_NEAR (maths::fineValue (r37), 0.2f, 1e-4f);
    EXPECT_NEAR (maths::pitchRatio (maths::pitchKnobValue (r37), maths::fineValue (r37)), r37, 1e-4f);

    // The ends: an octave either way.
    EXPECT_NEAR (maths::pitchRatio (1.0f, 0.5f), 2.0f, 1e-4f);
    EXPECT_NEAR (maths::pitchRatio (0.0f, 0.5f), 0.5f, 1e-4f);
}

TEST (TriggerSettingsMaths, Texts)
{
    EXPECT_EQ (maths::velocityRangeText (0.0f, 1.0f), "1 - 127");
    EXPECT_EQ (maths::velocityRangeText (0.5f, 0.5f), "64 - 64");
    EXPECT_EQ (formatDecibels (maths::filterQ (0.0f), -99.99f) + "/oct", "0.20 dB/oct");
    EXPECT_FLOAT_EQ (maths::curveAmount (1.0f), 0.0f);
    EXPECT_FLOAT_EQ (maths::curveAmount (2.0f), 1.0f);
    EXPECT_FLOAT_EQ (maths::curveAmount (0.5f), -1.0f);
}

TEST (TriggerSettingsMaths, EnablementTruthTable)
{
    struct Row
    {
        bool gainEnv, pitchEnv, filterEnv, filter, velocity;
        maths::Enablement expected;
    };
    const Row rows[] = {
        { false, false, false, false, false, { false, false, false, false, false, false } },
        { true, false, false, false, false, { true, false, false, false, false, false } },
        { false, true, false, false, true, { false, true, false, false, false, true } },
        // The filter envelope needs the filter too.
        { false, false, true, false, false, { false, false, false, false, false, false } },
        { false, false, false, true, false, { false, false, false, true, true, false } },
        { false, false, true, true, false, { false, false, true, true, true, false } },
        { true, true, true, true, true, { true, true, true, true, true, true } },
    };
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& r = rows[i];
        EXPECT_TRUE (maths::enablement (r.gainEnv, r.pitchEnv, r.filterEnv, r.filter, r.velocity) == r.expected) << "row " << i;
    }
}

//==============================================================================
TEST (EnvelopeGeometry, SectionsOfA440PixelView)
{
    const EnvelopeGeometry e (440.0f, 83.0f);
    EXPECT_FLOAT_EQ (e.innerWidth, 420.0f);
    EXPECT_FLOAT_EQ (e.innerHeight, 58.0f);
    EXPECT_FLOAT_EQ (e.attackWidth, 166.0f);
    EXPECT_FLOAT_EQ (e.holdX, 166.0f);
    EXPECT_FLOAT_EQ (e.holdWidth, 88.0f);
    EXPECT_FLOAT_EQ (e.decayX, 254.0f);
    EXPECT_FLOAT_EQ (e.decayWidth, 166.0f);
    EXPECT_FLOAT_EQ (e.levelY (1.0f), 10.0f);
    EXPECT_FLOAT_EQ (e.levelY (0.0f), 68.0f);
}

TEST (EnvelopeGeometry, HandlePickOrderAndOfferedHandles)
{
    const EnvelopeGeometry e (440.0f, 83.0f);
    struct Row
    {
        float x, y;
        bool edge, hold, curves;
        int handle;
    };
    const Row rows[] = {
        { 100, 40, true, true, true, 1 },       // middle of the attack
        { 340, 40, true, true, true, 2 },       // middle of the decay
        { 5, 40, true, true, true, 3 },
        { 425, 40, true, true, true, 5 },
        { 220, 5, true, true, true, 4 },        // above the curve area: only the hold region reaches
        // Region edges: left edges belong to a region, right edges do not.
        { 35, 40, true, true, true, 1 },
        { 34.9f, 40, true, true, true, 3 },
        { 151, 40, true, true, true, 0 },
        { 176, 75, true, true, true, 4 },
        // Gain view: curve handles only; edges and hold ignore presses.
        { 5, 40, false, false, true, 0 },
        { 220, 40, false, false, true, 0 },
        { 425, 40, false, false, true, 0 },
        // Filter view: edges and hold only; the middle of attack and decay ignore presses.
        { 100, 40, true, true, false, 0 },
        { 340, 40, true, true, false, 0 },
        { 220, 40, true, true, false, 4 },
    };
    for (const auto& r : rows)
        EXPECT_EQ (e.handleAt ({ r.x, r.y }, r.edge, r.hold, r.curves), r.handle) << r.x << ", " << r.y;

    EXPECT_EQ (e.handlesAt ({ 220.0f, 40.0f }, true, true, true), (std::vector<int> { 4 }));
    EXPECT_TRUE (e.handlesAt ({ 160.0f, 40.0f }, true, true, true).empty());
}

TEST (EnvelopeGeometry, PlayheadsAcrossTheStages)
{
    const EnvelopeGeometry e (440.0f, 83.0f);
    EXPECT_FLOAT_EQ (e.playheadX ({ 0.05f, 0.1f, 2.0f, 1.0f }), 10.0f + 83.0f);
    EXPECT_FLOAT_EQ (e.playheadX ({ 1.1f, 0.1f, 2.0f, 1.0f }), 176.0f + 44.0f);
    EXPECT_FLOAT_EQ (e.playheadX ({ 2.6f, 0.1f, 2.0f, 1.0f }), 264.0f + 83.0f);
    // Past the decay's end the dot runs on beyond the section.
    EXPECT_GT (e.playheadX ({ 5.0f, 0.1f, 2.0f, 1.0f }), 430.0f);

    // A decay of 0 s has ended at once: no division by zero, the dot at the end.
    for (const float decay : { 0.0f, -1.0f })
    {
        const float x = e.playheadX ({ 2.5f, 0.1f, 2.0f, decay });
        EXPECT_TRUE (std::isfinite (x));
        EXPECT_FLOAT_EQ (x, 430.0f);
    }
    // Zero attack and hold skip straight to the decay.
    EXPECT_FLOAT_EQ (e.playheadX ({ 0.0f, 0.0f, 0.0f, 1.0f }), 264.0f);
}

//==============================================================================
namespace
{
struct HandleLog : EnvelopeView::Delegate
{
    std::vector<std::pair<int, float>> moved;
    int pressed = 0, released = 0;
    void envelopeHandlePressed (int handle, EnvelopeView*) override { pressed = handle; }
    void envelopeHandleReleased() override { ++released; }
    void envelopeHandleMoved (int handle, EnvelopeView*, float value) override { moved.push_back ({ handle, value }); }
};

juce::MouseEvent at (juce::Component& c, float x, float y, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, { x, y }, now, 1, false);
}
}

TEST (EnvelopeView, DraggingHandles)
{
    HandleLog log;
    EnvelopeView view;
    view.setup (nullptr, &log, false, true, true, true, nullptr);
    view.setBounds (0, 0, 440, 83);

    // A curve handle dragged up by the view's height less 20 flattens the exponent by 1, down
    // to 0.5 at most; with Alt the same drag moves it a tenth as far.
    view.mouseDown (at (view, 100, 60));
    EXPECT_EQ (log.pressed, 1);
    view.mouseDrag (at (view, 100, 60 - 63));
    EXPECT_FLOAT_EQ (view.attackCurve, 0.5f) << "1 - 1 stops at 0.5";
    view.mouseDrag (at (view, 100, 60, juce::ModifierKeys (juce::ModifierKeys::altModifier)));
    view.mouseUp (at (view, 100, 60));
    EXPECT_EQ (log.released, 1);
    EXPECT_EQ (view.activeHandle, 0);
    EXPECT_FLOAT_EQ (log.moved.back().second, 0.5f + 0.1f);

    view.attackCurve = 2.0f;
    view.mouseDown (at (view, 100, 60));
    view.mouseDrag (at (view, 100, 60 - 63));
    EXPECT_FLOAT_EQ (view.attackCurve, 1.0f);
    view.mouseUp (at (view, 100, 60));

    // A level handle: dragging up raises it, clamped to 1.
    view.mouseDown (at (view, 425, 40));
    view.mouseDrag (at (view, 425, 40 - 200));
    EXPECT_FLOAT_EQ (view.endLevel, 1.0f);
    view.mouseUp (at (view, 425, 40));

    // A double-click restores every handle under the point to its default and reports it.
    view.endDefault = 0.25f;
    log.moved.clear();
    view.mouseDoubleClick (at (view, 425, 40));
    ASSERT_EQ (log.moved.size(), 1u);
    EXPECT_EQ (log.moved[0], (std::pair<int, float> { 5, 0.25f }));

    // Inactive: no handle, and clicks pass through to what lies behind.
    view.setActive (false);
    log.pressed = 0;
    view.mouseDown (at (view, 100, 60));
    EXPECT_EQ (log.pressed, 0);
    bool selfClicks = true, childClicks = true;
    view.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
}

TEST (EnvelopeView, InactiveViewDrawsNothing)
{
    EnvelopeView view;
    view.setup (nullptr, nullptr, false, true, true, true, nullptr);
    view.setBounds (0, 0, 440, 83);
    view.setValues (0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
    const auto drawn = [&view]
    {
        juce::Image image (juce::Image::ARGB, 440, 83, true);
        juce::Graphics g (image);
        view.paint (g);
        int lit = 0;
        for (int x = 0; x < 440; ++x)
            for (int y = 0; y < 83; ++y)
                lit += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return lit;
    };
    EXPECT_GT (drawn(), 400);
    view.setActive (false);
    EXPECT_EQ (drawn(), 0);
}
