#include <gtest/gtest.h>

#include "dsp/EffectFactory.h"
#include "dsp/MixerEngine.h"
#include "processor/FennickAudioProcessor.h"
#include "processor/PathProvider.h"
#include "processor/PresetStore.h"
#include "processor/StateCheck.h"
#include "tools/factory/FactoryContent.h"
#include "support/GoldenState.h"
#include "support/InstalledContent.h"
#include "support/ProcessorFixtures.h"
#include "support/TempDataRoot.h"

#include <limits>
#include <memory>
#include <random>

using tindrel::test::goldenState;
using tindrel::test::GoldenStateOptions;
using tindrel::test::StateBytes;

namespace
{
// Every check runs on an exact-size heap copy, so that the sanitizer build sees any read past the
// bytes it was given.
template <typename Check>
auto onExactCopy (const uint8_t* data, size_t size, Check&& check)
{
    std::unique_ptr<uint8_t[]> copy (new uint8_t[size]);
    if (size > 0)
        std::memcpy (copy.get(), data, size);
    return check (copy.get(), size);
}

StateVerdict check (const std::vector<uint8_t>& bytes)
{
    return onExactCopy (bytes.data(), bytes.size(), checkProcessorState);
}

StateVerdict check (const juce::MemoryBlock& block)
{
    return onExactCopy (static_cast<const uint8_t*> (block.getData()), block.getSize(), checkProcessorState);
}

const char* nameOf (StateVerdict v)
{
    switch (v)
    {
        case StateVerdict::accepted: return "accepted";
        case StateVerdict::newer: return "newer";
        case StateVerdict::damaged: return "damaged";
    }
    return "?";
}

::testing::AssertionResult accepted (const juce::MemoryBlock& state)
{
    const auto verdict = check (state);
    if (verdict == StateVerdict::accepted)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a written state of " << state.getSize() << " bytes is " << nameOf (verdict);
}

std::vector<uint8_t> withTriggerBlock (std::initializer_list<uint8_t> block)
{
    return goldenState ({}, [&] (StateBytes& s) { s.b.insert (s.b.end(), block); }).b;
}
}

//==============================================================================
// States the plug-in can have written, and the ones the format keeps readable on purpose.
TEST (StateCheck, GoldenStatesAndWhatTheFormatKeepsReadableAreAccepted)
{
    const std::vector<uint8_t> oneByte { 0xff }, twoBytes { 0xff, 0xff }, threeBytes { 0xff, 0xff, 0xff };
    const struct { const char* what; std::vector<uint8_t> bytes; } cases[] {
        { "golden", goldenState().b },
        { "version 0", goldenState ({ 0 }).b },
        { "host trailer of 8 bytes", goldenState ({ 1, 2, true, 8 }).b },
        { "8 bytes of trailer and 1 more", goldenState ({ 1, 2, true, 9 }).b },
        { "8 bytes of trailer and 1000 more", goldenState ({ 1, 2, true, 1008 }).b },
        { "a trailer cut short", goldenState ({ 1, 2, true, 3 }).b },
        { "no triggers", goldenState ({ 1, 0 }).b },
        { "an older writer's triggers, without the final 1", goldenState ({ 1, 2, false }).b },
        { "an older writer's empty trigger block", goldenState ({ 1, 0, false }).b },
        { "an empty trigger block", withTriggerBlock ({}) },
        { "a slot with many sample entries", goldenState ({ 1, 2, true, 0, 3000 }).b },
        { "no bytes", {} },
        { "1 byte", oneByte },
        { "2 bytes", twoBytes },
        { "3 bytes", threeBytes },
    };
    for (const auto& c : cases)
        EXPECT_STREQ (nameOf (check (c.bytes)), "accepted") << c.what;

    // A slot state's own version is read and ignored: a later one is no damage.
    auto laterSlotState = goldenState();
    laterSlotState.putAt (laterSlotState.at["slot version"], 2);
    EXPECT_STREQ (nameOf (check (laterSlotState.b)), "accepted");
}

TEST (StateCheck, TheVersionWordTellsNewerFromNoVersionAtAll)
{
    constexpr auto bound = maxPlausibleFormatVersion;
    const struct { int32_t version; StateVerdict expected; } cases[] {
        { 0, StateVerdict::accepted },
        { 1, StateVerdict::accepted },
        { 2, StateVerdict::newer },
        { 17, StateVerdict::newer },
        { bound, StateVerdict::newer },
        { bound + 1, StateVerdict::damaged },
        { 0x7fffffff, StateVerdict::damaged },
        { -1, StateVerdict::damaged },
        { std::numeric_limits<int32_t>::min(), StateVerdict::damaged },
        { 0x46464952, StateVerdict::damaged }, // "RIFF"
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        EXPECT_STREQ (nameOf (check (goldenState ({ c.version }).b)), nameOf (c.expected));
        // A newer version's body is not this version's business; a readable one needs its body.
        StateBytes alone;
        alone.i32 (c.version);
        EXPECT_STREQ (nameOf (check (alone.b)), nameOf (c.expected == StateVerdict::accepted ? StateVerdict::damaged : c.expected));
    }
}

