// Coverage-guided fuzzing of the asset-archive reader: the archive is opened from a file, every
// entry it lists is looked up, decoded as an image and as a font, and released. The seeds hold
// PNG, GIF and JPEG entries and fonts with and without a character map.
//
//   ./tindrel_archive_fuzzer -write_seeds=DIR
//   ./tindrel_archive_fuzzer CORPUS DIR -max_total_time=600

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include <juce_graphics/juce_graphics.h>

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

juce::MemoryBlock blockOf (const tindrel::test::hostile::Bytes& bytes) { return { bytes.data(), bytes.size() }; }

void writeSeeds (const juce::File& folder)
{
    namespace h = tindrel::test::hostile;
    AssetArchiveWriter images;
    images.add ("Mainview/Dot.png", pngOf (4, 3));
    images.add ("Popups/Empty.png", {});
    images.add ("FX/Plate.png", pngOf (2, 2));
    images.add ("FX/Tiny.gif", blockOf (h::gif (1)));
    images.add ("FX/Huge.gif", blockOf (h::gif (65535)));
    images.add ("FX/Photo.jpg", blockOf (h::jpeg()));
    images.writeTo (folder.getChildFile ("images.vqa"));

    // One font per archive, the project's smallest: every input is written to a file.
    const juce::File smallFont (TINDREL_SEED_FONT);
    AssetArchiveWriter font, noCharacterMap;
    juce::MemoryBlock fontBytes;
    smallFont.loadFileAsData (fontBytes);
    font.add ("Fonts/Fredoka-Medium.ttf", fontBytes);
    font.writeTo (folder.getChildFile ("font.vqa"));
    noCharacterMap.add ("Fonts/NoCharacterMap.ttf", blockOf (h::fontWithoutCharacterMap (smallFont)));
    noCharacterMap.writeTo (folder.getChildFile ("font-without-character-map.vqa"));
}
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    tindrel::fuzz::initialise (argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tindrel::fuzz::runArchive (data, size);
    return 0;
}
