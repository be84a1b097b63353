#include <gtest/gtest.h>

#include <cmath>

#include "dsp/EffectFactory.h"
#include "dsp/MFXRoom.h"
#include "support/InsertTestProcessor.h"
#include "support/RealtimeGuard.h"

using namespace tindrel::test;

// The reverb, delay and stereo spread on the audio thread: every parameter moving every block
// (reverb type changes, delay time and filter glides, spread retargets, tempo changes) and the
// bypassed path, without one allocation or lock.
TEST (SpaceEffects, ProcessNeverAllocatesOrLocks)
{
    for (const auto code : { makeEffectTypeCode ("rvrb"), makeEffectTypeCode ("dly1"), makeEffectTypeCode ("sprd") })
    {
        InsertTestProcessor host;
        auto effect = createInsertEffect (code, host.insertBlock (""), 44100.0, 512, insertOnChannel);
        ASSERT_NE (effect, nullptr);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 7, -1.0f);
        EXPECT_REALTIME_SAFE ({
            for (int block = 0; block < 8; ++block)
            {
                for (int k = 0; k < effect->getNumParameters(); ++k)
                    host.parameter (k).setValue (std::fmod ((float) (block * (k + 1)) / 7.0f, 1.0f));
                effect->process (512, buffer, 80.0 + 10.0 * block);
            }
            effect->processBypassed (512, buffer, 120.0);
        });
    }
}

// The room at every rate and block size a host may choose, for long enough to cross the second
// part's partition boundary (every 2048 samples) several times, with rooms, mix and width moving
// and a last call twice the prepared size. What the audio thread runs depends on both (the
// response's length follows the rate; which calls carry the second part's transforms follows
// the block), so every pair is run.
TEST (SpaceEffects, RoomNeverAllocatesOrLocksAtAnyRateOrBlockSize)
{
    InsertTestProcessor host;
    auto effect = createInsertEffect (makeEffectTypeCode ("room"), host.insertBlock (""), 44100.0, 512, insertOnChannel);
    ASSERT_NE (effect, nullptr);
    auto& room = dynamic_cast<MFXRoom&> (*effect);
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
        for (const int blockSize : { 1, 7, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            effect->prepare (rate, blockSize);
            juce::AudioBuffer<float> source (2, 2 * blockSize), buffer (2, 2 * blockSize);
            juce::Random random (11);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < source.getNumSamples(); ++i)
                    source.setSample (c, i, random.nextFloat() - 0.5f);

            RealtimeGuard guard;
            int done = 0;
            for (int call = 0; done < 7000 || call < 4; ++call)
            {
                room.setRoomType ((done / 1500) % MFXRoom::numRooms);
                host.parameter (0).setValue ((float) (call % 3) / 2.0f);
                host.parameter (1).setValue ((float) (call % 2));
                buffer.makeCopyOf (source, true);
                effect->process (blockSize, buffer, 120.0);
                done += blockSize;
            }
            buffer.makeCopyOf (source, true);
            effect->process (2 * blockSize, buffer, 120.0);
            EXPECT_EQ (guard.allocations(), 0);
            EXPECT_EQ (guard.blockingCalls(), 0);
            EXPECT_EQ (guard.tryLocks(), 0);
            EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 2 * blockSize)));
        }
}
