#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "dsp/EffectFactory.h"
#include "dsp/MFXDelay.h"
#include "effect_editors/MFXDelayEditor.h"
#include "support/DspMeasure.h"
#include "support/InsertTestProcessor.h"
#include "support/StereoEffectRun.h"

using namespace tindrel::test;

namespace
{
constexpr int block = 512;

enum { timeParam, noteParam, dividerParam, syncParam, feedbackParam, filterTypeParam, filterFreqParam, mixParam, stereoParam };

using Stereo = StereoSignal;

struct DelayFixture : ::testing::Test
{
    double fs = 44100.0;
    InsertTestProcessor host;
    std::unique_ptr<VQMixerEffect> effect;
    double bpm = 120.0;

    DelayFixture() { create (44100.0); }

    void create (double rate)
    {
        effect.reset();
        fs = rate;
        effect = createInsertEffect (makeEffectTypeCode ("dly1"), host.insertBlock ("Ch 1 Ins 1 "), fs, block, insertOnChannel);
        // An open filter shows the echo's first sample; no feedback keeps one echo.
        set (filterFreqParam, 1.0f);
        set (feedbackParam, 0.0f);
    }

    MFXDelay& delay() { return *dynamic_cast<MFXDelay*> (effect.get()); }
    void set (int parameter, float normalised) { host.parameter (parameter).setValueNotifyingHost (normalised); }

    Stereo run (Stereo signal) { return processInBlocks (*effect, std::move (signal), block, bpm); }
    static Stereo impulse (int length, float left = 1.0f, float right = 1.0f) { return Stereo::impulse (length, left, right); }

    // Lets the 200 ms time glide and the 10 ms glides finish.
    void settle() { run (impulse ((int) fs / 2, 0.0f, 0.0f)); }
};

// Index of the first sample after the first whose magnitude exceeds the threshold.
int firstEcho (const std::vector<float>& v, float threshold = 1e-4f)
{
    for (size_t i = 1; i < v.size(); ++i)
        if (std::abs (v[i]) > threshold)
            return (int) i;
    return -1;
}

float peakAfter (const std::vector<float>& v, size_t start)
{
    float p = 0.0f;
    for (size_t i = start; i < v.size(); ++i)
        p = std::max (p, std::abs (v[i]));
    return p;
}
} // namespace

TEST_F (DelayFixture, TakesNineParametersWithItsRowsAndDefaults)
{
    EXPECT_EQ (effect->getNumParameters(), 9);
    EXPECT_EQ (host.parameter (0).getName (100), "Ch 1 Ins 1 DLY Time");
    EXPECT_EQ (host.parameter (8).getName (100), "Ch 1 Ins 1 DLY Stereo");
    EXPECT_EQ (host.parameter (9).getName (100), "Ch 1 Ins 1 P 10");
    EXPECT_FLOAT_EQ (host.parameter (timeParam).getDefaultValue(), 0.25f);
    EXPECT_NEAR (host.parameter (filterFreqParam).getDefaultValue(), std::pow (920.0f / 19920.0f, 0.25f), 1e-6f);
    EXPECT_FLOAT_EQ (host.parameter (mixParam).getDefaultValue(), 0.5f);
    std::unique_ptr<VQMixerEffectEditor> editor (effect->createEditor());
    EXPECT_NE (dynamic_cast<MFXDelayEditor*> (editor.get()), nullptr);

    InsertTestProcessor busHost;
    auto onBus = createInsertEffect (makeEffectTypeCode ("dly1"), busHost.insertBlock (""), 44100.0, block, insertOnBus);
    EXPECT_FLOAT_EQ (busHost.parameter (mixParam).getValue(), 1.0f);
}

// Synced echoes land on the exact sample of the note length at the tempo.
TEST_F (DelayFixture, SyncedEchoLandsOnTheNoteLength)
{
    struct Case { int note; int divider; double bpm; int samples; };
    const Case cases[] = {
        { 0, 0, 120.0, 22050 },   // 1/4 at 120: 0.5 s
        { 0, 1, 120.0, 33075 },   // dotted 1/4: 0.75 s
        { 0, 2, 120.0, 14700 },   // tuplet 1/4: 1/3 s
        { 0, 1, 60.0, 66150 },    // dotted 1/4 at 60: 1.5 s
        { 2, 2, 120.0, 3675 },    // 1/16 tuplet: 1/12 s
        { 1, 1, 120.0, 16537 },   // dotted 1/8: 16537.5 samples, half on each neighbour
        { 3, 0, 0.0, 330750 },    // no tempo is taken as 1 BPM: 1/32 lasts 7.5 s, clamped below
    };
    for (const auto& c : cases)
    {
        create (44100.0);   // an empty ring: no echo of an earlier case
        set (syncParam, 1.0f);
        set (noteParam, (float) c.note / 3.0f);
        set (dividerParam, (float) c.divider / 2.0f);
        bpm = c.bpm;
        settle();
        const int expected = std::min (c.samples, delay().getRingSize() - 2);
        const auto out = run (impulse (expected + 1000));
        EXPECT_EQ (firstEcho (out.left), expected) << c.note << " " << c.divider << " " << c.bpm;
        EXPECT_EQ (firstEcho (out.right), expected);
    }
}

// The ring holds two seconds at every rate: the longest free time is no shorter at 192 kHz.
TEST_F (DelayFixture, LongestFreeTimeFitsTheRingAtEveryRate)
{
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        create (rate);
        const int size = delay().getRingSize();
        EXPECT_EQ (size & (size - 1), 0) << rate;
        EXPECT_GE (size, (int) std::ceil (2.0 * rate) + 2) << rate;
    }
    set (timeParam, 1.0f);
    settle();
    const auto out = run (impulse (384000 + 100));
    EXPECT_EQ (firstEcho (out.left), 384000);
}

