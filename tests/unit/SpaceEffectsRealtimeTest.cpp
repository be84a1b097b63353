#include <gtest/gtest.h>

#include <cmath>

#include "dsp/EffectFactory.h"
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
