/*
 * Implements a column file browser. VQFileBrowser wraps a VQFileTreeComponent, a horizontally
 * scrolling row of VQDirectoryListComponent columns, each listing one folder as sorted
 * VQDirectoryListButton rows. Clicking a row selects it in its column; the tree then closes the
 * columns to its right, opens a new column if the selection is a directory, and reports up to the
 * browser. Callbacks are always called through copies, because a handler may rebuild columns and
 * rows and so delete the objects holding them. The browser counts nested callbacks and delays a
 * refresh until they have returned.
 */
#include "toolkit/VQFileBrowser.h"

#include <algorithm>
#include <cmath>

namespace
{
ScrollBarLookAndFeel* scrollBarLookOf (juce::Component& c)
{
    // nullptr when the look-and-feel is of another class; the callers then draw nothing.
    return dynamic_cast<ScrollBarLookAndFeel*> (&c.getLookAndFeel());
}

// Cuts a path at its last separator; a path whose only separator leads becomes the separator alone.
juce::String parentPathOf (const juce::String& path)
{
    // "/a/b" gives "/a", "/a" gives "/", and "a" with no separator comes back unchanged.
    const int last = path.lastIndexOfChar (juce::File::getSeparatorChar());
    if (last < 0)
        return path;
    if (last == 0)
        return juce::String::charToString (juce::File::getSeparatorChar());
    return path.substring (0, last);
}

juce::String entryName (const juce::File& file)
{
    const auto full = file.getFullPathName();
    // The text after the last separator, upper-cased so that sorting ignores case.
    return full.substring (full.lastIndexOfChar (juce::File::getSeparatorChar()) + 1).toUpperCase();
}

// Calls a copy of a callback: the callback's owner may be deleted by what the callback does.
template <typename Callback, typename... Args>
void callCopy (const Callback& callback, Args&&... args)
{
    if (callback)
    {
        // The copy keeps the callable alive even if the call destroys the object that held the
        // original.
        auto copy = callback;
        copy (std::forward<Args> (args)...);
    }
}
}

//==============================================================================
VQDirectoryListButton::VQDirectoryListButton (const juce::File& file, bool showButton, ScrollBarLookAndFeel* laf)
    : path (file), showRowButton (showButton)
{
    // Only files get a row button, never directories.
    if (showRowButton && ! path.isDirectory())
    {
        rowButton = std::make_unique<juce::ImageButton>();
        // Without a look-and-feel both images are empty.
        const auto normal = laf != nullptr ? laf->getRowButtonImage() : juce::Image();
        const auto active = laf != nullptr ? laf->getRowButtonActiveImage() : juce::Image();
        rowButton->setImages (false, true, true, normal, 1.0f, {}, normal, 1.0f, {}, active, 1.0f, {});
        // Reports the row itself; the column turns it into a path.
        rowButton->onClick = [this] { callCopy (onRowButton, *this); };
        addAndMakeVisible (*rowButton);
    }
}

VQDirectoryListButton::~VQDirectoryListButton() = default;

void VQDirectoryListButton::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

void VQDirectoryListButton::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // A release outside the row does nothing.
    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight())
        callCopy (onClicked, *this); // this row may be gone afterwards
}

void VQDirectoryListButton::paint (juce::Graphics& g)
{
    if (auto* laf = scrollBarLookOf (*this))
        laf->drawDirectoryListEntry (g, path, selected, getWidth(), getHeight());
}

void VQDirectoryListButton::resized()
{
    if (rowButton != nullptr)
        rowButton->setBounds (getWidth() - rowHeight, 0, rowHeight, rowHeight);
}

