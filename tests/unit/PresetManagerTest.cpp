/*
 * Drives the preset manager's controller, view and bar against a real FennickAudioProcessor and
 * its PresetStore, over a temporary folder tree of factory and user presets. ProcessorProvider
 * stands in for the editor: it counts state reads and writes, records reported loads, and models
 * the editor's kit stamp so an action can be refused after a load. Alerts records what the user
 * would be told. A scripted file chooser answers import and export without any dialog. The tests
 * send clicks and direct view calls, then check the store's current preset, the bar, the shown
 * rows, the alerts and the files on disk. A snapshot test also renders the bar and browser with
 * the built asset archive.
 */
#include <gtest/gtest.h>

#include "presets/PresetManagerController.h"
#include "processor/FennickAudioProcessor.h"
#include "support/DialogMarkupNames.h"
#include "support/PresetFolders.h"
#include "support/ScriptedPresetChooser.h"
#include "support/Snapshots.h"
#include "support/SyntheticMouse.h"
#include "toolkit/AssetArchive.h"
#include "tools/factory/FactoryContent.h"

#include <filesystem>
#include <functional>
#include <thread>

using tindrel::test::click;
using tindrel::test::mouseAt;

namespace
{
using factory::waitForLoad;

// The editor's side of the controller, built on a real processor: state written and read as a
// preset, a plain editor-sized component as host.
struct ProcessorProvider : PresetManagerController::PresetDataProvider
{
    // Gives the host the editor's 1024 by 575 size and makes it visible, so the views added to it
    // get real bounds and synthetic clicks reach them.
    explicit ProcessorProvider (FennickAudioProcessor& p) : processor (p)
    {
        host.setSize (1024, 575);
        host.setVisible (true);
    }

    // Each call counts as one read of the kit's state. Tests use gets to tell how many times an
    // action captured the state.
    std::unique_ptr<juce::MemoryBlock> getState() override
    {
        ++gets;
        auto block = std::make_unique<juce::MemoryBlock>();
        processor.writeProcessorState (*block, true);
        return block;
    }
    // sets is bumped before the processor answers, so it counts every attempt the controller
    // makes. waitForLoad blocks until the processor's load has finished, so the next assertion
    // sees the loaded kit.
    bool setState (const void* data, size_t size, const juce::String& name) override
    {
        ++sets;
        const bool accepted = processor.restoreProcessorState (data, (int) size, true, name);
        waitForLoad (processor);
        return accepted;
    }
    juce::Component* getHostComponent() override { return &host; }
    juce::Component* getDialogueComponent() override { return &host; }
    // Records the pair of name hashes the controller reports. One test shows these are the
    // category's and the preset's display names passed through String::hashCode.
    void presetLoaded (int categoryHash, int presetHash) override { loaded.push_back ({ categoryHash, presetHash }); }
    // A load is counted by bumping kit; the refusals are recorded by title.
    uint32_t getKitStamp() override { return kit; }
    // A stamp that differs from kit means a load happened after the action began. In that case the
    // title is recorded and true is returned, meaning the action is refused.
    bool refuseForReplacedKit (uint32_t stamp, const juce::String& title) override
    {
        if (stamp == kit)
            return false;
        refused.add (title);
        return true;
    }

    FennickAudioProcessor& processor;
    juce::Component host;
    int gets = 0, sets = 0;
    std::vector<std::pair<int, int>> loaded;
    uint32_t kit = 0;
    juce::StringArray refused;
};

// Titles and messages are stored in parallel, so index i of each belongs to the same alert.
struct Alerts : PresetAlertSink
{
    void showPresetAlert (const juce::String& title, const juce::String& message) override
    {
        titles.add (title);
        messages.add (message);
    }
    juce::StringArray titles, messages;
};

// A 12 by 18 image filled with one colour, standing in for the bar's arrow artwork.
juce::Image solid (juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, 12, 18, true);
    image.clear (image.getBounds(), c);
    return image;
}

// Gives the bar plain images and fixed colours. The dimmed colour 0x80d4b679 is what the import
// test expects the bar to use for a preset that is not in the lists.
PMRevealButton::Style testBarStyle()
{
    PMRevealButton::Style s;
    s.hasImages = true;
    s.leftNormal = s.leftPressed = s.rightNormal = s.rightPressed = solid (juce::Colours::white);
    s.leftDisabled = s.rightDisabled = solid (juce::Colours::darkgrey);
    s.arrowWidth = 6;
    s.arrowHeight = 9;
    s.textColour = 0xffdebb79;
    s.dimmedColour = 0x80d4b679;
    s.fontHeight = 12;
    return s;
}

// Reads a 32-bit little-endian word at the given byte offset. At offset 12 this is the header's
// total-length word.
uint32_t wordAt (const juce::MemoryBlock& b, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + offset);
}

// Categories of the standard tree, in the store's order.
enum { standard = 0, emptyKits = 1, demoKits = 2, live = 3, userRoot = 4 };

// Each test starts from a tree of four factory and user categories with presets, a processor that
// has scanned them, and a controller showing the current category.
class PresetManagerTest : public tindrel::test::PresetFoldersTest
{
protected:
    // Order matters. The folders and preset files must exist before the processor is made, because
    // the processor's store finds its presets when it is created. The "02_Empty Kits" folder is
    // created without files to give a category with no presets. Number prefixes set the order and
    // are not part of the shown names: "01_Big Room" appears as "Big Room".
    void SetUp() override
    {
        PresetFoldersTest::SetUp();
        // The body is written by a separate fresh processor, so every preset file in the tree
        // holds the same state bytes.
        body = makeBody();
        const auto factory = root().getChildFile ("Factory Presets");
        write (factory.getChildFile ("01_Standard Acoustic"), "01_Default Empty Preset");
        write (factory.getChildFile ("01_Standard Acoustic"), "02_Big Room");
        factory.getChildFile ("02_Empty Kits").createDirectory();
        write (factory.getChildFile ("03_Demo Kits"), "01_Demo Groove");
        write (user().getChildFile ("01_Live"), "01_Stage Kit");
        write (user(), "Mine");

        processor = std::make_unique<FennickAudioProcessor>();
        waitForLoad (*processor);
        provider = std::make_unique<ProcessorProvider> (*processor);
        // A raw pointer to the chooser is kept before ownership moves into the controller, so
        // tests can set its answers and read its log.
        auto scripted = std::make_unique<tindrel::test::ScriptedPresetChooser>();
        chooser = scripted.get();
        controller = std::make_unique<PresetManagerController> (*provider, store(), testBarStyle(), alerts, std::move (scripted));
        // The panel is sized for a 1024-wide editor and the bar is placed in the host before
        // showCurrentCategory fills the lists.
        view().setBounds (PresetManagerView::panelBounds (1024));
        provider->host.addAndMakeVisible (controller->getBar());
        controller->getBar().setBounds (PresetManagerView::barBounds());
        controller->showCurrentCategory();
    }

