/*
 * Checks the preset file format that PresetStore reads and writes: a 16-byte header of two
 * four-character codes, a format word and a total-length word, followed by the processor state.
 * The anonymous-namespace helpers build the expected bytes without going through PresetStore, so a
 * mistake in the store's own writer cannot hide itself. A table of byte buffers checks validation
 * and parsing against each other, and further tests cover adding and stripping the header and a
 * save-and-load round trip through a file on disk.
 */
#include <gtest/gtest.h>

#include "processor/PresetStore.h"
#include "support/TempDataRoot.h"

#include <unistd.h>

#include <cstring>
#include <vector>

namespace
{
// Independent little-endian header writer.
std::vector<uint8_t> header (const char* magic, const char* code, uint32_t format, uint32_t total)
{
    // The header comes out as 16 bytes: magic, code, format, then total. For example, a format of
    // 0x01000000 is written as the bytes 00 00 00 01.
    std::vector<uint8_t> b;
    // Four-character codes are big-endian words stored little-endian: their bytes appear reversed.
    for (int k = 3; k >= 0; --k)
        b.push_back ((uint8_t) magic[k]);
    for (int k = 3; k >= 0; --k)
        b.push_back ((uint8_t) code[k]);
    // Both words go out low byte first. The total is the whole file length with the header
    // included, so one byte of state gives a total of 17.
    for (uint32_t w : { format, total })
        for (int k = 0; k < 4; ++k)
            b.push_back ((uint8_t) (w >> (8 * k)));
    return b;
}

// Appends bytes of (i * 7 + 1) truncated to 8 bits, giving 1, 8, 15, 22 and so on. No byte is zero
// and neighbouring bytes differ, so comparing at a wrong offset fails the memcmp.
std::vector<uint8_t> withState (std::vector<uint8_t> head, size_t stateBytes)
{
    for (size_t i = 0; i < stateBytes; ++i)
        head.push_back ((uint8_t) (i * 7 + 1));
    return head;
}

// Bytes run 1, 2, 3 and wrap after 255. A state with no header is never mistaken for a headered
// one.
std::vector<uint8_t> headerless (size_t n)
{
    std::vector<uint8_t> b (n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (uint8_t) (i + 1); // first word is never the magic
    return b;
}
}

// Every buffer goes through both isValidPresetData and parsePresetData, so the two entry points
// must agree on which bytes are a preset.
TEST (PresetFile, HeaderTable)
{
    struct Case { const char* what; std::vector<uint8_t> data; bool valid; size_t stateBytes; };
    // The cases pin these rules: 16 bytes with no state is refused. A length word one off in
    // either direction is refused, and so is a different plug-in code. The format word is not
    // checked. Without a header, 4919 bytes is the only accepted length here, since 4918 and 4920
    // fail. A headered buffer whose total happens to be 4919 still parses as headered, yielding
    // 4903 bytes of state.
    const Case cases[] = {
        { "3 bytes", { 'k', 'r', 'u' }, false, 0 },
        { "4 bytes, magic only", { 'k', 'r', 'u', 'Z' }, false, 0 },
        { "4 bytes headerless", headerless (4), false, 0 },
        { "16-byte header, no state", header ("Zurk", "Cebh", 0x01000000, 16), false, 0 },
        { "17 bytes: one byte of state", withState (header ("Zurk", "Cebh", 0x01000000, 17), 1), true, 1 },
        { "headerless 4918", headerless (4918), false, 0 },
        { "headerless 4919", headerless (4919), true, 4919 },
        { "headerless 4920", headerless (4920), false, 0 },
        { "other plug-in code", withState (header ("Zurk", "Cebi", 0x01000000, 1016), 1000), false, 0 },
        { "length word one short", withState (header ("Zurk", "Cebh", 0x01000000, 1015), 1000), false, 0 },
        { "length word one long", withState (header ("Zurk", "Cebh", 0x01000000, 1017), 1000), false, 0 },
        { "format word ignored", withState (header ("Zurk", "Cebh", 0xdeadbeef, 1016), 1000), true, 1000 },
        { "header of 4919 bytes", withState (header ("Zurk", "Cebh", 0x01000000, 4919), 4903), true, 4903 },
    };
    for (const auto& c : cases)
    {
        const juce::MemoryBlock block (c.data.data(), c.data.size());
        EXPECT_EQ (PresetStore::isValidPresetData (block), c.valid) << c.what;

        auto parsed = PresetStore::parsePresetData (c.data.data(), (int) c.data.size());
        // ASSERT ends the whole test at the first mismatch, so a wrong null or non-null result is
        // never followed by a dereference.
        ASSERT_EQ (parsed != nullptr, c.valid) << c.what;
        if (parsed != nullptr)
        {
            ASSERT_EQ (parsed->getSize(), c.stateBytes) << c.what;
            // The parsed state must equal the last stateBytes bytes of the input. That is
            // everything after the 16-byte header, or the whole buffer when there is no header.
            EXPECT_EQ (std::memcmp (parsed->getData(), c.data.data() + (c.data.size() - c.stateBytes), c.stateBytes), 0) << c.what;
        }
    }
    // A null pointer with an otherwise acceptable headerless size must still give no result.
    EXPECT_EQ (PresetStore::parsePresetData (nullptr, 4919), nullptr);
}

TEST (PresetFile, AddHeaderGivesTheGoldenBytesAndStripHeaderUndoesIt)
{
    const auto state = headerless (1000);
    juce::MemoryBlock block (state.data(), state.size());
    PresetStore::addHeader (block);

    // With zero bytes of state, withState returns only the 16-byte header whose total is 1016,
    // that is 1000 bytes of state plus 16.
    const auto expected = withState (header ("Zurk", "Cebh", 0x01000000, 1016), 0);
    ASSERT_EQ (block.getSize(), 1016u);
    EXPECT_EQ (std::memcmp (block.getData(), expected.data(), 16), 0);
    // The same first 12 bytes written as a literal: both codes with their bytes reversed, then the
    // format word 0x01000000 stored low byte first.
    EXPECT_EQ (std::memcmp (block.getData(), "kruZhbeC\0\0\0\1", 12), 0);
    EXPECT_TRUE (PresetStore::isValidPresetData (block));

    // Stripping must give back exactly the original 1000 bytes, so addHeader and stripHeader are
    // inverses.
    PresetStore::stripHeader (block);
    EXPECT_EQ (block, juce::MemoryBlock (state.data(), state.size()));

    // A block without the magic is left alone.
    PresetStore::stripHeader (block);
    EXPECT_EQ (block.getSize(), 1000u);
}

TEST (PresetFile, SaveAndLoadAFileOutsideTheLists)
{
    // The file sits under the per-test temporary data root, outside the preset lists the store
    // scans.
    const auto folder = tindrel::test::TempDataRoot::root().getChildFile ("preset-files");
    const auto file = folder.getChildFile ("Export.tindrelpreset");
    const auto state = headerless (300);
    const juce::MemoryBlock block (state.data(), state.size());

    ASSERT_TRUE (PresetStore::savePresetFile (file, block));
    // 316 is the 300 bytes of state plus the 16-byte header.
    EXPECT_EQ (file.getSize(), 316);
    auto back = PresetStore::loadPresetFile (file);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (*back, block);

    // The file grows to 317 bytes while its length word still says 316, so the load has to fail.
    file.appendData ("!", 1);
    EXPECT_EQ (PresetStore::loadPresetFile (file), nullptr) << "length word no longer matches";
    EXPECT_EQ (PresetStore::loadPresetFile (folder.getChildFile ("missing.tindrelpreset")), nullptr);
    EXPECT_EQ (PresetStore::loadPresetFile (folder), nullptr);
    // A path whose parent is a regular file cannot be created, and savePresetFile reports this by
    // returning false.
    EXPECT_FALSE (PresetStore::savePresetFile (file.getChildFile ("under a file.tindrelpreset"), block));

    // A huge file with a matching header is refused before anything is read (sparse on disk).
    const uint32_t hugeSize = (64u << 20) + 17u;
    const auto huge = folder.getChildFile ("Huge.tindrelpreset");
    const auto head = header ("Zurk", "Cebh", 0x01000000, hugeSize);
    ASSERT_TRUE (huge.replaceWithData (head.data(), head.size()));
    // truncate extends the file to the full length with a hole. The test gets a file that large
    // without writing 64 MiB, and the load must refuse it by size alone.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) hugeSize), 0);
    EXPECT_EQ (PresetStore::loadPresetFile (huge), nullptr);
    huge.deleteFile();
}
