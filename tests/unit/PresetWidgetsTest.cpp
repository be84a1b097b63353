/*
 * Tests the preset browser widgets by driving them with synthetic mouse events and painting them
 * into images. Delegates record the callbacks: ClickCounter counts button clicks, ListLog records
 * row selections and delete requests, BarLog logs the bar's actions. Painted pixels are checked to
 * tell which image or text a widget drew. Other tests cover the embedded images and fonts, list
 * scrolling and layout, and the rule that sets the save-as buttons.
 */
#include <gtest/gtest.h>

#include "presets/PMOverlays.h"
#include "presets/PMResources.h"
#include "presets/PMWidgets.h"
#include "support/SyntheticMouse.h"

#include <map>
#include <vector>

using tindrel::test::click;
using tindrel::test::mouseAt;

namespace
{
// Counts buttonClicked calls from the button it is passed to.
struct ClickCounter : PMSimpleButton::Delegate
{
    void buttonClicked (PMSimpleButton*) override { ++clicks; }
    int clicks = 0;
};

// Keeps (list id, row) pairs in call order; the id is the number given to the PMList constructor.
struct ListLog : PMList::Delegate
{
    void rowSelected (int id, int row) override { selected.push_back ({ id, row }); }
    void deleteRequested (int id, int row) override { deletes.push_back ({ id, row }); }
    std::vector<std::pair<int, int>> selected, deletes;
};

// An 8 by 8 image of one colour, so a single painted pixel shows which image a button drew.
juce::Image solid (juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    image.clear (image.getBounds(), c);
    return image;
}

// Paints the component and its children over a solid backdrop, at the component's size.
juce::Image paintOf (juce::Component& c, juce::Colour backdrop)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    c.paintEntireComponent (g, false);
    return image;
}

bool anyPixel (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;
    return false;
}
}

TEST (PresetWidgets, EveryEmbeddedImageAndFontDecodes)
{
    // Pixel sizes of the art: twice the size at which the browser draws it.
    const std::map<PMImage, std::pair<int, int>> sizes = {
        { PMImage::saveAs, { 144, 48 } }, { PMImage::save, { 106, 48 } }, { PMImage::saveDisabled, { 106, 48 } },
        { PMImage::importFile, { 120, 48 } }, { PMImage::exportFile, { 136, 48 } }, { PMImage::cancel, { 96, 48 } },
        { PMImage::nameSave, { 112, 48 } }, { PMImage::overwrite, { 112, 48 } }, { PMImage::confirmDelete, { 96, 48 } },
        { PMImage::captionCategory, { 82, 14 } }, { PMImage::captionPreset, { 60, 14 } },
        { PMImage::captionPresetName, { 106, 14 } }, { PMImage::frameCentre, { 32, 32 } }, { PMImage::bin, { 36, 36 } },
    };
    for (int i = 0; i < (int) PMImage::count; ++i)
    {
        const auto image = pmImage ((PMImage) i);
        ASSERT_TRUE (image.isValid()) << pmImageResourceName ((PMImage) i);
        const auto expected = sizes.find ((PMImage) i);
        if (expected != sizes.end())
        {
            EXPECT_EQ (image.getWidth(), expected->second.first) << pmImageResourceName ((PMImage) i);
            EXPECT_EQ (image.getHeight(), expected->second.second) << pmImageResourceName ((PMImage) i);
        }
    }
    juce::SharedResourcePointer<PMFonts> fonts;
    ASSERT_NE (fonts->regularFace, nullptr);
    ASSERT_NE (fonts->semiBoldFace, nullptr);
    EXPECT_TRUE (fonts->regularFace->getName().containsIgnoreCase ("Overpass"));
    // A width above 10 pixels shows that the semi-bold face really measures text.
    EXPECT_GT (fonts->semiBold (14.0f).getStringWidthFloat ("Preset"), 10.0f);
}

TEST (PresetWidgets, ADisabledButtonShowsItsDisabledImageAndNeverClicks)
{
    ClickCounter counter;
    PMSimpleButton button;
    // Judging by the checks below, blue is the pressed image and grey the disabled one.
    button.setImages (solid (juce::Colours::green), solid (juce::Colours::blue), solid (juce::Colours::grey), &counter, 0, 0);
    button.setSize (20, 10);

    click (button, 5, 5);
    EXPECT_EQ (counter.clicks, 1);
    // Pressed but not released yet, so the button shows its pressed image.
    button.mouseDown (mouseAt (button, 5, 5));
    EXPECT_EQ (paintOf (button, juce::Colours::black).getPixelAt (10, 5), juce::Colours::blue) << "pressed look";
    // x 50 is outside the 20-pixel-wide button, so this release is not a click.
    button.mouseUp (mouseAt (button, 50, 5));
    EXPECT_EQ (counter.clicks, 1) << "released outside";

    // setButtonEnabled returns true only when the state changes, so the second call returns false.
    EXPECT_TRUE (button.setButtonEnabled (false));
    EXPECT_FALSE (button.setButtonEnabled (false));
    click (button, 5, 5);
    EXPECT_EQ (counter.clicks, 1);
    // A disabled button ignores the click and draws its grey image.
    EXPECT_EQ (paintOf (button, juce::Colours::black).getPixelAt (10, 5), juce::Colours::grey);
}

