#include "toolkit/AssetArchive.h"
#include "base/UntrustedText.h"

#include <cstring>

#include <png.h>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{
// JUCE's FreeType typeface dereferences a face that failed to load, and reads the first
// character map of a face that has none, so bytes that are not a usable font would crash
// createSystemTypefaceFor: they are tried on a private FreeType instance first.
bool isLoadableFont (const void* data, size_t size)
{
    // The archive's fonts are TrueType or OpenType; nothing else is handed to FreeType (which
    // would otherwise try every format it knows on every image entry too).
    const auto* b = static_cast<const juce::uint8*> (data);
    const bool isSfnt = size >= 12
        && (std::memcmp (b, "\x00\x01\x00\x00", 4) == 0 || std::memcmp (b, "OTTO", 4) == 0 || std::memcmp (b, "true", 4) == 0);
    if (! isSfnt)
        return false;

    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;
    FT_Face face = nullptr;
    const bool ok = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0
                 && face != nullptr && face->num_charmaps > 0 && face->charmaps != nullptr;
    if (face != nullptr)
        FT_Done_Face (face);
    FT_Done_FreeType (library);
    return ok;
}

// Only PNG entries become images, through libpng's own simplified reader, which recovers from
// every error. JUCE's other image readers are never given archive bytes: its PNG and JPEG readers
// on the system libpng and libjpeg return from the libraries' fatal error handlers (corrupt data
// turns that into a crash), and its GIF reader reads before its code table on any GIF and
// allocates whatever image size the header claims. The editor's art is all PNG.
bool looksLikePng (const juce::uint8* d, size_t size) { return size >= 8 && std::memcmp (d, "\x89PNG\r\n\x1a\n", 8) == 0; }

juce::Image decodePng (const void* data, size_t size)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    // Far beyond any art the editor draws; refuses sizes that would exhaust memory.
    constexpr juce::uint32 maxSide = 8192;
    if (png.width == 0 || png.height == 0 || png.width > maxSide || png.height > maxSide)
    {
        png_image_free (&png);
        return {};
    }

    // Opaque art needs no premultiplying: every alpha comes back as 255.
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // BGRA bytes are the memory order of JUCE's ARGB pixels on little-endian machines.
    png.format = PNG_FORMAT_BGRA;
    juce::Image image (juce::Image::ARGB, (int) png.width, (int) png.height, false);
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    if (bitmap.pixelStride != 4
        || png_image_finish_read (&png, nullptr, bitmap.data, (png_int_32) bitmap.lineStride, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    for (int y = 0; hasAlpha && y < bitmap.height; ++y)
    {
        auto* pixel = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (y));
        for (int x = 0; x < bitmap.width; ++x)
            pixel[x].premultiply();
    }
    return image;
}
}

AssetArchive::AssetArchive (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;

    auto input = std::make_unique<CheckedFileStream> (file, fileRules);
    if (! input->openedOk())
        return;

    fileSize = input->getTotalLength();
    if (fileSize < headerSize)
        return;

    juce::uint8 head[8];
    if (input->read (head, 8) != 8 || juce::ByteOrder::littleEndianInt (head) != magic)
        return;

    // A count the file cannot hold would otherwise size a huge allocation and a read past its end.
    const auto count = (juce::int64) juce::ByteOrder::littleEndianInt (head + 4);
    const auto indexSize = headerSize + indexBytesPerEntry * count;
    if (indexSize > fileSize)
        return;

    juce::HeapBlock<juce::uint8> block ((size_t) indexSize);
    if (! input->setPosition (0) || input->read (block.get(), (int) indexSize) != (int) indexSize)
        return;

    index = std::move (block);
    numEntries = (int) count;
    stream = std::move (input);
}

AssetArchive::~AssetArchive() = default;

juce::int32 AssetArchive::readIndexInt (size_t offset) const
{
    return (juce::int32) juce::ByteOrder::littleEndianInt (index.get() + offset);
}

juce::String AssetArchive::getEntryName (int i) const
{
    if (! isOpen() || i < 0 || i >= numEntries)
        return {};
    const auto* field = reinterpret_cast<const char*> (index.get() + headerSize + (size_t) i * nameFieldSize);
    return textFromUntrustedBytes (field, (int) strnlen (field, nameFieldSize));
}

