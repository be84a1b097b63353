#include <gtest/gtest.h>

#include "dsp/EffectFactory.h"
#include "editor/mixer/MixerView.h"
#include "dsp/DynamicAudioParameterFloat.h"
#include "editor/strip/SlotModelEdits.h"
#include "effect_editors/MFXReverbEditor.h"
#include "support/MessageLoop.h"
#include "support/EditorFixture.h"
#include "support/ProcessorFixtures.h"
#include "support/Snapshots.h"
#include "support/SyntheticMouse.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <thread>

using namespace tindrel::test;

namespace
{
// What a chooser on screen keeps: its dialog shows until answered or closed. A closed one keeps
// the answer the test gives, as one on its way when the dialog went.
struct ChooserDialog
{
    void asked (const juce::String& title)
    {
        shown = true;
        titles.addIfNotAlreadyThere (title);
    }

    bool shown = false;
    juce::StringArray titles;       // every title asked under
};

// A file chooser whose answers the test gives when it chooses.
struct HeldChooser : EditorFileChooser, ChooserDialog
{
    void chooseFilesToOpen (const juce::String& title, const juce::String&, std::function<void (const juce::StringArray&)> done) override
    {
        asked (title);
        open = std::move (done);
    }
    void chooseFileToSave (const juce::String& title, const juce::String&, std::function<void (const juce::String&)> done) override
    {
        asked (title);
        save = std::move (done);
    }
    void close() override { shown = false; }

    std::function<void (const juce::StringArray&)> open;
    std::function<void (const juce::String&)> save;
};

// The preset manager's chooser, answered when the test chooses.
struct HeldPresetChooser : PresetFileChooser, ChooserDialog
{
    void chooseFileToOpen (const juce::String& title, const juce::String&, Callback done) override
    {
        asked (title);
        open = std::move (done);
    }
    void chooseFileToSave (const juce::String& title, const juce::String&, Callback done) override
    {
        asked (title);
        save = std::move (done);
    }
    void close() override { shown = false; }

    Callback open, save;
};

// The preset state with every trigger's id, the record's first word, set to 0: a load gives each
// trigger it reads a new id.
juce::MemoryBlock withoutTriggerIds (juce::MemoryBlock state)
{
    auto* bytes = static_cast<char*> (state.getData());
    const auto word = [&] (size_t at) { return at + 4 <= state.getSize() ? (size_t) juce::ByteOrder::littleEndianInt (bytes + at) : (size_t) 0; };
    size_t at = 4;                                      // the version
    for (int block = 0; block < 2; ++block)             // the slots and the mixer
        at += 4 + word (at);
    at += 4;                                            // the trigger block's length
    const auto count = word (at);
    for (size_t k = 0; k < count && at + 4 + (k + 1) * sizeof (TriggerRecord) <= state.getSize(); ++k)
        std::memset (bytes + at + 4 + k * sizeof (TriggerRecord), 0, sizeof (int32_t));
    return state;
}

juce::String chooserName (const char* title) { return VQAnswerGate::fileChooserName (title); }

const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier };

// What becomes of a route's edit: refused without a word (a panel or question that closed with
// the load), kept for the load's end (files for a new slot, which the loaded kit can take too), or
// refused with an alert (an action on a slot or trigger of the kit the load replaced).
enum class Outcome { refused, kept, told };

struct Route
{
    const char* what;
    std::function<void()> before;   // with no load running: opens what the route comes from
    std::function<void()> during;   // the route's arrival while the load runs
    Outcome outcome = Outcome::refused;
    const char* told = nullptr;     // the alert's title, for Outcome::told
    // The route is the answer to a question or a file chooser, or a button of Save as, which the
    // news of the load closes: under the busy dialog it is gone, and an answer that still comes
    // is dropped.
    bool question = false;
    int keptOnKey = 36 + 4;          // the key of the kept slot's trigger: the lowest free one
    // What the news of the load closes of what the route came from, held for the user's action:
    // one message names it.
    juce::StringArray closed = {};
    // What the route came from is still open after its arrival, so the news closes it at the
    // load's end too.
    bool stillOpen = false;
    // The route opens another kit, a load of its own: met by a load the host begins at that
    // moment, whichever of the two loads began last ends with its kit.
    bool opensAKit = false;
};

// A route that opens another kit (see Route::opensAKit).
Route opensAKit (Route route)
{
    route.opensAKit = true;
    return route;
}

