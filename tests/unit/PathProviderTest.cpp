/*
 * Checks where the path helper puts its data and how it resolves, writes, replaces, loads and
 * lists files there, and how slot paths convert between a stored form relative to a slot folder
 * and an absolute one. The fixture gives each test its own product folder below the maker folder
 * and deletes it before and after the test, so no test sees another's files. The file tests use
 * either a PathProvider built for that product or the class's static helpers. The slot-path tests
 * need no fixture; they call free functions against the two slot base folders.
 */
#include <gtest/gtest.h>

#include "processor/PathProvider.h"
#include "support/TempDataRoot.h"

namespace
{
// Each test works in a product folder of its own under the process's temporary data root.
class PathProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The static counter gives "PathTest1", "PathTest2" and so on within one process; deleting
        // first clears anything a previous run left under the same name.
        product = "PathTest" + juce::String (++counter);
        root().deleteRecursively();
    }
    void TearDown() override { root().deleteRecursively(); }

    juce::File root() const { return PathProvider::getMakerFolder().getChildFile (product); }

    // The block holds the text without its terminating nul, so "second" gives six bytes.
    static juce::MemoryBlock bytes (const char* text) { return { text, std::strlen (text) }; }

    static inline int counter = 0;
    juce::String product;
};
}

TEST_F (PathProviderTest, DataRootFollowsXdgDataHome)
{
    // Root, user and factory folders all resolve to the same place: the temporary data root plus
    // "data/Vastrumel/" and the product.
    const auto expected = tindrel::test::TempDataRoot::root().getChildFile ("data/Vastrumel/" + product);
    const PathProvider paths (product, "group.vastrumel.tindrel");
    EXPECT_EQ (paths.getRootFolder(), expected);
    EXPECT_EQ (paths.getUserFolder(), expected);
    EXPECT_EQ (paths.getFactoryFolder(), expected);
    EXPECT_EQ (paths.getAppGroupId(), "group.vastrumel.tindrel");
    EXPECT_FALSE (expected.exists()) << "constructing must not create folders";
}

TEST_F (PathProviderTest, ResolveSharedPathNeedsEveryComponent)
{
    // With no product folder yet, even the empty relative path resolves to an empty File.
    EXPECT_EQ (PathProvider::resolveSharedPath (product, ""), juce::File()) << "product folder missing";

    root().getChildFile ("a/b").createDirectory();
    EXPECT_EQ (PathProvider::resolveSharedPath (product, ""), root());
    EXPECT_EQ (PathProvider::resolveSharedPath (product, "a/b"), root().getChildFile ("a/b"));
    // The doubled slash is an empty component and is dropped, so it resolves like "a/b".
    EXPECT_EQ (PathProvider::resolveSharedPath (product, "a//b"), root().getChildFile ("a/b"));
    EXPECT_EQ (PathProvider::resolveSharedPath (product, "a/c"), juce::File());
    EXPECT_EQ (PathProvider::resolveSharedPath (product, "A/b"), juce::File()) << "case matters on Linux";
}

TEST_F (PathProviderTest, WriteFileCreatesFoldersAndReplaces)
{
    const PathProvider paths (product, nullptr);
    // The first write creates both missing folders. Its content is longer than the second's, so
    // any leftover of it would show after the replacement.
    ASSERT_TRUE (paths.writeFile ("User Presets/_Drums", "a.preset", bytes ("first, longer")));
    ASSERT_TRUE (paths.writeFile ("User Presets/_Drums", "a.preset", bytes ("second")));

    const auto loaded = paths.loadFile ("User Presets/_Drums/a.preset");
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->toString(), "second") << "an existing file is replaced, not appended to";

    // An empty block removes the old file and leaves nothing behind.
    EXPECT_TRUE (paths.writeFile ("User Presets/_Drums", "a.preset", {}));
    EXPECT_FALSE (root().getChildFile ("User Presets/_Drums/a.preset").exists());
}

TEST_F (PathProviderTest, WriteFileRefusesAFileInThePath)
{
    const PathProvider paths (product, nullptr);
    root().createDirectory();
    // A plain file named like the path's first folder keeps that folder from being created;
    // writeFile fails and leaves the file untouched.
    root().getChildFile ("User Presets").replaceWithText ("in the way");
    EXPECT_FALSE (paths.writeFile ("User Presets/_Drums", "a.preset", bytes ("x")));
    EXPECT_TRUE (root().getChildFile ("User Presets").existsAsFile());
}

