/*
 * Tests how PresetStore scans factory and user preset folders into numbered categories and rows,
 * and how it turns file and typed names into shown names. They also cover selection by name, index
 * or hashes, stepping with next and previous, saving and deleting, and rescans that run while
 * another thread reselects. Each test first writes the files it needs, then builds a PresetStore
 * over the "Factory Presets" and "User Presets" folders, because the store scans when it is built.
 * After a later change on disk, the test calls rescan() or uses a store call that changes the
 * folders.
 */
#include <gtest/gtest.h>

#include "processor/PresetStore.h"
#include "support/PresetFolders.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Each test builds its own preset folders under the process's temporary data root.
class PresetStoreTest : public tindrel::test::PresetFoldersTest
{
protected:
    // Path of a factory category folder, for example "02_Vintage"; it is not created here.
    static juce::File factory (const juce::String& sub) { return root().getChildFile ("Factory Presets").getChildFile (sub); }
    // An empty sub gives the user root folder itself; its presets show as the category named "User
    // Presets".
    static juce::File user (const juce::String& sub = {})
    {
        auto f = root().getChildFile ("User Presets");
        return sub.isEmpty() ? f : f.getChildFile (sub);
    }

    // A preset file with a header and `stateBytes` bytes of state.
    static juce::File writePreset (const juce::File& folder, const juce::String& fileName, int stateBytes = 40)
    {
        // Each state byte is (i + name length), so files with names of different lengths hold
        // different bytes.
        juce::MemoryBlock block ((size_t) stateBytes);
        for (int i = 0; i < stateBytes; ++i)
            block[i] = (char) (i + fileName.length());
        // addHeader changes the block in place. The size checks below show it adds 16 bytes: a
        // 100-byte state becomes a 116-byte file.
        PresetStore::addHeader (block);
        // The folder is created here so that callers can name folders that do not exist yet.
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        EXPECT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
        return file;
    }

    // Shown names of a category's rows, in row order, for comparing whole lists at once.
    static juce::StringArray names (const PresetCategory& c)
    {
        juce::StringArray n;
        for (const auto& e : c.presets)
            n.add (e.name);
        return n;
    }

    // A state block of `bytes` bytes, every one set to `fill`; it has no header, ready for
    // savePreset.
    static juce::MemoryBlock state (int bytes, char fill)
    {
        juce::MemoryBlock b ((size_t) bytes);
        b.fillWith ((juce::uint8) fill);
        return b;
    }
};
}

