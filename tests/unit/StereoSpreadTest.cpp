/*
 * Checks the stereo spread insert effect through a test host: its five parameters, their names and
 * defaults, and that neutral settings leave the signal flat and one sample late. It also checks
 * that a set band delays one channel against the other by a measured amount, that only set bands
 * spread a mono input, and that stored state loads with broken values mended. The fixture creates
 * the effect on a main insert and writes parameters through the host before preparing the effect.
 * It runs whole signals through the effect in 512-sample blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "dsp/EffectFactory.h"
#include "dsp/VQMFXStereo.h"
#include "effect_editors/VQMFXStereoSpreadEditor.h"
#include "support/DspMeasure.h"
#include "support/InsertTestProcessor.h"
#include "support/StereoEffectRun.h"

using namespace tindrel::test;

namespace
{
constexpr double fs = 44100.0;
constexpr int block = 512;
constexpr int amountParam = 4;

using Stereo = StereoSignal;

struct SpreadFixture : ::testing::Test
{
    InsertTestProcessor host;
    // The effect is built for each test from the host's insert block; the name checks below show
    // that its parameters carry the block's name as a prefix.
    std::unique_ptr<VQMixerEffect> effect = createInsertEffect (makeEffectTypeCode ("sprd"), host.insertBlock ("Main Ins 1 "), fs, block, insertOnMain);

    // Parameters are set by index through the host, in normalised 0..1 units.
    void set (int parameter, float normalised) { host.parameter (parameter).setValueNotifyingHost (normalised); }

    // Band settings -1..1 and the amount, in force from the first sample.
    void setBands (std::array<float, 4> bands, float amount)
    {
        for (int k = 0; k < 4; ++k)
            set (k, 0.5f + 0.5f * bands[(size_t) k]);
        set (amountParam, amount);
        // prepare runs after all five writes, so each call starts processing with every value in
        // place, including each case of a loop.
        effect->prepare (fs, block);
    }

    // Feeds the whole signal through in 512-sample blocks and returns both output channels.
    Stereo run (Stereo signal) { return processInBlocks (*effect, std::move (signal), block); }
};

// Noise made of many sines between lo and hi Hz with random phases: its cross-correlation has
// one sharp peak, and it sits inside one band of the spread.
std::vector<float> bandNoise (double lo, double hi, int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * juce::MathConstants<double>::pi);
    std::vector<float> out ((size_t) length);
    // Partials are spaced evenly from lo to hi: partial p is at lo + (hi - lo) * p / 299, so p = 0
    // is lo and p = 299 is hi.
    const int partials = 300;
    for (int p = 0; p < partials; ++p)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * (lo + (hi - lo) * p / (partials - 1)) / fs;
        // The fixed seed gives the same phases, and so the same noise, on every run.
        const double ph = phase (random);
        // Each partial is scaled by 1/sqrt(300), so 300 partials with unrelated phases sum to an
        // RMS near that of one unit sine, about 0.707.
        for (int i = 0; i < length; ++i)
            out[(size_t) i] += (float) (std::sin (w * i + ph) / std::sqrt ((double) partials));
    }
    return out;
}
} // namespace

TEST_F (SpreadFixture, TakesFiveParametersWithItsRowsAndDefaults)
{
    // Four band settings at indices 0 to 3, and the amount at index 4 as in amountParam.
    EXPECT_EQ (effect->getNumParameters(), 5);
    EXPECT_EQ (host.parameter (0).getName (100), "Main Ins 1 STEREO Band 1");
    EXPECT_EQ (host.parameter (4).getName (100), "Main Ins 1 STEREO Amount");
    // Band 1 sits at 0.5, the centre of its -1..1 range, and the amount defaults to 0.4.
    const float defaults[5] = { 0.5f, 0.85f, 0.15f, 0.65f, 0.4f };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (host.parameter (i).getValue(), defaults[i], 1e-6f) << i;
    std::unique_ptr<VQMixerEffectEditor> editor (effect->createEditor());
    // The editor the effect creates must be the spread editor type.
    EXPECT_NE (dynamic_cast<VQMFXStereoSpreadEditor*> (editor.get()), nullptr);
}

// With nothing to spread both channels are the input one sample late through the crossovers'
// all-pass: a flat magnitude at every frequency.
TEST_F (SpreadFixture, NeutralSettingsAreFlatAndOneSampleLate)
{
    // Both cases leave nothing to spread: either all bands are 0 with full amount, or the bands
    // are set but the amount is 0.
    const struct { std::array<float, 4> bands; float amount; } cases[] = {
        { { 0.0f, 0.0f, 0.0f, 0.0f }, 1.0f },
        { { 1.0f, -0.5f, 0.7f, -1.0f }, 0.0f },
    };
    for (const auto& c : cases)
    {
        setBands (c.bands, c.amount);
        // A 32768-sample unit impulse, so the output is the impulse response.
        std::vector<float> pulse (1 << 15);
        pulse[0] = 1.0f;
        const auto ir = run ({ pulse, pulse });
        // The first output sample is exactly 0 because the response starts one sample late.
        EXPECT_EQ (ir.left[0], 0.0f);
        EXPECT_EQ (ir.left, ir.right);
        // Each probe frequency must be within 0.05 dB of unity.
        for (const double f : { 40.0, 300.0, 1000.0, 2500.0, 5000.0, 9000.0, 18000.0 })
            EXPECT_NEAR (magnitudeDbAt (ir.left, f, fs), 0.0, 0.05) << f;
    }
}

// Band 2 (300-2500 Hz) at +1 with full amount delays the left channel's band by 25 ms
// (1102.5 samples at 44.1 kHz); at -1 it delays the right one.
TEST_F (SpreadFixture, ABandsSettingDelaysOneChannelAgainstTheOther)
{
    // Noise from 700 to 1700 Hz lies well inside band 2, so the whole signal takes that band's
    // delay.
    const auto noise = bandNoise (700.0, 1700.0, 32768, 13);
    for (const float setting : { 1.0f, -1.0f })
    {
        setBands ({ 0.0f, setting, 0.0f, 0.0f }, 1.0f);
        const auto out = run ({ noise, noise });
        const auto& lagging = setting > 0 ? out.left : out.right;
        const auto& leading = setting > 0 ? out.right : out.left;
        // 25 ms at 44.1 kHz is 0.025 * 44100 = 1102.5 samples; the search spans 2000 samples of
        // lag, and the 0.5 tolerance allows for the half sample.
        EXPECT_NEAR (delayByCrossCorrelation (leading, lagging, 2000), 1102.5, 0.5) << setting;
    }
}

// A mono input differs between the channels only in the bands whose setting is not 0.
TEST_F (SpreadFixture, MonoInputSpreadsOnlyTheSetBands)
{
    // Only band 4 is set, at +1.
    setBands ({ 0.0f, 0.0f, 0.0f, 1.0f }, 1.0f);
    // Noise from 500 to 2000 Hz falls in band 2, which is at 0, so the channels should match here.
    const auto low = bandNoise (500.0, 2000.0, 16384, 14);
    auto out = run ({ low, low });
    std::vector<float> difference (out.left.size());
    for (size_t i = 0; i < difference.size(); ++i)
        difference[i] = out.left[i] - out.right[i];
    // Skipping the first 4096 samples leaves the settled part, where the difference must stay
    // below -50 dB.
    EXPECT_LT (rmsDb (std::vector<float> (difference.begin() + 4096, difference.end())), -50.0);

    // Noise from 8000 to 12000 Hz is expected to be spread, so here the difference stays above -10
    // dB.
    const auto high = bandNoise (8000.0, 12000.0, 16384, 15);
    out = run ({ high, high });
    // difference keeps its size from the first run, since both inputs are 16384 samples long.
    for (size_t i = 0; i < difference.size(); ++i)
        difference[i] = out.left[i] - out.right[i];
    EXPECT_GT (rmsDb (std::vector<float> (difference.begin() + 4096, difference.end())), -10.0);
}

TEST_F (SpreadFixture, StateRoundTripsAndBrokenValuesBecomeDefaults)
{
    // Four floats are written where the state holds five.
    juce::MemoryOutputStream stored;
    for (const float v : { 0.1f, std::nanf (""), 2.0f, -1.0f })   // one short
        stored.writeFloat (v);
    juce::MemoryInputStream in (stored.getData(), stored.getDataSize(), false);
    effect->loadState (in);
    // 0.1 is kept and NaN becomes the Band 2 default of 0.85. 2.0 and -1.0 clamp to 1 and 0, and
    // the missing fifth value is expected as 0 rather than its default of 0.4.
    const float expected[5] = { 0.1f, 0.85f, 1.0f, 0.0f, 0.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (host.parameter (i).getValue(), expected[i]) << i;

    juce::MemoryOutputStream saved;
    effect->saveState (saved);
    // Five floats of four bytes each make 20 bytes, written in parameter order as the loop below
    // reads them back.
    ASSERT_EQ (saved.getDataSize(), 20u);
    juce::MemoryInputStream again (saved.getData(), saved.getDataSize(), false);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (again.readFloat(), expected[i]) << i;
}