// A kit of four slots (0..3, each on its key from 36) under an editor, and a load of that same
// kit that the test holds open, at its start (the model emptied, no slot rebuilt yet) or at its
// end (the loaded kit in place, the load not yet over). Every route by which the editor changes
// the model then meets the load, before the editor has heard of it (a click, a drop or an answer
// right after the load began, or once it has ended) or under its busy dialog. An edit of the kit the load replaces is
// refused: once the load has ended, the instance holds the loaded kit byte for byte (but for
// the triggers' ids, which every load gives anew). Files meant for new slots are kept and go into
// free slots of the loaded kit.
class EditsDuringALoad : public HeldLoadsFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        if (HasFatalFailure())
            return;
        const auto folder = TempDataRoot::root().getChildFile ("held-load");
        for (int slot = 0; slot < kitSlots; ++slot)
        {
            ASSERT_TRUE (loadDcSample (*processor, folder, slot, 36 + slot, 600 + 100 * slot));
            processor->getWaveformManager().refreshSlotOrder (slot);
        }
        slotFile = SlotRecord::userSlotFileFor ("Snare");
        ASSERT_TRUE (processor->getWaveformManager().getSlot (1)->saveSlotFile (slotFile, SlotPathUser, true));
        processor->writeProcessorState (kit, true);
        kit = withoutTriggerIds (kit);
        wave = writeDcWave (folder, 2000);
        otherWave = writeDcWave (folder, 3000);
        // A preset of another kit, as Import would find it.
        juce::MemoryBlock fresh;
        ASSERT_TRUE (writeFreshKitState (fresh));
        ASSERT_TRUE (PresetStore::savePresetFile (otherPreset, fresh));
        otherKit = withoutTriggerIds (fresh);
    }

    void TearDown() override { editor.reset(); }

    // The editor on the kit as the fixture made it, nothing open over it.
    void openEditor()
    {
        editor = makeEditor();
        auto owned = std::make_unique<HeldChooser>();
        chooser = owned.get();
        editor->setFileChooser (std::move (owned));
        auto ownedPresets = std::make_unique<HeldPresetChooser>();
        presetChooser = ownedPresets.get();
        editor->getPresetManager().setFileChooser (std::move (ownedPresets));
    }

    void backToTheKit()
    {
        if (editor == nullptr)
            openEditor();
        for (int guard = 0; guard < 10 && editor->getDialog()->isShown(); ++guard)
            answer (0);
        scheduler.pending.clear();
        chooser->open = nullptr;
        chooser->save = nullptr;
        presetChooser->open = nullptr;
        presetChooser->save = nullptr;
        chooser->shown = presetChooser->shown = false;
        // The load's messages close the panels, lists and browsers, tell of those a test left
        // open, and refresh every view.
        processor->restoreProcessorState (kit.getData(), (int) kit.getSize(), true);
        ASSERT_TRUE (held().waitForLoadEnd (60000));
        scheduler.runAll();
        for (int guard = 0; guard < 10 && editor->getDialog()->isShown(); ++guard)
            answer (0);
        processor->takeErrors();
        ASSERT_EQ (state(), kit);
        ASSERT_FALSE (editor->getDialog()->isShown());
    }

    void startHeldLoad (bool atEnd, bool announced)
    {
        if (atEnd)
            held().holdAtEnd();
        else
            held().hold();
        // Started on the message thread, a load tells the editor at once; a host's thread leaves
        // the news to the message loop.
        const auto load = [this] { return processor->restoreProcessorState (kit.getData(), (int) kit.getSize(), true); };
        bool started = false;
        if (announced)
            started = load();
        else
            std::thread ([&] { started = load(); }).join();
        ASSERT_TRUE (started);
        if (atEnd)
        {
            ASSERT_TRUE (held().waitUntilHeldAtEnd (10000));
        }
        ASSERT_TRUE (processor->isLoading());
        if (announced)
        {
            processor->dispatchPendingMessages();
            ASSERT_TRUE (editor->getBusyDialog().isShown());
        }
    }

    void endHeldLoad()
    {
        held().letGo();
        ASSERT_TRUE (held().waitForLoadEnd (60000));
        scheduler.runAll();
        ASSERT_FALSE (editor->getBusyDialog().isShown());
    }

    // The instance's state in the form the kit is kept in.
    juce::MemoryBlock state()
    {
        juce::MemoryBlock b;
        processor->writeProcessorState (b, true);
        return withoutTriggerIds (b);
    }

    void answer (int option)
    {
        ASSERT_TRUE (editor->getDialog()->isShown());
        ASSERT_TRUE (answerDialog (*editor->getDialog(), option));
        scheduler.runAll();
    }
    void answerIfAsked (int option)
    {
        if (editor->getDialog()->isShown())
            answer (option);
    }

    // Answers every alert shown and queued, in turn: the title and message of each.
    juce::StringArray answerAll()
    {
        juce::StringArray seen;
        for (int guard = 0; guard < 10 && editor->getDialog()->isShown(); ++guard)
        {
            seen.add (shownTitle (*editor->getDialog()) + ": " + editor->getDialog()->getMessage().getText());
            answer (0);
        }
        return seen;
    }

    static juce::String toldText (const char* title)
    {
        return juce::String (title).removeCharacters ("*") + ": " + kitReplacedMessage;
    }
    // The one message of a load that closed these, each held an unfinished action.
    static juce::String closedText (const juce::StringArray& closed)
    {
        return juce::String (closedByLoadTitle).removeCharacters ("*") + ": " + closedByLoadMessage (closed);
    }

    // The presets written to the user preset folder, by name.
    static juce::StringArray userPresets()
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (PathProvider ("Tindrel", nullptr).getRootFolder().getChildFile ("User Presets"),
                                                               true, "*", juce::File::findFiles))
            names.add (entry.getFile().getFileName());
        return names;
    }

    // A point of a component, in the editor's coordinates.
    juce::Point<int> centreOf (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()).getCentre(); }
    // Where the first button of the dialog on screen is, in the editor's coordinates.
    juce::Point<int> firstButton()
    {
        auto* button = editor->getDialog()->getOptionButton (0);
        return button != nullptr ? centreOf (*button) : juce::Point<int>();
    }

    // The preset browser's Save as, opened on the kit shown, a name typed.
    void openSaveAsWithAName()
    {
        presets().openBrowser();
        presets().saveAsClicked();
        auto& field = presets().getSaveAs().getNameField();
        field.setText ("Typed For The Kit", false);
        presets().getSaveAs().textEditorTextChanged (field);
    }

    MIDIRouterView& router() { return editor->getMidiRouter(); }
    PresetManagerView& presets() { return editor->getPresetManager().getView(); }
    SlotCard& card (int slot) { return *editor->getMixerView().getSlotCard (slot); }
    SlotManager& manager() { return editor->getSlotManager(); }
    SlotFileSettingsView& slotEdit() { return manager().getSlotEditView(); }

    void pressKey (int note, juce::ModifierKeys mods = {})
    {
        const auto c = router().getNoteCentre (note);
        router().mouseDown (mouseAt (router(), c.x, c.y, mods));
    }
    void releaseKey (int note, juce::ModifierKeys mods = {})
    {
        const auto c = router().getNoteCentre (note);
        router().mouseUp (mouseAt (router(), c.x, c.y, mods));
    }
    void dragKeyTo (int note)
    {
        const auto c = router().getNoteCentre (note);
        router().mouseDrag (mouseAt (router(), c.x, c.y));
    }
    void dropOnKey (const juce::StringArray& files, int note)
    {
        const auto c = router().getNoteCentre (note).roundToInt();
        router().filesDropped (files, c.x, c.y);
    }

    // Every route by which the editor changes the model, as it meets a load.
    std::vector<Route> editRoutes();

    static constexpr int kitSlots = 4;
    juce::MemoryBlock kit;
    juce::File wave, otherWave, slotFile;
    const juce::File exported = TempDataRoot::root().getChildFile ("held-load/Exported.slot");
    const juce::File heldFile = SlotRecord::userSlotFileFor ("Held");
    const juce::File otherPreset = TempDataRoot::root().getChildFile ("held-load/Other Kit.tindrelpreset");
    juce::MemoryBlock otherKit;     // the kit of otherPreset, in the form the kit is kept in
    const juce::File exportedPreset = TempDataRoot::root().getChildFile ("held-load/Exported.tindrelpreset");
    HeldChooser* chooser = nullptr;
    HeldPresetChooser* presetChooser = nullptr;
    std::unique_ptr<TestEditor> editor;
};
}