    // Teardown runs in reverse order of construction. The controller was built on the provider and
    // on the processor's store, and the provider refers to the processor, so the processor goes
    // last.
    void TearDown() override
    {
        controller.reset();
        provider.reset();
        processor.reset();
        outside().deleteRecursively();
        PresetFoldersTest::TearDown();
    }

    // Files the user picks for import and export, outside the preset folders.
    static juce::File outside() { return root().getChildFile ("Picked Files"); }

    static juce::File user() { return root().getChildFile ("User Presets"); }

    static juce::MemoryBlock makeBody()
    {
        // The body of a fresh processor, written before any preset exists.
        FennickAudioProcessor author;
        waitForLoad (author);
        juce::MemoryBlock b;
        author.writeProcessorState (b, true);
        return b;
    }

    // Writes the shared body with a header as name plus ".tindrelpreset", creating the folder if
    // needed. A failed write is reported with EXPECT so the helper can return the file.
    juce::File write (const juce::File& folder, const juce::String& name)
    {
        auto block = body;
        PresetStore::addHeader (block);
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".tindrelpreset");
        EXPECT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
        return file;
    }

    PresetStore& store() { return processor->getPresetStore(); }
    PresetManagerView& view() { return controller->getView(); }
    PMRevealButton& bar() { return controller->getBar(); }

    // Selects through the store and then shows that category. This only changes the store's
    // current preset and does not load the kit. The ASSERT returns from this helper only, not from
    // the test.
    void select (int category, int index)
    {
        ASSERT_TRUE (store().selectPreset (category, index));
        view().showCategory (category);
    }

    juce::StringArray shownRows()
    {
        juce::StringArray rows;
        for (int i = 0; i < view().getPresetList().getNumRows(); ++i)
            rows.add (view().getPresetList().getRow (i)->getText());
        return rows;
    }

    // Returns -1 when no row of the preset list is selected.
    int selectedRow()
    {
        for (int i = 0; i < view().getPresetList().getNumRows(); ++i)
            if (view().getPresetList().getRow (i)->isSelected())
                return i;
        return -1;
    }

    juce::MemoryBlock body;
    std::unique_ptr<FennickAudioProcessor> processor;
    std::unique_ptr<ProcessorProvider> provider;
    Alerts alerts;
    tindrel::test::ScriptedPresetChooser* chooser = nullptr;
    std::unique_ptr<PresetManagerController> controller;
};
}

TEST_F (PresetManagerTest, OpensOnTheDefaultPresetOfTheFactoryTree)
{
    const auto current = store().getCurrentPreset();
    ASSERT_TRUE (current.valid) << "the processor starts on the default preset";
    EXPECT_EQ (current.name, "Default Empty Preset");
    EXPECT_EQ (bar().getEntry().name, "Default Empty Preset");
    EXPECT_EQ (shownRows(), juce::StringArray ({ "Default Empty Preset", "Big Room" }));
    EXPECT_EQ (selectedRow(), 0);
    // Five categories: Standard Acoustic, Empty Kits, Demo Kits, the user subfolder Live, and the
    // user root itself.
    EXPECT_EQ (view().getCategoryList().getNumRows(), 5);
    EXPECT_TRUE (view().getCategoryList().getRow (standard)->isSelected());

    EXPECT_FALSE (view().isOpen());
    // A press on the bar's name area opens the browser. The view is then added as the host's
    // topmost child and its dimming background covers the whole host.
    click (bar(), 120, 8);
    ASSERT_TRUE (view().isOpen());
    EXPECT_EQ (provider->host.getIndexOfChildComponent (&view()), provider->host.getNumChildComponents() - 1) << "on top";
    EXPECT_EQ (view().getBackground().getBounds(), provider->host.getLocalBounds());
}

TEST_F (PresetManagerTest, ArrowsStepOverEmptyCategoriesAndStopAtTheEnds)
{
    // The arrows span all categories. Empty Kits has no presets, so it neither ends nor starts a
    // run: Demo Groove has both a previous and a next preset.
    struct Case { int category, index; bool hasPrevious, hasNext; };
    const Case cases[] = {
        { standard, 0, false, true },   // the first preset of all
        { standard, 1, true, true },
        { demoKits, 0, true, true },    // the empty category before it does not count
        { userRoot, 0, true, false },   // the last preset of all
    };
    for (const auto& c : cases)
    {
        select (c.category, c.index);
        EXPECT_EQ (bar().getLeftArrow().isButtonEnabled(), c.hasPrevious) << c.category << "/" << c.index;
        EXPECT_EQ (bar().getRightArrow().isButtonEnabled(), c.hasNext) << c.category << "/" << c.index;
    }

    // Next from the last preset of a category, over the empty one: the list switches to the new one.
    select (standard, 1);
    // One load is made through the provider. The list follows the new current preset into its
    // category.
    click (bar().getRightArrow(), 5, 5);
    auto current = store().getCurrentPreset();
    EXPECT_EQ (current.category, demoKits);
    EXPECT_EQ (current.name, "Demo Groove");
    EXPECT_EQ (view().getShownCategory(), demoKits);
    EXPECT_EQ (shownRows(), juce::StringArray ({ "Demo Groove" }));
    EXPECT_EQ (selectedRow(), 0);
    EXPECT_EQ (bar().getEntry().name, "Demo Groove");
    EXPECT_EQ (provider->sets, 1);

    // And back over it to the last preset of the category before.
    click (bar().getLeftArrow(), 5, 5);
    current = store().getCurrentPreset();
    EXPECT_EQ (current.category, standard);
    EXPECT_EQ (current.index, 1);
    EXPECT_EQ (shownRows(), juce::StringArray ({ "Default Empty Preset", "Big Room" }));
    EXPECT_EQ (selectedRow(), 1);

    // Within a category the list stays and the selection moves.
    view().previousPreset();
    EXPECT_EQ (store().getCurrentPreset().index, 0);
    EXPECT_EQ (selectedRow(), 0);
    view().previousPreset();
    EXPECT_EQ (store().getCurrentPreset().index, 0) << "nothing before the first preset";
    EXPECT_EQ (provider->sets, 3);
}

