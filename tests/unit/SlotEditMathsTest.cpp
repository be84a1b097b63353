/*
 * Checks the pure arithmetic behind the slot edit panel against fixed tables and a seeded random
 * run. The functions covered are waveform peak lanes, trim marker drags, the zoom and pan window,
 * marker picking, list reorder targets, preview decisions, display texts, choke panel geometry and
 * the play light fade. Each call works on plain values, so no case depends on another and none
 * needs a component or a message loop.
 */
#include <gtest/gtest.h>

#include "editor/slotedit/SlotEditMaths.h"

#include <random>
#include <string>

using namespace SlotEditMaths;

namespace
{
// Makes one buffer channel per inner vector. The frame count is taken from the first channel, so
// every channel given here has the same length.
juce::AudioBuffer<float> bufferOf (std::vector<std::vector<float>> channels)
{
    juce::AudioBuffer<float> b ((int) channels.size(), (int) channels[0].size());
    for (size_t c = 0; c < channels.size(); ++c)
        for (size_t j = 0; j < channels[c].size(); ++j)
            b.setSample ((int) c, (int) j, channels[c][j]);
    return b;
}
}

TEST (SlotEditMaths, PeaksHoldTheSignedMaximumOfEachPixel)
{
    // 8 frames over 4 pixels: two frames per pixel; the larger magnitude wins with its sign.
    const auto mono = bufferOf ({ { 0.1f, -0.5f, 0.3f, 0.2f, 0.0f, 0.0f, -0.9f, 0.8f } });
    std::vector<float> lane0, lane1;
    // The return value is frames per pixel: 8 frames over 4 pixels gives 2. A mono buffer fills
    // lane0 only.
    EXPECT_FLOAT_EQ (computePeaks (mono, 0.0f, 1.0f, 4.0f, {}, lane0, lane1), 2.0f);
    EXPECT_EQ (lane0, (std::vector<float> { -0.5f, 0.3f, 0.0f, -0.9f }));
    EXPECT_TRUE (lane1.empty());

    // The window's second half only.
    computePeaks (mono, 0.5f, 1.0f, 2.0f, {}, lane0, lane1);
    EXPECT_EQ (lane0, (std::vector<float> { 0.0f, -0.9f }));

    // Fewer frames than pixels: one peak per frame, never more.
    computePeaks (mono, 0.0f, 1.0f, 100.0f, {}, lane0, lane1);
    EXPECT_EQ (lane0.size(), 8u);
    EXPECT_FLOAT_EQ (lane0[6], -0.9f);

    // No width, no peaks.
    EXPECT_EQ (computePeaks (mono, 0.0f, 1.0f, 0.5f, {}, lane0, lane1), 0.0f);
    EXPECT_TRUE (lane0.empty());
}

TEST (SlotEditMaths, PeakLanesFollowMonoSwapAndGain)
{
    const auto stereo = bufferOf ({ { 0.2f, 0.2f }, { -0.6f, -0.6f } });
    // The PeakOptions fields go gain, mono, swap. With L = 0.2 and R = -0.6, mono is the average
    // (0.2 - 0.6) / 2 = -0.2, and gain 2 doubles each lane.
    const struct { PeakOptions options; std::vector<float> lane0, lane1; } cases[] {
        { { 1.0f, false, false }, { 0.2f, 0.2f }, { -0.6f, -0.6f } },
        { { 1.0f, false, true }, { -0.6f, -0.6f }, { 0.2f, 0.2f } },  // swapped lanes
        { { 1.0f, true, false }, { -0.2f, -0.2f }, {} },               // one lane of the average
        { { 1.0f, true, true }, { -0.2f, -0.2f }, {} },                // mono wins over swap
        { { 2.0f, false, false }, { 0.4f, 0.4f }, { -1.2f, -1.2f } },  // normalise gain
    };
    for (const auto& c : cases)
    {
        std::vector<float> lane0, lane1;
        computePeaks (stereo, 0.0f, 1.0f, 2.0f, c.options, lane0, lane1);
        ASSERT_EQ (lane0.size(), c.lane0.size());
        for (size_t j = 0; j < lane0.size(); ++j)
            EXPECT_NEAR (lane0[j], c.lane0[j], 1e-6f);
        ASSERT_EQ (lane1.size(), c.lane1.size());
        for (size_t j = 0; j < lane1.size(); ++j)
            EXPECT_NEAR (lane1[j], c.lane1[j], 1e-6f);
    }
    // A mono stereo buffer and a one-channel buffer both draw a single lane.
    EXPECT_EQ (laneCount (2, true), 1);
    EXPECT_EQ (laneCount (1, false), 1);
}