//==============================================================================
VQDirectoryListComponent::VQDirectoryListComponent (const juce::String& folder, const juce::String& filter,
                                                    bool showButton, ScrollBarLookAndFeel* laf)
    : folderPath (folder), showRowButton (showButton), rowLook (laf)
{
    // Set on the viewport too, so its scroll bar draws with the same look.
    if (rowLook != nullptr)
    {
        setLookAndFeel (rowLook);
        viewport.setLookAndFeel (rowLook);
    }

    juce::Array<juce::File> kept;
    // A relative or missing folder leaves the column empty, and paint then draws the empty-list
    // look.
    if (juce::File::isAbsolutePath (folderPath))
    {
        const juce::File dir (folderPath);
        if (dir.isDirectory())
        {
            // Not recursive: only the folder's own entries are listed.
            for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFilesAndDirectories))
            {
                const auto& file = entry.getFile();
                // Directories are always kept, and "*" keeps every file; any other filter must
                // match "*" plus the extension exactly and with the same case, so "*.txt" keeps
                // "a.txt".
                if (file.isDirectory() || filter == "*" || "*" + file.getFileExtension() == filter)
                    kept.add (file);
            }
        }
    }

    viewport.setScrollBarsShown (true, false);
    viewport.getVerticalScrollBar().setAutoHide (false);
    // false: content is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);
    setEntries (kept);
}

VQDirectoryListComponent::~VQDirectoryListComponent()
{
    rows.clear();
    viewport.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

bool VQDirectoryListComponent::compareEntryNames (const juce::File& a, const juce::File& b)
{
    // Compares upper-cased names; equal names keep their order through the stable sort.
    return entryName (a).compare (entryName (b)) < 0;
}

void VQDirectoryListComponent::setEntries (const juce::Array<juce::File>& files)
{
    // Old rows and the selection go together, since the selection named an entry of the old list.
    rows.clear();
    selection.reset();
    for (const auto& file : files)
    {
        auto row = std::make_unique<VQDirectoryListButton> (file, showRowButton, rowLook);
        row->onClicked = [this] (VQDirectoryListButton& clicked) { rowClicked (clicked); };
        row->onRowButton = [this] (VQDirectoryListButton& clicked)
        {
            const auto path = clicked.getPath();
            callCopy (onRowButton, path);
        };
        content.addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }
    // Rows are sorted after they are added; only layoutRows' positions decide their order on
    // screen.
    std::stable_sort (rows.begin(), rows.end(), [] (const auto& a, const auto& b)
    {
        return compareEntryNames (a->getPath(), b->getPath());
    });
    layoutRows();
}

VQDirectoryListButton* VQDirectoryListComponent::getRow (int index) const
{
    return juce::isPositiveAndBelow (index, (int) rows.size()) ? rows[(size_t) index].get() : nullptr;
}

bool VQDirectoryListComponent::selectByPath (const juce::File& file)
{
    for (auto& row : rows)
    {
        // Full path strings must match exactly; the first match is selected.
        if (row->getPath().getFullPathName() == file.getFullPathName())
        {
            row->setSelected (true);
            selection = row->getPath();
            return true;
        }
    }
    return false;
}

void VQDirectoryListComponent::clearSelection()
{
    selection.reset();
    for (auto& row : rows)
        row->setSelected (false);
}

void VQDirectoryListComponent::rowClicked (VQDirectoryListButton& clicked)
{
    // The path is copied, so the selection outlives the row that was clicked.
    selection = clicked.getPath();
    for (auto& row : rows)
        row->setSelected (row.get() == &clicked);
    // The handler may delete this column, so nothing follows the call.
    callCopy (onEntryClicked, *this);
}

void VQDirectoryListComponent::layoutRows()
{
    // Rows end where the vertical scroll bar begins, so it never covers their right end (where
    // the row button sits).
    const int width = juce::jmin (getWidth(), viewport.getMaximumVisibleWidth());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, VQDirectoryListButton::rowHeight * (int) i, width, VQDirectoryListButton::rowHeight);
    // The content is exactly as tall as the rows, so scrolling ends at the last row.
    content.setSize (width, VQDirectoryListButton::rowHeight * (int) rows.size());
}

void VQDirectoryListComponent::paint (juce::Graphics& g)
{
    if (rows.empty())
    {
        if (auto* laf = scrollBarLookOf (viewport))
            laf->drawEmptyDirectoryList (g, getLocalBounds().toFloat());
        return;
    }
    // A line down the right edge parts this column from the next.
    g.drawLine ((float) getWidth() - 1.0f, 1.0f, (float) getWidth() - 1.0f, (float) getHeight() - 2.0f);
}

