/*
 * Draws and drives the slot file popup. LookAndFeelFB paints list rows, the scroll bar and the
 * name field, and asks its delegate, the browser itself, whether rows get delete controls and
 * whether save mode applies. SlotFileBrowser is built first, which wires the look to it and
 * resolves both slot folders. setup then creates the controls of one mode and roots the list. From
 * there it keeps the remembered selectedPath, re-roots on tab changes and passes every pick, save,
 * import, delete and tab switch to its Delegate without touching files itself.
 */
#include "editor/browser/SlotFileBrowser.h"

#include "editor/browser/SlotFileOperations.h"
#include "processor/PathProvider.h"
#include "toolkit/AssetArchive.h"

namespace
{
// The one accent colour, shared by text, scroll bar, highlights, caret and frame lines.
const juce::Colour gold (0xffd4b679u);
const juce::String slotPattern { "*.slot" };
const juce::String defaultSaveName { "Unnamed.slot" };

// A null archive gives an invalid image, which paintBackground checks before drawing.
juce::Image archiveImage (AssetArchive* assets, const char* name)
{
    return assets != nullptr ? loadArchiveImage (*assets, name) : juce::Image();
}

// Without an archive the requested height and kerning still apply to the framework's default font.
juce::Font archiveFont (AssetArchive* assets, const char* name, float height, float kerning)
{
    if (assets != nullptr)
        return loadArchiveFontSized (*assets, name, height, kerning);
    return juce::Font (height).withExtraKerningFactor (kerning);
}
}

//==============================================================================
LookAndFeelFB::LookAndFeelFB (AssetArchive* assets)
    : entryFont (archiveFont (assets, "Fonts/Inter-Medium.ttf", 13.0f, 0.01f)),
      messageFont (archiveFont (assets, "Fonts/RobotoCondensed-Regular.ttf", 12.0f, 0.05f)),
      deleteIcon (archiveImage (assets, "Filebrowser/e_btn_deleteicon_default.png")),
      deleteIconPressed (archiveImage (assets, "Filebrowser/e_btn_deleteicon_click.png"))
{
}

// Thresholds are decimal and each division rounds down: 1500 gives "1 kB", 999999 gives "999 kB",
// 1000000 gives "1 MB".
juce::String LookAndFeelFB::sizeText (juce::int64 n)
{
    if (n <= 999)
        return juce::String (n) + " b";
    if (n <= 999999)
        return juce::String (n / 1000) + " kB";
    if (n <= 999999999)
        return juce::String (n / 1000000) + " MB";
    return juce::String (n / 1000000000) + " GB";
}

// Only the last extension goes: "a.b.slot" shows as "a.b", a name without a dot shows whole, and
// ".slot" shows as an empty string.
juce::String LookAndFeelFB::shownName (const juce::File& file)
{
    const auto name = file.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

void LookAndFeelFB::drawEmptyDirectoryList (juce::Graphics& g, juce::Rectangle<float> area)
{
    // In save mode an empty user folder is the first save, so the text invites a name instead of
    // reporting nothing.
    const bool saving = delegate != nullptr && delegate->isSaveMode();
    g.setFont (messageFont);
    g.setColour (gold);
    g.drawText (saving ? "This is your first slot. Give it a catchy name!" : "No user slots found", area,
                juce::Justification::centred, true);
}

void LookAndFeelFB::drawDirectoryListEntry (juce::Graphics& g, const juce::File& path, bool selected, int width, int height)
{
    if (selected)
    {
        // The selection fill is inset one pixel on each side, and its text turns black to stay
        // readable on the light green.
        g.setColour (juce::Colour (0xff9dc197u));
        g.fillRect (1, 1, width - 2, height - 2);
    }
    g.setColour (selected ? juce::Colours::black : juce::Colours::white);
    g.setFont (entryFont);

    const bool folder = path.isDirectory();
    // File rows give up 24 px for the delete control only when the delegate allows deletion; r is
    // the right edge left for text. For example, width 400 with deletion gives r = 368, the name
    // gets 334 px and the size text runs from 333 to 373.
    const int d = ! folder && delegate != nullptr && delegate->canDeleteFiles() ? 24 : 0;
    const int r = width - 8 - d;
    const auto name = shownName (path);

    // Folder rows show no size: the name takes the wider area and a chevron is drawn from two
    // lines meeting at mid-height, 4 px from the right edge.
    if (folder)
    {
        g.drawText (name, 6, 0, r - 12, height, juce::Justification::centredLeft, true);
        const auto w = (float) width, mid = (float) height / 2.0f;
        g.drawLine (w - 8.0f, 8.0f, w - 4.0f, mid);
        g.drawLine (w - 8.0f, (float) height - 8.0f, w - 4.0f, mid);
        return;
    }

    g.drawText (name, 6, 0, r - 34, height, juce::Justification::centredLeft, true);
    g.setFont (entryFont.withHeight (11.0f));
    g.drawFittedText (sizeText (path.getSize()), r - 35, 1, 40, height, juce::Justification::centredRight, 1);
}

void LookAndFeelFB::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int, int, int width, int height, bool,
                                   int thumbStart, int thumbSize, bool, bool)
{
    // Nothing is drawn, not even the frame, when the whole list fits.
    if (! hasSomethingToScroll (bar))
        return;
    const auto w = (float) width, h = (float) height;
    g.setColour (gold);
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);
    // The thumb is scaled into a track inset 2 px at top and bottom. For example, h = 100,
    // thumbStart 50 and thumbSize 20 give y = 50 and height 19.2. The h > 0 test keeps a collapsed
    // bar from dividing by zero.
    if (h > 0.0f)
        g.fillRect (2.5f, (float) thumbStart * (h - 4.0f) / h + 2.0f, w - 5.0f, (float) thumbSize * (h - 4.0f) / h);
}

