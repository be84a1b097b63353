/*
 * Unit tests for TriggerRecord and TriggerMap: the record's exact 176-byte stored layout, how
 * adding a trigger reshapes the ranges it overlaps, the note lookup table behind
 * getTriggerForNote, and writing and reading the trigger block. Blocks are built by hand (a 4-byte
 * count, raw records, an optional 4-byte marker) to feed readTriggerBlock short, inconsistent or
 * out-of-range data. The last test ties a map to a VQWaveformManager to check that triggers on
 * empty or missing slots stay listed but start no note. Several checks read the globals
 * nextTriggerId and humanizeRandom, which every map shares.
 */
#include <gtest/gtest.h>
#include "processor/SampleRecord.h"
#include "processor/TriggerMap.h"
#include "processor/VQWaveformManager.h"
#include "base/XorShift128.h"
#include "support/RealtimeGuard.h"

#include <cstring>
#include <vector>

namespace
{
// Independent little-endian writer for golden bytes.
struct LeWriter
{
    std::vector<uint8_t> bytes;
    // Writes the least significant byte first whatever the host's byte order, so the expected
    // bytes do not depend on the machine.
    void i32 (int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((uint8_t) (((uint32_t) v >> (8 * i)) & 0xFF));
    }
    void f32 (float f)
    {
        // Copies the float's bit pattern into an integer and writes that, so each float is
        // compared bit for bit rather than by value.
        uint32_t u;
        std::memcpy (&u, &f, 4);
        i32 ((int32_t) u);
    }
};

TriggerRecord makeTrigger (int id, int lo, int hi, int slot = 0)
{
    // setDefaults takes the id, the slot and one note for both ends of the range (the layout test
    // shows low and high both set to 36), so only the high note needs setting after it.
    TriggerRecord t;
    t.setDefaults (id, slot, lo);
    t.highNote = hi;
    return t;
}

std::vector<uint8_t> blockOf (const std::vector<TriggerRecord>& records, int32_t count, bool marker)
{
    // The count is copied in host byte order and may differ from the number of records that
    // follow, so tests can claim more or fewer records than are present. The marker is the int 1
    // written after the records.
    std::vector<uint8_t> b (4);
    std::memcpy (b.data(), &count, 4);
    for (const auto& r : records)
    {
        const auto* p = reinterpret_cast<const uint8_t*> (&r);
        b.insert (b.end(), p, p + sizeof (r));
    }
    if (marker)
        b.insert (b.end(), { 1, 0, 0, 0 });
    return b;
}
}

TEST (TriggerRecord, DefaultsMatchTheStoredLayout)
{
    LeWriter w;
    // The first four ints are the id, slot, low note and high note passed to setDefaults. The
    // remaining 40 four-byte fields are the defaults in stored order, 44 fields in all, hence 176
    // bytes. The gain default 0.7079460 reappears when a loaded gain is not finite.
    w.i32 (7); w.i32 (3); w.i32 (36); w.i32 (36);
    w.f32 (1.0f); w.f32 (1.0f); w.i32 (1); w.f32 (2.0f); w.f32 (0.7079460f);
    w.i32 (0); w.i32 (0); w.f32 (1000.0f); w.f32 (0.707f);
    w.i32 (0); w.f32 (0.0f); w.f32 (2.0f); w.f32 (1.0f); w.f32 (1.0f); w.f32 (1.0f);
    w.i32 (0); w.f32 (0.5f); w.f32 (0.1f); w.f32 (2.0f); w.f32 (1.0f); w.f32 (0.5f); w.f32 (1.0f); w.f32 (1.0f);
    w.i32 (0); w.f32 (100.0f); w.f32 (0.1f); w.f32 (2.0f); w.f32 (1.0f); w.f32 (100.0f);
    w.f32 (0.0f); w.f32 (0.0f); w.f32 (0.0f); w.f32 (0.0f); w.f32 (0.5f);
    w.f32 (0.0f); w.f32 (1.0f);
    for (int i = 0; i < 4; ++i)
        w.f32 (-2.0f);
    ASSERT_EQ (w.bytes.size(), 176u);

    TriggerRecord t;
    t.setDefaults (7, 3, 36);
    // memcmp over the whole record means any change to a field's position, type, padding or
    // default shows up here.
    EXPECT_EQ (std::memcmp (&t, w.bytes.data(), 176), 0);
}