void VQDirectoryListComponent::resized()
{
    viewport.setBounds (getLocalBounds());
    layoutRows();
}

//==============================================================================
VQFileTreeComponent::VQFileTreeComponent (ScrollBarLookAndFeel* laf)
    : columnLook (laf)
{
    if (columnLook != nullptr)
        setLookAndFeel (columnLook);
    // Columns scroll horizontally only.
    viewport.setScrollBarsShown (false, true);
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);
}

VQFileTreeComponent::~VQFileTreeComponent()
{
    columns.clear();
    setLookAndFeel (nullptr);
}

VQDirectoryListComponent* VQFileTreeComponent::getColumn (int index) const
{
    return juce::isPositiveAndBelow (index, (int) columns.size()) ? columns[(size_t) index].get() : nullptr;
}

void VQFileTreeComponent::setRootAndOpen (const juce::String& rootPath)
{
    // Kept so that selectPath knows where to stop walking up.
    root = rootPath;
    openDirectory (rootPath);
}

void VQFileTreeComponent::openDirectory (const juce::String& folderPath)
{
    // The column takes the filter and row-button setting at creation; later changes affect only
    // columns opened afterwards.
    auto column = std::make_unique<VQDirectoryListComponent> (folderPath, filter, showRowButtons, columnLook);
    column->onEntryClicked = [this] (VQDirectoryListComponent& c) { entryClicked (c); };
    column->onRowButton = [this] (const juce::File& file) { callCopy (onRowButton, file); };
    content.addAndMakeVisible (*column);
    columns.push_back (std::move (column));
    layoutColumns();
}

bool VQFileTreeComponent::selectAndOpen (const juce::String& path)
{
    auto* last = getLastColumn();
    // Only the last column is searched, so the path must be one of its direct entries.
    if (last == nullptr || ! last->selectByPath (juce::File (path)))
        return false;
    openDirectory (path);
    return true;
}

void VQFileTreeComponent::closeColumnsAfter (VQDirectoryListComponent* column)
{
    // A column not in the tree changes nothing.
    const auto found = std::find_if (columns.begin(), columns.end(), [column] (const auto& c) { return c.get() == column; });
    if (found == columns.end())
        return;
    // The given column stays; only those to its right are deleted.
    columns.erase (found + 1, columns.end());
    layoutColumns();
}

void VQFileTreeComponent::closeAllColumns()
{
    columns.clear();
    layoutColumns();
}

void VQFileTreeComponent::entryClicked (VQDirectoryListComponent& column)
{
    // Closing first puts a newly opened folder directly to the right of the clicked column.
    closeColumnsAfter (&column);
    if (const auto* selected = column.getSelection(); selected != nullptr && selected->isDirectory())
        openDirectory (selected->getFullPathName());
    // Reported for files, directories and an empty selection alike.
    callCopy (onColumnSelection, column);
}

bool VQFileTreeComponent::selectPath (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
        return false;

    // The path and its ancestors below the root, nearest the root last.
    constexpr int maxDepth = 9;
    juce::StringArray chain;
    // Walks up by string until it equals the root exactly: root "/r" and "/r/a/b.txt" give
    // "/r/a/b.txt" then "/r/a". A path that never meets the root ends at maxDepth and returns
    // false.
    for (auto current = path; current != root; current = parentPathOf (current))
    {
        if (chain.size() == maxDepth)
            return false;
        chain.add (current);
    }

    // From nearest the root outward: each directory is selected and opened, and a final file is
    // only selected.
    for (int i = chain.size(); --i >= 0;)
    {
        const juce::File step (chain[i]);
        if (step.isDirectory())
            selectAndOpen (chain[i]);
        else if (auto* last = getLastColumn())
            last->selectByPath (step);
    }
    return true;
}

