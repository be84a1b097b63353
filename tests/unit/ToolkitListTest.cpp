/*
 * Exercises VQList through a fixture that styles a list, fills it with numbered rows, and wires up
 * a parent, an opener button and a recorder delegate. The tests check the grid geometry of the
 * rows and that a release counts as a click only when the content barely moved. They also check
 * how selection updates the opener's text and icon, that showing and hiding go through the parent
 * and report closure, and that disabled rows draw dimmer.
 */
#include <gtest/gtest.h>

#include "support/SyntheticMouse.h"
#include "toolkit/VQList.h"

using tindrel::test::click;
using tindrel::test::mouseAt;

namespace
{
// The 10 and 8 come back as the opener's icon width and height once a row with an icon is
// selected.
VQListItemStyle plainRow (juce::Image icon = {})
{
    return VQListItemStyle (VQTextStyle (juce::Colours::white, 14.0f, juce::Font()), icon, 10, 8, 2);
}

juce::Image solidImage (juce::Colour c)
{
    juce::Image img (juce::Image::ARGB, 4, 4, true);
    img.clear (img.getBounds(), c);
    return img;
}

struct ListRecorder : VQList::Delegate
{
    // Records, in order, the index of each row reported as selected, and counts closures.
    void listItemSelected (VQList*, VQListItem* row) override { selected.push_back (row->index); }
    void listClosed (VQList*) override { ++closed; }
    std::vector<int> selected;
    int closed = 0;
};

struct ListFixture : ::testing::Test
{
    // A list without plate image has 5-pixel corners: the rows get width - 10 (and, when
    // scrollable, another scroll bar thickness + 4).
    void build (VQList& list, int rows, int columns, float rowGap, bool scrollable, int width)
    {
        VQListStyle style ({}, 20.0f, juce::Colour (0x4f000000u), VQScrollBarLook::standard());
        style.columns = columns;
        style.rowGap = rowGap;
        style.scrollable = scrollable;
        style.opener = &opener;
        list.setStyle (style, &parent, &recorder);
        for (int i = 0; i < rows; ++i)
            list.addItem (new VQListItem ("Row " + juce::String (i), plainRow(), 100 + i));
        list.updateContent();
        list.setSize (width, 200);
    }

    juce::Component parent;
    VQListButton opener;
    ListRecorder recorder;
};
}

TEST_F (ListFixture, GridLayoutTable)
{
    struct Case { int rows, columns; float gap; bool scrollable; int rowsWidth;
                  std::vector<juce::Rectangle<int>> expected; int contentHeight; };
    // Row pitch is row height plus gap: 20 + 3 puts rows at 0, 23, 46, 69 and 92, and the content
    // ends at 92 + 20 = 112. At 100 / 6 = 16.67 pixels per column, the x positions 0, 16, 33, 50,
    // 66 and 83 are truncated multiples of that float width, while each row is 16 wide.
    const Case cases[] = {
        { 5, 1, 3.0f, true, 100,
          { { 0, 0, 100, 20 }, { 0, 23, 100, 20 }, { 0, 46, 100, 20 }, { 0, 69, 100, 20 }, { 0, 92, 100, 20 } }, 112 },
        { 3, 2, 3.0f, true, 100, { { 0, 0, 50, 20 }, { 50, 0, 50, 20 }, { 0, 23, 50, 20 } }, 43 },
        { 3, 3, 0.0f, false, 100, { { 0, 0, 33, 20 }, { 33, 0, 33, 20 }, { 66, 0, 33, 20 } }, -1 },
        // Six columns whose float widths never add up to the full width still wrap after six.
        { 7, 6, 0.0f, false, 100,
          { { 0, 0, 16, 20 }, { 16, 0, 16, 20 }, { 33, 0, 16, 20 }, { 50, 0, 16, 20 }, { 66, 0, 16, 20 },
            { 83, 0, 16, 20 }, { 0, 20, 16, 20 } }, -1 },
    };

    for (const auto& c : cases)
    {
        VQList list;
        // The width adds back the 10 pixels of corners and, for scrollable lists, 9 pixels for the
        // scroll bar and its margin, so the rows get exactly rowsWidth.
        build (list, c.rows, c.columns, c.gap, c.scrollable, c.rowsWidth + 10 + (c.scrollable ? 9 : 0));
        for (int i = 0; i < c.rows; ++i)
            EXPECT_EQ (list.getItem (i)->getBounds(), c.expected[(size_t) i]) << c.columns << " columns, row " << i;
        // A contentHeight of -1 marks a case whose content height is not checked.
        if (c.contentHeight >= 0)
        {
            EXPECT_EQ (list.content.getHeight(), c.contentHeight);
        }
    }
}

TEST_F (ListFixture, GenericListStartsTenPixelsDown)
{
    GenericList list;
    list.applyStyle (GenericList::defaultStyle(), &parent, &recorder);
    list.addItem (new VQListItem ("A", GenericList::makeItemStyle ({}), 0));
    list.addItem (new VQListItem ("B", GenericList::makeItemStyle ({}), 1));
    list.updateContent();
    list.setSize (120, 100);
    // The second row at 33 means the default style leaves a 3-pixel gap between 20-pixel rows,
    // below the 10-pixel top offset.
    EXPECT_EQ (list.getItem (0)->getBounds(), juce::Rectangle<int> (0, 10, 120, 20));
    EXPECT_EQ (list.getItem (1)->getBounds(), juce::Rectangle<int> (0, 33, 120, 20));
}

