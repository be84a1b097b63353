#include <gtest/gtest.h>

#include "processor/SampleCodec.h"
#include "processor/SampleRecord.h"
#include "support/DamagedSlotFiles.h"
#include "support/RealtimeGuard.h"
#include "support/SampleFixtures.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Writes fields most significant bit first into bytes that fill from bit 0 up, one bit at a time:
// deliberately the plainest possible reading of the stored form.
struct TestBitStream
{
    std::vector<uint8_t> bytes;
    size_t bit = 0;

    void put (uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i, ++bit)
        {
            if (bytes.size() * 8 <= bit)
                bytes.push_back (0);
            if ((value >> i) & 1u)
                bytes[bit / 8] |= (uint8_t) (1u << (bit % 8));
        }
    }

    void putValue (int32_t x, int width)
    {
        put ((uint32_t) std::abs (x), width);
        put (x < 0 ? 1u : 0u, 1);
    }
};

std::vector<uint8_t> leHeader (uint32_t payloadBytes, uint32_t frames, int channels, int depth)
{
    std::vector<uint8_t> out;
    auto put = [&out] (uint64_t v, int n) { for (int i = 0; i < n; ++i) out.push_back ((uint8_t) (v >> (8 * i))); };
    put (0, 4); // tag: left to the sample record
    put (payloadBytes, 4);
    put (frames, 4);
    put (32, 2);
    put ((uint64_t) channels, 1);
    put ((uint64_t) depth, 1);
    return out;
}

std::vector<uint8_t> headerBytes (const SampleCodecHeader& h)
{
    std::vector<uint8_t> out (sizeof (h));
    std::memcpy (out.data(), &h, sizeof (h));
    return out;
}

std::vector<uint8_t> payloadBytes (const uint8_t* p, const SampleCodecHeader& h)
{
    return std::vector<uint8_t> (p, p + h.payloadBytes);
}

juce::AudioBuffer<float> bufferOf (const std::vector<std::vector<float>>& channels)
{
    juce::AudioBuffer<float> b ((int) channels.size(), channels.empty() ? 0 : (int) channels[0].size());
    for (size_t c = 0; c < channels.size(); ++c)
        for (size_t i = 0; i < channels[c].size(); ++i)
            b.setSample ((int) c, (int) i, channels[c][i]);
    return b;
}

int bitWidth (int64_t m)
{
    int w = 0;
    while (m > 0) { ++w; m >>= 1; }
    return w;
}

// The stored form of quantised values, written from the layout alone: each block's width from its
// loudest value (or what widthFor makes of it), the length from every block counted whole, zeros
// after the last frame.
struct WrittenPayload
{
    SampleCodecHeader header;
    std::vector<uint8_t> bytes;
    size_t end = 0; // the bit after the last frame
};

WrittenPayload writePayload (const std::vector<std::vector<int32_t>>& values, int depth,
                             const std::function<int (int block, int channel, int natural)>& widthFor = {})
{
    const int channels = (int) values.size();
    const int frames = (int) values[0].size();
    TestBitStream s;
    uint64_t counted = 0;
    for (int first = 0; first < frames; first += 32)
    {
        const int len = std::min (32, frames - first);
        std::vector<int> widths;
        for (int c = 0; c < channels; ++c)
        {
            int64_t loudest = 0;
            for (int i = 0; i < len; ++i)
                loudest = std::max<int64_t> (loudest, std::abs ((int64_t) values[(size_t) c][(size_t) (first + i)]));
            const int natural = bitWidth (loudest);
            widths.push_back (widthFor ? widthFor (first / 32, c, natural) : natural);
            s.put ((uint32_t) widths.back(), 5);
            counted += 5 + 32 * (uint64_t) (widths.back() + 1);
        }
        for (int i = 0; i < len; ++i)
            for (int c = 0; c < channels; ++c)
                s.putValue (values[(size_t) c][(size_t) (first + i)], widths[(size_t) c]);
    }
    WrittenPayload p;
    p.end = s.bit;
    p.bytes = s.bytes;
    p.bytes.resize ((size_t) ((counted + 7) / 8), 0);
    p.header.payloadBytes = (uint32_t) p.bytes.size();
    p.header.frameCount = (uint32_t) frames;
    p.header.blockFrames = 32;
    p.header.channels = (uint8_t) channels;
    p.header.bitDepth = (uint8_t) depth;
    return p;
}

// What the store makes of a header and the bytes a file holds after it, with the take's gain, as
// a slot file's reader hands them over: the loudest value it decodes, or -1 when it refuses.
float takenPeak (const SampleCodecHeader& h, const std::vector<uint8_t>& bytes, float gain = 1.0f)
{
    SampleRecord record;
    record.header = h;
    record.normalizeGain = gain;
    record.sampleRate = 44100.0;
    auto* dest = record.preparePayload();
    if (dest == nullptr)
        return -1.0f;
    std::memcpy (dest, bytes.data(), std::min<size_t> (h.payloadBytes, bytes.size()));
    if (! record.finishPayload())
        return -1.0f;
    const auto audio = record.toAudioBuffer();
    return audio.getMagnitude (0, audio.getNumSamples());
}

bool storeTakes (const SampleCodecHeader& h, const std::vector<uint8_t>& bytes)
{
    return takenPeak (h, bytes) >= 0.0f;
}

// The bit of each block's first width field, found by walking the stream as the slot file tests
// do.
std::vector<uint64_t> blockStartsOf (const SampleCodecHeader& h, const std::vector<uint8_t>& bytes)
{
    tindrel::test::SlotFileLayout::Sample stored;
    stored.payloadBytes = h.payloadBytes;
    stored.frames = h.frameCount;
    stored.blockFrames = h.blockFrames;
    stored.channels = h.channels;
    return tindrel::test::payloadFields (bytes, stored).blocks;
}

// A take as an import makes it: payload, header and the gain of its peak.
struct Take
{
    SampleCodecHeader header;
    std::vector<uint8_t> bytes;
    float gain = 1.0f;
    float peak = 0.0f; // decoded
};

Take takeOf (const juce::AudioBuffer<float>& audio, int depth)
{
    AudioImport::Decoded decoded;
    decoded.audio = audio;
    decoded.sampleRate = 44100.0;
    decoded.bitsPerSample = depth;
    SampleRecord r;
    Take t;
    if (! r.takeAudio (decoded))
        return t;
    t.header = r.header;
    t.bytes.assign (r.payload.get(), r.payload.get() + r.header.payloadBytes);
    t.gain = r.normalizeGain;
    const auto back = r.toAudioBuffer();
    t.peak = back.getMagnitude (0, back.getNumSamples());
    return t;
}

// A drum hit: noise that decays to silence well before the end, in every channel but a silent
// last one (of three or more).
juce::AudioBuffer<float> drumHit (int channels, int frames, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> audio (channels, frames);
    audio.clear();
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames * 3 / 4; ++i)
            if (channels < 3 || c < channels - 1)
                audio.setSample (c, i, noise (rng) * std::exp (-12.0f * (float) i / (float) frames));
    return audio;
}

