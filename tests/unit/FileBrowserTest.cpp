/*
 * Tests the column file browser against a small folder tree under a temporary root. It covers
 * listing order and filtering, column widths and scrolling, clicks that open folders or trim
 * columns, how deep selectPath reaches, row buttons, handlers that refresh the browser from inside
 * their own callback, and refresh keeping a selection. Each test gets its own root, which teardown
 * deletes. The helpers read a column's row names and fake a click by sending mouseUp to a row.
 */
#include <gtest/gtest.h>

#include "support/PlainBrowserLook.h"
#include "support/Snapshots.h"
#include "support/TempDataRoot.h"
#include "toolkit/VQFileBrowser.h"

namespace
{
class FileBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shared static counter gives each test a fresh folder, so files one test creates or
        // deletes never show up in another test's listing.
        root = tindrel::test::TempDataRoot::root().getChildFile ("browser-" + juce::String (++counter));
        // The mix tests the filter and case handling: with "*.slot", "d.SLOT" is left out, and
        // "c.wav" is left out too.
        for (auto name : { "b.slot", "A.slot", "c.wav", "d.SLOT", "Drums/Kick.slot", "Drums/Deep/Sub.slot", "Drums/Deep/Deeper/x.slot" })
            root.getChildFile (name).create();
        // The column widths expected in ColumnWidthsAndScrolling follow from this 900 by 300 size.
        browser.setSize (900, 300);
    }
    void TearDown() override { root.deleteRecursively(); }

    // A null column gives an empty list, because the null check sits in the loop condition.
    static juce::StringArray names (VQDirectoryListComponent* column)
    {
        juce::StringArray result;
        for (int i = 0; column != nullptr && i < column->getNumRows(); ++i)
            result.add (column->getRow (i)->getPath().getFileName());
        return result;
    }

    // Clicks the first row whose file name matches, releasing the mouse at (5, 5) inside the row;
    // if no row matches, the test fails.
    static void click (VQDirectoryListComponent* column, const juce::String& name)
    {
        for (int i = 0; i < column->getNumRows(); ++i)
            if (auto* row = column->getRow (i); row->getPath().getFileName() == name)
                return row->mouseUp (tindrel::test::mouseEventAt (*row, { 5.0f, 5.0f }));
        FAIL() << "no row " << name;
    }

    juce::String path (const char* relative) const { return root.getChildFile (relative).getFullPathName(); }

    static inline int counter = 0;
    juce::File root;
    // The look is declared before the browser, so it is built first and destroyed after the
    // browser that holds a pointer to it.
    tindrel::test::PlainBrowserLook look;
    VQFileBrowser browser { &look };
};
}

TEST_F (FileBrowserTest, ListsFoldersAndFilteredFilesInUpperCaseOrder)
{
    browser.setRoot (root.getFullPathName(), "*.slot");
    // Names are ordered by their upper-case form, which puts "A.slot" before "b.slot".
    EXPECT_EQ (names (browser.tree.getColumn (0)).joinIntoString (","), "A.slot,b.slot,Drums");

    VQDirectoryListComponent all (root.getFullPathName(), "*", false, nullptr);
    // With "*", every file is listed; "d.SLOT" sorts before "Drums" because, upper-cased, '.'
    // comes before 'R'.
    EXPECT_EQ (names (&all).joinIntoString (","), "A.slot,b.slot,c.wav,d.SLOT,Drums");

    VQDirectoryListComponent missing (path ("nowhere"), "*", false, &look);
    missing.setSize (100, 100);
    EXPECT_EQ (missing.getNumRows(), 0);
    // Taking a snapshot forces a paint, and an empty column's paint shows up in the look's
    // emptyPaints counter.
    missing.createComponentSnapshot (missing.getLocalBounds());
    EXPECT_EQ (look.emptyPaints, 1) << "an empty column is painted by the look-and-feel";
}