TEST_F (DelayFixture, FullFeedbackStaysBounded)
{
    set (feedbackParam, 1.0f);
    set (timeParam, 0.01f);
    settle();
    auto loud = whiteNoise (44100, 9, 8.0);
    loud.resize (44100 * 4);
    const auto out = run ({ loud, loud });
    const float peak = peakAfter (out.left, 44100);
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 2.0f);
    EXPECT_GT (rms (out.left.data() + 44100 * 3, 44100), 0.05);   // the echo keeps going
}

TEST_F (DelayFixture, EchoTailSurvivesPrepare)
{
    settle();
    auto first = run (impulse (10000));
    effect->prepare (fs, block);
    const auto rest = run (impulse (20000, 0.0f, 0.0f));
    EXPECT_EQ (firstEcho (rest.left), 22050 - 10000);
}

TEST_F (DelayFixture, StereoAndMixShapeTheEcho)
{
    // Stereo 0 swaps the echo: a hard-left input echoes on the right only. Mix 1 drops the dry.
    set (stereoParam, 0.0f);
    set (mixParam, 1.0f);
    effect->prepare (fs, block);
    settle();
    auto out = run (impulse (30000, 1.0f, 0.0f));
    EXPECT_EQ (out.left[0], 0.0f);
    EXPECT_EQ (peakAfter (out.left, 0), 0.0f);
    EXPECT_EQ (firstEcho (out.right), 22050);

    // Mix 0 is the dry input exactly.
    set (mixParam, 0.0f);
    settle();
    const Stereo in { whiteNoise (30000, 10), whiteNoise (30000, 11) };
    out = run (in);
    EXPECT_EQ (out.left, in.left);
    EXPECT_EQ (out.right, in.right);
}

// At rates below 40 kHz the top of the filter range lies above Nyquist: the echo must stay a
// filtered echo, not a blown-up design.
TEST_F (DelayFixture, FilterAtTheTopOfItsRangeStaysStableAtLowRates)
{
    for (const float type : { 0.0f, 1.0f })
    {
        create (32000.0);
        set (filterTypeParam, type);
        set (mixParam, 1.0f);
        set (feedbackParam, 0.5f);
        effect->prepare (fs, block);
        auto noise = whiteNoise (32000, 17, 0.5);
        noise.resize (32000 * 3);
        const auto out = run ({ noise, noise });
        const float peak = peakAfter (out.left, 0);
        EXPECT_TRUE (std::isfinite (peak)) << type;
        EXPECT_LT (peak, 2.0f) << type;
        EXPECT_GT (rms (out.left.data() + 16000, 16000), 0.01) << type;
    }
}

// The default 1000 Hz low-pass is audible in the echo right after creation.
TEST_F (DelayFixture, DefaultFilterDarkensTheEcho)
{
    set (filterFreqParam, host.parameter (filterFreqParam).getDefaultValue());
    set (mixParam, 1.0f);
    effect->prepare (fs, block);
    auto noise = whiteNoise (32768, 12, 0.1);   // below the saturator's bend
    noise.resize (32768 + 22050);
    const auto out = run ({ noise, noise });
    std::vector<float> echo (out.left.begin() + 22050, out.left.end());
    std::vector<float> dry (noise.begin(), noise.begin() + 32768);
    echo.resize (32768);
    const auto echoSpectrum = magnitudeSpectrum (echo, 15), drySpectrum = magnitudeSpectrum (dry, 15);
    auto band = [] (const std::vector<double>& s, double lo, double hi)
    {
        double e = 0.0;
        for (size_t k = (size_t) (lo / 44100.0 * 32768); k < (size_t) (hi / 44100.0 * 32768); ++k)
            e += s[k] * s[k];
        return e;
    };
    EXPECT_NEAR (10.0 * std::log10 (band (echoSpectrum, 100, 500) / band (drySpectrum, 100, 500)), 0.0, 1.5);
    EXPECT_LT (10.0 * std::log10 (band (echoSpectrum, 8000, 12000) / band (drySpectrum, 8000, 12000)), -30.0);
}

// Stored values come from files and hosts: broken ones must not reach the note tables, and a
// short stream is completed with the defaults.
TEST_F (DelayFixture, BrokenOrShortStatesLoadSafely)
{
    juce::MemoryOutputStream stored;
    for (const float v : { 0.5f, std::nanf (""), INFINITY, 1.0f, -3.0f })
        stored.writeFloat (v);
    juce::MemoryInputStream in (stored.getData(), stored.getDataSize(), false);
    effect->loadState (in);

    const float expected[9] = { 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                host.parameter (filterFreqParam).getDefaultValue(), 0.5f, 1.0f };
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ (host.parameter (i).getValue(), expected[i]) << i;
    EXPECT_FLOAT_EQ (delay().getDelayTime (120.0), 0.5f);   // synced 1/4 at 120

    juce::MemoryOutputStream saved;
    effect->saveState (saved);
    ASSERT_EQ (saved.getDataSize(), 36u);
    const auto* bytes = static_cast<const uint8_t*> (saved.getData());
    for (int i = 0; i < 9; ++i)
    {
        uint32_t bits = (uint32_t) bytes[4 * i] | ((uint32_t) bytes[4 * i + 1] << 8) | ((uint32_t) bytes[4 * i + 2] << 16) | ((uint32_t) bytes[4 * i + 3] << 24);
        float value;
        std::memcpy (&value, &bits, 4);
        EXPECT_EQ (value, expected[i]) << i;
    }
}
