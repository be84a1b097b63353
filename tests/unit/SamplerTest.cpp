#include <gtest/gtest.h>
#include "processor/SampleRecord.h"
#include "processor/TriggerMap.h"
#include "processor/VQSampler.h"
#include "processor/VQWaveformManager.h"
#include "base/XorShift128.h"
#include "support/RealtimeGuard.h"
#include "support/SampleFixtures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr float rate = 44100.0f;
constexpr int blockSize = 512;

using tindrel::test::makeSample;

float ramp (int j, int) { return (float) (j + 1) / 1024.0f; }

class SamplerTest : public ::testing::Test
{
protected:
    SamplerTest() : store (nullptr, &sampler)
    {
        store.init();
        sampler.setSampleProvider (&store, store.getNumSlots());
        sampler.prepare (rate, blockSize);
    }

    SampleRecord& addSample (int slot, std::unique_ptr<SampleRecord> s)
    {
        auto* raw = s.get();
        store.getSlot (slot)->samples.add (s.release());
        return *raw;
    }

    int64_t start (int slot, int delay = 0, float gain = 1.0f, float pitch = 1.0f, int velocity = 127,
                   bool reverse = false, FilterSettings filter = {}, int note = 60)
    {
        return sampler.startVoice (note, slot, delay, velocity, gain, pitch, false, reverse, false, false,
                                   nullptr, nullptr, nullptr, filter);
    }

    // Renders numSamples in blocks and returns the left (or right) channel of one slot.
    std::vector<float> render (int slot, int numSamples, int channel = 0)
    {
        std::vector<float> out;
        while (numSamples > 0)
        {
            const int n = std::min (numSamples, blockSize);
            sampler.renderBlock (n);
            const float* p = sampler.getSlotBuffer (slot).getReadPointer (channel);
            out.insert (out.end(), p, p + n);
            numSamples -= n;
        }
        return out;
    }

    void setChoke (int choking, int choked, ChokeSetting setting)
    {
        store.chokeMatrix[(size_t) (choking * store.getNumSlots() + choked)] = setting;
    }

    VQSampler sampler;
    VQWaveformManager store;
};

// Frequency from upward zero crossings, skipping the onset.
double measureFrequency (const std::vector<float>& x, double sampleRate, int skip = 256)
{
    int first = -1, last = -1, crossings = 0;
    for (size_t i = (size_t) skip + 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Sub-sample position of the crossing.
            if (first < 0)
                first = (int) i;
            last = (int) i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) * sampleRate / (last - first);
}
}

TEST_F (SamplerTest, NoteStartsSoundingAtItsFrame)
{
    addSample (0, makeSample (300, 1, rate, ramp, 40));

    for (int delay : { 0, 1, 17, 511, 700 })
    {
        sampler.prepare (rate, blockSize);
        ASSERT_EQ (start (0, delay), 1300);
        const auto out = render (0, delay + 40);
        for (int i = 0; i <= delay; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f) << "delay " << delay << " sample " << i;
        for (int k = 1; k < 40; ++k)
            ASSERT_NEAR (out[(size_t) (delay + k)], ramp (40 + k - 1, 0), 1e-6f) << "delay " << delay << " k " << k;
    }
}

TEST_F (SamplerTest, MidiOffsetAndHumanizeDelayReachTheVoice)
{
    addSample (2, makeSample (300, 1, rate, ramp));
    TriggerMap map;
    map.init (store, nullptr);
    TriggerRecord t;
    t.setDefaults (1, 2, 36);
    t.velocityToGain = 0;
    t.gain = 1.0f;
    map.addTrigger (t, false);

    NoteStart ns;
    ASSERT_TRUE (map.prepareNoteStart (36, 100, 123, rate, ns));
    sampler.startVoice (ns);
    const auto out = render (2, 200);
    EXPECT_EQ (out[123], 0.0f);
    EXPECT_NEAR (out[124], ramp (0, 0), 1e-6f);
    EXPECT_NEAR (out[150], ramp (26, 0), 1e-6f);
}

TEST_F (SamplerTest, PitchIsHeardAsFrequency)
{
    // A tone keeps its pitch whatever rate its sample was recorded at; the trigger's pitch and the
    // channel's pitch multiply it.
    struct Case { double sampleRate; float pitch; float slotPitch; double expected; };
    const Case cases[] = {
        { 44100.0, 1.0f, 1.0f, 1000.0 },
        { 44100.0, 1.5f, 1.0f, 1500.0 },
        { 22050.0, 1.0f, 1.0f, 1000.0 },
        { 44100.0, 0.5f, 2.0f, 1000.0 },
        { 96000.0, 1.0f, 0.75f, 750.0 },
        { 32000.0, 2.0f, 1.25f, 2500.0 },
    };
    int slot = 0;
    for (const auto& c : cases)
    {
        // 1000 Hz at the sample's own rate.
        addSample (slot, makeSample (40000, 1, c.sampleRate, [&] (int j, int) {
            return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * j / c.sampleRate);
        }));
        sampler.prepare (rate, blockSize);
        sampler.getPitchRamp (slot).setTarget (c.slotPitch, 0);
        start (slot, 0, 1.0f, c.pitch);
        const auto out = render (slot, 8192);
        EXPECT_NEAR (measureFrequency (out, rate), c.expected, c.expected * 0.002)
            << "rate " << c.sampleRate << " pitch " << c.pitch << " slot pitch " << c.slotPitch;
        ++slot;
    }
}

