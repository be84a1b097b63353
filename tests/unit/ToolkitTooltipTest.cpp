/*
 * Unit tests for the tooltip and the activity spinner that call timerCallback by hand, so every
 * delay, fade and rotation step is counted in ticks rather than waited for. The tooltip tests read
 * its fade state (getAlpha, fadeLevel, countdownTicks) after each tick. They also read its
 * placement (getParentComponent, getBounds) after showAt, tracing each expected rectangle from the
 * control's centre, the gap and the tooltip size. The spinner tests check its angle step and the
 * ring image it renders.
 */
#include <gtest/gtest.h>

#include "toolkit/VQTooltip.h"

namespace
{
// Marks the ancestor the tooltip should attach to: the placement test expects the tooltip's parent
// to be this component, not the window above it.
struct Host : juce::Component, VQTooltipParent {};

// Ticks until the tooltip's alpha first rises above 0.
int ticksUntilVisible (VQTooltip& t)
{
    // Returns the 1-based tick on which alpha first exceeds 0, or -1 if that does not happen
    // within 200 ticks, so a stalled timer fails the comparison instead of looping forever.
    for (int i = 1; i <= 200; ++i)
    {
        t.timerCallback();
        if (t.getAlpha() > 0.0f)
            return i;
    }
    return -1;
}

// A control in a window, and the tip asked to show beside it after half a second.
struct DelayedTip
{
    DelayedTip()
    {
        root.setSize (200, 200);
        root.addAndMakeVisible (control);
        control.setBounds (50, 50, 20, 20);
    }
    // Asks for a 40 by 20 tip above the control (placement 0) with a 10-pixel gap and no offset,
    // after 0.5 s; the tests expect that delay to last 30 ticks.
    void showAfterDelay() { tip.showAfter (0.5f, &control, 40, 20, 0, 10, {}, juce::Justification::centred); }

    juce::Component root, control;
    VQTooltip tip;
};
}

TEST (Tooltip, ShowAfterWaitsOnlyWhenHidden)
{
    DelayedTip d;
    auto& t = d.tip;
    d.showAfterDelay();
    EXPECT_EQ (ticksUntilVisible (t), 31) << "30 ticks of delay, then the first fade step";

    for (int i = 0; i < 3; ++i)
        t.timerCallback();
    // Hidden after four fade-in ticks, one tick later alpha is still above 0, so the next
    // showAfter finds the tip visible and skips the countdown.
    t.hide();
    t.timerCallback();
    ASSERT_GT (t.getAlpha(), 0.0f);
    d.showAfterDelay();
    EXPECT_EQ (t.countdownTicks, 0) << "still visible: shows at once";
}

// Hidden before it faded in, the tip has nothing to fade out: its timer stops at once, and a
// tick already on its way does not start it again. Shown again, it waits its delay anew.
TEST (Tooltip, HiddenDuringItsDelayItsTimerStops)
{
    DelayedTip d;
    auto& t = d.tip;
    d.showAfterDelay();
    for (int i = 0; i < 10; ++i)
        t.timerCallback();
    ASSERT_TRUE (t.isTimerRunning());
    t.hide();
    EXPECT_FALSE (t.isTimerRunning());
    t.timerCallback();
    EXPECT_FALSE (t.isTimerRunning());
    EXPECT_EQ (t.getAlpha(), 0.0f);

    // Showing by a rectangle in the root, rather than by control, restarts the timer and the full
    // delay.
    t.showAfterIn (0.5f, &d.root, { 10, 10, 40, 20 }, juce::Justification::centred);
    EXPECT_TRUE (t.isTimerRunning());
    EXPECT_EQ (ticksUntilVisible (t), 31);
}

TEST (Tooltip, FadeInHoldAndFadeOutTicks)
{
    VQTooltip t;
    // No control and a zero size, so only the fade is under test. Each tick raises fadeLevel by
    // 0.1 and alpha is fadeLevel capped at 1: 10 ticks reach 1.0 and 5 more reach 1.5.
    t.showAt (nullptr, 0, 0, 0, 0, {}, 36);
    for (int i = 0; i < 9; ++i)
        t.timerCallback();
    EXPECT_LT (t.getAlpha(), 1.0f);
    t.timerCallback();
    EXPECT_FLOAT_EQ (t.getAlpha(), 1.0f) << "opaque after 10 ticks";
    for (int i = 0; i < 5; ++i)
        t.timerCallback();
    EXPECT_FLOAT_EQ (t.fadeLevel, 1.5f);

    // Fading out counts fadeLevel back from 1.5: the first 5 ticks only bring it down to 1.0, so
    // alpha holds at 1; then 10 more ticks reach 0 and stop the timer.
    t.hide();
    for (int i = 0; i < 5; ++i)
    {
        t.timerCallback();
        EXPECT_FLOAT_EQ (t.getAlpha(), 1.0f) << "hold tick " << i;
    }
    for (int i = 0; i < 9; ++i)
        t.timerCallback();
    EXPECT_GT (t.getAlpha(), 0.0f);
    EXPECT_TRUE (t.isTimerRunning());
    t.timerCallback();
    EXPECT_EQ (t.getAlpha(), 0.0f);
    EXPECT_FALSE (t.isTimerRunning());
}