void LookAndFeelFB::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // setup makes this colour transparent for the name field, so the rounded fill does not show
    // there and the background image shows through.
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f);
}

//==============================================================================
SlotFileBrowser::SlotFileBrowser (AssetArchive* archive)
    : look (archive),
      assets (archive),
      backgroundImage (archiveImage (archive, "Filebrowser/filebrowser_bg.png")),
      titleFont (archiveFont (archive, "Fonts/RobotoCondensed-Regular.ttf", 13.0f, -0.01f)),
      captionFont (archiveFont (archive, "Fonts/Fredoka-Medium.ttf", 12.0f, 0.06f))
{
    // Set before anything is drawn, so the look's canDeleteFiles and isSaveMode calls reach this
    // browser. Both folders are kept as full path strings for the later roots and comparisons.
    look.delegate = this;
    factoryFolder = slotBaseFolder (SlotPathFactory).getFullPathName();
    const auto users = slotBaseFolder (SlotPathUser);
    // The user folder is where slots are saved: it exists before anyone opens it. A factory
    // folder that is not installed just lists nothing.
    if (! users.isDirectory())
        users.createDirectory();
    userFolder = users.getFullPathName();
}

SlotFileBrowser::~SlotFileBrowser()
{
    nameField.removeListener (this);
    nameField.setLookAndFeel (nullptr);
    fileBrowser.setLookAndFeel (nullptr);
}

void SlotFileBrowser::setup (Delegate* d, bool save)
{
    delegate = d;
    saveMode = save;

    if (! saveMode)
    {
        // Tabs exist only in open mode; in save mode both stay off, which keeps canDeleteFiles
        // false.
        factoryTab.setup (archiveImage (assets, "Filebrowser/btn_load-model_factory_active.png"),
                          archiveImage (assets, "Filebrowser/btn_load-model_factory_default.png"), true, this);
        userTab.setup (archiveImage (assets, "Filebrowser/btn_load-model_user_active.png"),
                       archiveImage (assets, "Filebrowser/btn_load-model_user_default.png"), false, this);
        addAndMakeVisible (factoryTab);
        addAndMakeVisible (userTab);
    }

    // These lambdas capture this; fileBrowser is a member, so they cannot outlive the browser.
    fileBrowser.onEntrySelected = [this] (const juce::File* file) { fileChosen (file); };
    fileBrowser.onRowButton = [this] (const juce::File* file)
    {
        if (file != nullptr && delegate != nullptr)
            delegate->deleteRequested (*file);
    };
    fileBrowser.setLookAndFeel (&look);
    addAndMakeVisible (fileBrowser);

    if (saveMode)
    {
        using TE = juce::TextEditor;
        nameField.setLookAndFeel (&look);
        nameField.setFont (archiveFont (assets, "Fonts/Inter-Medium.ttf", 14.0f, 0.06f));
        nameField.setColour (TE::backgroundColourId, juce::Colours::transparentBlack);
        nameField.setColour (TE::highlightColourId, gold);
        nameField.setColour (TE::highlightedTextColourId, juce::Colours::black);
        nameField.setColour (TE::textColourId, juce::Colours::white);
        nameField.setColour (TE::outlineColourId, juce::Colours::transparentBlack);
        nameField.setColour (TE::focusedOutlineColourId, juce::Colours::transparentBlack);
        nameField.setColour (juce::CaretComponent::caretColourId, gold);
        nameField.applyColourToAllText (juce::Colours::white);
        nameField.setJustification (juce::Justification::centredLeft);
        nameField.setMultiLine (false);
        nameField.setSelectAllWhenFocused (true);
        nameField.addListener (this);
        addAndMakeVisible (nameField);

        saveButton.setImages (archiveImage (assets, "Filebrowser/btn_save-model_default.png"), 106.0f, 19.0f,
                              archiveImage (assets, "Filebrowser/btn_save-model_click.png"));
        saveButton.onClick = [this] (VQButton*) { saveClicked(); };
        saveButton.active = false; // until a name is there
        addAndMakeVisible (saveButton);
    }
    else
    {
        importButton.setImages (archiveImage (assets, "Filebrowser/btn_import_default.png"), 106.0f, 19.0f,
                                archiveImage (assets, "Filebrowser/btn_import_mousedown.png"));
        importButton.onClick = [this] (VQButton*)
        {
            if (delegate != nullptr)
                delegate->importRequested();
        };
        addAndMakeVisible (importButton);
    }

    // Runs last, once the mode and controls are set, so the root and the delete controls match the
    // mode.
    refreshRoot();
}