// The folder prefixes "01_" and "02_" fix the category order. Files are also written out of order,
// to show that rows follow the file names and not the order of writing.
TEST_F (PresetStoreTest, CategoriesInOrderWithTheirDisplayNames)
{
    writePreset (factory ("02_Vintage"), "01_Warm Room.tindrelpreset");
    writePreset (factory ("01_Standard Acoustic"), "03_Big Kick.tindrelpreset");
    writePreset (factory ("01_Standard Acoustic"), "Kick.tindrelpreset");
    // The dot inside "Default_Empty.v2" is dropped from the shown name, giving "Default_Emptyv2".
    writePreset (factory ("01_Standard Acoustic"), "01_Default_Empty.v2.tindrelpreset");
    {
        // A header whose length word disagrees with the file: left out, later rows close up.
        auto bad = writePreset (factory ("01_Standard Acoustic"), "02_Bad.tindrelpreset");
        // One byte more than the header's length word gives drops the file from the scan, so
        // 03_Big Kick becomes row 1.
        bad.appendData ("x", 1);
    }
    // 4919 bytes with no header still give a row. Its data loads whole, at 4919 bytes, as checked
    // below.
    factory ("01_Standard Acoustic").getChildFile ("04_Headerless.tindrelpreset")
        .replaceWithData (std::vector<char> (4919, 1).data(), 4919);
    // The wrong extension keeps this file out of every category.
    factory ("01_Standard Acoustic").getChildFile ("05_Other.preset").replaceWithText ("other");
    writePreset (user ("01_Mine"), "01_Ghost Snare.tindrelpreset");
    // In the user root, a name with no numeric prefix is shown whole ("Kick"). The same name in a
    // factory category shows as "Unknown name".
    writePreset (user(), "Kick.tindrelpreset");

    PresetStore store ("Factory Presets", "User Presets");
    const auto c = store.getCategories();
    // Two factory folders, then the user sub-folder "01_Mine", then the user root last, which
    // makes four.
    ASSERT_EQ (c.size(), 4);

    struct Expect { const char* name; bool isUser; juce::StringArray presets; };
    // Expected names per category, in order. Kick has no prefix and sorts after 04_Headerless, so
    // it is the last row of Standard Acoustic.
    const Expect table[] = {
        { "Standard Acoustic", false, { "Default_Emptyv2", "Big Kick", "Headerless", "Unknown name" } },
        { "Vintage", false, { "Warm Room" } },
        { "Mine", true, { "Ghost Snare" } },
        { "User Presets", true, { "Kick" } },
    };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (c[i].name, table[i].name) << i;
        EXPECT_EQ (c[i].index, i);
        EXPECT_EQ (c[i].isUser, table[i].isUser) << i;
        EXPECT_EQ (names (c[i]), table[i].presets) << i;
        for (int k = 0; k < c[i].presets.size(); ++k)
        {
            // Rows are renumbered 0..n-1 after files are left out, and each row records the index
            // of its category.
            EXPECT_EQ (c[i].presets[k].index, k);
            EXPECT_EQ (c[i].presets[k].category, i);
            EXPECT_EQ (c[i].presets[k].isUser, table[i].isUser);
            EXPECT_TRUE (juce::File (c[i].presets[k].path).existsAsFile());
        }
    }
    EXPECT_EQ (store.getPresetName (0, 1), "Big Kick");
    // Indices past the last row or the last category give an empty name and do not fail.
    EXPECT_EQ (store.getPresetName (0, 4), "");
    EXPECT_EQ (store.getPresetName (4, 0), "");

    // A state comes back without its header; the headerless one as it is.
    auto data = store.loadPresetData (0, 1);
    ASSERT_NE (data, nullptr);
    // 40 bytes is exactly the state writePreset put after the header.
    EXPECT_EQ (data->getSize(), 40u);
    auto whole = store.loadPresetData (0, 2);
    ASSERT_NE (whole, nullptr);
    EXPECT_EQ (whole->getSize(), 4919u);
    // Row 9 does not exist, so no data block is returned.
    EXPECT_EQ (store.loadPresetData (0, 9), nullptr);
}