TEST (PresetWidgets, EmptyListPaintsEmptyAndRowsPaintNothingOfTheList)
{
    ListLog log;
    // The 3 is the id reported to the delegate; this test makes no row callbacks.
    PMList list (&log, 3);
    list.setSize (200, 100);
    const auto backdrop = juce::Colour (0xffeeeeee);
    // The list's own text is dark grey on the panel: look for any darkened pixel.
    const auto darkPixels = [&] {
        const auto image = paintOf (list, backdrop);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
        return n;
    };
    // With no rows, the list draws its own "[EMPTY]" text.
    EXPECT_GT (darkPixels(), 20) << "[EMPTY]";

    list.addItem (std::make_unique<PMList::Item> ("Kick", 0, false, false, nullptr, list.getFont()));
    list.resized();
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    {
        juce::Graphics g (image);
        g.fillAll (backdrop);
        // Only the list's own paint, without its rows. Once it has a row, it no longer draws the
        // empty text and the backdrop stays.
        list.paint (g);
    }
    EXPECT_FALSE (anyPixel (image, juce::Colour (0xff202020)));
    EXPECT_EQ (image.getPixelAt (100, 60), backdrop);
}

TEST (PresetWidgets, ARowReleaseIsAClickOnlyWithoutScrollAndWhenNotSelected)
{
    struct Case { int scrolledBy; bool selected; bool releasedInside; bool clicked; };
    // scrolledBy moves the list up between press and release. Moves of 0 or 1 pixel still click;
    // moves of 2 or -3 pixels do not.
    const Case cases[] = {
        { 0, false, true, true },
        { 1, false, true, true },
        { 2, false, true, false },   // the press became a scroll
        { -3, false, true, false },
        { 0, true, true, false },    // the selected row ignores clicks
        { 0, false, false, false },
    };
    for (const auto& c : cases)
    {
        ListLog log;
        PMList list (&log, 1);
        list.setBounds (0, 0, 200, 240);
        for (int r = 0; r < 3; ++r)
            list.addItem (std::make_unique<PMList::Item> ("Row " + juce::String (r), r, false, c.selected && r == 1,
                                                          &list, list.getFont()));
        list.resized();
        // Row 1 is the second row. Press and release are sent to the row itself, with the list
        // moved in between.
        auto& row = *list.getRow (1);
        row.mouseDown (mouseAt (row, 10, 10));
        list.setTopLeftPosition (0, -c.scrolledBy);
        // A release at y 40 is outside the 24-pixel row.
        row.mouseUp (mouseAt (row, c.releasedInside ? 10.0f : 10.0f, c.releasedInside ? 10.0f : 40.0f));
        EXPECT_EQ (! log.selected.empty(), c.clicked) << c.scrolledBy << " " << c.selected;
        if (c.clicked)
        {
            // A click reports (list id 1, row 1), selects that row and clears any other selection.
            EXPECT_EQ (log.selected.front(), std::make_pair (1, 1));
            EXPECT_TRUE (row.isSelected());
            EXPECT_FALSE (list.getRow (0)->isSelected());
        }
    }
}

TEST (PresetWidgets, DeleteButtonReportsItsRowAndSelectionFollowsRowNumbers)
{
    ListLog log;
    PMList list (&log, 1);
    list.setBounds (0, 0, 200, 100);
    // The third flag shows the delete button and the fourth marks the row as selected: A is
    // selected with no bin, B has a bin.
    list.addItem (std::make_unique<PMList::Item> ("A", 0, false, true, &list, list.getFont()));
    list.addItem (std::make_unique<PMList::Item> ("B", 1, true, false, &list, list.getFont()));
    list.resized();
    EXPECT_FALSE (list.getRow (0)->getDeleteButton().isVisible());
    auto& bin = list.getRow (1)->getDeleteButton();
    ASSERT_TRUE (bin.isVisible());
    // The bin takes the right 20 pixels of the 200-wide, 24-pixel row.
    EXPECT_EQ (bin.getBounds(), juce::Rectangle<int> (180, 0, 20, 24));
    click (bin, 5, 5);
    ASSERT_EQ (log.deletes.size(), 1u);
    EXPECT_EQ (log.deletes.front(), std::make_pair (1, 1));
    // Pressing the bin asks to delete the row and does not select it.
    EXPECT_TRUE (log.selected.empty());

    list.setSelectedRow (1);
    EXPECT_FALSE (list.getRow (0)->isSelected());
    EXPECT_TRUE (list.getRow (1)->isSelected());
    // -1 clears the selection.
    list.setSelectedRow (-1);
    EXPECT_FALSE (list.getRow (1)->isSelected());
}