std::vector<Route> EditsDuringALoad::editRoutes()
{
    return {
        { "no edit at all", [] {}, [] {} },

        // Slot file browsers and the file chooser's answers.
        { "a pick in the new-slot browser", [&] { editor->openNewSlotBrowser(); },
          [&] { editor->slotFileChosen (slotFile.getFullPathName(), SlotPathUser); }, Outcome::kept, nullptr, false, 36 + 4,
          { "OPEN NEW SLOT" } },
        { "a pick in a card's browser", [&] { ASSERT_TRUE (manager().openSlotBrowser (0)); },
          [&] { manager().slotFileChosen (slotFile.getFullPathName(), SlotPathUser); }, Outcome::told, "**Slot not loaded**",
          false, 0, { "OPEN SLOT" } },
        // A file chooser's answer: the news of the load closes the chooser, and a refused answer
        // the browser it came from, which the one message then names.
        { "the answer to a card's Import", [&] { manager().openSlotBrowser (0); manager().importRequested(); },
          [&] { chooser->open ({ wave.getFullPathName() }); }, Outcome::told, filesNotImportedTitle, true, 0,
          { "OPEN SLOT", chooserName ("Import") } },
        { "the answer to a card's Import with a slot file", [&] { manager().openSlotBrowser (0); manager().importRequested(); },
          [&] { chooser->open ({ slotFile.getFullPathName() }); }, Outcome::told, filesNotImportedTitle, true, 0,
          { "OPEN SLOT", chooserName ("Import") } },
        { "the answer to the slot edit panel's Add", [&] { manager().openSlotEdit (0); slotEdit().addAudioFiles(); },
          [&] { chooser->open ({ wave.getFullPathName() }); }, Outcome::told, filesNotImportedTitle, true, 0,
          { chooserName ("Add audio files") } },
        { "the answer to the slot edit panel's Export", [&] { manager().openSlotEdit (0); slotEdit().exportSlotFile(); },
          [&] { chooser->save (exported.getFullPathName()); }, Outcome::told, "**Export failed**", true, 0,
          { chooserName ("Export slot file") } },
        { "the answer to the missing-sample chooser",
          [&]
          {
              auto missing = std::make_unique<SampleRecord>();
              missing->name = "Missing";
              auto* record = missing.get();
              processor->getWaveformManager().getSlot (0)->samples.add (missing.release());
              manager().openSlotEdit (0);
              slotEdit().sampleList.itemClicked (record, false);
              ASSERT_TRUE (chooser->open != nullptr);
          },
          [&] { chooser->open ({ wave.getFullPathName() }); }, Outcome::told, filesNotImportedTitle, true, 0,
          { chooserName ("Import") } },
        // Files chosen for the kit the browser was opened on: unlike a pick in the browser, which
        // is for a new slot of whatever kit, the chooser's answer is not carried over.
        { "the answer to the new-slot browser's Import", [&] { editor->openNewSlotBrowser(); editor->importRequested(); },
          [&] { chooser->open ({ wave.getFullPathName() }); }, Outcome::told, filesNotImportedTitle, true, 0,
          { "OPEN NEW SLOT", chooserName ("Import") } },
        { "the answer to the new-slot browser's Import with a slot file", [&] { editor->openNewSlotBrowser(); editor->importRequested(); },
          [&] { chooser->open ({ slotFile.getFullPathName() }); }, Outcome::told, filesNotImportedTitle, true, 0,
          { "OPEN NEW SLOT", chooserName ("Import") } },
        { "SAVE in the save browser", [&] { manager().saveSlotRequested (0); },
          [&] { manager().exportRequested (SlotRecord::userSlotFileFor ("Fresh").getFullPathName()); }, Outcome::told,
          "**Slot not saved**", false, 0, { "SAVE SLOT" } },

        // Drops.
        { "a file dropped on the strip", [] {},
          [&] { editor->getSlotStrip().filesDropped ({ wave.getFullPathName() }, 10, 10); }, Outcome::kept },
        { "a slot file dropped on the strip", [] {},
          [&] { editor->getSlotStrip().filesDropped ({ slotFile.getFullPathName() }, 10, 10); }, Outcome::kept },
        { "the answer about two files dropped on the strip",
          [&] { editor->getSlotStrip().filesDropped ({ wave.getFullPathName(), otherWave.getFullPathName() }, 10, 10); },
          [&] { answer (2); }, Outcome::kept },
        { "a file dropped on a free key", [] {}, [&] { dropOnKey ({ wave.getFullPathName() }, 60); }, Outcome::kept, nullptr,
          false, 60 },
        // The files of a drop whose question a load closed are not imported, as when its answer
        // comes after the load.
        { "the answer to replacing a key's trigger with a dropped file",
          [&] { dropOnKey ({ wave.getFullPathName() }, 36); }, [&] { answerIfAsked (0); }, Outcome::told,
          "**Trigger not replaced**", true, 0, { questionName ("**Replace trigger**") } },
        { "files dropped on the slot edit panel's list", [&] { manager().openSlotEdit (0); },
          [&] { slotEdit().sampleList.filesDropped ({ wave.getFullPathName() }, 5, 5); }, Outcome::told, filesNotImportedTitle },

        // Alert answers.
        { "the answer to removing a card's slot", [&] { card (0).removeSlotClicked(); },
          [&] { answerIfAsked (0); }, Outcome::told, slotNotRemovedTitle, true, 0, { questionName ("**Remove slot**") } },
        { "the answer to removing a key's last trigger of a slot",
          [&] { pressKey (36, rightButton); releaseKey (36, rightButton); router().listItemSelected (&router().menu, router().menu.getItem (1)); },
          [&] { answerIfAsked (0); }, Outcome::told, slotNotRemovedTitle, true, 0, { questionName ("**Remove slot**") } },
        { "the answer to removing a sound",
          [&] { manager().openSlotEdit (0); slotEdit().sampleList.removeItem (processor->getWaveformManager().getSlot (0)->samples[0]->id); },
          [&] { answerIfAsked (0); }, Outcome::told, "**Sound not removed**", true, 0, { questionName ("**Remove sound**") } },
        { "the answer to overwriting a saved slot file",
          [&]
          {
              ASSERT_TRUE (heldFile.getParentDirectory().createDirectory() && heldFile.replaceWithText ("old"));
              manager().saveSlotRequested (0);
              manager().exportRequested (heldFile.getFullPathName());
          },
          [&] { answerIfAsked (0); }, Outcome::told, "**Slot not saved**", true, 0, { "SAVE SLOT", questionName ("**File exist**") } },

        // The preset manager: what it saves or exports is the kit it was opened on.
        { "Save in the preset browser's Save as",
          [&]
          {
              openSaveAsWithAName();
              ASSERT_TRUE (presets().getSaveAs().getSaveButton().isButtonEnabled());
          },
          [&] { presets().getSaveAs().textEditorReturnKeyPressed (presets().getSaveAs().getNameField()); }, Outcome::told,
          PresetManagerView::notSavedTitle, true, 0, { "Save as" } },
        opensAKit ({ "the answer to the preset browser's Import", [&] { presets().openBrowser(); presets().importClicked(); },
          [&] { presetChooser->open (otherPreset); }, Outcome::told, PresetManagerController::notImportedTitle, true, 0,
          { "the preset browser", chooserName (PresetManagerController::importTitle) } }),
        { "the answer to the preset browser's Export", [&] { presets().openBrowser(); presets().exportClicked(); },
          [&] { presetChooser->save (exportedPreset); }, Outcome::told, PresetManagerController::exportFailedTitle, true, 0,
          { "the preset browser", chooserName (PresetManagerController::exportTitle) } },

        // The MIDI router's gestures and the slot strip's.
        { "a trigger dragged to a free key", [&] { pressKey (36); dragKeyTo (60); }, [&] { releaseKey (60); } },
        { "New in a free key's menu", [&] { pressKey (60, rightButton); releaseKey (60, rightButton); },
          [&] { router().listItemSelected (&router().menu, router().menu.getItem (0)); }, Outcome::refused, nullptr, false, 0,
          { "the key menu" } },
        { "Paste in a free key's menu",
          [&]
          {
              editor->copyTrigger (*processor->getTriggerMap().getTriggerForNote (36));
              pressKey (60, rightButton);
              releaseKey (60, rightButton);
          },
          [&] { router().listItemSelected (&router().menu, router().menu.getItem (1)); }, Outcome::refused, nullptr, false, 0,
          { "the key menu" } },
        { "a card's title dropped on a free key", [] {},
          [&] { editor->slotCardDropped (0, editor->getLocalPoint (&router(), router().getNoteCentre (60)).roundToInt()); } },
        { "a card's title dropped beside another card",
          [&]
          {
              const auto target = manager().getCard (2)->getBounds();
              manager().cardDragged (0, { target.getRight() - 5, target.getCentreY() });
              ASSERT_GE (manager().getDropTargetPosition(), 0);
          },
          [&] { manager().endCardDrag (0); } },

        // Panels over the kit.
        { "a trigger settings switch", [&] { pressKey (36); releaseKey (36); ASSERT_NE (router().settings.getTrigger(), nullptr); },
          [&] { router().settings.filterSwitch.onChange (&router().settings.filterSwitch, ! router().settings.filterSwitch.on); } },
        { "a trigger settings knob", [&] { pressKey (36); releaseKey (36); },
          [&] { router().settings.parameterValueChanged (&router().settings.gainKnob, RangeSettingsView::gainIndex, 0.1f); } },
        { "the slot edit panel's switches and name", [&] { manager().openSlotEdit (0); },
          [&]
          {
              slotEdit().monoSwitch.onChange (&slotEdit().monoSwitch, true);
              slotEdit().nameLabel.setText ("Renamed", juce::sendNotificationSync);
          } },
        { "an insert chosen on a card", [] {}, [&] { card (0).setInsertEffect (0, makeEffectTypeCode ("dist"), kitStamp (editor.get())); } },
        { "an insert chosen on a bus", [] {}, [&] { editor->getMixerView().getBus (0).setInsertEffect (1, makeEffectTypeCode ("eq01"), kitStamp (editor.get())); } },
        { "Reverb picked in a card's insert list",
          [&] { auto& b = card (0).insertButtons.dropdownButtons[0]; b.onClick (&b); },
          [&]
          {
              auto& list = card (0).insertButtons.effectLists[0];
              list.itemClicked (list.getItem (insertmenu::rowForCode (makeEffectTypeCode ("rvrb"))));
          },
          Outcome::told, "**Insert not changed**", false, 0, { "the effect list" } },
        { "Reverb picked in the main strip's insert list",
          [&] { auto& b = editor->getMixerView().getMainBus().getInsertButtons().dropdownButtons[1]; b.onClick (&b); },
          [&]
          {
              auto& list = editor->getMixerView().getMainBus().getInsertButtons().effectLists[1];
              list.itemClicked (list.getItem (insertmenu::rowForCode (makeEffectTypeCode ("rvrb"))));
          },
          Outcome::told, "**Insert not changed**", false, 0, { "the effect list" } },
        { "an output picked in a card's output list", [&] { card (0).outputsList.buttonClicked (nullptr); },
          [&] { card (0).outputsList.itemClicked (card (0).outputsList.getItem (2)); }, Outcome::told, "**Output not changed**",
          false, 0, { "the output list" } },
        { "a card's mute and solo",
          [] {},
          [&]
          {
              card (0).muteSwitch.onChange (&card (0).muteSwitch, true);
              card (0).soloSwitch.onChange (&card (0).soloSwitch, true);
          } },
        { "a card's slot removed with its triggers", [] {}, [&] { manager().removeSlot (0, true, kitStamp (editor.get())); } },
        // No trigger maps the slot: the card's remove asks nothing.
        { "a card's remove on a slot no trigger maps",
          [&] { processor->getTriggerMap().removeTrigger (processor->getTriggerMap().getTriggerForNote (36 + 3)->id, true); },
          [&] { card (3).removeSlotClicked(); } },
        { "Clear in a used key's menu",
          [&]
          {
              // A second trigger of the slot: Clear takes the key's trigger without a question.
              editor->addTriggerForSlot (0, 61, editor->getShownKit());
              pressKey (36, rightButton);
              releaseKey (36, rightButton);
          },
          [&] { router().listItemSelected (&router().menu, router().menu.getItem (1)); }, Outcome::refused, nullptr, false, 0,
          { "the key menu" } },
        { "a trigger's velocity range dragged", [&] { pressKey (36); releaseKey (36); },
          [&]
          {
              auto& range = router().settings.velocityRange;
              const float right = (float) range.getWidth() - range.inset, y = (float) range.getHeight() / 2.0f;
              range.mouseDown (mouseAt (range, right, y));
              range.mouseDrag (mouseAt (range, right / 2.0f, y));
              range.mouseUp (mouseAt (range, right / 2.0f, y));
          } },
        { "a trigger's envelope handle dragged", [&] { pressKey (36); releaseKey (36); },
          [&] { router().settings.envelopeHandleMoved (1, &router().settings.gainEnvelopeView, 0.2f); } },
        { "a slot picked in the trigger settings' slot list", [&] { pressKey (36); releaseKey (36); },
          [&]
          {
              auto& settings = router().settings;
              if (auto* row = settings.slotList.getItem (1))
                  settings.listItemSelected (&settings.slotList, row);
          } },
        { "a choke cell turned", [&] { manager().openChokeEditor (0); },
          [&]
          {
              auto& column = *manager().getChokeEditor().controls[1];
              column.parameterValueChanged (&column.amountKnob, 0, 0.7f);
              column.parameterValueChanged (&column.timeKnob, 1, 0.3f);
          } },
        { "the slot edit panel's round robin", [&] { manager().openSlotEdit (0); },
          [&]
          {
              auto& overlap = slotEdit().overlapView;
              overlap.parameterValueChanged (&overlap.spreadSlider, 0, 0.8f);
              overlap.orderSwitch.onChange (&overlap.orderSwitch, true);
          } },
        // The panel's rows and waveform hold what the panel showed; once the editor has heard of
        // the load they are gone, and nothing is left to click or drag.
        { "a sound picked in the slot edit panel's list", [&] { manager().openSlotEdit (0); slotEdit().previewSwitch.on = true; },
          [&]
          {
              if (const auto& rows = slotEdit().sampleList.getItems(); ! rows.empty())
                  slotEdit().sampleList.itemClicked (rows.front()->getSample(), false);
          } },
        { "a trim marker dragged",
          [&]
          {
              manager().openSlotEdit (0);
              slotEdit().sampleList.itemClicked (processor->getWaveformManager().getSlot (0)->samples[0], true);
              ASSERT_NE (slotEdit().waveEditor.getSample(), nullptr);
          },
          [&]
          {
              auto& waveform = slotEdit().waveEditor;
              const float y = waveform.lanesTop() + 5.0f, endX = waveform.trimEndX();
              waveform.mouseDown (mouseAt (waveform, endX, y));
              waveform.mouseDrag (mouseAt (waveform, endX - 100.0f, y));
              waveform.mouseUp (mouseAt (waveform, endX - 100.0f, y));
          } },
        { "a sound dragged to the end of the slot edit panel's list",
          [&]
          {
              auto second = std::make_unique<SampleRecord>();
              second->name = "Second";
              processor->getWaveformManager().getSlot (0)->samples.add (second.release());
              manager().openSlotEdit (0);
              ASSERT_EQ (slotEdit().sampleList.getItems().size(), 2u);
          },
          [&]
          {
              auto& list = slotEdit().sampleList;
              if (! list.getItems().empty())
                  list.itemReleased (list.getItems().front().get(), { 10.0f, 2.0f * (float) list.rowHeight + 2.0f });
          } },
    };
}