TEST_F (PresetManagerTest, LoadingReportsTheHashesAndClosesTheBrowser)
{
    view().openBrowser();
    // Selecting a category row only changes the list shown. The kit changes when a preset row is
    // clicked.
    view().rowSelected (PresetManagerView::categoryListId, demoKits);
    EXPECT_EQ (shownRows(), juce::StringArray ({ "Demo Groove" }));
    click (*view().getPresetList().getRow (0), 10, 10);

    ASSERT_EQ (provider->loaded.size(), 1u);
    EXPECT_EQ (provider->loaded[0], std::make_pair (juce::String ("Demo Kits").hashCode(), juce::String ("Demo Groove").hashCode()));
    EXPECT_EQ (store().getCurrentPreset().name, "Demo Groove");
    EXPECT_EQ (bar().getEntry().name, "Demo Groove");
    EXPECT_FALSE (view().isOpen());
    // Closing the browser also removes its dimming background from the host.
    EXPECT_EQ (provider->host.getIndexOfChildComponent (&view().getBackground()), -1);
}

TEST_F (PresetManagerTest, AFailedLoadChangesNothing)
{
    select (standard, 0);
    // The second factory preset turns unreadable after the scan.
    root().getChildFile ("Factory Presets/01_Standard Acoustic/02_Big Room.tindrelpreset").replaceWithText ("not a preset");
    view().openBrowser();

    // provider->sets stays 0 below, so the bad file is refused before any state reaches the
    // processor.
    click (*view().getPresetList().getRow (1), 10, 10);
    EXPECT_EQ (store().getCurrentPreset().index, 0);
    EXPECT_EQ (selectedRow(), 0) << "the clicked row is not left marked";
    EXPECT_EQ (bar().getEntry().name, "Default Empty Preset");
    // The choice was answered: the browser closes onto the kit and says why.
    EXPECT_FALSE (view().isOpen());
    EXPECT_EQ (alerts.titles, juce::StringArray ("**Damaged preset**"));
    EXPECT_EQ (alerts.messages, juce::StringArray ("\"Big Room\" is damaged, or it is not a Tindrel preset. The kit stays as it was."));

    // The next preset is again the damaged Big Room. It fails once more, adding a second alert and
    // leaving the kit at index 0.
    view().nextPreset();
    EXPECT_EQ (store().getCurrentPreset().index, 0);
    EXPECT_EQ (selectedRow(), 0);
    EXPECT_EQ (alerts.titles.size(), 2);
    EXPECT_EQ (provider->sets, 0);
    EXPECT_TRUE (provider->loaded.empty());
}

// Presets named with the alert markup's characters: the delete question (plain labels, no
// markup) and the alert of a preset that turned unreadable name each exactly as the list does.
TEST_F (PresetManagerTest, NamesWithMarkupCharactersAreShownAsTheyAre)
{
    // The names use the alert markup's "**" and "__" and single underscores at the ends, so any
    // handling of markup in a name would show up.
    const juce::StringArray names { "**Best** Snare", "808__kick", "Kick__Room__Hard", "_lead", "trail_", "a**b__c" };
    for (const auto& name : names)
        write (user(), name);
    // The files were written after the store's scan, so a rescan is needed before they are listed.
    store().rescan();
    view().openBrowser();
    view().showCategory (userRoot);

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        // The row is found by its shown text. It is reused further down because replacing the
        // file's contents does not change the scan's order.
        const int row = shownRows().indexOf (name);
        ASSERT_GE (row, 0);
        click (view().getPresetList().getRow (row)->getDeleteButton(), 5, 5);
        auto& dialogue = view().getDialogue();
        ASSERT_EQ (dialogue.getParentComponent(), &view());
        EXPECT_EQ (dialogue.getMessageLabel().getText(), name);
        click (dialogue.getCancelButton(), 5, 5);

        // Unreadable since the scan: the alert names it.
        user().getChildFile (name + ".tindrelpreset").replaceWithText ("not a preset");
        alerts.messages.clear();
        view().openBrowser();
        view().showCategory (userRoot);
        click (*view().getPresetList().getRow (row), 10, 10);
        ASSERT_EQ (alerts.messages.size(), 1);
        // The alert text is parsed as the alert itself would parse it. Getting back the verbatim
        // name with every run regular means the name's characters were not taken as bold or other
        // markup.
        const auto shown = parseDialogMarkup (alerts.messages[0], tindrel::test::markupTestFonts());
        EXPECT_EQ (shown.getText(), "\"" + name + "\" is damaged, or it is not a Tindrel preset. The kit stays as it was.");
        EXPECT_TRUE (tindrel::test::allRegular (shown));
    }
}

