// Coverage-guided fuzzing of the asset-archive reader: the archive is opened from a file, every
// entry it lists is looked up, decoded as an image and as a font, and released.
//
//   ./tindrel_archive_fuzzer -write_seeds=DIR
//   ./tindrel_archive_fuzzer DIR -max_total_time=600

#include "FuzzSupport.h"
#include "toolkit/AssetArchive.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace
{
juce::MemoryBlock pngOf (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics (image).fillAll (juce::Colours::orange.withAlpha (0.5f));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

void writeSeeds (const juce::File& folder)
{
    AssetArchiveWriter writer;
    writer.add ("Mainview/Dot.png", pngOf (4, 3));
    writer.add ("Popups/Empty.png", {});
    writer.add ("FX/Plate.png", pngOf (2, 2));
    writer.writeTo (folder.getChildFile ("small.vqa"));
}

juce::File scratchFile()
{
    static const auto file = tindrel::test::TempDataRoot::root().getChildFile ("fuzz.vqa");
    return file;
}
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    tindrel::fuzz::initialise (argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! scratchFile().replaceWithData (data, size))
        return 0;

    AssetArchive archive (scratchFile());
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto name = archive.getEntryName (i);
        juce::int32 entrySize = 0;
        archive.getEntryData (name.toRawUTF8(), entrySize);
        loadArchiveImage (archive, name.toRawUTF8());
        loadArchiveFont (archive, name.toRawUTF8());
        archive.releaseEntry (name.toRawUTF8());
    }
    return 0;
}