TEST_F (ListFixture, ReleaseCountsAsClickOnlyWhenTheListScrolledLessThanTwoPixels)
{
    for (const auto& [scroll, clicks] : std::vector<std::pair<int, bool>> { { 0, true }, { 1, true }, { -1, true }, { 2, false }, { -3, false } })
    {
        VQList list;
        build (list, 8, 1, 0.0f, true, 100);
        list.setSize (100, 60);                 // 160 pixels of rows in a 50-pixel view
        list.scrollView.setViewPosition (0, 40);
        recorder.selected.clear();
        auto* row = list.getItem (2);
        row->mouseDown (mouseAt (*row, 5, 5));
        // Moves the content between press and release, as a scroll would. Whether or not the
        // release counts as a click, the row must clear its pressed flag.
        list.content.setTopLeftPosition (0, list.content.getY() + scroll);
        row->mouseUp (mouseAt (*row, 5, 5));
        EXPECT_EQ (recorder.selected.size(), clicks ? 1u : 0u) << "scrolled by " << scroll;
        EXPECT_FALSE (row->pressed);
    }
}

TEST_F (ListFixture, ClickSelectsNotifiesAndFillsTheOpener)
{
    VQList list;
    build (list, 3, 1, 0.0f, false, 100);
    const auto icon = solidImage (juce::Colours::red);
    list.getItem (0)->style = plainRow (icon);
    list.getItem (1)->openerText = "Short";

    click (*list.getItem (0), 3, 3);
    // The first click selects row 0, notifies once, and copies the row's name, its image and the
    // style's 10 by 8 icon size to the opener.
    EXPECT_EQ (recorder.selected, std::vector<int> { 0 });
    EXPECT_TRUE (list.getItem (0)->selected);
    EXPECT_EQ (opener.text, "Row 0");
    ASSERT_NE (opener.icon, nullptr);
    EXPECT_EQ (opener.icon, list.getItem (0)->getImage());
    EXPECT_EQ (opener.iconWidth, 10);
    EXPECT_EQ (opener.iconHeight, 8);

    click (*list.getItem (0), 3, 3);
    EXPECT_EQ (recorder.selected.size(), 1u) << "clicking the selected row sends nothing";

    click (*list.getItem (1), 3, 3);
    EXPECT_FALSE (list.getItem (0)->selected);
    // A row with openerText shows that text on the opener in place of its name.
    EXPECT_EQ (opener.text, "Short");
    EXPECT_EQ (opener.icon, list.getItem (0)->getImage()) << "a row without icon keeps the previous one";

    list.getItem (2)->mouseDown (mouseAt (*list.getItem (2), 3, 3));
    // Row 2 is 100 pixels wide, so x = 100 is one past its last pixel.
    list.getItem (2)->mouseUp (mouseAt (*list.getItem (2), 100, 3));
    EXPECT_EQ (recorder.selected.size(), 2u) << "a release on the right edge is outside a row";

    // An index with no row deselects every row but leaves the opener's text unchanged.
    list.selectItem (42);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (list.getItem (i)->selected);
    EXPECT_EQ (opener.text, "Short");

    list.clear();
    EXPECT_EQ (opener.icon, nullptr) << "the icon belonged to a deleted row";
}

TEST_F (ListFixture, OpenerShowsTheListAndHideAlwaysReportsListClosed)
{
    VQList list;
    build (list, 2, 1, 0.0f, false, 100);
    opener.setSize (30, 10);
    EXPECT_EQ (opener.delegate, &list);

    list.hide();
    EXPECT_EQ (recorder.closed, 1) << "also when the list was not shown";

    click (opener, 2, 2);
    EXPECT_EQ (list.getParentComponent(), &parent);
    list.plate.mouseDown (mouseAt (list.plate, 1, 1));
    EXPECT_EQ (list.getParentComponent(), nullptr);
    EXPECT_EQ (recorder.closed, 2);

    opener.setImages ({}, 10, 10);
    EXPECT_EQ (opener.delegate, nullptr) << "new images detach the list";
}

TEST_F (ListFixture, DisabledRowDrawsItsTextAtReducedAlpha)
{
    VQListItem row ("WWWW", VQListItemStyle (VQTextStyle (juce::Colours::white, 30.0f, juce::Font (30.0f)), {}, 0, 0, 0), 0);
    row.setSize (120, 40);

    auto maxAlpha = [&row]
    {
        const auto snap = row.createComponentSnapshot (row.getLocalBounds());
        int best = 0;
        for (int y = 0; y < snap.getHeight(); ++y)
            for (int x = 0; x < snap.getWidth(); ++x)
                best = std::max (best, (int) snap.getPixelAt (x, y).getAlpha());
        return best;
    };

    EXPECT_EQ (maxAlpha(), 255);
    row.setEnabled (false);
    EXPECT_EQ (maxAlpha(), 102);
}