TEST (PresetRules, DeleteIsOfferedOnlyForPresetsDirectlyInTheUserFolder)
{
    const juce::String product = "/data/Vastrumel/Tindrel/";
    // Deletion needs the isUser flag and a file sitting directly in "User Presets". A subfolder,
    // even one named "User Presets", does not qualify, and neither does a user-folder path whose
    // entry is not flagged as user. An empty path is never deletable.
    const struct { const char* path; bool isUser; bool deletable; } cases[] {
        { "User Presets/Mine.tindrelpreset", true, true },
        { "User Presets/01_Live/01_Stage Kit.tindrelpreset", true, false },
        { "User Presets/User Presets/Nested.tindrelpreset", true, false },
        { "Factory Presets/01_Standard Acoustic/01_Dry.tindrelpreset", false, false },
        { "User Presets/Flagged Factory.tindrelpreset", false, false },
        { "", true, false },
    };
    for (const auto& c : cases)
    {
        PresetEntry entry;
        entry.valid = true;
        entry.isUser = c.isUser;
        // An empty case path stays an empty String instead of becoming the bare product folder.
        entry.path = juce::String (c.path).isEmpty() ? juce::String() : product + c.path;
        EXPECT_EQ (presetrules::isDeletable (entry), c.deletable) << c.path;
    }
}

TEST_F (PresetManagerTest, DeleteIsOfferedOnlyDirectlyInTheUserFolderAndAsksFirst)
{
    // Only the user root's rows carry a usable delete button. The Live category, though under the
    // user folder, is a subfolder.
    for (int c : { standard, demoKits, live, userRoot })
    {
        view().showCategory (c);
        ASSERT_GT (view().getPresetList().getNumRows(), 0);
        EXPECT_EQ (view().getPresetList().getRow (0)->isDeletable(), c == userRoot) << c;
    }

    view().openBrowser();
    view().showCategory (userRoot);
    // The delete button only asks first: the dialogue is added to the view, and its message is the
    // preset's shown name.
    click (view().getPresetList().getRow (0)->getDeleteButton(), 5, 5);
    auto& dialogue = view().getDialogue();
    ASSERT_EQ (dialogue.getParentComponent(), &view());
    EXPECT_EQ (dialogue.getTitleLabel().getText(), "Delete preset?");
    EXPECT_EQ (dialogue.getMessageLabel().getText(), "Mine");

    // Cancel removes the dialogue and leaves the file in place.
    click (dialogue.getCancelButton(), 5, 5);
    EXPECT_EQ (dialogue.getParentComponent(), nullptr);
    EXPECT_TRUE (user().getChildFile ("Mine.tindrelpreset").existsAsFile());

    click (view().getPresetList().getRow (0)->getDeleteButton(), 5, 5);
    // Confirming removes the file and the row, and raises no alert.
    click (dialogue.getDeleteButton(), 5, 5);
    EXPECT_FALSE (user().getChildFile ("Mine.tindrelpreset").exists());
    EXPECT_EQ (view().getPresetList().getNumRows(), 0);
    EXPECT_TRUE (alerts.titles.isEmpty());
}

TEST_F (PresetManagerTest, SaveIsOfferedForStoredUserPresetsAndOverwritesTheirOwnFile)
{
    struct Case { int category; bool enabled; };
    // Save is offered only for user presets, whether in a subfolder or in the root, and not for
    // factory ones.
    for (const auto& c : { Case { standard, false }, Case { demoKits, false }, Case { live, true }, Case { userRoot, true } })
    {
        select (c.category, 0);
        EXPECT_EQ (view().getPanel().getSaveButton().isButtonEnabled(), c.enabled) << c.category;
    }
    // A name that is not a stored preset's leaves Save disabled after refresh.
    store().setCurrentName ("Loose.tindrelpreset");
    view().refresh();
    EXPECT_FALSE (view().getPanel().getSaveButton().isButtonEnabled()) << "not a stored preset";

    // Save on a preset of a user sub-folder replaces that file; nothing lands in the root.
    select (live, 0);
    const auto file = user().getChildFile ("01_Live/01_Stage Kit.tindrelpreset");
    // The file's size is changed on disk so that the rewrite can be told apart from the scanned
    // file.
    file.replaceWithText ("x"); // changed on disk after the scan, so the rewrite shows
    view().saveClicked();
    // The file is rewritten in place as the processor's state plus the 16-byte header. No copy is
    // made in the user root, so the non-recursive search below finds only Mine.
    EXPECT_EQ (file.getSize(), (juce::int64) body.getSize() + 16);
    EXPECT_EQ (user().findChildFiles (juce::File::findFiles, false, "*.tindrelpreset").size(), 1) << "only Mine";
    EXPECT_EQ (store().getCurrentPreset().name, "Stage Kit");
    // Save reads the kit's state exactly once.
    EXPECT_EQ (provider->gets, 1);
    EXPECT_TRUE (alerts.titles.isEmpty());
}

TEST_F (PresetManagerTest, APressOnTheShadowBorderClosesTheBrowser)
{
    view().openBrowser();
    // Points in the outer shadow border, such as x = 5 or the corner (10, 10) on the left and
    // panelWidth - 11 on the right, are not hits on the view. A press there goes to whatever lies
    // below.
    EXPECT_FALSE (view().hitTest (5, 200));
    EXPECT_FALSE (view().hitTest (10, 10));
    EXPECT_FALSE (view().hitTest (PresetManagerView::panelWidth - 11, 200));
    EXPECT_TRUE (view().hitTest (11, 11));
    EXPECT_TRUE (view().hitTest (265, 214));

    // Where the press falls through: the dimming layer under the panel.
    const auto inEditor = view().getPosition() + juce::Point<int> (5, 200);
    EXPECT_EQ (provider->host.getComponentAt (inEditor), &view().getBackground());
    // The press is passed straight to the background at the host position found above, and it
    // closes the browser.
    view().getBackground().mouseDown (mouseAt (view().getBackground(), (float) inEditor.x, (float) inEditor.y));
    EXPECT_FALSE (view().isOpen());
}