// Samples quantised as the layout says: times 2^depth / 2 - 1 in double precision, truncated.
std::vector<std::vector<int32_t>> quantised (const juce::AudioBuffer<float>& audio, int depth)
{
    const double gain = std::pow (2.0, depth) * 0.5 - 1.0;
    std::vector<std::vector<int32_t>> values ((size_t) audio.getNumChannels());
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            values[(size_t) c].push_back ((int32_t) ((double) audio.getSample (c, i) * gain));
    return values;
}

// One block-decoding call against as many frame-decoder steps: the values must match bit for
// bit, outputs beyond min(numOut, channels) must stay untouched (they hold -9 on entry), and
// both readers must stand at the same place afterwards.
void expectBlockRunLikeFrames (SampleCodecReader& blocks, SampleCodecReader& frames, bool forwards,
                               float* const* out, int numOut, int maxFrames)
{
    const int count = forwards ? SampleCodec::decodeBlockNext (blocks, out, numOut, maxFrames)
                               : SampleCodec::decodeBlockPrevious (blocks, out, numOut, maxFrames);
    ASSERT_GE (count, 1);
    ASSERT_LE (count, maxFrames);
    const int decoded = std::min (numOut, (int) frames.header.channels);
    float frame[SampleCodec::maxChannels];
    for (int i = 0; i < count; ++i)
    {
        if (forwards)
            SampleCodec::decodeNext (frames, frame);
        else
            SampleCodec::decodePrevious (frames, frame);
        for (int c = 0; c < decoded; ++c)
            ASSERT_EQ (std::memcmp (&out[c][i], &frame[c], sizeof (float)), 0)
                << "frame " << i << " of the run, channel " << c << ": " << out[c][i] << " for " << frame[c];
    }
    for (int c = decoded; c < SampleCodec::maxChannels; ++c)
        ASSERT_EQ (out[c][0], -9.0f) << "channel " << c << " was not asked for";
    ASSERT_EQ (blocks.framePosition, frames.framePosition);
    ASSERT_EQ (blocks.bitPosition, frames.bitPosition);
}
}

TEST (SampleCodec, ThreeMonoFramesMatchTheHandPackedBytes)
{
    SampleCodecHeader h;
    auto payload = SampleCodec::encode (bufferOf ({ { 0.5f, -0.25f, 0.0f } }), 16, h);

    EXPECT_EQ (headerBytes (h), leHeader (61, 3, 1, 16));
    std::vector<uint8_t> expected (61, 0);
    const uint8_t start[] = { 0xee, 0xff, 0xe7, 0xff, 0x07 };
    std::copy (std::begin (start), std::end (start), expected.begin());
    EXPECT_EQ (payloadBytes (payload.get(), h), expected);
}

TEST (SampleCodec, StereoWithASilentChannelAndAShortLastBlockMatchesTheStream)
{
    // Channel 0 cycles through known quantised values, channel 1 is silent; frame 32 opens a
    // one-frame block of its own.
    const float inputs[] = { 0.5f, -0.25f, 0.0f, 1.0f, -1.0f };
    const int32_t quantised[] = { 16383, -8191, 0, 32767, -32767 };
    std::vector<std::vector<float>> channels (2, std::vector<float> (33, 0.0f));
    for (int i = 0; i < 33; ++i)
        channels[0][(size_t) i] = inputs[i % 5];

    SampleCodecHeader h;
    auto payload = SampleCodec::encode (bufferOf (channels), 16, h);

    TestBitStream s;
    s.put (15, 5);
    s.put (0, 5);
    for (int i = 0; i < 32; ++i)
    {
        s.putValue (quantised[i % 5], 15);
        s.putValue (0, 0);
    }
    s.put (0, 5); // frame 32 is the cycle's 0.0
    s.put (0, 5);
    s.putValue (0, 0);
    s.putValue (0, 0);
    s.bytes.resize (79, 0); // 69.25 + 9.25 bytes, both blocks counted as 32 frames

    EXPECT_EQ (headerBytes (h), leHeader (79, 33, 2, 16));
    EXPECT_EQ (payloadBytes (payload.get(), h), s.bytes);
}

// Values a little above full scale (float files) stay; beyond twice full scale the store clamps,
// so a damaged file's huge values come back as 2, never as whatever the integers would wrap to.
// A long two-channel sample, handed over a run at a time, packs exactly as the plainest writer
// packs it, across run boundaries; a budget one byte short allocates nothing and names the
// length, and a source that fails gives no payload.
TEST (SampleCodec, SourceReadInRunsPacksLikeTheWholeBufferAndKeepsToItsBudget)
{
    const int frames = 70001; // more than two runs, and a one-frame last block
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) frames));
    std::mt19937 rng (7);
    for (int i = 0; i < frames; ++i)
    {
        const int range = 1 << ((i / 32) % 15); // widths change block by block
        channels[0][(size_t) i] = (float) ((int) (rng() % (uint32_t) range) - range / 2) / 32768.0f;
        channels[1][(size_t) i] = (i / 32) % 3 == 0 ? 0.0f : channels[0][(size_t) i] * -0.5f;
    }

    TestBitStream expected;
    uint64_t countedBits = 0;
    for (int first = 0; first < frames; first += 32)
    {
        const int len = std::min (32, frames - first);
        int widths[2];
        for (int c = 0; c < 2; ++c)
        {
            int64_t peak = 0;
            for (int i = 0; i < len; ++i)
                peak = std::max<int64_t> (peak, std::abs ((int64_t) (int32_t) ((double) channels[(size_t) c][(size_t) (first + i)] * 32767.0)));
            widths[c] = bitWidth (peak);
            expected.put ((uint32_t) widths[c], 5);
            countedBits += 5 + 32 * (uint64_t) (widths[c] + 1);
        }
        for (int i = 0; i < len; ++i)
            for (int c = 0; c < 2; ++c)
                expected.putValue ((int32_t) ((double) channels[(size_t) c][(size_t) (first + i)] * 32767.0), widths[c]);
    }
    const auto exactBytes = (uint32_t) ((countedBits + 7) / 8);
    expected.bytes.resize (exactBytes, 0);

    int nextFirst = 0, failAt = -1;
    const SampleCodec::FrameSource source = [&] (int first, int count, float* const* dest)
    {
        EXPECT_EQ (first, nextFirst);
        EXPECT_LE (count, 32768);
        nextFirst = first + count == frames ? 0 : first + count;
        if (first == failAt)
            return false;
        for (int c = 0; c < 2; ++c)
            std::memcpy (dest[c], channels[(size_t) c].data() + first, sizeof (float) * (size_t) count);
        return true;
    };

    SampleCodecHeader h;
    SampleCodec::EncodeStatus status;
    auto payload = SampleCodec::encodeFrom (source, 2, frames, 16, h, exactBytes, status);
    ASSERT_EQ (status, SampleCodec::EncodeStatus::done);
    EXPECT_EQ (headerBytes (h), leHeader (exactBytes, (uint32_t) frames, 2, 16));
    EXPECT_EQ (payloadBytes (payload.get(), h), expected.bytes);

    int reads = 0;
    const SampleCodec::FrameSource counted = [&] (int first, int count, float* const* dest) { ++reads; return source (first, count, dest); };
    payload = SampleCodec::encodeFrom (counted, 2, frames, 16, h, exactBytes - 1, status);
    EXPECT_EQ (status, SampleCodec::EncodeStatus::overBudget);
    EXPECT_EQ (payload, nullptr);
    EXPECT_EQ (h.payloadBytes, exactBytes);
    EXPECT_EQ (h.frameCount, 0u);
    EXPECT_EQ (reads, 3); // the measuring pass only

    failAt = 32768;
    payload = SampleCodec::encodeFrom (source, 2, frames, 16, h, exactBytes, status);
    EXPECT_EQ (status, SampleCodec::EncodeStatus::sourceFailed);
    EXPECT_EQ (payload, nullptr);
    EXPECT_EQ (h.frameCount, 0u);
}