// One valid state, and one-word corruptions of every length and count it holds, cuts at every
// kind of place, and bodies that are no state at all: each must be refused as damaged, with the
// host's trailer after it or without.
TEST (StateCheck, DamagedStatesAreRefused)
{
    using Edit = std::function<void (StateBytes&)>;
    std::vector<std::pair<std::string, Edit>> edits;

    const auto add = [&edits] (const std::string& name, Edit edit) { edits.emplace_back (name, std::move (edit)); };
    const auto overwrite = [&add] (const std::string& word)
    {
        const struct { const char* how; std::function<int32_t (int32_t)> value; } ways[] {
            { "+1", [] (int32_t v) { return v + 1; } },
            { "-1", [] (int32_t v) { return v - 1; } },
            { "huge", [] (int32_t) { return 0x7fffffff; } },
            { "negative", [] (int32_t) { return -1; } },
            { "most negative", [] (int32_t) { return std::numeric_limits<int32_t>::min(); } },
        };
        for (const auto& w : ways)
            add (word + " " + w.how, [word, value = w.value] (StateBytes& s) { s.putAt (s.at[word], value (s.wordAt (s.at[word]))); });
    };
    const auto cutAt = [&add] (const std::string& name, const std::string& mark, int offset)
    {
        add ("cut " + name, [mark, offset] (StateBytes& s) { s.b.resize ((size_t) ((int) s.at[mark] + offset)); });
    };

    for (const char* length : { "slots", "mixer", "triggers" })
        overwrite (length);
    for (const char* count : { "slot count", "order count", "sample count", "aux count", "insert size", "trigger count" })
        overwrite (count);
    add ("slot count 0", [] (StateBytes& s) { s.putAt (s.at["slot count"], 0); });
    // Values no writer writes, in the fields a reader would take them in.
    for (int32_t version : { -1, maxPlausibleFormatVersion + 1 })
        add ("slot state version " + std::to_string (version), [version] (StateBytes& s) { s.putAt (s.at["slot version"], version); });
    for (int32_t type : { -1, 3 })
        add ("path type " + std::to_string (type), [type] (StateBytes& s) { s.putAt (s.at["path type"], type); });
    add ("noPath 2", [] (StateBytes& s) { s.b[s.at["sample count"] + 4 + 8] = 2; });
    for (int32_t marker : { 0, 2, -1, 0x01000000 })
        add ("trigger marker " + std::to_string (marker), [marker] (StateBytes& s) { s.putAt (s.at["marker"], marker); });

    for (const char* block : { "slots", "mixer", "triggers" })
    {
        const std::string b = block;
        cutAt ("on the " + b + " length", b, 2);
        cutAt ("before the " + b + " length", b, 0);
        cutAt ("at the start of the " + b + " block", b + " start", 0);
        cutAt ("one byte into the " + b + " block", b + " start", 1);
        cutAt ("one byte before the end of the " + b + " block", b + " end", -1);
        add ("a byte left over at the end of the " + b + " block", [b] (StateBytes& s)
        {
            s.b.insert (s.b.begin() + (std::ptrdiff_t) s.at[b + " end"], 0);
            s.putAt (s.at[b], s.wordAt (s.at[b]) + 1);
        });
    }
    cutAt ("inside the choke matrix", "slot count", 1000);
    cutAt ("on the order count", "order count", 3);
    cutAt ("on the sample count", "sample count", 1);
    cutAt ("on the aux count", "aux count", 2);
    cutAt ("on an insert's size", "insert size", 1);
    cutAt ("inside an insert's state", "insert size", 10);
    cutAt ("on the trigger count", "trigger count", 2);
    cutAt ("inside a trigger", "trigger count", 100);
    cutAt ("on the marker", "marker", 3);
    add ("cut in half", [] (StateBytes& s) { s.b.resize (s.b.size() / 2); });
    add ("a slot state's last text without its zero", [] (StateBytes& s)
    {
        // The name of the first entry of slot 0, "Kick soft", runs into the play range.
        const auto name = std::string ("Kick soft");
        auto it = std::search (s.b.begin(), s.b.end(), name.begin(), name.end());
        ASSERT_NE (it, s.b.end());
        *(it + (std::ptrdiff_t) name.size()) = 'x';
    });

    for (int trailer : { 0, 8 })
    {
        const auto golden = goldenState ({ 1, 2, true, trailer });
        ASSERT_STREQ (nameOf (check (golden.b)), "accepted");
        for (const auto& [name, edit] : edits)
        {
            auto damaged = golden;
            edit (damaged);
            EXPECT_STREQ (nameOf (check (damaged.b)), "damaged") << name << ", trailer " << trailer;
        }
    }

    // A trigger block of 1 to 7 bytes is no block: a count without its records or marker.
    for (size_t n = 1; n < 8; ++n)
    {
        std::vector<uint8_t> block (n, 0);
        if (n == 4)
            block[0] = 1; // 4 bytes of count 0 are an older writer's empty block
        auto damaged = goldenState ({}, [&] (StateBytes& s) { s.b.insert (s.b.end(), block.begin(), block.end()); });
        EXPECT_STREQ (nameOf (check (damaged.b)), "damaged") << "trigger block of " << n << " bytes";
    }

    // Bodies that are no state: random bytes after a right version word, the version word alone,
    // and 64 MB of zeros.
    std::mt19937 random (20240611);
    for (size_t size : { 1u, 7u, 12u, 100u, 5000u, 70000u })
    {
        for (int round = 0; round < 20; ++round)
        {
            StateBytes s;
            s.i32 (1);
            for (size_t k = 0; k < size; ++k)
                s.u8 ((uint8_t) random());
            EXPECT_STREQ (nameOf (check (s.b)), "damaged") << "random body of " << size << " bytes, round " << round;
        }
    }
    for (int32_t version : { 0, 1 })
    {
        StateBytes alone;
        alone.i32 (version);
        EXPECT_STREQ (nameOf (check (alone.b)), "damaged") << "version " << version << " alone";
    }
    EXPECT_STREQ (nameOf (check (std::vector<uint8_t> ((size_t) 64 << 20, 0))), "damaged") << "64 MB of zeros";
}

