#include "dsp/voice/PositionChecks.h"
#include "support/VoiceLaneChecks.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace voice_lanes;
using tindrel::test::sameBits;

// Runs that go to their end, end part-way through a group of four, stop at the highest decoded
// frame or at the play range's end, creep (many samples per frame), leap, and pass the largest
// frame an int holds.
TEST (PositionChecks, SteadyPositionsFourAtATimeMatchTheScalarForm)
{
    if (! tindrel::test::hasAvx2())
        GTEST_SKIP() << "no AVX2";
    struct Case { const char* name; SteadyRun run; };
    const Case cases[] = {
        { "whole run", { 0.0, 1.0, 64, 0, 1000, 1.0e6f, 0.8f } },
        { "fractional step, tail of one", { 3.25, 0.37109375, 61, 2, 1000, 1.0e6f, 1.0f } },
        { "stops at the highest frame", { 10.5, 2.3, 64, 10, 60, 1.0e6f, 0.5f } },
        { "stops at the play range's end", { 0.1, 1.7, 64, 0, 1000, 50.0f, 0.5f } },
        { "ends at the first sample", { 49.9, 1.0, 8, 0, 1000, 49.0f, 0.5f } },
        { "creeps", { 100.0, 1.0 / 1024.0, 63, 90, 200, 1.0e6f, 0.25f } },
        { "leaps", { 7.0, 40.0, 64, 7, 3000, 1.0e6f, 0.25f } },
        { "beyond an int", { 2147483000.0, 128.0, 16, 2147482000, INT_MAX - 1, 3.0e9f, 1.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const size_t room = (size_t) (c.run.count + 3) / 4 * 4;
        std::vector<int> frames[2] = { std::vector<int> (room, -7), std::vector<int> (room, -7) };
        std::vector<float> fracs[2] = { std::vector<float> (room), std::vector<float> (room) };
        std::vector<float> gains[2] = { std::vector<float> (room), std::vector<float> (room) };
        const int narrow = steadyPositionsBaseline (c.run, frames[0].data(), fracs[0].data(), gains[0].data());
        const int wide = steadyPositionsAvx2 (c.run, frames[1].data(), fracs[1].data(), gains[1].data());
        EXPECT_EQ (wide, narrow);
        for (size_t m = 0; m < (size_t) std::min (wide, narrow); ++m)
            EXPECT_TRUE (frames[0][m] == frames[1][m] && sameBits (fracs[0][m], fracs[1][m]) && sameBits (gains[0][m], gains[1][m]))
                << "sample " << m;
    }
}

namespace
{
// What takePositionsAvx2 must give, from checkPosition: whole groups of four from `first`, up to
// the first group with a sample that is not taken, whose gain is 0 or below, or whose frame
// reaches endsAtFrame.
int takePositionsByGroups (const double* positions, const float* gains, int first, int last, const PositionChecks& c,
                           int& heard, int* frames, float* fracs)
{
    int j = first;
    for (; j + 4 <= last; j += 4)
    {
        int h = heard;
        int groupFrames[4];
        float groupFracs[4];
        for (int t = 0; t < 4; ++t)
        {
            int i = 0;
            if (checkPosition (positions[j + t], c.playEnd, h, c.base, c.decodedCount, i) != Position::taken
                || gains[j + t] <= 0.0f || i >= c.endsAtFrame)
                return j;
            groupFrames[t] = i - c.base + 1;
            groupFracs[t] = (float) (positions[j + t] - (double) i);
            h = i;
        }
        std::copy (groupFrames, groupFrames + 4, frames + j);
        std::copy (groupFracs, groupFracs + 4, fracs + j);
        heard = h;
    }
    return j;
}
}

// A glide of positions with one fault planted in each lane of a group in turn: a step back, a
// negative position, one beyond the play range, a frame beyond the decoded run, a gain of 0, -0
// or below, a frame at the end; and gains of NaN, which the loop takes.
TEST (PositionChecks, TakenPositionsFourAtATimeMatchTheScalarChecks)
{
    if (! tindrel::test::hasAvx2())
        GTEST_SKIP() << "no AVX2";
    // Frames 100 .. 119 are decoded; the glide passes frame 119 at sample 32.
    constexpr int count = 40;
    const PositionChecks checks { 100, 20, 117, 158.5f };
    enum class Move { none, back, to, by };
    struct Fault { const char* name; Move move; double position; float gain; };
    const Fault faults[] = {
        { "none", Move::none, 0.0, 1.0f },
        { "step back", Move::back, 0.0, 1.0f },
        { "negative", Move::to, -0.5, 1.0f },
        { "beyond the play range", Move::to, 158.5, 1.0f },
        { "beyond the decoded run", Move::to, 120.0, 1.0f },
        { "at the end", Move::to, 117.5, 1.0f },
        { "silent", Move::none, 0.0, 0.0f },
        { "silent, -0", Move::none, 0.0, -0.0f },
        { "faded below 0", Move::none, 0.0, -0.5f },
        { "NaN gain", Move::none, 0.0, std::numeric_limits<float>::quiet_NaN() },
    };
    for (const auto& fault : faults)
        for (int at = 0; at < 12; ++at)
            for (const int first : { 0, 3 })
                for (const int last : { count, count - 2 })
                {
                    SCOPED_TRACE (std::string (fault.name) + " at " + std::to_string (at) + ", from " + std::to_string (first)
                                  + " to " + std::to_string (last));
                    std::vector<double> positions (count + 1);
                    std::vector<float> gains (count + 1);
                    for (int m = 0; m <= count; ++m)
                    {
                        positions[(size_t) m] = 100.25 + 0.6125 * m;
                        gains[(size_t) m] = 1.0f - 0.01f * (float) m;
                    }
                    const auto f = (size_t) (first + 4 + at);
                    if (fault.move == Move::back)
                        positions[f] = positions[f - 1] - 1.5;
                    else if (fault.move == Move::to)
                        positions[f] = fault.position;
                    gains[f] = fault.gain;

                    std::vector<int> frames[2] = { std::vector<int> (count, -7), std::vector<int> (count, -7) };
                    std::vector<float> fracs[2] = { std::vector<float> (count), std::vector<float> (count) };
                    int heard[2] = { 99, 99 };
                    const int expected = takePositionsByGroups (positions.data(), gains.data(), first, last, checks, heard[0],
                                                                frames[0].data(), fracs[0].data());
                    const int taken = takePositionsAvx2 (positions.data(), gains.data(), first, last, checks, heard[1],
                                                         frames[1].data(), fracs[1].data());
                    ASSERT_EQ (taken, expected);
                    EXPECT_EQ (heard[1], heard[0]);
                    for (int m = first; m < taken; ++m)
                        EXPECT_TRUE (frames[0][(size_t) m] == frames[1][(size_t) m] && sameBits (fracs[0][(size_t) m], fracs[1][(size_t) m]))
                            << "sample " << m;
                }
}