TEST (SampleCodec, NonFiniteAndHugeSamplesAreClampedBeforeQuantising)
{
    for (int depth : { 16, 24 })
    {
        const double scale = std::pow (2.0, depth - 1) - 1.0;
        const float big = 1.0e6f;
        SampleCodecHeader h;
        auto payload = SampleCodec::encode (bufferOf ({ { std::nanf (""), INFINITY, -INFINITY, big, -big, 1.25f, -2.5f } }), depth, h);
        SampleCodecReader r (h, payload.get());
        auto table = SampleCodec::buildWidthTable (r);
        ASSERT_NE (table, nullptr);
        EXPECT_EQ (table[0], depth) << "twice full scale needs one bit more than full scale";

        const float expected[] = { 0.0f, 2.0f, -2.0f, 2.0f, -2.0f, 1.25f, -2.0f };
        for (float e : expected)
        {
            float out = -1.0f;
            SampleCodec::decodeNext (r, &out);
            EXPECT_NEAR (out, e, 1.0 / scale) << depth;
            EXPECT_LE (std::abs (out), SampleCodec::maxSampleMagnitude) << depth;
        }
    }
}

TEST (SampleCodec, EmptyBufferGivesAnEmptyPayloadThatDecodesToSilence)
{
    SampleCodecHeader h;
    auto payload = SampleCodec::encode (juce::AudioBuffer<float> (2, 0), 16, h);
    EXPECT_EQ (h.payloadBytes, 0u);
    EXPECT_EQ (h.frameCount, 0u);

    SampleCodecReader r (h, payload.get());
    EXPECT_EQ (SampleCodec::buildWidthTable (r), nullptr);
    const auto pos = SampleCodec::seek (r, 5);
    EXPECT_EQ (pos.bitPosition, 0);
    EXPECT_EQ (pos.framePosition, 0);

    float out[2] = { 1.0f, 1.0f };
    EXPECT_EQ (SampleCodec::decodeNext (r, out), 0);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (r.bitPosition, 0);
}

//==============================================================================
struct CodecCase
{
    int channels, bitDepth, frames;
};

class SampleCodecRoundTrip : public ::testing::TestWithParam<CodecCase>
{
protected:
    void SetUp() override
    {
        const auto p = GetParam();
        std::mt19937 rng ((uint32_t) (p.channels * 1000003 + p.bitDepth * 1009 + p.frames));
        std::uniform_real_distribution<float> full (-1.0f, 1.0f);
        audio.setSize (p.channels, p.frames);
        for (int c = 0; c < p.channels; ++c)
        {
            for (int i = 0; i < p.frames; ++i)
            {
                // Blocks of varied loudness (silent, quiet, full scale) so widths differ per block
                // and channel; the extremes appear too.
                const int block = i / 32 + c;
                float v = full (rng);
                if (block % 4 == 1) v = 0.0f;
                if (block % 4 == 2) v *= 0.001f;
                if (i % 97 == 5) v = (i % 2) ? 1.0f : -1.0f;
                audio.setSample (c, i, v);
            }
        }

        payload = SampleCodec::encode (audio, p.bitDepth, header);
        SampleCodecReader r (header, payload.get());
        table = SampleCodec::buildWidthTable (r);
    }

    int32_t quantised (int c, int i) const
    {
        const double g = std::ldexp (1.0, GetParam().bitDepth) * 0.5 - 1.0;
        return (int32_t) std::trunc ((double) audio.getSample (c, i) * g);
    }

    float expectedValue (int c, int i) const
    {
        return (float) quantised (c, i) / ((float) std::ldexp (1.0, GetParam().bitDepth - 1) - 1.0f);
    }

    void expectFrame (const float* out, int frame, const char* what) const
    {
        for (int c = 0; c < GetParam().channels; ++c)
            ASSERT_EQ (out[c], expectedValue (c, frame)) << what << " frame " << frame << " channel " << c;
    }

    SampleCodecReader reader() const { return SampleCodecReader (header, payload.get(), table.get()); }

    juce::AudioBuffer<float> audio;
    SampleCodecHeader header;
    std::unique_ptr<uint8_t[]> payload, table;
};

TEST_P (SampleCodecRoundTrip, HeaderAndWidthTableDescribeTheBlocks)
{
    const auto p = GetParam();
    EXPECT_EQ (header.frameCount, (uint32_t) p.frames);
    EXPECT_EQ (header.channels, p.channels);
    EXPECT_EQ (header.bitDepth, p.bitDepth);
    EXPECT_EQ (header.blockFrames, 32);
    if (p.frames == 0)
    {
        EXPECT_EQ (header.payloadBytes, 0u);
        return;
    }

    ASSERT_NE (table, nullptr);
    const int blocks = (p.frames + 31) / 32;
    double countedBytes = 0.0;
    for (int k = 0; k < blocks; ++k)
    {
        countedBytes += 0.625 * p.channels;
        for (int c = 0; c < p.channels; ++c)
        {
            int64_t peak = 0;
            for (int i = k * 32; i < std::min (p.frames, k * 32 + 32); ++i)
                peak = std::max<int64_t> (peak, std::abs ((int64_t) quantised (c, i)));
            EXPECT_EQ (table[(size_t) (k * p.channels + c)], bitWidth (peak)) << "block " << k << " channel " << c;
            EXPECT_LE (bitWidth (peak), p.bitDepth - 1);
            countedBytes += 4.0 * (bitWidth (peak) + 1);
        }
    }
    EXPECT_EQ (header.payloadBytes, (uint32_t) std::ceil (countedBytes));
}

