/*
 * Checks the asset archive reader and writer against a layout built independently, byte by byte.
 * The layout is a 32-byte header holding four magic bytes and an entry count, then a 64-byte name
 * field per entry, then a 32-bit offset per entry, then a 32-bit size per entry, then the data.
 * The tests cover exact name matching, caching until release, refused headers, entries that reach
 * outside the file, random corruption, malformed names, and image and font decoding with
 * fallbacks. Each test writes to one file under the temporary data root.
 */
#include <gtest/gtest.h>

#include "support/HostileFixtures.h"
#include "support/TempDataRoot.h"
#include "toolkit/AssetArchive.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

// An independent little-endian writer, so the reader is checked against the layout itself and not
// against the project's own writer.
struct RawArchive
{
    struct Entry
    {
        // A name longer than 64 bytes is cut to 64; a shorter one is padded with zero bytes.
        std::string name; // written into the 64-byte field as given, even when it does not fit
        Bytes data;
        // An explicit offset or size lets a test point an entry outside the file.
        juce::int64 offset = -1; // -1: placed after the index
        juce::int64 size = -1;   // -1: the data's size
    };

    // Little-endian, low byte first: 0x01020304 is written as 04 03 02 01.
    static void put32 (Bytes& out, juce::uint32 v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back ((juce::uint8) (v >> (8 * i)));
    }

    static Bytes build (const std::vector<Entry>& entries)
    {
        Bytes out { 'r', 'a', 'q', 'v' };
        put32 (out, (juce::uint32) entries.size());
        // The four magic bytes and the four count bytes are padded with zeros to the 32-byte
        // header.
        out.resize (32, 0);
        for (const auto& e : entries)
        {
            juce::uint8 field[64] = {};
            std::memcpy (field, e.name.data(), std::min<size_t> (e.name.size(), 64));
            out.insert (out.end(), field, field + 64);
        }
        // Data begins after the header and 72 index bytes per entry (64 for the name, 4 for the
        // offset, 4 for the size). With two entries it begins at 176.
        juce::int64 next = 32 + 72 * (juce::int64) entries.size();
        for (const auto& e : entries)
        {
            // An explicit offset is written as its low 32 bits, so -4 is stored as 0xfffffffc.
            put32 (out, (juce::uint32) (e.offset != -1 ? e.offset : next));
            // next grows by the real data size even when the offset is overridden, so the entries
            // after it keep their usual places.
            next += (juce::int64) e.data.size();
        }
        for (const auto& e : entries)
            put32 (out, (juce::uint32) (e.size != -1 ? e.size : (juce::int64) e.data.size()));
        for (const auto& e : entries)
            out.insert (out.end(), e.data.begin(), e.data.end());
        return out;
    }
};

Bytes text (const char* t) { return Bytes (t, t + std::strlen (t)); }

class AssetArchiveTest : public ::testing::Test
{
protected:
    // The test main empties the data root before each test, so every test starts without this
    // file.
    juce::File file = tindrel::test::TempDataRoot::root().getChildFile ("archive-test.vqa");

    void write (const Bytes& bytes) { ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())); }

    // Overwrites bytes in place, as another writer of the file would, without changing its length.
    void patch (size_t offset, const char* replacement)
    {
        // In place, not through a replacement file: the archive's open stream must see the change.
        juce::FileOutputStream out (file);
        // The stream keeps the file's existing bytes and starts at its end; setPosition moves back
        // so the write overwrites bytes instead of appending them.
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition ((juce::int64) offset));
        ASSERT_TRUE (out.write (replacement, std::strlen (replacement)));
    }

    static std::string entryText (AssetArchive& archive, const char* name)
    {
        // Starting at -1 shows whether a lookup set the size; a missing entry must report 0.
        juce::int32 size = -1;
        const auto* data = static_cast<const char*> (archive.getEntryData (name, size));
        if (data == nullptr)
        {
            EXPECT_EQ (size, 0);
            return "<absent>";
        }
        return std::string (data, (size_t) size);
    }

    static juce::MemoryBlock png()
    {
        // A cleared 4 by 3 picture with one red pixel, which ImagesDecodeAndAreReleased looks for
        // after decoding.
        juce::Image image (juce::Image::ARGB, 4, 3, true);
        image.setPixelAt (1, 1, juce::Colours::red);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }
};
}

