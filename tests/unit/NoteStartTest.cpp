/*
 * Tests the fixed-seed random generator and the way TriggerMap::prepareNoteStart fills a NoteStart
 * from a trigger's settings. The note-start tests share the global humanizeRandom generator with
 * the code under test. They predict its future values by copying it and advancing the copy, then
 * compare the real generator afterwards. This checks how many draws each note start consumes and
 * which draw feeds which spread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include "processor/TriggerMap.h"
#include "base/XorShift128.h"
#include "support/RealtimeGuard.h"

#include <cmath>

// Two default-constructed generators start from the same fixed seeds, so both sequences are pinned
// exactly; any change to the seeding or the mixing steps fails here.
TEST (XorShift128, GoldenDrawsFromTheFixedSeeds)
{
    XorShift128 r;
    const uint32_t words[] = { 3701687786u, 458299110u, 2500872618u, 3633119408u, 516391518u };
    for (auto w : words)
        EXPECT_EQ (r.nextWord(), w);

    XorShift128 b;
    const float bipolar[] = { 0.27557123f, -0.36648864f, -0.87275194f, 0.10158360f, 0.55866611f };
    for (auto v : bipolar)
        EXPECT_FLOAT_EQ (b.nextBipolar(), v);

    // Starting lo above hi lets the first draw set both; after 100000 draws the values must stay
    // within [-1, 1] yet come within 0.001 of each end.
    float lo = 1.0f, hi = -1.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float v = b.nextBipolar();
        lo = std::min (lo, v);
        hi = std::max (hi, v);
    }
    EXPECT_GE (lo, -1.0f);
    EXPECT_LE (hi, 1.0f);
    EXPECT_LT (lo, -0.999f);
    EXPECT_GT (hi, 0.999f);
}

namespace
{
class NoteStartTest : public ::testing::Test
{
protected:
    // Slot -1 is used below for a trigger that prepareNoteStart refuses to start.
    TriggerRecord& addTrigger (int note, int slot = 0)
    {
        TriggerRecord t;
        t.setDefaults (takeNextTriggerId(), slot, note);
        return *map.addTrigger (t, false);
    }

    // The generator state after `draws` more draws from now.
    static XorShift128 ahead (int draws)
    {
        // Copying leaves the shared state untouched, so the copy can run ahead of what
        // prepareNoteStart will draw next.
        XorShift128 r = humanizeRandom;
        for (int i = 0; i < draws; ++i)
            r.nextBipolar();
        return r;
    }

    TriggerMap map;
    NoteStart ns;
};
}

// Note 36 draws 4 values even with humanizeAmount 0, and note 38 draws 5 because its gain envelope
// adds one. The slot -1 trigger on 40 and the unmapped note 41 both return false and draw nothing.
TEST_F (NoteStartTest, DrawsFourValuesPerMappedNotePlusOnePerGainEnvelope)
{
    addTrigger (36).humanizeAmount = 0.0f;
    auto& withEnvelope = addTrigger (38);
    withEnvelope.gainEnvelopeOn = 1;
    addTrigger (40, -1);

    struct Case { int note; bool starts; int draws; };
    for (auto c : { Case { 36, true, 4 }, Case { 38, true, 5 }, Case { 40, false, 0 }, Case { 41, false, 0 } })
    {
        // The expectation is taken fresh each case because the generator carries over from the
        // previous call.
        const auto expected = ahead (c.draws);
        EXPECT_EQ (map.prepareNoteStart (c.note, 100, 0, 44100.0f, ns), c.starts) << c.note;
        EXPECT_TRUE (humanizeRandom == expected) << "note " << c.note;
    }
}

TEST_F (NoteStartTest, VelocityToGain)
{
    // With velocityToGain on and curve 2, velocity 127 gives 1 and velocity 1 gives 1/127²; each
    // result then has 0.002 added and is scaled by 0.998 and gain. With it off, gain passes
    // through whatever the velocity.
    struct Case { int velocityToGain; float curve; float gain; int velocity; float expected; };
    const Case cases[] = {
        { 1, 2.0f, 1.0f, 127, (1.0f + 0.002f) * 0.998f },
        { 1, 2.0f, 1.0f, 1, (float) ((1.0 / 127 / 127 + 0.002) * 0.998) },
        { 1, 1.0f, 0.5f, 127, (1.0f + 0.002f) * 0.998f * 0.5f },
        { 0, 2.0f, 0.6f, 1, 0.6f },
        { 0, 2.0f, 0.6f, 127, 0.6f },
    };
    auto& t = addTrigger (36);
    t.randomGain = 1.0f;
    t.humanizeAmount = 0.0f; // random amounts vanish, draws still happen
    for (const auto& c : cases)
    {
        t.velocityToGain = c.velocityToGain;
        t.velocityGainCurve = c.curve;
        t.gain = c.gain;
        ASSERT_TRUE (map.prepareNoteStart (36, c.velocity, 0, 44100.0f, ns));
        EXPECT_NEAR (ns.gain, c.expected, 1e-6f) << "velocity " << c.velocity << " curve " << c.curve;
    }
}

TEST_F (NoteStartTest, CurvedVelocityUsesTheRange)
{
    auto& t = addTrigger (36);
    t.velocityCurve = 2.0f;
    t.velocityRangeMin = 0.5f;
    t.velocityRangeMax = 1.0f;
    ASSERT_TRUE (map.prepareNoteStart (36, 127, 0, 44100.0f, ns));
    EXPECT_EQ (ns.velocity, 127);
    ASSERT_TRUE (map.prepareNoteStart (36, 64, 0, 44100.0f, ns));
    // 64/127 ≈ 0.504, squared ≈ 0.254, halved and offset gives ≈ 0.627, times 127 ≈ 79.6,
    // truncated to 79.
    EXPECT_EQ (ns.velocity, (int) ((0.5 + std::pow (64.0 / 127.0, 2.0) * 0.5) * 127.0));
}

TEST_F (NoteStartTest, HumanizeSpreadsStartPitchAndCutoff)
{
    auto& t = addTrigger (36, 3);
    t.randomStart = 1.0f;
    t.randomPitch = 1.0f;
    t.randomFilter = 1.0f;
    t.humanizeAmount = 1.0f;
    t.filterCutoff = 20000.0f;
    t.filterOn = 1;
    t.pitch = 1.5f;
    t.reverse = 1;

    // The first draw is skipped; the next three are expected to drive pitch, start delay and
    // cutoff in that order.
    XorShift128 peek = humanizeRandom;
    peek.nextBipolar();
    const float r2 = peek.nextBipolar(), r3 = peek.nextBipolar(), r4 = peek.nextBipolar();

    ASSERT_TRUE (map.prepareNoteStart (36, 100, 17, 48000.0f, ns));
    EXPECT_EQ (ns.slot, 3);
    EXPECT_EQ (ns.note, 36);
    EXPECT_TRUE (ns.reverse);
    // The start jitter is up to 0.05 s of samples added to the incoming offset of 17: at 48 kHz
    // that is at most 2400.
    EXPECT_EQ (ns.startDelay, 17 + (int) (std::abs (r3 * 0.05) * 48000.0));
    EXPECT_LE (ns.startDelay, 17 + 2400);
    EXPECT_NEAR (ns.pitch, 1.5f + r2 * 0.1f, 1e-6f);
    // At 20 kHz the spread is 1, and either sign lands |r4| below 20 kHz: the upward swing
    // reflects, and a draw near either end stops at the 20 Hz floor. (The draws depend on every
    // note started before in the process.)
    EXPECT_NEAR (ns.filter.cutoffHz, std::max (20.0f, 20000.0f * (1.0f - std::abs (r4))), 0.05f);
    EXPECT_EQ (ns.filter.on, 1);

    // At the 20 Hz floor, repeated notes must keep the cutoff just above 20 Hz.
    t.filterCutoff = 20.0f;
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE (map.prepareNoteStart (36, 100, 0, 48000.0f, ns));
        EXPECT_GE (ns.filter.cutoffHz, 20.0f);
        EXPECT_LT (ns.filter.cutoffHz, 20.2f);
    }
}

// Every note gets envelopes of its own, prepared from its trigger.
TEST_F (NoteStartTest, EnvelopesArePreparedForEachNote)
{
    auto& t = addTrigger (36);
    t.gainEnvelopeOn = 1;
    t.gainAttack = 0.01f;
    t.gainHold = 0.5f;
    t.randomGain = 1.0f;
    t.humanizeAmount = 1.0f;
    t.pitchEnvelopeOn = 1;
    t.pitchStart = 0.75f;
    t.filterEnvelopeOn = 1; // without filterOn: no filter envelope

    for (int i = 0; i < 40; ++i)
    {
        ASSERT_TRUE (map.prepareNoteStart (36, 100, 0, 44100.0f, ns));
        ASSERT_TRUE (ns.hasGainEnvelope);
        ASSERT_TRUE (ns.hasPitchEnvelope);
        EXPECT_FALSE (ns.hasFilterEnvelope);
        EXPECT_EQ (ns.filterEnvelopeOrNull(), nullptr);

        float a, h, d;
        ns.gainEnvelope.getStages (a, h, d);
        // The attack may move by up to 0.015 either way around 0.01 but must not go below zero,
        // although that band reaches -0.005.
        EXPECT_GE (a, 0.01f - 0.015f - 1e-6f);
        EXPECT_LE (a, 0.01f + 0.015f + 1e-6f);
        EXPECT_GE (a, 0.0f);
        EXPECT_EQ (h, 0.5f);
        // Stage 0 on every pass shows each note gets a freshly started envelope.
        EXPECT_EQ (ns.gainEnvelope.stage, 0);
        EXPECT_EQ (ns.pitchEnvelope.startLevel, 0.75f);
    }

    t.filterOn = 1;
    t.filterCutoff = 5000.0f;
    t.randomFilter = 0.0f;
    ASSERT_TRUE (map.prepareNoteStart (36, 100, 0, 44100.0f, ns));
    ASSERT_NE (ns.filterEnvelopeOrNull(), nullptr);
    // With randomFilter at 0 the filter envelope holds the exact cutoff.
    EXPECT_EQ (ns.filterEnvelope.holdValue, 5000.0f);

    t.gainEnvelopeOn = t.pitchEnvelopeOn = 0;
    ASSERT_TRUE (map.prepareNoteStart (36, 100, 0, 44100.0f, ns));
    // The OrNull accessors follow the flags of the latest note start.
    EXPECT_EQ (ns.gainEnvelopeOrNull(), nullptr);
    EXPECT_EQ (ns.pitchEnvelopeOrNull(), nullptr);
}

TEST_F (NoteStartTest, NoteStartIsRealtimeSafe)
{
    auto& t = addTrigger (36);
    t.gainEnvelopeOn = t.pitchEnvelopeOn = t.filterEnvelopeOn = t.filterOn = 1;
    // Every envelope and the filter are enabled to exercise the fullest path, and i varies the
    // start offset.
    EXPECT_REALTIME_SAFE (for (int i = 0; i < 100; ++i) map.prepareNoteStart (36, 100, i, 44100.0f, ns));
}
