/*
 * Tests a two-parameter gate insert, run through InsertUnderTest. It checks the gain curve with
 * its soft knee around the threshold, closing on silence, and the attack and scaled release times
 * measured on a level step. It also checks the gain and peak readouts and sample agreement with
 * ReferenceGate. ReferenceGate restates the design: the mono level in dB becomes a negative gain
 * change, its square is smoothed by a one-pole attack or release, and each channel is scaled by
 * one minus the resulting linear gain.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/VQMFXGate.h"
#include "support/DspMeasure.h"
#include "support/InsertUnderTest.h"

using namespace tindrel::test;

namespace
{
constexpr double fs = 48000.0;

// The gate written out sample by sample as its design states it, in double precision for the
// level and the gain.
struct ReferenceGate
{
    float p[2] {};
    float smoothed = 0.0f;

    // One-pole coefficient for time constant t: after t seconds a step has covered 1 - 1/e of its
    // way.
    static float coefficient (double t) { return (float) (1.0 - std::exp (-1.0 / (fs * t))); }

    void process (float* left, float* right, int n)
    {
        // p[0] = 0.4 gives 50 * 0.4 - 50 = -30 dB.
        const double threshold = 50.0 * p[0] - 50.0;
        const float attack = coefficient (0.0022758306);
        // p[1] spans a release of 1 ms to 1 s, then scales it by 1000/2197, so p[1] = 1 gives
        // about 0.455 s.
        const float release = coefficient ((0.001 + 0.999 * p[1]) * 1000.0 / 2197.0);
        for (int i = 0; i < n; ++i)
        {
            const double d = std::abs ((left[i] + right[i]) * 0.5f);
            double c = 0.0;
            if (d > 0.0)
            {
                const double l = 20.0 * std::log10 (d);
                // The hard region starts 1.5 dB above the threshold, with a quadratic knee within
                // 1.5 dB of it. The knee is 0 at threshold - 1.5 and -0.99 * 1.5 = -1.485 at
                // threshold + 1.5, so the curve is continuous.
                if (threshold + 1.5 <= l)
                    c = -0.99 * (l - threshold);
                else if (l >= threshold - 1.5)
                    c = (1.5 + (l - threshold)) * (1.5 + (l - threshold)) * -0.99 / 6.0;
            }
            const float s = (float) (c * c);
            // Attack while the squared change rises, release while it falls.
            const float k = smoothed < s ? attack : release;
            smoothed = (1.0f - k) * smoothed + k * s;
            // smoothed holds dB squared, so its root is the change in dB and g the linear
            // attenuation. At 10 dB over, c = -9.9, g ≈ 0.320 and the kept gain 1 - g ≈ 0.680.
            const double g = std::pow (10.0, -std::sqrt ((double) smoothed) / 20.0);
            left[i] = (float) (left[i] * (1.0 - g));
            right[i] = (float) (right[i] * (1.0 - g));
        }
    }
};

struct GateFixture : ::testing::Test
{
    InsertUnderTest<VQMFXGate> gate { "gate", fs };

    // Feeds a constant level to both channels, one second by default, long enough for the
    // smoothing to settle; lastOut keeps the final left sample.
    void settle (float level, int samples = 48000)
    {
        std::vector<float> left ((size_t) samples, level), right ((size_t) samples, level);
        gate.run (left, right);
        lastOut = left.back();
    }

    float lastOut = 0.0f;
};

float dbToLinear (double db) { return (float) std::pow (10.0, db / 20.0); }
} // namespace

TEST_F (GateFixture, OpensProgressivelyAboveTheThreshold)
{
    gate.set (0, 0.4f); // -30 dB
    struct Case { double overDb, expectedGain; };
    // The knee case 1 dB over gives (1.5 + 1)^2 * 0.99 / 6 = 1.03125 dB of change.
    const Case cases[] = {
        { -10.0, 0.0 },
        { -1.5, 0.0 },                                                  // the knee's lower edge
        { 1.0, 1.0 - std::pow (10.0, -1.03125 / 20.0) },                // inside the knee: about 0.112
        { 10.0, 1.0 - std::pow (10.0, -0.99 * 10.0 / 20.0) },           // about 0.680
        { 40.0, 1.0 - std::pow (10.0, -0.99 * 40.0 / 20.0) },           // about 0.990
    };
    for (const auto& c : cases)
    {
        const float x = dbToLinear (-30.0 + c.overDb);
        settle (x);
        // The output ratio and the reported gain must both match the curve's value.
        EXPECT_NEAR (lastOut / x, c.expectedGain, 2e-5) << c.overDb;
        EXPECT_NEAR (gate.get().getGateGain(), c.expectedGain, 2e-5) << c.overDb;
    }
}

TEST_F (GateFixture, SilenceClosesTheGate)
{
    settle (0.5f);
    EXPECT_GT (gate.get().getGateGain(), 0.9f);
    settle (0.0f);
    EXPECT_LT (gate.get().getGateGain(), 1e-4f);
    // A level well below the threshold stays shut: exactly nothing comes out.
    settle (dbToLinear (-60.0), 4800);
    EXPECT_EQ (lastOut, 0.0f);
}

// The squared gain change rises with the fixed attack and falls with the release parameter's
// time scaled by 1000/2197.
TEST_F (GateFixture, AttackAndScaledReleaseMeasuredOnAStep)
{
    struct Case { float releaseP; double release; };
    const Case cases[] = { { 1.0f, 1000.0 / 2197.0 }, { 0.5f, 0.5005 * 1000.0 / 2197.0 }, { 0.0f, 0.001 * 1000.0 / 2197.0 } };
    for (const auto& c : cases)
    {
        gate.set (0, 0.4f);
        gate.set (1, c.releaseP);
        gate.effect->prepare (fs, 256);
        EXPECT_NEAR (gate.get().getReleaseTime(), c.release, 1e-6);

        // Silence, 40 dB above the threshold, then 20 dB below it (where the gain change is 0).
        const int quiet = 4800, loud = 48000, after = 96000;
        std::vector<float> in ((size_t) (quiet + loud + after), 0.0f);
        // +10 dB is 40 dB above the -30 dB threshold, so the change is 0.99 * 40 = 39.6 dB, whose
        // square is checked below.
        std::fill (in.begin() + quiet, in.begin() + quiet + loud, dbToLinear (10.0));
        std::fill (in.begin() + quiet + loud, in.end(), dbToLinear (-50.0));
        auto left = in, right = in;
        gate.run (left, right);

        // The smoothed squared change in dB^2, from the gain 1 - out/in the gate applied.
        auto squared = [&] (int i) { const double g = 1.0 - (double) left[(size_t) i] / in[(size_t) i]; return std::pow (20.0 * std::log10 (g), 2.0); };
        const double full = squared (quiet + loud - 1);
        EXPECT_NEAR (full, 39.6 * 39.6, 0.1);
        int rise = 0, fall = 0;
        // rise counts samples until 1 - 1/e of the full value is reached, and fall until 1/e
        // remains, each matching the one-pole time constant; fall stops at the buffer's end.
        while (squared (quiet + rise) < (1.0 - std::exp (-1.0)) * full)
            ++rise;
        while (squared (quiet + loud + fall) > std::exp (-1.0) * full && fall < after - 1)
            ++fall;
        EXPECT_NEAR ((rise + 1) / fs, 0.0022758306, 2.0 / fs);
        // Over tens of thousands of single-precision steps the decay runs up to 0.1 % long.
        EXPECT_NEAR ((fall + 1) / fs, c.release, std::max (2.0 / fs, 1e-3 * c.release)) << c.releaseP;
    }
}

TEST_F (GateFixture, GateGainAndPeakForTheEditor)
{
    EXPECT_EQ (gate.get().getGateGain(), 1.0f);   // nothing processed yet
    std::vector<float> left (1000, 0.1f), right (1000, -0.3f);
    left[10] = 0.9f;
    gate.run (left, right);
    EXPECT_LT (gate.get().getGateGain(), 1.0f);
    EXPECT_FLOAT_EQ (gate.get().readAndResetPeak(), 0.3f);   // |(0.9 - 0.3) / 2|
    EXPECT_EQ (gate.get().readAndResetPeak(), 0.0f);

    juce::AudioBuffer<float> buffer (2, 16);
    gate.effect->process (0, buffer, 120.0);
    EXPECT_EQ (gate.get().getGateGain(), 1.0f);

    gate.run (left, right);
    gate.get().resetPeak();
    EXPECT_EQ (gate.get().readAndResetPeak(), 0.0f);
}

TEST_F (GateFixture, MatchesTheDoublePrecisionReference)
{
    const float settings[][2] = { { 0.4f, 0.05f }, { 0.8f, 0.6f }, { 0.1f, 1.0f }, { 0.55f, 0.0f } };
    ReferenceGate reference;

    auto left = whiteNoise (48000, 21), right = whiteNoise (48000, 22);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // The level climbs 3 dB every 2000 samples from -70 dB, with every sixth 2000-sample
        // stretch silent. The right channel runs 6 dB lower, so the mono detector sees unequal
        // channels.
        const float level = (i / 2000) % 6 == 5 ? 0.0f : dbToLinear (-70.0 + 3.0 * (double) (i / 2000));
        left[i] *= level;
        right[i] *= level * 0.5f;
    }
    auto refLeft = left, refRight = right;

    // Blocks of 300, 400 and 500 samples in turn, with the settings moving to the next of four
    // pairs every 10 blocks; the reference processes the same span of samples.
    runBesideReference (*gate.effect, left, right,
                        [] (int block) { return 300 + 100 * (block % 3); },
                        [&] (int block, int) {
                            const auto& s = settings[(block / 10) % 4];
                            for (int i = 0; i < 2; ++i)
                            {
                                gate.set (i, s[i]);
                                reference.p[i] = s[i];
                            }
                        },
                        [&] (size_t start, int n) { reference.process (refLeft.data() + start, refRight.data() + start, n); });
    EXPECT_LT (relativeErrorDb (left, refLeft), -100.0);
    EXPECT_LT (relativeErrorDb (right, refRight), -100.0);
}