TEST (TriggerMap, AddTriggerCoversSplitsAndTrims)
{
    struct Range { int lo, hi; };
    struct Case
    {
        const char* name;
        std::vector<Range> existing;
        Range added;
        std::vector<Range> expected; // in list order; the added trigger is last
    };
    // In "covered removed, overlap trimmed", 32..35 lies wholly inside the added 30..40 and is
    // removed, while 38..44 overlaps its top and keeps only 41..44. In "contained range splits",
    // 36..50 keeps 36..39, and the new piece 46..50 comes after it, before the added trigger.
    const std::vector<Case> cases {
        { "contained range splits", { { 36, 50 } }, { 40, 45 }, { { 36, 39 }, { 46, 50 }, { 40, 45 } } },
        { "covered removed, overlap trimmed", { { 32, 35 }, { 38, 44 } }, { 30, 40 }, { { 41, 44 }, { 30, 40 } } },
        { "equal range replaced", { { 36, 40 } }, { 36, 40 }, { { 36, 40 } } },
        { "shared low edge trims upwards", { { 36, 50 } }, { 36, 40 }, { { 41, 50 }, { 36, 40 } } },
        { "shared high edge trims downwards", { { 36, 50 } }, { 45, 50 }, { { 36, 44 }, { 45, 50 } } },
        { "disjoint untouched", { { 10, 20 } }, { 21, 30 }, { { 10, 20 }, { 21, 30 } } },
    };

    for (const auto& c : cases)
    {
        TriggerMap map;
        int id = 100;
        for (auto r : c.existing)
            map.addTrigger (makeTrigger (id++, r.lo, r.hi), false);

        const int addedId = 999;
        // Slot 5 and id 999 set the added trigger apart; addTrigger returns a pointer to the
        // stored copy, which must be the last element.
        auto* stored = map.addTrigger (makeTrigger (addedId, c.added.lo, c.added.hi, 5), false);

        const auto& list = map.getTriggers();
        ASSERT_EQ (list.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < list.size(); ++i)
        {
            EXPECT_EQ (list[i].lowNote, c.expected[i].lo) << c.name << " #" << i;
            EXPECT_EQ (list[i].highNote, c.expected[i].hi) << c.name << " #" << i;
        }
        EXPECT_EQ (stored, &list.back()) << c.name;
        EXPECT_EQ (stored->id, addedId) << c.name;

        // Every note the table maps must fall inside the returned trigger's range, so a trim that
        // left the table stale is caught here; notes with no trigger may return null.
        for (int n = 0; n < 128; ++n)
        {
            if (auto* t = map.getTriggerForNote (n))
            {
                EXPECT_TRUE (t->lowNote <= n && n <= t->highNote) << c.name << " note " << n;
            }
        }
        EXPECT_EQ (map.getTriggerForNote (c.added.lo), stored) << c.name;
    }

    // The split piece is a new trigger with a fresh id; the left part keeps the old one.
    TriggerMap map;
    map.addTrigger (makeTrigger (1, 36, 50), false);
    // The split's right piece takes its id from the global nextTriggerId counter at the moment of
    // the add, and the counter moves on by exactly one.
    const int fresh = nextTriggerId.load();
    map.addTrigger (makeTrigger (2, 40, 45), false);
    EXPECT_EQ (map.getTriggers()[0].id, 1);
    EXPECT_EQ (map.getTriggers()[1].id, fresh);
    EXPECT_EQ (nextTriggerId.load(), fresh + 1);
}

TEST (TriggerMap, RemoveTriggerClearsItsNotes)
{
    TriggerMap map;
    map.addTrigger (makeTrigger (1, 36, 40), false);
    map.addTrigger (makeTrigger (2, 50, 50), false);

    // An unknown id leaves both triggers in place.
    map.removeTrigger (12345, false);
    EXPECT_EQ (map.getTriggers().size(), 2u);

    map.removeTrigger (1, false);
    ASSERT_EQ (map.getTriggers().size(), 1u);
    // Removing a trigger also clears its notes from the lookup table, so 38 no longer resolves.
    EXPECT_EQ (map.getTriggerForNote (38), nullptr);
    ASSERT_NE (map.getTriggerForNote (50), nullptr);
    EXPECT_EQ (map.getTriggerForNote (50)->id, 2);
}