TEST_F (SamplerTest, ReversePlaysFromTheEndOfThePlayRange)
{
    // 160 is a block boundary: the reader starts past the block's width fields.
    for (int endFrame : { 160, 150 })
    {
        addSample (0, makeSample (300, 1, rate, ramp, 10, endFrame));
        sampler.prepare (rate, blockSize);
        start (0, 0, 1.0f, 1.0f, 127, true);
        const auto out = render (0, 200);
        EXPECT_EQ (out[0], 0.0f);
        // Frames endFrame - 1 downwards; the voice ends once it has decoded
        // endFrame - startFrame - 1 frames, and its output runs one frame behind.
        const int played = endFrame - 10 - 1;
        for (int k = 1; k < played; ++k)
            ASSERT_NEAR (out[(size_t) k], ramp (endFrame - k, 0), 1e-6f) << "end " << endFrame << " k " << k;
        EXPECT_EQ (out[(size_t) played], 0.0f);
        EXPECT_TRUE (sampler.getActiveVoices().isEmpty());
        store.getSlot (0)->samples.clear();
    }
}

TEST_F (SamplerTest, ForwardVoiceEndsAtThePlayRange)
{
    addSample (0, makeSample (300, 1, rate, ramp, 0, 100));
    start (0);
    const auto out = render (0, 200);
    EXPECT_NEAR (out[98], ramp (97, 0), 1e-6f);
    EXPECT_EQ (out[99], 0.0f);
    EXPECT_TRUE (sampler.getActiveVoices().isEmpty());
}

TEST_F (SamplerTest, ChannelHandling)
{
    const auto lr = [] (int, int c) { return c == 0 ? 0.5f : (c == 1 ? 0.1f : 0.9f); };
    struct Case { int channels; bool mono, swap; float left, right; };
    const Case cases[] = {
        { 2, false, false, 0.5f, 0.1f },
        { 2, false, true, 0.1f, 0.5f },
        { 2, true, true, 0.3f, 0.3f },
        { 1, false, true, 0.5f, 0.5f },
        { 3, false, false, 0.5f, 0.1f }, // wider samples play their first two channels
        { 6, true, false, 0.3f, 0.3f },
    };
    for (const auto& c : cases)
    {
        auto s = makeSample (100, c.channels, rate, lr);
        // The preview plays a voice of its own, outside the sampler.
        SamplerVoice v;
        v.setSample (*s, rate);
        v.start (0, 0, 0, 1.0f, 1.0f, 1.0f, false, c.mono, c.swap, nullptr, nullptr, nullptr, {});
        float out[2];
        bool started = false;
        v.renderSample (out, started, 1.0f);
        EXPECT_TRUE (started);
        v.renderSample (out, started, 1.0f);
        v.renderSample (out, started, 1.0f);
        EXPECT_NEAR (out[0], c.left, 1e-6f) << c.channels << " channels";
        EXPECT_NEAR (out[1], c.right, 1e-6f) << c.channels << " channels";
    }
}

TEST_F (SamplerTest, UnplayableSamplesStartNothing)
{
    auto empty = std::make_unique<SampleRecord>();
    empty->id = 77;
    addSample (0, std::move (empty));
    EXPECT_EQ (start (0), 77); // the sample's id: the pick succeeded
    EXPECT_TRUE (sampler.getActiveVoices().isEmpty());

    EXPECT_EQ (start (1), 0); // a slot without samples
    EXPECT_EQ (start (-1), 0);
    EXPECT_EQ (start (15), 0);
    EXPECT_TRUE (sampler.getActiveVoices().isEmpty());

    // A range that ends before it starts must not hang or read outside the payload.
    addSample (2, makeSample (100, 1, rate, ramp, 80, 20));
    start (2, 0, 1.0f, 1000.0f);
    render (2, 10);
    EXPECT_TRUE (sampler.getActiveVoices().isEmpty());
}

TEST_F (SamplerTest, StealsTheEarliestStartedVoice)
{
    addSample (0, makeSample (20000, 1, rate, ramp));
    for (int n = 0; n < 32; ++n)
        start (0, 0, 1.0f, 1.0f, 127, false, {}, n);
    render (0, 64);

    const auto notes = [this] {
        std::vector<int> result;
        for (auto* v : sampler.getActiveVoices())
            result.push_back (v->note);
        return result;
    };
    ASSERT_EQ (notes().size(), 32u);

    // An empty slot takes no voice and steals none.
    EXPECT_EQ (start (1, 0, 1.0f, 1.0f, 127, false, {}, 99), 0);
    EXPECT_EQ (notes()[0], 0);

    start (0, 0, 1.0f, 1.0f, 127, false, {}, 100); // 33rd note: replaces note 0
    start (0, 0, 1.0f, 1.0f, 127, false, {}, 101); // then note 1, not the newest in voice 0
    auto n = notes();
    ASSERT_EQ (n.size(), 32u);
    EXPECT_EQ (n[0], 100);
    EXPECT_EQ (n[1], 101);
    EXPECT_EQ (n[2], 2);
    // The stolen voice restarted at the sample's beginning.
    EXPECT_EQ (sampler.getVoice (0).position, 0.0);
}