TEST_F (PathProviderTest, ReplaceFileKeepsTheOldFileWhenTheWriteFails)
{
    const auto target = root().getChildFile ("Slots/kick.slot");
    // replaceFile hands the writer an output stream and succeeds only if the writer returns true.
    // This first call also creates the missing Slots folder.
    ASSERT_TRUE (PathProvider::replaceFile (target, [] (juce::OutputStream& out) { return out.writeText ("old", false, false, nullptr); }));

    // A writer that gives up half-way: the old content stays and no partial file is left.
    EXPECT_FALSE (PathProvider::replaceFile (target, [] (juce::OutputStream& out)
    {
        out.writeText ("partial", false, false, nullptr);
        return false;
    }));
    EXPECT_EQ (target.loadFileAsString(), "old");
    // Counting with and without hidden files both gives one child, so no temporary file, hidden or
    // not, stays beside the target.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A folder with content in the way is left alone.
    const auto folder = root().getChildFile ("Slots/taken.slot");
    folder.getChildFile ("inside").create();
    // The target is a folder with content, so the call fails even though the writer reports
    // success.
    EXPECT_FALSE (PathProvider::replaceFile (folder, [] (juce::OutputStream&) { return true; }));
    EXPECT_TRUE (folder.getChildFile ("inside").existsAsFile());
}

TEST_F (PathProviderTest, LoadFileCases)
{
    const PathProvider paths (product, nullptr);
    root().getChildFile ("folder").createDirectory();
    root().getChildFile ("empty.bin").create();

    // A missing file and a folder both load as null, while an empty file gives a non-null block of
    // size 0, so callers can tell empty from absent.
    EXPECT_EQ (paths.loadFile ("missing.bin"), nullptr);
    EXPECT_EQ (paths.loadFile ("folder"), nullptr);
    const auto empty = paths.loadFile ("empty.bin");
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getSize(), 0u);

    // An absolute path stands for itself.
    const auto absolute = root().getChildFile ("abs.bin");
    absolute.replaceWithText ("abc");
    // The full path is used as it is, not joined below the product folder.
    const auto loaded = paths.loadFile (absolute.getFullPathName());
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getSize(), 3u);
}

TEST_F (PathProviderTest, ListDirectoryOrdersWithoutCaseAndFiltersByKind)
{
    const auto folder = root().getChildFile ("list");
    // Five files plus a folder whose name also matches "*.x", to show the kind filter and the
    // pattern apply together.
    for (auto name : { "c.x", "B.x", "a.x", ".hidden.x", "other.y" })
        folder.getChildFile (name).create();
    folder.getChildFile ("Sub.x").createDirectory();

    juce::StringArray names;
    for (const auto& path : PathProvider::listDirectory (folder, PathProvider::listFiles, "*.x"))
        names.add (juce::File (path).getFileName());
    // Hidden files are listed, and the order ignores case: "a.x", "B.x", "c.x", with ".hidden.x"
    // first.
    EXPECT_EQ (names.joinIntoString (","), ".hidden.x,a.x,B.x,c.x");

    const auto folders = PathProvider::listDirectory (folder, PathProvider::listFolders, "*");
    ASSERT_EQ (folders.size(), 1);
    EXPECT_EQ (folders[0], folder.getChildFile ("Sub.x").getFullPathName());

    // Listing a file or a folder that does not exist gives an empty array rather than failing.
    EXPECT_TRUE (PathProvider::listDirectory (folder.getChildFile ("a.x"), PathProvider::listFiles, "*").isEmpty());
    EXPECT_TRUE (PathProvider::listDirectory (root().getChildFile ("none"), PathProvider::listFiles, "*").isEmpty());
}

TEST (SlotPathConversion, RoundTripsUnderBothSlotFolders)
{
    // The two slot base folders sit in the maker folder's "Tindrel" folder.
    const auto tindrel = PathProvider::getMakerFolder().getChildFile ("Tindrel");
    const struct { juce::int32 type; juce::File base; } cases[] = {
        { SlotPathFactory, tindrel.getChildFile ("Factory Slots") },
        { SlotPathUser, tindrel.getChildFile ("User Slots") },
    };
    for (const auto& c : cases)
    {
        const auto file = c.base.getChildFile ("Kicks/Big.slot").getFullPathName();
        // The stored form is the path relative to the type's base folder; a file directly in the
        // base stores as its bare name.
        EXPECT_EQ (slotPathToStored (file, c.type), "Kicks/Big.slot");
        EXPECT_EQ (slotPathToAbsolute ("Kicks/Big.slot", c.type), file);
        EXPECT_EQ (slotPathToStored (c.base.getChildFile ("Big.slot").getFullPathName(), c.type), "Big.slot");
    }
}