TEST (TriggerMap, LaterTriggerWinsWhereRangesOverlap)
{
    TriggerMap map;
    map.addTrigger (makeTrigger (1, 36, 40), false);
    map.addTrigger (makeTrigger (2, 50, 60), false);
    // Editors change ranges in place and then rebuild.
    map.getTriggers()[1].lowNote = 38;
    // Ranges edited in place do not reach the table until rebuildNoteTable runs. After it, notes
    // 38..40 belong to both triggers and the later one in the list wins. The high note of 300 is
    // mapped only up to 127, and notes outside 0..127 return null.
    map.getTriggers()[1].highNote = 300;
    map.rebuildNoteTable();
    EXPECT_EQ (map.getTriggerForNote (37)->id, 1);
    EXPECT_EQ (map.getTriggerForNote (38)->id, 2);
    EXPECT_EQ (map.getTriggerForNote (127)->id, 2);
    EXPECT_EQ (map.getTriggerForNote (128), nullptr);
    EXPECT_EQ (map.getTriggerForNote (-1), nullptr);
}

TEST (TriggerMap, TriggerBlockRoundTripsWithFreshIds)
{
    TriggerMap source;
    auto a = makeTrigger (1, 36, 38, 2);
    a.velocityRangeMin = 0.25f;
    a.reverse = 1;
    source.addTrigger (a, false);
    source.addTrigger (makeTrigger (2, 40, 40, 4), false);

    juce::MemoryOutputStream out;
    source.writeTriggerBlock (out);
    // 4 bytes of count, two 176-byte records and a 4-byte marker.
    ASSERT_EQ (out.getDataSize(), 4u + 2 * 176 + 4);

    TriggerMap loaded;
    // Loaded triggers get fresh ids from nextTriggerId in list order, not the stored 1 and 2;
    // fields such as velocityRangeMin and reverse come back as written.
    const int firstId = nextTriggerId.load();
    ASSERT_TRUE (loaded.readTriggerBlock (out.getData(), out.getDataSize()));
    const auto& list = loaded.getTriggers();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].id, firstId);
    EXPECT_EQ (list[1].id, firstId + 1);
    EXPECT_EQ (list[0].velocityRangeMin, 0.25f);
    EXPECT_EQ (list[0].reverse, 1);
    EXPECT_EQ (loaded.getTriggerForNote (37), &list[0]);
    EXPECT_EQ (loaded.getTriggerForNote (40)->slot, 4);
}