TEST_F (SamplerTest, ChokesLandWhenTheChokingVoiceSounds)
{
    const auto dc = [] (int, int) { return 0.5f; };
    addSample (0, makeSample (20000, 1, rate, dc));
    addSample (1, makeSample (20000, 1, rate, dc));

    struct Case
    {
        const char* name;
        ChokeSetting setting;
        int starterVelocity;
        float expectedGain;  // of the choked voice once the fade is over
        int fadeSamples;
    };
    const Case cases[] = {
        { "instant full choke", { 0.0f, 1.0f, 0.0f }, 127, 0.0f, 0 },
        { "amount 0 does nothing", { 0.0f, 0.0f, 1.0f }, 127, 1.0f, 0 },
        { "half amount, soft note, full sensitivity", { 0.0f, 0.5f, 1.0f }, 64, 1.0f - 0.5f * 64.0f / 127.0f, 0 },
        { "sensitivity 0 ignores velocity", { 0.0f, 0.5f, 0.0f }, 10, 0.5f, 0 },
        { "fade over 10 ms", { 0.01f, 0.5f, 0.0f }, 127, 0.5f, 441 },
    };

    const int chokeDelay = 100;
    for (const auto& c : cases)
    {
        sampler.prepare (rate, blockSize);
        setChoke (0, 1, c.setting);
        start (1);                                    // the choked voice, at full gain
        start (0, chokeDelay, 1.0f, 1.0f, c.starterVelocity); // choke lands after its delay
        const auto out = render (1, 2048);

        EXPECT_NEAR (out[(size_t) chokeDelay - 1], 0.5f, 1e-6f) << c.name << ": choke before the starter sounds";
        const size_t settled = (size_t) (chokeDelay + c.fadeSamples + 2);
        EXPECT_NEAR (out[settled], 0.5f * c.expectedGain, 1e-5f) << c.name;
        if (c.fadeSamples > 0)
        {
            EXPECT_NEAR (out[(size_t) (chokeDelay + c.fadeSamples / 2)], 0.5f * (1.0f + c.expectedGain) / 2, 2e-3f) << c.name;
        }
        if (c.expectedGain == 0.0f)
        {
            EXPECT_EQ (sampler.getActiveVoices().size(), 1) << c.name << ": the choked voice stopped";
        }
    }
}

TEST_F (SamplerTest, InstantChokeThenFadeStartsWhereTheGainIs)
{
    const auto dc = [] (int, int) { return 0.5f; };
    addSample (0, makeSample (20000, 1, rate, dc));
    addSample (1, makeSample (20000, 1, rate, dc));
    addSample (2, makeSample (20000, 1, rate, dc));
    setChoke (0, 1, { 0.0f, 0.5f, 0.0f });
    setChoke (2, 1, { 0.01f, 0.25f, 0.0f });

    start (1);
    start (0, 10);
    start (2, 20);
    const auto out = render (1, 1000);
    // After the instant choke the gain is 0.5; the fade then runs 0.5 -> 0.25, never above.
    for (size_t i = 12; i < out.size(); ++i)
        ASSERT_LE (out[i], 0.25f + 1e-6f) << i;
    EXPECT_NEAR (out[999], 0.125f, 1e-5f);
}

TEST_F (SamplerTest, VoiceStillInItsDelayIsNotChoked)
{
    const auto dc = [] (int, int) { return 0.5f; };
    addSample (0, makeSample (20000, 1, rate, dc));
    addSample (1, makeSample (20000, 1, rate, dc));
    setChoke (0, 1, { 0.0f, 1.0f, 0.0f });

    start (1, 50);
    start (0, 10);
    const auto out = render (1, 100);
    EXPECT_EQ (out[50], 0.0f);
    EXPECT_NEAR (out[60], 0.5f, 1e-6f);
}

TEST_F (SamplerTest, LowPassFilterAttenuatesAboveCutoff)
{
    struct Case { double toneHz; float cutoffHz; float minRatio, maxRatio; };
    const Case cases[] = {
        { 100.0, 5000.0f, 0.95f, 1.05f },
        { 8000.0, 500.0f, 0.0f, 0.01f },  // 12 dB per octave over four octaves
        { 1000.0, 1000.0f, 0.69f, 0.73f }, // q 0.707: -3 dB at the cutoff
        { 15000.0, 15000.0f, 0.69f, 0.73f }, // above a quarter of the rate the design reduces by pi/2
        { 200.0, 18000.0f, 0.95f, 1.05f },
        { 19000.0, 4000.0f, 0.0f, 0.06f },
    };
    for (const auto& c : cases)
    {
        store.getSlot (0)->samples.clear();
        addSample (0, makeSample (20000, 1, rate, [&] (int j, int) {
            return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * c.toneHz * j / rate);
        }));
        sampler.prepare (rate, blockSize);
        start (0, 0, 1.0f, 1.0f, 127, false, { 1, c.cutoffHz, 0.707f });
        const auto out = render (0, 8192);
        double sum = 0.0;
        for (size_t i = 4096; i < out.size(); ++i)
            sum += (double) out[i] * out[i];
        const double ratio = std::sqrt (sum / 4096.0) / (0.5 / std::sqrt (2.0));
        EXPECT_GE (ratio, c.minRatio) << c.toneHz << " Hz through " << c.cutoffHz;
        EXPECT_LE (ratio, c.maxRatio) << c.toneHz << " Hz through " << c.cutoffHz;
    }
}

TEST_F (SamplerTest, NormaliseAndIdleSlotBuffers)
{
    auto& s = addSample (0, makeSample (1000, 1, rate, [] (int, int) { return 0.25f; }));
    s.normalizeGain = 4.0f;
    sampler.startVoice (60, 0, 0, 127, 0.5f, 1.0f, true, false, false, false, nullptr, nullptr, nullptr, {});
    const auto out = render (0, 8);
    EXPECT_NEAR (out[4], 0.5f, 1e-6f);

    EXPECT_TRUE (sampler.getSlotBuffer (3).hasBeenCleared());
    render (0, blockSize);
    EXPECT_TRUE (sampler.getSlotBuffer (3).hasBeenCleared());
    EXPECT_FALSE (sampler.getSlotBuffer (0).hasBeenCleared());
}