TEST_P (SampleCodecRoundTrip, ForwardDecodeGivesTheQuantisedInputAndWraps)
{
    const auto p = GetParam();
    if (p.frames == 0)
        return;

    auto r = reader();
    float out[SampleCodec::maxChannels];
    for (int i = 0; i < p.frames; ++i)
    {
        const int next = SampleCodec::decodeNext (r, out);
        ASSERT_EQ (next, i + 1 == p.frames ? 0 : i + 1);
        expectFrame (out, i, "forward");
    }
    EXPECT_EQ (r.bitPosition, 0);
    SampleCodec::decodeNext (r, out);
    expectFrame (out, 0, "after wrap");
}

TEST_P (SampleCodecRoundTrip, SeekLandsWhereForwardDecodingArrives)
{
    const auto p = GetParam();
    if (p.frames == 0)
        return;

    auto walker = reader();
    float out[SampleCodec::maxChannels];
    for (int f = 0; f < p.frames; ++f)
    {
        auto r = reader();
        const auto pos = SampleCodec::seek (r, f);
        ASSERT_EQ (pos, walker.getPosition()) << "frame " << f;
        SampleCodec::decodeNext (r, out);
        expectFrame (out, f, "after seek");
        SampleCodec::decodeNext (walker, out);
    }

    auto r = reader();
    const auto last = SampleCodec::seek (r, p.frames - 1);
    EXPECT_EQ (SampleCodec::seek (r, p.frames), last);
    EXPECT_EQ (SampleCodec::seek (r, -1), last); // compared as unsigned
}

TEST_P (SampleCodecRoundTrip, BackwardDecodeFromEverySeekReversesTheForwardSequence)
{
    const auto p = GetParam();
    float out[SampleCodec::maxChannels];
    for (int f = 1; f < p.frames; ++f)
    {
        auto r = reader();
        auto pos = SampleCodec::seek (r, f);
        if (f % 32 == 0)
            pos.bitPosition += 5 * p.channels; // a voice starting in reverse steps past the widths
        r.setPosition (pos);

        for (int i = f - 1; i >= 0; --i)
        {
            ASSERT_EQ (SampleCodec::decodePrevious (r, out), i);
            expectFrame (out, i, "backward");
        }
        EXPECT_EQ (r.bitPosition, 0);
    }
}

TEST_P (SampleCodecRoundTrip, SkippingLandsWhereDecodingArrives)
{
    const auto p = GetParam();
    if (p.frames == 0)
        return;

    // Skipping `count` frames must leave the reader where `count` single steps leave it, and the
    // next step must decode the same frame.
    using Skip = void (*) (SampleCodecReader&, int64_t);
    using Step = int (*) (SampleCodecReader&, float*);
    const auto expectSkipLikeSteps = [&p] (SampleCodecReader skipped, int64_t count, Skip skip, Step step) {
        auto stepped = skipped;
        float out[SampleCodec::maxChannels], expected[SampleCodec::maxChannels];
        skip (skipped, count);
        for (int64_t k = 0; k < count; ++k)
            step (stepped, expected);
        ASSERT_EQ (skipped.framePosition, stepped.framePosition);
        ASSERT_EQ (skipped.bitPosition, stepped.bitPosition);
        step (skipped, out);
        step (stepped, expected);
        ASSERT_EQ (std::memcmp (out, expected, sizeof (float) * (size_t) p.channels), 0);
    };

    for (int from : { 0, 1, 31, 32, 33, p.frames - 1 })
    {
        if (from < 0 || from >= p.frames)
            continue;
        const int64_t counts[] = { 1, 2, 31, 32, 33, 95, 1000, 2 * (int64_t) p.frames + 7 };
        for (int64_t count : counts)
        {
            SCOPED_TRACE ("from " + std::to_string (from) + ", " + std::to_string (count) + " frames");
            auto r = reader();
            auto pos = SampleCodec::seek (r, from);
            r.setPosition (pos);
            expectSkipLikeSteps (r, count, SampleCodec::skipNext, SampleCodec::decodeNext);

            // Backwards from a block boundary the reader stands past the block's widths.
            if (from % 32 == 0)
                pos.bitPosition += 5 * p.channels;
            r.setPosition (pos);
            expectSkipLikeSteps (r, count, SampleCodec::skipPrevious, SampleCodec::decodePrevious);
        }
    }
}

TEST_P (SampleCodecRoundTrip, BlockDecodingMatchesTheFrameDecoderBitForBit)
{
    const auto p = GetParam();
    // Runs of every length up to a whole block and beyond, in 8-lane and scalar form; the reader
    // must stand exactly where the frame decoder's does after every run.
    for (const bool wide : { true, false })
    {
        const bool before = SampleCodec::useWideLanes (wide);
        for (const int maxFrames : { 1, 7, 31, 32, 100 })
        {
            for (const int numOut : { 1, 2, SampleCodec::maxChannels })
            {
                SCOPED_TRACE (std::string (wide ? "wide" : "scalar") + ", runs of " + std::to_string (maxFrames)
                              + ", " + std::to_string (numOut) + " outputs");
                std::vector<float> store ((size_t) (SampleCodec::maxChannels * maxFrames), -9.0f);
                float* out[SampleCodec::maxChannels];
                for (int c = 0; c < SampleCodec::maxChannels; ++c)
                    out[c] = store.data() + c * maxFrames;
                const auto expectRunLikeFrames = [&] (SampleCodecReader& blocks, SampleCodecReader& frames, bool forwards) {
                    expectBlockRunLikeFrames (blocks, frames, forwards, out, numOut, maxFrames);
                };

                // Forwards from the start, through the wrap and a little beyond.
                auto blocks = reader(), frames = reader();
                for (int done = 0; done < p.frames + 40 && p.frames > 0;)
                {
                    const int64_t previous = frames.framePosition;
                    expectRunLikeFrames (blocks, frames, true);
                    if (HasFatalFailure()) return;
                    done += (int) ((frames.framePosition == 0 ? p.frames : frames.framePosition) - previous);
                }

                // Backwards from inside a block and from block boundaries, down to silence at 0.
                for (const int from : { p.frames - 1, p.frames / 2 + 3, 32, 64 })
                {
                    if (from < 1 || from >= p.frames)
                        continue;
                    auto b = reader();
                    auto pos = SampleCodec::seek (b, from);
                    if (from % 32 == 0)
                        pos.bitPosition += 5 * p.channels;
                    b.setPosition (pos);
                    auto f = b;
                    while (f.framePosition > 0)
                    {
                        expectRunLikeFrames (b, f, false);
                        if (HasFatalFailure()) return;
                    }
                    expectRunLikeFrames (b, f, false); // at frame 0: silence
                }
            }
        }
        SampleCodec::useWideLanes (before);
    }
}

