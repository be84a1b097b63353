/*
 * Tests the segment maths and painting of VQMeters: each segment's dB threshold and colour zone,
 * which segments a level lights, and where segments sit in the component. It also covers the
 * peak-to-dB conversion with its -100 dB floor, the falling rule, and when a level change
 * repaints. Several cases set levelDb directly before calling the method under test.
 */
#include <gtest/gtest.h>

#include "support/RepaintRecorder.h"
#include "toolkit/VQMeters.h"

#include <limits>

TEST (Meters, ThresholdsAndZonesOfTenSegments)
{
    const float thresholds[] = { -100.0f, -66.8f, -53.0f, -42.5f, -33.6f, -25.8f, -18.7f, -12.2f, -6.1f, -0.4f };
    // Only the top segment is in zone 2 and the two below it are in zone 1. All lower segments
    // share zone 0.
    const int zones[] = { 0, 0, 0, 0, 0, 0, 0, 1, 1, 2 };
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_NEAR (VQMeters::thresholdForSegment (i, 10), thresholds[i], 0.05f) << i;
        EXPECT_EQ (VQMeters::zoneForThreshold (VQMeters::thresholdForSegment (i, 10)), zones[i]) << i;
    }
}

TEST (Meters, LitSegmentTable)
{
    struct Case { float level; int lit; };
    // At -98 dB the segment with threshold -100 stays dark, while -97 dB lights it. Likewise 0 dB
    // stops below the -0.4 segment, which 1.7 dB reaches.
    const Case cases[] = { { -100.0f, 0 }, { -99.9f, 0 }, { -98.0f, 0 }, { -97.0f, 1 }, { -40.0f, 4 },
                           { 0.0f, 9 }, { 1.7f, 10 }, { 10.0f, 10 } };
    VQMeters m;
    m.setup (10, true, 10, {}, {}, {}, {});
    for (const auto& c : cases)
    {
        m.levelDb = c.level;
        int lit = 0;
        for (int i = 0; i < 10; ++i)
        {
            if (m.isSegmentLit (i))
            {
                EXPECT_EQ (i, lit) << "segments light from the bottom up";
                ++lit;
            }
        }
        EXPECT_EQ (lit, c.lit) << c.level << " dB";
    }
}

TEST (Meters, SegmentPositions)
{
    VQMeters vertical;
    vertical.setup (10, false, 10, {}, {}, {}, {});
    vertical.setSize (10, 100);
    // Segments are spread evenly. (100 - 10) / (10 - 1) = 10 per step, with segment 0 at the
    // bottom. On the horizontal meter, (88 - 8) / (5 - 1) = 20 per step puts segment 4 at x 80.
    EXPECT_EQ (vertical.segmentArea (0), juce::Rectangle<float> (0, 90, 10, 10));
    EXPECT_EQ (vertical.segmentArea (9), juce::Rectangle<float> (0, 0, 10, 10));

    VQMeters horizontal;
    horizontal.setup (5, true, 8, {}, {}, {}, {});
    horizontal.setSize (88, 8);
    EXPECT_EQ (horizontal.segmentArea (4), juce::Rectangle<float> (80, 0, 8, 8));
}

TEST (Meters, FewerThanTwoSegmentsPaintWithoutDividingByZero)
{
    // With zero segments the meter only has to paint without failing. A single segment sits at the
    // bottom of the 50-pixel height.
    for (int count : { 0, 1 })
    {
        VQMeters m;
        m.setup (count, false, 10, {}, {}, {}, {});
        m.setSize (10, 50);
        m.levelDb = 0.0f;
        const auto snap = m.createComponentSnapshot (m.getLocalBounds());
        if (count == 1)
        {
            EXPECT_EQ (m.segmentArea (0), juce::Rectangle<float> (0, 40, 10, 10));
            EXPECT_EQ (snap.getPixelAt (5, 45), juce::Colour (0xff55dd55u)) << "lit in the low zone";
        }
    }
}

TEST (Meters, RuleJumpsUpAndFallsOneDecibelPerTick)
{
    EXPECT_EQ (VQMeters::peakToDecibels (0.0f), -100.0f);
    // 0.00001 converts to exactly -100 dB, so the floor and the conversion meet at that value.
    EXPECT_EQ (VQMeters::peakToDecibels (0.00001f), -100.0f);
    EXPECT_EQ (VQMeters::peakToDecibels (std::numeric_limits<float>::quiet_NaN()), -100.0f);
    EXPECT_NEAR (VQMeters::peakToDecibels (1.0f), 0.0f, 1e-6);
    EXPECT_NEAR (VQMeters::peakToDecibels (0.5f), -6.0206f, 1e-3);

    // A higher reading replaces the level at once. A lower one lowers it by one decibel per call,
    // and a level at the floor stays put.
    EXPECT_EQ (VQMeters::fallingLevel (-20.0f, -6.0f), -6.0f);
    EXPECT_EQ (VQMeters::fallingLevel (-20.0f, -30.0f), -21.0f);
    EXPECT_EQ (VQMeters::fallingLevel (-100.0f, -100.0f), -100.0f);
}

// A meter repaints its own bounds when the segments it lights change, and nothing while it
// falls between two segments or rests at the floor.
TEST (Meters, RepaintOnlyWhenTheLitSegmentsChange)
{
    juce::Component parent;
    parent.setSize (100, 200);
    VQMeters meter;
    meter.setup (23, false, 2.2f, {}, {}, {}, {});
    meter.setBounds (40, 50, 3, 83);
    parent.addAndMakeVisible (meter);
    tindrel::test::RepaintRecorder recorder (parent);

    // With 23 segments the top three light above +4.69, +2.33 and -0.09 dB.
    const struct { float from, to; bool repaints; } cases[] {
        { -100.0f, -100.0f, false }, { -100.0f, -99.5f, false }, { -100.0f, -97.0f, true },
        { 0.0f, -0.5f, true }, { -0.5f, -1.0f, false }, { -1.0f, -2.0f, false }, { -2.0f, 3.0f, true },
    };
    for (const auto& c : cases)
    {
        meter.levelDb = c.from;
        recorder.clear();
        // setLevel stores the new level and returns whether the lit segments changed. Going from
        // -100 to -99.5, or from -0.5 to -1 or -2, stays within one segment, while going from 0 to
        // -0.5 crosses the -0.09 threshold.
        EXPECT_EQ (meter.setLevel (c.to), c.repaints) << c.from << " -> " << c.to;
        EXPECT_EQ (meter.levelDb, c.to);
        if (c.repaints)
            EXPECT_EQ (recorder.asList().getBounds(), meter.getBounds()) << c.from << " -> " << c.to;
        else
            EXPECT_TRUE (recorder.isEmpty()) << c.from << " -> " << c.to;
    }

    // A tick of the rule: silence (or a NaN peak) at the floor repaints nothing.
    meter.levelDb = -100.0f;
    EXPECT_FALSE (meter.showPeak (0.0f));
    EXPECT_FALSE (meter.showPeak (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE (meter.showPeak (0.5f, 1.0f));
    // The expected -5.0206 is the -6.0206 dB of a 0.5 peak plus the 1.0 passed as the second
    // argument.
    EXPECT_NEAR (meter.levelDb, -5.0206f, 1e-3f);
}