TEST_F (SamplerTest, RenderingAndStartingNeitherAllocateNorLock)
{
    addSample (0, makeSample (48000, 2, 48000.0, [] (int j, int c) { return (float) std::sin (j * 0.01 + c); }));
    TriggerMap map;
    map.init (store, nullptr);
    TriggerRecord t;
    t.setDefaults (1, 0, 36);
    t.highNote = 100;
    t.gainEnvelopeOn = t.pitchEnvelopeOn = t.filterOn = t.filterEnvelopeOn = 1;
    t.humanizeAmount = 1.0f;
    t.randomStart = t.randomPitch = 1.0f;
    t.reverse = 1;
    map.addTrigger (t, false);
    setChoke (0, 0, { 0.01f, 0.01f, 0.5f });
    sampler.getPitchRamp (0).setTarget (1.3f, blockSize);

    EXPECT_REALTIME_SAFE ({
        NoteStart ns;
        for (int block = 0; block < 4; ++block)
        {
            for (int n = 36; n < 36 + 12; ++n)
                if (map.prepareNoteStart (n, 100, n, rate, ns))
                    sampler.startVoice (ns);
            sampler.renderBlock (blockSize);
        }
    });
    EXPECT_EQ (sampler.getActiveVoices().size(), 32);
}

TEST_F (SamplerTest, GainEnvelopeShapesAndEndsTheVoice)
{
    addSample (0, makeSample (20000, 1, rate, [] (int, int) { return 0.5f; }));
    VQGainEnvelope env;
    env.prepare (0.0f, 4.5f / rate, 4.5f / rate, 1.0f, 1.0f, rate); // 4 samples each
    sampler.startVoice (60, 0, 0, 127, 1.0f, 1.0f, false, false, false, false, &env, nullptr, nullptr, {});
    const auto out = render (0, 16);
    // The attack of 0 samples lands on the interpolation's leading zero; then hold (4), decay (4).
    const float expected[] = { 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.375f, 0.25f, 0.125f, 0.0f, 0.0f };
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_NEAR (out[i], expected[i], 1e-6f) << i;
    EXPECT_TRUE (sampler.getActiveVoices().isEmpty());
}

TEST_F (SamplerTest, AuditionPlaysTheSlotWithItsSwitchesAndDrawsNothing)
{
    addSample (4, makeSample (1000, 2, rate, [] (int, int c) { return c == 0 ? 0.8f : 0.4f; }));
    store.getSlot (4)->swapChannels = 1;
    TriggerMap map;
    map.init (store, nullptr);

    NoteStart ns;
    EXPECT_FALSE (map.prepareAudition (-1, ns));
    EXPECT_FALSE (map.prepareAudition (99, ns));

    const XorShift128 before = humanizeRandom;
    ASSERT_TRUE (map.prepareAudition (4, ns));
    EXPECT_TRUE (humanizeRandom == before);
    EXPECT_NE (sampler.startVoice (ns), 0);
    EXPECT_FLOAT_EQ (sampler.getVoice (0).velocity, 80.0f / 127.0f);

    const auto left = render (4, 8, 0);
    const auto right = std::vector<float> (sampler.getSlotBuffer (4).getReadPointer (1),
                                           sampler.getSlotBuffer (4).getReadPointer (1) + 8);
    EXPECT_NEAR (left[4], 0.4f * 0.5f, 1e-6f);
    EXPECT_NEAR (right[4], 0.8f * 0.5f, 1e-6f);
}

namespace
{
// What a voice must play, written plainly over a fully decoded copy of the sample, for gain 1,
// pitch 1 and no envelopes or filter: output k interpolates between the (i-1)-th and the i-th
// frame decoded since the start, i being the position's floor in single precision; every frame
// the position passes counts, a forward stream runs on past the play range and wraps to frame 0
// after the last frame, a reverse one meets silence below frame 0, and the voice ends once it has
// decoded endFrame - startFrame - 1 frames.
std::vector<float> referenceVoice (const SampleRecord& s, float outputRate, bool reverse, int channel, size_t length)
{
    const auto audio = s.toAudioBuffer();
    const int64_t frames = audio.getNumSamples();
    const auto decoded = [&] (int64_t k) {
        if (k < 0)
            return 0.0f;
        // Reverse starts at the end position, which lies on the last frame at most.
        const int64_t f = reverse ? std::min<int64_t> (s.endFrame, frames - 1) - 1 - k : (s.startFrame + k) % frames;
        return f >= 0 ? audio.getSample (channel, (int) f) : 0.0f;
    };

    const auto step = (float) (s.sampleRate / (double) outputRate);
    std::vector<float> out (length, 0.0f);
    double position = 0.0;
    for (size_t n = 0; n < length; ++n)
    {
        const auto i = (int64_t) std::floor ((float) position);
        const auto frac = (float) (position - (double) i);
        out[n] = (1.0f - frac) * decoded (i - 1) + frac * decoded (i);
        position += (double) step;
        if (i + 1 >= s.endFrame - s.startFrame - 1)
            break;
    }
    return out;
}
}

