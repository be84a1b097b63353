/*
 * Checks the compressor insert against its parameter mappings: the static curve for threshold,
 * ratio and knee, the makeup, auto gain, mix and output gains, the attack and release times, the
 * meters, and a sample-by-sample reference in double precision. The fixture wraps the effect in
 * InsertUnderTest, sets all eleven parameters and then calls prepare, so the ramped gains start at
 * their targets. settledGainDb feeds one second of a steady DC level and reads the gain from the
 * last sample. ReferenceCompressor keeps its own detector state and ramps, and it receives the
 * same parameter changes as the effect before each block.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/RampedValue.h"
#include "dsp/VQMFXCompressor.h"
#include "support/DspMeasure.h"
#include "support/InsertUnderTest.h"

using namespace tindrel::test;

namespace
{
constexpr double fs = 48000.0;
// Parameter indices in host order, used both with comp.set and as indices into
// ReferenceCompressor::p, so there must be exactly eleven of them.
enum { pThreshold, pAttack, pRelease, pRatio, pKnee, pMakeup, pMix, pAutoRelease, pAutoGain, pInput, pOutput };

// The compressor written out sample by sample as its design states it, with the level in dB
// and the gain in double precision: what the chunked single-precision path must match.
struct ReferenceCompressor
{
    float p[11] {};
    double rate = fs;
    // Detector state carried across process calls: the smoothed square of the gain change in dB.
    float smoothed = 0.0f;
    RampedValue mix, inGain, outGain;

    // Maps 0..1 linearly onto -24..+24 dB: 0.5 gives unity and 0.75 gives +12 dB (about 3.98).
    static float gainOf (float v) { return (float) std::pow (10.0, (48.0 * v - 24.0) / 20.0); }
    // One-pole smoothing coefficient for a time constant of t seconds. A time of zero gives 1,
    // which means no smoothing. For example, r = 48000 and t = 0.01 give 1 - e^(-1/480), about
    // 0.00208.
    static float coefficient (double r, double t) { return t == 0.0 ? 1.0f : (float) (1.0 - std::exp (-1.0 / (r * t))); }

    // Puts every ramp straight at its current value with no glide, matching what prepare does in
    // the effect.
    void snap() { mix.reset (p[pMix]); inGain.reset (gainOf (p[pInput])); outGain.reset (gainOf (p[pOutput])); }

    void process (float* left, float* right, int n)
    {
        // Threshold runs from -50 to 0 dB, so 0.6 gives -20 dB.
        const float threshold = 50.0f * p[pThreshold] - 50.0f;
        // Attack runs from 1 to 200 ms. The attack and manual release use the rate truncated to an
        // integer, while the auto release below uses the rate as a double.
        const float attack = coefficient ((int) rate, 0.001f + 0.199f * p[pAttack]);
        const float release = p[pAutoRelease] >= 0.5f ? coefficient (rate, 0.2730997)
                                                       : coefficient ((int) rate, 0.001f + 0.999f * p[pRelease]);
        // Ratio is 1 + 29 v, linear in the parameter. ratio4 gives 4, so slope is -0.75: each dB
        // above the threshold loses three quarters of a dB.
        const float ratio = 29.0f * p[pRatio] + 1.0f;
        const float slope = 1.0f / ratio - 1.0f;
        const float w = p[pKnee] >= 0.5f ? 5.0f : 1.0f;
        // Makeup runs from -12 to +36 dB, so 0.25 is unity and 0.5 is +12 dB.
        const float makeup = (float) std::pow (10.0, (48.0 * p[pMakeup] - 12.0) / 20.0);
        // Auto gain is half the reduction a 0 dB level would get. With a threshold of -20 and a
        // slope of -0.75 this is -20 * 0.5 * -0.75 = +7.5 dB.
        const float autoGain = p[pAutoGain] >= 0.5f ? (float) std::pow (10.0, threshold * 0.5 * slope / 20.0) : 1.0f;
        // Each ramp glides to its new target across this block's n samples.
        mix.setTarget (p[pMix], n);
        inGain.setTarget (gainOf (p[pInput]), n);
        outGain.setTarget (gainOf (p[pOutput]), n);

        for (int i = 0; i < n; ++i)
        {
            const float gi = inGain.next(), go = outGain.next();
            const float a = gi * left[i], b = gi * right[i];
            // The detector reads the magnitude of the mid signal after the input gain. An exact
            // zero skips the logarithm and leaves the change at 0.
            const float level = std::abs ((a + b) * 0.5f);
            float c = 0.0f;
            if (level != 0.0f)
            {
                const float l = (float) (20.0 * std::log10 ((double) level));
                // Gain computer with three regions. Below the knee there is no change and above it
                // the line is straight. Inside it the change is quadratic: with threshold -20, w =
                // 1 and l = -20 it gives 0.5^2 * -0.75 / 2 = -0.09375.
                if (l < threshold - w / 2)
                    c = 0.0f;
                else if (l >= threshold + w / 2)
                    c = (l - threshold) * slope;
                else
                    c = (l - threshold + w / 2) * (l - threshold + w / 2) * slope / (2 * w);
            }
            // The squared change is what gets smoothed, and attack applies while it rises. Taking
            // the square root turns it back into a reduction in dB.
            const float s = c * c;
            const float k = s > smoothed ? attack : release;
            smoothed = (1.0f - k) * smoothed + s * k;
            const float g = (float) std::pow (10.0, -std::sqrt ((double) smoothed) / 20.0);
            const float wet = mix.next();
            // The wet path uses the input-gained sample and the dry path uses the untouched input,
            // so mix 0 bypasses the input gain. The output gain scales the sum.
            left[i] = (a * g * autoGain * makeup * wet + (1.0f - wet) * left[i]) * go;
            right[i] = (b * g * autoGain * makeup * wet + (1.0f - wet) * right[i]) * go;
        }
    }
};

struct CompressorFixture : ::testing::Test
{
    InsertUnderTest<VQMFXCompressor> comp { "comp", fs };

    void setAll (const float (&values)[11])
    {
        for (int i = 0; i < 11; ++i)
            comp.set (i, values[i]);
        comp.effect->prepare (fs, 256); // snaps the gains and the mix
    }

    // The gain of a steady DC level once the detector has settled, in dB.
    double settledGainDb (double inputDb)
    {
        const float x = (float) std::pow (10.0, inputDb / 20.0);
        std::vector<float> left (48000, x), right (48000, x);
        comp.run (left, right);
        // Negative when the level is reduced: output over input, in dB.
        return 20.0 * std::log10 (left.back() / x);
    }

    // The gain change in dB of each sample of a run, against the input.
    static std::vector<double> gainChangeDb (const std::vector<float>& in, const std::vector<float>& out)
    {
        std::vector<double> r (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            r[i] = -20.0 * std::log10 (out[i] / in[i]);
        return r;
    }
};

// Threshold -20 dB, ratio 4 (linear parameter 3/29), both knees, no makeup.
constexpr float thresholdMinus20 = 0.6f;
// 29 * 3/29 + 1 = 4.
constexpr float ratio4 = 3.0f / 29.0f;
} // namespace

TEST_F (CompressorFixture, StaticCurveFollowsThresholdRatioAndKnee)
{
    struct Case { float knee; double inputDb, expectedChangeDb; };
    const Case cases[] = {
        { 0.0f, -30.0, 0.0 },        // below the knee
        { 0.0f, -20.5, 0.0 },        // the knee's lower edge
        { 0.0f, -20.0, -0.09375 },   // inside the 1 dB knee: 0.5^2 * -0.75 / 2
        { 0.0f, -19.5, -0.375 },     // the upper edge: straight line from here
        { 0.0f, -10.0, -7.5 },
        { 0.0f, 0.0, -15.0 },
        { 1.0f, -22.5, 0.0 },        // soft knee, 5 dB wide
        { 1.0f, -20.0, -0.46875 },   // 2.5^2 * -0.75 / 10
        { 1.0f, -10.0, -7.5 },
    };
    for (const auto& c : cases)
    {
        setAll ({ thresholdMinus20, 0.0f, 0.0f, ratio4, c.knee, 0.25f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f });
        // With the attack and release parameters at 0 (1 ms each), one second settles the detector
        // well within 2e-4 dB.
        EXPECT_NEAR (settledGainDb (c.inputDb), c.expectedChangeDb, 2e-4) << c.inputDb << " knee " << c.knee;
    }
}

// The ratio parameter shows 1 + 29 v^2 but compresses with 1 + 29 v: saved presets rely on it.
TEST_F (CompressorFixture, RatioIsLinearInTheParameterWhateverTheDisplayShows)
{
    setAll ({ thresholdMinus20, 0.0f, 0.0f, 0.5f, 0.0f, 0.25f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f });
    auto& ratio = dynamic_cast<juce::RangedAudioParameter&> (comp.host.parameter (pRatio));
    // The display maps 0.5 to 1 + 29 * 0.25 = 8.25, but processing uses 1 + 29 * 0.5 = 15.5. A 0
    // dB input, 20 dB over the threshold, should therefore change by 20 * (1/15.5 - 1), about
    // -18.71 dB.
    EXPECT_NEAR (ratio.convertFrom0to1 (0.5f), 8.25f, 1e-5f);
    const double slope = 1.0 / 15.5 - 1.0;
    EXPECT_NEAR (settledGainDb (0.0), 20.0 * slope, 2e-4);
}

TEST_F (CompressorFixture, RatioOneWithNeutralSettingsPassesTheInputExactly)
{
    // Ratio 1 makes the slope 0. The makeup and both gains sit at unity and the mix is full wet,
    // so the output must be bit-identical to the input.
    setAll ({ 0.0f, 0.3f, 0.3f, 0.0f, 1.0f, 0.25f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f });
    auto left = whiteNoise (4096, 1, 4.0), right = whiteNoise (4096, 2, 4.0);
    const auto inLeft = left, inRight = right;
    comp.run (left, right, 100);
    EXPECT_EQ (left, inLeft);
    EXPECT_EQ (right, inRight);
}

TEST_F (CompressorFixture, MakeupAutoGainAndMixScaleAsSet)
{
    struct Case { float makeup, autoGain, mix, input; double expectedDb; };
    // -50 dB lies below every knee here, so only the fixed gains show. Input 0.5 is unity.
    const Case cases[] = {
        { 0.5f, 0.0f, 1.0f, 0.5f, 12.0 },          // makeup +12 dB
        { 0.25f, 1.0f, 1.0f, 0.5f, 7.5 },          // auto gain at -20 dB, ratio 4
        { 0.5f, 1.0f, 1.0f, 0.5f, 19.5 },          // both
        { 0.5f, 0.0f, 0.0f, 0.75f, 0.0 },          // mix 0: the dry input, without the input gain
    };
    for (const auto& c : cases)
    {
        setAll ({ thresholdMinus20, 0.0f, 0.0f, ratio4, 0.0f, c.makeup, c.mix, 0.0f, c.autoGain, c.input, 0.5f });
        EXPECT_NEAR (settledGainDb (-50.0), c.expectedDb, 1e-3) << c.makeup << " " << c.autoGain << " " << c.mix;
    }
    // The output gain applies after the mix.
    setAll ({ thresholdMinus20, 0.0f, 0.0f, ratio4, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.5f, 0.75f });
    EXPECT_NEAR (settledGainDb (-50.0), 12.0, 1e-3);
}

// The squared gain change rises as 1 - e^(-t / attack) and falls as e^(-t / release).
TEST_F (CompressorFixture, AttackAndReleaseTimesMeasuredOnAStep)
{
    struct Case { float attackP, releaseP, autoRelease; double attack, release; };
    // A parameter of 0.009/0.199 maps to 0.001 + 0.009 = 10 ms. The release values work the same
    // way on 0.001..1 s.
    const Case cases[] = {
        { 0.009f / 0.199f, 0.099f / 0.999f, 0.0f, 0.01, 0.1 },
        { 0.049f / 0.199f, 0.299f / 0.999f, 0.0f, 0.05, 0.3 },
        { 0.009f / 0.199f, 0.099f / 0.999f, 1.0f, 0.01, 0.2730997 },
    };
    for (const auto& c : cases)
    {
        setAll ({ thresholdMinus20, c.attackP, c.releaseP, ratio4, 0.0f, 0.25f, 1.0f, c.autoRelease, 0.0f, 0.5f, 0.5f });
        // 0.1 s at -40 dB, which is below the knee, then 1 s at 0 dB, then 1 s back at -40 dB.
        const int quiet = 4800, loud = 48000, after = 48000;
        std::vector<float> in ((size_t) (quiet + loud + after), 0.01f);
        std::fill (in.begin() + quiet, in.begin() + quiet + loud, 1.0f);
        auto left = in, right = in;
        comp.run (left, right);
        const auto change = gainChangeDb (in, left);

        const double full = change[(size_t) (quiet + loud - 1)];
        // 0 dB sits 20 dB over the threshold, so with slope -0.75 the change settles at 15 dB.
        EXPECT_NEAR (full, 15.0, 1e-3);
        auto crossing = [&] (int from, double fraction, bool rising)
        {
            for (int i = from; i < (int) change.size(); ++i)
            {
                // The fraction is squared because the detector smooths the squared change. It
                // crosses 1 - 1/e after one attack time constant and 1/e after one release. The
                // count includes the sample at from, and -1.0 means no crossing.
                const double f = (change[(size_t) i] / full) * (change[(size_t) i] / full);
                if (rising ? f >= fraction : f <= fraction)
                    return (double) (i - from + 1);
            }
            return -1.0;
        };
        EXPECT_NEAR (crossing (quiet, 1.0 - std::exp (-1.0), true) / fs, c.attack, 2.0 / fs);
        EXPECT_NEAR (crossing (quiet + loud, std::exp (-1.0), false) / fs, c.release, 2.0 / fs);
    }
}

TEST_F (CompressorFixture, MetersHoldExtremesUntilReadThenRest)
{
    setAll ({ thresholdMinus20, 0.0f, 0.0f, ratio4, 0.0f, 0.25f, 1.0f, 0.0f, 0.0f, 0.75f, 0.5f });
    float input, outLeft, outRight, gain;
    // Before any audio the meters rest at input 0 and gain 1.
    comp.get().readAndResetMeters (input, outLeft, outRight, gain);
    EXPECT_EQ (input, 0.0f);
    EXPECT_EQ (gain, 1.0f);

    std::vector<float> left (4800, -0.5f), right (4800, -0.5f);
    left[100] = 0.25f; right[100] = 0.75f;     // mid 0.5, before the input gain
    left[200] = 0.3f;  right[300] = 0.2f;
    comp.run (left, right);
    comp.get().readAndResetMeters (input, outLeft, outRight, gain);
    EXPECT_NEAR (input, 0.5f * std::pow (10.0f, 12.0f / 20.0f), 1e-5f);  // values, not magnitudes
    // The output meters report the largest processed sample, since run has overwritten left and
    // right.
    EXPECT_NEAR (outLeft, *std::max_element (left.begin(), left.end()), 1e-7f);
    EXPECT_NEAR (outRight, *std::max_element (right.begin(), right.end()), 1e-7f);
    EXPECT_GT (outLeft, 0.0f);
    EXPECT_LT (gain, 0.5f);   // -6 dB in with +12 dB input gain: heavy reduction

    comp.get().readAndResetMeters (input, outLeft, outRight, gain);
    EXPECT_EQ (input, 0.0f);
    EXPECT_EQ (outLeft, 0.0f);
    EXPECT_EQ (outRight, 0.0f);
    EXPECT_EQ (gain, 1.0f);

    comp.run (left, right);
    // resetMeters clears held values without reading them, so the next read returns the rest
    // values.
    comp.get().resetMeters();
    comp.get().readAndResetMeters (input, outLeft, outRight, gain);
    EXPECT_EQ (input + outLeft + outRight, 0.0f);
    EXPECT_EQ (gain, 1.0f);
}

// Settings that change from block to block (the gains and the mix glide), against the
// reference in double precision: within -100 dB of the peak everywhere.
TEST_F (CompressorFixture, MatchesTheDoublePrecisionReference)
{
    // Each row is one complete setting. The callback switches rows every eight blocks and cycles
    // through all four.
    const float settings[][11] = {
        { 0.6f, 0.05f, 0.1f, 0.1f, 0.0f, 0.25f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f },
        { 0.3f, 0.0f, 0.5f, 0.9f, 1.0f, 0.6f, 0.7f, 0.0f, 1.0f, 0.6f, 0.4f },
        { 0.9f, 1.0f, 0.0f, 0.4f, 1.0f, 0.1f, 0.3f, 1.0f, 0.0f, 0.3f, 0.7f },
        { 0.0f, 0.2f, 1.0f, 1.0f, 0.0f, 0.9f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    };
    comp.effect->prepare (fs, 256);
    ReferenceCompressor reference;
    // The reference starts from the effect's values after prepare, and snap mirrors prepare's
    // snapping, so both begin in the same state.
    for (int i = 0; i < 11; ++i)
        reference.p[i] = comp.host.parameter (i).getValue();
    reference.snap();

    // Noise under a level staircase from -70 dB to +10 dB, with silent stretches.
    auto left = whiteNoise (48000, 11), right = whiteNoise (48000, 12);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // The level rises 5 dB every 3000 samples starting at -70 dB, and every fifth step is
        // silent. The right channel sits 0.7 times lower so the mid signal differs from either
        // side.
        const float level = (i / 3000) % 5 == 4 ? 0.0f : (float) std::pow (10.0, (-70.0 + 5.0 * (double) (i / 3000)) / 20.0);
        left[i] *= level;
        right[i] *= level * 0.7f;
    }
    auto refLeft = left, refRight = right;

    // Block lengths cycle through 500, 400 and 300 samples. Before each block both the effect and
    // the reference get the same parameter values, and then the reference processes the same span.
    runBesideReference (*comp.effect, left, right,
                        [] (int block) { return 500 - (block % 3) * 100; },
                        [&] (int block, int) {
                            const auto& s = settings[(block / 8) % 4];
                            for (int i = 0; i < 11; ++i)
                            {
                                comp.set (i, s[i]);
                                reference.p[i] = s[i];
                            }
                        },
                        [&] (size_t start, int n) { reference.process (refLeft.data() + start, refRight.data() + start, n); });
    EXPECT_LT (relativeErrorDb (left, refLeft), -100.0);
    EXPECT_LT (relativeErrorDb (right, refRight), -100.0);
}