void SlotFileBrowser::setTab (bool factory)
{
    factoryTab.on = factory;
    userTab.on = ! factory;
    factoryTab.repaint();
    userTab.repaint();
    refreshRoot();
}

void SlotFileBrowser::refreshRoot()
{
    // Which entries carry delete controls is read as each column opens.
    fileBrowser.tree.showRowButtons = canDeleteFiles();
    // Save mode always lists the user folder and neither re-selects nor refreshes here.
    if (saveMode)
    {
        fileBrowser.setRoot (userFolder, slotPattern);
        return;
    }

    fileBrowser.setRoot (factoryTab.on ? factoryFolder : userFolder, slotPattern);
    // The remembered path is tried again under the new root. If it lies elsewhere, selection fails
    // but selectedPath still holds it for the next re-root.
    selectPath (selectedPath);
    fileBrowser.refresh();
}

bool SlotFileBrowser::selectPath (const juce::String& path)
{
    // Kept even when the list cannot select the path, so a later re-root can try it again.
    selectedPath = path;
    bool ok = false;
    if (path.isNotEmpty())
        ok = fileBrowser.tree.selectPath (path);

    if (saveMode)
    {
        // Only an absolute path is turned into a File. Picking a folder, or passing an empty or
        // relative path, resets the name to "Unnamed.slot".
        const bool isFile = juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
        setNameText (isFile ? juce::File (path).getFileName() : defaultSaveName);
    }
    return ok;
}

void SlotFileBrowser::clearFileSelection()
{
    // Acts only when the last column holds a selected file. selectedPath falls back to that file's
    // folder, so the next re-root opens the folder with nothing picked.
    auto* column = fileBrowser.tree.getLastColumn();
    const auto* selected = column != nullptr ? column->getSelection() : nullptr;
    if (selected == nullptr || selected->isDirectory())
        return;
    selectedPath = selected->getParentDirectory().getFullPathName();
    column->clearSelection();
}

juce::Rectangle<int> SlotFileBrowser::centredBounds (const juce::Component& parent)
{
    // For example, a 1024 x 575 parent gives x = 262 and y = 107. A parent narrower than 500 gives
    // a negative x.
    return { (int) ((float) parent.getWidth() * 0.5f - 250.0f), (int) ((float) parent.getHeight() * 0.5f - 180.0f), 500, 360 };
}

void SlotFileBrowser::setNameText (const juce::String& text)
{
    // No notification is sent, so textEditorTextChanged does not run; the save button's state is
    // therefore set here as well.
    nameField.setText (text, false);
    saveButton.active = text.isNotEmpty();
    saveButton.repaint();
}

void SlotFileBrowser::fileChosen (const juce::File* file)
{
    if (file == nullptr)
        return;

    if (file->isDirectory())
    {
        // A folder only opens; in open mode the file picked before stays picked.
        if (! saveMode)
            selectPath (selectedPath);
        return;
    }

    // Picking the file already picked does nothing, so the delegate hears of each file once per
    // change.
    if (file->getFullPathName() == selectedPath)
        return;
    selectedPath = file->getFullPathName();

    if (saveMode)
    {
        // In save mode a pick only fills the name; nothing reaches the delegate until save is
        // clicked.
        if (file->existsAsFile())
            setNameText (file->getFileName());
        return;
    }
    if (delegate != nullptr)
        delegate->slotFileChosen (selectedPath, userTab.on ? 1 : 0);
}