// Every value a field of up to 25 bits holds (magnitudes below 2^24, both signs) at every depth,
// block-decoded in 8-lane and scalar form: each must be the float division of the integer by the
// depth's scale, whatever form the lanes compute it in.
TEST (SampleCodec, BlockDecodingDividesEveryValueExactly)
{
    constexpr uint32_t frames = 1u << 24;
    constexpr int magnitudeBits = 24;
    // A mono stream written directly: every block at width 24 (fields of 24 magnitude bits and a
    // sign), magnitude m on frame m, negative on odd blocks.
    const size_t bits = (size_t) (frames / 32) * (5 + 32 * (magnitudeBits + 1));
    auto payload = SampleCodec::allocatePayload ((bits + 7) / 8);
    ASSERT_NE (payload, nullptr);
    size_t bit = 0;
    const auto put = [&] (uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i, ++bit)
            payload[bit >> 3] |= (uint8_t) (((value >> i) & 1u) << (bit & 7));
    };
    for (uint32_t m = 0; m < frames; ++m)
    {
        if (m % 32 == 0)
            put (magnitudeBits, 5);
        put (m, magnitudeBits);
        put ((m / 32) & 1u, 1);
    }

    for (int depth = 16; depth <= 24; ++depth)
    {
        SampleCodecHeader h;
        h.payloadBytes = (uint32_t) ((bits + 7) / 8);
        h.frameCount = frames;
        h.blockFrames = 32;
        h.channels = 1;
        h.bitDepth = (uint8_t) depth;
        const float scale = (float) (1 << (depth - 1)) - 1.0f;
        for (const bool wide : { true, false })
        {
            const bool before = SampleCodec::useWideLanes (wide);
            SampleCodecReader r (h, payload.get());
            float block[32];
            float* out[1] = { block };
            size_t mismatches = 0;
            uint32_t first = 0;
            for (uint32_t m = 0; m < frames; m += 32)
            {
                ASSERT_EQ (SampleCodec::decodeBlockNext (r, out, 1, 32), 32);
                for (uint32_t i = 0; i < 32; ++i)
                {
                    const auto v = (int32_t) (m + i);
                    const float expected = (float) ((m / 32) & 1u ? -v : v) / scale;
                    if (std::memcmp (&block[i], &expected, sizeof (float)) != 0 && mismatches++ == 0)
                        first = m + i;
                }
            }
            SampleCodec::useWideLanes (before);
            EXPECT_EQ (mismatches, 0u) << "depth " << depth << (wide ? ", wide" : ", scalar") << ", first at magnitude " << first;
        }
    }
}