TEST_F (EditsDuringALoad, EveryRouteRefusesTellsOrWaitsAndTheLoadedKitIsWhole)
{
    ASSERT_EQ (processor->getWaveformManager().slotOrder.size(), kitSlots);
    const auto kitTriggers = processor->getTriggerMap().getTriggers().size();

    const auto routes = editRoutes();

    // How the route meets the load: held at its start or its end, before the editor heard of it
    // or under its busy dialog; or over, on the host's thread, with its news not yet heard. Then
    // the views still show the kit the load replaced, as a click queued before the news finds
    // them, and the route's edit must not land in the loaded kit.
    struct Meeting
    {
        bool atEnd, announced, over;
        const char* what;
    };
    const Meeting meetings[] {
        { false, false, false, ", the load held at its start, before the editor heard of the load" },
        { false, true, false, ", the load held at its start, under the busy dialog" },
        { true, false, false, ", the load held at its end, before the editor heard of the load" },
        { true, true, false, ", the load held at its end, under the busy dialog" },
        { true, false, true, ", the load over, before the editor heard of it" },
    };

    for (const auto& meeting : meetings)
    {
        const bool announced = meeting.announced;
        for (const auto& route : routes)
        {
            SCOPED_TRACE (std::string (route.what) + meeting.what);
            backToTheKit();
            route.before();
            if (meeting.over)
            {
                std::thread ([&] { ASSERT_TRUE (processor->restoreProcessorState (kit.getData(), (int) kit.getSize(), true)); }).join();
                ASSERT_TRUE (held().waitForLoadEnd (60000, false));
                ASSERT_FALSE (processor->isLoading());
            }
            else
            {
                startHeldLoad (meeting.atEnd, announced);
            }
            const bool withdrawn = route.question && announced;
            if (withdrawn)
            {
                EXPECT_TRUE (! editor->getDialog()->isShown() || shownTitle (*editor->getDialog()) == "Nothing was changed")
                    << "the news of the load withdrew the question";
            }
            route.during();
            if (meeting.over)
            {
                // Nothing landed before the news, not even what is kept for the loaded kit.
                EXPECT_EQ (state(), kit) << "the loaded kit changed before the editor heard of the load";
                processor->dispatchPendingMessages();
                scheduler.runAll();
            }
            else
            {
                endHeldLoad();
            }
            const auto alerts = answerAll();

            // Nothing the route set up wrote a file.
            EXPECT_FALSE (exported.exists());
            EXPECT_FALSE (exportedPreset.exists());
            EXPECT_EQ (userPresets(), juce::StringArray());
            EXPECT_FALSE (SlotRecord::userSlotFileFor ("Fresh").exists());
            EXPECT_TRUE (! heldFile.exists() || heldFile.loadFileAsString() == "old");

            // Under the busy dialog, the news of the load closed what the route came from,
            // first; a refusal is told when the route arrives; what is still open then closes
            // when the news comes at the load's end.
            juce::StringArray expected;
            if (announced && ! route.closed.isEmpty())
                expected.add (closedText (route.closed));
            if (route.outcome == Outcome::told && ! withdrawn)
                expected.add (toldText (route.told));
            if (! announced && route.stillOpen)
                expected.add (closedText (route.closed));
            EXPECT_EQ (alerts, expected);

            auto& slots = processor->getWaveformManager();
            if (route.outcome != Outcome::kept)
            {
                EXPECT_EQ (state(), kit) << "the loaded kit changed";
                // The news closed every panel opened on the kit it replaced.
                EXPECT_FALSE (manager().getEditPopup().isShown());
                EXPECT_FALSE (manager().getChokePopup().isShown());
                EXPECT_EQ (router().settings.getTrigger(), nullptr);
                continue;
            }
            // Into the first free slot of the loaded kit.
            EXPECT_EQ (slots.slotOrder.size(), kitSlots + 1);
            const auto* slot = slots.getSlot (kitSlots);
            EXPECT_TRUE (slot != nullptr && slot->hasSamples());
            EXPECT_EQ (processor->getTriggerMap().getTriggers().size(), kitTriggers + 1);
            const auto* added = processor->getTriggerMap().getTriggerForNote (route.keptOnKey);
            EXPECT_TRUE (added != nullptr && added->loadSlot() == kitSlots);
            EXPECT_EQ (manager().getCard (kitSlots)->getParentComponent(), &manager()) << "its card is on the strip";
        }
    }
}

// The news of a load shows the loaded kit as it came. A slot the replaced kit used and the loaded
// one leaves empty keeps what the loaded kit holds for it (a level the host automates, a choke,
// an insert): the strip clears an emptied slot only on the kit its cards were laid out for.
TEST_F (EditsDuringALoad, TheNewsOfALoadChangesNothingOfTheLoadedKit)
{
    openEditor();
    // The loaded kit: the fixture's, but slot 3 emptied with its level, a choke and an insert set.
    auto& mixer = processor->getMixer();
    auto& slots = processor->getWaveformManager();
    slotedits::clearSlot (slots, &mixer, 3);
    mixer.getChannelParameter (3, 0)->setValueNotifyingHost (0.3f);
    slots.chokeMatrix[(size_t) (3 * slots.getNumSlots() + 1)].amount = 0.5f;
    mixer.setChannelInsertEffect (makeEffectTypeCode ("dist"), 3, 0);
    juce::MemoryBlock emptied;
    processor->writeProcessorState (emptied, true);
    emptied = withoutTriggerIds (emptied);

    backToTheKit();
    ASSERT_EQ (manager().getCard (3)->getParentComponent(), &manager()) << "the replaced kit shows slot 3";
    std::thread ([&] { ASSERT_TRUE (processor->restoreProcessorState (emptied.getData(), (int) emptied.getSize(), true)); }).join();
    ASSERT_TRUE (held().waitForLoadEnd (60000));
    scheduler.runAll();
    EXPECT_NE (manager().getCard (3)->getParentComponent(), &manager());
    EXPECT_EQ (state(), emptied) << "the news of the load changed the loaded kit";
}