// Noise that decays within a few codec blocks changes its widths from block to block, and its
// loud start is what a forward stream meets again after its last frame. At any source-to-output
// ratio the voice must play exactly the frames it passes; from a step of about three frames on,
// its last sample can land one or more frames beyond the play range.
TEST_F (SamplerTest, VoiceMatchesTheReferenceAtEveryRatio)
{
    juce::Random random (17);
    std::vector<float> noise (2 * 3100);
    for (auto& v : noise)
        v = random.nextFloat() * 2.0f - 1.0f;
    const auto decayingNoise = [&] (int j, int c) { return noise[(size_t) (2 * j + c)] * std::exp (-j / 150.0f); };

    // Lengths vary how far the last step lands beyond the range.
    struct Range { const char* name; int frames, start, end; bool reverse; };
    const Range ranges[] = {
        { "whole sample", 3000, 0, 3000, false },
        { "whole sample", 3003, 0, 3003, false },
        { "whole sample", 2995, 0, 2995, false },
        { "inner range", 3000, 37, 2901, false },
        { "reverse", 3000, 0, 3000, true },
        { "reverse", 2991, 0, 2991, true },
        { "reverse from a block boundary", 3000, 40, 2880, true },
    };
    const double ratios[] = { 0.5, 1.0, 2.0, 4.0, 192000.0 / 44100.0, 250000.0 / 44100.0, 8.0, 1000.0 };

    for (const auto& range : ranges)
    {
        for (double ratio : ratios)
        {
            store.getSlot (0)->samples.clear();
            addSample (0, makeSample (range.frames, 2, ratio * rate, decayingNoise, range.start, range.end));
            const auto& s = *store.getSlot (0)->samples[0];
            sampler.prepare (rate, blockSize);
            start (0, 0, 1.0f, 1.0f, 127, range.reverse);

            const size_t length = (size_t) (2 * (range.end - range.start) / ratio) + 2 * blockSize;
            for (int c = 0; c < 2; ++c)
            {
                SCOPED_TRACE (juce::String (range.name) + " of " + juce::String (range.frames) + ", ratio " + juce::String (ratio) + ", channel " + juce::String (c));
                if (c == 1)
                {
                    sampler.prepare (rate, blockSize);
                    start (0, 0, 1.0f, 1.0f, 127, range.reverse);
                }
                const auto out = render (0, (int) length, c);
                const auto expected = referenceVoice (s, rate, range.reverse, c, length);
                size_t mismatches = 0, first = 0;
                for (size_t n = 0; n < length; ++n)
                    if (out[n] != expected[n] && mismatches++ == 0)
                        first = n;
                EXPECT_EQ (mismatches, 0u) << "first at " << first << ": " << out[first] << " instead of " << expected[first];
                EXPECT_TRUE (sampler.getActiveVoices().isEmpty());
            }
        }
    }
}

// Two notes never share an envelope: a note held on long, moving gain, pitch and filter
// envelopes renders bit for bit as it does alone while 40 later notes on another slot take
// envelopes of every kind. (While the trigger map lent envelopes from rings of 32, the 33rd
// later note re-prepared the held note's: it fell silent within its decay, or took the later
// notes' pitch and cutoff.)
TEST_F (SamplerTest, HeldNoteKeepsItsOwnEnvelopesThroughManyLaterNotes)
{
    addSample (0, makeSample (88200, 1, rate, [] (int j, int) { return 0.5f * (float) std::sin (j * 0.05); }));
    addSample (1, makeSample (64, 1, rate, [] (int, int) { return 0.5f; }));
    TriggerMap map;
    map.init (store, nullptr);

    TriggerRecord held;
    held.setDefaults (1, 0, 36);
    held.velocityToGain = 0;
    held.gain = 1.0f;
    held.gainEnvelopeOn = held.pitchEnvelopeOn = held.filterOn = held.filterEnvelopeOn = 1;
    held.gainAttack = 0.01f, held.gainAttackCurve = 2.0f, held.gainHold = 3.0f;
    held.pitchStart = 0.8f, held.pitchAttack = 0.02f, held.pitchHold = 3.0f;
    held.filterStart = 500.0f, held.filterCutoff = 8000.0f, held.filterAttack = 0.05f, held.filterHold = 3.0f;
    map.addTrigger (held, false);

    TriggerRecord later = held;
    later.id = 2, later.slot = 1, later.lowNote = later.highNote = 38;
    later.gainAttack = 0.0f, later.gainHold = 0.0f, later.gainDecay = 0.0005f;
    later.pitchStart = later.pitchEnd = 2.0f, later.pitchAttack = later.pitchHold = later.pitchDecay = 0.0f;
    later.filterStart = later.filterEnd = 20.0f, later.filterAttack = later.filterHold = later.filterDecay = 0.0f;
    map.addTrigger (later, false);

    constexpr int laterNotes = 40, spacing = 64, length = laterNotes * spacing + 2000;
    NoteStart ns;
    const auto play = [&] (bool withLaterNotes) {
        sampler.prepare (rate, blockSize);
        EXPECT_TRUE (map.prepareNoteStart (36, 100, 0, rate, ns));
        sampler.startVoice (ns);
        std::vector<float> out;
        for (int k = 0; k * spacing < length; ++k)
        {
            if (withLaterNotes && k < laterNotes && map.prepareNoteStart (38, 100, 0, rate, ns))
                sampler.startVoice (ns);
            sampler.renderBlock (spacing);
            const float* p = sampler.getSlotBuffer (0).getReadPointer (0);
            out.insert (out.end(), p, p + spacing);
        }
        return out;
    };

    const auto alone = play (false);
    const auto crowded = play (true);
    ASSERT_EQ (alone.size(), crowded.size());
    EXPECT_GT (*std::max_element (alone.begin(), alone.end()), 0.4f);
    for (size_t n = 0; n < alone.size(); ++n)
        ASSERT_EQ (crowded[n], alone[n]) << "sample " << n;
    EXPECT_EQ (sampler.getVoice (0).note, 36);
    EXPECT_TRUE (sampler.getVoice (0).isActive());
}

