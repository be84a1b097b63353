#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dsp/EffectFactory.h"
#include "dsp/MFXReverb.h"
#include "effect_editors/MFXReverbEditor.h"
#include "support/DspMeasure.h"
#include "support/InsertTestProcessor.h"
#include "support/StereoEffectRun.h"

using namespace tindrel::test;

namespace
{
constexpr double fs = 44100.0;
constexpr int block = 512;

enum { decayParam, widthParam, erLrParam, mixParam, typeParam };

using Stereo = StereoSignal;

struct ReverbFixture : ::testing::Test
{
    InsertTestProcessor host;
    std::unique_ptr<VQMixerEffect> effect = createInsertEffect (makeEffectTypeCode ("rvrb"), host.insertBlock ("Ch 1 Ins 1 "), fs, block, insertOnChannel);
    MFXReverb& reverb() { return *dynamic_cast<MFXReverb*> (effect.get()); }

    void set (int parameter, float normalised) { host.parameter (parameter).setValueNotifyingHost (normalised); }
    void setDecaySeconds (float seconds) { set (decayParam, (seconds - 0.1f) / 4.9f); }

    Stereo run (Stereo signal) { return processInBlocks (*effect, std::move (signal), block); }
    Stereo silence (int n) { return run (Stereo::silence (n)); }