// An editor opened while a load runs shows nothing of the model until the load's end, then the
// loaded kit, and a kept import made before its first refresh still lands.
TEST_F (EditsDuringALoad, AnEditorOpenedDuringALoadWaitsForItsEnd)
{
    startHeldLoad (true, false);
    editor = makeEditor();
    ASSERT_TRUE (editor->getBusyDialog().isShown());
    editor->getSlotStrip().filesDropped ({ wave.getFullPathName() }, 10, 10);
    endHeldLoad();
    EXPECT_EQ (processor->getWaveformManager().slotOrder.size(), kitSlots + 1);
    for (int slot = 0; slot <= kitSlots; ++slot)
        EXPECT_EQ (manager().getCard (slot)->getParentComponent(), &manager()) << slot;
}

// The views an editor has open point into the model (the slot edit panel at its samples, the
// trigger settings at their trigger), and a load empties the model before the editor hears of
// it by a change message. Started on the message thread, the load tells the editor first, which
// closes them; started on the host's thread, it keeps what it took out alive until the editor
// has heard, or, with no editor open, until the message thread comes by. A paint between the
// load's start and its news reads nothing freed (under the sanitizer, a read of freed memory
// fails the run).
TEST_F (EditsDuringALoad, AnOpenViewNeverMeetsWhatALoadFreed)
{
    const auto startLoad = [this] (bool hostThread) {
        held().hold();
        const auto load = [this] { return processor->restoreProcessorState (kit.getData(), (int) kit.getSize(), true); };
        bool started = false;
        if (hostThread)
            std::thread ([&] { started = load(); }).join();
        else
            started = load();
        ASSERT_TRUE (started && processor->isLoading());
    };

    for (const bool hostThread : { false, true })
    {
        SCOPED_TRACE (hostThread ? "a load on the host's thread" : "a load on the message thread");
        backToTheKit();
        manager().openSlotEdit (0);
        pressKey (36);
        releaseKey (36);
        ASSERT_TRUE (manager().getEditPopup().isShown());
        ASSERT_NE (router().settings.getTrigger(), nullptr);
        editor->createComponentSnapshot (editor->getLocalBounds());

        startLoad (hostThread);
        editor->createComponentSnapshot (editor->getLocalBounds());
        if (hostThread)
        {
            EXPECT_TRUE (manager().getEditPopup().isShown()) << "the editor has not heard of the load yet";
            EXPECT_EQ (processor->getRetiredModelCount(), 1);
            processor->dispatchPendingMessages();
        }
        EXPECT_TRUE (editor->getBusyDialog().isShown());
        EXPECT_FALSE (manager().getEditPopup().isShown());
        EXPECT_EQ (router().settings.getTrigger(), nullptr);
        EXPECT_EQ (processor->getRetiredModelCount(), 0);
        endHeldLoad();
    }

    // No editor: the message thread frees it on its next pass.
    editor.reset();
    startLoad (true);
    EXPECT_EQ (processor->getRetiredModelCount(), 1);
    runPostedMessages();
    EXPECT_EQ (processor->getRetiredModelCount(), 0);
    held().letGo();
    EXPECT_TRUE (factory::waitForLoad (*processor));
}