void SlotFileBrowser::saveClicked()
{
    if (delegate == nullptr || ! saveButton.active)
        return;
    auto* column = fileBrowser.tree.getLastColumn();
    // The folder is the selected entry (a folder itself, or a file's parent), otherwise the last
    // column's folder, otherwise the root.
    const auto folder = SlotFileOperations::saveFolder (column != nullptr ? column->getSelection() : nullptr,
                                                        column != nullptr ? column->getFolderPath() : juce::String(),
                                                        fileBrowser.tree.root);
    // Nothing legal left of the typed name gives an empty path, which the owner refuses.
    delegate->exportRequested (SlotFileOperations::saveTarget (folder, nameField.getText()).getFullPathName());
}

void SlotFileBrowser::switchChanged (VQSwitchButton* button, bool on)
{
    // The tabs are radio buttons: a click on the active tab leaves it on.
    auto* other = button == &factoryTab ? &userTab : &factoryTab;
    // Switching on turns the other tab off. Switching the active tab off turns it straight back
    // on.
    if (on)
        other->on = false;
    else
        button->on = true;
    button->repaint();
    other->repaint();

    // The delegate is told on every click, even when the active tab was clicked and nothing
    // changed.
    if (delegate != nullptr)
        delegate->browserTabChanged (factoryTab.on ? 1 : 0);
    refreshRoot();
}

void SlotFileBrowser::textEditorTextChanged (juce::TextEditor&)
{
    // An empty field disables saving; setNameText keeps the same rule for text set from code.
    saveButton.active = nameField.getText().isNotEmpty();
    saveButton.repaint();
}

void SlotFileBrowser::resized()
{
    const int w = getWidth(), h = getHeight();
    if (saveMode)
    {
        // Save mode keeps a 51 px strip under the list for the field and button. For example, h =
        // 360 puts the list at 40..309 and the field at 310.
        fileBrowser.setBounds (16, 40, w - 32, h - 91);
        nameField.setBounds (91, h - 50, w - 225, 29);
        saveButton.setBounds (w - 131, h - 44, 106, 19);
    }
    else
    {
        factoryTab.setBounds (8, 9, 60, 28);
        userTab.setBounds (68, 9, 60, 28);
        fileBrowser.setBounds (16, 40, w - 32, h - 56);
        importButton.setBounds (w - 122, 10, 106, 19);
    }
    // The base view lays itself out after the children are placed.
    VQPopupView::resized();
}

void SlotFileBrowser::paintBackground (juce::Graphics& g, float w, float h)
{
    // A missing background image leaves a flat dark fill, and the frame and title are still drawn
    // on it.
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, { 0.0f, 0.0f, w, h }, juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll (juce::Colour (0xff202020u));

    g.setColour (gold);
    g.setFont (titleFont);
    const juce::Rectangle<float> titleArea (w / 2.0f - 50.0f, 0.0f, 100.0f, 40.0f);

    if (saveMode)
    {
        // These lines follow the layout in resized: h - 52 sits just above the name row at h - 50,
        // and two verticals close the box. Open mode draws no right-hand line.
        g.drawHorizontalLine (40, 16.0f, w - 18.0f);
        g.drawHorizontalLine ((int) (h - 52.0f), 16.0f, w - 18.0f);
        g.drawHorizontalLine ((int) (h - 17.0f), 16.0f, w - 16.0f);
        g.drawVerticalLine ((int) (w - 17.0f), 40.0f, h - 17.0f);
        g.drawVerticalLine (16, 40.0f, h - 17.0f);
        g.drawText (getTitleText(), titleArea, juce::Justification::centred, false);
        g.setFont (captionFont);
        g.drawText ("SLOT NAME:", juce::Rectangle<float> (26.0f, h - 51.0f, 200.0f, 35.0f),
                    juce::Justification::centredLeft, false);
        return;
    }

    g.drawHorizontalLine (40, 16.0f, w - 18.0f);
    g.drawHorizontalLine ((int) (h - 17.0f), 16.0f, w - 18.0f);
    g.drawVerticalLine (16, 40.0f, h - 17.0f);
    g.drawText (getTitleText(), titleArea, juce::Justification::centred, false);
}

juce::String SlotFileBrowser::getTitleText() const
{
    if (saveMode)
        return "SAVE SLOT";
    // newSlotMode is set by the owner before show; save mode ignores it.
    return newSlotMode ? "OPEN NEW SLOT" : "OPEN SLOT";
}