// Streams written directly, so that every width a 5-bit field names (beyond what the encoder
// writes, too) meets every frame size the wide form loads differently: up to 32 bits, up to 96
// and beyond. Magnitudes are random at their width and zero magnitudes come with either sign.
// The store refuses such streams (see APayloadIsTakenOnlyAsTheEncoderWritesIt), so the width
// table is the one written here: the decoders themselves must still stay inside the payload.
// Decoding in blocks, in 8-lane and scalar form, forwards and backwards, from block boundaries
// and from inside blocks, with all or fewer outputs than channels, must give what the frame
// decoder gives, bit for bit, and must read nothing beyond the payload's padding even where
// the last block's fields lie in its final bytes.
TEST (SampleCodec, BlockDecodingMatchesTheFrameDecoderForEveryWidthAndFrameSize)
{
    for (const int channels : { 1, 2, 3, 5 })
    {
        constexpr int blocks = 33;
        const int frames = blocks * 32 - 11; // a short last block
        std::mt19937 rng ((uint32_t) channels);
        TestBitStream s;
        std::vector<uint8_t> table;
        for (int k = 0; k < blocks; ++k)
        {
            int widths[5] = {};
            for (int c = 0; c < channels; ++c)
            {
                // Each channel meets all 32 widths, in a different order from its neighbours.
                widths[c] = (k + 11 * c) % 32;
                s.put ((uint32_t) widths[c], 5);
                table.push_back ((uint8_t) widths[c]);
            }
            for (int i = k * 32; i < std::min (frames, k * 32 + 32); ++i)
            {
                for (int c = 0; c < channels; ++c)
                {
                    if (widths[c] > 0)
                        s.put (rng() >> (32 - widths[c]), widths[c]);
                    s.put (rng() & 1u, 1);
                }
            }
        }

        SampleCodecHeader h;
        h.payloadBytes = (uint32_t) s.bytes.size();
        h.frameCount = (uint32_t) frames;
        h.blockFrames = 32;
        h.channels = (uint8_t) channels;
        h.bitDepth = 24;
        auto payload = SampleCodec::allocatePayload (s.bytes.size());
        std::memcpy (payload.get(), s.bytes.data(), s.bytes.size());
        SampleCodecReader start (h, payload.get(), table.data());

        std::vector<float> store ((size_t) SampleCodec::maxChannels * 32);
        float* out[SampleCodec::maxChannels];
        for (int c = 0; c < SampleCodec::maxChannels; ++c)
            out[c] = store.data() + c * 32;

        for (const bool wide : { true, false })
        {
            const bool before = SampleCodec::useWideLanes (wide);
            for (const int numOut : { channels, std::max (1, channels - 1) })
            {
                for (const int maxFrames : { 32, 13 })
                {
                    SCOPED_TRACE (std::to_string (channels) + " channels, " + (wide ? "wide" : "scalar") + ", runs of "
                                  + std::to_string (maxFrames) + ", " + std::to_string (numOut) + " outputs");
                    std::fill (store.begin(), store.end(), -9.0f);

                    auto b = start, f = start;
                    for (int done = 0; done < frames;)
                    {
                        const int from = f.framePosition;
                        expectBlockRunLikeFrames (b, f, true, out, numOut, maxFrames);
                        if (::testing::Test::HasFatalFailure()) return;
                        done += (f.framePosition == 0 ? frames : f.framePosition) - from;
                    }

                    for (const int from : { frames - 1, 512, 700 })
                    {
                        b = start;
                        auto pos = SampleCodec::seek (b, from);
                        if (from % 32 == 0)
                            pos.bitPosition += 5 * channels;
                        b.setPosition (pos);
                        f = b;
                        while (f.framePosition > 0)
                        {
                            expectBlockRunLikeFrames (b, f, false, out, numOut, maxFrames);
                            if (::testing::Test::HasFatalFailure()) return;
                        }
                    }
                }
            }
            SampleCodec::useWideLanes (before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Shapes, SampleCodecRoundTrip, ::testing::ValuesIn ([] {
    std::vector<CodecCase> cases;
    for (int channels : { 1, 2, 3 })
        for (int depth : { 16, 20, 24 })
            for (int frames : { 0, 1, 31, 32, 33, 1000 })
                cases.push_back ({ channels, depth, frames });
    return cases;
}()), [] (const auto& testInfo) {
    return std::to_string (testInfo.param.channels) + "ch" + std::to_string (testInfo.param.bitDepth) + "bit"
         + std::to_string (testInfo.param.frames) + "frames";
});

//==============================================================================
TEST (SampleCodec, DecodingPreviousAtTheStartGivesSilence)
{
    SampleCodecHeader h;
    auto payload = SampleCodec::encode (bufferOf ({ { 0.5f, 0.5f } }), 16, h);
    SampleCodecReader r (h, payload.get());
    auto table = SampleCodec::buildWidthTable (r);
    r.widthTable = table.get();

    float out = 1.0f;
    EXPECT_EQ (SampleCodec::decodePrevious (r, &out), 0);
    EXPECT_EQ (out, 0.0f);
    EXPECT_EQ (r.bitPosition, 0);
}

TEST (SampleCodec, WidthTableRefusesHeadersAndPayloadsThatDoNotAgree)
{
    juce::AudioBuffer<float> audio (2, 100);
    for (int i = 0; i < 100; ++i)
    {
        audio.setSample (0, i, std::sin ((float) i * 0.3f));
        audio.setSample (1, i, 0.25f * std::cos ((float) i * 0.7f));
    }
    SampleCodecHeader good;
    auto payload = SampleCodec::encode (audio, 24, good);

    // The bits really written: the last block holds 4 of its counted 32 frames.
    SampleCodecReader walker (good, payload.get());
    float scratch[2];
    for (int i = 0; i < 99; ++i)
        SampleCodec::decodeNext (walker, scratch);
    const int64_t lastFrameStart = walker.bitPosition;
    const auto usedBytes = (uint32_t) ((lastFrameStart + (walker.widths[0] + 1) + (walker.widths[1] + 1) + 7) / 8);

    struct Corruption { const char* what; void (*apply) (SampleCodecHeader&, uint32_t usedBytes); bool accepted; };
    const Corruption cases[] = {
        { "unchanged",             [] (SampleCodecHeader&, uint32_t) {}, true },
        // The encoder counts the last block whole: a length that only covers the bits written is
        // not one it writes.
        { "payload just covers the written bits", [] (SampleCodecHeader& h, uint32_t used) { h.payloadBytes = used; }, false },
        { "payload one byte short", [] (SampleCodecHeader& h, uint32_t used) { h.payloadBytes = used - 1; }, false },
        { "payload one byte past the counted bits", [] (SampleCodecHeader& h, uint32_t) { h.payloadBytes += 1; }, false },
        { "payload empty",         [] (SampleCodecHeader& h, uint32_t) { h.payloadBytes = 0; }, false },
        { "more frames than bits", [] (SampleCodecHeader& h, uint32_t) { h.frameCount = 0xffffffffu / 2; }, false },
        { "frame count beyond int32", [] (SampleCodecHeader& h, uint32_t) { h.frameCount = 0x80000000u; }, false },
        { "block size 0",          [] (SampleCodecHeader& h, uint32_t) { h.blockFrames = 0; }, false },
        { "no channels",           [] (SampleCodecHeader& h, uint32_t) { h.channels = 0; }, false },
        { "33 channels",           [] (SampleCodecHeader& h, uint32_t) { h.channels = 33; }, false },
        { "15 bits",               [] (SampleCodecHeader& h, uint32_t) { h.bitDepth = 15; }, false },
        { "25 bits",               [] (SampleCodecHeader& h, uint32_t) { h.bitDepth = 25; }, false },
    };
    for (const auto& c : cases)
    {
        auto h = good;
        c.apply (h, usedBytes);
        SampleCodecReader r (h, payload.get());
        EXPECT_EQ (SampleCodec::buildWidthTable (r) != nullptr, c.accepted) << c.what;
    }
}

// The store takes a payload only as the encoder writes it: every width at most the depth, the
// length counted from every block whole, zeros after the last frame. Each rule broken on its own,
// in a payload an independent writer made, is refused, in mono and with three channels, in the
// first, middle and last block.
TEST (SampleCodec, APayloadIsTakenOnlyAsTheEncoderWritesIt)
{
    for (const auto& [channels, depth] : { std::pair { 1, 16 }, std::pair { 3, 24 } })
    {
        SCOPED_TRACE (std::to_string (channels) + " channels, " + std::to_string (depth) + " bits");
        const int frames = 20 * 32 + 7; // a short last block, so the length counts bits never written
        const auto audio = drumHit (channels, frames, 5);
        const auto values = quantised (audio, depth);
        const auto written = writePayload (values, depth);

        // The independent writer and the encoder agree byte for byte, and the store takes both.
        SampleCodecHeader h;
        auto payload = SampleCodec::encode (audio, depth, h);
        ASSERT_EQ (headerBytes (h), headerBytes (written.header));
        ASSERT_EQ (payloadBytes (payload.get(), h), written.bytes);
        EXPECT_TRUE (storeTakes (written.header, written.bytes));
        ASSERT_GT ((uint64_t) written.header.payloadBytes * 8, written.end + 8) << "the last block leaves bits unwritten";

        const int last = frames / 32;
        for (const int block : { 0, last / 2, last })
        {
            for (const int wider : { depth + 1, 31 })
            {
                // Values that fit, in a field wider than any the depth allows.
                const auto w = writePayload (values, depth, [&] (int k, int c, int natural) {
                    return k == block && c == channels - 1 ? wider : natural;
                });
                EXPECT_FALSE (storeTakes (w.header, w.bytes)) << "width " << wider << " in block " << block;
            }
        }

        struct Break { const char* what; std::function<void (SampleCodecHeader&, std::vector<uint8_t>&)> apply; };
        const Break breaks[] = {
            { "one zero byte longer", [] (SampleCodecHeader& hh, std::vector<uint8_t>& b) { b.push_back (0); ++hh.payloadBytes; } },
            { "one byte shorter, its bits still inside", [] (SampleCodecHeader& hh, std::vector<uint8_t>& b) { b.pop_back(); --hh.payloadBytes; } },
            { "a bit set right after the last frame", [&] (SampleCodecHeader&, std::vector<uint8_t>& b) { b[written.end / 8] |= (uint8_t) (1u << (written.end % 8)); } },
            { "a bit set in the last byte", [] (SampleCodecHeader&, std::vector<uint8_t>& b) { b.back() |= 0x80; } },
        };
        for (const auto& x : breaks)
        {
            auto hh = written.header;
            auto b = written.bytes;
            x.apply (hh, b);
            EXPECT_FALSE (storeTakes (hh, b)) << x.what;
        }
    }
}

// One flipped bit of a stored sample, as a failing disk or an interrupted copy leaves it: in any
// width field of the first, middle and last block, or anywhere in the header's length, frame
// count, block size, channels and depth. Each is refused but for two that the encoder could have
// written for another sound, neither of them louder: a frame count that moves the end inside the
// last block over silent frames, which plays the same frames, and a greater depth whose widths
// all still fit, which plays the same values quieter.
TEST (SampleCodec, OneFlippedBitOfAWidthOrOfTheHeaderIsRefused)
{
    for (const auto& [channels, depth] : { std::pair { 1, 24 }, std::pair { 2, 16 }, std::pair { 3, 24 } })
    {
        SCOPED_TRACE (std::to_string (channels) + " channels, " + std::to_string (depth) + " bits");
        const int frames = 62 * 32 + 16;
        SampleCodecHeader good;
        auto goodPayload = SampleCodec::encode (drumHit (channels, frames, (uint32_t) (channels * depth)), depth, good);
        const std::vector<uint8_t> bytes (goodPayload.get(), goodPayload.get() + good.payloadBytes);
        ASSERT_TRUE (storeTakes (good, bytes));

        const auto blockStarts = blockStartsOf (good, bytes);
        ASSERT_EQ (blockStarts.size(), (size_t) (frames + 31) / 32);

        for (const size_t block : { (size_t) 0, blockStarts.size() / 2, blockStarts.size() - 1 })
        {
            for (int c = 0; c < channels; ++c)
            {
                for (size_t k = 0; k < 5; ++k)
                {
                    auto b = bytes;
                    const size_t at = (size_t) blockStarts[block] + 5 * (size_t) c + k;
                    b[at / 8] ^= (uint8_t) (1u << (at % 8));
                    EXPECT_FALSE (storeTakes (good, b)) << "block " << block << ", channel " << c << ", width bit " << k;
                }
            }
        }

        const auto original = [&] {
            SampleRecord r;
            r.header = good;
            r.sampleRate = 44100.0;
            std::memcpy (r.preparePayload(), bytes.data(), bytes.size());
            r.finishPayload();
            return r.toAudioBuffer();
        }();
        for (size_t headerBit = 32; headerBit < 128; ++headerBit)
        {
            auto raw = headerBytes (good);
            raw[headerBit / 8] ^= (uint8_t) (1u << (headerBit % 8));
            SampleCodecHeader h;
            std::memcpy (&h, raw.data(), sizeof (h));

            SampleRecord r;
            r.header = h;
            r.sampleRate = 44100.0;
            auto* dest = r.preparePayload();
            if (dest != nullptr)
                std::memcpy (dest, bytes.data(), std::min<size_t> (h.payloadBytes, bytes.size()));
            if (dest == nullptr || ! r.finishPayload())
                continue;

            SCOPED_TRACE ("header bit " + std::to_string (headerBit) + " was taken");
            const auto audio = r.toAudioBuffer();
            if (headerBit >= 120)
            {
                ASSERT_GT (h.bitDepth, good.bitDepth);
                ASSERT_EQ (audio.getNumSamples(), original.getNumSamples());
                const float quieter = (float) ((1 << (good.bitDepth - 1)) - 1) / (float) ((1 << (h.bitDepth - 1)) - 1);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < audio.getNumSamples(); ++i)
                        ASSERT_NEAR (audio.getSample (c, i), original.getSample (c, i) * quieter, 1.0e-6f);
                continue;
            }
            ASSERT_TRUE (headerBit >= 64 && headerBit < 96);
            ASSERT_EQ ((h.frameCount + 31) / 32, (good.frameCount + 31) / 32);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < (int) std::max (h.frameCount, good.frameCount); ++i)
                    ASSERT_EQ (i < audio.getNumSamples() ? audio.getSample (c, i) : 0.0f,
                               i < original.getNumSamples() ? original.getSample (c, i) : 0.0f) << "frame " << i;
        }
    }
}

// Whatever the encoder writes, the store takes: every channel count, every depth, lengths around
// the block size, silent blocks, and samples at twice full scale, whose width is the depth itself.
// The long sound takes a spread of channel counts, which is enough to cover every count's block
// layout many times over and keeps the sanitizer run short.
TEST (SampleCodec, EveryPayloadTheEncoderWritesIsTaken)
{
    for (int channels = 1; channels <= SampleCodec::maxChannels; ++channels)
    {
        const bool longToo = channels <= 3 || channels == 8 || channels >= 31;
        for (int depth = 16; depth <= 24; ++depth)
        {
            for (const int frames : { 1, 31, 32, 33, 4097 })
            {
                if (frames == 4097 && ! longToo)
                    continue;
                juce::AudioBuffer<float> audio (channels, frames);
                juce::Random random ((juce::int64) (channels * 1000 + depth * 10 + frames));
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < frames; ++i)
                        audio.setSample (c, i, (i / 32) % 3 == 1 ? 0.0f : random.nextFloat() * 2.0f - 1.0f);
                // Twice full scale, each way, in the first block of every other channel.
                for (int c = 0; c < channels; c += 2)
                    audio.setSample (c, 0, c % 4 == 0 ? 2.0f : -2.0f);

                SampleCodecHeader h;
                auto payload = SampleCodec::encode (audio, depth, h);
                SampleCodecReader r (h, payload.get());
                const auto table = SampleCodec::buildWidthTable (r);
                ASSERT_NE (table, nullptr) << channels << " channels, " << depth << " bits, " << frames << " frames";
                EXPECT_EQ (table[0], depth) << channels << " channels, " << depth << " bits, " << frames << " frames";
            }
        }
    }
}

