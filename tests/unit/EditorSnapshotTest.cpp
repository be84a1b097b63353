#include <gtest/gtest.h>

#include "support/EditorTestSupport.h"
#include "support/InstalledContent.h"
#include "support/LoadNews.h"
#include "support/Snapshots.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

using namespace tindrel::test;

namespace
{
juce::File productFolder() { return PathProvider::getMakerFolder().getChildFile ("Tindrel"); }
}

// The whole window of a real processor with the demo kit loaded, at 100 % and 200 %, written as
// editor.png and editor-200.png for review.
TEST (EditorSnapshot, DemoPresetAtBothZooms)
{
    ASSERT_TRUE (installAssetArchive (juce::File (TINDREL_BUILT_ASSET_ARCHIVE)));
    const auto built = installFactoryContent();
    ASSERT_TRUE (built.wasOk()) << built.getErrorMessage();

    {
        FennickAudioProcessor processor;
        ASSERT_TRUE (factory::waitForLoad (processor));
        const auto state = PresetStore::loadPresetFile (
            productFolder().getChildFile (factory::presetFolderName).getChildFile (factory::demoPresetPath));
        ASSERT_NE (state, nullptr);
        processor.restoreProcessorState (state->getData(), (int) state->getSize(), true);
        ASSERT_TRUE (waitForLoadNews (processor));
        ASSERT_FALSE (processor.getWaveformManager().slotOrder.isEmpty());

        TestEditor editor (processor);
        editor.modifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier);
        editor.timerCallback();
        EXPECT_TRUE (editor.getMemoryUsageView().getText().startsWith ("Sample memory: "));

        const auto normal = writeSnapshot (editor, "editor", 1.0f);
        const auto zoomed = writeSnapshot (editor, "editor-200", 2.0f);
        ASSERT_TRUE (normal.existsAsFile());
        ASSERT_TRUE (zoomed.existsAsFile());

        const auto image = juce::ImageFileFormat::loadFrom (zoomed);
        ASSERT_EQ (image.getWidth(), 2048);
        ASSERT_EQ (image.getHeight(), 1150);
        // The background art is drawn, not the layer's grey fill.
        EXPECT_NE (image.getPixelAt (1000, 600).getARGB(), 0xff7f7f7fu);
        // The version text sits in gold at the top right.
        bool gold = false;
        for (int x = 1978; x < 2032 && ! gold; ++x)
            for (int y = 6; y < 26 && ! gold; ++y)
                gold = image.getPixelAt (x, y).getRed() > 150 && image.getPixelAt (x, y).getBlue() < 140;
        EXPECT_TRUE (gold);

        // The preset bar names the demo kit, and the browser opens over the editor on it.
        EXPECT_TRUE (editor.getPresetManager().getBar().isVisible());
        editor.getPresetManager().getView().openBrowser();
        ASSERT_TRUE (writeSnapshot (editor, "preset-browser", 1.0f).existsAsFile());
        EXPECT_TRUE (editor.getPresetManager().getView().isOpen());
        editor.getPresetManager().getView().backgroundClicked();
        EXPECT_FALSE (editor.getPresetManager().getView().isOpen());
    }
}