namespace
{
// The sampler's former loop: sample by sample, every voice in turn, the choke applied the moment
// a voice begins to sound. Kept here as the reference for the voice-by-voice rendering, which
// must give the same slot buffers to the bit.
void renderSampleBySample (VQSampler& sampler, VQWaveformManager& store, int numSamples)
{
    const int slots = sampler.getNumSlots();
    for (int s = 0; s < slots; ++s)
        sampler.getSlotBuffer (s).clear (0, numSamples);

    std::vector<SamplerVoice*> active;
    for (int k = 0; k < VQSampler::numVoices; ++k)
        if (sampler.getVoice (k).isActive())
            active.push_back (&sampler.getVoice (k));

    std::vector<float> pitch ((size_t) slots);
    for (int n = 0; n < numSamples; ++n)
    {
        for (int s = 0; s < slots; ++s)
            pitch[(size_t) s] = sampler.getPitchRamp (s).next();
        for (auto* v : active)
        {
            float out[2];
            bool started = false;
            v->renderSample (out, started, pitch[(size_t) v->slot]);
            int rowLength = 0;
            const auto* row = started ? store.getChokeRow (v->slot, rowLength) : nullptr;
            for (int j = 0; row != nullptr && j < rowLength; ++j)
            {
                if (row[j].amount <= 0.0f)
                    continue;
                const float reduction = (1.0f - (1.0f - v->velocity) * row[j].velocitySensitivity) * row[j].amount;
                for (auto* other : active)
                    if (other != v && other->slot == j && other->isActive() && other->delay == 0)
                        other->gainRamp.setTarget (std::max (0.0f, other->gainRamp.target - reduction),
                                                   envelopeSecondsToSamples (row[j].time, other->outputRate));
            }
            sampler.getSlotBuffer (v->slot).getWritePointer (0)[n] += out[0];
            sampler.getSlotBuffer (v->slot).getWritePointer (1)[n] += out[1];
        }
    }
}

// Renders `length` samples in blocks through both loops from a freshly prepared sampler, with
// startNotes (done) called before the block from sample `done` on (at done 0 it sets up what
// each pass needs afresh), and expects the first `slots` slot buffers to agree to the bit.
// Returns what renderBlock gave, per slot and channel.
std::vector<std::vector<float>> expectBothLoopsAgree (VQSampler& sampler, VQWaveformManager& store, int slots, int length,
                                                      int block, const std::function<void (int)>& startNotes)
{
    std::vector<std::vector<float>> results[2];
    for (int pass = 0; pass < 2; ++pass)
    {
        sampler.prepare (rate, 4096);
        results[pass].resize ((size_t) (2 * slots));
        for (int done = 0; done < length; done += block)
        {
            startNotes (done);
            if (pass == 0)
                sampler.renderBlock (block);
            else
                renderSampleBySample (sampler, store, block);
            for (int s = 0; s < slots; ++s)
                for (int c = 0; c < 2; ++c)
                {
                    const float* p = sampler.getSlotBuffer (s).getReadPointer (c);
                    auto& out = results[pass][(size_t) (s * 2 + c)];
                    out.insert (out.end(), p, p + block);
                }
        }
    }
    for (size_t b = 0; b < results[0].size(); ++b)
    {
        EXPECT_EQ (results[0][b].size(), results[1][b].size());
        size_t mismatches = 0, first = 0;
        for (size_t n = 0; n < std::min (results[0][b].size(), results[1][b].size()); ++n)
            if (std::memcmp (&results[0][b][n], &results[1][b][n], sizeof (float)) != 0 && mismatches++ == 0)
                first = n;
        EXPECT_EQ (mismatches, 0u) << "slot " << b / 2 << " channel " << b % 2 << ", first at " << first;
    }
    return results[0];
}
}

