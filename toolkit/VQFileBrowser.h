#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Paints the rows and empty columns of the file browser and supplies its row-button images.
// The toolkit finds it by a dynamic cast of a component's look-and-feel; any other look-and-feel
// leaves rows and empty columns unpainted.
class ScrollBarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    virtual juce::Image getRowButtonImage() = 0;
    virtual juce::Image getRowButtonActiveImage() = 0;
    virtual void drawEmptyDirectoryList (juce::Graphics& g, juce::Rectangle<float> area) = 0;
    virtual void drawDirectoryListEntry (juce::Graphics& g, const juce::File& path, bool selected, int width, int height) = 0;

    // The columns keep their scroll bars, but a bar with nothing to scroll stays out of sight.
    static bool hasSomethingToScroll (const juce::ScrollBar& bar)
    {
        return bar.getCurrentRange().getLength() < bar.getRangeLimit().getLength();
    }
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool over, bool down) override
    {
        if (hasSomethingToScroll (bar))
            juce::LookAndFeel_V4::drawScrollbar (g, bar, x, y, width, height, vertical, thumbStart, thumbSize, over, down);
    }
};

// Message thread only, like every class of the browser. Callbacks hand out references to copies of
// paths, never to a row's own storage, so a handler may close the columns that delivered them.

// One row: a file or folder, with a row button on files when asked for.
class VQDirectoryListButton : public juce::Component
{
public:
    static constexpr int rowHeight = 24;

    VQDirectoryListButton (const juce::File& path, bool showRowButton, ScrollBarLookAndFeel* laf);
    ~VQDirectoryListButton() override;

    const juce::File& getPath() const { return path; }
    bool isSelected() const { return selected; }
    void setSelected (bool shouldBeSelected);
    bool hasRowButton() const { return rowButton != nullptr; }
    juce::Button* getRowButton() const { return rowButton.get(); }

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (VQDirectoryListButton&)> onClicked;
    std::function<void (VQDirectoryListButton&)> onRowButton;

private:
    juce::File path;
    bool selected = false;
    bool showRowButton;
    std::unique_ptr<juce::ImageButton> rowButton;
};

// One column: the filtered content of one folder, sorted by upper-cased name.
class VQDirectoryListComponent : public juce::Component
{
public:
    // filter: "*" for every file, or "*" and an extension with its dot (compared case-sensitively).
    VQDirectoryListComponent (const juce::String& folderPath, const juce::String& filter, bool showRowButton,
                              ScrollBarLookAndFeel* laf);
    ~VQDirectoryListComponent() override;

    void setEntries (const juce::Array<juce::File>& files);
    // Marks the row with exactly that path; rows marked before keep their mark.
    bool selectByPath (const juce::File& file);
    void clearSelection();
    // The selected path (a copy owned by the column), or null.
    const juce::File* getSelection() const { return selection ? &*selection : nullptr; }
    const juce::String& getFolderPath() const { return folderPath; }

    int getNumRows() const { return (int) rows.size(); }
    VQDirectoryListButton* getRow (int index) const;
    juce::Viewport& getViewport() { return viewport; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (VQDirectoryListComponent&)> onEntryClicked;
    std::function<void (const juce::File&)> onRowButton;

    // Name order of the rows: the text after the last separator, upper-cased, by code points.
    static bool compareEntryNames (const juce::File& a, const juce::File& b);

private:
    void rowClicked (VQDirectoryListButton& row);
    void layoutRows();

    std::vector<std::unique_ptr<VQDirectoryListButton>> rows;
    juce::String folderPath;
    std::optional<juce::File> selection;
    bool showRowButton;
    juce::Viewport viewport;
    juce::Component content;
    ScrollBarLookAndFeel* rowLook;
};

// The row of columns in a horizontally scrolling view.
class VQFileTreeComponent : public juce::Component
{
public:
    explicit VQFileTreeComponent (ScrollBarLookAndFeel* laf);
    ~VQFileTreeComponent() override;

    void setRootAndOpen (const juce::String& rootPath);
    void openDirectory (const juce::String& folderPath);
    bool selectAndOpen (const juce::String& path);
    void closeColumnsAfter (VQDirectoryListComponent* column);
    void closeAllColumns();
    // Reveals a path at most 9 levels below the root, column by column.
    bool selectPath (const juce::String& path);
    void layoutColumns();

    int getNumColumns() const { return (int) columns.size(); }
    VQDirectoryListComponent* getColumn (int index) const;
    VQDirectoryListComponent* getLastColumn() const { return columns.empty() ? nullptr : columns.back().get(); }
    juce::Viewport& getViewport() { return viewport; }

    void paint (juce::Graphics&) override {}
    void resized() override;

    juce::String root;
    int maxVisibleColumns = 3;
    bool showRowButtons = false; // read when a column opens
    juce::String filter { "*" };
    std::function<void (VQDirectoryListComponent&)> onColumnSelection;
    std::function<void (const juce::File&)> onRowButton;

private:
    void entryClicked (VQDirectoryListComponent& column);

    std::vector<std::unique_ptr<VQDirectoryListComponent>> columns;
    ScrollBarLookAndFeel* columnLook;
    juce::Viewport viewport;
    juce::Component content;
};

// The tree and two callbacks. A refresh asked for from inside a callback runs once the event that
// called it has finished, so the row being clicked is never deleted under its own mouse handler.
class VQFileBrowser : public juce::Component,
                      private juce::AsyncUpdater
{
public:
    explicit VQFileBrowser (ScrollBarLookAndFeel* laf);
    ~VQFileBrowser() override;

    virtual void build();
    void setRoot (const juce::String& rootPath, const juce::String& filter);
    void refresh();
    bool selectPath (const juce::String& path);
    // The last column's selection, valid until the columns change; null when there is none.
    const juce::File* getSelectedFile() const;
    void clearSelection();
    // Runs a refresh that a callback deferred (the message loop does it otherwise).
    void runPendingRefresh() { handleUpdateNowIfNeeded(); }

    void resized() override;

    VQFileTreeComponent tree;
    std::function<void (const juce::File*)> onEntrySelected;
    std::function<void (const juce::File*)> onRowButton;

private:
    void handleAsyncUpdate() override;
    void refreshNow();

    int callbackDepth = 0;
};
