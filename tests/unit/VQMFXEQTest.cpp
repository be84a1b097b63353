/*
 * Tests the twelve-parameter equaliser insert built by the factory. The fixture prepares it once
 * at the defaults and feeds a mono signal through both channels in blocks, checking the channels
 * stay bit-identical. Tests cover parameter names and normalised defaults, the three-sample delay
 * at defaults, full gain and the editor's magnitude readout, the bypass flag, the saved state and
 * its repair of broken values, state loads without a glide, and real-time behaviour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "dsp/EffectFactory.h"
#include "dsp/VQMFXEQ.h"
#include "effect_editors/VQMFXEQEditor.h"
#include "support/InsertTestProcessor.h"
#include "support/DspMeasure.h"
#include "support/RealtimeGuard.h"

using namespace tindrel::test;

namespace
{
constexpr double fs = 48000.0;

struct EqFixture : ::testing::Test
{
    InsertTestProcessor host;
    std::unique_ptr<VQMixerEffect> effect = createInsertEffect (makeEffectTypeCode ("eq01"), host.insertBlock ("Ch 1 Ins 1 "), fs, 256, insertOnChannel);
    VQMFXEQ& eq() { return *dynamic_cast<VQMFXEQ*> (effect.get()); }

    // The factory prepares before it sets the defaults, so the first block would glide to them;
    // the mixer's own prepare starts the tests from the defaults.
    EqFixture() { effect->prepare (fs, 256); }

    // Splits the signal into blocks of up to block samples, and the last one may be shorter: 1000
    // samples at 256 run as 256, 256, 256 and 232.
    std::vector<float> runMono (std::vector<float> signal, int block = 256)
    {
        juce::AudioBuffer<float> buffer (2, block);
        for (size_t start = 0; start < signal.size(); start += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, signal.size() - start);
            buffer.copyFrom (0, 0, signal.data() + start, n);
            buffer.copyFrom (1, 0, signal.data() + start, n);
            effect->process (n, buffer, 120.0);
            // memcmp compares the two channels bit for bit, stricter than a float comparison.
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), buffer.getReadPointer (1), (size_t) n * sizeof (float)), 0);
            // The left channel is written back over the input copy, which is then returned.
            std::copy_n (buffer.getReadPointer (0), n, signal.data() + start);
        }
        return signal;
    }
};

// Builds the little-endian bytes of the float's bit pattern independently of the effect's own
// writer.
void appendFloat (juce::MemoryBlock& block, float value)
{
    uint32_t bits;
    std::memcpy (&bits, &value, 4);
    const uint8_t bytes[4] = { (uint8_t) bits, (uint8_t) (bits >> 8), (uint8_t) (bits >> 16), (uint8_t) (bits >> 24) };
    block.append (bytes, 4);
}
} // namespace

TEST_F (EqFixture, TakesOverAllTwelveParametersWithItsRowsAndDefaults)
{
    ASSERT_NE (dynamic_cast<VQMFXEQ*> (effect.get()), nullptr);
    EXPECT_EQ (effect->getNumParameters(), 12);
    EXPECT_EQ (host.parameter (0).getName (100), "Ch 1 Ins 1 EQ LS Freq");
    EXPECT_EQ (host.parameter (11).getName (100), "Ch 1 Ins 1 EQ HS Q");
    // Frequency rows normalise 40 Hz to 15000 Hz through a fourth root, so the 100 Hz default is
    // (60/14960)^0.25 ≈ 0.252.
    EXPECT_NEAR (host.parameter (0).getValue(), std::pow ((100.0f - 40.0f) / 14960.0f, 0.25f), 1e-6f);
    // The gain row's default sits at the middle of its range.
    EXPECT_NEAR (host.parameter (4).getValue(), 0.5f, 1e-6f);
    // Q rows normalise from 0.2 upward through a square root, so the 1.5 default gives sqrt(1.3/4)
    // ≈ 0.570.
    EXPECT_NEAR (host.parameter (5).getValue(), std::sqrt ((1.5f - 0.2f) / 4.0f), 1e-6f);
    std::unique_ptr<VQMixerEffectEditor> editor (effect->createEditor());
    EXPECT_NE (dynamic_cast<VQMFXEQEditor*> (editor.get()), nullptr);
}

TEST_F (EqFixture, DefaultsPassTheSignalDelayedByThreeSamples)
{
    const auto noise = whiteNoise (4096, 3);
    const auto out = runMono (noise);
    // Each output is compared with the input three samples earlier; the first three outputs are
    // not checked.
    for (size_t i = 3; i < noise.size(); ++i)
        ASSERT_NEAR (out[i], noise[i - 3], 1e-5f) << i;
}

// Host value 1.0 on a gain row is +24 dB, twice what the row displays; the editor's curve
// follows the running coefficients.
TEST_F (EqFixture, FullGainIsTwentyFourDecibelsAndTheDisplayFollows)
{
    // Before any block has run there are no coefficients, and the readout is exactly 0.
    EXPECT_EQ (eq().getMagnitudeAt (500.0f), 0.0f); // nothing designed yet
    host.parameter (4).setValueNotifyingHost (1.0f);
    // 512 samples of silence let the gain glide to its new value before the impulse is measured.
    runMono (std::vector<float> (512, 0.0f));
    const auto ir = runMono (impulseResponse ([] (float x) { return x; }, 1 << 15));
    EXPECT_NEAR (magnitudeDbAt (ir, 500.0, fs), 24.0, 0.1);
    // 24 dB is about 15.85 times in amplitude; the readout and the measured response must each be
    // within 0.1 dB of it.
    EXPECT_NEAR (gainToDb (eq().getMagnitudeAt (500.0f)), 24.0, 0.1);
}

TEST_F (EqFixture, BypassFlagFollowsTheMixersCalls)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 5, 1.0f);
    EXPECT_FALSE (eq().isBypassed());
    // Bypassed blocks leave the buffer untouched and set the flag; the next normal block clears
    // it.
    effect->processBypassed (64, buffer, 120.0);
    effect->processBypassed (64, buffer, 120.0);
    EXPECT_TRUE (eq().isBypassed());
    EXPECT_EQ (buffer.getSample (0, 5), 1.0f);
    effect->process (64, buffer, 120.0);
    EXPECT_FALSE (eq().isBypassed());
}

// The stored form against bytes written independently, and a table of broken stored values.
TEST_F (EqFixture, StateIsTwelveLittleEndianNormalisedValues)
{
    // Values i/16 are exact in binary, so the saved bytes can be compared exactly.
    for (int i = 0; i < 12; ++i)
        host.parameter (i).setValueNotifyingHost ((float) i / 16.0f);
    juce::MemoryOutputStream saved;
    effect->saveState (saved);
    juce::MemoryBlock expected;
    for (int i = 0; i < 12; ++i)
        appendFloat (expected, (float) i / 16.0f);
    EXPECT_EQ (saved.getMemoryBlock(), expected);

    juce::MemoryBlock stored;
    // NaN and infinity fall back to the row's default, 7 clamps to 1 and -1 to 0; the last two
    // entries are never written.
    const float values[12] = { 0.25f, std::nanf (""), 7.0f, -1.0f, INFINITY, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f };
    for (int i = 0; i < 10; ++i) // two short: those read 0
        appendFloat (stored, values[i]);
    juce::MemoryInputStream in (stored, false);
    effect->loadState (in);
    const float loaded[12] = { 0.25f, 0.5f /* default */, 1.0f, 0.0f, 0.5f /* default */, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.0f };
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ (host.parameter (i).getValue(), loaded[i]) << i;
}

