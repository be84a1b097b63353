/*
 * Exercises the single-amount distortion insert built through the factory. The fixture sets a type
 * and amount, prepares the effect, and pushes a mono signal through both channels, failing if the
 * two outputs differ. The tests measure each type's transfer curve at its band centre, the allpass
 * dry path at amount 0, exact silence after a tone, when a type change takes effect, the
 * eight-byte saved state and how it clamps broken values, stability at low host rates, real-time
 * behaviour, and sample agreement with a plain per-sample filter-bank model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "dsp/EffectFactory.h"
#include "dsp/VQMFXDistortion.h"
#include "effect_editors/VQMFXDistortionEditor.h"
#include "support/InsertTestProcessor.h"
#include "support/RealtimeGuard.h"
#include "support/StereoEffectRun.h"

using namespace tindrel::test;

namespace
{
// Sample rate for every test here except the low-rate one, which passes its own rate to setUp.
constexpr double fs = 48000.0;

struct DistortionFixture : ::testing::Test
{
    InsertTestProcessor host;
    // Built through the factory with a named insert block, so parameter names come out prefixed
    // with "Ch 2 Ins 1 ", as the first test checks.
    std::unique_ptr<VQMixerEffect> effect = createInsertEffect (makeEffectTypeCode ("dist"), host.insertBlock ("Ch 2 Ins 1 "), fs, 256, insertOnChannel);
    // Assumes the factory returned the distortion type; the first test asserts this before
    // anything else relies on it.
    VQMFXDistortion& dist() { return *dynamic_cast<VQMFXDistortion*> (effect.get()); }

    // Type and host-side amount are set before prepare. Tests call this again before each
    // measurement, so each one runs on a freshly prepared effect.
    void setUp (int type, float amount, double rate = fs)
    {
        dist().setDistortionType (type);
        host.parameter (0).setValueNotifyingHost (amount);
        effect->prepare (rate, 256);
    }

    // Mono through both channels; the channels must agree.
    std::vector<float> run (std::vector<float> signal)
    {
        // The right channel gets a copy, so any divergence between channels shows up as a mismatch
        // below; the left result is returned.
        auto right = signal;
        runStereo (*effect, signal, right);
        for (size_t i = 0; i < signal.size(); ++i)
            if (signal[i] != right[i])
                ADD_FAILURE() << "channels differ at " << i;
        return signal;
    }
};

// Geometric mean of a type's two corners, the middle of its band on a log scale; for type 0, with
// corners near 70 Hz and 1460 Hz, it is sqrt(70 × 1460) ≈ 320 Hz.
double geometricCentre (int type)
{
    const auto& row = VQMFXDistortion::distortionTypes[type];
    return std::sqrt ((double) VQMFXDistortion::lowCornerHz (row) * VQMFXDistortion::highCornerHz (row));
}

// Writes the low byte first whatever the host byte order, so expected blocks are little-endian on
// every platform.
void appendLittleEndian (juce::MemoryBlock& block, uint32_t bits)
{
    const uint8_t bytes[4] = { (uint8_t) bits, (uint8_t) (bits >> 8), (uint8_t) (bits >> 16), (uint8_t) (bits >> 24) };
    block.append (bytes, 4);
}

void appendFloat (juce::MemoryBlock& block, float value)
{
    uint32_t bits;
    // Copies the bits rather than casting the pointer, giving the float's exact bit pattern.
    std::memcpy (&bits, &value, 4);
    appendLittleEndian (block, bits);
}
} // namespace

// Parameter slot 1 is unused by this effect, so it keeps a generic name; the corner checks pin the
// frequency helpers for the first and last table rows.
TEST_F (DistortionFixture, TakesOneParameterAndStartsAsBassSat)
{
    ASSERT_NE (dynamic_cast<VQMFXDistortion*> (effect.get()), nullptr);
    EXPECT_EQ (effect->getNumParameters(), 1);
    EXPECT_EQ (host.parameter (0).getName (100), "Ch 2 Ins 1 DIST AMOUNT");
    EXPECT_FLOAT_EQ (host.parameter (0).getValue(), 0.5f);
    EXPECT_EQ (host.parameter (1).getName (100), "Ch 2 Ins 1 P 2");
    EXPECT_EQ (dist().getDistortionType(), 0);
    EXPECT_STREQ (VQMFXDistortion::distortionTypes[7].name, "FULLBAND DIST");
    EXPECT_NEAR (VQMFXDistortion::lowCornerHz (VQMFXDistortion::distortionTypes[0]), 70.0, 0.1);
    EXPECT_NEAR (VQMFXDistortion::highCornerHz (VQMFXDistortion::distortionTypes[0]), 1460.0, 1.0);
    EXPECT_NEAR (VQMFXDistortion::highCornerHz (VQMFXDistortion::distortionTypes[7]), 6723.0, 1.0);
    std::unique_ptr<VQMixerEffectEditor> editor (effect->createEditor());
    EXPECT_NE (dynamic_cast<VQMFXDistortionEditor*> (editor.get()), nullptr);
}

// The transfer curve of every type at full amount, at its band centre: linear at low levels,
// compressing above, never louder than the type's wet level allows, and louder in as louder out.
TEST_F (DistortionFixture, EveryTypeSaturatesTowardsItsWetLevel)
{
    // Levels are in dBFS and the amplitude is 10^(level/20), so -20 gives 0.1 and +12 about 3.98,
    // well past full scale.
    const double levelsDb[] = { -80.0, -70.0, -40.0, -20.0, -10.0, 0.0, 12.0 };
    for (int type = 0; type < VQMFXDistortion::numTypes; ++type)
    {
        SCOPED_TRACE (VQMFXDistortion::distortionTypes[type].name);
        const auto& row = VQMFXDistortion::distortionTypes[type];
        // Types with a drive range above 100 count as hard and must squeeze the fundamental
        // further at 0 dB.
        const bool hard = row.driveRange > 100.0f;
        const double f = geometricCentre (type);
        std::vector<double> gainDb;
        for (const auto level : levelsDb)
        {
            setUp (type, 1.0f);
            const auto out = run (sine (f, fs, 24000, std::pow (10.0, level / 20.0)));
            gainDb.push_back (gainToDb (toneAmplitude (out, 12000, f, fs)) - level);
            // The peak may exceed the type's wet level by at most 15%.
            EXPECT_LE (peakOf (out), row.wetLevel * 1.15f) << level;
            if (gainDb.size() > 1)
            {
                EXPECT_LE (gainDb.back(), gainDb[gainDb.size() - 2] + 0.05) << level; // never expands
            }
        }
        // Small signals pass linearly, amplified by the drive's slope at 0 (l / atan l) and the
        // wet level, less what the filters take at the centre.
        EXPECT_NEAR (gainDb[0], gainDb[1], 0.05);
        // At amount 1 the drive is range + 1. With a range of 9, l = 10 and l / atan l ≈ 10 /
        // 1.471 ≈ 6.8, about +16.6 dB before the wet level.
        const double l = 1.0 + row.driveRange;
        EXPECT_LT (gainDb[0], gainToDb (row.wetLevel * l / std::atan (l)) + 0.5);
        // The window is lopsided: up to 2 dB below the prediction for filter loss at the centre,
        // but only 0.5 dB above it.
        EXPECT_GT (gainDb[0], gainToDb (row.wetLevel * l / std::atan (l)) - 2.0);
        // At full scale the fundamental is squeezed by tens of dB for the hard types.
        EXPECT_GT (gainDb[0] - gainDb[5], hard ? 35.0 : 15.0);
    }
}

// At amount 0 only the allpass dry path sounds: flat in magnitude at every type's corners.
TEST_F (DistortionFixture, NoAmountIsAnAllpass)
{
    for (int type = 0; type < VQMFXDistortion::numTypes; ++type)
    {
        setUp (type, 0.0f);
        // An impulse response of 16384 samples, about a third of a second at 48 kHz.
        const auto ir = run (impulseResponse ([] (float x) { return x; }, 1 << 14));
        const auto& row = VQMFXDistortion::distortionTypes[type];
        // Probes below, at and above the band: 30 Hz, both corners and 12 kHz, each within 0.01 dB
        // of unity.
        for (const double f : { 30.0, (double) VQMFXDistortion::lowCornerHz (row), (double) VQMFXDistortion::highCornerHz (row), 12000.0 })
            EXPECT_NEAR (magnitudeDbAt (ir, f, fs), 0.0, 0.01) << type << " at " << f;
        EXPECT_GT (std::abs (ir[0] - 1.0f), 0.01f); // not a plain wire
    }
}

TEST_F (DistortionFixture, SilenceStaysExactlySilent)
{
    setUp (7, 1.0f);
    // A loud tone first fills the filters with state, so the silent run tests that the output dies
    // out to exact zero rather than a tiny residue.
    run (sine (1000.0, fs, 4800, 0.9));
    auto out = run (std::vector<float> (48000, 0.0f));
    EXPECT_EQ (peakOf (out, 24000), 0.0f);
}

// A type change lands at the next block; amount changes glide, state loads jump.
TEST_F (DistortionFixture, TypeChangesAtTheNextBlock)
{
    setUp (1, 1.0f);
    const double f = 8000.0; // far above the bass types' band, inside the treble ones
    auto before = run (sine (f, fs, 12000, 0.5));
    dist().setDistortionType (4);
    auto after = run (sine (f, fs, 12000, 0.5));
    // Type 1's output at 8 kHz must be at least 20 dB below type 4's; the type set between the
    // runs takes effect without another prepare.
    EXPECT_GT (gainToDb (toneAmplitude (after, 6000, f, fs)) - gainToDb (toneAmplitude (before, 6000, f, fs)), 20.0);
}

TEST_F (DistortionFixture, StateIsAmountThenTypeAndBrokenTypesAreClamped)
{
    // Layout: the amount as a 4-byte float, then the type as a 4-byte integer, both little-endian;
    // 0.75 and 5 give exactly eight bytes.
    host.parameter (0).setValueNotifyingHost (0.75f);
    dist().setDistortionType (5);
    juce::MemoryOutputStream saved;
    effect->saveState (saved);
    juce::MemoryBlock expected;
    appendFloat (expected, 0.75f);
    appendLittleEndian (expected, 5);
    EXPECT_EQ (saved.getMemoryBlock(), expected);

    // Each case stores an amount and a type, then exposes only the first bytes to the loader to
    // mimic a truncated state.
    struct Case { float amount; int32_t type; int bytes; float expectedAmount; int expectedType; };
    // Out-of-range types clamp into 0..7, a NaN amount falls back to the 0.5 default, an amount of
    // 3 clamps to 1, and whatever is cut off reads as 0.
    const Case cases[] = {
        { 0.25f, 3, 8, 0.25f, 3 },
        { 0.25f, 8, 8, 0.25f, 7 },
        { 0.25f, -1, 8, 0.25f, 0 },
        { 0.25f, 0x7fffffff, 8, 0.25f, 7 },
        { std::nanf (""), 2, 8, 0.5f, 2 },
        { 3.0f, 2, 8, 1.0f, 2 },
        { 0.25f, 6, 4, 0.25f, 0 },  // type missing: reads 0
        { 0.25f, 6, 0, 0.0f, 0 },   // empty: both read 0
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock stored;
        appendFloat (stored, c.amount);
        appendLittleEndian (stored, (uint32_t) c.type);
        // The stream length is cut to c.bytes even though eight bytes were written, so 4 drops the
        // type and 0 drops both values.
        juce::MemoryInputStream in (stored.getData(), (size_t) c.bytes, false);
        effect->loadState (in);
        EXPECT_FLOAT_EQ (host.parameter (0).getValue(), c.expectedAmount) << c.type;
        EXPECT_EQ (dist().getDistortionType(), c.expectedType) << c.type;
    }
    // The setter clamps too: 99 becomes the last type, 7.
    dist().setDistortionType (99);
    EXPECT_EQ (dist().getDistortionType(), 7);
}

// Below 44.1 kHz the highest corners would pass half the sample rate; the filters stay stable.
TEST_F (DistortionFixture, StaysStableAtLowHostRates)
{
    // At 8 kHz half the sample rate is only 4 kHz, below corners the table designs for full-rate
    // use.
    for (const double rate : { 22050.0, 16000.0, 8000.0 })
    {
        setUp (6, 1.0f, rate);
        auto out = run (whiteNoise (16000, 5, 0.5));
        // Any non-finite sample, or one of magnitude 2 or more, fails at once and reports the
        // rate.
        for (const float y : out)
            ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 2.0f) << rate;
    }
}

TEST_F (DistortionFixture, ProcessNeverAllocatesOrWaits)
{
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    // The guard is created after the buffer, so the buffer's own allocation is not counted.
    RealtimeGuard guard;
    for (int i = 0; i < 4; ++i)
    {
        // Across the four blocks the amount steps through 0, 0.25, 0.5 and 0.75 and the type
        // through 0, 2, 4 and 6, so glides and type switches both run under the guard.
        host.parameter (0).setValue ((float) i / 4.0f);
        dist().setDistortionType (i * 2);
        effect->process (512, buffer, 120.0);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.blockingCalls(), 0);
}

// The vector kernel against a plain reference: nine framework filters per channel stepped one
// sample at a time and the library arctangent, with the amount moving between blocks.
TEST_F (DistortionFixture, MatchesThePlainFilterBankReference)
{
    // Plain model of the effect. Per channel, filters 0–2 form the wet path: a highpass at the low
    // corner, a lowpass at the high corner, then a lowpass at twice the high corner after the
    // saturator. Filters 3–5 and 6–8 are two identical allpass chains at the same corners and Qs,
    // giving the a and d terms of the mix.
    struct Reference
    {
        juce::IIRFilter f[9][2];
        // The mix reached at the end of the previous block; process glides from it to the new
        // target.
        float mix = 0.0f;

        void design (const VQMFXDistortion::TypeRow& row, double rate)
        {
            const double low = VQMFXDistortion::lowCornerHz (row), high = VQMFXDistortion::highCornerHz (row);
            // (double) 0.2f gives the float-rounded Q, about 0.2000000030, rather than the exact
            // double 0.2.
            const juce::IIRCoefficients c[9] = {
                juce::IIRCoefficients::makeHighPass (rate, low, 0.5), juce::IIRCoefficients::makeLowPass (rate, high, 1.0),
                juce::IIRCoefficients::makeLowPass (rate, 2.0 * high, (double) 0.2f),
                juce::IIRCoefficients::makeAllPass (rate, low, 0.5), juce::IIRCoefficients::makeAllPass (rate, high, 1.0),
                juce::IIRCoefficients::makeAllPass (rate, 2.0 * high, (double) 0.2f),
                juce::IIRCoefficients::makeAllPass (rate, low, 0.5), juce::IIRCoefficients::makeAllPass (rate, high, 1.0),
                juce::IIRCoefficients::makeAllPass (rate, 2.0 * high, (double) 0.2f) };
            for (int p = 0; p < 9; ++p)
                for (auto& filter : f[p])
                    filter.setCoefficients (c[p]);
        }

        void process (const VQMFXDistortion::TypeRow& row, float amount, float* const* channels, int n)
        {
            // The mix target follows the amount through the row's mix curve. The drive below uses
            // its own curve and is not glided within a block.
            const float target = std::pow (amount, row.mixCurve);
            const float step = (target - mix) / (float) n;
            const float l = std::pow (amount, row.driveCurve) * row.driveRange + 1.0f;
            for (int i = 0; i < n; ++i)
            {
                // Linear ramp from the old mix, with the last sample set exactly to the target so
                // rounding in the repeated adds can't drift; from 0.1 to 0.5 over 64 samples the
                // step is 0.00625.
                const float b = (i == n - 1) ? target : (mix += step);
                for (int c = 0; c < 2; ++c)
                {
                    const float x = channels[c][i];
                    auto s = [&] (int p, float v) { return f[p][c].processSingleSampleRaw (v); };
                    // Highpass, then lowpass, then the drive into atan divided by atan l so an
                    // input of 1 maps to 1, then the second lowpass.
                    const float w = s (2, std::atan (s (1, s (0, x)) * l) / std::atan (l));
                    const float a = s (5, s (4, s (3, x)));
                    const float d = s (8, s (7, s (6, x)));
                    // Expands to (1-b)d + b(1-b)a + b²·wet·w. At b = 0 only the dry allpass d
                    // sounds and at b = 1 only the wet signal; at b = 0.5 it is 0.5d + 0.25a +
                    // 0.25·wet·w.
                    channels[c][i] = (1.0f - b) * d + ((1.0f - b) * a + w * row.wetLevel * b) * b;
                }
            }
            mix = target;
        }
    };

    const int type = 3;
    const auto& row = VQMFXDistortion::distortionTypes[type];
    setUp (type, 0.2f);
    Reference reference;
    // Starts the model's mix at the value that amount 0.2 maps to, the amount setUp prepared the
    // effect with, so the model does not glide in block 0.
    reference.mix = std::pow (0.2f, row.mixCurve);
    reference.design (row, fs);

    // Forty 64-sample blocks, with different noise on each channel so crossed channel states would
    // show.
    const auto left = whiteNoise (64 * 40, 8, 0.8);
    const auto right = whiteNoise (64 * 40, 9, 0.3);
    juce::AudioBuffer<float> ours (2, 64), theirs (2, 64);
    double worst = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        // Amount 0.2 for blocks 0–9, 0.9 for blocks 10–24 and 0.55 after, giving two glides in
        // opposite directions.
        const float amount = block < 10 ? 0.2f : (block < 25 ? 0.9f : 0.55f);
        host.parameter (0).setValueNotifyingHost (amount);
        for (auto* b : { &ours, &theirs })
        {
            b->copyFrom (0, 0, left.data() + block * 64, 64);
            b->copyFrom (1, 0, right.data() + block * 64, 64);
        }
        effect->process (64, ours, 120.0);
        reference.process (row, amount, theirs.getArrayOfWritePointers(), 64);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                worst = std::max (worst, (double) std::abs (ours.getSample (c, i) - theirs.getSample (c, i)));
    }
    // The worst absolute difference over all 5120 samples (2 channels × 2560) must stay under
    // 2e-5.
    EXPECT_LT (worst, 2e-5);
}