TEST (SlotEditMaths, TrimRangeKeepsItsInvariantsUnderRandomDrags)
{
    // The fixed seed makes the 2000 drags the same on every run. Deltas reach 1.5 times the
    // length, so drags overshoot both ends; 129 frames is the shortest trimmable length.
    std::mt19937 random (7);
    for (const int frames : { 129, 130, 1000, 44100 })
    {
        TrimRange range { 0.0f, (float) frames };
        std::uniform_real_distribution<float> delta (-1.5f * (float) frames, 1.5f * (float) frames);
        for (int i = 0; i < 2000; ++i)
        {
            // Drags alternate between the start and the end marker, and each result feeds the next
            // drag.
            range = (i % 2 == 0) ? dragTrimStart (range, delta (random), frames) : dragTrimEnd (range, delta (random), frames);
            ASSERT_GE (range.start, 0.0f) << frames;
            // The range must always stay at least minTrimFrames wide.
            ASSERT_LE (range.start, range.end - (float) minTrimFrames) << frames;
            ASSERT_LE (range.end, (float) frames) << frames;
        }
    }
}

TEST (SlotEditMaths, ShortSamplesCannotBeTrimmed)
{
    // 128 frames is the limit: shorter or equal samples ignore drags on both markers, as the
    // 100-frame range shows.
    EXPECT_FALSE (canTrim (128));
    EXPECT_TRUE (canTrim (129));
    const TrimRange range { 0.0f, 100.0f };
    EXPECT_EQ (dragTrimStart (range, 40.0f, 100).start, 0.0f);
    EXPECT_EQ (dragTrimEnd (range, -40.0f, 100).end, 100.0f);
}

TEST (SlotEditMaths, MarkerMovesByTheZoomedAmount)
{
    // 100 pixels over the whole of 10000 frames: 100 frames per pixel; zoomed to a tenth: 10.
    EXPECT_FLOAT_EQ (trimDeltaFrames (1.0f, 100.0f, 10000, 0.0f, 1.0f), 100.0f);
    // Frames per pixel is length times window width over pixel width: 10000 × 0.1 / 100 = 10. A
    // move of -3 pixels therefore gives -30 frames.
    EXPECT_FLOAT_EQ (trimDeltaFrames (1.0f, 100.0f, 10000, 0.4f, 0.5f), 10.0f);
    EXPECT_FLOAT_EQ (trimDeltaFrames (-3.0f, 100.0f, 10000, 0.4f, 0.5f), -30.0f);
}

