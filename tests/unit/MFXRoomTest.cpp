#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "dsp/EffectFactory.h"
#include "dsp/MFXRoom.h"
#include "effect_editors/MFXRoomEditor.h"
#include "support/InsertTestProcessor.h"
#include "support/RealtimeGuard.h"
#include "support/StereoEffectRun.h"

using namespace tindrel::test;

namespace
{
constexpr double fs = 44100.0;

uint32_t readLittleEndian (const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= (uint32_t) p[i] << (8 * i);
    return v;
}

// A minimal reader of the embedded files, independent of the framework's: walks the RIFF chunks
// and decodes the integer PCM of 'data'.
struct PcmFile
{
    int channels = 0, rate = 0, bits = 0;
    std::vector<std::vector<double>> samples;
    std::vector<std::string> chunkIds;
};

PcmFile readPcm (const MFXRoom::ImpulseResponseFile& file)
{
    PcmFile pcm;
    const auto* bytes = static_cast<const uint8_t*> (file.data);
    if (file.size < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0
        || readLittleEndian (bytes + 4, 4) + 8 != file.size)
        return pcm;

    for (size_t pos = 12; pos + 8 <= file.size;)
    {
        const auto size = readLittleEndian (bytes + pos + 4, 4);
        const uint8_t* body = bytes + pos + 8;
        pcm.chunkIds.emplace_back ((const char*) bytes + pos, 4);
        if (std::memcmp (bytes + pos, "fmt ", 4) == 0)
        {
            if (readLittleEndian (body, 2) != 1)
                return {};
            pcm.channels = (int) readLittleEndian (body + 2, 2);
            pcm.rate = (int) readLittleEndian (body + 4, 4);
            pcm.bits = (int) readLittleEndian (body + 14, 2);
        }
        else if (std::memcmp (bytes + pos, "data", 4) == 0 && pcm.channels > 0)
        {
            const int width = pcm.bits / 8;
            const auto frames = size / (uint32_t) (width * pcm.channels);
            pcm.samples.assign ((size_t) pcm.channels, std::vector<double> (frames));
            for (uint32_t f = 0; f < frames; ++f)
                for (int c = 0; c < pcm.channels; ++c)
                {
                    const auto raw = readLittleEndian (body + ((size_t) f * (size_t) pcm.channels + (size_t) c) * (size_t) width, width);
                    const int shift = 32 - pcm.bits;
                    const auto value = (double) (int32_t) (raw << shift) / (double) (1u << 31);
                    pcm.samples[(size_t) c][f] = value;
                }
        }
        pos += 8 + size + (size & 1);
    }
    return pcm;
}

// The response as the room hears it: the louder channel's energy scaled to 1/64.
std::vector<std::vector<double>> normalisedResponse (int room)
{
    auto ir = readPcm (MFXRoom::roomImpulseResponse (room)).samples;
    double maxEnergy = 0.0;
    for (const auto& ch : ir)
    {
        double e = 0.0;
        for (const double x : ch)
            e += x * x;
        maxEnergy = std::max (maxEnergy, e);
    }
    for (auto& ch : ir)
        for (auto& x : ch)
            x *= 0.125 / std::sqrt (maxEnergy);
    return ir;
}

std::vector<double> convolve (const std::vector<float>& x, const std::vector<double>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += h[k] * x[n - k];
    return y;
}

struct RoomFixture : ::testing::Test
{
    InsertTestProcessor host;
    std::unique_ptr<VQMixerEffect> effect = createInsertEffect (makeEffectTypeCode ("room"), host.insertBlock ("Main Ins 1 "), fs, 256, insertOnMain);
    MFXRoom& room() { return *dynamic_cast<MFXRoom*> (effect.get()); }

    // Settings in force from the first sample: the mixer's own smoothing starts from them.
    void setUp (float mix, float stereo, int roomIndex = 0)
    {
        host.parameter (0).setValueNotifyingHost (mix);
        host.parameter (1).setValueNotifyingHost (stereo);
        room().setRoomType (roomIndex);
        effect->prepare (fs, 256);
    }
};

const std::vector<float> leftInput = whiteNoise (3000, 21, 0.5);
const std::vector<float> rightInput = whiteNoise (3000, 22, 0.5);
} // namespace