TEST (Tooltip, PlacementIsClampedIntoTheHost)
{
    juce::Component window;
    Host host;
    juce::Component panel, control;
    window.setSize (400, 300);
    window.addAndMakeVisible (host);
    host.setBounds (20, 20, 200, 100);
    host.addAndMakeVisible (panel);
    panel.setBounds (10, 10, 180, 80);
    panel.addAndMakeVisible (control);

    // Placement codes used here are 0 above, 1 right, 2 below, 3 left, 7 right and below, and 9
    // centred on the control. Each expected rectangle is in host coordinates and kept inside the
    // host's 200 by 100. Below near the bottom: the control spans 70..90 in the host, so the tip
    // would start at 80 + 10 + 10 = 100 and end at 120; it is moved up to y 80.
    struct Case { juce::Rectangle<int> control; int placement; juce::Rectangle<int> expected; };
    const Case cases[] = {
        // Control at (30, 30) in the host, 20 x 20: centre (40, 40).
        { { 20, 20, 20, 20 }, 0, { 20, 0, 40, 20 } },     // above: 40 - 10 - 10 - 20 = 0
        { { 20, 20, 20, 20 }, 1, { 60, 30, 40, 20 } },    // right of
        { { 20, 20, 20, 20 }, 3, { 0, 30, 40, 20 } },     // left of: -20 clamps to 0
        { { 20, 60, 20, 20 }, 2, { 20, 80, 40, 20 } },    // below near the bottom: moved up to end at 100
        { { 160, 60, 20, 20 }, 7, { 160, 80, 40, 20 } },  // right and below: both clamped
        { { 20, 20, 20, 20 }, 9, { 20, 30, 40, 20 } },    // centred
    };

    VQTooltip t;
    t.setText ("-6.0 dB");
    for (const auto& c : cases)
    {
        control.setBounds (c.control);
        // The same tooltip is reused for every case; each showAt re-parents and re-places it and
        // must keep the text set earlier.
        t.showAt (&control, 40, 20, c.placement, 10, {}, 36);
        EXPECT_EQ (t.getParentComponent(), &host);
        EXPECT_EQ (t.getBounds(), c.expected) << "placement " << c.placement;
        EXPECT_EQ (t.text, "-6.0 dB") << "showing keeps the text";
    }
}

TEST (Tooltip, WithoutTooltipParentTheHostIsTheTopLevelsChild)
{
    juce::Component window, panel, control;
    window.setSize (300, 300);
    window.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 300, 300);
    panel.addAndMakeVisible (control);
    control.setBounds (100, 100, 20, 20);

    VQTooltip t;
    // Control centre (110, 110); below with a 5-pixel gap gives y 110 + 10 + 5 = 125 and x 110 -
    // 20 = 90, then the {1, 2} offset makes (91, 127).
    t.showAt (&control, 40, 20, 2, 5, { 1.0f, 2.0f }, 36);
    EXPECT_EQ (t.getParentComponent(), &panel);
    EXPECT_EQ (t.getBounds(), juce::Rectangle<int> (91, 127, 40, 20));
}

TEST (ActivityIndicator, AngleWrapsAfterAFullTurn)
{
    VQActivityIndicator spinner;
    for (int i = 0; i < 63; ++i)
        spinner.timerCallback();
    // Each tick adds 0.1 rad, so 63 ticks give 6.3, past 2π, and the angle is expected to have
    // wrapped to 6.3 - 2π.
    EXPECT_NEAR (spinner.angle, 6.3f - juce::MathConstants<float>::twoPi, 1e-4f);
}

TEST (ActivityIndicator, RingIsNinePixelsWideWithAGapAtTheLowerRight)
{
    VQActivityIndicator spinner;
    spinner.setSize (56, 56);
    ASSERT_TRUE (spinner.spinnerImage.isValid());
    EXPECT_EQ (spinner.spinnerImage.getWidth(), 56);

    // A 46-pixel ring with a 9-pixel stroke; along the middle row (23), the left half holds
    // exactly 9 pixels that are more than half opaque.
    const auto ring = VQActivityIndicator::makeSpinnerRing (46, 9.0f);
    int run = 0;
    for (int x = 0; x < 23; ++x)
        run += ring.getPixelAt (x, 23).getAlpha() > 127 ? 1 : 0;
    EXPECT_EQ (run, 9) << "left side, middle row";
    EXPECT_GT (ring.getPixelAt (10, 10).getAlpha(), 127) << "upper left is part of the ring";
    EXPECT_EQ (ring.getPixelAt (36, 36).getAlpha(), 0) << "lower right is the gap";

    // The 56-pixel spinner draws a 46-pixel ring, leaving 5 pixels on each side, so column 2 on
    // the middle row is empty.
    EXPECT_EQ (spinner.spinnerImage.getPixelAt (2, 28).getAlpha(), 0) << "5-pixel margin";

    VQActivityIndicator tiny;
    tiny.setSize (9, 40);
    // At 9 pixels wide, less than the two 5-pixel margins, the spinner holds no valid image.
    EXPECT_FALSE (tiny.spinnerImage.isValid());
}