TEST_F (PresetManagerTest, ExportWritesHeaderAndStateAndReplacesAnExistingFile)
{
    const auto target = outside().getChildFile ("Kit.tindrelpreset");
    target.getParentDirectory().createDirectory();
    // The old file is about 150000 characters, much larger than an export. A replace that kept
    // stale bytes would show up in the size check.
    ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("old", 50000)));
    chooser->answer = target;

    view().exportClicked();
    // The log shows one save request with its title and a filter that takes either case of the
    // extension.
    EXPECT_EQ (chooser->log, juce::StringArray ({ "save Export Preset *.tindrelpreset;*.TINDRELPRESET" }));
    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    ASSERT_EQ (written.getSize(), body.getSize() + 16);
    // 'Zurk', 'Cebh', the format word, the total length; little-endian.
    const uint8_t header[] = { 0x6b, 0x72, 0x75, 0x5a, 0x68, 0x62, 0x65, 0x43, 0x00, 0x00, 0x00, 0x01 };
    EXPECT_EQ (std::memcmp (written.getData(), header, sizeof (header)), 0);
    // The length word at offset 12 equals the whole file's size.
    EXPECT_EQ (wordAt (written, 12), (uint32_t) written.getSize());
    juce::MemoryBlock state;
    // The state is read again from the processor so the export can be compared byte for byte after
    // the 16-byte header.
    processor->writeProcessorState (state, true);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (written.getData()) + 16, state.getData(), state.getSize()), 0);
    // The folder holds only the target afterwards, so whatever the write used in between is not
    // left behind.
    EXPECT_TRUE (target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size() == 1) << "no temporary left";
    EXPECT_TRUE (alerts.titles.isEmpty());

    // Cancelled: nothing written. A target that cannot be written is alerted.
    chooser->answer = juce::File();
    view().exportClicked();
    EXPECT_TRUE (alerts.titles.isEmpty());
    // A target under a regular file cannot be created. The failure is alerted once, and the
    // earlier export keeps its size.
    chooser->answer = target.getChildFile ("under a file.tindrelpreset");
    view().exportClicked();
    EXPECT_EQ (alerts.titles, juce::StringArray ({ "**Export failed**" }));
    EXPECT_EQ (target.getSize(), (juce::int64) written.getSize()) << "the old export survives";
}

TEST_F (PresetManagerTest, ImportTakesHeaderedAndHeaderlessFilesAndNamesThemAfterTheFile)
{
    auto withHeader = body;
    PresetStore::addHeader (withHeader);
    // A bare state of the one length taken without a header: a state, and bytes after it.
    auto headerless = body;
    ASSERT_LT (headerless.getSize(), (size_t) PresetStore::headerlessSize);
    // The bare state is padded with zero bytes up to the one length accepted without a header.
    headerless.setSize (PresetStore::headerlessSize, true);
    // A preset cut short: its length word no longer matches the file.
    juce::MemoryBlock cut (withHeader.getData(), withHeader.getSize() - 7);
    juce::MemoryBlock noise (5000);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) ((i * 2654435761u) >> 13);

    // sparseSize of 0 means the file is written as is. Otherwise it is then extended to that size
    // without writing the extra bytes.
    struct Case { juce::String fileName; const juce::MemoryBlock* data; juce::int64 sparseSize; bool loads; };
    const Case cases[] = {
        { "Club.Kit.tindrelpreset", &withHeader, 0, true },
        { "Legacy.TINDRELPRESET", &headerless, 0, true },
        { "Short.tindrelpreset", &body, 0, false },
        { "Cut.tindrelpreset", &cut, 0, false },
        { "Noise.tindrelpreset", &noise, 0, false },
        { "Huge.tindrelpreset", &withHeader, (juce::int64) 65 << 20, false }, // refused by its size
    };
    const auto folder = outside();
    folder.createDirectory();
    int sets = 0;
    for (const auto& c : cases)
    {
        // Each case starts on Big Room with the browser open, so a refused import can be checked
        // against a known current preset.
        select (standard, 1);
        view().openBrowser();
        const auto file = folder.getChildFile (c.fileName);
        ASSERT_TRUE (file.replaceWithData (c.data->getData(), c.data->getSize()));
        if (c.sparseSize > 0)
            std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) c.sparseSize);
        chooser->answer = file;
        view().importClicked();

        EXPECT_FALSE (view().isOpen()) << c.fileName << ": a chosen file closes the browser";
        // sets is the running count of expected loads, going up only for the cases that load.
        sets += c.loads ? 1 : 0;
        EXPECT_EQ (provider->sets, sets) << c.fileName;
        const auto current = store().getCurrentPreset();
        if (c.loads)
        {
            // An imported kit is not a stored preset. The store's current entry turns invalid, and
            // the arrows, Save and the list selection all go off.
            EXPECT_FALSE (current.valid) << c.fileName;
            EXPECT_EQ (current.name, PresetStore::displayNameFromFile (c.fileName, true));
            EXPECT_EQ (bar().getEntry().name, current.name);
            // This is the dimmed colour set in testBarStyle.
            EXPECT_EQ (bar().currentTextColour(), juce::Colour (0x80d4b679)) << "dimmed";
            EXPECT_FALSE (bar().getLeftArrow().isButtonEnabled());
            EXPECT_FALSE (bar().getRightArrow().isButtonEnabled());
            EXPECT_FALSE (view().getPanel().getSaveButton().isButtonEnabled());
            EXPECT_EQ (selectedRow(), -1);
        }
        else
        {
            EXPECT_TRUE (current.valid) << c.fileName;
            EXPECT_EQ (current.name, "Big Room");
            EXPECT_EQ (bar().getEntry().name, "Big Room");
        }
        // A file that is no preset says so, once, by its name.
        ASSERT_EQ (alerts.titles.size(), c.loads ? 0 : 1) << c.fileName;
        if (! c.loads)
        {
            EXPECT_EQ (alerts.titles[0], "**Preset not imported**");
            EXPECT_EQ (alerts.messages[0], "\"" + c.fileName + "\" is not a Tindrel preset, or it is damaged.");
        }
        alerts.titles.clear();
        alerts.messages.clear();
    }
    // Successful imports never report a category or preset hash.
    EXPECT_TRUE (provider->loaded.empty()) << "an import is not a stored preset";

    // Cancelling the chooser leaves the browser open.
    view().openBrowser();
    chooser->answer = juce::File();
    view().importClicked();
    EXPECT_TRUE (view().isOpen());
    EXPECT_EQ (provider->sets, sets);
}

