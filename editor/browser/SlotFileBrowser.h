#pragma once

#include "toolkit/VQButtons.h"
#include "toolkit/VQFileBrowser.h"
#include "toolkit/VQPopupView.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AssetArchive;

// The look of the slot file browser's list and name field: entries with their file sizes, the
// delete control of user slot files, the empty-folder text, a thin gold scroll bar.
// Message thread only.
class LookAndFeelFB : public ScrollBarLookAndFeel
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        // Entries of files get a delete control (and give up its width).
        virtual bool canDeleteFiles() = 0;
        virtual bool isSaveMode() = 0;
    };

    // A null archive, or fonts missing from it, give the framework's default font.
    explicit LookAndFeelFB (AssetArchive* assets);

    // "999 b", "1 kB", "999 kB", "1 MB", "1 GB": whole units, rounded down.
    static juce::String sizeText (juce::int64 bytes);
    // A file's name without its extension, as the list shows it.
    static juce::String shownName (const juce::File& file);

    juce::Image getRowButtonImage() override { return deleteIcon; }
    juce::Image getRowButtonActiveImage() override { return deleteIconPressed; }
    void drawEmptyDirectoryList (juce::Graphics& g, juce::Rectangle<float> area) override;
    void drawDirectoryListEntry (juce::Graphics& g, const juce::File& path, bool selected, int width, int height) override;

    int getDefaultScrollbarWidth() override { return 8; }
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool over, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    juce::Font entryFont, messageFont;
    juce::Image deleteIcon, deleteIconPressed;
    Delegate* delegate = nullptr;
};

// The popup through which a slot file is picked to open, or a folder and name are chosen to
// save a slot under. It lists the factory or the user slot folder as columns and reports every
// decision to its owner; it reads, writes and deletes no file itself.
//
// Open mode: Factory and User tabs, an import button, delete controls on user slot files.
// Save mode: the user folder only, a name field and a save button. The mode is fixed by setup.
// Message thread only.
class SlotFileBrowser : public VQPopupView,
                        public VQSwitchButton::Delegate,
                        public juce::TextEditor::Listener,
                        public LookAndFeelFB::Delegate
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        // Open mode: a slot file was picked; pathKind 0 factory, 1 user, 2 any other place.
        virtual void slotFileChosen (const juce::String& /*path*/, int /*pathKind*/) {}
        virtual void importRequested() = 0;
        // Save mode: save the slot to this path (the chosen folder plus the typed name).
        virtual void exportRequested (const juce::String& /*path*/) {}
        // Open mode, user tab: the delete control of a file was clicked.
        virtual void deleteRequested (const juce::File& /*file*/) {}
        // The user switched tabs: 1 factory, 0 user.
        virtual void browserTabChanged (int /*factoryTabOn*/) {}
    };

    // Creates the user slot folder when it is missing.
    explicit SlotFileBrowser (AssetArchive* assets);
    ~SlotFileBrowser() override;

    // Once, right after construction.
    void setup (Delegate* delegate, bool saveMode);
    // Switches the tab and re-roots the list; the delegate is not told.
    void setTab (bool factory);
    // Re-roots and refreshes the list for the mode and tab.
    void refreshRoot();
    // Selects a file or folder in the list; false when the path is empty or missing.
    bool selectPath (const juce::String& path);
    // Forgets a selected file but keeps its folder.
    void clearFileSelection();

    // Where every owner shows a browser: 500 x 360, centred on the parent.
    static juce::Rectangle<int> centredBounds (const juce::Component& parent);

    // Save mode: the field's text, replaced without a change notification.
    void setNameText (const juce::String& text);
    juce::String getNameText() const { return nameField.getText(); }

    // The title it shows: "OPEN SLOT", "OPEN NEW SLOT" or "SAVE SLOT".
    juce::String getTitleText() const;

    void resized() override;
    void paintBackground (juce::Graphics& g, float width, float height) override;
    void switchChanged (VQSwitchButton* button, bool on) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}
    void textEditorFocusLost (juce::TextEditor&) override {}
    bool canDeleteFiles() override { return ! saveMode && userTab.on; }
    bool isSaveMode() override { return saveMode; }

    // What a click does, for the owner's tests and the views' tests alike.
    void fileChosen (const juce::File* file);
    void saveClicked();

    bool isFactoryTabOn() const noexcept { return factoryTab.on; }
    const juce::String& getSelectedPath() const noexcept { return selectedPath; }
    const juce::String& getFactoryFolder() const noexcept { return factoryFolder; }
    const juce::String& getUserFolder() const noexcept { return userFolder; }
    VQFileBrowser& getFileBrowser() noexcept { return fileBrowser; }
    juce::TextEditor& getNameField() noexcept { return nameField; }
    VQButton& getSaveButton() noexcept { return saveButton; }
    VQButton& getImportButton() noexcept { return importButton; }
    VQSwitchButton& getFactoryTab() noexcept { return factoryTab; }
    VQSwitchButton& getUserTab() noexcept { return userTab; }
    LookAndFeelFB& getLook() noexcept { return look; }

    bool newSlotMode = false;

private:
    LookAndFeelFB look;
    juce::String selectedPath;
    AssetArchive* assets;
    juce::Image backgroundImage;
    bool saveMode = false;
    VQSwitchButton factoryTab, userTab;
    VQButton importButton;
    Delegate* delegate = nullptr;
    juce::String factoryFolder, userFolder;
    VQFileBrowser fileBrowser { &look };
    VQButton saveButton;
    juce::TextEditor nameField;
    juce::Font titleFont, captionFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotFileBrowser)
};
