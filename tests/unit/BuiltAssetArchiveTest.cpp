/*
 * Checks the asset archive produced by the build against the asset manifest and against visual
 * rules for particular images. A single AssetArchive, opened once from TINDREL_BUILT_ASSET_ARCHIVE
 * and shared through a function-local static, serves every test. loadArchiveImage and
 * loadArchiveFont read entries from it, and inkBounds finds where an image's pixels pass a colour
 * test. The tests cover image scale, text contrast and size, names built in code, fonts, duplicate
 * entries and the licence files beside the archive.
 */
#include <gtest/gtest.h>

#include "support/Snapshots.h"
#include "toolkit/AssetArchive.h"
#include "resources/AssetManifest.h"

#include <functional>
#include <set>

namespace
{
AssetArchive& builtArchive()
{
    // The archive is opened on the first call and reused by every later test. Only
    // HoldsEveryImageAtTwiceItsDrawnSize asserts that it opened.
    static AssetArchive archive { juce::File (TINDREL_BUILT_ASSET_ARCHIVE) };
    return archive;
}
}

TEST (BuiltAssetArchive, HoldsEveryImageAtTwiceItsDrawnSize)
{
    auto& archive = builtArchive();
    ASSERT_TRUE (archive.isOpen()) << TINDREL_BUILT_ASSET_ARCHIVE;

    const auto images = assets::imageEntries();
    // A lower bound on the entry count catches an empty or truncated manifest.
    EXPECT_GE (images.size(), 170u);
    for (const auto& entry : images)
    {
        const auto image = loadArchiveImage (archive, entry.name.toRawUTF8());
        ASSERT_TRUE (image.isValid()) << entry.name;
        // Each archived image must be exactly double the manifest's drawn width and height.
        EXPECT_EQ (image.getWidth(), 2 * entry.width) << entry.name;
        EXPECT_EQ (image.getHeight(), 2 * entry.height) << entry.name;
    }
}

// The rows and columns in which an image has ink: pixels that pass the test.
static juce::Rectangle<int> inkBounds (const juce::Image& image, std::function<bool (juce::Colour)> isInk, int inset = 0)
{
    // box starts empty. The first ink pixel seeds a 1x1 box and later ones widen it by union, so
    // an image with no ink returns an empty rectangle. inset skips that many pixels at every edge.
    juce::Rectangle<int> box;
    for (int y = inset; y < image.getHeight() - inset; ++y)
        for (int x = inset; x < image.getWidth() - inset; ++x)
            if (isInk (image.getPixelAt (x, y)))
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
    return box;
}

TEST (BuiltAssetArchive, InsertPanelsAreLightUnderTheirBlackNamesAndTellOnFromOff)
{
    auto& archive = builtArchive();
    const auto on = loadArchiveImage (archive, "Mainview/m_bg_fx-window_on.png");
    const auto off = loadArchiveImage (archive, "Mainview/m_bg_fx-window_off.png");
    ASSERT_TRUE (on.isValid() && off.isValid());
    // Where the name sits: the middle band of the panel.
    const juce::Rectangle<int> nameArea (80, 8, 190, 30);
    const auto [onDark, onLight] = tindrel::test::darkestAndLightest (on, nameArea);
    const auto [offDark, offLight] = tindrel::test::darkestAndLightest (off, nameArea);
    // Even the darkest pixel under the name must reach 4.5:1 contrast against black, so black text
    // stays readable on both states.
    EXPECT_GE (tindrel::test::contrastRatio (onDark, juce::Colours::black), 4.5f);
    EXPECT_GE (tindrel::test::contrastRatio (offDark, juce::Colours::black), 4.5f);
    // The lightest tones of the on and off panels must differ by at least 1.3:1.
    EXPECT_GE (tindrel::test::contrastRatio (onLight, offLight), 1.3f);
}