TEST_F (RoomFixture, TakesTwoParametersAndDefaultsWetOnASendBus)
{
    EXPECT_EQ (effect->getNumParameters(), 2);
    EXPECT_EQ (host.parameter (0).getName (100), "Main Ins 1 Room Mix");
    EXPECT_EQ (host.parameter (1).getName (100), "Main Ins 1 Room Stereo");
    EXPECT_FLOAT_EQ (host.parameter (0).getValue(), 0.5f);
    EXPECT_FLOAT_EQ (host.parameter (1).getValue(), 1.0f);
    EXPECT_EQ (room().getRoomType(), 0);
    std::unique_ptr<VQMixerEffectEditor> editor (effect->createEditor());
    EXPECT_NE (dynamic_cast<MFXRoomEditor*> (editor.get()), nullptr);

    effect.reset();
    effect = createInsertEffect (makeEffectTypeCode ("room"), host.insertBlock ("Bus 2 Ins 1 "), fs, 256, insertOnBus);
    EXPECT_FLOAT_EQ (host.parameter (0).getValue(), 1.0f);
}

// The embedded files: their sizes, formats, lengths, and metadata chunks a reader must skip.
TEST (RoomImpulseResponses, AreStereoPcmFilesOfTheirFixedSizes)
{
    struct Expected { int fileBytes; int bits; int frames; };
    const Expected expected[] = { { 78440, 24, 12874 }, { 94876, 24, 15610 }, { 50606, 16, 12352 }, { 82874, 16, 20384 }, { 44354, 16, 10792 } };
    for (int r = 0; r < MFXRoom::numRooms; ++r)
    {
        SCOPED_TRACE (MFXRoom::roomNames[r]);
        const auto file = MFXRoom::roomImpulseResponse (r);
        EXPECT_EQ (file.size, (size_t) expected[r].fileBytes);
        const auto pcm = readPcm (file);
        EXPECT_EQ (pcm.channels, 2);
        EXPECT_EQ (pcm.rate, 44100);
        EXPECT_EQ (pcm.bits, expected[r].bits);
        ASSERT_EQ (pcm.samples.size(), 2u);
        EXPECT_EQ ((int) pcm.samples[0].size(), expected[r].frames);
        EXPECT_GT (pcm.chunkIds.size(), 2u); // fmt, data and metadata

        // A room, not a wire: it decays over its length, ends in silence, and the channels differ.
        const auto& left = pcm.samples[0];
        const auto& right = pcm.samples[1];
        std::vector<float> asFloat (left.begin(), left.end());
        const double t60 = decayTimeSeconds (asFloat, 44100.0);
        EXPECT_GT (t60, 0.08);
        EXPECT_LT (t60, 0.6);
        EXPECT_LT (peakDb (std::vector<float> (asFloat.end() - 32, asFloat.end())), -60.0);
        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
        {
            lr += left[i] * right[i];
            ll += left[i] * left[i];
            rr += right[i] * right[i];
        }
        EXPECT_LT (std::abs (lr) / std::sqrt (ll * rr), 0.6);
    }
    EXPECT_EQ (MFXRoom::roomImpulseResponse (5).data, nullptr);
    EXPECT_EQ (MFXRoom::roomImpulseResponse (-1).size, 0u);
}

// Fully wet, the output is three times each channel convolved with its normalised response.
// Whatever the host's calls bring (one sample, an odd count, the prepared size), the result is
// the same convolution: the response's partitions never depend on the call.
TEST_F (RoomFixture, WetOutputIsTheDirectConvolutionWithTheNormalisedResponse)
{
    for (int r = 0; r < MFXRoom::numRooms; ++r)
    {
        const auto ir = normalisedResponse (r);
        const auto expectedLeft = convolve (leftInput, ir[0]);
        const auto expectedRight = convolve (rightInput, ir[1]);
        for (const int call : { 256, 1, 77 })
        {
            SCOPED_TRACE (juce::String (MFXRoom::roomNames[r]) + ", calls of " + juce::String (call));
            effect.reset();   // hands the block back before the next room takes it
            effect = createInsertEffect (makeEffectTypeCode ("room"), host.insertBlock ("Main Ins 1 "), fs, 256, insertOnMain);
            setUp (1.0f, 1.0f, r);
            auto left = leftInput;
            auto right = rightInput;
            runStereo (*effect, left, right, call);
            double worst = 0.0, peak = 0.0;
            for (size_t i = 0; i < left.size(); ++i)
            {
                worst = std::max ({ worst, std::abs (left[i] - MFXRoom::wetGain * expectedLeft[i]), std::abs (right[i] - MFXRoom::wetGain * expectedRight[i]) });
                peak = std::max (peak, std::abs (MFXRoom::wetGain * expectedLeft[i]));
            }
            EXPECT_LT (worst, peak * 1e-4);
            EXPECT_GT (peak, 0.05);
        }
    }
}