TEST_F (AssetArchiveTest, WriterMatchesTheLayout)
{
    AssetArchiveWriter writer;
    ASSERT_TRUE (writer.add ("Mainview/m_bg.png", juce::MemoryBlock ("abc", 3)));
    ASSERT_TRUE (writer.add ("Fonts/Inter-Medium.ttf", {}));
    ASSERT_TRUE (writer.add ("x", juce::MemoryBlock ("zz", 2)));
    // A name field must hold a terminator, so 63 bytes is the longest name accepted.
    EXPECT_FALSE (writer.add (juce::String::repeatedString ("n", 64), {})) << "needs room for the terminator";
    EXPECT_FALSE (writer.add ("", {}));

    // The same entries built by RawArchive must equal the writer's output byte for byte.
    const auto expected = RawArchive::build ({ { "Mainview/m_bg.png", text ("abc") },
                                               { "Fonts/Inter-Medium.ttf", {} },
                                               { "x", text ("zz") } });
    const auto built = writer.build();
    ASSERT_EQ (built.getSize(), expected.size());
    EXPECT_EQ (std::memcmp (built.getData(), expected.data(), expected.size()), 0);

    ASSERT_TRUE (writer.writeTo (file));
    ASSERT_TRUE (writer.writeTo (file)) << "rewriting replaces, never appends";
    EXPECT_EQ (file.getSize(), (juce::int64) expected.size());
}

TEST_F (AssetArchiveTest, NamesMatchExactlyAndTheFirstDuplicateWins)
{
    // This name fills its field completely, with no terminator.
    const std::string long64 (64, 'L');  // fills its field with no terminator
    const std::string prefix63 (63, 'L');
    write (RawArchive::build ({ { "Mainview/m_bg.png", text ("bg") },
                                { "Mainview/m_bg.png", text ("second") },
                                { long64, text ("long") },
                                { "Fonts/Empty.ttf", {} },
                                { "Mainview/m_bg.png.x", text ("suffix") } }));
    AssetArchive archive (file);
    ASSERT_TRUE (archive.isOpen());
    // Duplicate names are still counted as separate entries.
    EXPECT_EQ (archive.getNumEntries(), 5);
    EXPECT_EQ (archive.getEntryName (2).length(), 64) << "a name that fills its field is read within it";

    // Of the two entries named "Mainview/m_bg.png", the first wins. Matching is case-sensitive,
    // and a prefix or a longer name never matches.
    EXPECT_EQ (entryText (archive, "Mainview/m_bg.png"), "bg");
    EXPECT_EQ (entryText (archive, "mainview/m_bg.png"), "<absent>");
    EXPECT_EQ (entryText (archive, "Mainview/m_bg"), "<absent>");
    EXPECT_EQ (entryText (archive, prefix63.c_str()), "<absent>");
    // getEntryName returns this 64-byte name, yet looking it up finds nothing.
    EXPECT_EQ (entryText (archive, long64.c_str()), "<absent>") << "longer than any field can hold";
    EXPECT_EQ (entryText (archive, ""), "<absent>");

    juce::int32 size = -1;
    const void* empty = archive.getEntryData ("Fonts/Empty.ttf", size);
    EXPECT_NE (empty, nullptr);
    EXPECT_EQ (size, 0);
    // An empty entry still gives a non-null pointer, and the same pointer is returned on the next
    // lookup.
    EXPECT_EQ (archive.getEntryData ("Fonts/Empty.ttf", size), empty) << "a zero-length entry is cached too";
}

