#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dsp/DynamicsMaths.h"

// The double-precision level and gain helpers must round to the same float as the maths
// library nearly always: count the disagreements over a wide spread of arguments.
TEST (DynamicsExactMaths, LevelsAndGainsRoundLikeTheLibrary)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> exponent (-30.0f, 3.0f), db (-60.0f, 40.0f), squares (0.0f, 3000.0f);
    constexpr int count = 200000;
    int levelMisses = 0, gainMisses = 0;
    alignas (16) float x[4], levels[4], makeup[4], smoothed[4], gains[4];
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
        for (int j = 0; j < 4; ++j)
        {
            levelMisses += levels[j] != (float) (20.0 * std::log10 ((double) x[j]));
            gainMisses += gains[j] != (float) std::pow (10.0, ((double) makeup[j] - std::sqrt ((double) smoothed[j])) / 20.0);
        }
    }
    EXPECT_LE (levelMisses, 2);
    EXPECT_LE (gainMisses, 2);
    EXPECT_EQ (dynamics::exact::gainOfDb (-6.0f), (float) std::pow (10.0, -6.0 / 20.0));
    EXPECT_EQ (dynamics::exact::levelDbOf (-0.5f), (float) (20.0 * std::log10 (0.5)));

    // Levels under the floor skip the logarithm and read far below any knee.
    alignas (16) const float quiet[4] = { 0.001f, 0.002f, 0.0005f, 0.003f };
    dynamics::exact::levelsDb (quiet, levels, 4, 0.01f);
    for (float l : levels)
        EXPECT_LT (l, -500.0f);
    dynamics::exact::levelsDb (quiet, levels, 4, 0.0025f);
    EXPECT_EQ (levels[3], (float) (20.0 * std::log10 ((double) 0.003f)));
}