TEST (SlotEditMaths, ViewWindowLimits)
{
    // These widths fit 800 frames over the length, held between 0.002 and 0.5. For example, 1000
    // frames gives 0.8, cut to 0.5; 8000 gives 0.1; ten million gives 0.00008, raised to 0.002.
    const struct { int frames; float expected; } widths[] {
        { 1000, 0.5f }, { 1600, 0.5f }, { 8000, 0.1f }, { 400000, 0.002f }, { 10000000, 0.002f },
    };
    for (const auto& c : widths)
        EXPECT_FLOAT_EQ (minViewWidth (c.frames), c.expected) << c.frames;

    // Pans stop at the ends, keeping the width.
    auto w = panWindow ({ 0.2f, 0.4f }, -0.5f);
    EXPECT_FLOAT_EQ (w.start, 0.0f);
    EXPECT_FLOAT_EQ (w.end, 0.2f);
    w = panWindow ({ 0.2f, 0.4f }, 0.9f);
    EXPECT_FLOAT_EQ (w.start, 0.8f);
    EXPECT_FLOAT_EQ (w.end, 1.0f);

    // Edges keep the minimum width (0.1 for 8000 frames) and stay inside 0..1.
    w = dragWindowEdge ({ 0.2f, 0.4f }, 0, 0.5f, 8000);
    EXPECT_NEAR (w.start, 0.3f, 1e-6f);
    w = dragWindowEdge ({ 0.2f, 0.4f }, 1, -0.5f, 8000);
    EXPECT_NEAR (w.end, 0.3f, 1e-6f);
    w = dragWindowEdge ({ 0.2f, 0.4f }, 1, 5.0f, 8000);
    EXPECT_FLOAT_EQ (w.end, 1.0f);

    // The wheel zooms in around the window and never below the minimum.
    w = zoomWindow ({ 0.0f, 1.0f }, 0.0f, 0.1f, 8000);
    EXPECT_NEAR (w.start, 0.1f, 1e-6f);
    EXPECT_NEAR (w.end, 0.9f, 1e-6f);
    for (int i = 0; i < 20; ++i)
        w = zoomWindow (w, 0.0f, 0.1f, 8000);
    EXPECT_NEAR (w.end - w.start, 0.1f, 1e-5f);
    EXPECT_NEAR ((w.start + w.end) / 2, 0.5f, 1e-5f);
    w = zoomWindow (w, 0.0f, -2.0f, 8000);
    EXPECT_FLOAT_EQ (w.start, 0.0f);
    EXPECT_FLOAT_EQ (w.end, 1.0f);
}