TEST (SlotPathConversion, ShortAndAbsolutePathsStayUnchanged)
{
    for (juce::int32 type : { 0, 1, 2 })
    {
        EXPECT_EQ (slotPathToAbsolute ("ab", type), "ab");
        EXPECT_EQ (slotPathToAbsolute ("", type), "");
    }
    EXPECT_EQ (slotPathToAbsolute ("/tmp/x.slot", SlotPathAbsolute), "/tmp/x.slot");
    EXPECT_EQ (slotPathToStored ("/tmp/x.slot", SlotPathAbsolute), "/tmp/x.slot");
    EXPECT_EQ (slotPathToStored ("", SlotPathAbsolute), "");
    EXPECT_EQ (slotPathToStored ("/tmp/x.slot", 7), "/tmp/x.slot") << "unknown codes keep the path whole";
}

// Stored pieces are plain names: "~" never means a home folder, "." and empty pieces add nothing,
// ".." steps back only over pieces the path added, and a path that would leave the slot folder
// stays in its stored form (which no open accepts), however long or odd it is.
TEST (SlotPathConversion, PiecesResolveBelowTheSlotFolderWithoutExpansionOrEscape)
{
    const auto longName = juce::String::repeatedString ("a", 200);
    const auto longPath = juce::String::repeatedString ("abc/", 2048) + "x.slot"; // 8 KB
    const auto longClimb = juce::String::repeatedString ("../", 2800);
    const juce::String withNul = juce::String::fromUTF8 ("Kicks\0/../../../etc/passwd", 27);
    // In "below", null means only the general checks apply, an empty string means the path escapes
    // and must come back unchanged, and any other text is the exact remainder expected below the
    // base folder.
    const struct { juce::String stored; const char* below; } cases[] = {
        { "~" + longName, nullptr },                            // the fuzzer's crash
        { "~" + longName + "/Big.slot", nullptr },
        { "~root/Big.slot", nullptr },
        { "~/Big.slot", "~/Big.slot" },
        { "Kicks/~" + longName, nullptr },
        { "Kicks/Big.slot/~", "Kicks/Big.slot/~" },
        { "./Kicks//Big.slot", "Kicks/Big.slot" },
        { "Kicks/./Big.slot/", "Kicks/Big.slot" },
        { "Kicks/../Big.slot", "Big.slot" },
        { "/etc/passwd", "etc/passwd" },                         // a leading "/" is an empty piece
        { "../x.slot", "" },
        { "Kicks/../../x.slot", "" },
        { "Kicks/../..", "" },
        { "./.", "" },
        { "///", "" },
        { longPath, nullptr },
        { longClimb + "x.slot", "" },
        { withNul, nullptr },
    };
    for (const juce::int32 type : { SlotPathFactory, SlotPathUser })
    {
        const auto base = slotBaseFolder (type).getFullPathName();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.stored.substring (0, 60).toStdString());
            const auto absolute = slotPathToAbsolute (c.stored, type);
            // An empty "below" marks an escaping path. Converting it to stored form must also give
            // it back unchanged.
            if (c.below != nullptr && juce::String (c.below).isEmpty())
            {
                EXPECT_EQ (absolute, c.stored) << "an escaping path stays in its stored form";
                EXPECT_EQ (slotPathToStored (absolute, type), c.stored);
                continue;
            }
            // The "/" appended to the base keeps a sibling folder whose name merely starts with
            // the base's name from passing.
            ASSERT_TRUE (absolute.startsWith (base + "/"));
            const auto rest = absolute.substring (base.length() + 1);
            if (c.below != nullptr)
                EXPECT_EQ (rest, c.below);
            // Splitting the remainder on "/" must yield only real names, with no empty, "." or
            // ".." piece left over.
            for (const auto& piece : juce::StringArray::fromTokens (rest, "/", ""))
                EXPECT_TRUE (piece.isNotEmpty() && piece != "." && piece != "..") << piece;
            EXPECT_EQ (slotPathToStored (absolute, type), rest);

            // What the loader does with it next must end too.
            EXPECT_TRUE (juce::File (absolute).isAChildOf (juce::File (base)));
        }
    }
    // Whatever followed the embedded nul adds nothing, so the resolved path ends at the "Kicks"
    // folder.
    EXPECT_TRUE (slotPathToAbsolute (withNul, SlotPathUser).endsWith ("/Kicks"));
    // A leading "~" is kept as a literal name below the user slot folder, not expanded to a home
    // folder.
    EXPECT_EQ (slotPathToAbsolute ("~" + longName, SlotPathUser),
               slotBaseFolder (SlotPathUser).getFullPathName() + "/~" + longName);
}
