#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dsp/DynamicsMaths.h"

// The double-precision level and gain helpers must round to the same float as the maths
// library nearly always, four lanes at a time and one at a time alike: count the disagreements
// over a wide spread of arguments.
TEST (DynamicsExactMaths, LevelsAndGainsRoundLikeTheLibraryInBothLaneWidths)
{
    for (bool wide : { true, false })
    {
        const bool before = dynamics::exact::useWideLanes (wide);
        std::mt19937 random (5);
        std::uniform_real_distribution<float> exponent (-30.0f, 3.0f), db (-60.0f, 40.0f), squares (0.0f, 3000.0f);
        constexpr int count = 200000;
        int levelMisses = 0, gainMisses = 0, batchMisses = 0;
        alignas (16) float x[4], levels[4], makeup[4], smoothed[4], gains[4], batch[4];
        for (int i = 0; i < count; i += 4)
        {
            for (int j = 0; j < 4; ++j)
            {
                x[j] = std::pow (10.0f, exponent (random));
                makeup[j] = db (random);
                smoothed[j] = squares (random);
            }
            dynamics::exact::levelsDb (x, levels, 4);
            dynamics::exact::gainsFromSmoothed (makeup, smoothed, gains, 4);
            dynamics::exact::gainsOfDb (makeup, batch, 4);
            for (int j = 0; j < 4; ++j)
            {
                // The limiter mixes both forms within one block: they must agree to the bit.
                batchMisses += batch[j] != dynamics::exact::gainOfDb (makeup[j]);
                levelMisses += levels[j] != (float) (20.0 * std::log10 ((double) x[j]));
                gainMisses += gains[j] != (float) std::pow (10.0, ((double) makeup[j] - std::sqrt ((double) smoothed[j])) / 20.0);
            }
        }
        EXPECT_LE (levelMisses, 2) << wide;
        EXPECT_LE (gainMisses, 2) << wide;
        EXPECT_EQ (batchMisses, 0) << wide;

        // Levels under the floor skip the logarithm and read far below any knee.
        alignas (16) const float quiet[4] = { 0.001f, 0.002f, 0.0005f, 0.003f };
        dynamics::exact::levelsDb (quiet, levels, 4, 0.01f);
        for (float l : levels)
            EXPECT_LT (l, -500.0f);
        dynamics::exact::levelsDb (quiet, levels, 4, 0.0025f);
        EXPECT_EQ (levels[3], (float) (20.0 * std::log10 ((double) 0.003f)));
        dynamics::exact::useWideLanes (before);
    }
    EXPECT_EQ (dynamics::exact::gainOfDb (-6.0f), (float) std::pow (10.0, -6.0 / 20.0));
    EXPECT_EQ (dynamics::exact::levelDbOf (-0.5f), (float) (20.0 * std::log10 (0.5)));
}

TEST (DynamicsLookaheadRing, DelaysByItsDelayAndKeepsItsContentsWhenRetimed)
{
    dynamics::LookaheadRing ring (16);
    EXPECT_EQ (ring.step (0.5f), 0.5f);   // no delay, no storage
    ring.setDelay (3);
    float out[8];
    for (int i = 0; i < 8; ++i)
        out[i] = ring.step ((float) (i + 1));
    const float expected[8] = { 0, 0, 0, 1, 2, 3, 4, 5 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out[i], expected[i]) << i;

    ring.setDelay (5, false);   // what was written stays: the read moves two further back
    EXPECT_EQ (ring.step (9.0f), 4.0f);
    ring.setDelay (40);          // clamped to the capacity
    EXPECT_EQ (ring.getDelay(), 15);
    EXPECT_EQ (ring.step (1.0f), 0.0f);
}
