/*
 * Tests the slot store: how it creates and resets slots, which sample a note picks, and how the
 * list of used slots is kept. The fixture gives the store stub error and voice handlers, and each
 * test starts right after `init()`. Tests add samples straight into a slot, so the id of each
 * sample is its position. `pick` then reads the chosen sample back as an index. `window` walks
 * round robin from a reset counter until the first pick repeats, which lists every sample one
 * velocity can reach. The velocity, spread, round-robin and random-order tests all depend on this
 * order-of-call setup.
 */
#include <gtest/gtest.h>

#include "processor/VQWaveformManager.h"
#include "support/RealtimeGuard.h"

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// Error handler that drops every record and reports none, so the store can run without one.
struct NoErrors : VQSamplerGlobals::ErrorManager
{
    void addErrorRecord (const ErrorRecord&) override {}
    void reportError (int, int, int, const juce::String&) override {}
    bool hasErrors() override { return false; }
    juce::Array<ErrorRecord> takeErrors() override { return {}; }
};

// Voice handler with nothing to stop. Its critical-change calls are no-ops because no voices play
// in these tests.
struct NoVoices : VQSamplerGlobals::CriticalDelegate
{
    void stopAllVoices() override {}
    void stopVoicesOfSlot (int) override {}
    void beginCriticalChange() override {}
    void endCriticalChange() override {}
};

struct SlotStoreFixture : ::testing::Test
{
    NoErrors errors;
    NoVoices voices;
    // `errors` and `voices` are declared before `store`, so both exist when their addresses reach
    // its constructor. The init test checks that every slot gets these same pointers.
    VQWaveformManager store { &errors, &voices };

    // Slots exist only after `init()`. After `clear()`, `getSlot` returns null until `init()` runs
    // again.
    void SetUp() override { store.init(); }

    // Samples whose ids are their list positions, so a pick reads as an index.
    SlotRecord& slotWithSamples (int slotIndex, int count, float spread, bool random = false)
    {
        // The pointer is used without a check, so `slotIndex` must be a slot that exists.
        auto& slot = *store.getSlot (slotIndex);
        for (int i = 0; i < count; ++i)
        {
            // `add` hands back the record it now holds, so the id can be set on it in place.
            auto* s = slot.samples.add (new SampleRecord());
            s->id = i;
        }
        slot.setVelocitySpread (spread);
        slot.randomOrder = random ? 1 : 0;
        return slot;
    }

    int pick (int slotIndex, int velocity)
    {
        auto* s = store.pickSample (slotIndex, velocity);
        // -1 stands for "no sample", which lets the tests compare plain ints.
        return s != nullptr ? (int) s->id : -1;
    }

    // The window a velocity opens: round robin over a fresh counter walks it in list order.
    std::vector<int> window (SlotRecord& slot, int velocity)
    {
        std::vector<int> seen;
        // Resets the counter so the walk starts at the first sample of the window. This makes the
        // window's order repeatable.
        slot.roundRobinCounter = 0;
        for (int i = 0; i < slot.samples.size(); ++i)
        {
            const int p = pick (slot.slotIndex, velocity);
            // Stops once the pick wraps to the first one seen. For example, spread 0.5 at velocity
            // 127 gives 1, 2, 3, then 1 again, so the window is {1, 2, 3}. The loop bound ends a
            // window that covers the whole list.
            if (! seen.empty() && p == seen.front())
                break;
            seen.push_back (p);
        }
        return seen;
    }
};
}

TEST_F (SlotStoreFixture, InitMakesFifteenDefaultSlotsAndAZeroMatrix)
{
    EXPECT_EQ (store.getNumSlots(), 15);
    for (int i = 0; i < 15; ++i)
    {
        auto* slot = store.getSlot (i);
        ASSERT_NE (slot, nullptr);
        EXPECT_EQ (slot->name, "Unnamed");
        EXPECT_EQ (slot->pathType, 2);
        // -1 marks a slot that has made no random pick yet.
        EXPECT_EQ (slot->lastPick, -1);
        EXPECT_EQ (slot->slotIndex, i);
        EXPECT_EQ (slot->errorManager, &errors);
        EXPECT_EQ (slot->criticalDelegate, &voices);
        EXPECT_FALSE (slot->hasSamples());
    }
    EXPECT_EQ (store.getSlot (15), nullptr);
    EXPECT_EQ (store.getSlot (-1), nullptr);

    // `getChokeRow` writes the slot count into `n` as a side effect.
    int n = 0;
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j)
            EXPECT_EQ (store.getChokeRow (i, n)[j].amount, 0.0f);
    EXPECT_EQ (n, 15);
}

TEST_F (SlotStoreFixture, ChokeRowsAreIndexedByTheChokingSlot)
{
    int n = 0;
    // The matrix is row-major with the choking slot as the row, so index 2 × 15 + 5 is row 2,
    // column 5. Row 5 column 2 is a separate cell and stays at zero.
    store.chokeMatrix[2 * 15 + 5] = { 0.1f, 0.8f, 0.5f };
    EXPECT_EQ (store.getChokeRow (2, n)[5].amount, 0.8f);
    EXPECT_EQ (store.getChokeRow (5, n)[2].amount, 0.0f);
    EXPECT_EQ (store.getChokeRow (15, n), nullptr);
    EXPECT_EQ (n, 0);
}