int AssetArchive::findEntry (const char* name) const
{
    // Including its terminator the name must fit the field; the comparison never leaves the field.
    const size_t length = std::strlen (name);
    if (length >= (size_t) nameFieldSize)
        return -1;

    for (int i = 0; i < numEntries; ++i)
        if (std::memcmp (index.get() + headerSize + (size_t) i * nameFieldSize, name, length + 1) == 0)
            return i;
    return -1;
}

const void* AssetArchive::getEntryData (const char* name, juce::int32& size)
{
    size = 0;
    if (name == nullptr)
        return nullptr;

    const auto key = juce::String::fromUTF8 (name);
    if (const auto cached = cache.find (key); cached != cache.end())
    {
        size = cached->second->size;
        return cached->second->bytes.get();
    }

    if (! isOpen())
        return nullptr;

    const int i = findEntry (name);
    if (i < 0)
        return nullptr;

    const size_t tables = headerSize + (size_t) numEntries * nameFieldSize;
    const juce::int64 offset = readIndexInt (tables + (size_t) i * 4);
    const juce::int32 length = readIndexInt (tables + (size_t) numEntries * 4 + (size_t) i * 4);
    if (offset < 0 || length < 0 || offset + length > fileSize)
        return nullptr;

    auto block = std::make_unique<CachedBlock>();
    // One spare byte, so that a zero-length entry still has a valid address.
    block->bytes.malloc ((size_t) length + 1);
    block->size = length;
    if (! stream->setPosition (offset) || stream->read (block->bytes.get(), length) != length)
        return nullptr;

    const void* data = block->bytes.get();
    cache[key] = std::move (block);
    size = length;
    return data;
}

void AssetArchive::releaseEntry (const char* name)
{
    if (name != nullptr)
        cache.erase (juce::String::fromUTF8 (name));
}

juce::Image loadArchiveImage (AssetArchive& archive, const char* name)
{
    juce::int32 size = 0;
    const void* data = archive.getEntryData (name, size);
    juce::Image image;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes != nullptr && size > 0)
    {
        if (looksLikePng (bytes, (size_t) size))
            image = decodePng (data, (size_t) size);
    }
    archive.releaseEntry (name);
    return image;
}

juce::Font loadArchiveFont (AssetArchive& archive, const char* name)
{
    juce::int32 size = 0;
    const void* data = archive.getEntryData (name, size);
    if (data == nullptr || size <= 0 || ! isLoadableFont (data, (size_t) size))
        return {};
    auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    if (typeface == nullptr || typeface->getName().isEmpty())
        return {};
    return juce::Font (typeface);
}

juce::Font loadArchiveFontSized (AssetArchive& archive, const char* name, float height, float extraKerning)
{
    return loadArchiveFont (archive, name).withExtraKerningFactor (extraKerning).withHeight (height);
}

bool AssetArchiveWriter::add (const juce::String& name, const juce::MemoryBlock& data)
{
    const auto bytes = name.getNumBytesAsUTF8();
    if (bytes == 0 || bytes >= (size_t) AssetArchive::nameFieldSize)
        return false;
    entries.emplace_back (name, data);
    return true;
}

juce::MemoryBlock AssetArchiveWriter::build() const
{
    const auto count = entries.size();
    juce::MemoryOutputStream out;
    out.writeInt ((int) AssetArchive::magic);
    out.writeInt ((int) count);
    for (int i = 0; i < 6; ++i)
        out.writeInt (0);

    for (const auto& entry : entries)
    {
        char field[AssetArchive::nameFieldSize] = {};
        entry.first.copyToUTF8 (field, sizeof (field));
        out.write (field, sizeof (field));
    }

    auto offset = (juce::int64) AssetArchive::headerSize + AssetArchive::indexBytesPerEntry * (juce::int64) count;
    for (const auto& entry : entries)
    {
        out.writeInt ((int) offset);
        offset += (juce::int64) entry.second.getSize();
    }
    for (const auto& entry : entries)
        out.writeInt ((int) entry.second.getSize());
    for (const auto& entry : entries)
        out.write (entry.second.getData(), entry.second.getSize());
    return out.getMemoryBlock();
}

bool AssetArchiveWriter::writeTo (const juce::File& file) const
{
    const auto data = build();
    if (data.getSize() > (size_t) std::numeric_limits<juce::int32>::max())
        return false;
    if (! file.getParentDirectory().createDirectory())
        return false;
    juce::TemporaryFile temp (file);
    if (! temp.getFile().replaceWithData (data.getData(), data.getSize()))
        return false;
    return temp.overwriteTargetFileWithTemporary();
}