TEST_F (AssetArchiveTest, CachesUntilReleased)
{
    // With two entries, the data starts at 32 + 72 * 2 = 176, and "old" sits right there.
    write (RawArchive::build ({ { "a", text ("old") }, { "b", text ("bbb") } }));
    AssetArchive archive (file);
    juce::int32 size = 0;
    const void* first = archive.getEntryData ("a", size);
    ASSERT_NE (first, nullptr);

    // The file changes under the archive: a cached entry does not read it again ...
    patch (32 + 72 * 2, "new");
    EXPECT_EQ (archive.getEntryData ("a", size), first);
    EXPECT_EQ (entryText (archive, "a"), "old");

    // Releasing a name that was never looked up, or another entry, leaves a's cached bytes in
    // place.
    archive.releaseEntry ("never-looked-up");
    archive.releaseEntry ("b");
    EXPECT_EQ (entryText (archive, "a"), "old");

    // ... and a released one does.
    archive.releaseEntry ("a");
    EXPECT_EQ (entryText (archive, "a"), "new");
}

TEST_F (AssetArchiveTest, ClosedArchivesAnswerAbsent)
{
    // Each case is too short to hold its header or index, has the wrong magic, or has a count
    // whose index does not fit the file. The truncated index loses the last byte of its one size
    // field.
    const struct { const char* what; Bytes bytes; } cases[] = {
        { "empty file", {} },
        { "short header", Bytes { 'r', 'a', 'q', 'v', 0, 0, 0, 0 } },
        { "wrong magic", [] { auto b = RawArchive::build ({ { "a", text ("x") } }); b[0] = 'v'; return b; }() },
        { "count beyond file", [] { auto b = RawArchive::build ({ { "a", text ("x") } }); b[4] = 2; return b; }() },
        { "huge count", [] { auto b = RawArchive::build ({}); b[4] = b[5] = b[6] = b[7] = 0xff; return b; }() },
        { "truncated index", [] { auto b = RawArchive::build ({ { "a", {} } }); b.resize (b.size() - 1); return b; }() },
    };
    for (const auto& c : cases)
    {
        write (c.bytes);
        AssetArchive archive (file);
        EXPECT_FALSE (archive.isOpen()) << c.what;
        EXPECT_EQ (entryText (archive, "a"), "<absent>") << c.what;
    }

    AssetArchive missing (file.getSiblingFile ("none.vqa"));
    EXPECT_FALSE (missing.isOpen());
    // Neither a folder nor the empty File opens as an archive.
    AssetArchive folder (file.getParentDirectory());
    EXPECT_FALSE (folder.isOpen());
    AssetArchive unnamed { juce::File() };
    EXPECT_FALSE (unnamed.isOpen());

    // build({}) gives exactly the 32 header bytes.
    write (RawArchive::build ({}));
    AssetArchive emptyIndex (file);
    EXPECT_TRUE (emptyIndex.isOpen()) << "32 bytes with N = 0 is a valid, empty archive";
    EXPECT_EQ (entryText (emptyIndex, "a"), "<absent>");
}

TEST_F (AssetArchiveTest, EntriesOutsideTheFileAreAbsent)
{
    // Offsets and sizes are stored as their low 32 bits. The last case stores two values whose sum
    // exceeds the largest int32.
    const struct { const char* what; juce::int64 offset, size; } cases[] = {
        { "negative offset", -4, 3 },
        { "negative size", -1, -3 },
        { "offset past end", 1000, 3 },
        { "size past end", -1, 4 },
        { "sum overflows int32", 0x7fffff00, 0x7fffff00 },
    };
    for (const auto& c : cases)
    {
        // The bad entry's data ends the file, so a size one too large reaches past the end.
        write (RawArchive::build ({ { "good", text ("ok") }, { "bad", text ("xyz"), c.offset, c.size } }));
        AssetArchive archive (file);
        ASSERT_TRUE (archive.isOpen()) << c.what;
        EXPECT_EQ (entryText (archive, "bad"), "<absent>") << c.what;
        EXPECT_EQ (entryText (archive, "good"), "ok") << c.what << ": one bad entry spoils no other";
    }
}

