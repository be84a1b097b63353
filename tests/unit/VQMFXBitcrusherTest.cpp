/*
 * Unit tests for the bitcrusher insert effect, built through the effect factory from its type code
 * inside InsertTestProcessor, which supplies the named parameters. Each test sets plain values
 * through the parameters' own ranges, calls prepare again, and runs one signal on both channels
 * with runStereo. Outputs are measured rather than compared with a model: distinct levels are
 * counted for bit depth, runs of equal samples for rate reduction, and tone amplitudes for the
 * filter. Further tests cover names and defaults, mix, level and saturation, the one-block glide,
 * the 28-byte state, stability at a low host rate, real-time behaviour and the filter cross-fade.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <set>

#include "dsp/EffectFactory.h"
#include "dsp/VQMFXBitcrusher.h"
#include "effect_editors/VQMFXBitcrusherEditor.h"
#include "support/InsertTestProcessor.h"
#include "support/RealtimeGuard.h"
#include "support/StereoEffectRun.h"

using namespace tindrel::test;

namespace
{
constexpr double fs = 44100.0;
using Row = VQMFXBitcrusher::Row;

struct BitcrusherFixture : ::testing::Test
{
    InsertTestProcessor host;
    // The effect is built from type code "bcrs" with parameter name prefix "Bus 1 Ins 2 ", for
    // 256-sample blocks at 44.1 kHz.
    std::unique_ptr<VQMixerEffect> effect = createInsertEffect (makeEffectTypeCode ("bcrs"), host.insertBlock ("Bus 1 Ins 2 "), fs, 256, insertOnBus);

    // Plain values set through the parameters' own ranges; the effect starts from them.
    void set (Row row, float plain)
    {
        // The cast to a ranged parameter lets convertTo0to1 map the plain value (bits, hertz,
        // decibels) to the normalised value the parameter stores.
        auto& p = dynamic_cast<juce::RangedAudioParameter&> (host.parameter (row));
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    // Without this call, a change glides in over the next block, as
    // ControlChangesGlideOverOneBlock relies on; with it, tests can read settled output from the
    // first sample.
    void settle() { effect->prepare (fs, 256); }

    std::vector<float> run (std::vector<float> signal, std::vector<float>* rightOut = nullptr)
    {
        // Both channels get the same signal; the left output is returned, and the right is copied
        // out only when asked for.
        auto right = signal;
        runStereo (*effect, signal, right);
        if (rightOut != nullptr)
            *rightOut = right;
        return signal;
    }

    // Lengths of the runs of equal consecutive samples, the first and last left out.
    static std::vector<int> holdLengths (const std::vector<float>& y)
    {
        // A run is stored only when the value changes, so the last run is never pushed, and the
        // first is erased; only runs with a change on each side are measured. For {a, a, b, b, b,
        // c} the runs pushed are 2 and 3, and only 3 is returned.
        std::vector<int> runs;
        int length = 1;
        for (size_t i = 1; i < y.size(); ++i)
        {
            if (y[i] == y[i - 1])
                ++length;
            else
            {
                runs.push_back (length);
                length = 1;
            }
        }
        if (! runs.empty())
            runs.erase (runs.begin());
        return runs;
    }
};

std::vector<float> rampSignal (int length, float from, float to)
{
    std::vector<float> v ((size_t) length);
    // The first sample is exactly "from" and the last exactly "to", so a slow ramp visits each
    // quantisation level many times.
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = from + (to - from) * (float) i / (float) (length - 1);
    return v;
}
} // namespace

TEST_F (BitcrusherFixture, TakesSevenParametersWithTheirCurves)
{
    // The host lists an eighth parameter, but the effect takes seven; the eighth carries the plain
    // "P 8" name.
    EXPECT_EQ (effect->getNumParameters(), 7);
    EXPECT_EQ (host.parameter (0).getName (100), "Bus 1 Ins 2 BITC Jitter");
    EXPECT_EQ (host.parameter (6).getName (100), "Bus 1 Ins 2 BITC Filter");
    EXPECT_EQ (host.parameter (7).getName (100), "Bus 1 Ins 2 P 8");
    // The default sample rate is 44100 on a 250 to 96000 Hz range with a fourth-root skew. The
    // default bit depth of 8 on a 3 to 24-bit range with a square-root skew reads sqrt(5/21). Mix
    // defaults to the top of its range and level to the middle.
    EXPECT_NEAR (host.parameter (Row::sampleRateRow).getValue(), std::pow ((44100.0 - 250.0) / 95750.0, 0.25), 1e-6);
    EXPECT_NEAR (host.parameter (Row::bitDepthRow).getValue(), std::sqrt (5.0 / 21.0), 1e-6);
    EXPECT_FLOAT_EQ (host.parameter (Row::mixRow).getValue(), 1.0f);
    EXPECT_FLOAT_EQ (host.parameter (Row::levelRow).getValue(), 0.5f);
    // quantisationSteps takes the normalised bit-depth value and gives the steps per unit of
    // amplitude; the output step is its reciprocal, as the next test checks.
    EXPECT_NEAR (VQMFXBitcrusher::quantisationSteps (0.0f), 6.3, 0.05);
    EXPECT_NEAR (VQMFXBitcrusher::quantisationSteps (std::sqrt (5.0f / 21.0f)), 478.0, 1.0);
    EXPECT_NEAR (VQMFXBitcrusher::quantisationSteps (1.0f), 8388609.5, 1e-6);
    std::unique_ptr<VQMixerEffectEditor> editor (effect->createEditor());
    EXPECT_NE (dynamic_cast<VQMFXBitcrusherEditor*> (editor.get()), nullptr);
}

// A slow ramp across full scale comes out in as many evenly spaced levels as the bit depth
// allows: the output is counted, not computed.
TEST_F (BitcrusherFixture, BitDepthSetsTheNumberOfOutputLevels)
{
    struct Case { float bits; int minLevels; int maxLevels; };
    // A full-scale ramp spans 2 units, so roughly twice the steps per unit, plus one, distinct
    // levels appear: at 3 bits, about 6.3 steps per unit give 13 to 15 levels.
    const Case cases[] = { { 3.0f, 13, 15 }, { 4.0f, 29, 31 }, { 6.0f, 176, 180 }, { 8.0f, 955, 960 } };
    for (const auto& c : cases)
    {
        set (Row::bitDepthRow, c.bits);
        settle();
        const auto out = run (rampSignal (200000, -1.0f, 1.0f));
        const std::set<float> levels (out.begin(), out.end());
        EXPECT_GE ((int) levels.size(), c.minLevels) << c.bits;
        EXPECT_LE ((int) levels.size(), c.maxLevels) << c.bits;
        // The step is taken between the second and third lowest levels and compared with the
        // topmost step. It is then checked against 1 / quantisationSteps.
        const float stepSize = *std::next (levels.begin(), 2) - *std::next (levels.begin(), 1);
        EXPECT_NEAR (*std::prev (levels.end()) - *std::prev (levels.end(), 2), stepSize, stepSize * 1e-3f) << c.bits;
        EXPECT_NEAR (stepSize, 1.0 / VQMFXBitcrusher::quantisationSteps (host.parameter (Row::bitDepthRow).getValue()), 1e-5) << c.bits;
    }
}

// Positive values round up, negative ones towards 0, and a whisper below the flush level is
// silence at coarse depths instead of a whole step.
TEST_F (BitcrusherFixture, QuantisationRoundsUpAndKeepsSilenceSilent)
{
    // At 3 bits, q is about 6.3. 0.01 * q = 0.063 rounds up to 1 step, giving 1/q, while -0.01
    // gives ceil(-0.063) = 0. 0.5 * q = 3.15 becomes 4 steps, about 0.635, and -0.5 gives -3
    // steps, about -0.476.
    set (Row::bitDepthRow, 3.0f);
    settle();
    const double q = VQMFXBitcrusher::quantisationSteps (0.0f);
    const auto out = run ({ 0.01f, -0.01f, 0.0000005f, -0.0000005f, 0.5f, -0.5f });
    EXPECT_NEAR (out[0], 1.0 / q, 1e-6);
    EXPECT_EQ (out[1], 0.0f);
    EXPECT_EQ (out[2], 0.0f);
    EXPECT_EQ (out[3], 0.0f);
    EXPECT_NEAR (out[4], std::ceil (0.5 * q) / q, 1e-6);
    EXPECT_NEAR (out[5], std::ceil (-0.5 * q) / q, 1e-6);
}

// The held samples last sample rate / reduced rate samples; jitter cuts holds short at random.
TEST_F (BitcrusherFixture, SampleRateReductionHoldsSamples)
{
    set (Row::bitDepthRow, 24.0f);
    struct Case { float rate; double expectedHold; };
    // 24 bits keeps neighbouring ramp samples distinct, so every run of equal samples is a hold.
    // The expected hold is 44100 / rate: 4410 Hz gives 10, and 250 Hz gives 176.4, so holds of 176
    // or 177. Rates at or above the host rate hold each sample once.
    for (const auto& c : { Case { 44100.0f, 1.0 }, Case { 96000.0f, 1.0 }, Case { 4410.0f, 10.0 }, Case { 250.0f, 176.4 } })
    {
        set (Row::sampleRateRow, c.rate);
        settle();
        const auto holds = holdLengths (run (rampSignal (44100, -0.9f, 0.9f)));
        ASSERT_GT (holds.size(), 10u);
        const double mean = std::accumulate (holds.begin(), holds.end(), 0.0) / (double) holds.size();
        EXPECT_NEAR (mean, c.expectedHold, c.expectedHold * 0.01) << c.rate;
        for (const int h : holds)
            ASSERT_LE (std::abs (h - c.expectedHold), 1.0) << c.rate;
    }

    set (Row::sampleRateRow, 4410.0f);
    // Full jitter at 4410 Hz ends holds early at random: the mean drops below 8 but stays above 3,
    // no hold exceeds the nominal 10 by more than 1, and some last 2 samples or fewer.
    set (Row::jitterRow, 1.0f);
    settle();
    const auto holds = holdLengths (run (rampSignal (44100, -0.9f, 0.9f)));
    const double mean = std::accumulate (holds.begin(), holds.end(), 0.0) / (double) holds.size();
    EXPECT_LT (mean, 8.0);
    EXPECT_GT (mean, 3.0);
    EXPECT_LE (*std::max_element (holds.begin(), holds.end()), 11);
    EXPECT_LE (*std::min_element (holds.begin(), holds.end()), 2);
}

// The smoothing filter sits at half the reduced rate: it passes tones well below and removes
// the held steps' images above.
TEST_F (BitcrusherFixture, FilterSmoothsAtHalfTheReducedRate)
{
    set (Row::bitDepthRow, 24.0f);
    // A 4000 Hz reduced rate puts the filter at 2000 Hz, well above the 300 Hz tone, which should
    // keep its 0.5 amplitude.
    set (Row::sampleRateRow, 4000.0f);
    set (Row::filterRow, 1.0f);
    settle();
    const auto low = run (sine (300.0, fs, 22050, 0.5));
    EXPECT_NEAR (toneAmplitude (low, 11025, 300.0, fs), 0.5, 0.05);
    // The held steps mirror 300 Hz to 4000 - 300 Hz; the filter takes that image down.
    const double filteredImage = toneAmplitude (low, 11025, 3700.0, fs);
    // The same run with the filter off gives the reference; the filtered image must lie more than
    // 8 dB below it.
    set (Row::filterRow, 0.0f);
    settle();
    const auto unfiltered = run (sine (300.0, fs, 22050, 0.5));
    EXPECT_LT (gainToDb (filteredImage), gainToDb (toneAmplitude (unfiltered, 11025, 3700.0, fs)) - 8.0);
}

// Mix 0 is the input times the output gain whatever else is set; saturation 0 leaves the curve
// linear.
TEST_F (BitcrusherFixture, MixAndLevelAndSaturation)
{
    const auto input = whiteNoise (4096, 11, 0.7);
    // Mix 0 with coarse bits, a 1000 Hz rate and full saturation still passes the input, scaled
    // only by the -6 dB level, about 0.501 times.
    set (Row::mixRow, 0.0f);
    set (Row::levelRow, -6.0f);
    set (Row::bitDepthRow, 3.0f);
    set (Row::sampleRateRow, 1000.0f);
    set (Row::saturationRow, 1.0f);
    settle();
    const auto dry = run (input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (dry[i], input[i] * std::pow (10.0f, -6.0f / 20.0f), 1e-6f) << i;

    // Mix 1 at 24 bits, with a 96000 Hz rate above the host's, 0 dB and no saturation: the wet
    // path is expected to match the input within 3e-7.
    set (Row::mixRow, 1.0f);
    set (Row::levelRow, 0.0f);
    set (Row::bitDepthRow, 24.0f);
    set (Row::sampleRateRow, 96000.0f);
    set (Row::saturationRow, 0.0f);
    settle();
    const auto clean = run (input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (clean[i], input[i], 3e-7f) << i;

    // Full saturation raises quiet parts: |x|^0.4.
    set (Row::saturationRow, 1.0f);
    settle();
    // 0.01^0.4 is about 0.158 and keeps its sign; 1 stays 1.
    const auto saturated = run ({ 0.01f, -0.01f, 1.0f });
    EXPECT_NEAR (saturated[0], std::pow (0.01f, 0.4f), 1e-4f);
    EXPECT_NEAR (saturated[1], -std::pow (0.01f, 0.4f), 1e-4f);
    EXPECT_NEAR (saturated[2], 1.0f, 1e-5f);
}

// Switching the filter on cross-fades over one block rather than stepping.
TEST_F (BitcrusherFixture, ControlChangesGlideOverOneBlock)
{
    set (Row::bitDepthRow, 24.0f);
    set (Row::levelRow, 0.0f);
    settle();
    // A first block settles the output at 0.5. The level then changes without settle, so the gain
    // moves over the next 256 samples from 0 dB towards -24 dB (0.0631 times): part way at sample
    // 128, and about 0.0315 by sample 300.
    run (std::vector<float> (256, 0.5f));
    set (Row::levelRow, -24.0f);
    const auto out = run (std::vector<float> (512, 0.5f));
    EXPECT_NEAR (out[0], 0.5f, 0.01f);
    EXPECT_LT (out[128], 0.45f);
    EXPECT_GT (out[128], 0.1f);
    EXPECT_NEAR (out[300], 0.5f * std::pow (10.0f, -24.0f / 20.0f), 1e-4f);
}

TEST_F (BitcrusherFixture, StateIsSevenNormalisedValues)
{
    // Row r is given (r + 1) / 8, which is exact in binary, so the stored floats can be compared
    // with EXPECT_EQ.
    for (int r = 0; r < 7; ++r)
        host.parameter (r).setValueNotifyingHost ((float) (r + 1) / 8.0f);
    juce::MemoryOutputStream saved;
    effect->saveState (saved);
    ASSERT_EQ (saved.getDataSize(), 28u);
    for (int r = 0; r < 7; ++r)
    {
        const auto* bytes = static_cast<const uint8_t*> (saved.getData()) + r * 4;
        // Bytes are assembled least significant first, so the check reads the state as
        // little-endian floats whatever the host's order.
        const uint32_t bits = (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) | ((uint32_t) bytes[3] << 24);
        float value;
        std::memcpy (&value, &bits, 4);
        EXPECT_EQ (value, (float) (r + 1) / 8.0f) << r;
    }

    // Only five floats are stored. The NaN restores row 1's default, -3 and 2 are clamped to 0 and
    // 1, and 0.25 is kept; rows 5 and 6, absent from the stream, read as 0.
    const float stored[5] = { 0.5f, std::nanf (""), -3.0f, 2.0f, 0.25f };
    juce::MemoryInputStream in (stored, sizeof (stored), false); // the test machine is little-endian
    effect->loadState (in);
    const float expected[7] = { 0.5f, host.parameter (1).getDefaultValue(), 0.0f, 1.0f, 0.25f, 0.0f, 0.0f };
    for (int r = 0; r < 7; ++r)
        EXPECT_FLOAT_EQ (host.parameter (r).getValue(), expected[r]) << r;
}

TEST_F (BitcrusherFixture, StaysStableWhereTheReducedRateMeetsHalfALowHostRate)
{
    // The first prepare at 32 kHz comes before the settings and the second after them, so the
    // effect is built with a 96000 Hz reduced rate whose half lies far above the host's 16 kHz
    // Nyquist. Noise through it must stay finite and below 4.
    effect->prepare (32000.0, 256);
    set (Row::sampleRateRow, 96000.0f);
    set (Row::filterRow, 1.0f);
    effect->prepare (32000.0, 256);
    const auto out = run (whiteNoise (32000, 2, 0.5));
    for (const float y : out)
        ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 4.0f);
}

TEST_F (BitcrusherFixture, ProcessNeverAllocatesOrWaits)
{
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    RealtimeGuard guard;
    for (int i = 0; i < 4; ++i)
    {
        // Each block sets every parameter to one of 0, 1/3, 2/3 or 1, so process meets parameter
        // changes while the guard counts allocations and blocking calls.
        for (int r = 0; r < 7; ++r)
            host.parameter (r).setValue ((float) ((i + r) % 4) / 3.0f);
        effect->process (512, buffer, 120.0);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.blockingCalls(), 0);
}

// Switching the filter on cross-fades from the held steps to the filtered signal over the next
// block: the output there lies between the filter-off and filter-on outputs, moving linearly.
TEST_F (BitcrusherFixture, FilterSwitchCrossFadesOverOneBlock)
{
    // Each of the three runs feeds the same 768-sample sine: 256 samples with the first filter
    // setting, then 512 with the second. The runs are off throughout, on throughout, and switched
    // on from the second block.
    const auto input = sine (440.0, fs, 768, 0.8);
    auto runWith = [&] (float filterFirst, float filterLater)
    {
        set (Row::bitDepthRow, 24.0f);
        set (Row::sampleRateRow, 3000.0f);
        set (Row::filterRow, filterFirst);
        settle();
        std::vector<float> first (input.begin(), input.begin() + 256), later (input.begin() + 256, input.end());
        first = run (first);
        set (Row::filterRow, filterLater);
        later = run (later);
        first.insert (first.end(), later.begin(), later.end());
        return first;
    };
    const auto off = runWith (0.0f, 0.0f);
    const auto on = runWith (1.0f, 1.0f);
    const auto switched = runWith (0.0f, 1.0f);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ (switched[i], off[i]) << i;
    for (size_t i = 256; i < 512; ++i)
    {
        // The weight f runs from 1/256 at sample 256 to 1 at sample 511, so the cross-fade reaches
        // the filtered path by the block's end, and the third block must match "on".
        const float f = (float) (i - 255) / 256.0f;
        ASSERT_NEAR (switched[i], off[i] + f * (on[i] - off[i]), 1e-5f) << i;
    }
    for (size_t i = 512; i < 768; ++i)
        ASSERT_NEAR (switched[i], on[i], 1e-6f) << i;
    float largestDifference = 0.0f;
    for (size_t i = 256; i < 512; ++i)
        largestDifference = std::max (largestDifference, std::abs (on[i] - off[i]));
    EXPECT_GT (largestDifference, 0.05f); // the two paths really differ
}