// presetsChanged takes one argument string. Text that is not base64 and base64 of bytes that are
// not a preset load nothing. "p" rescans the folders, "r" re-reads the user root, and the base64
// of a headered preset is loaded as an import.
TEST_F (PresetManagerTest, PresetsChangedRescansReloadsOrLoadsBase64)
{
    select (live, 0);
    controller->presetsChanged ("not base64 !!");
    controller->presetsChanged (juce::Base64::toBase64 ("short", 5).toRawUTF8());
    EXPECT_EQ (provider->sets, 0);
    EXPECT_EQ (store().getCurrentPreset().name, "Stage Kit");

    // A rescan finds a new category and keeps the current preset.
    write (user().getChildFile ("00_Early"), "01_First");
    controller->presetsChanged ("p");
    EXPECT_EQ (view().getCategoryList().getNumRows(), 6);
    EXPECT_TRUE (store().getCurrentPreset().valid);
    EXPECT_EQ (store().getCurrentPreset().name, "Stage Kit");
    EXPECT_EQ (bar().getEntry().name, "Stage Kit");

    // "r" re-reads the user root.
    write (user(), "Second");
    controller->presetsChanged ("r");
    EXPECT_EQ (shownRows(), juce::StringArray ({ "Mine", "Second" }));

    auto file = body;
    PresetStore::addHeader (file);
    controller->presetsChanged (juce::Base64::toBase64 (file.getData(), file.getSize()).toRawUTF8());
    EXPECT_EQ (provider->sets, 1);
    EXPECT_FALSE (store().getCurrentPreset().valid);
    // A preset loaded from base64 is shown as "** Imported **", and the store's current entry is
    // not valid.
    EXPECT_EQ (bar().getEntry().name, "** Imported **");
}

TEST_F (PresetManagerTest, SaveAsOffersSaveOrOverwriteAndReleasesItsBlockOnEveryPath)
{
    select (userRoot, 0);
    view().openBrowser();
    auto& saveAs = view().getSaveAs();
    auto& field = saveAs.getNameField();

    view().saveAsClicked();
    ASSERT_EQ (saveAs.getParentComponent(), &view());
    EXPECT_TRUE (saveAs.hasPendingState());
    EXPECT_EQ (field.getText(), "Mine");
    // Judging by the cases, the second flag offers Save and the third offers Overwrite. Names
    // shorter than two characters or containing ".." get no Save, and a name that matches an
    // existing preset once its dots are dropped gets Overwrite.
    EXPECT_TRUE (saveAs.currentButtons() == (PMSaveAsButtons { false, false, true })) << "an existing name: Overwrite";

    struct Case { const char* name; PMSaveAsButtons buttons; };
    const Case cases[] = {
        { "", { true, false, false } },
        { "K", { true, false, false } },
        { "Ki", { true, true, false } },
        { "..", { true, false, false } },
        { "a..b", { true, false, false } },
        { "Mi.ne", { false, false, true } },   // shown as "Mine" once saved
    };
    for (const auto& c : cases)
    {
        field.setText (c.name, false);
        saveAs.textEditorTextChanged (field);
        EXPECT_TRUE (saveAs.currentButtons() == c.buttons) << c.name;
    }

    // Return does nothing while Save is not offered.
    field.setText ("K", false);
    saveAs.textEditorTextChanged (field);
    saveAs.textEditorReturnKeyPressed (field);
    EXPECT_EQ (saveAs.getParentComponent(), &view());

    // Return saves; a name with a dot is found again as the current preset.
    field.setText ("Club.Kit", false);
    saveAs.textEditorTextChanged (field);
    saveAs.textEditorReturnKeyPressed (field);
    // Saving releases the captured state and closes the overlay. The file keeps the dot in its
    // name, while the list and the bar show "ClubKit", ordered before "Mine".
    EXPECT_FALSE (saveAs.hasPendingState());
    EXPECT_EQ (saveAs.getParentComponent(), nullptr);
    EXPECT_TRUE (user().getChildFile ("Club.Kit.tindrelpreset").existsAsFile());
    auto current = store().getCurrentPreset();
    EXPECT_TRUE (current.valid);
    EXPECT_EQ (current.name, "ClubKit");
    EXPECT_EQ (shownRows(), juce::StringArray ({ "ClubKit", "Mine" }));
    EXPECT_EQ (bar().getEntry().name, "ClubKit");

    // Escape cancels; closing the panel with the overlay open releases the block too.
    view().saveAsClicked();
    saveAs.textEditorEscapeKeyPressed (field);
    EXPECT_FALSE (saveAs.hasPendingState());
    EXPECT_EQ (saveAs.getParentComponent(), nullptr);
    view().saveAsClicked();
    EXPECT_TRUE (saveAs.hasPendingState());
    // Closing the browser through its background also takes the open overlay and its captured
    // state with it.
    view().backgroundClicked();
    EXPECT_FALSE (saveAs.hasPendingState());
    EXPECT_FALSE (view().isOpen());

    // Overwrite replaces the file of the preset of that name.
    view().openBrowser();
    view().saveAsClicked();
    field.setText ("Mine", false);
    saveAs.textEditorTextChanged (field);
    click (saveAs.getOverwriteButton(), 5, 5);
    // Overwrite replaced Mine's file, so the user root still holds two presets. gets is 4 for the
    // four saveAsClicked calls, so the Overwrite press itself reads no state.
    EXPECT_EQ (store().getCategories()[userRoot].presets.size(), 2);
    EXPECT_EQ (store().getCurrentPreset().name, "Mine");
    EXPECT_EQ (provider->gets, 4);
    EXPECT_TRUE (alerts.titles.isEmpty());
}