TEST_F (PresetStoreTest, DisplayNames)
{
    // keepWhole is the flag passed for names with no numeric prefix: with true the name is kept,
    // with false such a name shows "Unknown name".
    struct Case { const char* text; bool keepWhole; const char* shown; };
    // Each case strips the extension, removes the dots, and drops everything up to the first
    // underscore, so "a_b_c" gives "b_c".
    const Case cases[] = {
        { "03_Big Kick.tindrelpreset", false, "Big Kick" },
        { "Big Kick.tindrelpreset", true, "Big Kick" },
        { "Kick.Soft.tindrelpreset", true, "KickSoft" },
        { "Kick.tindrelpreset", false, "Unknown name" },
        { "01_Standard Acoustic", false, "Standard Acoustic" },
        { "a_b_c", false, "b_c" },
        { "_x", false, "x" },
        { "Plain", true, "Plain" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetStore::displayNameFromFile (c.text, c.keepWhole), c.shown) << c.text;
}

TEST_F (PresetStoreTest, TypedNamesAsSavedAndAsShown)
{
    // The name written (empty: refused) and the name the lists then show, for every category.
    struct Case { const char* typed; const char* legal; const char* shown; };
    // legal is what savePreset writes: outer spaces trimmed, '/' and leading '~' removed, and
    // names holding ".." or left empty refused. shown also drops the dots.
    const Case cases[] = {
        { "Kick", "Kick", "Kick" },
        { "  Club.Kit ", "Club.Kit", "ClubKit" },
        { "a/b", "ab", "ab" },
        { "../../Escape", "", "" },
        { "a..b", "", "" },
        { "..", "", "" },
        { "   ", "", "" },
        { "", "", "" },
        { "~root", "root", "root" },
        { " ~ ~x", "x", "x" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (PresetStore::legalPresetName (c.typed), c.legal) << c.typed;
        EXPECT_EQ (PresetStore::shownPresetName (c.typed), c.shown) << c.typed;
    }

    // The shown name of a saved preset is what the lists show after the scan, in both kinds of
    // category.
    user ("01_Live").createDirectory();
    // With no factory folders, category 0 is the user sub-folder "01_Live" and category 1 is the
    // user root.
    PresetStore store ("Factory Presets", "User Presets");
    for (int category : { 0, 1 })
    {
        auto block = state (10, 1);
        ASSERT_TRUE (store.savePreset (block, "Club.Kit", category));
        // The current preset takes the shown form of the typed name, "ClubKit", the same as a
        // rescan would list.
        EXPECT_EQ (store.getCurrentPreset().name, PresetStore::shownPresetName ("Club.Kit")) << category;
        EXPECT_EQ (store.getCategories()[category].presets.size(), 1);
    }
}

TEST_F (PresetStoreTest, SelectionByNameAndTheCurrentPresetAfterARescan)
{
    writePreset (factory ("01_Standard Acoustic"), "01_Big Kick.tindrelpreset");
    PresetStore store ("Factory Presets", "User Presets");

    // selectPresetByName compares exactly, so a lowercase name finds nothing.
    EXPECT_FALSE (store.selectPresetByName ("Standard Acoustic", "big kick")) << "names match exactly";
    EXPECT_FALSE (store.getCurrentPreset().valid);
    // A failed selection by name leaves the current preset not valid but still shows the name that
    // was asked for.
    EXPECT_EQ (store.getCurrentPreset().name, "big kick") << "the missing name is still shown";

    // findByName ignores case, unlike selectPresetByName, and returns the stored spelling.
    const auto found = store.findByName ("big kick", 0);
    EXPECT_TRUE (found.valid);
    EXPECT_EQ (found.name, "Big Kick");
    // Category 1 is the empty user root, so nothing is found there.
    EXPECT_FALSE (store.findByName ("Big Kick", 1).valid);
    // A category index past the end gives an entry with an empty path.
    EXPECT_TRUE (store.findByName ("Big Kick", 7).path.isEmpty());

    ASSERT_TRUE (store.selectPresetByName ("Standard Acoustic", "Big Kick"));
    EXPECT_TRUE (store.getCurrentPreset().valid);
    // Row 1 does not exist. The selection fails and the current preset stays as it was.
    EXPECT_FALSE (store.selectPreset (0, 1));
    EXPECT_EQ (store.getCurrentPreset().name, "Big Kick") << "a failed selection keeps the current preset";

    // After a rescan the current preset is not valid and shows "missing preset", even though the
    // file is still there. With nothing current, there is no next preset.
    store.rescan();
    EXPECT_FALSE (store.getCurrentPreset().valid);
    EXPECT_EQ (store.getCurrentPreset().name, "missing preset");
    EXPECT_FALSE (store.hasNext());

    // The extension and the dots are stripped from the name, but setting a name does not make the
    // preset valid.
    store.setCurrentName ("My.Export.tindrelpreset");
    EXPECT_EQ (store.getCurrentPreset().name, "MyExport");
    EXPECT_FALSE (store.getCurrentPreset().valid);
}

TEST_F (PresetStoreTest, SteppingCrossesCategoriesAndStepsOverEmptyOnes)
{
    // counts gives the number of presets per category. The case selects (category, index), then
    // checks hasNext and hasPrevious, and where selectNext lands. When there is no next preset,
    // the selection stays put.
    struct Case { std::vector<int> counts; int category, index; bool next; int nextCategory, nextIndex; bool previous; };
    // The last count is the user root category's.
    const Case cases[] = {
        { { 3, 0 }, 0, 2, false, 0, 2, true },
        { { 3, 0 }, 0, 1, true, 0, 2, true },
        { { 3, 0, 2 }, 0, 2, true, 2, 0, true },   // over the empty category
        { { 3, 0, 0 }, 0, 2, false, 0, 2, true },  // nothing after it: the arrow must not lead nowhere
        { { 3, 0, 2 }, 2, 1, false, 2, 1, true },
        { { 3, 0, 2 }, 2, 0, true, 2, 1, true },
        { { 1, 1 }, 0, 0, true, 1, 0, false },
    };
    for (const auto& c : cases)
    {
        // Each case starts from empty folders, so the categories of one case do not carry into the
        // next.
        clearFolders();
        const int n = (int) c.counts.size();
        user().createDirectory();
        for (int i = 0; i < n; ++i)
        {
            // All but the last count become factory folders "01_Cat", "02_Cat" and so on; the last
            // count fills the user root.
            const auto folder = i < n - 1 ? factory ("0" + juce::String (i + 1) + "_Cat") : user();
            folder.createDirectory();
            for (int k = 0; k < c.counts[(size_t) i]; ++k)
                writePreset (folder, "0" + juce::String (k + 1) + "_P.tindrelpreset");
        }
        PresetStore store ("Factory Presets", "User Presets");
        const auto where = juce::String (c.category) + "/" + juce::String (c.index) + " of " + juce::String (n);
        // Empty factory folders still count as categories; stepping passes over them, as the "over
        // the empty category" case shows.
        ASSERT_EQ (store.getNumCategories(), n);
        ASSERT_TRUE (store.selectPreset (c.category, c.index));
        EXPECT_EQ (store.hasNext(), c.next) << where;
        EXPECT_EQ (store.hasPrevious(), c.previous) << where;
        EXPECT_EQ (store.selectNext(), c.next) << where;
        EXPECT_EQ (store.getCurrentPreset().category, c.nextCategory) << where;
        EXPECT_EQ (store.getCurrentPreset().index, c.nextIndex) << where;
    }

    clearFolders();
    writePreset (factory ("01_A"), "01_P.tindrelpreset");
    writePreset (factory ("01_A"), "02_Q.tindrelpreset");
    factory ("02_Empty").createDirectory();
    writePreset (user(), "R.tindrelpreset");
    PresetStore store ("Factory Presets", "User Presets");
    // Category 2 is the user root with R. Going back passes over the empty "02_Empty" category to
    // the last row of 01_A.
    ASSERT_TRUE (store.selectPreset (2, 0));
    ASSERT_TRUE (store.selectPrevious());
    EXPECT_EQ (store.getCurrentPreset().name, "Q") << "back over the empty category";
    // With no current preset, neither arrow can step.
    store.invalidateCurrent();
    EXPECT_FALSE (store.hasNext());
    EXPECT_FALSE (store.hasPrevious());
}

TEST_F (PresetStoreTest, SaveWritesIntoTheUserFoldersAndMakesThePresetCurrent)
{
    writePreset (factory ("01_Standard Acoustic"), "01_Big Kick.tindrelpreset");
    PresetStore store ("Factory Presets", "User Presets");
    // The user root counts as category 1 even before its folder exists on disk.
    ASSERT_EQ (store.getNumCategories(), 2);

    auto block = state (100, 5);
    // Category 0 is a factory category and is refused before anything is written, so the user
    // folder is still missing afterwards.
    EXPECT_FALSE (store.savePreset (block, "Mine", 0)) << "factory categories are read-only";
    EXPECT_FALSE (user().exists()) << "nothing written";
    // Category 2 is past the last one, so the save fails.
    EXPECT_FALSE (store.savePreset (block, "Mine", 2));

    block = state (100, 5);
    ASSERT_TRUE (store.savePreset (block, "Groove One", 1));
    const auto file = user().getChildFile ("Groove One.tindrelpreset");
    ASSERT_TRUE (file.existsAsFile()) << "the user folder is created";
    // 100 bytes of state plus the 16-byte header.
    EXPECT_EQ (file.getSize(), 116);
    auto current = store.getCurrentPreset();
    EXPECT_TRUE (current.valid);
    EXPECT_EQ (current.name, "Groove One");
    EXPECT_EQ (current.category, 1);
    EXPECT_EQ (current.path, file.getFullPathName());

    // Saving under the same name replaces the file.
    block = state (60, 6);
    ASSERT_TRUE (store.savePreset (block, "Groove One", 1));
    // The file now holds 60 state bytes plus the header, and the category still has one row.
    EXPECT_EQ (file.getSize(), 76);
    EXPECT_EQ (store.getCategories()[1].presets.size(), 1);

    // A typed name never leaves the folder.
    for (const char* name : { "../../Escape", "a/b", "..", "" })
    {
        block = state (10, 1);
        store.savePreset (block, name, 1);
    }
    EXPECT_FALSE (root().getChildFile ("Escape.tindrelpreset").exists());
    EXPECT_FALSE (root().getParentDirectory().getChildFile ("Escape.tindrelpreset").exists());
    for (const auto& f : root().findChildFiles (juce::File::findFiles, true, "*"))
    {
        if (f.getFileName().endsWith (".tindrelpreset"))
        {
            EXPECT_TRUE (f.isAChildOf (user()) || f.isAChildOf (root().getChildFile ("Factory Presets"))) << f.getFullPathName();
        }
    }
    // No "*.part" file is left behind in the user folder after saving.
    EXPECT_TRUE (user().findChildFiles (juce::File::findFiles, false, "*.part").isEmpty());
}

TEST_F (PresetStoreTest, SavingInASubFolderCategoryStaysInItsFolder)
{
    // The only category besides the user root is the user sub-folder "02_Live Kits", as category
    // 0.
    writePreset (user ("02_Live Kits"), "03_Big Kick.tindrelpreset", 30);
    PresetStore store ("Factory Presets", "User Presets");
    ASSERT_EQ (store.getNumCategories(), 2);
    ASSERT_TRUE (store.selectPreset (0, 0));

    // Save over the current preset: its own file is replaced, no copy lands in "User Presets".
    auto block = state (80, 3);
    const auto current = store.getCurrentPreset();
    // Saving under the current preset's shown name writes to that preset's own file and keeps its
    // "03_" prefix. 96 is 80 state bytes plus the header.
    ASSERT_TRUE (store.savePreset (block, current.name, current.category));
    EXPECT_EQ (user ("02_Live Kits").getChildFile ("03_Big Kick.tindrelpreset").getSize(), 96);
    EXPECT_TRUE (user().findChildFiles (juce::File::findFiles, false, "*.tindrelpreset").isEmpty());
    EXPECT_EQ (store.getCurrentPreset().name, "Big Kick");
    EXPECT_TRUE (store.getCurrentPreset().valid);

    // A new name joins the category under the name given.
    block = state (20, 4);
    // A new name is saved as its own file in the sub-folder and becomes row 1 after "Big Kick".
    ASSERT_TRUE (store.savePreset (block, "Snare", 0));
    EXPECT_EQ (names (store.getCategories()[0]), juce::StringArray ({ "Big Kick", "Snare" }));
    EXPECT_EQ (store.getCurrentPreset().name, "Snare");
    EXPECT_EQ (store.getCurrentPreset().index, 1);
}

TEST_F (PresetStoreTest, DeleteInvalidatesTheCurrentPresetAndClosesTheRows)
{
    writePreset (factory ("01_Standard Acoustic"), "01_Big Kick.tindrelpreset");
    const auto a = writePreset (user(), "A.tindrelpreset");
    writePreset (user(), "B.tindrelpreset");
    PresetStore store ("Factory Presets", "User Presets");

    // Factory rows cannot be deleted; category 5 and row 2 do not exist.
    EXPECT_FALSE (store.deletePreset (0, 0));
    EXPECT_FALSE (store.deletePreset (5, 0));
    EXPECT_FALSE (store.deletePreset (1, 2));

    ASSERT_TRUE (store.selectPreset (1, 0));
    // Deleting the selected preset removes its file and leaves no valid current preset. B moves up
    // to row 0.
    ASSERT_TRUE (store.deletePreset (1, 0));
    EXPECT_FALSE (a.exists());
    EXPECT_FALSE (store.getCurrentPreset().valid);
    EXPECT_EQ (names (store.getCategories()[1]), juce::StringArray ({ "B" }));
    EXPECT_EQ (store.getCategories()[1].presets[0].index, 0);
}

TEST_F (PresetStoreTest, ReselectionByHashesSearchesOnPastACategoryWithoutTheName)
{
    // Two categories shown as "Mine": the preset is only in the second.
    writePreset (factory ("01_Mine"), "01_Other.tindrelpreset");
    writePreset (user ("01_Mine"), "01_Target.tindrelpreset");
    writePreset (user(), "Loose.tindrelpreset");
    PresetStore store ("Factory Presets", "User Presets");

    // Category and preset are matched by the hashCode of their shown names. Category 0 has the
    // right name hash but not Target, so the search goes on to category 1.
    const auto mine = juce::String ("Mine").hashCode();
    ASSERT_TRUE (store.selectPresetByHashes (mine, juce::String ("Target").hashCode()));
    EXPECT_EQ (store.getCurrentPreset().category, 1);
    EXPECT_EQ (store.getCurrentPreset().name, "Target");

    int32_t categoryHash = 0, presetHash = 0;
    ASSERT_TRUE (store.getCurrentHashes (categoryHash, presetHash));
    EXPECT_EQ (categoryHash, mine);
    EXPECT_EQ (presetHash, juce::String ("Target").hashCode());

    // Loose is in the user root, whose name hash is not that of "Mine", so nothing matches.
    EXPECT_FALSE (store.selectPresetByHashes (mine, juce::String ("Loose").hashCode()));
    EXPECT_EQ (store.getCurrentPreset().name, "Target") << "no match leaves the current preset";
    store.invalidateCurrent();
    // With no valid current preset there are no hashes to report.
    EXPECT_FALSE (store.getCurrentHashes (categoryHash, presetHash));
}

TEST_F (PresetStoreTest, ConcurrentRescansAndReselectionsStayConsistent)
{
    // Names run 00_P0 to 19_P19 and show as P0 to P19.
    for (int i = 0; i < 20; ++i)
        writePreset (user ("01_Mine"), juce::String (i).paddedLeft ('0', 2) + "_P" + juce::String (i) + ".tindrelpreset");
    PresetStore store ("Factory Presets", "User Presets");

    std::atomic<bool> stop { false };
    // This thread keeps reselecting P7 by hashes while the main thread rescans, and checks that a
    // valid current entry is never a mix of two presets.
    std::thread loader ([&]
    {
        const auto mine = juce::String ("Mine").hashCode();
        while (! stop.load())
        {
            store.selectPresetByHashes (mine, juce::String ("P7").hashCode());
            // A rescan may come between the two calls; a current preset is never a torn one.
            const auto e = store.getCurrentPreset();
            if (e.valid)
            {
                EXPECT_EQ (e.name, "P7");
            }
        }
    });
    for (int round = 0; round < 30; ++round)
    {
        store.rescan();
        // Each rescan, even with the other thread reselecting, ends with all 20 rows listed.
        EXPECT_EQ (store.getCategories()[0].presets.size(), 20);
    }
    // The loader is stopped and joined before the store and the flag go out of scope.
    stop.store (true);
    loader.join();
}
