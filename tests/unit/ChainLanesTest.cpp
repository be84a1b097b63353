/*
 * Checks that voice_lanes::stepChainLanes, an AVX2 eight-lane stepper, reproduces scalar
 * EnvelopeRamp and VQPitchEnvelope stepping bit for bit. Each lane gets distinct ramp values and
 * steps, and the pitch step, end span and end level come from a prepared VQPitchEnvelope. The
 * results are then replayed lane by lane with scalar ramps for both the pitch-moving and
 * pitch-holding instantiations.
 */
#include "dsp/voice/ChainLanes.h"
#include "processor/VQEnvelopes.h"
#include "support/VoiceLaneChecks.h"

#include <gtest/gtest.h>

#include <vector>

using tindrel::test::sameBits;

// Eight voices' decays side by side, each lane its own: every ramp steps as the envelope's own
// ramp does, the pitch level is the pitch envelope's linear decay level, and the position adds
// level * rate * slot pitch in double, as the voice's stepping loop does. A pitch decay that
// crosses 0 (a ramp run on past its end) shows the level's floor.
TEST (ChainLanes, EightVoicesStepAsEachVoiceAlone)
{
    if (! tindrel::test::hasAvx2())
        GTEST_SKIP() << "no AVX2";
    // 61 is not a multiple of 8, so the stepper runs past it in blocks of eight. (61 + 7) / 8 * 8
    // = 64 entries are compared, which exactly fills capacity.
    constexpr int length = 61;
    constexpr size_t capacity = 64;
    voice_lanes::ChainLanes lanes;
    VQPitchEnvelope pitch[8];
    for (size_t k = 0; k < 8; ++k)
    {
        const auto f = (float) k;
        pitch[k].prepare (0.0f, 0.0f, 0.01f + 0.003f * f, 1.0f, 1.0f, 1.0f, 0.5f + 0.21f * f, 44100.0f + 4000.0f * f);
        lanes.gain[k] = 1.0f - 0.05f * f;
        lanes.gainStep[k] = -1.0f / (300.0f + 17.0f * f);
        // Lane 5 starts low enough for its pitch decay to cross zero.
        lanes.pitch[k] = k == 5 ? 0.01f : 0.9f - 0.03f * f;
        lanes.pitchStep[k] = pitch[k].decayRamp.step;
        lanes.cutoff[k] = 8000.0f - 500.0f * f;
        lanes.cutoffStep[k] = -(7.0f + f);
        lanes.endSpan[k] = pitch[k].endSpan;
        lanes.endLevel[k] = pitch[k].endLevel;
        lanes.rate[k] = 0.5f + 0.37f * f;
        lanes.slotPitch[k] = 1.0f + 0.01f * f;
        lanes.position[k] = 3.0 + 101.25 * k;
    }

    for (const bool pitchMoves : { true, false })
    {
        SCOPED_TRACE (pitchMoves ? "pitch moves" : "pitch holds");
        // Buffers start at -1 so untouched slots show. Each lane has 3 * capacity floats, holding
        // gain at 0, pitch at capacity and cutoff at 2 * capacity. Positions get capacity + 8
        // doubles per lane, room for the value after the last block.
        std::vector<float> ramps (8 * 3 * capacity, -1.0f);
        std::vector<double> positions (8 * (capacity + 8), -1.0);
        float* rampOut[8];
        double* positionOut[8];
        for (size_t k = 0; k < 8; ++k)
        {
            rampOut[k] = ramps.data() + k * 3 * capacity;
            positionOut[k] = positions.data() + k * (capacity + 8);
        }
        if (pitchMoves)
            voice_lanes::stepChainLanes<true> (lanes, length, positionOut, rampOut, capacity);
        else
            voice_lanes::stepChainLanes<false> (lanes, length, positionOut, rampOut, capacity);

        for (size_t k = 0; k < 8; ++k)
        {
            EnvelopeRamp gain, pitchRamp, cutoff;
            // A far target and 1 << 20 steps keep the ramp from ending within the test. The step
            // is then overwritten with the lane's own step.
            gain.setup (lanes.gain[k], -100.0f, 1 << 20);
            gain.step = lanes.gainStep[k];
            pitchRamp.setup (lanes.pitch[k], -100.0f, 1 << 20);
            pitchRamp.step = lanes.pitchStep[k];
            cutoff.setup (lanes.cutoff[k], -100.0f, 1 << 20);
            cutoff.step = lanes.cutoffStep[k];
            double position = lanes.position[k];
            int mismatches = 0;
            for (size_t j = 0; j < (size_t) (length + 7) / 8 * 8; ++j)
            {
                mismatches += ! sameBits (rampOut[k][j], gain.next());
                mismatches += ! sameBits (rampOut[k][2 * capacity + j], cutoff.next());
                if (! pitchMoves)
                    continue;
                // The stored position is the one before this sample's advance, and the ramp's
                // next() runs before the level is read.
                mismatches += ! sameBits (positionOut[k][j], position);
                const float level = pitch[k].decayLevel (pitchRamp.next());
                mismatches += ! sameBits (rampOut[k][capacity + j], pitchRamp.current);
                position += (double) (level * lanes.rate[k] * lanes.slotPitch[k]);
            }
            if (pitchMoves)
                mismatches += ! sameBits (positionOut[k][(length + 7) / 8 * 8], position);
            else
                mismatches += positionOut[k][0] != -1.0 || rampOut[k][capacity] != -1.0f;
            EXPECT_EQ (mismatches, 0) << "lane " << k;
        }
    }
}
