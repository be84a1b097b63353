#include <gtest/gtest.h>

#include "toolkit/AssetArchive.h"
#include "resources/AssetManifest.h"

#include <set>

namespace
{
AssetArchive& builtArchive()
{
    static AssetArchive archive { juce::File (TINDREL_BUILT_ASSET_ARCHIVE) };
    return archive;
}
}

TEST (BuiltAssetArchive, HoldsEveryImageAtTwiceItsDrawnSize)
{
    auto& archive = builtArchive();
    ASSERT_TRUE (archive.isOpen()) << TINDREL_BUILT_ASSET_ARCHIVE;

    const auto images = assets::imageEntries();
    EXPECT_GE (images.size(), 170u);
    for (const auto& entry : images)
    {
        const auto image = loadArchiveImage (archive, entry.name.toRawUTF8());
        ASSERT_TRUE (image.isValid()) << entry.name;
        EXPECT_EQ (image.getWidth(), 2 * entry.width) << entry.name;
        EXPECT_EQ (image.getHeight(), 2 * entry.height) << entry.name;
    }
}

TEST (BuiltAssetArchive, NamesBuiltInCodeArePresent)
{
    auto& archive = builtArchive();
    juce::int32 size = 0;
    for (int slot = 0; slot < 15; ++slot)
        EXPECT_NE (archive.getEntryData (assets::slotColourDotName (slot).toRawUTF8(), size), nullptr) << slot;
    EXPECT_EQ (assets::slotColourDotName (0), "Mainview/m_bg_color17C486.png");
    for (int octave = 0; octave <= 9; ++octave)
        EXPECT_NE (archive.getEntryData (assets::octaveLabelName (octave).toRawUTF8(), size), nullptr) << octave;
}

TEST (BuiltAssetArchive, FontsLoadUnderTheirNames)
{
    auto& archive = builtArchive();
    const struct { const char* name; const char* family; } fonts[] = {
        { "Fonts/Inter-Regular.ttf", "Inter" },
        { "Fonts/Inter-Medium.ttf", "Inter" },
        { "Fonts/RobotoCondensed-Regular.ttf", "Roboto Condensed" },
        { "Fonts/RobotoCondensed-Medium.ttf", "Roboto Condensed" },
        { "Fonts/Fredoka-Medium.ttf", "Fredoka" },
    };
    ASSERT_EQ (assets::fontEntries().size(), std::size (fonts));
    for (const auto& font : fonts)
    {
        const auto loaded = loadArchiveFont (archive, font.name);
        EXPECT_TRUE (loaded.getTypefaceName().startsWith (font.family)) << font.name << ": " << loaded.getTypefaceName();
        EXPECT_GT (loaded.getStringWidthFloat ("Kick"), 0.0f) << font.name;
    }
}

TEST (BuiltAssetArchive, HasNoDuplicateNamesAndLicencesBeside)
{
    auto& archive = builtArchive();
    std::set<juce::String> seen;
    for (int i = 0; i < archive.getNumEntries(); ++i)
        EXPECT_TRUE (seen.insert (archive.getEntryName (i)).second) << archive.getEntryName (i);

    const auto folder = juce::File (TINDREL_BUILT_ASSET_ARCHIVE).getParentDirectory();
    for (auto licence : { "Inter-LICENSE.txt", "RobotoCondensed-LICENSE.txt", "Fredoka-LICENSE.txt" })
        EXPECT_TRUE (folder.getChildFile (licence).existsAsFile()) << licence;
}