TEST_F (FileBrowserTest, ColumnWidthsAndScrolling)
{
    // Widths add up to 900 for one to three columns; four columns add up to 1200, more than the
    // 900-pixel view, so the viewport must scroll.
    const struct { int columns; std::vector<int> widths; } cases[] = {
        { 1, { 900 } },
        { 2, { 315, 585 } },
        { 3, { 240, 240, 420 } },
        { 4, { 240, 240, 420, 300 } },
    };
    for (const auto& c : cases)
    {
        browser.tree.closeAllColumns();
        for (int i = 0; i < c.columns; ++i)
            browser.tree.openDirectory (root.getFullPathName());
        int total = 0;
        for (int i = 0; i < c.columns; ++i)
        {
            EXPECT_EQ (browser.tree.getColumn (i)->getX(), total) << c.columns << " columns, column " << i;
            EXPECT_EQ (browser.tree.getColumn (i)->getWidth(), c.widths[(size_t) i]) << c.columns << " columns, column " << i;
            EXPECT_EQ (browser.tree.getColumn (i)->getHeight(), 300);
            total += c.widths[(size_t) i];
        }
        auto& view = browser.tree.getViewport();
        // When every column fits, total minus view width is negative and the expected position is
        // clamped to 0.
        EXPECT_EQ (view.getViewPositionX(), juce::jmax (0, total - view.getViewWidth())) << "scrolled to the end";
    }
}

TEST_F (FileBrowserTest, ClicksOpenFoldersAndCloseColumnsToTheRight)
{
    std::vector<juce::String> selections;
    // A null file is recorded as "-", so any null callback would show up in the final comparison.
    browser.onEntrySelected = [&] (const juce::File* file) { selections.push_back (file != nullptr ? file->getFileName() : "-"); };
    browser.setRoot (root.getFullPathName(), "*.slot");

    click (browser.tree.getColumn (0), "Drums");
    click (browser.tree.getColumn (1), "Deep");
    ASSERT_EQ (browser.tree.getNumColumns(), 3);
    EXPECT_EQ (names (browser.tree.getColumn (2)).joinIntoString (","), "Deeper,Sub.slot");

    // Clicking a file in column 0 drops columns 1 and 2.
    click (browser.tree.getColumn (0), "A.slot");
    EXPECT_EQ (browser.tree.getNumColumns(), 1) << "a file closes the columns after it and opens nothing";
    ASSERT_NE (browser.getSelectedFile(), nullptr);
    EXPECT_EQ (browser.getSelectedFile()->getFileName(), "A.slot");

    click (browser.tree.getColumn (0), "Drums");
    EXPECT_EQ (browser.tree.getNumColumns(), 2);
    // Each of the four clicks reports exactly once, for folders as well as files.
    EXPECT_EQ (selections, (std::vector<juce::String> { "Drums", "Deep", "A.slot", "Drums" }));

    // A release outside the row does nothing.
    auto* row = browser.tree.getColumn (0)->getRow (0);
    // x = -1 lies just left of the row.
    row->mouseUp (tindrel::test::mouseEventAt (*row, { -1.0f, 5.0f }));
    EXPECT_EQ (browser.tree.getNumColumns(), 2);

    browser.clearSelection();
    EXPECT_EQ (browser.getSelectedFile(), nullptr);
}

TEST_F (FileBrowserTest, SelectPathRevealsUpToNineLevels)
{
    browser.setRoot (root.getFullPathName(), "*.slot");
    EXPECT_TRUE (browser.selectPath (root.getFullPathName()));
    EXPECT_EQ (browser.tree.getNumColumns(), 1) << "the root itself changes nothing";

    EXPECT_TRUE (browser.selectPath (path ("Drums/Deep/Sub.slot")));
    ASSERT_EQ (browser.tree.getNumColumns(), 3);
    EXPECT_EQ (browser.tree.getColumn (0)->getSelection()->getFileName(), "Drums");
    EXPECT_EQ (browser.getSelectedFile()->getFullPathName(), path ("Drums/Deep/Sub.slot"));

    EXPECT_FALSE (browser.selectPath (path ("missing.slot")));
    EXPECT_FALSE (browser.selectPath (""));
    // The data root holding the browser's root lies outside that root, so it is refused.
    EXPECT_FALSE (browser.selectPath (tindrel::test::TempDataRoot::root().getFullPathName())) << "outside the root";

    // Eight folders plus the file make nine levels, which selectPath reaches; the ten-level path
    // below is refused.
    juce::String nine = "1/2/3/4/5/6/7/8/9.slot";
    root.getChildFile (nine).create();
    root.getChildFile ("1/2/3/4/5/6/7/8/9/10.slot").create();
    // Columns read their folder once: start again from a fresh root column.
    browser.tree.closeAllColumns();
    browser.tree.setRootAndOpen (root.getFullPathName());
    EXPECT_TRUE (browser.selectPath (root.getChildFile (nine).getFullPathName()));
    EXPECT_EQ (browser.getSelectedFile()->getFileName(), "9.slot");
    EXPECT_FALSE (browser.selectPath (path ("1/2/3/4/5/6/7/8/9/10.slot")));
}

