#pragma once

#include "base/CheckedFile.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <unordered_map>

// Read-only archive of the editor's images and fonts ("appdata/Assets.vqa"): the index is read once
// at opening, an entry's bytes on its first lookup, and then served from memory until released.
//
// Layout, little-endian: "raqv" (the constant 'vqar' as an int32), uint32 N, 24 reserved bytes, N
// zero-padded 64-byte names, N int32 offsets, N int32 sizes, then the data anywhere in the file.
//
// The file is outside input: an index that does not fit the file leaves the archive closed, and an
// entry whose bytes lie outside the file, or that reads short, is reported as absent.
//
// Message thread only: lookups move the shared stream and change the cache.
class AssetArchive
{
public:
    static constexpr juce::uint32 magic = 0x76716172; // 'vqar', first character most significant
    static constexpr int headerSize = 32;
    static constexpr int nameFieldSize = 64;
    static constexpr int indexBytesPerEntry = nameFieldSize + 8;
    // Offsets and sizes are int32, so no valid archive is larger. The archive is installed into
    // the data folder as a plain file: a symlink in its place is refused.
    static constexpr FileRules fileRules { std::numeric_limits<juce::int32>::max(), false };

    explicit AssetArchive (const juce::File& file);
    ~AssetArchive();

    bool isOpen() const { return index != nullptr; }
    int getNumEntries() const { return numEntries; }
    // The name stored in field i (up to its first zero byte), for tools and tests.
    juce::String getEntryName (int i) const;

    // The entry's bytes, owned by the archive and valid until releaseEntry or destruction;
    // null with size 0 when absent. A zero-length entry gives a valid pointer and size 0.
    const void* getEntryData (const char* name, juce::int32& size);
    void releaseEntry (const char* name);

private:
    struct CachedBlock
    {
        juce::HeapBlock<char> bytes;
        juce::int32 size = 0;
    };

    int findEntry (const char* name) const;
    juce::int32 readIndexInt (size_t offset) const;

    std::unordered_map<juce::String, std::unique_ptr<CachedBlock>> cache;
    std::unique_ptr<CheckedFileStream> stream;
    juce::HeapBlock<juce::uint8> index;
    int numEntries = 0;
    juce::int64 fileSize = 0;

    JUCE_DECLARE_NON_COPYABLE (AssetArchive)
};

// Decodes an image entry and releases its bytes at once; a null image when absent or undecodable.
juce::Image loadArchiveImage (AssetArchive& archive, const char* name);
// A font on a new typeface made from the entry (whose bytes stay cached); the default font when
// the entry is absent or is not a font.
juce::Font loadArchiveFont (AssetArchive& archive, const char* name);
juce::Font loadArchiveFontSized (AssetArchive& archive, const char* name, float height, float extraKerning);

// Builds an archive file in the layout above. Used by the art tool and by tests.
class AssetArchiveWriter
{
public:
    // False (and nothing added) for a name that does not fit its 63-byte field or is empty.
    bool add (const juce::String& name, const juce::MemoryBlock& data);
    int getNumEntries() const { return (int) entries.size(); }
    // The whole archive; data follows the index in the order entries were added.
    juce::MemoryBlock build() const;
    // Writes through a temporary file, so a failed write leaves an old archive untouched.
    bool writeTo (const juce::File& file) const;

private:
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
};
