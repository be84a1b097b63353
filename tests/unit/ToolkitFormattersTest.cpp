/*
 * Checks the toolkit's text formatters against fixed pairs of input and expected string, then
 * against ratios that have no logarithm and against inputs outside any usual range. Each expected
 * string fixes the rounding, the number of decimals and the unit that a formatter picks. A change
 * to any formatter's thresholds therefore shows up here as a table mismatch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "toolkit/VQFormatters.h"

TEST (Formatters, ExamplesTable)
{
    struct Case { juce::String text, expected; };
    // Every dB case passes -99.99 as the second argument. The table expects -99.99 itself to print
    // as -100.0 dB, and only -100 to become -inf dB.
    const auto db = [] (float v) { return formatDecibels (v, -99.99f); };
    // Below 100 Hz, frequencies step in half hertz: 99.74 doubles to 199.48, rounds to 199 and
    // prints 99.5, while 99.76 reaches 100. Because 100.5 expects 100 and 101.5 expects 102, ties
    // go to the even integer. Because -9.999 prints as -10.00 rather than -10.0, the decimal count
    // is chosen before rounding.
    const Case cases[] = {
        { formatFrequency (99.74f), "99.5 Hz" },
        { formatFrequency (99.76f), "100 Hz" },
        { formatFrequency (100.5f), "100 Hz" },
        { formatFrequency (101.5f), "102 Hz" },
        { formatFrequency (999.6f), "1000 Hz" },
        { formatFrequency (1000.0f), "1.00 kHz" },
        { formatFrequency (15500.0f), "15.50 kHz" },
        { formatFrequency (50.25f), "50.5 Hz" },
        { formatFrequency (20.0f), "20 Hz" },

        { db (3.14159f), "3.14 dB" },
        { db (6.0f), "6.00 dB" },
        { db (6.4f), "6 dB" },
        { db (7.5f), "8 dB" },
        { db (-9.999f), "-10.00 dB" },
        { db (-12.34f), "-12.3 dB" },
        { db (-99.99f), "-100.0 dB" },
        { db (-100.0f), "-inf dB" },
        { db (-0.001f), "-0.00 dB" },

        { formatSeconds (12.3456f), "12.35 s" },
        { formatSeconds (2.5f), "2.500 s" },
        { formatSeconds (0.25f), "250 ms" },
        { formatSeconds (0.05f), "50.0 ms" },
        { formatSeconds (1.0f), "1.000 s" },

        { formatPercent (1.0f, false), "100%" },
        { formatPercent (0.999f, false), "99%" },
        { formatPercent (0.5f, false), "50%" },
        { formatPercent (0.05f, false), "5.0%" },
        { formatPercent (0.005f, false), "0.50%" },
        { formatPercent (0.995f, true), "100%" },

        { formatPan (0.5f), "center" },
        { formatPan (0.25f), "L: 100% R: 50%" },
        { formatPan (0.75f), "L: 50% R: 100%" },
        { formatPan (0.0f), "L: 100% R: 0%" },
        { formatPan (1.0f), "L: 0% R: 100%" },

        { formatDryWet (0.3f, "DRY: ", "WET: "), "DRY: 70% WET: 30%" },

        { formatGainLinear (1.0f), "0.00 dB" },
        { formatGainLinear (0.5f), "-6.02 dB" },
        { formatGainLinear (0.0f), "-inf dB" },

        { formatCents (2.0f), "1200 CENT" },
        { formatCents (0.5f), "-1200 CENT" },
        { formatCents (1.0f), "0 CENT" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}

TEST (Formatters, RatiosWithoutALogarithmShowTheLowestRatio)
{
    // The smallest positive float is 2^-149, so -149 octaves.
    const juce::String lowest = "-178800 CENT";
    // At 1200 cents per octave, -149 octaves give -149 * 1200 = -178800.
    EXPECT_EQ (formatCents (std::numeric_limits<float>::denorm_min()), lowest);
    // Zero, negative, infinite and NaN ratios have no logarithm, and each of them is expected to
    // give that same lowest value.
    for (float r : { 0.0f, -1.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (formatCents (r), lowest) << r;
    // Positive infinity gives 128 octaves, 128 * 1200 = 153600, which lies just past the largest
    // finite float.
    EXPECT_EQ (formatCents (std::numeric_limits<float>::infinity()), "153600 CENT");
}

TEST (Formatters, OutOfRangeInputsStayWellDefined)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (formatDecibels (nan, -99.99f), "-inf dB");
    // 2147483647 is the largest 32-bit int, so huge inputs are expected to print that clamped
    // integer.
    EXPECT_EQ (formatDecibels (1e20f, -99.99f), "2147483647 dB");
    EXPECT_EQ (formatPercent (nan, true), "0%");
    EXPECT_EQ (formatPercent (1e12f, false), "2147483647%");
}