TEST_F (FileBrowserTest, RowButtonsOnlyOnFilesWhenAskedForBeforeOpening)
{
    browser.setRoot (root.getFullPathName(), "*.slot");
    // Row buttons are off by default.
    EXPECT_FALSE (browser.tree.getColumn (0)->getRow (0)->hasRowButton());

    // The flag takes effect only on rows built after it is set, hence the refresh.
    browser.tree.showRowButtons = true;
    browser.refresh();
    auto* column = browser.tree.getColumn (0);
    EXPECT_TRUE (column->getRow (0)->hasRowButton());   // A.slot
    EXPECT_FALSE (column->getRow (2)->hasRowButton());  // Drums
    const int rowWidth = column->getWidth() - column->getViewport().getScrollBarThickness();
    EXPECT_EQ (column->getRow (0)->getWidth(), rowWidth) << "rows end at the scroll bar";
    // The button is a 24-pixel square at the right end of the row, just left of the scroll bar.
    EXPECT_EQ (column->getRow (0)->getRowButton()->getBounds(), juce::Rectangle<int> (rowWidth - 24, 0, 24, 24));

    juce::String pressed;
    browser.onRowButton = [&] (const juce::File* file) { pressed = file->getFileName(); };
    // Calling onClick directly fires the button without any mouse event on the row.
    column->getRow (0)->getRowButton()->onClick();
    EXPECT_EQ (pressed, "A.slot");
    EXPECT_EQ (browser.getSelectedFile(), nullptr) << "the row button does not select its row";
}

TEST_F (FileBrowserTest, HandlersMayRefreshTheBrowserThatCalledThem)
{
    browser.tree.showRowButtons = true;
    browser.setRoot (root.getFullPathName(), "*.slot");

    // Selecting refreshes: the clicked row must outlive its own mouse handler (ASan checks).
    browser.onEntrySelected = [&] (const juce::File* file)
    {
        EXPECT_EQ (file->getFileName(), "Drums");
        browser.refresh();
        EXPECT_EQ (file->getFileName(), "Drums") << "the handler's file stays valid";
    };
    click (browser.tree.getColumn (0), "Drums");
    // The refresh asked for inside the handler is only carried out here, after the row has
    // finished handling its click.
    browser.runPendingRefresh();
    EXPECT_EQ (browser.tree.getNumColumns(), 1) << "a new folder column has no selection, so only the root survives";

    // Deleting through the row button and refreshing: the deleted file's row goes.
    browser.onEntrySelected = nullptr;
    browser.onRowButton = [&] (const juce::File* file)
    {
        file->deleteFile();
        browser.refresh();
    };
    click (browser.tree.getColumn (0), "b.slot");
    // Row 1 is "b.slot", because "A.slot" sorts into row 0.
    browser.tree.getColumn (0)->getRow (1)->getRowButton()->onClick();
    browser.runPendingRefresh();
    EXPECT_EQ (names (browser.tree.getColumn (0)).joinIntoString (","), "A.slot,Drums");
}

TEST_F (FileBrowserTest, RefreshKeepsTheLastColumnsSelection)
{
    browser.setRoot (root.getFullPathName(), "*.slot");
    browser.selectPath (path ("Drums/Kick.slot"));
    root.getChildFile ("Drums/New.slot").create();
    // Refresh re-reads the open columns, so "New.slot" appears, while "Kick.slot" stays selected.
    browser.refresh();
    ASSERT_EQ (browser.tree.getNumColumns(), 2);
    EXPECT_EQ (names (browser.tree.getColumn (1)).joinIntoString (","), "Deep,Kick.slot,New.slot");
    EXPECT_EQ (browser.getSelectedFile()->getFileName(), "Kick.slot");

    // Writes an image of the refreshed browser as the "file-browser" snapshot.
    EXPECT_TRUE (tindrel::test::writeSnapshot (browser, "file-browser").existsAsFile());
}