TEST (SlotEditMaths, PressPicksTheNearerMarker)
{
    // The marker grab reaches just under 25 pixels: 36.9 is 24.9 from the start and picks it,
    // while 37 is exactly 25 away and picks nothing. At 56, between 50 and 62, both are 6 away and
    // the end wins.
    const struct { float x, startX, endX; int expected; } cases[] {
        { 10, 12, 100, 0 }, { 95, 12, 100, 1 }, { 50, 12, 100, -1 }, { 56, 50, 62, 1 }, // a tie takes the end
        { 37, 12, 100, -1 }, { 36.9f, 12, 100, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (pickTrimMarker (c.x, c.startX, c.endX), c.expected) << c.x;
}

TEST (SlotEditMaths, ReorderTableOnFourSamples)
{
    // [A,B,C,D] in rows of 25 pixels; a row released at y lands on boundary dropIndexFor (y).
    const struct { int from; float releaseY; std::string expected; } cases[] {
        { 0, 0.0f, "ABCD" },    // its own place
        { 0, 25.0f, "ABCD" },   // right below itself
        { 0, 50.0f, "BACD" },
        { 0, 100.0f, "BCDA" },  // below the last row: to the end
        { 0, 400.0f, "BCDA" },
        { 3, 0.0f, "DABC" },
        { 3, 100.0f, "ABCD" },  // the last row dragged down stays last
        { 2, 30.0f, "ACBD" },
        { 1, -50.0f, "BACD" },  // above the list: to the front
        { 1, 74.0f, "ACBD" },
    };
    for (const auto& c : cases)
    {
        std::string order = "ABCD";
        // dropIndexFor gives a boundary between rows; here it is the nearest one to y. For
        // example, y 74 over rows of 25 gives boundary 3. reorderDestination turns it into the
        // index after removal: from 1 at boundary 3 the row goes to 2, giving ACBD.
        const int drop = dropIndexFor (c.releaseY, 25, 4, c.from);
        const int to = reorderDestination (c.from, drop, 4);
        // A negative destination means no move, so the string is left as it was.
        if (to >= 0)
        {
            const char moved = order[(size_t) c.from];
            order.erase ((size_t) c.from, 1);
            order.insert ((size_t) to, 1, moved);
        }
        EXPECT_EQ (order, c.expected) << "from " << c.from << " at y " << c.releaseY;
    }
    EXPECT_EQ (reorderDestination (0, -1, 4), -1) << "no boundary moves nothing";
    // A source row past the count also yields no move.
    EXPECT_EQ (reorderDestination (5, 0, 4), -1);
}

TEST (SlotEditMaths, PreviewDecisionTable)
{
    const struct { bool dragged, switchOn, same, normalize; bool stop, start; float gain; } cases[] {
        { false, false, false, false, true, false, 0.5f },  // switch off: only stops
        { false, true, true, false, true, false, 0.5f },    // the sample playing: stops it
        { false, true, false, false, true, true, 0.5f },    // another sample: starts at VOLUME
        { false, true, false, true, true, true, 1.5f },     // ... times its normalise gain
        { true, true, false, true, false, false, 0.0f },    // a dragged row: nothing
    };
    for (const auto& c : cases)
    {
        // The arguments are dragged, switch, same sample, volume 0.5, normalise on, normalise gain
        // 3. The start gain is 0.5 × 3 = 1.5 only when normalise is on.
        const auto d = decidePreview (c.dragged, c.switchOn, c.same, 0.5f, c.normalize, 3.0f);
        EXPECT_EQ (d.stop, c.stop);
        EXPECT_EQ (d.start, c.start);
        // Gain is compared only when a preview starts, because it carries no meaning otherwise.
        if (d.start)
        {
            EXPECT_FLOAT_EQ (d.gain, c.gain);
        }
    }
}

TEST (SlotEditMaths, TextsOfTheViews)
{
    // 20·log10(0.5) is -6.02 dB. A volume of zero prints "-inf dB" instead of a number.
    EXPECT_EQ (volumeText (0.5f), "-6.02 dB");
    EXPECT_EQ (volumeText (0.0f), "-inf dB");
    EXPECT_EQ (volumeText (1.0f), "0.00 dB");
    // Row text decodes '+' and "%20" to spaces; a plain name passes through unchanged.
    EXPECT_EQ (sampleRowText ("Kick+01%20a"), "Kick 01 a");
    EXPECT_EQ (sampleRowText ("Snare.wav"), "Snare.wav");

    // Index 1 is a time in seconds: under one second it shows milliseconds (0.05 → 50.0 ms, 0.5 →
    // 500 ms), and at 1 it shows "1.000 s". Indices 0 and 2 show percent, and any other index
    // shows "err".
    const struct { int index; float value; const char* text; } choke[] {
        { 1, 0.05f, "50.0 ms" }, { 1, 0.5f, "500 ms" }, { 1, 1.0f, "1.000 s" },
        { 0, 0.5f, "50%" }, { 2, 1.0f, "100%" }, { 3, 0.5f, "err" },
    };
    for (const auto& c : choke)
        EXPECT_EQ (chokeParameterText (c.index, c.value), c.text) << c.index << " " << c.value;
}

TEST (SlotEditMaths, ChokeGeometry)
{
    EXPECT_EQ (chokePanelWidth (1), 214);
    for (const int n : { 1, 2, 7, 15 })
    {
        // Each column adds 28 pixels to a base of 186, so one column is 214, and the grid starts
        // 24 pixels in at every count.
        EXPECT_EQ (chokePanelWidth (n), 28 * n + 186);
        EXPECT_FLOAT_EQ (chokeGridLeft ((float) chokePanelWidth (n), n), 24.0f);
    }
}

TEST (SlotEditMaths, PlayLightFadesOutInTwentySteps)
{
    float level = 1.0f;
    // Nineteen steps from full brightness still leave light; the twentieth reaches exactly zero.
    for (int i = 0; i < 19; ++i)
        level = nextFlashLevel (level);
    EXPECT_GT (level, 0.0f);
    EXPECT_EQ (nextFlashLevel (level), 0.0f);
}