// Wherever a state is cut, it is refused: the check never takes what is left for a shorter state.
TEST (StateCheck, EveryCutOfAStateIsRefused)
{
    const auto golden = goldenState();
    for (size_t size = 4; size < golden.b.size(); ++size)
    {
        const auto verdict = onExactCopy (golden.b.data(), size, checkProcessorState);
        ASSERT_STREQ (nameOf (verdict), "damaged") << "cut to " << size << " of " << golden.b.size() << " bytes";
    }
}

// Each block's own check reads within its block's bytes alone and wants them all: a block cut
// anywhere fails, except where the trigger block then reads as an older writer's (no marker) or
// as no block at all.
TEST (StateCheck, EachBlockIsCheckedWithinItsOwnBytes)
{
    const auto golden = goldenState();
    const struct { const char* block; bool (*check) (const void*, size_t); std::vector<size_t> alsoWhole; } blocks[] {
        { "slots", VQWaveformManager::checkSlotsBlock, {} },
        { "mixer", [] (const void* d, size_t n) { return MixerEngine::checkStateBlock (d, n, 15); }, {} },
        { "triggers", TriggerMap::checkTriggerBlock, { 0, 4 + 2 * 176 } },
    };
    for (const auto& b : blocks)
    {
        const auto start = golden.at.at (std::string (b.block) + " start");
        const auto end = golden.at.at (std::string (b.block) + " end");
        EXPECT_TRUE (onExactCopy (golden.b.data() + start, end - start, b.check)) << b.block;
        for (size_t size = 0; size < end - start; ++size)
        {
            const bool whole = std::find (b.alsoWhole.begin(), b.alsoWhole.end(), size) != b.alsoWhole.end();
            ASSERT_EQ (onExactCopy (golden.b.data() + start, size, b.check), whole) << b.block << " cut to " << size;
        }
    }
    // A mixer block is whole only for the mixer it was written for.
    const auto start = golden.at.at ("mixer start");
    EXPECT_FALSE (MixerEngine::checkStateBlock (golden.b.data() + start, golden.at.at ("mixer end") - start, 14));
}

// Inputs that once broke the state fuzz target are checked like any other state.
TEST (StateCheck, FuzzFindingsAreCheckedWithoutFault)
{
    int checked = 0;
    for (const auto& file : juce::File (TINDREL_FUZZ_REGRESSIONS).findChildFiles (juce::File::findFiles, false, "*.state"))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto verdict = check (bytes);
        EXPECT_TRUE (verdict == StateVerdict::accepted || verdict == StateVerdict::damaged) << file.getFileName();
        ++checked;
    }
    EXPECT_GT (checked, 0);
}