TEST_F (AssetArchiveTest, SurvivesRandomCorruption)
{
    AssetArchiveWriter writer;
    const char* names[] = { "Mainview/m_bg.png", "Fonts/A.ttf", "x", "Popups/p_bg.png" };
    writer.add (names[0], png());
    writer.add (names[1], juce::MemoryBlock ("not a font", 10));
    writer.add (names[2], {});
    writer.add (names[3], png());
    const auto valid = writer.build();

    // A fixed seed corrupts the same bytes on every run, so a failing round can be reproduced.
    juce::Random random (0x5eed);
    for (int round = 0; round < 400; ++round)
    {
        Bytes bytes (static_cast<const juce::uint8*> (valid.getData()),
                     static_cast<const juce::uint8*> (valid.getData()) + valid.getSize());
        // Mostly the index, where a bad byte moves reads; sometimes the data or the length.
        const int flips = 1 + random.nextInt (6);
        for (int i = 0; i < flips; ++i)
        {
            // About two flips in three land in the first 320 bytes, the header and the index of
            // the four entries; the rest land anywhere in the file.
            const int limit = random.nextInt (3) == 0 ? (int) bytes.size() : 32 + 72 * 4;
            bytes[(size_t) random.nextInt (limit)] = (juce::uint8) random.nextInt (256);
        }
        // One round in five also cuts the file to a random shorter length, from 0 to one byte less
        // than its size.
        if (random.nextInt (5) == 0)
            bytes.resize ((size_t) random.nextInt ((int) bytes.size()));
        write (bytes);

        AssetArchive archive (file);
        for (const char* name : names)
        {
            juce::int32 size = -1;
            const auto* data = static_cast<const juce::uint8*> (archive.getEntryData (name, size));
            // Whatever the damage, a size is never negative and a returned block is never larger
            // than the file.
            ASSERT_GE (size, 0);
            if (data != nullptr)
            {
                ASSERT_LE ((juce::int64) size, (juce::int64) bytes.size());
            }
            for (juce::int32 i = 0; data != nullptr && i < size; ++i)
                (void) data[i]; // touches every byte: out of bounds would show under ASan
            // The loaders also run on damaged bytes; they only need to return without crashing.
            loadArchiveImage (archive, name);
            loadArchiveFont (archive, name);
        }
        // Every name that is read is built from damaged bytes too.
        for (int i = 0; i < archive.getNumEntries(); ++i)
            archive.getEntryName (i);
    }
}

