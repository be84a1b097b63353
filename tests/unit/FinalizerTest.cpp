/*
 * Tests the "tubr" finalizer insert and its core. The chain is checked against a double-precision
 * reference, including while parameters glide. Other tests cover the three-band crossover's
 * reconstruction, linearity at low level, exact silence at zero output, glides after a loaded
 * state, meter hold and reset, sample-rate changes, a missing right channel, the limiter ceiling,
 * and bit-identical output across block sizes. Most tests drive an InsertUnderTest fixture,
 * setting the six parameters by index before running stereo noise in place.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "dsp/VQMFXTuberon.h"
#include "support/DspMeasure.h"
#include "support/FinalizerReference.h"
#include "support/InsertUnderTest.h"

using namespace tindrel::test;

namespace
{
constexpr double fs = 48000.0;
// Parameter indices in the order set() takes them; the rows given to setAll and the settings
// tables follow this order.
enum { pInput, pCompression, pOutput, pLow, pMid, pHigh };

struct FinalizerFixture : ::testing::Test
{
    InsertUnderTest<VQMFXTuberon> fin { "tubr", fs };

    void setAll (const float (&p)[6])
    {
        for (int i = 0; i < 6; ++i)
            fin.set (i, p[i]);
    }
};

// Noise under a level staircase from -60 dB to +12 dB, with silent stretches.
void staircaseNoise (std::vector<float>& left, std::vector<float>& right, int seed)
{
    left = whiteNoise (48000, (unsigned) seed);
    right = whiteNoise (48000, (unsigned) seed + 1);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // Step k = i / 2000 has level -60 + 3k dB, and every step with k % 7 == 6 is silent. For
        // example, i = 20000 gives k = 10 and -30 dB (about 0.0316), while k = 6, 13 and 20 give
        // zero.
        const float level = (i / 2000) % 7 == 6 ? 0.0f : (float) std::pow (10.0, (-60.0 + 3.0 * (double) (i / 2000)) / 20.0);
        left[i] *= level;
        // The right channel is scaled by 0.6 so a swap or mix of the two channels shows up as an
        // error.
        right[i] *= level * 0.6f;
    }
}
} // namespace

TEST_F (FinalizerFixture, MatchesTheDoublePrecisionReferenceSteadyAndGliding)
{
    const float settings[][6] = {
        { 0.5f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f },
        { 0.7f, 1.0f, 0.9f, 0.2f, 0.8f, 0.6f },
        { 0.3f, 0.5f, 0.6f, 1.0f, 0.0f, 1.0f },
        { 1.0f, 0.8f, 1.0f, 0.5f, 0.5f, 0.0f },
    };
    std::vector<float> left, right;
    staircaseNoise (left, right, 31);
    auto refLeft = left, refRight = right;
    ReferenceFinalizer reference;

    const float* current = settings[0];
    // Block sizes cycle through 137, 437 and 737. The parameter row changes every 12 blocks, so
    // glides start mid-stream. The reference gets the same current row over the same span of
    // samples.
    runBesideReference (*fin.effect, left, right,
                        [] (int block) { return 137 + 300 * (block % 3); },
                        [&] (int block, int) {
                            current = settings[(block / 12) % 4];
                            for (int i = 0; i < 6; ++i)
                                fin.set (i, current[i]);
                        },
                        [&] (size_t start, int n) {
                            float p[6];
                            // processBlock takes a mutable array, so the current row is copied
                            // into a local one.
                            std::copy_n (current, 6, p);
                            reference.processBlock (p, refLeft.data() + start, refRight.data() + start, n);
                        });
    EXPECT_LT (relativeErrorDb (left, refLeft), -100.0);
    EXPECT_LT (relativeErrorDb (right, refRight), -100.0);
    // With the input at -60 dB plus three per step, a peak above -6 dB shows the loud stretches
    // reached the limiters.
    EXPECT_GT (peakDb (left), -6.0);   // the loud end reached the limiters
}

TEST (FinalizerBandSplit, BandsSumToTheInputThreeSamplesLateAndSplitWhereTheyShould)
{
    auto bandResponse = [] (int which)
    {
        VQTuberon::Crossover split;
        split.setRate (48000);
        return impulseResponse ([&] (float x) {
            double b[3];
            split.split (x, b[0], b[1], b[2]);
            // An index of 3 returns the sum of all three bands instead of a single band.
            return which < 3 ? (float) b[which] : (float) (b[0] + b[1] + b[2]);
        }, 1 << 14);
    };
    const auto sum = bandResponse (3);
    // The bands must rebuild the input as an impulse at exactly sample 3, within 1e-7, with zero
    // everywhere else.
    for (size_t i = 0; i < sum.size(); ++i)
        ASSERT_NEAR (sum[i], i == 3 ? 1.0f : 0.0f, 1e-7f) << i;

    const auto low = bandResponse (0), mid = bandResponse (1), high = bandResponse (2);
    EXPECT_NEAR (magnitudeDbAt (low, 100.0, fs), 0.0, 0.2);
    EXPECT_LT (magnitudeDbAt (low, 15000.0, fs), -30.0);
    EXPECT_LT (magnitudeDbAt (high, 100.0, fs), -15.0);
    EXPECT_NEAR (magnitudeDbAt (high, 15000.0, fs), 0.0, 1.0);
    EXPECT_LT (magnitudeDbAt (mid, 100.0, fs), -10.0);
}

// Below every unit's threshold the chain is linear: half the input gives half the output.
TEST_F (FinalizerFixture, QuietSignalsPassLinearly)
{
    setAll ({ 0.5f, 0.3f, 1.0f, 0.7f, 0.4f, 0.6f });
    auto left = whiteNoise (9600, 41, 0.001), right = whiteNoise (9600, 42, 0.001);
    InsertUnderTest<VQMFXTuberon> other { "tubr", fs };
    for (int i = 0; i < 6; ++i)
        other.set (i, fin.host.parameter (i).getValue());
    std::vector<float> halfLeft (left), halfRight (right);
    for (auto* v : { &halfLeft, &halfRight })
        for (auto& x : *v)
            x *= 0.5f;
    // First let the glides from the construction values and the compression they cause die
    // away.
    for (auto* insert : { &fin, &other })
    {
        // 96000 samples is two seconds at 48 kHz, enough for the startup glides and any
        // compression they cause to settle.
        std::vector<float> silenceLeft (96000, 0.0f), silenceRight (96000, 0.0f);
        insert->run (silenceLeft, silenceRight);
    }
    fin.run (left, right);
    other.run (halfLeft, halfRight);
    // If the chain is linear, halving the full-level output must match the output of the halved
    // input. Only the left channel is compared.
    for (auto& x : left)
        x *= 0.5f;
    EXPECT_LT (relativeErrorDb (halfLeft, left), -80.0);
}

TEST_F (FinalizerFixture, OutputAtZeroIsExactSilenceAfterItsGlide)
{
    setAll ({ 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f });
    auto left = whiteNoise (2048, 51), right = whiteNoise (2048, 52);
    fin.run (left, right, 100);
    // At sample 100 the output gain is still gliding toward zero, so the signal has not yet
    // vanished. From sample 256 on, it must be exactly zero.
    EXPECT_NE (left[100], 0.0f);
    for (size_t i = 256; i < left.size(); ++i)
        ASSERT_TRUE (left[i] == 0.0f && right[i] == 0.0f) << i;

    // outputGainFor maps 1 to 0.999 and 0 to exactly 0.
    EXPECT_FLOAT_EQ (VQMFXTuberon::outputGainFor (1.0f), 0.999f);
    EXPECT_EQ (VQMFXTuberon::outputGainFor (0.0f), 0.0f);
    EXPECT_NEAR (VQMFXTuberon::driveFor (1.0f, 0.0f), 0.38904516f * 1.99f + 0.01f, 1e-5f);      // about 0.784
    EXPECT_NEAR (VQMFXTuberon::driveFor (1.0f, 1.0f), 4 * 0.38904516f * 1.99f + 0.01f, 1e-5f);  // about 3.107
}

TEST_F (FinalizerFixture, LoadedStateGlidesOverTheNext256Samples)
{
    std::vector<float> left (1024, 0.1f), right (1024, 0.1f);
    fin.run (left, right);
    juce::MemoryBlock stored;
    // The stored state is six little-endian floats, one per parameter in index order.
    for (float v : { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f })
        appendLittleEndianFloat (stored, v);
    juce::MemoryInputStream in (stored, false);
    fin.effect->loadState (in);

    const float target = VQMFXTuberon::outputGainFor (0.5f);
    // Loading does not jump: the output gain still stands at 0.999 until samples are processed.
    EXPECT_NEAR (fin.get().getCore().output.current, 0.999f, 1e-5f);
    std::vector<float> a (255, 0.1f), b (255, 0.1f);
    // After 255 samples the glide is still running; the 256th sample lands exactly on the target.
    fin.run (a, b, 100);
    EXPECT_TRUE (fin.get().getCore().output.isGliding());
    std::vector<float> c (1, 0.1f), d (1, 0.1f);
    fin.run (c, d);
    EXPECT_FALSE (fin.get().getCore().output.isGliding());
    EXPECT_NEAR (fin.get().getCore().output.current, target, 1e-6f);
}

TEST_F (FinalizerFixture, MetersHoldPeaksUntilRead)
{
    setAll ({ 0.75f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f });   // +12 dB in
    std::vector<float> left (512, 0.01f), right (512, -0.02f);
    left[7] = -0.25f;
    fin.run (left, right);
    float input, outLeft, outRight;
    fin.get().readAndResetMeters (input, outLeft, outRight);
    // The input meter holds the input peak of 0.25 after the +12 dB input gain, about 0.995.
    EXPECT_NEAR (input, 0.25f * std::pow (10.0f, 12.0f / 20.0f), 1e-5f);
    // The buffer was processed in place, so the left meter must equal the largest magnitude now in
    // left.
    EXPECT_FLOAT_EQ (outLeft, std::abs (*std::max_element (left.begin(), left.end(), [] (float x, float y) { return std::abs (x) < std::abs (y); })));
    EXPECT_GT (outRight, 0.0f);
    fin.get().readAndResetMeters (input, outLeft, outRight);
    // The first read reset the meters, so a second read gives all zeros.
    EXPECT_EQ (input + outLeft + outRight, 0.0f);

    fin.run (left, right);
    // resetMeters clears the held peaks without returning them.
    fin.get().resetMeters();
    fin.get().readAndResetMeters (input, outLeft, outRight);
    EXPECT_EQ (input + outLeft + outRight, 0.0f);
}

TEST (FinalizerCore, RateWithinOneHertzChangesNothingAndMissingRightChannelIsSilence)
{
    VQTuberon core (48000.0f);
    // A change of less than one hertz reports no change; a real change reports true.
    EXPECT_FALSE (core.setSampleRate (48000.9f));
    EXPECT_TRUE (core.setSampleRate (44100.0f));

    VQTuberon withNull (44100.0f), withZeros (44100.0f);
    auto in = whiteNoise (1000, 61, 0.5);
    std::vector<float> zeros (in.size(), 0.0f), a (in.size()), b (in.size()), bRight (in.size());
    // A null right input and output must give the same left output as a zero-filled right channel.
    withNull.process (in.data(), nullptr, a.data(), nullptr, (int) in.size());
    withZeros.process (in.data(), zeros.data(), b.data(), bRight.data(), (int) in.size());
    EXPECT_EQ (a, b);
}

// Whatever goes in, the master unit's limiter keeps the output at or under full scale.
TEST_F (FinalizerFixture, LimiterHoldsFullScale)
{
    setAll ({ 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f });
    // Noise at four times the unit level, with every parameter at its maximum, drives the chain
    // far past full scale.
    auto left = whiteNoise (24000, 71, 4.0), right = whiteNoise (24000, 72, 4.0);
    fin.run (left, right);
    EXPECT_LE (peakDb (left), 0.0);
    EXPECT_LE (peakDb (right), 0.0);
}

// The chunked paths go four (or two) samples at a time with the rest one by one: how the host
// cuts the signal into blocks must not change a single output bit, through the glides, the
// knees and the limiter.
TEST_F (FinalizerFixture, BlockSizesDoNotChangeTheOutput)
{
    InsertUnderTest<VQMFXTuberon> other { "tubr", fs };
    for (auto* insert : { &fin, &other })
        for (int i = 0; i < 6; ++i)
            insert->set (i, std::array<float, 6> { 0.7f, 1.0f, 0.9f, 0.2f, 0.8f, 0.6f }[(size_t) i]);
    std::vector<float> left, right;
    staircaseNoise (left, right, 81);
    auto otherLeft = left, otherRight = right;

    // One insert runs in 64-sample blocks; the other runs the uneven sizes below, with no
    // parameter changes and no reference.
    fin.run (left, right, 64);
    const int sizes[] = { 1, 3, 37, 130, 6, 513, 2, 61 };
    runBesideReference (*other.effect, otherLeft, otherRight,
                        [&] (int block) { return sizes[block % 8]; },
                        [] (int, int) {}, [] (size_t, int) {});
    // A peak between -6 and +0.1 dB shows the limiter was reached, so the comparison passes
    // through its busy path.
    EXPECT_LT (peakDb (left), 0.1);
    EXPECT_GT (peakDb (left), -6.0);
    // Exact equality is required, not closeness.
    EXPECT_TRUE (left == otherLeft);
    EXPECT_TRUE (right == otherRight);
}