// A dense run of notes through both loops: forward and reverse, every pitch ratio, chokes that
// land mid-block (instant and gradual), more notes than voices so voices are stolen, start
// delays as humanize leaves them, the filter and each envelope, mono and stereo, 16 and 24 bits,
// and block sizes from 1 to 4096, with and without the 8-lane forms. With the filter on, every
// fourth note plays unfiltered among filtered ones on the same slots. Every voice's arithmetic
// is unchanged and each slot buffer sample receives the voices in the same order, so the
// buffers agree to the bit.
TEST_F (SamplerTest, VoiceByVoiceRenderingMatchesSampleBySampleToTheBit)
{
    struct Case { const char* name; int channels, bits; bool filter, gainEnv, pitchEnv, filterEnv; float gainDecayCurve = 0.5f; };
    const Case cases[] = {
        { "plain stereo 24-bit", 2, 24, false, false, false, false },
        { "plain mono 16-bit", 1, 16, false, false, false, false },
        { "filter", 2, 24, true, false, false, false },
        { "gain envelope", 2, 16, false, true, false, false },
        { "pitch envelope", 1, 24, false, false, true, false },
        { "filter envelope", 2, 24, true, false, false, true },
        { "everything", 2, 16, true, true, true, true },
        { "everything, linear gain decay", 2, 24, true, true, true, true, 1.0f },
        { "filter and envelopes, mono samples", 1, 24, true, true, false, true },
    };
    // 40 steps over a whole codec block run at once.
    const float ratios[] = { 0.5f, 1.0f, 1.0293f, 2.0f, 4.35f, 8.0f, 40.0f };

    juce::Random random (5);
    std::vector<float> noise (2 * (6000 + 3 * 7));   // each slot reads it 7 frames further on
    for (auto& v : noise)
        v = random.nextFloat() * 2.0f - 1.0f;
    // Loudness that jumps every few frames, so the codec widths change from block to block.
    const auto jumpy = [&] (int j, int c) { return noise[(size_t) (2 * j + c)] * (((j / 23) % 3 == 0) ? 1.0f : 0.003f); };

    for (const auto& tc : cases)
    {
        for (int slot = 0; slot < 4; ++slot)
        {
            store.getSlot (slot)->samples.clear();
            juce::AudioBuffer<float> audio (tc.channels, 6000);
            for (int c = 0; c < tc.channels; ++c)
                for (int j = 0; j < 6000; ++j)
                    audio.setSample (c, j, jumpy (j + slot * 7, c));
            auto s = std::make_unique<SampleRecord>();
            s->payload = SampleCodec::encode (audio, tc.bits, s->header);
            s->sampleRate = rate;
            s->startFrame = 11 * slot;
            s->endFrame = 6000 - 5 * slot;
            s->finishPayload();
            addSample (slot, std::move (s));
        }
        setChoke (1, 0, { 0.0f, 1.0f, 0.0f });    // instant
        setChoke (2, 3, { 0.002f, 0.7f, 0.5f });  // gradual, velocity-sensitive

        VQGainEnvelope gainEnv;
        gainEnv.prepare (0.001f, 0.01f, 0.05f, 2.0f, tc.gainDecayCurve, rate);
        VQPitchEnvelope pitchEnv;
        pitchEnv.prepare (0.002f, 0.01f, 0.04f, 1.0f, 1.0f, 0.5f, 1.7f, rate);
        VQFilterEnvelope filterEnv;
        filterEnv.prepare (0.003f, 0.005f, 0.03f, 300.0f, 9000.0f, 800.0f, rate);
        FilterSettings filter;
        filter.on = tc.filter ? 1 : 0;
        filter.cutoffHz = 2500.0f;
        filter.q = 1.3f;

        for (const auto& [block, wide] : { std::pair (1, true), std::pair (7, true), std::pair (128, true),
                                          std::pair (4096, true), std::pair (7, false), std::pair (128, false) })
        {
            SCOPED_TRACE (juce::String (tc.name) + ", blocks of " + juce::String (block) + (wide ? "" : ", narrow lanes"));
            const bool wasWide = VQSampler::useWideLanes (wide);
            XorShift128 rng;
            int note = 0;
            expectBothLoopsAgree (sampler, store, 4, 12000, block, [&] (int done) {
                if (done == 0)
                {
                    for (int s = 0; s < 4; ++s)
                        sampler.getPitchRamp (s).setTarget (1.0f + 0.1f * (float) s, 300);
                    rng = XorShift128();
                    note = 0;
                }
                // One note per 90 samples, each delayed to its place inside the block.
                for (int k = done / 90; k < (done + block) / 90; ++k, ++note)
                {
                    const int slot = (int) (rng.nextWord() % 4);
                    const float ratio = ratios[(size_t) note % std::size (ratios)];
                    sampler.startVoice (60, slot, (int) (rng.nextWord() % (uint32_t) block), 20 + (int) (rng.nextWord() % 108),
                                        0.8f, ratio, false, note % 3 == 1, note % 5 == 2, note % 7 == 3,
                                        tc.gainEnv ? &gainEnv : nullptr, tc.pitchEnv ? &pitchEnv : nullptr,
                                        tc.filterEnv ? &filterEnv : nullptr, note % 4 == 3 ? FilterSettings() : filter);
                }
            });
            EXPECT_GT (note, 40) << "voices are stolen";
            VQSampler::useWideLanes (wasWide);
        }
    }
}