TEST_F (SlotStoreFixture, ClearLeavesNoSlotsUntilInitAndKeepsTheOrder)
{
    slotWithSamples (3, 2, 0.0f);
    store.refreshSlotOrder (3);
    store.clear();

    EXPECT_EQ (store.getSlot (0), nullptr);
    EXPECT_EQ (store.pickSample (3, 100), nullptr);
    // `n` starts at -1, so the check below proves that `getChokeRow` resets it to 0 even when it
    // returns null.
    int n = -1;
    EXPECT_EQ (store.getChokeRow (0, n), nullptr);
    EXPECT_EQ (n, 0);
    // `clear()` empties the slots but leaves `slotOrder` as it was.
    EXPECT_EQ (store.slotOrder, juce::Array<int32_t> ({ 3 }));

    store.init();
    EXPECT_FALSE (store.getSlot (3)->hasSamples());
}

TEST_F (SlotStoreFixture, SlotClearForgetsFileAndSamplesButKeepsPlaySwitches)
{
    auto& slot = slotWithSamples (1, 3, 0.5f, true);
    slot.name = "Kick";
    slot.path = "/x/Kick.slot";
    slot.pathType = 1;
    slot.normalize = 1;
    slot.mono = 1;
    // A slot's clear drops the file data (path, `pathType` back to 2, `normalize`) and the
    // samples. The name, spread and the play switches stay.
    slot.clear();

    EXPECT_FALSE (slot.hasSamples());
    EXPECT_EQ (slot.path, "");
    EXPECT_EQ (slot.pathType, 2);
    EXPECT_EQ (slot.normalize, 0);
    EXPECT_EQ (slot.name, "Kick");
    EXPECT_EQ (slot.velocitySpread, 0.5f);
    EXPECT_EQ (slot.randomOrder, 1);
    EXPECT_EQ (slot.mono, 1);
}

TEST_F (SlotStoreFixture, SpreadZeroGivesEachVelocityBandOneSample)
{
    slotWithSamples (0, 4, 0.0f);
    for (int velocity = 0; velocity <= 127; ++velocity)
    {
        // Spread 0 with four samples splits velocity into uneven bands: 0–15, 16–47, 48–79 and
        // 80–127. For example, 47 gives sample 1 and 48 gives sample 2.
        const int expected = velocity <= 15 ? 0 : velocity <= 47 ? 1 : velocity <= 79 ? 2 : 3;
        EXPECT_EQ (pick (0, velocity), expected) << "velocity " << velocity;
    }
}

TEST_F (SlotStoreFixture, VelocityWindowsKeepTheirWidthAtBothEnds)
{
    struct Case { float spread; int velocity; std::vector<int> window; };
    // With four samples, spread 0.5 opens three of them. At the ends the window slides rather than
    // shrinks, so 127 gives 1..3 and 0 gives 0..2.
    const Case cases[] = {
        { 0.5f, 127, { 1, 2, 3 } },
        { 0.5f, 64,  { 1, 2, 3 } },
        { 0.5f, 0,   { 0, 1, 2 } },
        { 1.0f, 0,   { 0, 1, 2, 3 } },
        { 1.0f, 64,  { 0, 1, 2, 3 } },
        { 1.0f, 127, { 0, 1, 2, 3 } },
        { 0.0f, 200, { 3 } },  // out-of-range velocities clamp
        { 0.0f, -9,  { 0 } },
    };
    // One slot serves every case. `window` resets the counter each time, so earlier cases leave no
    // trace.
    auto& slot = slotWithSamples (0, 4, 0.0f);
    for (const auto& c : cases)
    {
        slot.setVelocitySpread (c.spread);
        EXPECT_EQ (window (slot, c.velocity), c.window) << "spread " << c.spread << " velocity " << c.velocity;
    }
}

TEST_F (SlotStoreFixture, RoundRobinCounterIsSharedByAllWindowsOfASlot)
{
    auto& slot = slotWithSamples (0, 4, 0.5f);
    // The counter counts picks per slot, not per window. Counter 1 on {1,2,3} picks 2. Counter 3
    // gives 3 mod 3 = 0, so it picks 1. Counter 4 on {0,1,2} gives 4 mod 3 = 1, so it picks 1.
    std::vector<int> picks;
    for (int velocity : { 0, 127, 0, 127, 0 })
        picks.push_back (pick (0, velocity));
    // Counters 0..4 over windows 0..2 and 1..3.
    EXPECT_EQ (picks, (std::vector<int> { 0, 2, 2, 1, 1 }));
    EXPECT_EQ (slot.roundRobinCounter, 5);
    // Round-robin picks leave `lastPick` at -1.
    EXPECT_EQ (slot.lastPick, -1);
}

