#include <gtest/gtest.h>

#include "toolkit/VQMeters.h"

TEST (Meters, ThresholdsAndZonesOfTenSegments)
{
    const float thresholds[] = { -100.0f, -66.8f, -53.0f, -42.5f, -33.6f, -25.8f, -18.7f, -12.2f, -6.1f, -0.4f };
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
    EXPECT_EQ (vertical.segmentArea (0), juce::Rectangle<float> (0, 90, 10, 10));
    EXPECT_EQ (vertical.segmentArea (9), juce::Rectangle<float> (0, 0, 10, 10));

    VQMeters horizontal;
    horizontal.setup (5, true, 8, {}, {}, {}, {});
    horizontal.setSize (88, 8);
    EXPECT_EQ (horizontal.segmentArea (4), juce::Rectangle<float> (80, 0, 8, 8));
}

TEST (Meters, FewerThanTwoSegmentsPaintWithoutDividingByZero)
{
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