// Voices whose samples play at the output's rate step exactly one frame per sample and take no
// interpolation; they must still give the interpolating voice's output to the bit. Slot 0's pitch
// holds 1.0; slot 1's rises to 3 and comes back, so its voices leave the unit steps and come back
// to them at a whole frame; slot 2 starts 40 frames in and has a source rate a hair off the
// output's, which rounds to a step of 1.0 all the same. Every note has a start delay; some play
// in reverse, some mono or swapped. With the pitch envelope, every voice holds 1.0 and then
// falls, which leaves the unit steps in the middle of a block.
TEST_F (SamplerTest, VoicesAtTheOutputRateMatchTheInterpolatingVoiceToTheBit)
{
    struct Case { const char* name; int channels; bool filter, gainEnv, pitchEnv, filterEnv; };
    const Case cases[] = {
        { "plain stereo", 2, false, false, false, false },
        { "plain mono", 1, false, false, false, false },
        { "filter", 2, true, false, false, false },
        { "gain envelope", 2, false, true, false, false },
        { "gain envelope, mono samples", 1, false, true, false, false },
        { "filter and its envelope", 2, true, false, false, true },
        { "pitch envelope leaving the unit steps", 2, false, false, true, false },
        { "everything", 2, true, true, true, true },
    };
    constexpr int frames = 20000;
    juce::Random random (9);
    std::vector<float> noise (2 * frames);
    for (auto& v : noise)
        v = random.nextFloat() * 2.0f - 1.0f;
    // Quiet stretches quantise to zeros, beside loud ones.
    const auto jumpy = [&] (int j, int c) { return noise[(size_t) (2 * j + c)] * (((j / 19) % 4 == 0) ? 1.0f : 1.0e-8f); };

    for (const auto& tc : cases)
    {
        for (int slot = 0; slot < 3; ++slot)
        {
            store.getSlot (slot)->samples.clear();
            addSample (slot, makeSample (frames, tc.channels, slot == 2 ? rate + 0.001 : rate, jumpy, slot == 2 ? 40 : 0, frames - 3 * slot));
            ASSERT_EQ ((float) (store.getSlot (slot)->samples[0]->sampleRate / (double) rate), 1.0f);
        }
        VQGainEnvelope gainEnv;
        gainEnv.prepare (0.002f, 0.02f, 0.1f, 2.0f, 0.5f, rate);
        VQPitchEnvelope pitchEnv;
        pitchEnv.prepare (0.0f, 0.01f, 0.05f, 1.0f, 1.0f, 1.0f, 0.7f, rate);
        VQFilterEnvelope filterEnv;
        filterEnv.prepare (0.003f, 0.005f, 0.03f, 300.0f, 9000.0f, 800.0f, rate);
        FilterSettings filter;
        filter.on = tc.filter ? 1 : 0;
        filter.cutoffHz = 2500.0f;
        filter.q = 1.3f;

        for (const auto& [block, wide] : { std::pair (7, true), std::pair (128, true), std::pair (128, false) })
        {
            SCOPED_TRACE (juce::String (tc.name) + ", blocks of " + juce::String (block) + (wide ? "" : ", narrow lanes"));
            const bool wasWide = VQSampler::useWideLanes (wide);
            int note = 0;
            const auto rendered = expectBothLoopsAgree (sampler, store, 3, 9000, block, [&] (int done) {
                if (done == 0)
                    note = 0;
                if (done / 1500 != (done + block) / 1500)
                    sampler.getPitchRamp (1).setTarget ((done + block) / 1500 % 2 == 1 ? 3.0f : 1.0f, 256);
                for (int k = done / 400; k < (done + block) / 400; ++k, ++note)
                    sampler.startVoice (60, note % 3, (note * 37) % block, 100, 0.8f, 1.0f, false, note % 4 == 3,
                                        note % 7 == 1, note % 5 == 2, tc.gainEnv ? &gainEnv : nullptr,
                                        tc.pitchEnv ? &pitchEnv : nullptr, tc.filterEnv ? &filterEnv : nullptr, filter);
            });
            for (size_t b = 0; b < rendered.size(); ++b)
                EXPECT_GT (*std::max_element (rendered[b].begin(), rendered[b].end()), 0.1f) << "slot " << b / 2;
            VQSampler::useWideLanes (wasWide);
        }
    }
}

// A filtered voice rendered on its own, its filter not put off, takes the unit steps through its
// own filter loop; it too gives what renderSample gives, sample for sample.
TEST_F (SamplerTest, FilteredVoiceOnItsOwnMatchesSampleBySampleAtTheOutputRate)
{
    juce::Random random (3);
    std::vector<float> noise (2 * 3000);
    for (auto& v : noise)
        v = random.nextFloat() * 2.0f - 1.0f;
    struct Case { int channels; bool mono, swap, filterEnv; };
    const Case cases[] = {
        { 1, false, false, false }, { 2, false, false, false }, { 2, true, false, true },
        { 2, false, true, false }, { 2, true, true, true },
    };
    VQFilterEnvelope filterEnv;
    filterEnv.prepare (0.0f, 0.01f, 0.02f, 9000.0f, 9000.0f, 700.0f, rate);
    FilterSettings filter;
    filter.on = 1;
    filter.cutoffHz = 3000.0f;
    filter.q = 0.9f;
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (juce::String (tc.channels) + " channels" + (tc.mono ? ", mono" : "") + (tc.swap ? ", swapped" : "")
                      + (tc.filterEnv ? ", filter envelope" : ""));
        auto sample = makeSample (3000, tc.channels, rate, [&] (int j, int c) { return noise[(size_t) (2 * j + c)]; }, 5, 2990);
        SamplerVoice spans, oneByOne;
        for (auto* v : { &spans, &oneByOne })
        {
            v->setSample (*sample, rate);
            v->start (60, 0, 3, 0.8f, 1.0f, 0.7f, false, tc.mono, tc.swap, nullptr, nullptr,
                      tc.filterEnv ? &filterEnv : nullptr, filter);
        }
        constexpr int length = 3100, span = 100;
        const std::vector<float> slotPitch (span, 1.0f);
        std::vector<float> left[2] = { std::vector<float> (length), std::vector<float> (length) };
        std::vector<float> right[2] = { std::vector<float> (length), std::vector<float> (length) };
        for (int n = 0; n < length; n += span)
            spans.renderSpan (left[0].data() + n, right[0].data() + n, span, slotPitch.data(), true);
        for (int n = 0; n < length; ++n)
        {
            float out[2];
            bool started = false;
            oneByOne.renderSample (out, started, 1.0f);
            left[1][(size_t) n] += out[0];
            right[1][(size_t) n] += out[1];
        }
        EXPECT_FALSE (spans.isActive());
        EXPECT_GT (*std::max_element (left[0].begin(), left[0].end()), 0.1f);
        for (size_t n = 0; n < (size_t) length; ++n)
            ASSERT_TRUE (std::memcmp (&left[0][n], &left[1][n], sizeof (float)) == 0
                         && std::memcmp (&right[0][n], &right[1][n], sizeof (float)) == 0) << "sample " << n;
    }
}