TEST (PresetWidgets, AShortListFillsTheViewAndALongOneScrolls)
{
    ListLog log;
    PMList list (&log, 0);
    PMScrollableList view;
    view.setList (&list);
    view.setBounds (0, 0, 150, 200);
    // Even when empty, the list fills the view: 8 pixels narrower and 5 pixels shorter.
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 0, 142, 195)) << "at least the view's height less 5";

    for (int r = 0; r < 20; ++r)
        list.addItem (std::make_unique<PMList::Item> ("Row", r, false, false, &list, list.getFont()));
    view.updateContentSize (false);
    // Twenty 24-pixel rows make the list 480 pixels tall.
    EXPECT_EQ (list.getHeight(), 20 * 24);
    view.setViewPosition (0, 100);
    // true keeps the scroll position; false returns the view to the top.
    view.updateContentSize (true);
    EXPECT_EQ (view.getViewPositionY(), 100);
    view.updateContentSize (false);
    EXPECT_EQ (view.getViewPositionY(), 0);
}

TEST (PresetWidgets, SaveAsButtonRule)
{
    struct Case { int length; bool accepted; bool exists; PMSaveAsButtons expected; };
    // Each expected value holds three flags in order. A name shorter than 2 characters, or refused
    // by the store, sets only the first flag. An accepted new name also sets the second. An
    // accepted name that already exists sets only the third.
    const Case cases[] = {
        { 0, false, false, { true, false, false } },
        { 1, true, false, { true, false, false } },
        { 1, true, true, { true, false, false } },
        { 5, false, false, { true, false, false } },   // refused by the store's name rule
        { 2, true, false, { true, true, false } },
        { 5, true, true, { false, false, true } },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (saveAsButtonsFor (c.length, c.accepted, c.exists) == c.expected) << c.length << c.accepted << c.exists;
}

namespace
{
// Always reports a next and a previous preset, so neither arrow is disabled.
struct BarLog : PMRevealButton::Delegate
{
    void openBrowser() override { log.push_back ("open"); }
    void nextPreset() override { log.push_back ("next"); }
    void previousPreset() override { log.push_back ("previous"); }
    bool hasNextPreset() override { return true; }
    bool hasPreviousPreset() override { return true; }
    std::vector<std::string> log;
};
}

TEST (PresetWidgets, BarOpensOnAReleaseInsideAndRoutesItsArrows)
{
    BarLog log;
    // A default Style has no images, so the bar has no arrows.
    PMRevealButton::Style plain;
    PMRevealButton bare (&log, plain);
    bare.setSize (241, 17);
    EXPECT_FALSE (bare.getLeftArrow().isVisible()) << "no images: no arrows";
    EXPECT_EQ (bare.getEntry().name, "Unknown");
    // (3, 8) is at the far left, where an arrow would be; with no arrows it still opens the
    // browser.
    click (bare, 3, 8);
    EXPECT_EQ (log.log, std::vector<std::string> ({ "open" })) << "the whole bar opens the browser";

    bare.mouseDown (mouseAt (bare, 100, 8));
    EXPECT_TRUE (bare.isPressed());
    // y 40 is below the 17-pixel bar, so the release opens nothing.
    bare.mouseUp (mouseAt (bare, 100, 40));
    EXPECT_EQ (log.log.size(), 1u) << "released outside";

    auto styled = plain;
    styled.hasImages = true;
    styled.leftNormal = styled.leftPressed = styled.leftDisabled = solid (juce::Colours::white);
    styled.rightNormal = styled.rightPressed = styled.rightDisabled = solid (juce::Colours::white);
    PMRevealButton bar (&log, styled);
    bar.setSize (241, 17);
    // Each arrow is a square as tall as the bar, at one end: 241 - 17 = 224.
    EXPECT_EQ (bar.getLeftArrow().getBounds(), juce::Rectangle<int> (0, 0, 17, 17));
    EXPECT_EQ (bar.getRightArrow().getBounds(), juce::Rectangle<int> (224, 0, 17, 17));
    // The arrows report previous and next instead of opening the browser.
    click (bar.getLeftArrow(), 5, 5);
    click (bar.getRightArrow(), 5, 5);
    EXPECT_EQ (log.log, std::vector<std::string> ({ "open", "previous", "next" }));
}