TEST (TriggerMap, DamagedTriggerBlocksLoadSafely)
{
    auto ranged = makeTrigger (1, 36, 36);
    ranged.velocityRangeMin = 0.5f;
    auto wide = makeTrigger (2, -20, 500);
    auto inverted = makeTrigger (3, 60, 50);
    auto nanGain = makeTrigger (4, 70, 70);
    nanGain.gain = NAN;
    nanGain.gainAttack = INFINITY;

    struct Case
    {
        const char* name;
        std::vector<uint8_t> block;
        size_t expectedCount;
    };
    // A 4-byte block loads nothing. A count of 5 with one record present loads the one, and a
    // negative count loads none. "wide" -20..500 is clamped to 0..127 while "inverted" 60..50 is
    // dropped. A block without the marker still loads its record, and NaN or infinite fields are
    // replaced.
    const std::vector<Case> cases {
        { "too short", { 1, 0, 0, 0 }, 0 },
        { "count beyond data", blockOf ({ ranged }, 5, true), 1 },
        { "negative count", blockOf ({ ranged }, -3, true), 0 },
        { "notes outside 0..127 clamp, low above high dropped", blockOf ({ wide, inverted }, 2, true), 1 },
        { "older writer: no marker", blockOf ({ ranged }, 1, false), 1 },
        { "non-finite fields", blockOf ({ nanGain }, 1, true), 1 },
    };

    for (const auto& c : cases)
    {
        TriggerMap map;
        // A trigger is in place before each read, yet every case expects only the loaded ones
        // afterwards, so even a block that loads nothing leaves the map empty.
        map.addTrigger (makeTrigger (50, 0, 127), false); // replaced by any load
        map.readTriggerBlock (c.block.data(), c.block.size());
        ASSERT_EQ (map.getTriggers().size(), c.expectedCount) << c.name;
        for (const auto& t : map.getTriggers())
        {
            EXPECT_GE (t.lowNote, 0) << c.name;
            EXPECT_LE (t.highNote, 127) << c.name;
            EXPECT_LE (t.lowNote, t.highNote) << c.name;
            EXPECT_TRUE (std::isfinite (t.gain) && std::isfinite (t.gainAttack)) << c.name;
        }
    }

    TriggerMap map;
    auto b = blockOf ({ wide }, 1, true);
    map.readTriggerBlock (b.data(), b.size());
    EXPECT_EQ (map.getTriggers()[0].lowNote, 0);
    EXPECT_EQ (map.getTriggers()[0].highNote, 127);

    // Without the trailing marker, velocityRangeMin reads back as 0 though the record held 0.5;
    // with the marker, the stored 0.5 is kept.
    b = blockOf ({ ranged }, 1, false);
    map.readTriggerBlock (b.data(), b.size());
    EXPECT_EQ (map.getTriggers()[0].velocityRangeMin, 0.0f);
    b = blockOf ({ ranged }, 1, true);
    map.readTriggerBlock (b.data(), b.size());
    EXPECT_EQ (map.getTriggers()[0].velocityRangeMin, 0.5f);

    b = blockOf ({ nanGain }, 1, true);
    map.readTriggerBlock (b.data(), b.size());
    // The NaN gain is replaced by the default gain that setDefaults gives.
    EXPECT_FLOAT_EQ (map.getTriggers()[0].gain, 0.7079460f);
}

TEST (TriggerMap, EmptySlotsUnassignTheirTriggersAndPlayNothing)
{
    // A store built with null arguments and initialised, where only slot 1 holds a sample; slots 0
    // and 14 stay empty, and slot 20 lies beyond the store.
    VQWaveformManager store (nullptr, nullptr);
    store.init();
    store.getSlot (1)->samples.add (new SampleRecord());
    store.getSlot (1)->mono = 1;
    store.getSlot (1)->normalize = 1;

    TriggerMap map;
    map.init (store, nullptr);
    map.addTrigger (makeTrigger (1, 36, 36, 0), false);
    map.addTrigger (makeTrigger (2, 38, 38, 1), false);
    map.addTrigger (makeTrigger (3, 40, 40, 14), false);
    map.addTrigger (makeTrigger (4, 42, 42, 20), false); // beyond the store

    // Unassigning sets the slot to -1 on triggers whose slot is empty or missing, but keeps them
    // in the list and in the note table.
    map.unassignEmptySlotTriggers();
    EXPECT_EQ (map.getTriggers().size(), 4u);
    EXPECT_EQ (map.getTriggerForNote (36)->slot, -1);
    EXPECT_EQ (map.getTriggerForNote (38)->slot, 1);
    EXPECT_EQ (map.getTriggerForNote (40)->slot, -1);
    EXPECT_EQ (map.getTriggerForNote (42)->slot, -1);

    NoteStart ns;
    // The generator is copied by value and compared after the call, showing that prepareNoteStart
    // made no random draw for a note whose trigger has slot -1.
    const XorShift128 before = humanizeRandom;
    EXPECT_FALSE (map.prepareNoteStart (36, 100, 0, 44100.0f, ns));
    EXPECT_TRUE (humanizeRandom == before) << "an unassigned note draws nothing";

    // The note start carries the slot number and the slot's mono and normalize flags; swapChannels
    // was not set on the slot and comes back false.
    ASSERT_TRUE (map.prepareNoteStart (38, 100, 0, 44100.0f, ns));
    EXPECT_EQ (ns.slot, 1);
    EXPECT_TRUE (ns.mono);
    EXPECT_TRUE (ns.normalize);
    EXPECT_FALSE (ns.swapChannels);

    // Slots missing between a clear and the next init play nothing either.
    store.clear();
    EXPECT_FALSE (map.prepareNoteStart (38, 100, 0, 44100.0f, ns));
}