    // Lets the preset's glides and the pre-delay's crossfade finish.
    void settle() { silence (16384); }
};

float floatFromLittleEndian (const uint8_t* p)
{
    const uint32_t bits = (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
    float f;
    std::memcpy (&f, &bits, 4);
    return f;
}

double energy (const std::vector<float>& v)
{
    double e = 0.0;
    for (auto x : v)
        e += (double) x * x;
    return e;
}
} // namespace

// The six embedded types, as the decimals they were written down with: every stored float must
// be the single-precision number nearest to its decimal.
TEST (ReverbTypePresets, AreTheStoredDecimalsExactly)
{
    const char* decimals[6][26] = {
    { "0.011111111", "0", "0.75", "0.0349606", "0.12820515", "0.58461475", "0", "0.75", "0.18269138", "0.1923077", "0.42307717", "0.014744389", "0.7678155", "0.83249956", "0.86837447", "0.17875007", "0.30037498", "0.5", "0.39249995", "1", "1", "0", "0.81757796", "0.011434681", "0.018181741", "0" },
    { "0.044366427", "0", "0.75", "0.10258443", "0.12820515", "0.35384536", "0", "0.5", "0.019802926", "0.1923077", "0.6282056", "0.017835518", "0.5166025", "0.6862496", "0.71087444", "0.17875007", "0.30037498", "1", "0.34749997", "1", "0.59624994", "0", "0.81757796", "0.011434681", "0.018181741", "0" },
    { "0.011111111", "0", "0.75", "0.04234213", "0.1538463", "0.6871788", "0", "0.5", "0.08079645", "0.038461566", "0.6923083", "0.017835466", "1", "0.5962496", "0.86837447", "0.17875007", "0.09787496", "0", "0.39249995", "1", "1", "0", "0.81757796", "0.011434681", "0.018181741", "0" },
    { "0.027222224", "0", "0.25", "0.006827474", "0.24358988", "0.15384616", "0", "0.75", "0.025683153", "0.14102565", "0.71794933", "0.023559574", "0.76781434", "0.9437501", "0.77625024", "0.16750008", "0.089999996", "0", "0.38124964", "1", "1", "0", "0.81757796", "0.011434681", "0.018181741", "0" },
    { "0.027222224", "0", "0.5", "0.011101259", "0.25641057", "0.37179473", "0", "0.5", "0.031160386", "0.06410265", "0.7051291", "0.031346485", "0.51660156", "0.6849998", "0.8887502", "0.16750008", "0.089999996", "0", "0.48249996", "1", "0.32500005", "0", "0.81757796", "0.011434681", "0.018181741", "0" },
    { "0.005", "0", "0.75", "0.003200523", "0.6538465", "0.6358964", "0", "0.5", "0.07829045", "0.038461566", "0.69230825", "0.031346474", "0.40959975", "0.8099999", "0.86837447", "0.17875007", "0.09787496", "0", "0.415", "1", "0.6512498", "0", "0.81757796", "0.011434681", "0.018181741", "0" },
    };
    const int32_t flags[6] = { 1, 0, 0, 0, 0, 1 };

    for (int p = 0; p < 6; ++p)
    {
        int size = 0;
        const auto* bytes = static_cast<const uint8_t*> (getReverbTypePreset (p, size));
        ASSERT_EQ (size, 108);
        for (int r = 0; r < 26; ++r)
        {
            const float expected = std::strtof (decimals[p][r], nullptr);
            const float stored = floatFromLittleEndian (bytes + 4 * r);
            EXPECT_EQ (std::memcmp (&stored, &expected, 4), 0) << "preset " << p << " row " << r;
        }
        const auto* w = bytes + 104;
        EXPECT_EQ ((int32_t) (w[0] | (w[1] << 8) | (w[2] << 16) | (w[3] << 24)), flags[p]) << p;
    }

    int size = 0;
    EXPECT_EQ (getReverbTypePreset (6, size), getReverbTypePreset (0, size));
    EXPECT_EQ (getReverbTypePreset (-1, size), getReverbTypePreset (0, size));
}

TEST_F (ReverbFixture, TakesFiveParametersWithItsRowsAndDefaults)
{
    ASSERT_NE (dynamic_cast<MFXReverb*> (effect.get()), nullptr);
    EXPECT_EQ (effect->getNumParameters(), 5);
    const char* names[] = { "VERB Decay", "VERB Width", "VERB ER/LR", "VERB Mix", "VERB Type" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (host.parameter (i).getName (100), juce::String ("Ch 1 Ins 1 ") + names[i]);
    EXPECT_EQ (host.parameter (5).getName (100), "Ch 1 Ins 1 P 6");
    EXPECT_NEAR (host.parameter (decayParam).getValue(), 1.1f / 4.9f, 1e-6f);
    EXPECT_FLOAT_EQ (host.parameter (mixParam).getValue(), 0.3f);
    EXPECT_FLOAT_EQ (host.parameter (typeParam).getValue(), 0.0f);
    std::unique_ptr<VQMixerEffectEditor> editor (effect->createEditor());
    EXPECT_NE (dynamic_cast<MFXReverbEditor*> (editor.get()), nullptr);

    // On a send bus the reverb is fed by sends and starts fully wet.
    InsertTestProcessor busHost;
    auto onBus = createInsertEffect (makeEffectTypeCode ("rvrb"), busHost.insertBlock ("Bus 1 Ins 1 "), fs, block, insertOnBus);
    EXPECT_FLOAT_EQ (busHost.parameter (mixParam).getValue(), 1.0f);
}

// Reverberation time from the backward-integrated energy of the late response.
TEST_F (ReverbFixture, DecayTimeFollowsTheDecaySetting)
{
    set (mixParam, 1.0f);
    set (erLrParam, 1.0f);
    for (const float seconds : { 0.6f, 1.5f, 3.0f })
    {
        setDecaySeconds (seconds);
        effect->prepare (fs, block);
        settle();
        const int length = (int) (fs * seconds * 1.6);
        const auto ir = run (Stereo::impulse (length));
        EXPECT_NEAR (decayTimeSeconds (ir.left, fs) / seconds, 1.0, 0.15) << seconds;
        EXPECT_NEAR (decayTimeSeconds (ir.right, fs) / seconds, 1.0, 0.15) << seconds;
    }
}

TEST_F (ReverbFixture, WidthZeroGivesIdenticalChannels)
{
    set (mixParam, 1.0f);
    set (widthParam, 0.0f);
    const auto out = run ({ whiteNoise (8192, 1), whiteNoise (8192, 2) });
    ASSERT_GT (rms (out.left.data() + 4096, 4096), 1e-3);
    for (size_t i = 256; i < out.left.size(); ++i)
        ASSERT_EQ (out.left[i], out.right[i]) << i;
}

TEST_F (ReverbFixture, MixZeroPassesTheInputUntouched)
{
    set (mixParam, 0.0f);
    const Stereo in { whiteNoise (8192, 3), whiteNoise (8192, 4) };
    const auto out = run (in);
    EXPECT_EQ (out.left, in.left);
    EXPECT_EQ (out.right, in.right);
}

// Choosing a preset of another reverb type clears every line: silence until new input.
// Re-selecting the current preset keeps the tail.
TEST_F (ReverbFixture, ATypeChangeSilencesTheTail)
{
    struct Case { float typeValue; int preset; int engineType; bool cutsTail; };
    const Case cases[] = {
        { 0.0f, 0, 1, false },  // "Normal" again
        { 0.2f, 1, 2, true },   // "Dark"
        { 0.4f, 2, 0, true },   // "Bright"
    };
    set (mixParam, 1.0f);
    for (const auto& c : cases)
    {
        set (typeParam, 0.0f);
        silence (block);
        run ({ whiteNoise (4096, 5), whiteNoise (4096, 6) });
        set (typeParam, c.typeValue);
        const auto tail = silence (4096);
        EXPECT_EQ (reverb().getTypePresetIndex(), c.preset);
        EXPECT_EQ (reverb().getEngine().getCurrentType(), c.engineType);
        EXPECT_EQ (energy (tail.left) + energy (tail.right) == 0.0, c.cutsTail) << c.preset;
    }
}

TEST_F (ReverbFixture, TypeParameterRoundsToTheNearestPreset)
{
    const struct { float value; int preset; } cases[] = { { 0.6f, 3 }, { 1.0f, 5 }, { 0.29f, 1 }, { 0.31f, 2 } };
    for (const auto& c : cases)
    {
        set (typeParam, c.value);
        silence (64);
        EXPECT_EQ (reverb().getTypePresetIndex(), c.preset) << c.value;
    }
}

// A host block longer than the engine's staging buffer gives what shorter blocks give.
TEST_F (ReverbFixture, BlocksLongerThanTheStagingBufferMatchShortBlocks)
{
    InsertTestProcessor otherHost;
    auto other = createInsertEffect (makeEffectTypeCode ("rvrb"), otherHost.insertBlock (""), fs, block, insertOnChannel);
    settle();
    processInBlocks (*other, Stereo::silence (16384), block);

    const int length = ReverbEngine::stagingFrames + 20000;
    const Stereo in { whiteNoise (length, 7), whiteNoise (length, 8) };
    const auto expected = run (in);

    juce::AudioBuffer<float> whole (2, length);
    whole.copyFrom (0, 0, in.left.data(), length);
    whole.copyFrom (1, 0, in.right.data(), length);
    other->process (length, whole, 120.0);
    for (int i = 0; i < length; i += 997)
    {
        ASSERT_EQ (whole.getSample (0, i), expected.left[(size_t) i]) << i;
        ASSERT_EQ (whole.getSample (1, i), expected.right[(size_t) i]) << i;
    }
}

// After a sample-rate change the EQs are designed for the new rate: a reverb that ran at
// 44.1 kHz and was prepared again at 96 kHz sounds like one made at 96 kHz. The early
// reflections alone (ER/LR 0) pass the pre-EQ and none of the free-running modulation.
TEST (ReverbRateChange, RedesignsTheEqualisersForTheNewRate)
{
    InsertTestProcessor hostA, hostB;
    auto a = createInsertEffect (makeEffectTypeCode ("rvrb"), hostA.insertBlock (""), 44100.0, block, insertOnChannel);
    auto b = createInsertEffect (makeEffectTypeCode ("rvrb"), hostB.insertBlock (""), 96000.0, block, insertOnChannel);
    for (auto* host : { &hostA, &hostB })
    {
        host->parameter (mixParam).setValueNotifyingHost (1.0f);
        host->parameter (erLrParam).setValueNotifyingHost (0.0f);
    }
    processInBlocks (*a, StereoSignal::silence (16384), block);
    a->prepare (96000.0, block);
    for (auto* effect : { a.get(), b.get() })
        processInBlocks (*effect, StereoSignal::silence (16384), block);

    const StereoSignal in { whiteNoise (8192, 18), whiteNoise (8192, 19) };
    const auto outA = processInBlocks (*a, in, block);
    const auto outB = processInBlocks (*b, in, block);
    ASSERT_GT (rms (outB.left.data(), 8192), 1e-3);
    for (size_t i = 0; i < in.left.size(); ++i)
        ASSERT_NEAR (outA.left[i], outB.left[i], 1e-5f) << i;
}

// Every late delay must fit its ring with a sample to spare, or the read lands on the write
// index (or before the ring) and the comb stops being a comb.
TEST (ReverbEngineRings, HoldTheLongestLateDelayAtEveryRate)
{
    const float longestSeconds = 0.195533f + 0.000473f;
    for (const float rate : { 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f })
    {
        ReverbEngine engine (0.01f, 1.3f, 0.8f, 0.7f, 0.2f);
        engine.prepare (rate);
        EXPECT_LT (longestSeconds * rate + 1.0f, (float) engine.getLateCombLength()) << rate;
    }
}

TEST_F (ReverbFixture, StateIsFiveLittleEndianNormalisedValues)
{
    const float values[5] = { 0.125f, 0.25f, 0.375f, 0.5f, 0.6f };
    for (int i = 0; i < 5; ++i)
        set (i, values[i]);
    juce::MemoryOutputStream saved;
    effect->saveState (saved);
    ASSERT_EQ (saved.getDataSize(), 20u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (floatFromLittleEndian (static_cast<const uint8_t*> (saved.getData()) + 4 * i), values[i]);

    for (int i = 0; i < 5; ++i)
        set (i, 0.9f);
    juce::MemoryInputStream in (saved.getData(), saved.getDataSize(), false);
    effect->loadState (in);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (host.parameter (i).getValue(), values[i]);
}

// The early lines sum a block of samples at once, four at a time, or one sample at a time while
// the width glides: both forms must give, float for float, what the four-lane multi-tap line
// gives sample by sample, including its corner cases (a tap of delay 0 reads the ring's oldest
// sample, a delay past the ring reads its last).
TEST (ReverbEarlyLine, SumsEveryTapAsTheFourLaneMultiTapLine)
{
    constexpr int ring = 300;
    struct Case { VecX4 delays[2]; VecX4 gains[2]; int vectors; };
    const Case cases[] = {
        { { VecX4 (20.4f, 150.25f, 7.5f, 298.5f), VecX4 (1.0f, 2.75f, 64.5f, 130.0f) },
          { VecX4 (0.7f, -0.4f, 0.3f, 0.2f), VecX4 (0.1f, 0.5f, -0.6f, 0.25f) }, 2 },
        { { VecX4 (0.0f, 0.25f, 299.5f, 1000.0f), VecX4 (3.0f, 0.0f, 0.0f, 0.5f) },
          { VecX4 (0.9f, 0.8f, -0.7f, 0.6f), VecX4 (0.3f, 0.0f, 0.0f, 1.5f) }, 2 },
        { { VecX4 (5.0f, 6.0f, 7.0f, 8.0f) }, { VecX4 (1.0f, 1.0f, 1.0f, 1.0f) }, 1 },
    };
    const int sizes[] = { 1, 3, 8, 128, 37, 4, 100, 2 };
    for (size_t c = 0; c < std::size (cases); ++c)
    {
        MultiTapDelayX4 reference;
        reference.resize (ring);
        ReverbEarlyLine line;
        line.resize (ring, 128);
        reference.tapVectors = line.tapVectors = cases[c].vectors;
        for (int k = 0; k < cases[c].vectors; ++k)
        {
            reference.tapDelay[k] = line.tapDelay[k] = cases[c].delays[k];
            reference.tapGain[k] = line.tapGain[k] = cases[c].gains[k];
        }
        line.updateTaps();

        const auto input = whiteNoise (3000, 40 + (unsigned) c);
        alignas (16) float out[128 + 4];
        size_t pos = 0;
        for (int block = 0; pos < input.size(); ++block)
        {
            const int n = (int) std::min ((size_t) sizes[block % 8], input.size() - pos);
            line.push (input.data() + pos, n);
            if (block % 2 == 0)
                line.sumBlock (out, n);
            else
                for (int i = 0; i < n; ++i)
                    out[i] = line.sumAt (i, n);
            for (int i = 0; i < n; ++i)
            {
                const float expected = reference.process (VecX4 (input[pos + (size_t) i])).data()[0];
                ASSERT_EQ (std::memcmp (&out[i], &expected, 4), 0) << "case " << c << " sample " << pos + (size_t) i;
            }
            pos += (size_t) n;
        }
    }
}

// The diffusers keep the left and right lanes of the four-lane all-pass and run four samples at
// a time where the delay allows: every output must be the one-sample lattice's, for delays of
// 0 (the input passes), under one sample, under four, and past the ring.
TEST (ReverbDiffuserPair, RunsAsTheFourLaneAllpassInItsLeftAndRightLanes)
{
    constexpr int ring = 300;
    const struct { float delayLeft, gainLeft, delayRight, gainRight; } cases[] = {
        { 0.0f, -0.707f, 4.0f, 0.707f },
        { 0.5f, 0.6f, 2.25f, -0.6f },
        { 57.3f, -0.707f, 299.0f, -0.6f },
        { 1.0e6f, 0.707f, 17.0f, 0.3f },
    };
    const int sizes[] = { 128, 1, 5, 64, 3, 90 };
    for (size_t c = 0; c < std::size (cases); ++c)
    {
        const auto& k = cases[c];
        AllpassDelayX4 reference;
        reference.resize (ring);
        reference.setDelay (VecX4 (k.delayLeft, 1.0f, k.delayRight, 1.0f));
        reference.gain = VecX4 (k.gainLeft, 0.0f, k.gainRight, 0.0f);
        ReverbDiffuserPair pair;
        pair.resize (ring, 128);
        pair.set (0, k.delayLeft, k.gainLeft);
        pair.set (1, k.delayRight, k.gainRight);

        const auto left = whiteNoise (2000, 50 + (unsigned) c), right = whiteNoise (2000, 60 + (unsigned) c);
        alignas (16) float outLeft[128], outRight[128];
        size_t pos = 0;
        for (int block = 0; pos < left.size(); ++block)
        {
            const int n = (int) std::min ((size_t) sizes[block % 6], left.size() - pos);
            pair.process (0, left.data() + pos, outLeft, n);
            pair.process (1, right.data() + pos, outRight, n);
            for (int i = 0; i < n; ++i)
            {
                const size_t s = pos + (size_t) i;
                const VecX4 expected = reference.process (VecX4 (left[s], left[s], right[s], right[s]));
                ASSERT_EQ (std::memcmp (&outLeft[i], expected.data(), 4), 0) << "case " << c << " sample " << s;
                ASSERT_EQ (std::memcmp (&outRight[i], expected.data() + 2, 4), 0) << "case " << c << " sample " << s;
            }
            pos += (size_t) n;
        }
    }
}

// The engine runs pieces stage by stage and switches forms while the width, decay, damping and
// modulation glide: however the host cuts the signal into blocks, through glides and type
// changes, at a rate where early taps are shorter than a piece and at one where they are not,
// not a bit of the output may move.
TEST (ReverbBlocks, SizesDoNotChangeTheOutputThroughGlidesAndTypeChanges)
{
    constexpr int segment = 1024;
    const float settings[][5] = {
        { 0.3f, 0.8f, 0.6f, 0.7f, 0.0f },
        { 0.9f, 0.2f, 0.3f, 1.0f, 0.0f },   // decay, width and balance glide
        { 0.9f, 0.2f, 0.3f, 1.0f, 0.2f },   // another preset: pre-delay, damping and modulation glide
        { 0.1f, 1.0f, 0.9f, 0.5f, 0.6f },   // another engine type
        { 0.5f, 0.0f, 0.5f, 0.8f, 0.6f },
    };
    const int sizes[] = { 1, 3, 64, 128, 200, 7, 129, 2, 490 };
    for (const double rate : { 22050.0, 96000.0 })
    {
        InsertTestProcessor hostA, hostB;
        auto a = createInsertEffect (makeEffectTypeCode ("rvrb"), hostA.insertBlock (""), rate, block, insertOnChannel);
        auto b = createInsertEffect (makeEffectTypeCode ("rvrb"), hostB.insertBlock (""), rate, segment, insertOnChannel);
        const Stereo in { whiteNoise (segment * 10, 91), whiteNoise (segment * 10, 92) };
        Stereo outA = in, outB = in;
        juce::AudioBuffer<float> buffer (2, segment);
        int blockIndex = 0;
        for (int s = 0; s < 10; ++s)
        {
            for (int p = 0; p < 5; ++p)
            {
                hostA.parameter (p).setValueNotifyingHost (settings[s % 5][p]);
                hostB.parameter (p).setValueNotifyingHost (settings[s % 5][p]);
            }
            const size_t start = (size_t) (s * segment);
            buffer.copyFrom (0, 0, in.left.data() + start, segment);
            buffer.copyFrom (1, 0, in.right.data() + start, segment);
            b->process (segment, buffer, 120.0);
            std::copy_n (buffer.getReadPointer (0), segment, outB.left.data() + start);
            std::copy_n (buffer.getReadPointer (1), segment, outB.right.data() + start);

            for (int done = 0; done < segment; ++blockIndex)
            {
                const int n = std::min (sizes[blockIndex % 9], segment - done);
                buffer.copyFrom (0, 0, in.left.data() + start + (size_t) done, n);
                buffer.copyFrom (1, 0, in.right.data() + start + (size_t) done, n);
                a->process (n, buffer, 120.0);
                std::copy_n (buffer.getReadPointer (0), n, outA.left.data() + start + (size_t) done);
                std::copy_n (buffer.getReadPointer (1), n, outA.right.data() + start + (size_t) done);
                done += n;
            }
        }
        ASSERT_GT (rms (outB.left.data(), segment * 10), 1e-3);
        EXPECT_TRUE (std::memcmp (outA.left.data(), outB.left.data(), outA.left.size() * 4) == 0) << rate;
        EXPECT_TRUE (std::memcmp (outA.right.data(), outB.right.data(), outA.right.size() * 4) == 0) << rate;
    }
}