TEST (SampleCodec, DecodingNeitherAllocatesNorBlocks)
{
    juce::AudioBuffer<float> audio (2, 300);
    audio.clear();
    audio.setSample (0, 10, 0.5f);
    SampleCodecHeader h;
    auto payload = SampleCodec::encode (audio, 16, h);
    SampleCodecReader r (h, payload.get());
    auto table = SampleCodec::buildWidthTable (r);
    r.widthTable = table.get();

    float out[2];
    EXPECT_REALTIME_SAFE (for (int i = 0; i < 600; ++i) SampleCodec::decodeNext (r, out));
    SampleCodec::seek (r, 299);
    EXPECT_REALTIME_SAFE (for (int i = 0; i < 300; ++i) SampleCodec::decodePrevious (r, out));
}

TEST (SampleCodec, DamagedPayloadsAreRefusedOrDecodeInsideTheirBytes)
{
    // Under the sanitizers this shows every accepted payload is read only inside its allocation.
    juce::AudioBuffer<float> audio (2, 200);
    std::mt19937 rng (99);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 200; ++i)
            audio.setSample (c, i, noise (rng) * (i < 100 ? 1.0f : 0.01f));
    SampleCodecHeader good;
    auto goodPayload = SampleCodec::encode (audio, 20, good);

    int accepted = 0;
    for (int round = 0; round < 400; ++round)
    {
        auto h = good;
        auto field = rng() % 5;
        if (field == 0) h.frameCount = rng() % 400;
        if (field == 1) h.payloadBytes = rng() % (good.payloadBytes + 16);
        if (field == 2) h.blockFrames = (uint16_t) (rng() % 70);
        if (field == 3) h.channels = (uint8_t) (rng() % 4);
        std::vector<uint8_t> bytes (goodPayload.get(), goodPayload.get() + good.payloadBytes);
        for (int flips = (int) (rng() % 8); --flips >= 0;)
            bytes[rng() % bytes.size()] ^= (uint8_t) (1u << (rng() % 8));

        auto payload = SampleCodec::allocatePayload (h.payloadBytes);
        std::memcpy (payload.get(), bytes.data(), std::min<size_t> (h.payloadBytes, bytes.size()));
        SampleCodecReader r (h, payload.get());
        auto table = SampleCodec::buildWidthTable (r);
        if (table == nullptr)
            continue;

        ++accepted;
        r.widthTable = table.get();
        float out[SampleCodec::maxChannels];
        for (uint32_t i = 0; i <= h.frameCount; ++i)
            SampleCodec::decodeNext (r, out);
        auto end = SampleCodec::seek (r, (int) h.frameCount);
        r.setPosition (end);
        while (SampleCodec::decodePrevious (r, out) > 0) {}
    }
    EXPECT_GT (accepted, 20); // the loop also exercised decoding, not only refusals
}