//==============================================================================
// States written by the plug-in itself, among them the factory content's: they must all pass, or
// the plug-in would refuse its own projects and presets.
class WrittenStates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (built.wasOk()) << built.getErrorMessage();
        ASSERT_TRUE (factory::waitForLoad (processor));
        // The default preset is current, so a host state carries the trailer.
        ASSERT_TRUE (processor.getPresetStore().getCurrentPreset().valid);
    }

    static juce::File productFolder() { return PathProvider::getMakerFolder().getChildFile ("Tindrel"); }

    // The preset form and the host form with its trailer of 8 bytes.
    void expectBothFormsPass (const char* what)
    {
        SCOPED_TRACE (what);
        juce::MemoryBlock preset, host;
        processor.writeProcessorState (preset, true);
        processor.getStateInformation (host);
        EXPECT_TRUE (accepted (preset));
        EXPECT_TRUE (accepted (host));
        EXPECT_EQ (host.getSize(), preset.getSize() + 8);
    }

    // Installed before the processor is made, which then loads the default preset.
    const juce::Result built = tindrel::test::installFactoryContent();
    FennickAudioProcessor processor;
};

TEST_F (WrittenStates, AFreshInstanceAndTheDemoKitPass)
{
    expectBothFormsPass ("fresh instance");

    const auto demo = PresetStore::loadPresetFile (
        productFolder().getChildFile (factory::presetFolderName).getChildFile (factory::demoPresetPath));
    ASSERT_NE (demo, nullptr);
    EXPECT_TRUE (accepted (*demo)) << "the demo preset's own bytes";
    processor.restoreProcessorState (demo->getData(), (int) demo->getSize(), true);
    ASSERT_TRUE (factory::waitForLoad (processor));
    ASSERT_TRUE (processor.getPresetStore().selectPresetByName ("Demo Kits", "Demo Groove"));
    ASSERT_TRUE (processor.getWaveformManager().getSlot (0)->hasSamples());
    expectBothFormsPass ("demo kit");
}

TEST_F (WrittenStates, EveryInsertTypeInEveryPositionPasses)
{
    auto& mixer = processor.getMixer();
    for (size_t t = 0; t < effectTypeCodes.size(); ++t)
    {
        const auto code = effectTypeCodes[t];
        const int other = (int) (t % 2);
        mixer.setChannelInsertEffect (code, (int) t, 0);
        mixer.setChannelInsertEffect (code, (int) t, 1);
        mixer.setInsertBypassed (insertOnChannel, (int) t, 1, true);
        mixer.setBusInsertEffect (code, other, 0);
        mixer.setBusInsertEffect (code, 1 - other, 1);
        mixer.setInsertBypassed (insertOnBus, 1 - other, 1, true);
        mixer.setMainInsertEffect (code, other);
        mixer.setMainInsertEffect (code, 1 - other);
        mixer.setInsertBypassed (insertOnMain, 0, 1 - other, true);
        expectBothFormsPass (VQEffectTypeName (code).toRawUTF8());
    }
}

TEST_F (WrittenStates, SlotsWithSamplesReferencesAndTriggersPass)
{
    const auto folder = tindrel::test::TempDataRoot::root().getChildFile ("state-check-samples");
    auto& store = processor.getWaveformManager();
    ASSERT_TRUE (tindrel::test::loadDcSample (processor, folder, 0, 36, 300));
    ASSERT_TRUE (tindrel::test::loadDcSample (processor, folder, 0, 37, 500));
    ASSERT_TRUE (tindrel::test::loadDcSample (processor, folder, 4, 40, 700));
    ASSERT_TRUE (tindrel::test::loadDcSample (processor, folder, 14, 60, 200));

    auto* slot = store.getSlot (0);
    slot->samples[0]->auxValues = { 7, -3, 0x7fffffff };
    slot->samples[1]->sourcePath = {}; // a sample known only by its id in the slot file
    slot->name = "Kick \xc3\xa9";
    ASSERT_TRUE (slot->saveSlotFile (SlotRecord::userSlotFileFor ("State Check Kick"), SlotPathUser, false));
    store.getSlot (4)->samples[0]->sourcePath = {};
    store.getSlot (4)->path = folder.getChildFile ("elsewhere.slot").getFullPathName();
    store.chokeMatrix[1].amount = 1.0f;
    store.chokeMatrix[1].time = 0.2f;
    for (int s : { 0, 4, 14 })
        store.refreshSlotOrder (s);

    TriggerRecord split {};
    split.setDefaults (takeNextTriggerId(), 4, 41);
    split.highNote = 50;
    split.velocityRangeMin = 0.25f;
    processor.getTriggerMap().addTrigger (split, false);
    expectBothFormsPass ("slots, samples and triggers");
}