// Mix 0 is the dry signal; 0.5 both at full gain; stereo 0 exchanges the wet channels and 0.5
// folds them to mono, while the dry part keeps its image.
TEST_F (RoomFixture, MixAndStereoWidth)
{
    auto run = [this] (float mix, float stereo, std::vector<float>& left, std::vector<float>& right)
    {
        setUp (mix, stereo, 1);
        left = leftInput;
        right = rightInput;
        runStereo (*effect, left, right, 256);
    };
    std::vector<float> wetL, wetR, l, r;
    run (1.0f, 1.0f, wetL, wetR);

    run (0.0f, 1.0f, l, r);
    EXPECT_EQ (l, leftInput);
    EXPECT_EQ (r, rightInput);

    run (0.5f, 1.0f, l, r);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_NEAR (l[i], leftInput[i] + wetL[i], 1e-5f) << i;
        ASSERT_NEAR (r[i], rightInput[i] + wetR[i], 1e-5f) << i;
    }

    run (1.0f, 0.0f, l, r);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_NEAR (l[i], wetR[i], 1e-6f) << i;
        ASSERT_NEAR (r[i], wetL[i], 1e-6f) << i;
    }

    run (0.5f, 0.5f, l, r);
    for (size_t i = 0; i < l.size(); ++i)
    {
        const float mono = 0.5f * (wetL[i] + wetR[i]);
        ASSERT_NEAR (l[i], leftInput[i] + mono, 1e-5f) << i;
        ASSERT_NEAR (r[i], rightInput[i] + mono, 1e-5f) << i;
    }
}

// A room change lands at the next block, with the new room's response.
TEST_F (RoomFixture, RoomChangeLandsAtTheNextBlock)
{
    setUp (1.0f, 1.0f, 0);
    std::vector<float> silence (256, 0.0f);
    auto sl = silence, sr = silence;
    runStereo (*effect, sl, sr);
    room().setRoomType (3);
    std::vector<float> left (4096, 0.0f), right (4096, 0.0f);
    left[0] = right[0] = 1.0f;
    runStereo (*effect, left, right, 256);
    const auto ir = normalisedResponse (3);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR (left[i], MFXRoom::wetGain * ir[0][i], 1e-5) << i;
}

// A room coming back into use continues where it stopped: it has heard only the blocks it ran,
// so an impulse it heard 256 of its own samples ago rings on from there, whatever played between.
TEST_F (RoomFixture, ARoomComingBackContinuesFromItsState)
{
    setUp (1.0f, 1.0f, 0);
    auto left = std::vector<float> (256, 0.0f), right = left;
    left[0] = right[0] = 1.0f;
    runStereo (*effect, left, right, 256);
    room().setRoomType (1);
    auto noiseL = leftInput, noiseR = rightInput;
    noiseL.resize (512);
    noiseR.resize (512);
    runStereo (*effect, noiseL, noiseR, 256);
    room().setRoomType (0);
    left.assign (1024, 0.0f);
    right = left;
    runStereo (*effect, left, right, 256);
    const auto ir = normalisedResponse (0);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_NEAR (left[i], MFXRoom::wetGain * ir[0][256 + i], 1e-5) << i;
        ASSERT_NEAR (right[i], MFXRoom::wetGain * ir[1][256 + i], 1e-5) << i;
    }
}

// Other rates: the response is resampled and still normalised, so the level holds.
TEST_F (RoomFixture, HigherRatesKeepTheLevel)
{
    auto wetRms = [this] (double rate)
    {
        host.parameter (0).setValueNotifyingHost (1.0f);
        effect->prepare (rate, 512);
        auto left = whiteNoise ((int) rate, 3, 0.5);
        auto right = whiteNoise ((int) rate, 4, 0.5);
        runStereo (*effect, left, right, 512);
        return rmsDb (left.data() + (int) rate / 2, (int) rate / 2);
    };
    const double base = wetRms (44100.0);
    EXPECT_NEAR (wetRms (48000.0), base, 1.5);
    EXPECT_NEAR (wetRms (96000.0), base, 1.5);
}