// The gain is made from the peak of the very frames the encoder writes, and no writer has made it
// otherwise: every take the encoder writes stays within what its gain allows, at each depth, from
// silence and takes below the gain's floor of 0.001 to twice full scale, at peaks a hair either
// side of a step and of a power of two.
TEST (SampleCodec, EveryTakeTheEncoderWritesIsWithinItsGain)
{
    for (int depth = 16; depth <= 24; ++depth)
    {
        const float step = 1.0f / (float) ((1 << (depth - 1)) - 1);
        for (const float peak : { 0.0f, 0.0004f, 0.001f, 0.0010001f, 3.0f * step, 0.0078125f, 0.25f, std::nextafter (0.5f, 0.0f),
                                  0.5f, 0.5f + step * 0.5f, 0.7071f, std::nextafter (1.0f, 0.0f), 1.0f, 1.5f, 2.0f, 3.0f })
        {
            auto hit = drumHit (2, 40 * 32 + 3, (uint32_t) depth);
            const float magnitude = hit.getMagnitude (0, hit.getNumSamples());
            hit.applyGain (peak / magnitude);
            const auto t = takeOf (hit, depth);
            ASSERT_GT (t.header.frameCount, 0u) << depth << " bits, peak " << peak;
            EXPECT_EQ (takenPeak (t.header, t.bytes, t.gain), t.peak) << depth << " bits, peak " << peak;
        }
    }
}

// A width flipped anywhere moves the rest of the stream by a multiple of a block's 32 values, and
// about one flip in 32 reads a later width from a place that moves it back into step: from there
// on every length and the zero tail pass, while the blocks between decode as noise. Held to the
// level its gain allows, each flip of any width bit of a small take is refused or decodes no
// louder than the take; and some of them pass every other rule, louder.
TEST (SampleCodec, EveryWidthBitFlipIsRefusedOrDecodesNoLouderThanTheTake)
{
    const int frames = 96 * 32 + 9;
    auto hit = drumHit (1, frames, 21);
    hit.applyGain (0.3f / hit.getMagnitude (0, frames));
    const auto t = takeOf (hit, 24);
    ASSERT_GT (t.gain, 3.0f);
    ASSERT_EQ (takenPeak (t.header, t.bytes, t.gain), t.peak);

    const auto blockStarts = blockStartsOf (t.header, t.bytes);
    ASSERT_EQ (blockStarts.size(), (size_t) (frames + 31) / 32);

    const float allowed = (float) SampleRecord::largestValueFor (t.gain) + 1.0f / 8388607.0f;
    int refused = 0, louderByWidthsAlone = 0;
    for (size_t block = 0; block < blockStarts.size(); ++block)
    {
        for (size_t k = 0; k < 5; ++k)
        {
            auto b = t.bytes;
            const size_t at = (size_t) blockStarts[block] + k;
            b[at / 8] ^= (uint8_t) (1u << (at % 8));
            const float peak = takenPeak (t.header, b, t.gain);
            if (peak < 0.0f)
                ++refused;
            EXPECT_LE (peak, allowed) << "block " << block << ", width bit " << k;
            if (takenPeak (t.header, b) > allowed)
                ++louderByWidthsAlone;
        }
    }
    EXPECT_GT (louderByWidthsAlone, 0) << "no flip fell back into step: the take shows nothing";
    EXPECT_GE (refused, (int) blockStarts.size() * 5 * 9 / 10);
}

// The gain and the depth decide a take's level outside its payload. One of the top eleven bits of
// the gain flipped in the stored record (sign, exponent, top two of the fraction) either lowers
// or keeps the level it plays at when normalising, or is refused; a gain no writer wrote but that
// the reader has always taken as 1 (NaN) is taken as before. A quiet 24-bit take whose depth
// reads 16 (every width fits, each value 256 times louder) is refused.
TEST (SampleCodec, AGainOrDepthThatMakesATakeLouderIsRefused)
{
    auto hit = drumHit (2, 50 * 32 + 17, 3);
    hit.applyGain (0.27f / hit.getMagnitude (0, hit.getNumSamples()));
    SampleRecord r;
    const auto good = tindrel::test::writtenTake (hit, 24, r);
    ASSERT_FALSE (good.empty());
    const size_t gainAt = 8 + 1 + 8; // the id, the empty name's zero byte, the rate
    float stored;
    std::memcpy (&stored, good.data() + gainAt, sizeof (stored));
    ASSERT_EQ (stored, r.normalizeGain);

    const auto readBack = [] (const std::vector<uint8_t>& bytes, SampleRecord& back)
    {
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        return back.readWithAudio (in);
    };
    const auto original = r.toAudioBuffer();
    const float level = r.normalizeGain * original.getMagnitude (0, original.getNumSamples()); // as it plays when normalising
    int refused = 0;
    for (int bit = 21; bit < 32; ++bit)
    {
        SCOPED_TRACE ("gain bit " + std::to_string (bit));
        auto b = good;
        b[gainAt + (size_t) bit / 8] ^= (uint8_t) (1u << (bit % 8));
        SampleRecord back;
        if (! readBack (b, back))
        {
            ++refused;
            EXPECT_FALSE (back.hasAudio());
            continue;
        }
        const auto audio = back.toAudioBuffer();
        EXPECT_LE (back.normalizeGain * audio.getMagnitude (0, audio.getNumSamples()), level * 1.000001f);
    }
    EXPECT_GE (refused, 5);

    {
        auto b = good;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        std::memcpy (b.data() + gainAt, &nan, sizeof (nan));
        SampleRecord back;
        EXPECT_TRUE (readBack (b, back));
        EXPECT_TRUE (back.hasAudio());
        EXPECT_EQ (back.normalizeGain, 1.0f);
    }

    auto quiet = drumHit (1, 30 * 32, 8);
    quiet.applyGain (0.006f / quiet.getMagnitude (0, quiet.getNumSamples())); // -44 dBFS
    const auto t = takeOf (quiet, 24);
    auto sixteen = t.header;
    sixteen.bitDepth = 16;
    EXPECT_EQ (takenPeak (t.header, t.bytes, t.gain), t.peak);
    EXPECT_GT (takenPeak (sixteen, t.bytes), 1.4f) << "every width fits 16 bits";
    EXPECT_LT (takenPeak (sixteen, t.bytes, t.gain), 0.0f);
}