TEST (BuiltAssetArchive, SmallCaptionsFillTheirPlatesAndTabsShareOneTextSize)
{
    auto& archive = builtArchive();
    // A pixel counts as ink when its alpha is above 128.
    const auto opaque = [] (juce::Colour c) { return c.getAlpha() > 0x80; };
    // 10-pixel plates drawn at twice the size: the letters at least 7 pixels tall on screen.
    for (const char* name : { "Mainview/m_lbl_bus1.png", "Mainview/m_lbl_bus2.png", "Mainview/m_lbl_output.png",
                              "Mainview/m_bg_C4.png" })
    {
        const auto image = loadArchiveImage (archive, name);
        const auto ink = inkBounds (image, opaque);
        // 14 archived pixels become 7 on screen at half scale.
        EXPECT_GE (ink.getHeight(), 14) << name;
        EXPECT_LE (ink.getRight(), image.getWidth()) << name;
        EXPECT_GE (ink.getX(), 0) << name;
    }

    // The tabs: light letters on the dark button, dark letters on the lit one (inside its rim).
    const struct { const char* look; std::function<bool (juce::Colour)> letters; } tabs[] {
        { "_default", [] (juce::Colour c) { return c.getBrightness() > 0.6f; } },
        { "_active", [] (juce::Colour c) { return c.getBrightness() < 0.3f; } },
    };
    for (const auto& tab : tabs)
    {
        const auto tabImage = [&] (const char* which)
        {
            // This builds names such as Filebrowser/btn_load-model_factory_default.png.
            return loadArchiveImage (archive, (juce::String ("Filebrowser/btn_load-model_") + which + tab.look + ".png").toRawUTF8());
        };
        // An inset of 4 keeps the button's rim out of the letter bounds.
        const auto factory = inkBounds (tabImage ("factory"), tab.letters, 4);
        const auto user = inkBounds (tabImage ("user"), tab.letters, 4);
        EXPECT_GE (factory.getHeight(), 10) << tab.look;
        // The factory and user tabs' letter heights may differ by at most one pixel.
        EXPECT_NEAR (factory.getHeight(), user.getHeight(), 1) << tab.look;
    }
}

TEST (BuiltAssetArchive, NamesBuiltInCodeArePresent)
{
    auto& archive = builtArchive();
    juce::int32 size = 0;
    // Slots 0 to 14 must each resolve to an entry. size only receives the entry's length.
    for (int slot = 0; slot < 15; ++slot)
        EXPECT_NE (archive.getEntryData (assets::slotColourDotName (slot).toRawUTF8(), size), nullptr) << slot;
    // Slot 0's generated name is pinned to an exact string.
    EXPECT_EQ (assets::slotColourDotName (0), "Mainview/m_bg_color17C486.png");
    // Octaves 0 through 9 inclusive, so ten labels.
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
    // The counts must match, so a font added to the manifest without a row here fails the test.
    ASSERT_EQ (assets::fontEntries().size(), std::size (fonts));
    for (const auto& font : fonts)
    {
        const auto loaded = loadArchiveFont (archive, font.name);
        EXPECT_TRUE (loaded.getTypefaceName().startsWith (font.family)) << font.name << ": " << loaded.getTypefaceName();
        // A positive width shows that the loaded typeface actually lays out glyphs.
        EXPECT_GT (loaded.getStringWidthFloat ("Kick"), 0.0f) << font.name;
    }
}

TEST (BuiltAssetArchive, HasNoDuplicateNamesAndLicencesBeside)
{
    auto& archive = builtArchive();
    std::set<juce::String> seen;
    // insert reports false on a repeated name, which flags the duplicate.
    for (int i = 0; i < archive.getNumEntries(); ++i)
        EXPECT_TRUE (seen.insert (archive.getEntryName (i)).second) << archive.getEntryName (i);

    const auto folder = juce::File (TINDREL_BUILT_ASSET_ARCHIVE).getParentDirectory();
    for (auto licence : { "Inter-LICENSE.txt", "RobotoCondensed-LICENSE.txt", "Fredoka-LICENSE.txt" })
        EXPECT_TRUE (folder.getChildFile (licence).existsAsFile()) << licence;
}