TEST_F (SlotStoreFixture, RandomOrderFollowsThePerThreadGeneratorAndNeverRepeatsAPosition)
{
    slotWithSamples (0, 4, 1.0f, true);
    slotWithSamples (1, 1, 0.0f, true);

    // A fresh thread starts its generator at 1: values 41, 18467, 6334, 26500, 19169, 15724,
    // 11478, 29358, 26962, 24464. Mod 4 the eighth repeats the seventh and moves on by one.
    std::vector<int> picks, single;
    // A new thread gives a generator that has drawn nothing yet, whatever the main thread drew
    // before. `join()` finishes every write to the vectors before they are checked.
    std::thread ([&] {
        for (int i = 0; i < 10; ++i)
            picks.push_back (pick (0, 64));
        for (int i = 0; i < 3; ++i)
            single.push_back (pick (1, 64));
    }).join();

    EXPECT_EQ (picks, (std::vector<int> { 1, 3, 2, 0, 1, 0, 2, 3, 2, 0 }));
    // With one sample, the no-repeat rule has no other position to move to, so every pick is 0.
    EXPECT_EQ (single, (std::vector<int> { 0, 0, 0 }));
    // Random order leaves the round-robin counter untouched.
    EXPECT_EQ (store.getSlot (0)->roundRobinCounter, 0);
}

TEST_F (SlotStoreFixture, EmptySlotPicksNothingAndKeepsItsState)
{
    // An empty slot returns null without advancing its counter. An index outside the slots also
    // returns null.
    EXPECT_EQ (store.pickSample (4, 100), nullptr);
    EXPECT_EQ (store.getSlot (4)->roundRobinCounter, 0);
    EXPECT_EQ (store.pickSample (99, 100), nullptr);
}

TEST_F (SlotStoreFixture, SpreadsFromOutsideAreClampedBeforeTheyReachThePick)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float in, clamped; };
    // Negative values and NaN become 0. Anything above 1, infinity included, becomes 1.
    const Case cases[] = { { -0.5f, 0.0f }, { nan, 0.0f }, { 2.0f, 1.0f }, { inf, 1.0f }, { -inf, 0.0f }, { 0.25f, 0.25f } };

    auto& slot = slotWithSamples (0, 5, 0.0f, false);
    auto& randomSlot = slotWithSamples (1, 5, 0.0f, true);
    for (const auto& c : cases)
    {
        EXPECT_EQ (SlotRecord::sanitiseVelocitySpread (c.in), c.clamped) << c.in;
        // Also when the field is set directly: the pick must stay inside the list.
        slot.velocitySpread = randomSlot.velocitySpread = c.in;
        // Every seventh velocity, six picks each, so the counter and the generator move through
        // several positions per window.
        for (int velocity = 0; velocity <= 127; velocity += 7)
            for (int i = 0; i < 6; ++i)
            {
                EXPECT_GE (pick (0, velocity), 0);
                EXPECT_GE (pick (1, velocity), 0);
            }
    }
}

TEST_F (SlotStoreFixture, PickingNeitherAllocatesNorBlocks)
{
    slotWithSamples (0, 8, 0.3f, false);
    slotWithSamples (1, 8, 0.3f, true);
    int n = 0;
    // The slots and their samples are built before the guard, so the guarded code covers only the
    // picks and a choke-row read.
    EXPECT_REALTIME_SAFE (for (int v = 0; v < 128; ++v) { store.pickSample (0, v); store.pickSample (1, v); store.getChokeRow (1, n); });
}

TEST_F (SlotStoreFixture, SlotOrderFollowsWhichSlotsHaveSamples)
{
    // Slot 7 is listed but has no samples. It stays listed until it is refreshed itself, because
    // `refreshSlotOrder` looks only at the slot it is given.
    store.slotOrder = { 7 };
    slotWithSamples (2, 1, 0.0f);
    store.refreshSlotOrder (2);
    store.refreshSlotOrder (2);   // listed and still has samples: unchanged
    store.refreshSlotOrder (9);   // unlisted and empty: nothing
    EXPECT_EQ (store.slotOrder, juce::Array<int32_t> ({ 7, 2 }));

    store.getSlot (2)->clear();
    store.refreshSlotOrder (2);
    store.refreshSlotOrder (7);   // empty slot 7 was listed
    EXPECT_TRUE (store.slotOrder.isEmpty());
}

TEST (SlotStore, SlotCountIsChecked)
{
    // No fixture here and no handlers. `setNumSlots` is only checked together with `init`.
    VQWaveformManager store (nullptr, nullptr);
    EXPECT_FALSE (store.setNumSlots (0));
    EXPECT_FALSE (store.setNumSlots (VQWaveformManager::maxSlots + 1));
    // Rejected counts leave the default of 15 in place.
    EXPECT_EQ (store.getNumSlots(), 15);
    ASSERT_TRUE (store.setNumSlots (3));
    // The accepted count takes effect at `init`. After it, choke rows have 3 entries and slot 3
    // does not exist.
    store.init();
    int n = 0;
    EXPECT_NE (store.getChokeRow (2, n), nullptr);
    EXPECT_EQ (n, 3);
    EXPECT_EQ (store.getSlot (3), nullptr);
}