// A loaded state is in force from the first sample: no glide from the old settings.
TEST_F (EqFixture, LoadedStateAppliesWithoutAGlide)
{
    // A first run at the defaults leaves settled old settings that a glide would start from.
    runMono (std::vector<float> (512, 1.0f));
    juce::MemoryBlock stored;
    for (int i = 0; i < 12; ++i)
        appendFloat (stored, i == 0 ? 1.0f : (i == 1 ? 1.0f : host.parameter (i).getValue())); // 15 kHz low shelf, +24 dB
    juce::MemoryInputStream in (stored, false);
    effect->loadState (in);
    const auto out = runMono (std::vector<float> (256, 1.0f));
    // 10^(24/20) ≈ 15.85, and sample 32 of the first block after loading must already be close to
    // it.
    EXPECT_NEAR (out[32], std::pow (10.0, 24.0 / 20.0), 0.3);
}

TEST_F (EqFixture, ProcessNeverAllocatesOrLocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    // Parameter changes on every block and a bypassed block all run inside the real-time check.
    EXPECT_REALTIME_SAFE ({
        for (int i = 0; i < 4; ++i)
        {
            host.parameter (7).setValue ((float) i / 4.0f);
            effect->process (512, buffer, 120.0);
        }
        effect->processBypassed (512, buffer, 120.0);
    });
}