void VQFileTreeComponent::layoutColumns()
{
    // Before the first size nothing is laid out; resized lays out again.
    if (getWidth() < 1 || getHeight() < 1)
        return;

    const int n = (int) columns.size();
    const int visible = juce::jmin (maxVisibleColumns, n);
    const int unit = visible > 0 ? juce::roundToInt ((float) getWidth() / (float) visible) : 0;

    int x = 0;
    for (int i = 0; i < n; ++i)
    {
        float factor = 1.0f;
        // Factors go by absolute column index. Width 900 with three columns gives a unit of 300
        // and widths 240, 240 and 420.
        if (visible == 2)
            factor = i == 0 ? 0.7f : i == 1 ? 1.3f : 1.0f;
        else if (visible >= 3)
            factor = i < 2 ? 0.8f : i == 2 ? 1.4f : 1.0f;
        const int width = (int) (factor * (float) unit);
        columns[(size_t) i]->setBounds (x, 0, width, getHeight());
        x += width;
    }
    content.setSize (x, getHeight());
    // Aims the view one unit left of the content's right end, so the newest columns show.
    viewport.setViewPosition (x - unit, 0);
}

void VQFileTreeComponent::resized()
{
    viewport.setBounds (getLocalBounds());
    layoutColumns();
}

//==============================================================================
VQFileBrowser::VQFileBrowser (ScrollBarLookAndFeel* laf)
    : tree (laf)
{
    build();
}

VQFileBrowser::~VQFileBrowser()
{
    // A refresh still queued must not run on a deleted browser.
    cancelPendingUpdate();
}

void VQFileBrowser::build()
{
    addAndMakeVisible (tree);
    // The callbacks get copies: a handler may refresh the browser, which deletes every row.
    tree.onColumnSelection = [this] (VQDirectoryListComponent& column)
    {
        const auto* selected = column.getSelection();
        // The file is copied before the handler runs, since the handler may delete the column
        // holding the selection.
        const auto copy = selected != nullptr ? *selected : juce::File();
        // A non-zero depth tells refresh that it is running inside a handler.
        ++callbackDepth;
        callCopy (onEntrySelected, selected != nullptr ? &copy : nullptr);
        --callbackDepth;
    };
    tree.onRowButton = [this] (const juce::File& file)
    {
        const auto copy = file;
        ++callbackDepth;
        callCopy (onRowButton, &copy);
        --callbackDepth;
    };
}

void VQFileBrowser::setRoot (const juce::String& rootPath, const juce::String& filter)
{
    // A new root replaces the columns of the old one rather than adding a column beside them.
    tree.filter = filter;
    tree.closeAllColumns();
    tree.setRootAndOpen (rootPath);
}

void VQFileBrowser::refresh()
{
    // Inside a handler the calling rows are still on the stack, so rebuilding waits for the
    // message loop.
    if (callbackDepth > 0)
        triggerAsyncUpdate();
    else
        refreshNow();
}

void VQFileBrowser::handleAsyncUpdate() { refreshNow(); }

void VQFileBrowser::refreshNow()
{
    const auto* selected = getSelectedFile();
    // The selected path is saved as a string before closeAllColumns deletes the column that holds
    // it.
    const auto keep = selected != nullptr ? selected->getFullPathName() : juce::String();
    tree.closeAllColumns();
    tree.setRootAndOpen (tree.root);
    // An empty path fails at once, leaving only the root column.
    tree.selectPath (keep);
}

bool VQFileBrowser::selectPath (const juce::String& path) { return tree.selectPath (path); }

const juce::File* VQFileBrowser::getSelectedFile() const
{
    const auto* last = tree.getLastColumn();
    // After a directory is clicked, its new column is last and has nothing selected, so this gives
    // nullptr until a row in it is chosen.
    return last != nullptr ? last->getSelection() : nullptr;
}

void VQFileBrowser::clearSelection()
{
    // Only the last column is cleared; earlier columns keep their selected rows.
    if (auto* last = tree.getLastColumn())
        last->clearSelection();
}

void VQFileBrowser::resized() { tree.setBounds (getLocalBounds()); }
