/*
 * Exercises the slot file browser and the slot file operations behind it, first on their own and
 * then inside a real editor. The `SlotFolders` fixture wipes the real user and factory slot
 * folders, fills them with small files, builds browsers on them and records every delegate call in
 * a `BrowserRecorder`. The later fixtures (`SlotImport`, `SlotManagerFiles`, `DemoKitSlotFiles`)
 * drive the editor's own paths: card browsers, the new-slot browser, import, drops and state
 * loads. Each of those paths must either fill a slot or leave the kit unchanged and raise one
 * alert. Alerts run through a dialog and queue whose delayed steps a manual scheduler releases, so
 * each test answers a dialog and then calls `runAll` before it checks the result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "editor/browser/SlotFileBrowser.h"
#include "editor/browser/SlotFileOperations.h"
#include "processor/VQWaveformManager.h"
#include "support/DamagedSlotFiles.h"
#include "support/EditorFixture.h"
#include "support/InstalledContent.h"
#include "support/ProcessorFixtures.h"
#include "support/Snapshots.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

using namespace tindrel::test;

namespace
{
// Stands in as the browser's delegate and keeps every call in arrival order, so a test can click
// rows and tabs first and then compare whole histories.
struct BrowserRecorder : SlotFileBrowser::Delegate
{
    // Each pick is kept as its path paired with its kind; the open-mode tests expect kind 0 for a
    // factory file and 1 for a user file.
    void slotFileChosen (const juce::String& path, int kind) override { chosen.push_back ({ path, kind }); }
    void importRequested() override { ++imports; }
    void exportRequested (const juce::String& path) override { exported.add (path); }
    void deleteRequested (const juce::File& file) override { deletes.add (file); }
    void browserTabChanged (int tab) override { tabs.push_back (tab); }

    std::vector<std::pair<juce::String, int>> chosen;
    int imports = 0;
    juce::StringArray exported;
    juce::Array<juce::File> deletes;
    std::vector<int> tabs;
};

// These are the real slot folders for each path type, not temporary ones, which is why every
// fixture here deletes them both before and after a test.
juce::File userFolder() { return slotBaseFolder (SlotPathUser); }
juce::File factoryFolder() { return slotBaseFolder (SlotPathFactory); }

// Both slot folders emptied for the test and removed after it; the browsers are built on them.
class SlotFolders : public ::testing::Test
{
protected:
    // The missing-folder test depends on starting with neither folder present, and the row counts
    // in later tests depend on the folders holding only what the test itself put there.
    void SetUp() override
    {
        userFolder().deleteRecursively();
        factoryFolder().deleteRecursively();
    }
    void TearDown() override
    {
        userFolder().deleteRecursively();
        factoryFolder().deleteRecursively();
    }

    // Writes a zero-filled file of `bytes` bytes (10 by default) and creates any folders named in
    // `relative` first, so `put (folder, "Kits/Tom.slot")` also makes `Kits`. It returns the file,
    // so callers can compare it with what the delegate reports.
    static juce::File put (const juce::File& folder, const juce::String& relative, int bytes = 10)
    {
        const auto file = folder.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        juce::MemoryBlock data ((size_t) bytes, true);
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }

    // Builds a browser with no asset archive, wires it to the shared recorder, and sizes it to 500
    // by 360, the same bounds the editor gives its browsers.
    std::unique_ptr<SlotFileBrowser> makeBrowser (bool saveMode)
    {
        auto browser = std::make_unique<SlotFileBrowser> (nullptr);
        browser->setup (&recorder, saveMode);
        browser->setSize (500, 360);
        return browser;
    }

    // Returns the first row in `column` whose file name matches `name`, or `nullptr` when that
    // column has not been built or holds no such row. Callers must check for `nullptr`.
    static VQDirectoryListButton* row (SlotFileBrowser& browser, int column, const juce::String& name)
    {
        auto* c = browser.getFileBrowser().tree.getColumn (column);
        for (int i = 0; c != nullptr && i < c->getNumRows(); ++i)
            if (c->getRow (i)->getPath().getFileName() == name)
                return c->getRow (i);
        return nullptr;
    }

    // A mouse-up at (5, 5) counts as the click. The pending refresh then runs at once, because a
    // click on a folder only queues the new column; without it, the two-column check after opening
    // `Kits` would still see one column.
    static void click (SlotFileBrowser& browser, int column, const juce::String& name)
    {
        auto* r = row (browser, column, name);
        ASSERT_NE (r, nullptr) << name;
        r->mouseUp (mouseEventAt (*r, { 5.0f, 5.0f }));
        browser.getFileBrowser().runPendingRefresh();
    }

    // For plain buttons and tabs no refresh is needed, so this overload only delivers the
    // mouse-up.
    static void click (juce::Component& c) { c.mouseUp (mouseEventAt (c, { 5.0f, 5.0f })); }

    // One recorder serves every browser a test makes, so calls from open-mode and save-mode
    // browsers land in the same lists.
    BrowserRecorder recorder;
};

// A dialog and its queue on a window-sized parent; the queue's delayed steps run by hand.
struct QueueOnDialog
{
    // The parent is 1024 by 575. Installing the scheduler on the queue holds back the queue's
    // delayed steps until `runAll`, so a test sees each alert before the next one appears.
    QueueOnDialog()
    {
        parent.setSize (1024, 575);
        dialog.attach (&parent, {}, &queue, juce::Colour (0x7f000000u), juce::Colour (0xff202020u));
        scheduler.install (queue);
    }

    // Returns an empty string while no dialog is shown, so a test that expects no alert can
    // compare the title with nothing.
    juce::String title() const { return dialog.isShown() ? dialog.getTitle().getText() : juce::String(); }
    // Asserts that a dialog was open to answer, then releases the queued steps. These steps carry
    // out the answer and may show the next alert, such as an error after a confirmed delete.
    void answer (int option)
    {
        ASSERT_TRUE (answerDialog (dialog, option));
        scheduler.runAll();
    }

    // Members are built in declaration order, and `queue` takes a reference to `dialog`, so
    // `dialog` must stay declared before `queue`.
    juce::Component parent;
    VQDialog dialog;
    VQAlertQueue queue { dialog };
    ManualScheduler scheduler;
};
}

// Sizes use powers of 1000 and truncate. For example 999999 bytes shows as "999 kB" rather than "1
// MB", and 5300000000 bytes shows as "5 GB".
TEST (SlotFileBrowserTexts, SizesNamesAndExtensions)
{
    const std::pair<juce::int64, const char*> sizes[] {
        { 0, "0 b" }, { 999, "999 b" }, { 1000, "1 kB" }, { 999999, "999 kB" }, { 1000000, "1 MB" },
        { 999999999, "999 MB" }, { 1000000000, "1 GB" }, { 5300000000, "5 GB" },
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ (LookAndFeelFB::sizeText (bytes), text) << bytes;

    // An existing ".slot" ending is kept in any letter case. Any other ending, including
    // ".slot.bak" or ".wav", gets ".slot" appended after it.
    const std::pair<const char*, const char*> extensions[] {
        { "/u/x", "/u/x.slot" }, { "/u/x.slot", "/u/x.slot" }, { "/u/x.SLOT", "/u/x.SLOT" },
        { "/u/x.Slot", "/u/x.Slot" }, { "/u/x.slot.bak", "/u/x.slot.bak.slot" }, { "/u/x.wav", "/u/x.wav.slot" },
    };
    for (const auto& [path, expected] : extensions)
        EXPECT_EQ (SlotFileOperations::withSlotExtension (path), expected) << path;

    // Only a final ".slot" is dropped from the shown name. The dot in "Big.Kick" and the dot in
    // the folder "/u.d" stay, and a folder shows under its own name.
    const std::pair<const char*, const char*> shown[] {
        { "/u/Kick.slot", "Kick" }, { "/u/Big.Kick.slot", "Big.Kick" }, { "/u/Kits", "Kits" }, { "/u.d/Kick", "Kick" },
    };
    for (const auto& [path, expected] : shown)
        EXPECT_EQ (LookAndFeelFB::shownName (juce::File (path)), expected) << path;
}

// A bar whose thumb covers the whole range must paint nothing at all, while a bar with hidden rows
// must leave visible pixels.
TEST (SlotFileBrowserLook, AScrollBarShowsOnlyWhenThereIsSomethingToScroll)
{
    LookAndFeelFB look (nullptr);
    juce::ScrollBar bar (true);
    // Fixes the range at 0 to 100, draws the thumb at a length in proportion to `visible`, and
    // counts the pixels with any alpha. For example, 40 gives a thumb 32 of the 80 pixels long.
    const auto painted = [&] (double visible)
    {
        bar.setRangeLimits (0.0, 100.0);
        bar.setCurrentRange (0.0, visible);
        juce::Image image (juce::Image::ARGB, 8, 80, true);
        juce::Graphics g (image);
        look.drawScrollbar (g, bar, 0, 0, 8, 80, true, 0, (int) (80.0 * visible / 100.0), false, false);
        int n = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 8; ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (painted (100.0), 0) << "every row in view";
    EXPECT_GT (painted (40.0), 0) << "rows out of view";
}

// Typed names and names pre-filled from foreign slot files: whatever the text, a save lands in
// the user folder or is refused.
TEST_F (SlotFolders, HostileNamesNeverWriteOutsideTheUserFolder)
{
    const auto users = userFolder();
    ASSERT_TRUE (users.createDirectory());
    // This is the parent of the user folder, where a name like "../x" would end up if it were
    // followed.
    const auto outside = users.getParentDirectory();
    // A slot with no manager behind it is enough to write a slot file.
    SlotRecord slot (0, nullptr, nullptr);

    for (auto* typed : { "../x", "/tmp/x", "a/b", "..", "../../x.slot", "~/x", "~root", "\\..\\x", "Kick" })
    {
        // The browser's side: the typed text names a child of the chosen folder.
        const auto target = SlotFileOperations::saveTarget (users, typed);
        // The owner's side: extension rule and folder check, then the write.
        const auto file = SlotFileOperations::checkedSaveFile (target.getFullPathName(), users);
        // An empty `juce::File` means the name was refused. Only accepted targets are written, and
        // each one must be inside the user folder.
        if (file != juce::File())
        {
            EXPECT_TRUE (file.isAChildOf (users)) << typed << " -> " << file.getFullPathName();
            EXPECT_TRUE (slot.saveSlotFile (file, SlotPathUser, true)) << typed;
        }
        // These checks run after every name, so a write that escaped the folder is reported
        // against the name that caused it.
        EXPECT_FALSE (outside.getChildFile ("x.slot").exists()) << typed;
        EXPECT_FALSE (juce::File ("/tmp/x.slot").exists()) << typed;

        // A slot named so by a foreign slot file: the name field is pre-filled with this.
        const auto prefilled = SlotRecord::userSlotFileFor (typed);
        // Whatever name a foreign file carries, the name field is pre-filled with a file directly
        // in the user folder, never in a subfolder or above it.
        EXPECT_EQ (prefilled.getParentDirectory(), users) << typed << " -> " << prefilled.getFullPathName();
    }
    // "Kick" is saved as "Kick.slot". "a/b" is saved as "ab.slot", because the separator is
    // removed rather than treated as a folder.
    EXPECT_TRUE (users.getChildFile ("Kick.slot").existsAsFile());
    EXPECT_TRUE (users.getChildFile ("ab.slot").existsAsFile()) << "separators are dropped, not followed";
    // ".." has nothing usable left once cleaned, so the fallback name is used.
    EXPECT_EQ (SlotRecord::userSlotFileFor ("..").getFileName(), "Unnamed.slot");

    // Paths handed straight to the owner are checked the same way.
    for (auto path : { juce::String ("/tmp/x"), users.getFullPathName() + "/../x", juce::String ("relative/x"),
                       juce::String(), users.getFullPathName() })
        EXPECT_EQ (SlotFileOperations::checkedSaveFile (path, users), juce::File()) << path;
    // A nested path inside the user folder is accepted and gets the extension, so "Kits/Hat"
    // becomes "Kits/Hat.slot".
    EXPECT_EQ (SlotFileOperations::checkedSaveFile (users.getFullPathName() + "/Kits/Hat", users),
               users.getChildFile ("Kits/Hat.slot"));
}

// Building a browser creates the user folder. The factory tab starts on and its folder is the tree
// root.
TEST_F (SlotFolders, MissingUserFolderIsCreatedAndTabsAreRadioButtons)
{
    // `SetUp` has deleted the folder, so this guards the premise that construction is what creates
    // it.
    ASSERT_FALSE (userFolder().exists());
    auto browser = makeBrowser (false);
    EXPECT_TRUE (userFolder().isDirectory());
    EXPECT_TRUE (browser->isFactoryTabOn());
    EXPECT_EQ (browser->getFileBrowser().tree.root, factoryFolder().getFullPathName());

    // Each step clicks a tab and gives the tab state expected afterwards. Clicking the active tab
    // again must keep it on and still be reported, so the expected list grows on every step.
    struct Step { VQSwitchButton* tab; bool factoryOn; };
    const Step steps[] {
        { &browser->getUserTab(), false },
        { &browser->getUserTab(), false }, // the active tab stays on, and is still reported
        { &browser->getFactoryTab(), true },
        { &browser->getFactoryTab(), true },
    };
    // The delegate reports 1 for the factory tab and 0 for the user tab.
    std::vector<int> expectedTabs;
    for (const auto& step : steps)
    {
        click (*step.tab);
        expectedTabs.push_back (step.factoryOn ? 1 : 0);
        EXPECT_EQ (browser->getFactoryTab().on, step.factoryOn);
        EXPECT_EQ (browser->getUserTab().on, ! step.factoryOn);
        EXPECT_EQ (browser->getFileBrowser().tree.root, (step.factoryOn ? factoryFolder() : userFolder()).getFullPathName());
        // Switching root throws away any opened subfolder columns, leaving one.
        EXPECT_EQ (browser->getFileBrowser().tree.getNumColumns(), 1) << "a new root replaces the old columns";
    }
    EXPECT_EQ (recorder.tabs, expectedTabs);

    // Setting the tab in code changes it silently, so the recorded list keeps its earlier length.
    browser->setTab (false);
    EXPECT_FALSE (browser->isFactoryTabOn());
    EXPECT_EQ (recorder.tabs.size(), expectedTabs.size()) << "setTab does not report";
}

// Row delete buttons appear only in open mode with the user tab on, and only on files, never on
// folders.
TEST_F (SlotFolders, DeleteControlsOnlyOnUserFilesInOpenMode)
{
    // Each folder gets one file and one subfolder, so each root column has exactly two rows.
    put (factoryFolder(), "Kick.slot");
    put (factoryFolder(), "Kits/Tom.slot");
    const auto userKick = put (userFolder(), "Mine.slot");
    put (userFolder(), "Kits/Hat.slot");

    auto open = makeBrowser (false);
    auto save = makeBrowser (true);
    // The cases are the open browser on the factory tab, the open browser on the user tab, and the
    // save browser.
    const struct { SlotFileBrowser* browser; bool factory; bool fileControl; } cases[] {
        { open.get(), true, false }, { open.get(), false, true }, { save.get(), false, false },
    };
    for (const auto& c : cases)
    {
        // A save browser keeps the tab its setup gave it. Only the open browser is switched.
        if (! c.browser->isSaveMode())
            c.browser->setTab (c.factory);
        EXPECT_EQ (c.browser->canDeleteFiles(), c.fileControl);
        auto* column = c.browser->getFileBrowser().tree.getColumn (0);
        ASSERT_NE (column, nullptr);
        ASSERT_EQ (column->getNumRows(), 2);
        for (int i = 0; i < column->getNumRows(); ++i)
        {
            auto* r = column->getRow (i);
            // A row has a button exactly when deleting is allowed and the row is a file.
            EXPECT_EQ (r->hasRowButton(), c.fileControl && ! r->getPath().isDirectory()) << r->getPath().getFullPathName();
        }
    }

    // The second case left the open browser on the user tab, which is why `Mine.slot` is in column
    // 0.
    auto* mine = row (*open, 0, "Mine.slot");
    ASSERT_NE (mine, nullptr);
    // The button only hands the file to the delegate; deleting and asking the user are the owner's
    // job.
    mine->getRowButton()->onClick();
    ASSERT_EQ (recorder.deletes.size(), 1);
    EXPECT_EQ (recorder.deletes[0], userKick);
}

// In open mode, a click on a file reports it once, a click on the same file again reports nothing,
// and a folder click only opens a column.
TEST_F (SlotFolders, ChoosingFilesInOpenMode)
{
    const auto factoryKick = put (factoryFolder(), "Kick.slot");
    put (factoryFolder(), "Kits/Tom.slot");
    const auto userHat = put (userFolder(), "Hat.slot");
    auto browser = makeBrowser (false);

    click (*browser, 0, "Kick.slot");
    click (*browser, 0, "Kick.slot"); // the same file again: no second load
    click (*browser, 0, "Kits");      // a folder only opens
    // The repeated click on `Kick.slot` and the click on `Kits` added nothing, so exactly one pick
    // is recorded.
    ASSERT_EQ (recorder.chosen.size(), 1u);
    EXPECT_EQ (recorder.chosen[0], std::make_pair (factoryKick.getFullPathName(), 0));
    EXPECT_EQ (browser->getSelectedPath(), factoryKick.getFullPathName());
    // Opening `Kits` added a second column next to the root.
    EXPECT_EQ (browser->getFileBrowser().tree.getNumColumns(), 2);

    browser->setTab (false);
    click (*browser, 0, "Hat.slot");
    ASSERT_EQ (recorder.chosen.size(), 2u);
    // A file from the user tab is reported with kind 1.
    EXPECT_EQ (recorder.chosen[1], std::make_pair (userHat.getFullPathName(), 1));

    // With no file selected, the selected path falls back to the root of the active tab.
    browser->clearFileSelection();
    EXPECT_EQ (browser->getSelectedPath(), userFolder().getFullPathName());

    click (browser->getImportButton());
    EXPECT_EQ (recorder.imports, 1);
}

// In save mode, the name field and the current selection together decide the path handed to the
// delegate's export.
TEST_F (SlotFolders, SaveModeNameFieldAndTarget)
{
    const auto old = put (userFolder(), "Kits/Old.slot");
    auto browser = makeBrowser (true);
    auto& field = browser->getNameField();

    // Selecting a path that does not exist fails and leaves the default name in the field.
    EXPECT_FALSE (browser->selectPath (userFolder().getChildFile ("gone.slot").getFullPathName()));
    EXPECT_EQ (field.getText(), "Unnamed.slot");

    // Change messages of a text field arrive through the message loop; tests deliver them.
    const auto type = [&] (const juce::String& text)
    {
        field.setText (text, false);
        browser->textEditorTextChanged (field);
    };
    // An empty name makes the save button inactive, and clicking it then exports nothing.
    type ("");
    EXPECT_FALSE (browser->getSaveButton().active);
    click (browser->getSaveButton());
    EXPECT_TRUE (recorder.exported.isEmpty());

    type ("Kick");
    EXPECT_TRUE (browser->getSaveButton().active);
    // Nothing is selected yet, so this export targets the root folder: "Kick" in the user folder.
    browser->saveClicked();
    // With `Kits` open and selected, the next export uses that folder.
    click (*browser, 0, "Kits");
    browser->saveClicked();
    // Clicking a file copies its name, extension included, into the field, and the export then
    // targets that exact file.
    click (*browser, 1, "Old.slot");
    EXPECT_EQ (field.getText(), "Old.slot");
    browser->saveClicked();
    // This fourth export is expected to arrive as an empty string, which the owner refuses.
    type ("../Up");
    browser->saveClicked();

    // The typed name is the file name (no extension added), in the folder of the selection,
    // else the root; a name with nothing legal left is passed on empty, for the owner to refuse.
    const juce::StringArray expected {
        userFolder().getChildFile ("Kick").getFullPathName(),
        userFolder().getChildFile ("Kits/Kick").getFullPathName(),
        old.getFullPathName(),
        juce::String(),
    };
    EXPECT_EQ (recorder.exported, expected);
    // A save browser never reports picks, even when a file row is clicked.
    EXPECT_TRUE (recorder.chosen.empty());
}

// The delete control takes its width from the name and size: the size text of a user slot file
// ends 24 pixels further left.
TEST_F (SlotFolders, EntryLeavesRoomForTheDeleteControl)
{
    const auto file = put (userFolder(), "Kick.slot", 4321);
    auto browser = makeBrowser (false);
    // Draws one entry into a 300 by 24 image and returns the rightmost column that holds a pixel
    // with alpha above 128, or -1 if there is none. `setTab` takes "factory on", so the flag is
    // inverted here.
    auto rightmostInk = [&] (bool userTab)
    {
        browser->setTab (! userTab);
        juce::Image image (juce::Image::ARGB, 300, 24, true);
        {
            juce::Graphics g (image);
            browser->getLook().drawDirectoryListEntry (g, file, false, 300, 24);
        }
        for (int x = 299; x >= 0; --x)
            for (int y = 0; y < 24; ++y)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                    return x;
        return -1;
    };
    // The factory tab gives the wide layout with no delete control; the user tab gives the narrow
    // one.
    const int wide = rightmostInk (false), narrow = rightmostInk (true);
    EXPECT_GT (wide, 280);
    // A tolerance of 2 pixels allows for anti-aliasing at the edge of the text.
    EXPECT_NEAR (wide - narrow, 24, 2);
}

// Operations behind the owners' delegates.
TEST_F (SlotFolders, OverwriteAsksAndCancelKeepsFileNameAndBrowser)
{
    VQWaveformManager store (nullptr, nullptr, 2);
    store.init();
    auto* slot = store.getSlot (1);
    // The slot gets a different name so that renaming after a save can be seen.
    slot->setName ("Snare");
    // The existing file is only 3 bytes, so a real rewrite shows up as growth in size.
    const auto existing = put (userFolder(), "Kick.slot", 3);
    QueueOnDialog alerts;
    int hides = 0;
    juce::StringArray saved;
    // `hides` counts how often the browser is told to close, and `saved` collects the names
    // reported after a successful write.
    const auto save = [&] (const juce::String& path)
    {
        SlotFileOperations::exportSlot (nullptr, 0, store, 1, path, userFolder(), alerts.queue, nullptr, [&] { ++hides; },
                                        [&] (const juce::String& name) { saved.add (name); });
    };

    // The path has no extension, but it still resolves to the existing "Kick.slot", so the
    // overwrite question appears.
    save (userFolder().getChildFile ("Kick").getFullPathName());
    EXPECT_EQ (alerts.title(), "File exist");
    // Option 1 cancels: the size, the name and the hide count are all unchanged.
    alerts.answer (1);
    EXPECT_EQ (existing.getSize(), 3);
    EXPECT_EQ (slot->name, "Snare");
    EXPECT_EQ (hides, 0);

    save (userFolder().getChildFile ("Kick.slot").getFullPathName());
    // Option 0 replaces the file. The slot then takes the file's name without its extension and
    // becomes bound to the user path of that file.
    alerts.answer (0);
    EXPECT_GT (existing.getSize(), 3) << "replaced";
    EXPECT_EQ (slot->name, "Kick");
    EXPECT_EQ (slot->pathType, SlotPathUser);
    EXPECT_EQ (slot->path, existing.getFullPathName());
    EXPECT_EQ (hides, 1);

    // A new name saves at once, creating the folder it names.
    save (userFolder().getChildFile ("Kits/Clap").getFullPathName());
    EXPECT_TRUE (userFolder().getChildFile ("Kits/Clap.slot").existsAsFile());
    EXPECT_EQ (hides, 2);
    EXPECT_EQ (saved, juce::StringArray ({ "Kick", "Clap" }));

    // A refused name and a failed write are alerted; the browser stays open and nothing changes.
    const auto blocker = put (userFolder(), "Blocked.slot/inside", 1).getParentDirectory();
    // An empty path is refused before anything is written, with the same alert a failed write
    // gets.
    save ({});
    EXPECT_EQ (alerts.title(), "Slot not saved");
    alerts.answer (0);
    save (blocker.getFullPathName()); // a folder of that name is not a file to overwrite
    EXPECT_EQ (alerts.title(), "Slot not saved");
    alerts.answer (0);
    // The folder and its contents survive, and the slot keeps its last name, "Clap".
    EXPECT_TRUE (blocker.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (slot->name, "Clap");
    EXPECT_EQ (hides, 2);
}

// A delete is asked first. It does nothing when the owner has gone, and any failure, including a
// file removed meanwhile, is reported with an error alert.
TEST_F (SlotFolders, DeleteAsksAndAlertsFailures)
{
    QueueOnDialog alerts;
    int refreshed = 0;
    // `alive` reports whether the owner still exists when the answer arrives; `refreshed` counts
    // the refreshes that run after a successful delete.
    const auto del = [&] (const juce::File& file, bool alive = true)
    {
        SlotFileOperations::askAndDelete (alerts.queue, file, [alive] { return alive; }, [&] { ++refreshed; });
    };

    const auto kick = put (userFolder(), "Kick.slot");
    del (kick);
    EXPECT_EQ (alerts.title(), "Delete slot");
    // Option 1 declines, so the file stays.
    alerts.answer (1);
    EXPECT_TRUE (kick.existsAsFile());

    // The question is still shown, but when the answer arrives the owner reports that it is gone,
    // so nothing is deleted.
    del (kick, false);
    alerts.answer (0);
    EXPECT_TRUE (kick.existsAsFile()) << "an answer after the owner went does nothing";

    del (kick);
    alerts.answer (0);
    EXPECT_FALSE (kick.exists());
    // Only the successful delete triggered a refresh, and no further dialog followed it.
    EXPECT_EQ (refreshed, 1);
    EXPECT_FALSE (alerts.dialog.isShown());

    // Removed by another program between the question and the answer; not a slot file; a folder.
    const auto gone = put (userFolder(), "Gone.slot");
    const auto notSlot = put (userFolder(), "notes.txt");
    const auto folder = put (userFolder(), "Kits/x.slot").getParentDirectory();
    // For each file the first answer confirms, an error alert then appears, and the second answer
    // dismisses it.
    for (const auto& file : { gone, notSlot, folder })
    {
        del (file);
        // Removing the file after the question has been asked reproduces another program deleting
        // it first.
        if (file == gone)
            gone.deleteFile();
        alerts.answer (0);
        EXPECT_EQ (alerts.title(), "Error") << file.getFileName();
        EXPECT_TRUE (alerts.dialog.getMessage().getText().contains ("Unable to delete file.")) << file.getFileName();
        alerts.answer (0);
    }
    // A file that is not a slot file, and a folder, are both left in place, and no refresh follows
    // any of the failures.
    EXPECT_TRUE (notSlot.existsAsFile());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (refreshed, 1);
}

namespace
{
// An editor fixture with its own folder, `slot-import`, under the temporary data root, for waves
// and slot files.
class SlotImport : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        folder = TempDataRoot::root().getChildFile ("slot-import");
        folder.createDirectory();
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};
}

TEST_F (SlotImport, ChosenSlotFileWinsAndAudioFillsTheSlot)
{
    auto editor = makeEditor();
    auto& store = processor->getWaveformManager();
    auto* slot = store.getSlot (3);
    auto& dialog = *editor->getDialog();

    // The empty slot makes a slot file to pick.
    const auto slotFile = folder.getChildFile ("Tom.slot");
    // The slot is still empty here, so this writes a slot file with no samples, which is then
    // offered as a pick.
    ASSERT_TRUE (slot->saveSlotFile (slotFile, SlotPathAbsolute, true));
    const auto wave = writeDcWave (folder, 4410);
    const auto junk = folder.getChildFile ("junk.wav");
    junk.replaceWithText ("not audio");

    juce::StringArray opened;
    // Imports into slot 3 under the current kit stamp and releases queued steps, so any alert or
    // load has happened before the checks.
    const auto import = [&] (juce::StringArray paths)
    {
        SlotFileOperations::importIntoSlot (*editor, kitStamp (editor.get()), store, 3, paths, [&] (const juce::String& p) { opened.add (p); });
        scheduler.runAll();
    };

    import ({ wave.getFullPathName(), slotFile.getFullPathName(), wave.getFullPathName() });
    EXPECT_EQ (opened, juce::StringArray (slotFile.getFullPathName()));
    EXPECT_FALSE (slot->hasSamples());

    import ({ wave.getFullPathName(), junk.getFullPathName() });
    EXPECT_EQ (slot->samples.size(), 1);
    EXPECT_EQ (slot->name, "dc-4410");

    // Nothing readable: the slot keeps what it had.
    import ({ junk.getFullPathName() });
    EXPECT_EQ (shownTitle (dialog), "Import file issue");
    EXPECT_EQ (slot->samples.size(), 1);
    answerDialog (dialog, 0);
    scheduler.runAll();

    // Longer than a slot keeps: cut, kept and said so.
    const auto longWave = writeDcWave (folder, 31 * 44100);
    import ({ longWave.getFullPathName() });
    EXPECT_EQ (slot->samples.size(), 1);
    EXPECT_EQ (slot->samples[0]->name, longWave.getFileName());
    EXPECT_EQ (shownTitle (dialog), "Truncated");
}

// Loading a picked slot file into another slot either fills it and binds it to the file, or
// refuses it with an alert and leaves the slot unbound.
TEST_F (SlotImport, PickedSlotFileLoadsIntoTheSlot)
{
    auto editor = makeEditor();
    auto* slot = processor->getWaveformManager().getSlot (2);
    ASSERT_TRUE (loadDcSample (*processor, folder, 2, 40));
    const auto file = folder.getChildFile ("Two.slot");
    ASSERT_TRUE (slot->saveSlotFile (file, SlotPathAbsolute, true));

    auto* other = processor->getWaveformManager().getSlot (5);
    using SlotFileOperations::Pick;
    // Loads into slot 5. The `1` passed here becomes the slot's `pathType`, as the final check
    // shows.
    const auto pick = [&] (const juce::File& picked)
    {
        return SlotFileOperations::loadIntoSlot (editor.get(), kitStamp (editor.get()), processor->getWaveformManager(), 5,
                                                 picked.getFullPathName(), 1, *editor->getAlerts());
    };
    // A missing file is refused, raises an alert, and binds nothing.
    EXPECT_EQ (pick (folder.getChildFile ("missing.slot")), Pick::refused);
    EXPECT_EQ (shownTitle (*editor->getDialog()), "Import file issue");
    EXPECT_TRUE (other->path.isEmpty());

    // A named pipe where the file should be opens as no slot file: refused the same way, at
    // once, not taken for a file of a newer version.
    const auto notAFile = folder.getChildFile ("Pipe.slot");
    // Makes a named pipe readable only by its owner. Opening it must be treated as "no slot file"
    // at once.
    ASSERT_EQ (::mkfifo (notAFile.getFullPathName().toRawUTF8(), 0600), 0);
    // The earlier alert is dismissed first, so the title checked next belongs to this pick.
    answerDialog (*editor->getDialog(), 0);
    scheduler.runAll();
    EXPECT_EQ (pick (notAFile), Pick::refused);
    EXPECT_EQ (shownTitle (*editor->getDialog()), "Import file issue");
    EXPECT_TRUE (other->path.isEmpty());

    // One that ends inside its audio is refused the same way, not loaded as a silent sample.
    juce::MemoryBlock whole;
    ASSERT_TRUE (file.loadFileAsData (whole));
    const auto cut = folder.getChildFile ("Cut.slot");
    // Dropping the last 10 bytes cuts the file inside its audio data.
    ASSERT_TRUE (cut.replaceWithData (whole.getData(), whole.getSize() - 10));
    answerDialog (*editor->getDialog(), 0);
    scheduler.runAll();
    EXPECT_EQ (pick (cut), Pick::refused);
    EXPECT_EQ (shownTitle (*editor->getDialog()), "Import file issue");
    EXPECT_FALSE (other->hasSamples());
    EXPECT_TRUE (other->path.isEmpty());

    // The intact file loads: the slot takes one sample, the name without extension, the file's
    // path, and the path type passed in.
    EXPECT_EQ (pick (file), Pick::loaded);
    EXPECT_EQ (other->samples.size(), 1);
    EXPECT_EQ (other->name, "Two");
    EXPECT_EQ (other->path, file.getFullPathName());
    EXPECT_EQ (other->pathType, 1);
}

TEST_F (SlotImport, ChooserAnswersFillTheSlotAndCancelOnlyCloses)
{
    // Keeps the title, the patterns and the completion instead of showing a chooser, so the test
    // can answer later, after changing `alive`.
    struct Chooser : EditorFileChooser
    {
        void chooseFilesToOpen (const juce::String& t, const juce::String& p, std::function<void (const juce::StringArray&)> done) override
        {
            title = t;
            patterns = p;
            answer = std::move (done);
        }
        juce::String title, patterns;
        std::function<void (const juce::StringArray&)> answer;
    };
    auto editor = makeEditor();
    auto chooser = std::make_unique<Chooser>();
    auto& asked = *chooser;
    // Ownership moves to the editor, while `asked` keeps referring to the same chooser for setting
    // answers.
    editor->setFileChooser (std::move (chooser));
    auto& store = processor->getWaveformManager();
    const auto wave = writeDcWave (folder, 4410);

    int done = 0;
    bool alive = true;
    juce::StringArray opened;
    // Imports into slot 4. `done` counts completions and `opened` collects slot files handed on.
    const auto ask = [&]
    {
        SlotFileOperations::chooseAndImport (*editor, store, 4, [&] { return alive; },
                                             [&] (const juce::String& p) { opened.add (p); }, [&] { ++done; });
    };

    ask();
    EXPECT_EQ (asked.title, "Import");
    EXPECT_TRUE (asked.patterns.contains ("*.slot") && asked.patterns.contains ("*.wav"));
    // An empty answer is a cancel: the completion runs once and the slot stays empty.
    asked.answer ({});
    EXPECT_EQ (done, 1);
    EXPECT_FALSE (store.getSlot (4)->hasSamples());

    ask();
    asked.answer ({ wave.getFullPathName() });
    EXPECT_EQ (done, 2);
    EXPECT_EQ (store.getSlot (4)->samples.size(), 1);

    // The view is marked closed before the answer arrives, so the answer loads nothing and the
    // completion does not run.
    ask();
    alive = false;
    asked.answer ({ wave.getFullPathName(), wave.getFullPathName() });
    EXPECT_EQ (done, 2) << "an answer for a closed view does nothing";
    EXPECT_EQ (store.getSlot (4)->samples.size(), 1);
    EXPECT_TRUE (opened.isEmpty());
}

// A slot with samples opens the browser on the tab of its source, and only a factory source also
// preselects its file. An empty slot, or no slot, changes nothing.
TEST (SlotFileOperationsOpening, TabAndPickFollowWhereTheSlotCameFrom)
{
    SlotRecord slot (0, nullptr, nullptr);
    const struct { bool samples; int pathType; bool setTab, factoryTab; bool picked; } cases[] {
        { true, SlotPathFactory, true, true, true },
        { true, SlotPathUser, true, false, false },
        { true, SlotPathAbsolute, true, false, false },
        { false, SlotPathFactory, false, false, false },
    };
    for (const auto& c : cases)
    {
        // Samples are cleared before every case, so a case without samples really starts with an
        // empty slot.
        slot.samples.clear();
        if (c.samples)
            slot.samples.add (new SampleRecord());
        slot.pathType = c.pathType;
        slot.path = "/f/Kick.slot";
        const auto opening = SlotFileOperations::openingFor (&slot);
        EXPECT_EQ (opening.setTab, c.setTab) << c.pathType << c.samples;
        EXPECT_EQ (opening.factoryTab, c.factoryTab) << c.pathType << c.samples;
        EXPECT_EQ (opening.path, c.picked ? slot.path : juce::String()) << c.pathType << c.samples;
    }
    // With no slot there is no tab to set.
    EXPECT_FALSE (SlotFileOperations::openingFor (nullptr).setTab);
}

// The editor's own browser: the new-slot button opens it centred on the remembered tab, and a
// file picked in it fills the first free slot.
TEST_F (SlotImport, NewSlotButtonOpensTheEditorsBrowser)
{
    // Cleared before the editor is built, so the browser lists only the file saved below.
    userFolder().deleteRecursively();
    auto editor = makeEditor();
    auto& browser = editor->getSlotFileBrowser();
    auto& slots = processor->getWaveformManager();
    ASSERT_TRUE (loadDcSample (*processor, folder, 0, 40));
    const auto file = userFolder().getChildFile ("Mine.slot");
    ASSERT_TRUE (slots.getSlot (0)->saveSlotFile (file, SlotPathUser, true));

    // Tab 0 is the user tab, so the new-slot browser opens with the user tab on.
    editor->setBrowserTab (0);
    editor->getNewSlotButton().onClick (&editor->getNewSlotButton());
    ASSERT_TRUE (browser.isShown());
    // 262 and 107 are the offsets that centre a 500 by 360 box in 1024 by 575: (1024 − 500) / 2
    // and (575 − 360) / 2.
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (262, 107, 500, 360));
    EXPECT_TRUE (browser.newSlotMode);
    EXPECT_FALSE (browser.isFactoryTabOn());
    EXPECT_TRUE (writeSnapshot (*editor, "slot-browser-editor", 1.0f).existsAsFile());

    auto* column = browser.getFileBrowser().tree.getColumn (0);
    ASSERT_NE (column, nullptr);
    ASSERT_EQ (column->getNumRows(), 1);
    // Picking the only row closes the browser and fills slot 1, the first free slot, since slot 0
    // already holds a sample.
    column->getRow (0)->mouseUp (mouseEventAt (*column->getRow (0), { 5.0f, 5.0f }));
    EXPECT_FALSE (browser.isShown());
    EXPECT_EQ (slots.getSlot (1)->path, file.getFullPathName());
    EXPECT_EQ (slots.getSlot (1)->pathType, SlotPathUser);
    EXPECT_TRUE (slots.slotOrder.contains (1));

    // The fixture's teardown removes only its own folder, so the user folder is cleared here.
    userFolder().deleteRecursively();
}

// slot-browser.png: the open browser over the factory slots, for review.
TEST (SlotFileBrowserSnapshot, OpenModeOverTheFactorySlots)
{
    // The archive comes from the build and must be installed before the factory content and the
    // shared asset path can be used.
    ASSERT_TRUE (installAssetArchive (juce::File (TINDREL_BUILT_ASSET_ARCHIVE)));
    const auto product = PathProvider::getMakerFolder().getChildFile ("Tindrel");
    const auto built = installFactoryContent();
    ASSERT_TRUE (built.wasOk()) << built.getErrorMessage();
    const auto mine = product.getChildFile ("User Slots/Mine.slot");
    ASSERT_TRUE (mine.getParentDirectory().createDirectory());
    // The user file is a few text bytes; only its row is needed for the user-tab snapshot.
    ASSERT_TRUE (mine.replaceWithText ("x"));

    {
        AssetArchive archive (PathProvider::resolveSharedPath ("Tindrel", "appdata/Assets.vqa"));
        ASSERT_TRUE (archive.isOpen());
        BrowserRecorder recorder;
        juce::Component parent;
        parent.setSize (1024, 575);

        // This browser is built with the real asset archive, unlike `makeBrowser`, so the snapshot
        // shows its real artwork.
        SlotFileBrowser open (&archive);
        open.attach (&parent, {}, nullptr, juce::Colour (0x7f000000u), juce::Colour (0xff202020u));
        open.setup (&recorder, false);
        open.setBounds (262, 107, 500, 360);
        open.show();
        auto* column = open.getFileBrowser().tree.getColumn (0);
        ASSERT_NE (column, nullptr);
        // The factory root holds one row per factory drum.
        EXPECT_EQ (column->getNumRows(), factory::numDrums);
        open.selectPath (column->getRow (1)->getPath().getFullPathName());

        const auto shot = writeSnapshot (open, "slot-browser");
        ASSERT_TRUE (shot.existsAsFile());
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        // The snapshot is twice the browser's 500-pixel width, so the coordinates read below are
        // doubled.
        ASSERT_EQ (image.getWidth(), 1000);
        // The picked entry is lit green; the title is gold.
        const auto lit = image.getPixelAt (2 * 16 + 20, 2 * (40 + 24 + 12));
        EXPECT_GT (lit.getGreen(), lit.getBlue() + 20) << lit.toDisplayString (true);
        bool gold = false;
        // Looks in the top area for any pixel with red above 150 and blue below 140, and stops at
        // the first one.
        for (int x = 440; x < 560 && ! gold; ++x)
            for (int y = 20; y < 60 && ! gold; ++y)
                gold = image.getPixelAt (x, y).getRed() > 150 && image.getPixelAt (x, y).getBlue() < 140;
        EXPECT_TRUE (gold);

        open.setTab (false);
        ASSERT_TRUE (writeSnapshot (open, "slot-browser-user").existsAsFile());

        // A second browser in save mode, on the same parent and recorder, with a name typed in for
        // its snapshot.
        SlotFileBrowser save (&archive);
        save.attach (&parent, {}, nullptr, juce::Colour (0x7f000000u), juce::Colour (0xff202020u));
        save.setup (&recorder, true);
        save.setBounds (262, 107, 500, 360);
        save.show();
        save.setNameText ("Kick 2.slot");
        ASSERT_TRUE (writeSnapshot (save, "slot-browser-save").existsAsFile());
    }
}

namespace
{
// The slot manager's browsers in a real editor, over an empty kit and empty slot folders.
class SlotManagerFiles : public EmptyKitFixture
{
protected:
    // Fixture with a real editor over an empty kit; the name given to the base class names its
    // working data.
    SlotManagerFiles() : EmptyKitFixture ("slot-manager-files") {}

    // The folders are cleared before the base setup builds the editor, so the editor's browsers
    // start on empty folders.
    void SetUp() override
    {
        userFolder().deleteRecursively();
        factoryFolder().deleteRecursively();
        EmptyKitFixture::SetUp();
    }
    void TearDown() override
    {
        userFolder().deleteRecursively();
        factoryFolder().deleteRecursively();
        folder.deleteRecursively();
    }

    SlotManager& manager() { return editor->getSlotManager(); }
    SlotFileBrowser& openBrowser() { return *manager().getOpenBrowser(); }
    SlotFileBrowser& saveBrowser() { return *manager().getSaveBrowser(); }

    // Loads one more DC sample into slot `s`, updates the slot order, and refreshes the manager so
    // the card reflects it. Calling it twice on one slot adds a second sample.
    void useSlot (int s)
    {
        ASSERT_TRUE (loadDcSample (*processor, folder, s, 36 + s, 600));
        processor->getWaveformManager().refreshSlotOrder (s);
        manager().refresh (false, false, true);
    }

    // Asserts that an editor dialog is open, answers it, and releases the queued steps.
    void answer (int option)
    {
        ASSERT_TRUE (answerDialog (*editor->getDialog(), option));
        scheduler.runAll();
    }

    // Only the last column is searched, so the row must be in the folder opened most recently. The
    // call returns as soon as the click is delivered, and the test fails if no row has that name.
    static void clickRow (SlotFileBrowser& browser, const juce::String& name)
    {
        auto* column = browser.getFileBrowser().tree.getLastColumn();
        for (int i = 0; column != nullptr && i < column->getNumRows(); ++i)
            if (auto* row = column->getRow (i); row->getPath().getFileName() == name)
                return row->mouseUp (mouseEventAt (*row, { 5.0f, 5.0f }));
        FAIL() << "no row " << name;
    }
};
}

TEST_F (SlotManagerFiles, CardBrowserOpensWhereTheSlotCameFromAndLoadsThePick)
{
    useSlot (2);
    // The slot is saved first to the user folder and then to the factory kick. The last save is
    // what binds slot 2, so its browser opens on the factory tab with the kick selected.
    ASSERT_TRUE (slot (2).saveSlotFile (userFolder().getChildFile ("Mine.slot"), SlotPathUser, true));
    const auto kick = factoryFolder().getChildFile ("Kick.slot");
    ASSERT_TRUE (slot (2).saveSlotFile (kick, SlotPathFactory, true));
    useSlot (5);

    EXPECT_TRUE (manager().openSlotBrowser (2));
    ASSERT_TRUE (openBrowser().isShown());
    EXPECT_EQ (openBrowser().getBounds(), juce::Rectangle<int> (262, 107, 500, 360));
    EXPECT_FALSE (openBrowser().newSlotMode);
    EXPECT_TRUE (openBrowser().isFactoryTabOn());
    EXPECT_EQ (openBrowser().getSelectedPath(), kick.getFullPathName());
    openBrowser().hide();

    // Slot 5 was filled from a wave, not from a factory file, so its browser shows the user tab
    // with nothing selected.
    manager().openSlotBrowser (5);
    EXPECT_FALSE (openBrowser().isFactoryTabOn());
    EXPECT_TRUE (openBrowser().getSelectedPath().isEmpty());

    clickRow (openBrowser(), "Mine.slot");
    EXPECT_FALSE (openBrowser().isShown());
    EXPECT_EQ (slot (5).name, "Mine");
    EXPECT_EQ (slot (5).pathType, SlotPathUser);
    // The pick renames the slot and updates its card's title too.
    EXPECT_EQ (manager().getCard (5)->getTitle(), "Mine");

    // The tab the user picks is the one the editor's own browser opens on next.
    manager().openSlotBrowser (5);
    // Clicking a tab in a card's browser records it as the tab the editor's own browser opens on:
    // 1 for factory, 0 for user.
    for (const bool factory : { true, false })
    {
        auto& tab = factory ? openBrowser().getFactoryTab() : openBrowser().getUserTab();
        tab.mouseUp (mouseEventAt (tab, { 5.0f, 5.0f }));
        EXPECT_EQ (editor->getBrowserTab(), factory ? 1 : 0);
    }
}

// A pick that was refused leaves nothing picked: once the user has mended the file, picking the
// same file again in the browser opened again loads it (the browser took a click on the file it
// had picked last for no pick at all).
TEST_F (SlotManagerFiles, ARefusedPickCanBeRepeatedOnTheSameFile)
{
    useSlot (2);
    const auto file = userFolder().getChildFile ("Broken.slot");
    // Each entry opens a browser and returns it, and names the slot a successful load must fill.
    // The new-slot browser fills slot 0, the first free one; the card browser fills slot 5.
    const struct
    {
        const char* what;
        std::function<SlotFileBrowser&()> open;
        int target;
    } browsers[] {
        { "the new-slot browser",
          [&]() -> SlotFileBrowser&
          {
              editor->setBrowserTab (0);
              editor->openNewSlotBrowser();
              return editor->getSlotFileBrowser();
          },
          0 },
        { "a card's browser",
          [&]() -> SlotFileBrowser&
          {
              manager().openSlotBrowser (5);
              openBrowser().setTab (false);
              return openBrowser();
          },
          5 },
    };

    for (const auto& b : browsers)
    {
        SCOPED_TRACE (b.what);
        // Plain text in the file makes every pick of it fail.
        ASSERT_TRUE (file.replaceWithText ("not a slot file"));
        // Two refused picks in a row: the second must be refused and alerted too, not ignored as a
        // repeat of the first.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            clickRow (b.open(), file.getFileName());
            EXPECT_TRUE (editor->getDialog()->isShown()) << "attempt " << attempt << " was refused and said so";
            answer (0);
        }
        // Overwriting the file with slot 2's real contents mends it before the third pick.
        ASSERT_TRUE (slot (2).saveSlotFile (file, SlotPathUser, true));
        clickRow (b.open(), file.getFileName());
        EXPECT_FALSE (editor->getDialog()->isShown());
        EXPECT_TRUE (slot (b.target).hasSamples());
    }
}

// A name that cannot be used is replaced by "Unnamed.slot" in the save browser. A new file saves
// at once and renames the slot everywhere; an existing one asks first.
TEST_F (SlotManagerFiles, SaveOffersALegalNameAndAsksBeforeOverwriting)
{
    useSlot (1);
    // This name would lead out of the user folder.
    slot (1).setName ("../../evil"); // as a foreign slot file may name it
    manager().openSlotEdit (1);
    manager().getSlotEditView().saveButton.onClick (&manager().getSlotEditView().saveButton);
    ASSERT_TRUE (saveBrowser().isShown());
    EXPECT_EQ (saveBrowser().getNameText(), "Unnamed.slot");

    saveBrowser().setNameText ("Kick");
    // Nothing named "Kick.slot" exists yet, so the save happens without a question and the browser
    // closes.
    saveBrowser().saveClicked();
    const auto kick = userFolder().getChildFile ("Kick.slot");
    ASSERT_TRUE (kick.existsAsFile());
    EXPECT_FALSE (saveBrowser().isShown());
    EXPECT_EQ (slot (1).name, "Kick");
    EXPECT_EQ (manager().getCard (1)->getTitle(), "Kick");
    EXPECT_EQ (manager().getSlotEditView().nameLabel.getText(), "Kick");

    const auto firstSize = kick.getSize();
    // A second sample makes the rewritten file larger, so replacing it can be seen from its size.
    useSlot (1); // one more sample: the file would grow
    manager().saveSlotRequested (1);
    EXPECT_EQ (saveBrowser().getNameText(), "Kick.slot");
    saveBrowser().saveClicked();
    EXPECT_EQ (shownTitle(), "File exist");
    // Cancelling the overwrite keeps the save browser open and the file untouched.
    answer (1);
    EXPECT_TRUE (saveBrowser().isShown());
    EXPECT_EQ (kick.getSize(), firstSize);

    saveBrowser().saveClicked();
    answer (0);
    EXPECT_FALSE (saveBrowser().isShown());
    EXPECT_GT (kick.getSize(), firstSize);
}

TEST_F (SlotManagerFiles, DeleteAndImportThroughTheEditor)
{
    const auto gone = userFolder().getChildFile ("Gone.slot");
    ASSERT_TRUE (gone.replaceWithText ("x"));
    useSlot (0);
    manager().openSlotBrowser (0);
    auto* column = openBrowser().getFileBrowser().tree.getColumn (0);
    ASSERT_NE (column, nullptr);
    // Only "Gone.slot" is listed, because the fixture emptied the user folder.
    ASSERT_EQ (column->getNumRows(), 1);
    column->getRow (0)->getRowButton()->onClick();
    EXPECT_EQ (shownTitle(), "Delete slot");
    // The file is removed between the question and the answer, so confirming the delete fails.
    gone.deleteFile(); // another program was quicker
    answer (0);
    EXPECT_EQ (shownTitle(), "Error");
    EXPECT_TRUE (editor->getDialog()->getMessage().getText().contains ("Unable to delete file."));
    answer (0);

    // Answers with the stored paths as soon as it is asked, so an import completes inside the call
    // that started it.
    struct Chooser : EditorFileChooser
    {
        void chooseFilesToOpen (const juce::String&, const juce::String&, std::function<void (const juce::StringArray&)> done) override
        {
            done (paths);
        }
        juce::StringArray paths;
    };
    auto chooser = std::make_unique<Chooser>();
    chooser->paths.add (writeDcWave (folder, 2000).getFullPathName());
    editor->setFileChooser (std::move (chooser));
    // Importing through slot 6's browser closes the browser, fills the slot, puts the slot in the
    // order, and places its card on the manager.
    manager().openSlotBrowser (6);
    manager().importRequested();
    EXPECT_FALSE (openBrowser().isShown());
    EXPECT_EQ (slot (6).samples.size(), 1);
    EXPECT_TRUE (processor->getWaveformManager().slotOrder.contains (6));
    EXPECT_EQ (manager().getCard (6)->getParentComponent(), &manager());
}

TEST (SlotFileOperationsRefusal, MegabytesRoundAsAsked)
{
    // Values are bytes divided by 1,000,000 to one decimal, rounded up or down as asked. For
    // example, 412345678 gives 412.4 when rounding up and 412.3 when rounding down; 5 << 30 =
    // 5368709120 gives 5368.7; one byte rounds up to 0.1.
    const struct { uint64_t bytes; bool up; const char* expected; } cases[] {
        { 0, true, "0.0 MB" },
        { 1, true, "0.1 MB" },
        { 1, false, "0.0 MB" },
        { 100000, true, "0.1 MB" },
        { 412345678, true, "412.4 MB" },
        { 412345678, false, "412.3 MB" },
        { (uint64_t) 5 << 30, false, "5368.7 MB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SlotFileOperations::megabytesText (c.bytes, c.up), c.expected) << c.bytes << " " << c.up;
}

// Every way the editor reads a slot file into a slot, with a file that must not load: the whole
// kit stays as it was (the host state byte for byte, and the samples, file bindings, cards, order
// and triggers) and one alert names the reason and the file. Two paths replace a slot that holds
// samples, the others fill a free one, and a drop on a key that has a trigger replaces it only
// with a new slot. The files: a newer one, one over the sample memory left, and every damaged or
// foreign file of DamagedSlotFiles.h (zeros small and large, version words no slot file has, cuts
// inside each record, counts and lengths that lie, bytes after the end, a text file and a WAV).
// slot-refusal-*.png show the alerts.
TEST_F (SlotManagerFiles, ASlotFileThatDoesNotLoadLeavesTheKitAsItWasAndSaysWhy)
{
    // Two used slots, with slot 0 also saved as "Kick.slot", give the kit a state worth comparing.
    useSlot (0);
    useSlot (1);
    ASSERT_TRUE (slot (0).saveSlotFile (userFolder().getChildFile ("Kick.slot"), SlotPathUser, true));
    manager().refresh (false, false, true);
    auto& store = processor->getWaveformManager();

    // An intact file with audio enough to tell its size from what is left: a second of noise.
    juce::AudioBuffer<float> noise (2, 44100);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);
    const auto wave = folder.getChildFile ("noise.wav");
    ASSERT_TRUE (factory::writeWave (noise, wave).wasOk());
    SlotRecord source (0, nullptr, nullptr);
    auto sample = std::make_unique<SampleRecord>();
    int error = 0;
    ASSERT_TRUE (sample->importFile (juce::URL (wave), error, true, 0));
    // The payload must exceed the 0.1 MB of headroom allowed below, so the big file can never fit.
    const uint64_t needed = sample->header.payloadBytes;
    ASSERT_GT (needed, (uint64_t) 200000);
    source.samples.add (sample.release());
    const auto big = userFolder().getChildFile ("Big.slot");
    ASSERT_TRUE (source.saveSlotFile (big, SlotPathUser, true));

    // The damaged files are made from a written file of two samples with aux values, a mono one
    // and a stereo one, quiet enough (-46 dBFS) for its 24-bit widths all to fit 16 bits.
    SlotRecord pair (0, nullptr, nullptr);
    pair.name = "Pair";
    for (int k = 0; k < 2; ++k)
    {
        auto* r = pair.samples.add (new SampleRecord());
        ASSERT_TRUE (r->importFile (juce::URL (writeDcWave (folder, 700 + 300 * k, 1 + k, k == 0 ? 0.5f : 0.005f)), error, true, 0));
        r->auxValues = { 3, 1, 4 };
    }
    juce::MemoryOutputStream pairBytes;
    pair.writeSlotFile (pairBytes);
    juce::MemoryBlock waveBytes;
    ASSERT_TRUE (wave.loadFileAsData (waveBytes));
    const auto* p = static_cast<const uint8_t*> (pairBytes.getData());
    const auto* w = static_cast<const uint8_t*> (waveBytes.getData());
    // Builds the damaged variants from the pair file's bytes and the noise wave's bytes.
    const auto damaged = damagedSlotFiles ({ p, p + pairBytes.getDataSize() }, { w, w + waveBytes.getSize() });
    ASSERT_GE (damaged.size(), 53u);

    // The needed size is rounded up and the 0.1 MB left matches the headroom set below, so the
    // whole expected text is known in advance.
    const auto overBudgetMessage = "The slot file needs " + SlotFileOperations::megabytesText (needed, true)
                                   + " of sample memory, but only 0.1 MB are left.";
    struct Kind { std::string what; juce::File file; bool shrinkBudget; const char* title; juce::String message; };
    // The first kind is the intact big file with the budget shrunk; every damaged variant after it
    // keeps the normal budget.
    std::vector<Kind> kinds { { "over budget", big, true, "Import file issue", overBudgetMessage } };
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        const auto& d = damaged[i];
        const auto file = userFolder().getChildFile ("Damaged " + juce::String ((int) i + 10) + ".slot");
        ASSERT_TRUE (file.replaceWithData (d.bytes.data(), d.bytes.size()));
        // Each kind of fault has its own expected title and message.
        switch (d.fault)
        {
            case SlotFileFault::newer:
                kinds.push_back ({ d.what, file, false, "Version mismatch",
                                   "The slot file has a higher version number than supported. Update the plugin to resolve." });
                break;
            case SlotFileFault::damaged:
                kinds.push_back ({ d.what, file, false, "Import file issue", "The slot file is damaged: it is cut short or corrupt." });
                break;
            case SlotFileFault::foreign:
                kinds.push_back ({ d.what, file, false, "Import file issue", "The file is not a Tindrel slot file, or it is damaged." });
                break;
        }
    }

    struct Chooser : EditorFileChooser
    {
        void chooseFilesToOpen (const juce::String&, const juce::String&, std::function<void (const juce::StringArray&)> done) override
        {
            done (paths);
        }
        juce::StringArray paths;
    };
    auto owned = std::make_unique<Chooser>();
    auto& chooser = *owned;
    editor->setFileChooser (std::move (owned));

    // Returns a text form of the whole kit: each slot's name, path, type, sample ids and silent
    // flags, and whether its card is on the strip, then the order, the triggers, and a hash of the
    // host state. Equal text before and after means nothing changed.
    const auto describeKit = [&]
    {
        juce::String text;
        for (int s = 0; s < store.getNumSlots(); ++s)
        {
            text << s << ": " << slot (s).name << " | " << slot (s).path << " | " << slot (s).pathType << " |";
            for (auto* r : slot (s).samples)
                text << " " << juce::String (r->id) << (r->hasAudio() ? "" : " (silent)");
            if (auto* card = manager().getCard (s); card != nullptr && card->getParentComponent() == &manager())
                text << " | on the strip";
            text << "\n";
        }
        text << "order:";
        for (const auto s : store.slotOrder)
            text << " " << s;
        text << "\ntriggers: " << (int) processor->getTriggerMap().getTriggers().size();
        for (const auto& t : processor->getTriggerMap().getTriggers())
            text << " " << t.id << "@" << t.lowNote << ">" << t.slot;
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        // The host state is turned into hex and then hashed, so a change of any byte changes this
        // line.
        text << "\nhost state: " << juce::String::toHexString (state.getData(), (int) state.getSize(), 0).hashCode64();
        return text.toStdString();
    };

    // Only the first two routes replace slot 0; the rest look for a free slot.
    enum Target { replacesSlot0, fillsAFreeSlot };
    const struct { const char* path; Target target; std::function<void (const juce::File&)> open; } paths[] {
        { "card browser", replacesSlot0, [&] (const juce::File& f)
          {
              manager().openSlotBrowser (0);
              clickRow (openBrowser(), f.getFileName());
          } },
        { "card import", replacesSlot0, [&] (const juce::File& f)
          {
              chooser.paths = { f.getFullPathName() };
              manager().openSlotBrowser (0);
              manager().importRequested();
          } },
        { "new-slot browser", fillsAFreeSlot, [&] (const juce::File& f)
          {
              editor->setBrowserTab (0);
              editor->getNewSlotButton().onClick (&editor->getNewSlotButton());
              clickRow (editor->getSlotFileBrowser(), f.getFileName());
          } },
        { "new-slot import", fillsAFreeSlot, [&] (const juce::File& f)
          {
              chooser.paths = { f.getFullPathName() };
              editor->importRequested();
          } },
        { "drop on the strip", fillsAFreeSlot, [&] (const juce::File& f)
          { editor->getSlotStrip().filesDropped ({ f.getFullPathName() }, 10, 10); } },
        { "drop on a free key", fillsAFreeSlot, [&] (const juce::File& f)
          {
              auto& router = editor->getMidiRouter();
              const auto at = router.getNoteCentre (60).roundToInt();
              router.filesDropped ({ f.getFullPathName() }, at.x, at.y);
          } },
        { "drop on the kick's key, replacing its trigger", fillsAFreeSlot, [&] (const juce::File& f)
          {
              auto& router = editor->getMidiRouter();
              const auto at = router.getNoteCentre (36).roundToInt();
              router.filesDropped ({ f.getFullPathName() }, at.x, at.y);
              // The drop first asks whether to replace the kick's trigger. Option 0 accepts, and
              // only then does the file's refusal follow.
              EXPECT_EQ (shownTitle(), "Replace trigger");
              answer (0);
          } },
    };

    const auto before = describeKit();
    for (const auto& route : paths)
    {
        for (const auto& k : kinds)
        {
            SCOPED_TRACE (std::string (route.path) + ", " + k.what);
            // The slot's own audio makes way for the file's, so what is left counts it as free.
            uint64_t leaving = 0;
            if (route.target == replacesSlot0)
                for (auto* r : slot (0).samples)
                    leaving += r->hasAudio() ? r->header.payloadBytes : 0;
            if (k.shrinkBudget)
                store.budgetBytes = store.storedBytes() - leaving + 100000;

            route.open (k.file);
            // The normal budget is restored right after the attempt, so the next kind and the
            // final loads run with the usual limit.
            store.budgetBytes = StoreBudget::perInstanceBytes;

            EXPECT_EQ (describeKit(), before);
            EXPECT_EQ (shownTitle(), k.title);
            // The message is followed by a blank line and the file's name.
            EXPECT_EQ (editor->getDialog()->getMessage().getText(), k.message + "\n\n" + k.file.getFileName());
            // Snapshots are written only on the first route and only for the four kinds named
            // here.
            if (&route == &paths[0] && (&k == &kinds[0] || k.what == "64 zero bytes" || k.what == "version 2" || k.what == "1 byte short"))
                writeSnapshot (*editor, "slot-refusal-" + juce::String (k.what).replaceCharacter (' ', '-'));
            answer (0);
            // After a single answer no dialog remains, which shows there was only one alert.
            EXPECT_FALSE (editor->getDialog()->isShown()) << "one alert, with the reason";
        }
    }

    // The intact files still load through the same paths once the memory is there.
    manager().openSlotBrowser (0);
    clickRow (openBrowser(), big.getFileName());
    EXPECT_EQ (slot (0).name, "Big");
    EXPECT_EQ (slot (0).path, big.getFullPathName());
    EXPECT_FALSE (editor->getDialog()->isShown());
    const auto pairFile = userFolder().getChildFile ("Pair.slot");
    ASSERT_TRUE (pairFile.replaceWithData (pairBytes.getData(), pairBytes.getDataSize()));
    auto& router = editor->getMidiRouter();
    const auto at = router.getNoteCentre (37).roundToInt();
    // The drop raises one dialog, answered with option 0, after which the pair loads with both its
    // samples.
    router.filesDropped ({ pairFile.getFullPathName() }, at.x, at.y);
    answer (0);
    EXPECT_FALSE (editor->getDialog()->isShown());
    auto* t = processor->getTriggerMap().getTriggerForNote (37);
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (slot (t->slot).path, pairFile.getFullPathName());
    EXPECT_EQ (slot (t->slot).samples.size(), 2);
}

namespace
{
// The demo kit, whose slots name the factory slot files, with an editor on it.
using DemoKitSlotFiles = DemoKitFixture;
}

// A project or preset naming a slot file that is not exactly what the writer writes (every file
// of DamagedSlotFiles.h put in the place of the factory kick) loads the rest of the kit, names the
// file, and keeps the kick slot's binding, settings and sample entries, so the slots the state
// saves afterwards are the ones loaded, byte for byte: the project loses nothing. (Triggers get
// new running ids at every load.) Then the real file loads again.
TEST_F (DemoKitSlotFiles, AStateNamingASlotFileThatIsNotWholeLoadsTheRestAndNamesIt)
{
    // The first block of a state, after its version and length words.
    const auto slotsBlockOf = [] (const juce::MemoryBlock& state)
    {
        // A state starts with a version word and then a little-endian length word, so the first
        // block begins at byte 8. `jmin` keeps the copy inside the state: a length of 1000 in an
        // 800-byte state copies 792 bytes.
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (state.getData()) + 4);
        return juce::MemoryBlock (static_cast<const char*> (state.getData()) + 8, juce::jmin (length, state.getSize() - 8));
    };
    auto& store = processor->getWaveformManager();
    const auto kickFile = slotBaseFolder (SlotPathFactory).getChildFile ("Kick.slot");
    int kick = -1;
    // Finds the slot bound to the factory kick file; if several match, the last one wins.
    for (int s = 0; s < store.getNumSlots(); ++s)
        if (store.getSlot (s)->path == kickFile.getFullPathName())
            kick = s;
    ASSERT_GE (kick, 0);
    juce::MemoryBlock kickBytes, waveBytes;
    ASSERT_TRUE (kickFile.loadFileAsData (kickBytes));
    ASSERT_TRUE (writeDcWave (TempDataRoot::root(), 300).loadFileAsData (waveBytes));
    // The damaged files are made from the kick with one more take as the plug-in writes it, quiet
    // (-46 dBFS) so that its 24-bit widths all fit 16 bits.
    juce::MemoryOutputStream kickAndQuiet;
    {
        // The kick is read, one quiet take is added, and the result is rewritten; the damaged
        // variants are cut from these bytes.
        SlotRecord scratch (0, nullptr, nullptr);
        ASSERT_EQ (scratch.loadSlotFile (kickFile, SlotPathFactory), SlotRecord::SlotFileLoad::loaded);
        int error = 0;
        ASSERT_TRUE (scratch.samples.add (new SampleRecord())
                         ->importFile (juce::URL (writeDcWave (TempDataRoot::root(), 700, 1, 0.005f)), error, true, 0));
        scratch.writeSlotFile (kickAndQuiet);
    }
    const auto* k = static_cast<const uint8_t*> (kickAndQuiet.getData());
    const auto* w = static_cast<const uint8_t*> (waveBytes.getData());
    const auto damaged = damagedSlotFiles ({ k, k + kickAndQuiet.getDataSize() }, { w, w + waveBytes.getSize() });
    ASSERT_GE (damaged.size(), 51u);

    juce::MemoryBlock hostState, presetState;
    // Both states are captured while the kick file is intact, so every load below asks for the
    // real kick.
    processor->getStateInformation (hostState);
    processor->writeProcessorState (presetState, true);
    // Each damaged load must raise exactly these two alerts, in this order, naming the kick file.
    const juce::StringArray expectedAlerts {
        "Load slot issue: One or several slots could not be properly loaded.\n\nKick.slot",
        "Warning: The current plugin state contains corrupt slot(s).",
    };

    // Loads either the preset state under the name "Demo Groove" or the host state, then waits
    // until the load has reported.
    const auto load = [&] (bool asPreset)
    {
        if (asPreset)
            EXPECT_TRUE (processor->restoreProcessorState (presetState.getData(), (int) presetState.getSize(), true, "Demo Groove"));
        else
            processor->setStateInformation (hostState.getData(), (int) hostState.getSize());
        EXPECT_TRUE (waitForLoadNews (*processor));
    };

    for (const auto& d : damaged)
    {
        // The damaged bytes take the place of the factory kick before both kinds of load.
        ASSERT_TRUE (kickFile.replaceWithData (d.bytes.data(), d.bytes.size()));
        for (const bool asPreset : { false, true })
        {
            SCOPED_TRACE (d.what + (asPreset ? ", as a preset" : ", as a host state"));
            load (asPreset);
            EXPECT_EQ (answerAllAlerts(), expectedAlerts);

            juce::MemoryBlock after;
            processor->getStateInformation (after);
            // The slots block must match byte for byte and the whole state must keep its size, so
            // nothing of the kick's binding or settings is lost.
            EXPECT_EQ (slotsBlockOf (after), slotsBlockOf (hostState));
            EXPECT_EQ (after.getSize(), hostState.getSize());
            for (int s = 0; s < store.getNumSlots(); ++s)
                for (auto* r : store.getSlot (s)->samples)
                    ASSERT_EQ (r->hasAudio(), s != kick) << s << " " << r->name;
            EXPECT_EQ (store.getSlot (kick)->path, kickFile.getFullPathName());
            EXPECT_EQ (store.getSlot (kick)->name, "Kick");
        }
    }

    // With the real file back, a host load raises no alerts and the kick's samples all have audio
    // again.
    ASSERT_TRUE (kickFile.replaceWithData (kickBytes.getData(), kickBytes.getSize()));
    load (false);
    EXPECT_TRUE (answerAllAlerts().isEmpty());
    for (auto* r : store.getSlot (kick)->samples)
        EXPECT_TRUE (r->hasAudio());
}