// Everything opened for a kit closes with the load that replaces it, whether the editor hears of
// the load at its start or only at its end (a host's thread loaded it while the message loop was
// busy): lists, menus, panels, browsers, the preset browser and every question about the kit. The
// news of the load replaces the busy dialog's wait, never the loaded kit. What held an action of
// the user's not yet done is named in one message, which takes the click meant for it: the
// view beneath does nothing.
TEST_F (EditsDuringALoad, ALoadClosesEverythingOpenedForTheKitItReplaces)
{
    // A question on screen; the message of what a load closed is none.
    const auto dialogShown = [&]
    {
        return editor->getDialog()->isShown()
            && shownTitle (*editor->getDialog()) != juce::String (closedByLoadTitle).removeCharacters ("*");
    };
    const auto shownList = [] (juce::Component& list) { return juce::Component::SafePointer<juce::Component> (&list); };
    juce::Component::SafePointer<juce::Component> list;
    const auto listOpen = [&] { return list != nullptr && list->getParentComponent() != nullptr; };
    const auto openInsertList = [&] (InsertButtons& buttons, int insert)
    {
        auto& dropdown = buttons.dropdownButtons[(size_t) insert];
        dropdown.onClick (&dropdown);
        list = shownList (buttons.effectLists[(size_t) insert]);
    };
    // Where Reverb lies in an open insert list.
    const auto reverbRow = [&]
    {
        auto* l = dynamic_cast<VQList*> (list.getComponent());
        return l != nullptr ? centreOf (*l->getItem (insertmenu::rowForCode (makeEffectTypeCode ("rvrb")))) : juce::Point<int>();
    };
    const auto listCentre = [&] { return list != nullptr ? centreOf (*list) : juce::Point<int>(); };
    // An effect in an insert of the first card, and its panel open, as a click on its name opens it.
    const auto openEffectPanel = [&] (int insert, EffectTypeCode code)
    {
        card (0).setInsertEffect (insert, code, kitStamp (editor.get()));
        card (0).update();
        auto& name = card (0).insertButtons.nameButtons[(size_t) insert];
        name.onClick (&name);
    };
    const juce::String removeSlot = questionName ("**Remove slot**");

    const struct
    {
        const char* what;
        std::function<void()> open;
        std::function<bool()> isOpen;
        juce::StringArray closed;                  // what the message names; nothing for panels
        std::function<juce::Point<int>()> where;   // where the user's next click meant for it goes
    } opened[] {
        { "the new-slot browser", [&] { editor->openNewSlotBrowser(); }, [&] { return editor->getSlotFileBrowser().isShown(); },
          { "OPEN NEW SLOT" }, [&] { return centreOf (editor->getSlotFileBrowser()); } },
        { "a card's browser", [&] { manager().openSlotBrowser (0); }, [&] { return manager().getOpenBrowser()->isShown(); },
          { "OPEN SLOT" }, [&] { return centreOf (*manager().getOpenBrowser()); } },
        { "the SAVE SLOT browser", [&] { manager().openSlotEdit (0); manager().saveSlotRequested (0); },
          [&] { return manager().getSaveBrowser()->isShown() || manager().getEditPopup().isShown(); }, { "SAVE SLOT" },
          [&] { return centreOf (manager().getSaveBrowser()->getSaveButton()); } },
        { "the slot edit panel", [&] { manager().openSlotEdit (0); }, [&] { return manager().getEditPopup().isShown(); }, {}, {} },
        { "the choke editor", [&] { manager().openChokeEditor (0); }, [&] { return manager().getChokePopup().isShown(); }, {}, {} },
        { "the trigger settings", [&] { pressKey (36); releaseKey (36); }, [&] { return router().settings.getTrigger() != nullptr; },
          {}, {} },
        { "a key's menu", [&] { pressKey (60, rightButton); releaseKey (60, rightButton); }, [&] { return router().menu.isShown(); },
          { "the key menu" }, [&] { return centreOf (*router().menu.getItem (0)); } },
        { "a card's insert list", [&] { openInsertList (card (0).insertButtons, 0); }, listOpen, { "the effect list" }, reverbRow },
        { "a send bus's insert list", [&] { openInsertList (editor->getMixerView().getBus (1).getInsertButtons(), 1); }, listOpen,
          { "the effect list" }, reverbRow },
        { "the main strip's insert list", [&] { openInsertList (editor->getMixerView().getMainBus().getInsertButtons(), 0); },
          listOpen, { "the effect list" }, reverbRow },
        { "the trigger settings card's insert list",
          [&]
          {
              pressKey (36);
              releaseKey (36);
              ASSERT_NE (router().settings.miniCard, nullptr);
              openInsertList (router().settings.miniCard->insertButtons, 0);
          },
          listOpen, { "the effect list" }, reverbRow },
        { "a card's output list",
          [&]
          {
              card (1).outputsList.buttonClicked (nullptr);
              list = shownList (card (1).outputsList);
          },
          listOpen, { "the output list" }, listCentre },
        { "the trigger settings' slot list",
          [&]
          {
              pressKey (36);
              releaseKey (36);
              router().settings.slotList.buttonClicked (nullptr);
              list = shownList (router().settings.slotList);
          },
          listOpen, { "the slot list" }, listCentre },
        // Its panel's own list of types is no popup: nothing waited for a pick.
        { "an insert's effect panel", [&] { openEffectPanel (1, makeEffectTypeCode ("dist")); },
          [&] { return editor->getMixerView().getOpenEditor() != nullptr; }, {}, {} },
        { "the list of an insert's effect panel",
          [&]
          {
              openEffectPanel (0, makeEffectTypeCode ("rvrb"));
              auto* panel = dynamic_cast<MFXReverbEditor*> (editor->getMixerView().getOpenEditor());
              ASSERT_NE (panel, nullptr);
              auto& button = panel->typeSelector.button;
              button.onClick (&button);
              list = shownList (panel->typeSelector.list);
          },
          listOpen, { "the effect panel's list" }, listCentre },
        { "the preset browser", [&] { presets().openBrowser(); }, [&] { return presets().isOpen(); }, { "the preset browser" },
          [&] { return centreOf (presets().getPresetViewport()); } },

        // File choosers, each over what opened it; the click meant for its Open goes to the middle
        // of the window.
        { "the new-slot browser's Import chooser", [&] { editor->openNewSlotBrowser(); editor->importRequested(); },
          [&] { return chooser->shown; }, { "OPEN NEW SLOT", chooserName ("Import") }, [&] { return editor->getLocalBounds().getCentre(); } },
        { "a card's Import chooser", [&] { manager().openSlotBrowser (0); manager().importRequested(); },
          [&] { return chooser->shown; }, { "OPEN SLOT", chooserName ("Import") }, [&] { return editor->getLocalBounds().getCentre(); } },
        { "the slot edit panel's Add chooser", [&] { manager().openSlotEdit (0); slotEdit().addAudioFiles(); },
          [&] { return chooser->shown; }, { chooserName ("Add audio files") }, [&] { return editor->getLocalBounds().getCentre(); } },
        { "the slot edit panel's Export chooser", [&] { manager().openSlotEdit (0); slotEdit().exportSlotFile(); },
          [&] { return chooser->shown; }, { chooserName ("Export slot file") }, [&] { return editor->getLocalBounds().getCentre(); } },
        { "the preset browser's Import chooser", [&] { presets().openBrowser(); presets().importClicked(); },
          [&] { return presetChooser->shown; }, { "the preset browser", chooserName (PresetManagerController::importTitle) },
          [&] { return editor->getLocalBounds().getCentre(); } },
        { "the preset browser's Export chooser", [&] { presets().openBrowser(); presets().exportClicked(); },
          [&] { return presetChooser->shown; }, { "the preset browser", chooserName (PresetManagerController::exportTitle) },
          [&] { return editor->getLocalBounds().getCentre(); } },
        { "the preset browser's Save as", [&] { openSaveAsWithAName(); },
          [&] { return presets().getSaveAs().getParentComponent() != nullptr; }, { "Save as" },
          [&] { return centreOf (presets().getSaveAs().getSaveButton()); } },
        { "the question about deleting a preset",
          [&] { presets().openBrowser(); presets().deleteRequested (PresetManagerView::presetListId, 0); },
          [&] { return presets().getDialogue().getParentComponent() != nullptr; }, { questionName ("**Delete preset?**") },
          [&] { return centreOf (presets().getDialogue().getDeleteButton()); } },
        { "the question about overwriting a slot file",
          [&]
          {
              ASSERT_TRUE (heldFile.getParentDirectory().createDirectory() && heldFile.replaceWithText ("old"));
              manager().saveSlotRequested (0);
              manager().exportRequested (heldFile.getFullPathName());
          },
          dialogShown, { "SAVE SLOT", questionName ("**File exist**") }, [&] { return firstButton(); } },
        { "the question about deleting a slot file from a card's browser",
          [&] { manager().openSlotBrowser (0); manager().deleteRequested (slotFile); }, dialogShown,
          { "OPEN SLOT", questionName ("**Delete slot**") }, [&] { return firstButton(); } },
        { "the question about deleting a slot file from the new-slot browser", [&] { editor->deleteRequested (slotFile); },
          dialogShown, { questionName ("**Delete slot**") }, [&] { return firstButton(); } },
        { "the question about removing a card's slot", [&] { card (0).removeSlotClicked(); }, dialogShown, { removeSlot },
          [&] { return firstButton(); } },
        { "the question about replacing a key's trigger", [&] { dropOnKey ({ wave.getFullPathName() }, 36); }, dialogShown,
          { questionName ("**Replace trigger**") }, [&] { return firstButton(); } },
        { "the question about removing a sound",
          [&] { manager().openSlotEdit (0); slotEdit().sampleList.removeItem (processor->getWaveformManager().getSlot (0)->samples[0]->id); },
          dialogShown, { questionName ("**Remove sound**") }, [&] { return firstButton(); } },
        { "a question queued behind another",
          [&]
          {
              card (0).removeSlotClicked();
              card (1).removeSlotClicked();
              ASSERT_EQ (editor->getAlerts()->getNumWaiting(), 1);
          },
          dialogShown, { removeSlot },
          [&] { return firstButton(); } },
        { "a list, a browser and a question at once",
          [&]
          {
              editor->openNewSlotBrowser();
              card (0).removeSlotClicked();
              card (1).outputsList.buttonClicked (nullptr);
              list = shownList (card (1).outputsList);
          },
          [&] { return listOpen() || editor->getSlotFileBrowser().isShown() || dialogShown(); },
          { "the output list", "OPEN NEW SLOT", removeSlot }, [&] { return firstButton(); } },
    };

    juce::StringArray choosersAsked, presetChoosersAsked;
    for (const bool heardAtStart : { true, false })
    {
        for (const auto& thing : opened)
        {
            SCOPED_TRACE (std::string (thing.what) + (heardAtStart ? ", the load heard of at its start" : ", the load heard of at its end"));
            backToTheKit();
            // Shown, as in a window, so that a point finds the component a click there reaches.
            editor->setVisible (true);
            list = nullptr;
            thing.open();
            ASSERT_TRUE (thing.isOpen());
            const auto where = thing.where ? thing.where() : juce::Point<int>();
            if (heardAtStart)
            {
                startHeldLoad (false, true);
                EXPECT_FALSE (thing.isOpen());
                endHeldLoad();
            }
            else
            {
                ASSERT_TRUE (processor->restoreProcessorState (kit.getData(), (int) kit.getSize(), true));
                ASSERT_TRUE (held().waitForLoadEnd (60000));
                scheduler.runAll();
            }
            EXPECT_FALSE (thing.isOpen());

            if (! thing.closed.isEmpty())
            {
                auto* dialog = editor->getDialog();
                ASSERT_TRUE (dialog->isShown());
                EXPECT_EQ (shownTitle (*dialog) + ": " + dialog->getMessage().getText(), closedText (thing.closed));
                if (heardAtStart && juce::String (thing.what) == "a list, a browser and a question at once")
                    writeSnapshot (*editor, "closed-by-a-load");

                // The click meant for what was closed: on the message's button, its frame, or the
                // dimmed window around it, which closes it.
                auto* hit = editor->getComponentAt (where);
                ASSERT_NE (hit, nullptr);
                EXPECT_TRUE (hit == dialog || dialog->isParentOf (hit) || hit == &dialog->plate) << "the click went to the view beneath";
                const auto local = hit->getLocalPoint (editor.get(), where).toFloat();
                click (*hit, local.x, local.y);
                scheduler.runAll();
                if (dialog->isShown() && shownTitle (*dialog) == juce::String (closedByLoadTitle).removeCharacters ("*"))
                    answer (0);
            }
            EXPECT_EQ (answerAll(), juce::StringArray());
            // Nothing under the click opened or changed.
            EXPECT_FALSE (thing.isOpen());
            EXPECT_FALSE (editor->getSlotFileBrowser().isShown() || manager().getOpenBrowser()->isShown()
                          || manager().getSaveBrowser()->isShown());
            EXPECT_EQ (router().settings.getTrigger(), nullptr);
            EXPECT_FALSE (router().menu.isShown());
            EXPECT_FALSE (presets().isOpen());
            EXPECT_EQ (state(), kit);
            EXPECT_EQ (userPresets(), juce::StringArray());
            EXPECT_TRUE (slotFile.existsAsFile());
            EXPECT_TRUE (! heldFile.exists() || heldFile.loadFileAsString() == "old");

            // An answer of a closed chooser that still comes changes nothing and tells nothing.
            if (chooser->open)
                chooser->open ({ wave.getFullPathName() });
            if (chooser->save)
                chooser->save (exported.getFullPathName());
            if (presetChooser->open)
                presetChooser->open (otherPreset);
            if (presetChooser->save)
                presetChooser->save (exportedPreset);
            scheduler.runAll();
            EXPECT_FALSE (editor->getDialog()->isShown());
            EXPECT_EQ (state(), kit);
            EXPECT_FALSE (exported.exists());
            EXPECT_FALSE (exportedPreset.exists());
            for (const auto& title : chooser->titles)
                choosersAsked.addIfNotAlreadyThere (title);
            for (const auto& title : presetChooser->titles)
                presetChoosersAsked.addIfNotAlreadyThere (title);
        }
    }
    // Every chooser the views ask through was met.
    for (const auto* title : choosertitles::all)
        EXPECT_TRUE (choosersAsked.contains (title)) << title;
    for (const auto* title : PresetManagerController::chooserTitles)
        EXPECT_TRUE (presetChoosersAsked.contains (title)) << title;
}