TEST_F (PresetManagerTest, AChooserAnswerAfterTheEditorClosedIsIgnored)
{
    // A chooser that keeps its callbacks, as the asynchronous one does while its dialog is open.
    struct HeldChooser : PresetFileChooser
    {
        // The chooser keeps each callback without answering it, so the answers can be given after
        // the controller has gone.
        explicit HeldChooser (std::vector<Callback>& h) : held (h) {}
        void chooseFileToOpen (const juce::String&, const juce::String&, Callback cb) override { held.push_back (cb); }
        void chooseFileToSave (const juce::String&, const juce::String&, Callback cb) override { held.push_back (cb); }
        std::vector<Callback>& held;
    };
    std::vector<PresetFileChooser::Callback> held;
    auto c = std::make_unique<PresetManagerController> (*provider, store(), testBarStyle(), alerts,
                                                        std::make_unique<HeldChooser> (held));
    c->importPreset();
    c->exportPreset();
    ASSERT_EQ (held.size(), 2u);
    // The controller is destroyed while both requests are still pending.
    c.reset();

    auto withHeader = body;
    PresetStore::addHeader (withHeader);
    const auto file = outside().getChildFile ("Late.tindrelpreset");
    outside().createDirectory();
    ASSERT_TRUE (file.replaceWithData (withHeader.getData(), withHeader.getSize()));
    // The late import must load nothing, and the late export must leave the valid preset file at
    // its exact size.
    for (auto& cb : held)
        cb (file);
    EXPECT_EQ (provider->sets, 0);
    EXPECT_EQ (file.getSize(), (juce::int64) withHeader.getSize());
}

//==============================================================================
namespace
{
// A plain editor-sized backdrop in the editor's colours: its top bar and panel grid.
struct EditorBackdrop : juce::Component
{
    // Draws a 24-pixel top bar and rounded panels every 168 pixels across, so the snapshots show
    // the browser over something shaped like the editor.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1b1f22));
        g.setColour (juce::Colour (0xff2d3236));
        g.fillRect (0, 0, getWidth(), 24);
        g.setColour (juce::Colour (0xff262b2f));
        for (int x = 12; x < getWidth(); x += 168)
            g.fillRoundedRectangle ((float) x, 40.0f, 156.0f, (float) getHeight() - 56.0f, 6.0f);
    }
};
}

TEST_F (PresetManagerTest, SnapshotsOfTheBarAndTheOpenBrowser)
{
    // The archive path comes from the build, and the bar's real artwork is read from it.
    AssetArchive archive (juce::File (TINDREL_BUILT_ASSET_ARCHIVE));
    ASSERT_TRUE (archive.isOpen());
    for (int i = 0; i < 6; ++i)
        write (user(), "My Kit " + juce::String (i + 1));
    controller->presetsChanged ("p");

    EditorBackdrop editor;
    editor.setSize (1024, 575);
    // A second provider and controller on the same processor draw with the real bar style,
    // separate from the fixture's test style.
    ProcessorProvider host (*processor);
    PresetManagerController shown (host, store(), presetBarStyle (archive), alerts, std::make_unique<tindrel::test::ScriptedPresetChooser>());
    // Over a plain backdrop of the editor's size; the editor's own snapshot shows it over the editor.
    host.host.addAndMakeVisible (editor);
    editor.setBounds (host.host.getLocalBounds());
    host.host.addAndMakeVisible (shown.getBar());
    shown.getBar().setBounds (PresetManagerView::barBounds());
    shown.getView().setBounds (PresetManagerView::panelBounds (1024));
    shown.showCurrentCategory();

    ASSERT_TRUE (tindrel::test::writeSnapshot (shown.getBar(), "preset-bar").existsAsFile());
    // The current preset's name is drawn in the bar's gold.
    const auto barImage = shown.getBar().createComponentSnapshot (shown.getBar().getLocalBounds(), true, 1.0f);
    int gold = 0;
    // Counts pixels in the name area whose red is above 0xb0 and blue below 0x90. More than 20
    // such pixels means the name is drawn in gold.
    for (int x = 20; x < 220; ++x)
        for (int y = 2; y < 15; ++y)
            gold += barImage.getPixelAt (x, y).getRed() > 0xb0 && barImage.getPixelAt (x, y).getBlue() < 0x90 ? 1 : 0;
    EXPECT_GT (gold, 20);

    shown.getView().openBrowser();
    ASSERT_TRUE (tindrel::test::writeSnapshot (host.host, "preset-browser-lists").existsAsFile());
    const auto image = host.host.createComponentSnapshot (host.host.getLocalBounds(), true, 1.0f);
    const auto panel = PresetManagerView::panelBounds (1024);
    EXPECT_EQ (image.getPixelAt (panel.getX() + 30, panel.getY() + 200).getBrightness() < 0.25f, true) << "list box";
    // At this point inside the panel, the category row selected when the browser opens is drawn in
    // exact 0xff555555 grey.
    EXPECT_EQ (image.getPixelAt (panel.getX() + 200, panel.getY() + 85), juce::Colour (0xff555555)) << "selected category row";

    // The user presets with their delete buttons, the confirmation, and the Save As overlay.
    shown.getView().rowSelected (PresetManagerView::categoryListId, userRoot);
    ASSERT_TRUE (tindrel::test::writeSnapshot (host.host, "preset-browser-user").existsAsFile());

    // The delete icon reads at 3 : 1 or more on the grey of a selected row and on the dark list of
    // the others, at 100 % and 200 %: a good part of its strokes does, not a stray pixel.
    auto& presets = shown.getView().getPresetList();
    // Selecting row 2 puts one delete icon on the selected row's grey while row 1 stays on the
    // dark list.
    presets.setSelectedRow (presets.getRow (2)->getRowNumber());
    ASSERT_TRUE (tindrel::test::writeSnapshot (host.host, "preset-browser-selected-row").existsAsFile());
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto shot = host.host.createComponentSnapshot (host.host.getLocalBounds(), true, scale);
        for (const int i : { 1, 2 })
        {
            auto* row = presets.getRow (i);
            ASSERT_TRUE (row != nullptr && row->isDeletable());
            auto& bin = row->getDeleteButton();
            // An 18 by 18 area centred on the delete button, in host coordinates.
            const auto icon = host.host.getLocalArea (&bin, bin.getLocalBounds()).toFloat().withSizeKeepingCentre (18.0f, 18.0f);
            // The ground is sampled 4 pixels left of the icon, at the row's vertical centre, then
            // scaled into the snapshot's pixels.
            const auto groundAt = host.host.getLocalArea (row, row->getLocalBounds()).toFloat().getCentre().withX (icon.getX() - 4.0f) * scale;
            const auto ground = shot.getPixelAt ((int) groundAt.x, (int) groundAt.y);
            const auto box = (icon * scale).getSmallestIntegerContainer();
            int strong = 0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    strong += tindrel::test::contrastRatio (shot.getPixelAt (x, y), ground) >= 3.0f ? 1 : 0;
            // The count scales with area: 30 pixels at 100 % and 120 at 200 %, so a few stray
            // pixels cannot pass.
            EXPECT_GE (strong, (int) (30 * scale * scale)) << (row->isSelected() ? "selected" : "plain") << " row at " << scale
                                                           << " on " << ground.toDisplayString (false);
        }
    }
    presets.setSelectedRow (-1);

    // Asks for the delete of row 2 directly, so the confirmation can be captured and then
    // cancelled.
    shown.getView().deleteRequested (PresetManagerView::presetListId, 2);
    ASSERT_TRUE (tindrel::test::writeSnapshot (host.host, "preset-delete").existsAsFile());
    click (shown.getView().getDialogue().getCancelButton(), 5, 5);
    shown.getView().saveAsClicked();
    ASSERT_TRUE (tindrel::test::writeSnapshot (host.host, "preset-save-as").existsAsFile());
    shown.getView().backgroundClicked();
}

