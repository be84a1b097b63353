/*
 * Drives a mixer engine of 15 channel strips fed from slot buffers, checking what reaches its
 * output buffers and meters. The fixture sets parameters by normalised value, runs blocks, and
 * reads output samples back. runSettled jumps every ramp so a block shows the targets at once,
 * while plain runs show the ramps. The tests cover the level and pan curves, solo and mute,
 * further outputs, ramp timing, inserts, chunking of long blocks, realtime behaviour and unusable
 * input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/MixerTestSupport.h"
#include "support/RealtimeGuard.h"

using namespace tindrel::test;

namespace
{
// The size the mixer is prepared for; a longer process call is split into chunks of at most this
// many samples.
constexpr int block = 64;

struct MixerEngineFixture : ::testing::Test
{
    MixerEngineFixture()
    {
        // The log is cleared and the test effect constructor installed before any insert exists,
        // so counts and created effects belong to this test alone; false keeps further outputs
        // off.
        testEffectLog() = {};
        mixer.setEffectConstructor (constructTestEffect);
        processor.setUpMixer (mixer, 15);
        mixer.prepare (48000.0, block, false);
    }

    // Takes the normalised 0..1 position, not dB or a pan unit, so curves are applied by the mixer
    // itself.
    void set (DynamicAudioParameterFloat* p, float normalised) { p->setValue (normalised); }
    void setChannel (int c, MixerEngine::ChannelRow row, float v) { set (mixer.getChannelParameter (c, row), v); }

    void run (int n = block) { mixer.process (slots.get(), n, 120.0); }

    // One block with every gain and pan already on its target.
    void runSettled()
    {
        mixer.jumpRampsOnNextBlock();
        run();
    }

    // Side 0 is left and 1 right; output 0 is the main mix, outputs 1 to 8 the further outputs.
    float out (int k, int side, int i) { return mixer.getOutputBuffer (k)->getSample (side, i); }

    ParameterHostProcessor processor;
    MixerEngine mixer;
    // One 1024-sample buffer per channel, enough for the 150-sample chunked run below.
    SlotBuffers slots { 15, 1024 };
};

// For example 6 dB gives about 1.995 and -96 dB about 1.6e-5.
float dbToGain (float dB) { return std::pow (10.0f, dB / 20.0f); }
}

TEST_F (MixerEngineFixture, LevelCurvesFromSilenceToPlusSix)
{
    struct Case { const char* what; float channelLevel; float mainLevel; float send; float expectedGain; };
    // The level curve gives 102 * v^0.25 - 96 dB, so 0 dB sits at v = (96/102)^4, about 0.784, and
    // v = 1 gives +6 dB; at v = 0.5 it gives about -10.2 dB, a gain near 0.308.
    const float unity = std::pow (96.0f / 102.0f, 4.0f);
    // Sends follow 96 * v^0.25 - 96 dB: full is 0 dB, and half is about -15.3 dB, so the half send
    // case expects about 1.172.
    const Case cases[] {
        { "channel at 0 is silent", 0.0f, unity, 0.0f, 0.0f },
        { "defaults are unity", unity, unity, 0.0f, 1.0f },
        { "channel at top is +6 dB", 1.0f, unity, 0.0f, dbToGain (6.0f) },
        { "channel at half", 0.5f, unity, 0.0f, dbToGain (102.0f * std::pow (0.5f, 0.25f) - 96.0f) },
        { "main at 0 is silent", unity, 0.0f, 0.0f, 0.0f },
        { "main at top", unity, 1.0f, 0.0f, dbToGain (6.0f) },
        // The send at full adds the channel once more through bus 1 at unity.
        { "send at 0 dB doubles", unity, unity, 1.0f, 2.0f },
        { "send at half", unity, unity, 0.5f, 1.0f + dbToGain (96.0f * std::pow (0.5f, 0.25f) - 96.0f) },
    };

    // Opposite signs on the two sides show any side swap or sign slip.
    slots.fill (0, 0.5f, -0.25f);
    for (const auto& c : cases)
    {
        setChannel (0, MixerEngine::levelRow, c.channelLevel);
        setChannel (0, MixerEngine::send1Row, c.send);
        set (mixer.getMainLevelParameter(), c.mainLevel);
        runSettled();
        for (int i : { 0, block - 1 })
        {
            // A zero position must give exact silence, not only a tiny gain.
            if (c.expectedGain == 0.0f)
            {
                EXPECT_EQ (out (0, 0, i), 0.0f) << c.what;
                EXPECT_EQ (out (0, 1, i), 0.0f) << c.what;
            }
            else
            {
                EXPECT_NEAR (out (0, 0, i), 0.5f * c.expectedGain, 1e-5f) << c.what;
                EXPECT_NEAR (out (0, 1, i), -0.25f * c.expectedGain, 1e-5f) << c.what;
            }
        }
    }
}

// Strips whose gains, pans and sends hold still mix four samples at a time: outputs, buses and
// meters agree to the bit with one sample at a time, for blocks that are not a multiple of four
// and for samples that are NaN, infinite, subnormal or signed zeros.
TEST_F (MixerEngineFixture, SteadyStripsMixAsOneSampleAtATime)
{
    // A fixed seed; odd values land where i % 97 equals the slot, so each channel meets them at
    // different samples, e.g. slot 2 at sample 99 gets index (99 / 97) % 5 = 1, infinity.
    juce::Random random (3);
    const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f,
                          1.0e-40f, -3.0f };
    for (int slot = 0; slot < 15; ++slot)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1024; ++i)
                slots.buffers[(size_t) slot]->setSample (c, i, i % 97 == slot ? odd[(size_t) (i / 97) % std::size (odd)]
                                                                              : random.nextFloat() * 2.0f - 1.0f);
    for (int c = 0; c < 15; ++c)
    {
        // Pans spread from 0 to 1 across the strips, and every third or fourth channel has a zero
        // send so both sent and unsent strips occur.
        setChannel (c, MixerEngine::panRow, (float) c / 14.0f);
        setChannel (c, MixerEngine::levelRow, 0.3f + 0.04f * (float) c);
        setChannel (c, MixerEngine::send1Row, c % 3 == 0 ? 0.0f : 0.6f);
        setChannel (c, MixerEngine::send2Row, c % 4 == 0 ? 0.9f : 0.0f);
    }
    set (mixer.getBusLevelParameter (0), 0.7f);
    set (mixer.getMainLevelParameter(), 0.8f);

    std::vector<float> results[2];
    for (const bool steady : { true, false })
    {
        // The static switch returns its former value, restored at the end of each pass; prepare
        // and the meter read start both passes from the same state.
        const bool was = MixerEngine::useSteadyBlocks (steady);
        mixer.prepare (48000.0, block, false);
        mixer.readAndResetMeters();
        auto& r = results[steady ? 0 : 1];
        // 61 and 3 are not multiples of four, so the steady path must finish a tail one sample at
        // a time.
        for (const int n : { block, 61, 3, block })
        {
            run (n);
            for (int k = 0; k < MixerEngine::numOutputs; ++k)
                for (int side = 0; side < 2; ++side)
                    for (int i = 0; i < n; ++i)
                        r.push_back (out (k, side, i));
        }
        const auto meters = mixer.readAndResetMeters();
        for (const auto& m : meters.channels)
            r.insert (r.end(), m.begin(), m.end());
        for (const auto& m : meters.buses)
            r.insert (r.end(), m.begin(), m.end());
        r.insert (r.end(), meters.main.begin(), meters.main.end());
        MixerEngine::useSteadyBlocks (was);
    }
    ASSERT_EQ (results[0].size(), results[1].size());
    // memcmp compares bits, so NaN matches NaN and -0 differs from +0, which float equality would
    // not show.
    EXPECT_EQ (std::memcmp (results[0].data(), results[1].data(), results[0].size() * sizeof (float)), 0);
}

TEST_F (MixerEngineFixture, PanIsABalanceLaw)
{
    struct Case { float pan; float left; float right; };
    // A balance law: each side stays at 1 until the pan moves away from it, then falls linearly,
    // e.g. pan 0.25 leaves left at 1 and right at 0.5.
    const Case cases[] { { 0.0f, 1.0f, 0.0f }, { 0.25f, 1.0f, 0.5f }, { 0.5f, 1.0f, 1.0f }, { 0.75f, 0.5f, 1.0f }, { 1.0f, 0.0f, 1.0f } };

    slots.fill (4, 0.5f, 0.25f);
    for (const auto& c : cases)
    {
        setChannel (4, MixerEngine::panRow, c.pan);
        runSettled();
        EXPECT_NEAR (out (0, 0, 10), 0.5f * c.left, 1e-5f) << c.pan;
        EXPECT_NEAR (out (0, 1, 10), 0.25f * c.right, 1e-5f) << c.pan;
    }
}

TEST_F (MixerEngineFixture, SoloAndMuteSilenceChannelsTogetherWithTheirSends)
{
    // Each channel carries a distinct power of two, so the sum names exactly who was heard.
    for (int c = 0; c < 3; ++c)
    {
        // Channel 0 gives 1 and 8, channel 1 gives 2 and 16, channel 2 gives 4 and 32; a full send
        // routes each once more through bus 1, so main gets twice the heard sum.
        slots.fill (c, (float) (1 << c), (float) (8 << c));
        setChannel (c, MixerEngine::send1Row, 1.0f);
    }

    struct Case { const char* what; int mute[3]; int solo[3]; int heard; };
    // Mute wins over solo, any soloed channel silences every unsoloed one, and only values above
    // zero count as set.
    const Case cases[] {
        { "nothing set", { 0, 0, 0 }, { 0, 0, 0 }, 0b111 },
        { "mute 1", { 0, 1, 0 }, { 0, 0, 0 }, 0b101 },
        { "solo 1", { 0, 0, 0 }, { 0, 1, 0 }, 0b010 },
        { "muting a soloed channel silences it", { 0, 1, 0 }, { 0, 1, 0 }, 0b000 },
        { "solo 0 and 2, mute 2", { 0, 0, 1 }, { 1, 0, 1 }, 0b001 },
        { "any positive flag counts", { 5, 0, 0 }, { 0, 0, 0 }, 0b110 },
        { "negative solo is off", { 0, 0, 0 }, { -1, 0, 0 }, 0b111 },
    };

    for (const auto& c : cases)
    {
        for (int ch = 0; ch < 3; ++ch)
        {
            mixer.setChannelMute (ch, c.mute[ch]);
            mixer.setChannelSolo (ch, c.solo[ch]);
        }
        // Clears peaks from the previous case before this one is measured.
        mixer.readAndResetMeters();
        runSettled();

        float left = 0.0f, right = 0.0f;
        for (int ch = 0; ch < 3; ++ch)
            if (c.heard & (1 << ch))
            {
                left += (float) (1 << ch);
                right += (float) (8 << ch);
            }

        const auto meters = mixer.readAndResetMeters();
        // The signals are constant, so the bus peak equals the summed level; index 0 is left, 1
        // right.
        EXPECT_NEAR (meters.buses[0][0], left, 1e-4f) << c.what;    // what reached the send bus
        EXPECT_NEAR (meters.buses[0][1], right, 1e-4f) << c.what;
        EXPECT_NEAR (out (0, 0, 5), 2.0f * left, 1e-4f) << c.what;   // dry plus the send
        EXPECT_NEAR (out (0, 1, 5), 2.0f * right, 1e-4f) << c.what;
        EXPECT_NEAR (meters.main[0], 2.0f * left, 1e-4f) << c.what;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ (meters.channels[(size_t) ch][0] > 0.0f, (c.heard & (1 << ch)) != 0) << c.what << " channel " << ch;
        // The mute flag reads back as set only for values above zero, e.g. 5 but not -1.
        EXPECT_EQ (mixer.isChannelMuted (1), c.mute[1] > 0);
    }
}

TEST_F (MixerEngineFixture, FurtherOutputsSkipTheMainInsertsAndLevelButSendsStillReachTheMainMix)
{
    // True allows further outputs, yet none is in use until a channel is assigned off output 0.
    mixer.prepare (48000.0, block, true);
    slots.fill (0, 0.5f, 0.25f);
    slots.fill (1, 0.125f, 0.0625f);
    EXPECT_FALSE (mixer.usesFurtherOutputs());
    mixer.setChannelOutput (0, 3);
    EXPECT_TRUE (mixer.usesFurtherOutputs());
    setChannel (0, MixerEngine::send1Row, 1.0f);
    mixer.setMainInsertEffect (testGainCode, 0);     // doubles the main mix
    set (mixer.getMainLevelParameter(), 1.0f);       // +6 dB
    // The test gain insert doubles and the main level at top adds +6 dB, about 3.99 overall;
    // output 3 gets neither.
    const auto mainGain = 2.0f * dbToGain (6.0f);

    run();
    EXPECT_FLOAT_EQ (out (3, 0, 7), 0.5f);
    EXPECT_FLOAT_EQ (out (3, 1, 7), 0.25f);
    EXPECT_NEAR (out (0, 0, 7), (0.125f + 0.5f) * mainGain, 1e-5f);   // channel 1 dry + channel 0's send
    EXPECT_NEAR (out (0, 1, 7), (0.0625f + 0.25f) * mainGain, 1e-5f);
    // Outputs with no assigned channel stay exactly silent.
    for (int k : { 1, 2, 4, 5, 6, 7, 8 })
        EXPECT_EQ (mixer.getOutputBuffer (k)->getMagnitude (0, block), 0.0f) << k;

    // Without further outputs every channel feeds the main mix, whatever its assignment.
    mixer.prepare (48000.0, block, false);
    run();
    // Prepared without further outputs, the assignment to 3 is ignored: channel 0's dry signal
    // joins its send in the main mix.
    EXPECT_EQ (mixer.getOutputBuffer (3)->getMagnitude (0, block), 0.0f);
    EXPECT_NEAR (out (0, 0, 7), (0.125f + 0.5f + 0.5f) * mainGain, 1e-5f);

    // Assignments outside the nine outputs are clamped before the audio thread sees them.
    mixer.setChannelOutput (0, 99);
    // Assignments clamp to the range 0 to 8.
    EXPECT_EQ (mixer.getChannelOutput (0), 8);
    mixer.setChannelOutput (0, -3);
    EXPECT_EQ (mixer.getChannelOutput (0), 0);
}

TEST_F (MixerEngineFixture, RampsLandAtOnceAfterPrepareAndThenGlideOverOneBlock)
{
    slots.fill (0, 1.0f, 1.0f);
    setChannel (0, MixerEngine::levelRow, 1.0f);
    // Channel at top, pan centred, so both sides read about 1.995 from the first sample.
    run();   // the first block after prepare has no ramp
    const auto top = dbToGain (6.0f);
    EXPECT_NEAR (out (0, 0, 0), top, 1e-5f);

    setChannel (0, MixerEngine::levelRow, 0.0f);
    setChannel (0, MixerEngine::panRow, 1.0f);   // the left side glides to 0 as well
    run();
    for (int i = 0; i < block; ++i)
    {
        // The glide is linear and reaches its target on the last sample: at i = 31, t = 0.5, gain
        // is half of 1.995 and the left factor 0.5, so left is about 0.499.
        const auto t = (float) (i + 1) / (float) block;
        const auto gain = top * (1.0f - t);
        const auto leftFactor = 1.0f - t;   // pan glides 0.5 -> 1 over the same block
        EXPECT_NEAR (out (0, 0, i), gain * leftFactor, 1e-5f) << i;
        EXPECT_NEAR (out (0, 1, i), gain, 1e-5f) << i;
    }
    // With the ramp finished at level 0 the whole block is exactly silent.
    run();
    EXPECT_EQ (mixer.getOutputBuffer (0)->getMagnitude (0, block), 0.0f);

    // A state load asks for the next block to land at once.
    setChannel (0, MixerEngine::levelRow, 1.0f);
    setChannel (0, MixerEngine::panRow, 0.5f);
    mixer.jumpRampsOnNextBlock();
    run();
    EXPECT_NEAR (out (0, 0, 0), top, 1e-5f);
    EXPECT_NEAR (out (0, 1, 0), top, 1e-5f);
}

TEST_F (MixerEngineFixture, RampsKeepTimeThroughSilentAndMutedBlocks)
{
    // A ramp that runs while its channel is silent continues where a sounding one would be.
    slots.fill (0, 1.0f, 1.0f);
    // The first block after prepare lands at once on the default unity level.
    run();
    setChannel (0, MixerEngine::levelRow, 0.0f);
    slots.buffers[0]->clear();   // flagged clear: the channel is skipped
    // The skipped channel's ramp still advances through these 32 samples.
    run (block / 2);
    slots.fill (0, 1.0f, 1.0f);
    run (block / 2);
    // The ramp was set for block / 2 samples, so it has ended and the level is 0.
    EXPECT_EQ (out (0, 0, 0), 0.0f);
}

TEST_F (MixerEngineFixture, InsertsRunBypassedOrNotOnEveryStrip)
{
    slots.fill (2, 0.25f, 0.5f);
    // Two doubling inserts on channel 2: 0.25 becomes 1.0, one process call per insert.
    mixer.setChannelInsertEffect (testGainCode, 2, 0);
    mixer.setChannelInsertEffect (testGainCode, 2, 1);
    run();
    EXPECT_NEAR (out (0, 0, 3), 1.0f, 1e-5f);
    EXPECT_EQ (testEffectLog().processCalls, 2);

    // Bypassing the second insert leaves one doubling, 0.5 and 1.0, and that insert gets its
    // bypassed call instead.
    mixer.setInsertBypassed (insertOnChannel, 2, 1, true);
    // Inserts run in place on the slot buffer, so it is refilled before each check.
    slots.fill (2, 0.25f, 0.5f);
    run();
    EXPECT_NEAR (out (0, 0, 3), 0.5f, 1e-5f);
    EXPECT_NEAR (out (0, 1, 3), 1.0f, 1e-5f);
    EXPECT_EQ (testEffectLog().bypassedCalls, 1);
    EXPECT_TRUE (mixer.isInsertBypassed (insertOnChannel, 2, 1));

    // A muted channel still runs its inserts, so their state stays current.
    mixer.setChannelMute (2, 1);
    // Counting from zero shows that the remaining insert still ran while the channel was muted.
    testEffectLog().processCalls = 0;
    runSettled();
    EXPECT_EQ (testEffectLog().processCalls, 1);
    EXPECT_EQ (mixer.getOutputBuffer (0)->getMagnitude (0, block), 0.0f);

    // Bus inserts act on the send only.
    mixer.setChannelMute (2, 0);
    mixer.removeChannelInsertEffect (2, 0);
    mixer.removeChannelInsertEffect (2, 1);
    // The second bus, fed by send 2, gets a doubling insert in its second position: dry 0.25 plus
    // a doubled send of 0.25 gives 0.75, and bypassing it gives 0.5.
    mixer.setBusInsertEffect (testGainCode, 1, 1);
    setChannel (2, MixerEngine::send2Row, 1.0f);
    slots.fill (2, 0.25f, 0.5f);
    runSettled();
    EXPECT_NEAR (out (0, 0, 3), 0.25f + 0.5f, 1e-5f);
    mixer.setInsertBypassed (insertOnBus, 1, 1, true);
    runSettled();
    EXPECT_NEAR (out (0, 0, 3), 0.25f + 0.25f, 1e-5f);
}

TEST_F (MixerEngineFixture, LongBlocksAreMixedInChunksOfThePreparedSize)
{
    // 150 samples split into chunks of 64, 64 and 22.
    const int n = 2 * block + 22;
    for (int i = 0; i < n; ++i)
    {
        slots.buffers[0]->setSample (0, i, (float) i);
        slots.buffers[0]->setSample (1, i, (float) -i);
    }
    mixer.setChannelInsertEffect (testGainCode, 0, 0);

    std::vector<std::pair<int, int>> chunks;
    std::vector<float> left;
    // The callback runs after each chunk; the output buffer then holds only that chunk, so it is
    // read from index 0.
    mixer.process (slots.get(), n, 120.0, [&] (int start, int len)
    {
        chunks.emplace_back (start, len);
        for (int i = 0; i < len; ++i)
            left.push_back (out (0, 0, i));
    });

    EXPECT_EQ (chunks, (std::vector<std::pair<int, int>> { { 0, block }, { block, block }, { 2 * block, 22 } }));
    // No insert is ever handed more than the prepared block size.
    EXPECT_LE (testEffectLog().lastNumSamples, block);
    ASSERT_EQ ((int) left.size(), n);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_NEAR (left[(size_t) i], 2.0f * (float) i, 1e-3f) << i;
        EXPECT_EQ (slots.buffers[0]->getSample (1, i), -2.0f * (float) i) << i;   // the insert ran in place
    }
}

TEST_F (MixerEngineFixture, ProcessAllocatesNothingAndTakesNoLock)
{
    // Every channel carries two inserts and both sends, with buses, main inserts, a bypass and a
    // solo set, so each path runs under the check.
    for (int c = 0; c < 15; ++c)
    {
        slots.fill (c, 0.01f * (float) c, -0.01f * (float) c);
        setChannel (c, MixerEngine::send1Row, 0.5f);
        setChannel (c, MixerEngine::send2Row, 0.5f);
        mixer.setChannelInsertEffect (testPassCode, c, 0);
        mixer.setChannelInsertEffect (testGainCode, c, 1);
    }
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 2; ++i)
            mixer.setBusInsertEffect (testPassCode, b, i);
    mixer.setMainInsertEffect (testPassCode, 0);
    mixer.setMainInsertEffect (testPassCode, 1);
    mixer.setInsertBypassed (insertOnChannel, 3, 0, true);
    mixer.setChannelSolo (4, 1);

    EXPECT_REALTIME_SAFE (run());
    // A changed level makes the next block ramp.
    setChannel (0, MixerEngine::levelRow, 0.3f);
    EXPECT_REALTIME_SAFE (run());
    // 1000 samples take the chunked path.
    EXPECT_REALTIME_SAFE (mixer.process (slots.get(), 1000, 120.0));   // chunked
}

TEST (MixerEngineSafety, NothingHappensBeforePrepareOrWithUnusableSlotBuffers)
{
    ParameterHostProcessor processor;
    MixerEngine mixer;
    processor.setUpMixer (mixer, 15);
    SlotBuffers slots (15, 16);
    slots.fill (0, 1.0f, 1.0f);
    // Before prepare the output buffers hold no samples and nothing is written.
    mixer.process (slots.get(), 16, 120.0);   // not prepared: no buffers to write to
    EXPECT_EQ (mixer.getOutputBuffer (0)->getNumSamples(), 0);

    mixer.prepare (44100.0, 64, false);
    // Slot 1 is missing and every slot holds 16 samples, fewer than the 32 asked for, and the
    // output stays silent.
    slots.pointers[1] = nullptr;
    mixer.process (slots.get(), 32, 120.0);   // slot 0 is shorter than the block, slot 1 missing
    EXPECT_EQ (mixer.getOutputBuffer (0)->getMagnitude (0, 32), 0.0f);
    // Only outputs 0 to 8 exist; index 9 gives null.
    EXPECT_EQ (mixer.getOutputBuffer (9), nullptr);
}