// The one message a load gives for everything it closed with the user's action unfinished.
TEST (ClosedByALoad, OneMessageNamesEverythingClosed)
{
    const struct { juce::StringArray closed; const char* message; } cases[] {
        { { "SAVE SLOT" }, "A preset was opened meanwhile and replaced the kit, so SAVE SLOT was closed." },
        { { "the effect list", "Save as" }, "A preset was opened meanwhile and replaced the kit, so the effect list and Save as were closed." },
        { { "the key menu", "OPEN SLOT", "the question \"Remove slot\"" },
          "A preset was opened meanwhile and replaced the kit, so the key menu, OPEN SLOT and the question \"Remove slot\" were closed." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (closedByLoadMessage (c.closed), c.message);
    EXPECT_EQ (questionName ("**Replace trigger**"), "the question \"Replace trigger\"");
}

// SAVE SLOT over a user slot file that holds a sound, across a host's hand-over of another state:
// the user slot folder stays byte for byte as it was, whether the user then overwrites (SAVE,
// "Yes") or saves under a new name, and whether the editor has heard of the load yet; the user is
// told that nothing was saved, once, and the loaded kit is whole.
TEST_F (EditsDuringALoad, SaveSlotAcrossAHandOverLeavesTheUserFolderAsItWas)
{
    const auto mine = SlotRecord::userSlotFileFor ("Mine");
    ASSERT_TRUE (processor->getWaveformManager().getSlot (2)->saveSlotFile (mine, SlotPathUser, true));
    // The kit as a host hands it over, and the kit that makes.
    backToTheKit();
    juce::MemoryBlock hostState;
    processor->getStateInformation (hostState);
    processor->setStateInformation (hostState.getData(), (int) hostState.getSize());
    ASSERT_TRUE (held().waitForLoadEnd (60000));
    const auto handedOverKit = state();

    const auto folder = mine.getParentDirectory();
    const auto contents = [&folder]
    {
        std::map<juce::String, juce::MemoryBlock> files;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            juce::MemoryBlock bytes;
            entry.getFile().loadFileAsData (bytes);
            files[entry.getFile().getRelativePathFrom (folder)] = bytes;
        }
        return files;
    };
    const auto handOver = [&] (bool heard)
    {
        std::thread ([&] { processor->setStateInformation (hostState.getData(), (int) hostState.getSize()); }).join();
        ASSERT_TRUE (held().waitForLoadEnd (60000, heard));
    };

    for (const bool overwrite : { true, false })
    {
        for (const bool heard : { true, false })
        {
            for (const bool questionFirst : { false, true })
            {
                if (questionFirst && ! overwrite)
                    continue;
                SCOPED_TRACE (juce::String (overwrite ? "over Mine" : "under a new name")
                              + (questionFirst ? ", SAVE before the hand-over, Yes after" : ", SAVE after the hand-over")
                              + (heard ? ", the editor heard of it" : ", its news not yet delivered"));
                backToTheKit();
                const auto before = contents();
                ASSERT_EQ (before.count ("Mine.slot"), 1u);

                manager().openSlotEdit (1);
                manager().saveSlotRequested (1);
                auto& browser = *manager().getSaveBrowser();
                ASSERT_TRUE (browser.isShown());
                browser.setNameText (overwrite ? "Mine" : "Brand New");
                if (questionFirst)
                {
                    browser.saveClicked();
                    ASSERT_EQ (shownTitle (*editor->getDialog()), "File exist");
                }
                handOver (heard);
                if (questionFirst)
                    answerIfAsked (0);
                else if (browser.isShown())
                    browser.saveClicked();
                processor->dispatchPendingMessages();
                scheduler.runAll();

                EXPECT_FALSE (browser.isShown());
                if (! heard && overwrite && questionFirst)
                    writeSnapshot (*editor, "kit-replaced-slot-not-saved");
                // Heard of, the load closed the browser and the question with their kit, and said
                // so; not yet heard of, their SAVE or "Yes" is refused and told.
                juce::StringArray closed ("SAVE SLOT");
                if (questionFirst)
                    closed.add (questionName ("**File exist**"));
                EXPECT_EQ (answerAll(), juce::StringArray (heard ? closedText (closed) : toldText ("**Slot not saved**")));
                EXPECT_TRUE (contents() == before) << "the user slot folder changed";
                EXPECT_EQ (state(), handedOverKit);
            }
        }
    }
}

// A warning about the kit a load replaces goes with it, shown or still queued; the alerts of a
// load, the one before included, stay, and the loaded kit's own come after them.
TEST_F (EditsDuringALoad, AnAlertAboutTheReplacedKitGoesWithItAndTheLoadsOwnStay)
{
    const juce::String slotIssue = "Load slot issue: One or several slots could not be properly loaded.\n\n";
    for (const bool queued : { false, true })
    {
        SCOPED_TRACE (queued ? "the warning queued behind the last load's alert" : "the warning on screen");
        backToTheKit();
        editor.reset();
        // The window opens again on a kit with a sample without audio, after a load with an error
        // when the warning is to wait behind that load's alert.
        processor->getWaveformManager().getSlot (0)->samples.add (new SampleRecord());
        if (queued)
            processor->reportError (4, 0, 0, "Kick.slot");
        openEditor();
        ASSERT_EQ (shownTitle (*editor->getDialog()), queued ? "Load slot issue" : "Warning");
        ASSERT_EQ (editor->getAlerts()->getNumWaiting(), queued ? 1 : 0);

        startHeldLoad (true, true);
        // The load's own error, as its loader would report it before its end.
        processor->reportError (4, 0, 0, "Snare.slot");
        endHeldLoad();

        juce::StringArray expected;
        if (queued)
            expected.add (slotIssue + "Kick.slot");
        expected.add (slotIssue + "Snare.slot");
        EXPECT_EQ (answerAll(), expected);
        EXPECT_EQ (state(), kit);
    }
}

// Files for new slots that wait for a load's end are not added when the window closes first (the
// views that add them go with it), and the next window says so, once.
TEST_F (EditsDuringALoad, EditsKeptForALoadAreToldWhenTheWindowClosesFirst)
{
    for (const bool reopenedDuringTheLoad : { false, true })
    {
        SCOPED_TRACE (reopenedDuringTheLoad ? "opened again while the load runs" : "opened again after the load");
        backToTheKit();
        startHeldLoad (false, true);
        editor->getSlotStrip().filesDropped ({ wave.getFullPathName() }, 10, 10);
        dropOnKey ({ otherWave.getFullPathName() }, 60);
        editor.reset();
        if (reopenedDuringTheLoad)
        {
            openEditor();
            EXPECT_FALSE (editor->getDialog()->isShown());
        }
        held().letGo();
        ASSERT_TRUE (held().waitForLoadEnd (60000));
        if (! reopenedDuringTheLoad)
            openEditor();
        else
            writeSnapshot (*editor, "held-edits-not-imported");

        EXPECT_EQ (answerAll(), juce::StringArray ("Files not imported: The window was closed while a preset was opening: the files "
                                                   "dropped or chosen for new slots meanwhile were not imported."));
        EXPECT_EQ (state(), kit);
        editor.reset();
        openEditor();
        EXPECT_FALSE (editor->getDialog()->isShown()) << "told once";
    }
}

namespace
{
// The same routes as a user's click meets a load that the host begins on its own thread at that
// moment, as a host does when it hands a project's state over while the user works: each route
// and the load run whole one after the other, the load waiting for an edit that has begun, or the
// route finds the load begun and is refused, told or kept as the table above says. The host's
// thread starts its load a little later in each round, so that it comes before, during and after
// the route's own reads and edits. Under ThreadSanitizer (scripts/tsan.sh) this is the proof that
// the editor and the load never touch the model at once.
class EditsDuringAHostLoad : public EditsDuringALoad
{
protected:
    static constexpr int rounds = 4;

    // Spins `turns` times before it returns: a delay that sleeps nowhere, so that the host's
    // thread begins its load within microseconds of the route's start.
    static void spin (int turns)
    {
        for (std::atomic<int> k { 0 }; k.load (std::memory_order_relaxed) < turns; k.fetch_add (1, std::memory_order_relaxed))
        {
        }
    }
};
}

TEST_F (EditsDuringAHostLoad, EveryRouteRunsWholeBeforeTheLoadOrMeetsItAsWhenHeld)
{
    const auto routes = editRoutes();
    const auto kitTriggers = processor->getTriggerMap().getTriggers().size();
    int met = 0, raced = 0;
    for (const auto& route : routes)
    {
        for (int round = 0; round < rounds; ++round)
        {
            SCOPED_TRACE (std::string (route.what) + ", round " + std::to_string (round));
            backToTheKit();
            juce::MemoryBlock hostKit;
            processor->getStateInformation (hostKit);
            route.before();

            std::atomic<bool> go { false };
            std::thread host ([&]
            {
                while (! go.load())
                    std::this_thread::yield();
                spin (round * round * 20000);
                processor->setStateInformation (hostKit.getData(), (int) hostKit.getSize());
            });
            const auto loadsBefore = processor->getAcceptedLoadCount();
            go.store (true);
            route.during();
            // The load had begun before the route was over.
            met += processor->getAcceptedLoadCount() != loadsBefore ? 1 : 0;
            ++raced;
            host.join();
            ASSERT_TRUE (held().waitForLoadEnd (60000));
            scheduler.runAll();
            const auto alerts = answerAll();

            // A route that met the load is told as when the load is held; whatever it came from,
            // or opened when it went first, and left open for the user closes with the news of the
            // load, and says so.
            const auto closedNews = juce::String (closedByLoadTitle).removeCharacters ("*") + ": ";
            int told = 0, closed = 0;
            for (const auto& alert : alerts)
            {
                const bool isTold = route.outcome == Outcome::told && alert == toldText (route.told);
                const bool isClosed = alert.startsWith (closedNews);
                EXPECT_TRUE (isTold || isClosed) << alert;
                told += isTold ? 1 : 0;
                closed += isClosed ? 1 : 0;
            }
            EXPECT_LE (told, 1);
            EXPECT_LE (closed, 1);

            // A save that went before the load wrote its file; one that was told wrote nothing.
            if (route.outcome == Outcome::told && alerts.contains (toldText (route.told)))
            {
                EXPECT_FALSE (exported.exists());
                EXPECT_FALSE (exportedPreset.exists());
                EXPECT_EQ (userPresets(), juce::StringArray());
                EXPECT_FALSE (SlotRecord::userSlotFileFor ("Fresh").exists());
                EXPECT_TRUE (! heldFile.exists() || heldFile.loadFileAsString() == "old");
            }
            // One that went first, or that the load waited for, wrote the slot the user saw; a load
            // that came while the file was written leaves the replaced slot unbound.
            for (const auto& saved : { exported, SlotRecord::userSlotFileFor ("Fresh"), heldFile })
            {
                if (! saved.existsAsFile() || saved.loadFileAsString() == "old")
                    continue;
                SlotRecord read (0, nullptr, nullptr);
                EXPECT_EQ (read.loadSlotFile (saved, SlotPathAbsolute), SlotRecord::SlotFileLoad::loaded) << saved.getFileName();
                EXPECT_EQ (read.samples.size(), 1) << saved.getFileName();
            }
            for (const auto& written : { exported, exportedPreset, SlotRecord::userSlotFileFor ("Fresh"), heldFile })
                written.deleteFile();
            if (! userPresets().isEmpty())
            {
                PathProvider ("Tindrel", nullptr).getRootFolder().getChildFile ("User Presets").deleteRecursively();
                processor->getPresetStore().rescan();
            }

            // An edit that went first was replaced by the load; one that met it was refused, or
            // kept and made in the loaded kit.
            if (state() == kit || (route.opensAKit && state() == otherKit))
                continue;
            EXPECT_EQ (route.outcome, Outcome::kept) << "the loaded kit changed";
            auto& slots = processor->getWaveformManager();
            EXPECT_EQ (slots.slotOrder.size(), kitSlots + 1);
            const auto* slot = slots.getSlot (kitSlots);
            EXPECT_TRUE (slot != nullptr && slot->hasSamples());
            EXPECT_EQ (processor->getTriggerMap().getTriggers().size(), kitTriggers + 1);
        }
    }
    // Not a condition of the test, which holds in every order, but a sign that it reaches the race.
    RecordProperty ("routesThatMetTheLoad", met);
    std::cout << "[          ] " << met << " of " << raced << " routes met the load\n";
}

// What the editor paints and what a hovered key, card title or sample row shows is read from the
// model only at rest too: a load that the host runs on its own thread meanwhile never meets such
// a read (under ThreadSanitizer, a report), and a paint that finds a load running shows what the
// view read last. The router, the slot strip with its cards, the open slot edit panel, the choke
// editor and the trigger settings are painted and hovered over and over while the host's thread
// hands over the kit several times, before the editor hears of any of it.
TEST_F (EditsDuringAHostLoad, PaintsAndHoversReadTheKitOnlyAtRest)
{
    int overlapped = 0, painted = 0;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        backToTheKit();
        juce::MemoryBlock hostKit;
        processor->getStateInformation (hostKit);

        manager().openSlotEdit (0);
        const auto& rows = slotEdit().sampleList.getItems();
        ASSERT_FALSE (rows.empty());
        slotEdit().sampleList.itemClicked (rows.front()->getSample(), true);
        // The choke editor and the trigger settings in turn: the settings take the strip's place.
        const bool settingsShown = round % 2 == 1;
        if (settingsShown)
        {
            pressKey (36);
            releaseKey (36);
            ASSERT_NE (router().settings.getTrigger(), nullptr);
        }
        else
        {
            manager().openChokeEditor (1);
        }

        // The host hands the kit over again and again until the message thread has painted and
        // hovered enough; at least once, however soon that is, so that the news closes the panels.
        std::atomic<bool> enough { false };
        std::thread host ([&]
        {
            do
            {
                processor->setStateInformation (hostKit.getData(), (int) hostKit.getSize());
                held().waitForLoadEnd (60000, false);
            } while (! enough.load());
        });

        for (int pass = 0; pass < 12; ++pass)
        {
            const bool loading = processor->isLoading();
            if (pass % 4 == 0)
                editor->createComponentSnapshot (editor->getLocalBounds());
            for (auto* view : std::initializer_list<juce::Component*> { &router(), &manager(), &slotEdit(), &router().settings })
                view->createComponentSnapshot (view->getLocalBounds());
            for (const int note : { 36, 37, 38, 39, 50 })
            {
                const auto c = router().getNoteCentre (note);
                router().mouseMove (mouseAt (router(), c.x, c.y));
            }
            router().mouseExit (mouseAt (router(), -10.0f, -10.0f));
            for (int slot = 0; slot < kitSlots; ++slot)
            {
                auto& title = manager().getCard (slot)->titleView;
                title.mouseEnter (mouseAt (title, 40.0f, 10.0f));
                title.mouseExit (mouseAt (title, -10.0f, -10.0f));
            }
            for (const auto& row : slotEdit().sampleList.getItems())
                row->mouseEnter (mouseAt (*row, 30.0f, 10.0f));
            editor->timerCallback();
            overlapped += loading || processor->isLoading() ? 1 : 0;
            ++painted;
        }
        enough.store (true);
        host.join();
        ASSERT_TRUE (held().waitForLoadEnd (60000));
        scheduler.runAll();

        // The news of the loads closed what was open, and the views show the kit handed over.
        EXPECT_FALSE (manager().getEditPopup().isShown());
        EXPECT_FALSE (manager().getChokePopup().isShown());
        EXPECT_EQ (router().settings.getTrigger(), nullptr);
        EXPECT_EQ (answerAll(), juce::StringArray());
        for (int slot = 0; slot < kitSlots; ++slot)
            EXPECT_EQ (manager().getCard (slot)->getParentComponent(), &manager()) << slot;
    }
    // Not a condition of the test, but a sign that it reaches the race.
    std::cout << "[          ] " << overlapped << " of " << painted << " paints met a load\n";
}