// Save, Save As, Import and Export act on the kit the browser was opened on: after a load replaced
// it, each is refused and told (the editor's gate), writes and loads nothing, and closes the
// browser, which was for that kit.
TEST_F (PresetManagerTest, ActionsOnTheBrowsedKitAreRefusedOnceALoadReplacedIt)
{
    // Save is offered on Mine. Its file is then replaced with known text, so any write to it would
    // show.
    select (userRoot, 0);   // "Mine": Save is offered
    const auto mine = user().getChildFile ("Mine.tindrelpreset");
    ASSERT_TRUE (mine.replaceWithText ("as it was"));
    const auto exported = outside().getChildFile ("Kit.tindrelpreset");
    exported.getParentDirectory().createDirectory();
    auto imported = body;
    PresetStore::addHeader (imported);
    const auto importable = outside().getChildFile ("Other.tindrelpreset");
    ASSERT_TRUE (importable.replaceWithData (imported.getData(), imported.getSize()));

    // beforeTheLoad runs while the kit stamp still matches. Then the stamp is bumped as a load
    // would bump it, and afterTheLoad finishes the action, which must be refused.
    const struct
    {
        const char* what;
        std::function<void()> beforeTheLoad, afterTheLoad;
        const char* told;
    } cases[] {
        { "Save", [] {}, [&] { view().saveClicked(); }, PresetManagerView::notSavedTitle },
        { "Save As's Save",
          [&]
          {
              view().saveAsClicked();
              view().getSaveAs().getNameField().setText ("Typed For The Kit", false);
              view().getSaveAs().textEditorTextChanged (view().getSaveAs().getNameField());
          },
          [&] { view().getSaveAs().textEditorReturnKeyPressed (view().getSaveAs().getNameField()); },
          PresetManagerView::notSavedTitle },
        { "Export", [&] { chooser->answer = exported; }, [&] { view().exportClicked(); }, PresetManagerController::exportFailedTitle },
        { "Import", [&] { chooser->answer = importable; }, [&] { view().importClicked(); }, PresetManagerController::notImportedTitle },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        provider->refused.clear();
        const int sets = provider->sets;
        view().openBrowser();
        c.beforeTheLoad();
        // Each case bumps the stamp, so each refusal is checked against a new kit.
        ++provider->kit;
        c.afterTheLoad();
        // Exactly one refusal is recorded, carrying the title for that action. No alert is shown
        // through the alert sink.
        EXPECT_EQ (provider->refused, juce::StringArray (c.told));
        EXPECT_FALSE (view().isOpen());
        EXPECT_EQ (mine.loadFileAsString(), "as it was");
        // Both searches are recursive and find only the two user presets from SetUp, so nothing
        // was saved under any name.
        EXPECT_EQ (user().findChildFiles (juce::File::findFiles, true, "*.tindrelpreset").size(), 2) << "Mine and Stage Kit only";
        EXPECT_FALSE (exported.exists());
        EXPECT_EQ (provider->sets, sets) << "nothing loaded";
        EXPECT_EQ (store().getCurrentPreset().name, "Mine");
        EXPECT_TRUE (alerts.titles.isEmpty());
    }
}

// A load closes the browser, and names what it held that was waiting for the user.
TEST_F (PresetManagerTest, ALoadClosesTheBrowserAndNamesWhatWasWaiting)
{
    // closeForLoad returns what was waiting for the user as text, or an empty string when nothing
    // was open. In every case the browser, Save As and the dialogue are gone afterwards, and Save
    // As holds no state.
    const struct
    {
        const char* what;
        std::function<void()> open;
        const char* held;
    } cases[] {
        { "nothing open", [] {}, "" },
        { "the browser", [&] { view().openBrowser(); }, "the preset browser" },
        { "Save As", [&] { view().openBrowser(); view().saveAsClicked(); }, "Save as" },
        { "the delete confirmation", [&] { view().openBrowser(); view().deleteRequested (PresetManagerView::presetListId, 0); },
          "the question \"Delete preset?\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.open();
        EXPECT_EQ (view().closeForLoad(), c.held);
        EXPECT_FALSE (view().isOpen());
        EXPECT_EQ (view().getSaveAs().getParentComponent(), nullptr);
        EXPECT_FALSE (view().getSaveAs().hasPendingState());
        EXPECT_EQ (view().getDialogue().getParentComponent(), nullptr);
    }
}