// Names in the index are bytes from a file: a malformed UTF-8 one must come back as usable text
// (JUCE's string code overran such bytes when the name was used again).
TEST_F (AssetArchiveTest, MalformedNamesComeBackAsLatin1)
{
    AssetArchiveWriter writer;
    writer.add ("Mainview/Dot.png", png());
    const auto valid = writer.build();
    Bytes bytes (static_cast<const juce::uint8*> (valid.getData()),
                 static_cast<const juce::uint8*> (valid.getData()) + valid.getSize());
    // Malformed UTF-8 between 'D' and 'x', followed by a terminator.
    const juce::uint8 malformed[] = { 'D', 0xe4, 0xe4, 0xe0, 0xe4, 'x', 0 };
    // These bytes overwrite the start of the only name field, which follows the header.
    std::memcpy (bytes.data() + AssetArchive::headerSize, malformed, sizeof (malformed));
    write (bytes);

    AssetArchive archive (file);
    ASSERT_EQ (archive.getNumEntries(), 1);
    const auto name = archive.getEntryName (0);
    // Each high byte comes back as the character with the same code point, which UTF-8 encodes in
    // two bytes.
    EXPECT_EQ (name, juce::String (juce::CharPointer_UTF8 ("D\xc3\xa4\xc3\xa4\xc3\xa0\xc3\xa4x")));
    juce::int32 size = -1;
    // The converted name no longer equals the stored bytes, so looking it up finds nothing.
    EXPECT_EQ (archive.getEntryData (name.toRawUTF8(), size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST_F (AssetArchiveTest, ImagesDecodeAndAreReleased)
{
    const auto image = png();
    Bytes data (static_cast<const juce::uint8*> (image.getData()),
                static_cast<const juce::uint8*> (image.getData()) + image.getSize());
    // The first half of the PNG.
    Bytes truncated (data.begin(), data.begin() + (long) data.size() / 2);
    Bytes badCrc = data;
    // A one-byte change inside an otherwise intact PNG.
    badCrc[40] ^= 0x55;
    namespace hostile = tindrel::test::hostile;
    write (RawArchive::build ({ { "i.png", data }, { "junk.png", text ("junk") }, { "half.png", truncated },
                                { "crc.png", badCrc }, { "j.jpg", hostile::jpeg() }, { "tiny.gif", hostile::gif (1) },
                                { "huge.gif", hostile::gif (65535) } }));
    AssetArchive archive (file);
    // Damaged image data decodes to nothing, and so do formats whose decoders cannot recover from
    // damage (JPEG) or misread even valid files (GIF): no such bytes may reach them.
    for (auto name : { "half.png", "crc.png", "j.jpg", "tiny.gif", "huge.gif" })
        EXPECT_FALSE (loadArchiveImage (archive, name).isValid()) << name;

    // The red pixel written by png() survives the round trip through the archive.
    const auto decoded = loadArchiveImage (archive, "i.png");
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getWidth(), 4);
    EXPECT_EQ (decoded.getPixelAt (1, 1), juce::Colours::red);

    EXPECT_FALSE (loadArchiveImage (archive, "junk.png").isValid());
    EXPECT_FALSE (loadArchiveImage (archive, "missing.png").isValid());

    // Released after decoding: changed bytes on disk are read on the next lookup.
    patch (32 + 72 * 7 + data.size(), "JUNK");
    // The earlier failed decode of junk.png released it, so the lookup reads the changed bytes
    // from disk.
    EXPECT_EQ (entryText (archive, "junk.png"), "JUNK");
}

TEST_F (AssetArchiveTest, FontsMakeANewTypefaceEachTimeAndTakeSizeAndKerning)
{
    juce::MemoryBlock font;
    // The test needs this font installed at this system path.
    ASSERT_TRUE (juce::File ("/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Medium.ttf").loadFileAsData (font));
    AssetArchiveWriter writer;
    writer.add ("Fonts/RobotoCondensed-Medium.ttf", font);
    writer.add ("Fonts/Broken.ttf", juce::MemoryBlock ("nope", 4));
    const auto noCharacterMap = tindrel::test::hostile::fontWithoutCharacterMap();
    ASSERT_FALSE (noCharacterMap.empty());
    writer.add ("Fonts/NoCharacterMap.ttf", juce::MemoryBlock (noCharacterMap.data(), noCharacterMap.size()));
    ASSERT_TRUE (writer.writeTo (file));
    AssetArchive archive (file);

    const auto a = loadArchiveFont (archive, "Fonts/RobotoCondensed-Medium.ttf");
    const auto b = loadArchiveFont (archive, "Fonts/RobotoCondensed-Medium.ttf");
    EXPECT_EQ (a.getTypefaceName(), "Roboto Condensed");
    // Each load makes a new typeface, even when the bytes are the same.
    EXPECT_NE (a.getTypefacePtr(), b.getTypefacePtr());

    const auto sized = loadArchiveFontSized (archive, "Fonts/RobotoCondensed-Medium.ttf", 12.5f, 0.05f);
    EXPECT_EQ (sized.getTypefaceName(), "Roboto Condensed");
    EXPECT_FLOAT_EQ (sized.getHeight(), 12.5f);
    EXPECT_FLOAT_EQ (sized.getExtraKerningFactor(), 0.05f);

    // A font FreeType opens but that has no character map is refused like bytes that are no font.
    for (const char* name : { "Fonts/Missing.ttf", "Fonts/Broken.ttf", "Fonts/NoCharacterMap.ttf" })
    {
        // A missing, broken or unusable font falls back to the default typeface but still takes
        // the requested height and kerning.
        const auto fallback = loadArchiveFontSized (archive, name, 9.0f, 0.1f);
        EXPECT_EQ (fallback.getTypefaceName(), juce::Font().getTypefaceName()) << name;
        EXPECT_FLOAT_EQ (fallback.getHeight(), 9.0f);
        EXPECT_FLOAT_EQ (fallback.getExtraKerningFactor(), 0.1f);
    }
}