TEST_F (RoomFixture, StateIsFiftyTwoBytesAndDamagedRoomsAreClamped)
{
    host.parameter (0).setValueNotifyingHost (0.25f);
    host.parameter (1).setValueNotifyingHost (0.75f);
    room().setRoomType (4);
    juce::MemoryOutputStream saved;
    effect->saveState (saved);
    ASSERT_EQ (saved.getDataSize(), 52u);
    const auto* bytes = static_cast<const uint8_t*> (saved.getData());
    EXPECT_EQ (readLittleEndian (bytes, 4), 2u);
    EXPECT_EQ (readLittleEndian (bytes + 4, 4), 0x3e800000u);   // 0.25f
    EXPECT_EQ (readLittleEndian (bytes + 8, 4), 0x3f400000u);   // 0.75f
    for (int i = 12; i < 48; ++i)
        EXPECT_EQ (bytes[i], 0) << i;
    EXPECT_EQ (readLittleEndian (bytes + 48, 4), 4u);

    struct Case { int32_t version; float mix, stereo; int32_t roomIndex; size_t length; float expectedMix, expectedStereo; int expectedRoom; };
    const Case cases[] = {
        { 2, 0.5f, 0.25f, 2, 52, 0.5f, 0.25f, 2 },
        { 1, 0.5f, 0.25f, 3, 52, 0.5f, 1.0f, 3 },    // older states had no width: full stereo
        { 2, 0.5f, 0.25f, 9, 52, 0.5f, 0.25f, 4 },
        { 2, 0.5f, 0.25f, -7, 52, 0.5f, 0.25f, 0 },
        { 2, std::nanf (""), 5.0f, 1, 52, 0.5f, 1.0f, 1 },
        { 2, 0.5f, 0.25f, 3, 40, 0.5f, 0.25f, 0 },   // cut short: the room reads 0
    };
    for (const auto& c : cases)
    {
        juce::MemoryOutputStream stored;
        stored.writeInt (c.version);
        stored.writeFloat (c.mix);
        stored.writeFloat (c.stereo);
        for (int i = 0; i < 9; ++i)
            stored.writeFloat (1.0f);
        stored.writeInt (c.roomIndex);
        juce::MemoryInputStream in (stored.getData(), c.length, false);
        effect->loadState (in);
        EXPECT_FLOAT_EQ (host.parameter (0).getValue(), c.expectedMix) << c.roomIndex;
        EXPECT_FLOAT_EQ (host.parameter (1).getValue(), c.expectedStereo) << c.roomIndex;
        EXPECT_EQ (room().getRoomType(), c.expectedRoom) << c.roomIndex;
    }
}

// The audio thread neither allocates, waits nor tries a lock, also across a room change and a
// block longer than the prepared one.
TEST_F (RoomFixture, ProcessNeverAllocatesOrWaits)
{
    juce::AudioBuffer<float> buffer (2, 1024);
    for (int i = 0; i < 1024; ++i)
        buffer.setSample (0, i, (float) ((i * 7919) % 200) / 100.0f - 1.0f);
    RealtimeGuard guard;
    for (int i = 0; i < 6; ++i)
    {
        host.parameter (0).setValue ((float) (i % 3) / 2.0f);
        host.parameter (1).setValue ((float) (i % 2));
        room().setRoomType (i % MFXRoom::numRooms);
        effect->process (i == 5 ? 1024 : 256, buffer, 120.0);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.blockingCalls(), 0);
    EXPECT_EQ (guard.tryLocks(), 0);
}

// Every room of many placed at once hears its response from its first block, without work left
// for the audio thread.
TEST (RoomLoader, ManyRoomsEachHearTheirResponse)
{
    InsertTestProcessor host;
    std::vector<std::unique_ptr<VQMixerEffect>> rooms;
    for (int i = 0; i < 12; ++i)
        rooms.push_back (createInsertEffect (makeEffectTypeCode ("room"), host.insertBlock ("Ch 1 Ins 1 "), fs, 128, insertOnChannel));
    juce::AudioBuffer<float> buffer (2, 128);
    for (auto& r : rooms)
    {
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        host.parameter (0).setValueNotifyingHost (1.0f);
        r->prepare (fs, 128);
        EXPECT_REALTIME_SAFE (r->process (128, buffer, 120.0));
        EXPECT_GT (std::abs (buffer.getSample (0, 30)), 0.0f); // a loaded response, not silence or a wire
    }
}

// Rooms at one rate share their transformed responses: a room goes on sounding the same when the
// room that made them is destroyed, and after a trip to another rate and back.
TEST (RoomResponses, OutliveTheRoomThatMadeThemAndFollowTheRate)
{
    InsertTestProcessor host;
    // Preparing starts the room afresh.
    auto impulseResponse = [] (VQMixerEffect& room, double rate) {
        room.prepare (rate, 4096);
        juce::AudioBuffer<float> buffer (2, 4096);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        room.process (buffer.getNumSamples(), buffer, 120.0);
        return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    };
    auto makeRoom = [&] (const char* block) {
        return createInsertEffect (makeEffectTypeCode ("room"), host.insertBlock (block), fs, 4096, insertOnChannel);
    };

    auto first = makeRoom ("Ch 1 Ins 1 ");
    const auto alone = impulseResponse (*first, fs);
    auto second = makeRoom ("Ch 2 Ins 1 ");
    first.reset();
    EXPECT_EQ (impulseResponse (*second, fs), alone);

    EXPECT_NE (impulseResponse (*second, 48000.0), alone);
    EXPECT_EQ (impulseResponse (*second, fs), alone);
}
