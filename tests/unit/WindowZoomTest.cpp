/*
 * Tests the window zoom control against a real settings file, which is deleted before and after
 * each test. The fixture builds the zoom on a plain component, records the scales it would apply,
 * and reads which list row is selected. Tests cover the 100% default with no file, storing and
 * reloading a pick, toggling the list, keeping the list bounds its owner set, and rejecting a
 * stored value that is out of range.
 */
#include <gtest/gtest.h>

#include "processor/SettingsFile.h"
#include "toolkit/VQWindowZoom.h"

namespace
{
class WindowZoomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts with no settings file, so stored zoom values can't leak from one test
        // to the next.
        settingsFile().deleteFile();
        editor.setSize (1024, 575);
    }
    void TearDown() override { settingsFile().deleteFile(); }

    // The file that the tests' SettingsFile instances write to; one test checks it exists right
    // after a pick.
    static juce::File settingsFile() { return PathProvider::getMakerFolder().getChildFile ("Tindrel/Tindrel.settings"); }

    // Builds a zoom as the editor does, recording the scales it applies instead of rescaling the desktop.
    std::unique_ptr<VQWindowZoom> makeZoom (SettingsFile& settings)
    {
        auto zoom = std::make_unique<VQWindowZoom>();
        zoom->applyScale = [this] (float scale) { applied.push_back (scale); };
        zoom->build (&editor, &settings.getProperties(), nullptr);
        editor.addAndMakeVisible (zoom->zoomButton);
        zoom->zoomButton.setBounds (0, 0, 18, 18);
        return zoom;
    }

    // Index of the first selected item, or -1 if none is selected.
    static int selectedRow (VQWindowZoom& zoom)
    {
        for (int i = 0; i < zoom.zoomList.getNumItems(); ++i)
            if (zoom.zoomList.getItem (i)->selected)
                return i;
        return -1;
    }

    juce::Component editor;
    std::vector<float> applied;
};
}

TEST_F (WindowZoomTest, NoSettingsFileOpensAtOneHundredPercent)
{
    SettingsFile settings ("Tindrel", "Vastrumel");
    auto zoom = makeZoom (settings);
    EXPECT_FLOAT_EQ (zoom->loadStoredScale(), 1.0f);
    // Row 1 is 100%, one step above the 75% first row.
    EXPECT_EQ (selectedRow (*zoom), 1);
    EXPECT_EQ (zoom->zoomList.getNumItems(), 6);
    EXPECT_EQ (zoom->zoomList.getItem (0)->text, "75%");
}

TEST_F (WindowZoomTest, PickingALevelStoresAppliesAndCloses)
{
    {
        // The inner scope destroys the first settings object and zoom before reopening, so the
        // reload sees only what reached the file.
        SettingsFile settings ("Tindrel", "Vastrumel");
        auto zoom = makeZoom (settings);
        zoom->zoomButtonClicked();
        ASSERT_TRUE (zoom->zoomList.isShown());
        // Row 3 is 150%; the pick must apply once, close the list and save straight away.
        zoom->listItemSelected (&zoom->zoomList, zoom->zoomList.getItem (3));
        EXPECT_FALSE (zoom->zoomList.isShown());
        EXPECT_EQ (applied, std::vector<float> { 1.5f });
        EXPECT_FLOAT_EQ (zoom->currentScale, 1.5f);
        EXPECT_TRUE (settingsFile().existsAsFile()) << "saved at once";
    }
    SettingsFile reopened ("Tindrel", "Vastrumel");
    auto zoom = makeZoom (reopened);
    EXPECT_FLOAT_EQ (zoom->loadStoredScale(), 1.5f);
    EXPECT_EQ (selectedRow (*zoom), 3);
}

TEST_F (WindowZoomTest, ButtonTogglesTheList)
{
    SettingsFile settings ("Tindrel", "Vastrumel");
    auto zoom = makeZoom (settings);
    zoom->zoomButtonClicked();
    EXPECT_TRUE (zoom->zoomList.isShown());
    zoom->zoomButtonClicked();
    EXPECT_FALSE (zoom->zoomList.isShown());
    zoom->zoomButtonClicked();
    EXPECT_TRUE (zoom->zoomList.isShown());
}

TEST_F (WindowZoomTest, TheListOpensWhereTheOwnerLaidItOut)
{
    SettingsFile settings ("Tindrel", "Vastrumel");
    auto zoom = makeZoom (settings);
    const juce::Rectangle<int> laidOut (6, 20, 80, 130);
    zoom->zoomList.setBounds (laidOut);
    for (int click = 0; click < 3; ++click)
    {
        zoom->zoomButtonClicked();
        // Toggling must not move the list away from the bounds its owner set.
        EXPECT_EQ (zoom->zoomList.getBounds(), laidOut) << "click " << click;
    }
}

TEST_F (WindowZoomTest, UnusableStoredValuesFallBackToTheCurrentScale)
{
    SettingsFile settings ("Tindrel", "Vastrumel");
    // The zoom is stored as a percentage string: 301 is rejected and the current scale, 1.0, is
    // kept, while 300 below is accepted as 3.0.
    settings.getProperties().setValue ("Zoom", "301");
    auto zoom = makeZoom (settings);
    EXPECT_FLOAT_EQ (zoom->loadStoredScale(), 1.0f);
    EXPECT_EQ (selectedRow (*zoom), 1);

    settings.getProperties().setValue ("Zoom", "300");
    EXPECT_FLOAT_EQ (zoom->loadStoredScale(), 3.0f);
}
