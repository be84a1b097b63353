#include <gtest/gtest.h>

#include "processor/StateCheck.h"
#include "editor/mixer/MixerView.h"
#include "support/EditorFixture.h"
#include "support/HeldLoadsProcessor.h"
#include "support/ProcessorFixtures.h"
#include "support/Watchdog.h"
#include "support/ScriptedPresetChooser.h"
#include "support/Snapshots.h"
#include "support/SyntheticMouse.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

#include <functional>
#include <thread>

using namespace tindrel::test;

namespace
{
// What a load could change, taken whole: the host state's bytes (slots, mixer, triggers and the
// current preset's reference), the very slot and sample records (a reload would replace them),
// the current preset as the store and the bar hold it, and how the slot strip looks.
struct InstanceSnapshot
{
    juce::MemoryBlock hostState;
    std::vector<const void*> records;
    std::vector<int64_t> sampleIds;
    PresetEntry current;
    juce::String barName;
    bool corrupt = false;
    juce::Image strip;

    static InstanceSnapshot take (FennickAudioProcessor& p, TestEditor& editor)
    {
        InstanceSnapshot s;
        p.getStateInformation (s.hostState);
        auto& slots = p.getWaveformManager();
        for (int i = 0; i < slots.getNumSlots(); ++i)
        {
            const auto* slot = slots.getSlot (i);
            s.records.push_back (slot);
            if (slot != nullptr)
                for (const auto* sample : slot->samples)
                {
                    s.records.push_back (sample);
                    s.sampleIds.push_back (sample != nullptr ? sample->id : -1);
                }
        }
        s.current = p.getPresetStore().getCurrentPreset();
        s.barName = editor.getPresetManager().getBar().getEntry().name;
        s.corrupt = p.hasCorruptSlots();
        s.strip = editor.getSlotStrip().createComponentSnapshot (editor.getSlotStrip().getLocalBounds(), false, 1.0f);
        return s;
    }

    static bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                return false;
        return true;
    }

    void expectSameAs (const InstanceSnapshot& before, const std::string& what) const
    {
        EXPECT_EQ (hostState, before.hostState) << what << ": slots, mixer, triggers or preset reference";
        EXPECT_EQ (records, before.records) << what << ": slot or sample records were replaced";
        EXPECT_EQ (sampleIds, before.sampleIds) << what;
        EXPECT_EQ (current.valid, before.current.valid) << what;
        EXPECT_EQ (current.category, before.current.category) << what;
        EXPECT_EQ (current.index, before.current.index) << what;
        EXPECT_EQ (current.name, before.current.name) << what;
        EXPECT_EQ (barName, before.barName) << what;
        EXPECT_EQ (corrupt, before.corrupt) << what;
        EXPECT_TRUE (samePixels (strip, before.strip)) << what << ": the slot strip looks different";
    }
};

// A state's three length words and where its blocks begin.
struct StateLayout
{
    size_t slotsLength = 4, slots = 8, mixerLength = 0, mixer = 0, triggersLength = 0, triggers = 0;

    static int32_t wordAt (const juce::MemoryBlock& b, size_t offset)
    {
        return (int32_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + offset);
    }

    explicit StateLayout (const juce::MemoryBlock& state)
    {
        mixerLength = slots + (size_t) wordAt (state, slotsLength);
        mixer = mixerLength + 4;
        triggersLength = mixer + (size_t) wordAt (state, mixerLength);
        triggers = triggersLength + 4;
    }
};

juce::MemoryBlock firstBytes (const juce::MemoryBlock& b, size_t n) { return { b.getData(), juce::jmin (n, b.getSize()) }; }

juce::MemoryBlock noise (size_t size, uint32_t seed)
{
    juce::MemoryBlock b (size);
    for (size_t i = 0; i < size; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        b[i] = (char) (seed >> 24);
    }
    return b;
}

constexpr const char* newerMessage = "The state or preset file has a higher version number than supported. Update the plugin to resolve.";

// The demo kit loaded, an editor on it, and two user presets beside each other in the user root:
// "A Fresh" (a valid, empty kit) is current, "B Refused" follows it and is each case's refused
// state. One sample of the kit has no audio, so the kit has a corrupt slot, whose warning a
// refusal must not repeat. Loads can be held open.
class RefusedState : public HeldLoadsFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (loadDemoKit());
        processor->takeErrors();
        processor->writeProcessorState (demoState, true);

        ASSERT_TRUE (writeFreshKitState (freshState));
        userFolder().createDirectory();
        ASSERT_TRUE (PresetStore::savePresetFile (userFolder().getChildFile ("A Fresh.tindrelpreset"), freshState));

        auto lost = std::make_unique<SampleRecord>();
        lost->name = "Lost Take";
        processor->getWaveformManager().getSlot (8)->samples.add (lost.release());
        ASSERT_TRUE (processor->hasCorruptSlots());

        store().rescan();
        ASSERT_TRUE (store().selectPresetByName (store().getUserRootName(), "A Fresh"));
        editor = makeEditor();
        auto scripted = std::make_unique<ScriptedPresetChooser>();
        chooser = scripted.get();
        editor->getPresetManager().setFileChooser (std::move (scripted));
        // The editor opens on the kit's own warning, which is told once.
        ASSERT_EQ (answerAll(), juce::StringArray ("Warning"));
        ASSERT_EQ (checkProcessorState (freshState.getData(), freshState.getSize()), StateVerdict::accepted);
        ASSERT_EQ (checkProcessorState (demoState.getData(), demoState.getSize()), StateVerdict::accepted);
    }

    void TearDown() override
    {
        editor.reset();
        userFolder().deleteRecursively();
        outsideFolder().deleteRecursively();
    }

    static juce::File userFolder() { return PathProvider ("Tindrel", nullptr).getUserFolder().getChildFile ("User Presets"); }
    static juce::File outsideFolder() { return TempDataRoot::root().getChildFile ("Picked Presets"); }
    PresetStore& store() { return processor->getPresetStore(); }
    PresetManagerView& browser() { return editor->getPresetManager().getView(); }
    int userCategory() { return store().getNumCategories() - 1; }

    // Hands over the change messages the processor sent, as the message loop would.
    void deliverChangeMessages() { processor->dispatchPendingMessages(); }

    // Answers every alert shown and queued, in turn; their titles in the order they showed.
    juce::StringArray answerAll()
    {
        juce::StringArray titles;
        for (int guard = 0; guard < 20 && editor->getDialog()->isShown(); ++guard)
        {
            titles.add (shownTitle (*editor->getDialog()));
            if (! answerDialog (*editor->getDialog(), 0))
                break;
            scheduler.runAll();
        }
        return titles;
    }

    // The demo kit with slot 0 bound to a slot file that is not there: its load says so, and
    // the slot's samples come back without audio.
    juce::MemoryBlock stateWithAMissingSlotFile()
    {
        FennickAudioProcessor source;
        EXPECT_TRUE (factory::waitForLoad (source));
        EXPECT_TRUE (source.restoreProcessorState (demoState.getData(), (int) demoState.getSize(), true));
        EXPECT_TRUE (factory::waitForLoad (source));
        auto* slot = source.getWaveformManager().getSlot (0);
        slot->path = TempDataRoot::root().getChildFile ("Gone/Missing Kick.slot").getFullPathName();
        slot->pathType = SlotPathAbsolute;
        juce::MemoryBlock state;
        source.writeProcessorState (state, true);
        return state;
    }

    juce::MemoryBlock demoState, freshState;
    ScriptedPresetChooser* chooser = nullptr;
    std::unique_ptr<TestEditor> editor;
};
}

// Every way a state can be refused (a newer version; damaged: noise, cut, lying lengths and
// counts, a version no release has, and as a preset a body too short for its version word) on
// every route it can come by: the kit, the mixer, the triggers, the current preset and the editor
// stay as they were, and one alert says why, naming the preset where there is one.
TEST_F (RefusedState, ARefusedStateOrPresetChangesNothingOnEveryRouteAndSaysSoOnce)
{
    const StateLayout at (demoState);
    const auto slotsLength = StateLayout::wordAt (demoState, at.slotsLength);
    const auto triggerCount = StateLayout::wordAt (demoState, at.triggers);
    ASSERT_GT (triggerCount, 0);

    // presetOnly: a host state of these bytes is the empty state (OddStatesThatAreMeantStillLoad).
    struct Case { const char* what; juce::MemoryBlock bytes; bool newer; bool presetOnly = false; };
    const Case cases[] = {
        { "version 2", withWord (demoState, 0, 2), true },
        { "version 0x7fffffff", withWord (demoState, 0, 0x7fffffff), false },
        { "version -1", withWord (demoState, 0, -1), false },
        { "a random body", withWord (noise (demoState.getSize(), 7), 0, 1), false },
        { "the version word alone", firstBytes (demoState, 4), false },
        { "64 MB of zeros", juce::MemoryBlock ((64 << 20) - 16, true), false },
        { "cut in half", firstBytes (demoState, demoState.getSize() / 2), false },
        { "cut inside the mixer block", firstBytes (demoState, at.mixer + 100), false },
        { "cut inside the trigger count", firstBytes (demoState, at.triggers + 2), false },
        { "the slots block one byte longer than it is", withWord (demoState, at.slotsLength, slotsLength + 1), false },
        { "the mixer block longer than the state", withWord (demoState, at.mixerLength, 0x40000000), false },
        { "the trigger block of negative length", withWord (demoState, at.triggersLength, -5), false },
        { "the slot count overwritten", withWord (demoState, at.slots, 0x10000), false },
        { "one trigger more than there are", withWord (demoState, at.triggers, triggerCount + 1), false },
        { "a body of 1 byte", firstBytes (demoState, 1), false, true },
        { "a body of 2 bytes", firstBytes (demoState, 2), false, true },
        { "a body of 3 bytes", firstBytes (demoState, 3), false, true },
    };
    enum class Route { browser, arrow, import, base64, hostState };
    const std::pair<Route, const char*> routes[] = {
        { Route::browser, "browser" }, { Route::arrow, "next arrow" }, { Route::import, "import" },
        { Route::base64, "Base64 notification" }, { Route::hostState, "host state" },
    };

    for (const auto& c : cases)
    {
        ASSERT_EQ (checkProcessorState (c.bytes.getData(), c.bytes.getSize()) == StateVerdict::accepted, c.presetOnly) << c.what;
        ASSERT_TRUE (PresetStore::savePresetFile (userFolder().getChildFile ("B Refused.tindrelpreset"), c.bytes)) << c.what;
        outsideFolder().createDirectory();
        chooser->answer = outsideFolder().getChildFile ("Refused Kit.tindrelpreset");
        ASSERT_TRUE (PresetStore::savePresetFile (chooser->answer, c.bytes)) << c.what;
        store().rescan();
        ASSERT_TRUE (store().selectPresetByName (store().getUserRootName(), "A Fresh"));
        editor->getPresetManager().showCurrentCategory();

        for (const auto& [route, name] : routes)
        {
            if (route == Route::hostState && c.presetOnly)
                continue;
            const auto what = std::string (name) + ", " + c.what;
            const auto before = InstanceSnapshot::take (*processor, *editor);
            ASSERT_EQ (before.barName, "A Fresh") << what;
            ASSERT_GT (processor->getWaveformManager().slotOrder.size(), 0) << what;
            ASSERT_TRUE (before.corrupt) << what << ": the kit's own warning must have a reason to show";

            juce::String presetName;
            switch (route)
            {
                case Route::browser:
                {
                    browser().openBrowser();
                    browser().showCategory (userCategory());
                    auto* row = browser().getPresetList().getRow (1);
                    ASSERT_NE (row, nullptr) << what;
                    ASSERT_EQ (row->getText(), "B Refused") << what;
                    click (*row, 10, 10);
                    presetName = "B Refused";
                    break;
                }
                case Route::arrow:
                    click (editor->getPresetManager().getBar().getRightArrow(), 5, 5);
                    presetName = "B Refused";
                    break;
                case Route::import:
                    browser().openBrowser();
                    browser().importClicked();
                    presetName = "Refused Kit.tindrelpreset";
                    break;
                case Route::base64:
                {
                    juce::MemoryBlock file;
                    ASSERT_TRUE (chooser->answer.loadFileAsData (file)) << what;
                    editor->getPresetManager().presetsChanged (juce::Base64::toBase64 (file.getData(), file.getSize()).toRawUTF8());
                    presetName = PresetManagerController::importedName; // as the bar shows it, stars and all
                    break;
                }
                case Route::hostState:
                {
                    // From the host's own thread, as a host restores a project.
                    std::thread host ([&] { processor->setStateInformation (c.bytes.getData(), (int) c.bytes.getSize()); });
                    host.join();
                    break;
                }
            }

            EXPECT_FALSE (processor->isLoading()) << what;
            EXPECT_FALSE (processor->isSuspended()) << what;
            deliverChangeMessages();

            InstanceSnapshot::take (*processor, *editor).expectSameAs (before, what);
            EXPECT_FALSE (editor->getBusyDialog().isShown()) << what;
            if (c.newer)
            {
                EXPECT_EQ (shownTitle (*editor->getDialog()), "Version mismatch") << what;
                EXPECT_EQ (editor->getDialog()->getMessage().getText(), newerMessage) << what;
            }
            else if (presetName.isNotEmpty())
            {
                EXPECT_EQ (shownTitle (*editor->getDialog()), "Damaged preset") << what;
                EXPECT_EQ (editor->getDialog()->getMessage().getText(),
                           "\"" + presetName + "\" is damaged, or it is not a Tindrel preset. The kit stays as it was.") << what;
            }
            else
            {
                EXPECT_EQ (shownTitle (*editor->getDialog()), "Damaged state") << what;
                EXPECT_EQ (editor->getDialog()->getMessage().getText(),
                           "The state or preset is damaged, or it is not a Tindrel state. The kit stays as it was.") << what;
            }
            EXPECT_EQ (editor->getAlerts()->getNumWaiting(), 0) << what << ": one alert, and no corrupt-slot warning after it";
            EXPECT_FALSE (processor->hasErrors()) << what;
            EXPECT_FALSE (browser().isOpen()) << what << ": the choice was answered";
            if (route == Route::browser && (c.newer || c.what == std::string ("a random body")))
                writeSnapshot (*editor, c.newer ? "refused-newer-preset" : "refused-damaged-preset");
            if (route == Route::hostState && c.what == std::string ("cut in half"))
                writeSnapshot (*editor, "refused-damaged-state");

            ASSERT_TRUE (answerDialog (*editor->getDialog(), 0)) << what;
            scheduler.runAll();
            EXPECT_FALSE (editor->getDialog()->isShown()) << what;
        }
    }

    // After every refusal the kit still plays, takes a new slot on a free key and saves it.
    processor->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> out (2, 512);
    juce::MidiBuffer kick;
    kick.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 120), 0);
    processor->processBlock (out, kick);
    EXPECT_GT (out.getMagnitude (0, 0, 512), 0.01f) << "the kick plays";

    const auto slotFiles = PathProvider ("Tindrel", nullptr).getRootFolder().getChildFile (factory::slotFolderName)
                               .findChildFiles (juce::File::findFiles, true, "*.slot");
    ASSERT_FALSE (slotFiles.isEmpty());
    const auto used = processor->getWaveformManager().slotOrder.size();
    const auto triggers = processor->getTriggerMap().getTriggers().size();
    editor->slotFileChosen (slotFiles.getFirst().getFullPathName(), 0);
    EXPECT_FALSE (editor->getDialog()->isShown()) << shownTitle (*editor->getDialog());
    EXPECT_EQ (processor->getWaveformManager().slotOrder.size(), used + 1);
    EXPECT_EQ (processor->getTriggerMap().getTriggers().size(), triggers + 1);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    FennickAudioProcessor reopened;
    ASSERT_TRUE (factory::waitForLoad (reopened));
    ASSERT_TRUE (reopened.restoreProcessorState (saved.getData(), (int) saved.getSize(), false));
    ASSERT_TRUE (factory::waitForLoad (reopened));
    EXPECT_EQ (reopened.getWaveformManager().slotOrder.size(), used + 1) << "the saved kit holds the new slot";

    // The same clicks on a valid preset still load it: "B Refused" becomes a valid copy of the
    // fresh kit, and the arrow takes the instance there.
    ASSERT_TRUE (PresetStore::savePresetFile (userFolder().getChildFile ("B Refused.tindrelpreset"), freshState));
    store().rescan();
    ASSERT_TRUE (store().selectPresetByName (store().getUserRootName(), "A Fresh"));
    editor->getPresetManager().showCurrentCategory();
    click (editor->getPresetManager().getBar().getRightArrow(), 5, 5);
    ASSERT_TRUE (held().waitForLoadEnd (60000));
    EXPECT_EQ (editor->getPresetManager().getBar().getEntry().name, "B Refused");
    EXPECT_TRUE (processor->getWaveformManager().slotOrder.isEmpty());
    EXPECT_FALSE (editor->getDialog()->isShown());
}

// What is odd but meant stays loadable, on the host's route and the preset's: a host state too
// short to carry a version (an empty one; no preset is written so), a trigger block from an older
// writer without its final word, a host state with its preset reference and more after it, and a
// state whose slot names a slot file that is gone (the other slots load, and the editor warns of
// the corrupt slot).
TEST_F (RefusedState, OddStatesThatAreMeantStillLoad)
{
    const StateLayout at (demoState);
    const auto triggerBlock = (size_t) StateLayout::wordAt (demoState, at.triggersLength);
    auto olderTriggers = withWord (firstBytes (demoState, demoState.getSize() - 4), at.triggersLength, (int32_t) triggerBlock - 4);
    juce::MemoryBlock withTrailer (demoState);
    const int32_t reference[] = { juce::String ("Demo Kits").hashCode(), juce::String ("Demo Groove").hashCode(), 77, 78 };
    withTrailer.append (reference, sizeof (reference));

    struct Case { const char* what; juce::MemoryBlock bytes; int slots; std::vector<juce::String> alerts; bool hostOnly = false; };
    const Case cases[] = {
        { "no bytes", {}, 0, {}, true },
        { "one byte", firstBytes (demoState, 1), 0, {}, true },
        { "two bytes", firstBytes (demoState, 2), 0, {}, true },
        { "three bytes", firstBytes (demoState, 3), 0, {}, true },
        { "a trigger block without its final word", olderTriggers, 9, {} },
        { "a reference and more after the blocks", withTrailer, 9, {} },
        { "a slot file that is gone", stateWithAMissingSlotFile(), 9, { "Load slot issue", "Warning" } },
    };
    for (const auto& c : cases)
        for (const bool asPreset : { false, true })
        {
            if (asPreset && c.hostOnly)
                continue;
            const auto what = std::string (c.what) + (asPreset ? ", as a preset" : ", as a host state");
            ASSERT_EQ (checkProcessorState (c.bytes.getData(), c.bytes.getSize()), StateVerdict::accepted) << what;
            ASSERT_TRUE (processor->restoreProcessorState (c.bytes.getData(), (int) c.bytes.getSize(), asPreset)) << what;
            ASSERT_TRUE (held().waitForLoadEnd (60000)) << what;
            EXPECT_EQ (processor->getWaveformManager().slotOrder.size(), c.slots) << what;
            EXPECT_EQ (processor->getTriggerMap().getTriggers().size(), (size_t) c.slots) << what;
            for (const auto& t : processor->getTriggerMap().getTriggers())
                EXPECT_TRUE (t.velocityRangeMin == 0.0f && t.velocityRangeMax == 1.0f) << what;
            EXPECT_EQ (answerAll(), juce::StringArray (c.alerts.data(), (int) c.alerts.size())) << what;
        }
}

// An open effect popup and the scrolled keys stay as the user left them: a refusal rebuilds no
// view.
TEST_F (RefusedState, ARefusalLeavesTheEditorsViewsAsTheyWere)
{
    processor->getMixer().setChannelInsertEffect (makeEffectTypeCode ("dist"), 0, 0);
    editor->getMixerView().getSlotCard (0)->openEffectEditor (0, insertOnChannel, 0, 0, nullptr);
    auto& popup = editor->getMixerView().getEffectContainer();
    ASSERT_TRUE (popup.isShown());
    const auto title = popup.getTitle();
    editor->getRouterViewport().setViewPosition (400, 0);
    const auto keys = editor->getRouterViewport().getViewPosition();
    ASSERT_EQ (keys.x, 400);

    for (const auto& refused : { withWord (demoState, 0, 2), firstBytes (demoState, demoState.getSize() / 2) })
    {
        EXPECT_FALSE (processor->restoreProcessorState (refused.getData(), (int) refused.getSize(), false));
        deliverChangeMessages();
        EXPECT_TRUE (editor->getDialog()->isShown());
        EXPECT_TRUE (popup.isShown()) << "the effect popup stays open";
        EXPECT_EQ (popup.getTitle(), title);
        EXPECT_EQ (editor->getRouterViewport().getViewPosition(), keys) << "the keys stay where they were scrolled to";
        EXPECT_EQ (answerAll().size(), 1);
    }
}

// Every load and every refusal is told, whichever comes first and whether or not the editor has
// shown the earlier news yet: a refusal during a load that fails a slot, a refusal after a load
// whose news has not been shown, and a load that begins after a refusal not yet shown.
TEST_F (RefusedState, EveryLoadAndEveryRefusalIsToldInTheOrderTheyCame)
{
    const auto missing = stateWithAMissingSlotFile();
    const auto newer = withWord (demoState, 0, 2);
    const auto damaged = firstBytes (demoState, demoState.getSize() / 2);

    // During a load held open: the refusal's news comes first, the load's at its end.
    held().hold();
    ASSERT_TRUE (processor->restoreProcessorState (missing.getData(), (int) missing.getSize(), true));
    ASSERT_TRUE (processor->isLoading());
    deliverChangeMessages();
    EXPECT_TRUE (editor->getBusyDialog().isShown());
    EXPECT_FALSE (processor->restoreProcessorState (damaged.getData(), (int) damaged.getSize(), false));
    held().letGo();
    ASSERT_TRUE (held().waitForLoadEnd (60000));
    EXPECT_EQ (answerAll(), juce::StringArray ({ "Damaged state", "Load slot issue", "Warning" }));

    // After a load whose news the editor has not shown yet.
    ASSERT_TRUE (processor->restoreProcessorState (missing.getData(), (int) missing.getSize(), true));
    ASSERT_TRUE (held().waitForLoadEnd (60000, false));
    EXPECT_FALSE (processor->restoreProcessorState (newer.getData(), (int) newer.getSize(), false));
    deliverChangeMessages();
    EXPECT_EQ (answerAll(), juce::StringArray ({ "Load slot issue", "Version mismatch", "Warning" }));

    // Two refusals and then a load, before the editor has looked.
    EXPECT_FALSE (processor->restoreProcessorState (newer.getData(), (int) newer.getSize(), true));
    EXPECT_FALSE (processor->restoreProcessorState (damaged.getData(), (int) damaged.getSize(), true, "Half Kit"));
    ASSERT_TRUE (processor->restoreProcessorState (missing.getData(), (int) missing.getSize(), true));
    ASSERT_TRUE (held().waitForLoadEnd (60000));
    EXPECT_EQ (answerAll(), juce::StringArray ({ "Version mismatch", "Damaged preset", "Load slot issue", "Warning" }));
    EXPECT_FALSE (processor->hasErrors());
}

// A refusal that arrives while another load runs leaves that load to finish as it would have,
// and is told at its end.
TEST_F (RefusedState, ANewerStateDuringALoadLetsTheLoadFinish)
{
    const auto newer = withWord (freshState, 0, 2);
    ASSERT_GT (processor->getWaveformManager().slotOrder.size(), 0);
    held().hold();
    ASSERT_TRUE (processor->restoreProcessorState (freshState.getData(), (int) freshState.getSize(), true));
    ASSERT_TRUE (processor->isLoading());
    EXPECT_FALSE (processor->restoreProcessorState (newer.getData(), (int) newer.getSize(), true));
    EXPECT_TRUE (processor->isLoading()) << "the running load was not cut short";
    held().letGo();
    ASSERT_TRUE (held().waitForLoadEnd (60000));
    EXPECT_TRUE (processor->getWaveformManager().slotOrder.isEmpty()) << "the running load finished";
    EXPECT_EQ (answerAll(), juce::StringArray ("Version mismatch"));
}

// A host may call with the callback lock held while a load ends, and the end of a load takes the
// processor's lock and then waits for the callback lock. A refusal takes neither, so it never
// waits on that load.
TEST_F (RefusedState, ARefusalNeverWaitsForALoadThatWaitsForTheCallbackLock)
{
    const auto newer = withWord (freshState, 0, 2);
    const Watchdog watchdog ("a refusal while a load ends under the callback lock");
    for (int round = 0; round < 20; ++round)
    {
        {
            const juce::ScopedLock callback (processor->getCallbackLock());
            ASSERT_TRUE (processor->restoreProcessorState (freshState.getData(), (int) freshState.getSize(), true));
            // The empty kit's background part is over at once; its end is then waiting for the
            // callback lock, under the processor's lock.
            std::this_thread::sleep_for (std::chrono::milliseconds (round % 4));
            EXPECT_FALSE (processor->restoreProcessorState (newer.getData(), (int) newer.getSize(), true));
        }
        ASSERT_TRUE (held().waitForLoadEnd (60000, false));
    }
    deliverChangeMessages();
    EXPECT_GE (answerAll().size(), 1);
}

// A file chosen for import that is no preset (bytes of anything, or a preset cut short) is named
// in one alert, and the instance stays as it was.
TEST_F (RefusedState, AnImportedFileThatIsNoPresetSaysSoByName)
{
    juce::MemoryBlock withHeader (freshState);
    PresetStore::addHeader (withHeader);
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "Drum Loop.wav", noise (3000, 11) },
        { "Cut Kit.tindrelpreset", juce::MemoryBlock (withHeader.getData(), withHeader.getSize() / 2) },
    };
    outsideFolder().createDirectory();
    for (const auto& [name, bytes] : files)
    {
        chooser->answer = outsideFolder().getChildFile (name);
        ASSERT_TRUE (chooser->answer.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto before = InstanceSnapshot::take (*processor, *editor);

        browser().openBrowser();
        browser().importClicked();
        deliverChangeMessages();

        InstanceSnapshot::take (*processor, *editor).expectSameAs (before, name);
        EXPECT_FALSE (browser().isOpen()) << name;
        EXPECT_EQ (shownTitle (*editor->getDialog()), "Preset not imported") << name;
        EXPECT_EQ (editor->getDialog()->getMessage().getText(),
                   "\"" + juce::String (name) + "\" is not a Tindrel preset, or it is damaged.") << name;
        EXPECT_EQ (editor->getAlerts()->getNumWaiting(), 0) << name;
        if (juce::String (name).endsWith (".wav"))
            writeSnapshot (*editor, "preset-not-imported");
        ASSERT_TRUE (answerDialog (*editor->getDialog(), 0));
        scheduler.runAll();
    }
}

// A project saved by a newer plug-in, or damaged, opened in an instance nobody has changed since
// it was made: the instance hands the host back exactly the bytes it was given, so saving the
// project before updating (or mending the file) keeps the kit, until the user changes something.
TEST (RefusedProjectState, IsHandedBackByteForByteUntilTheInstanceChanges)
{
    juce::MemoryBlock project;
    {
        FennickAudioProcessor source;
        ASSERT_TRUE (factory::waitForLoad (source));
        ASSERT_TRUE (loadDcSample (source, TempDataRoot::root(), 2, 50));
        source.getStateInformation (project);
    }
    const auto newer = withWord (project, 0, 2);
    const auto damaged = firstBytes (project, project.getSize() - 9);
    ASSERT_EQ (checkProcessorState (damaged.getData(), damaged.getSize()), StateVerdict::damaged);

    using Step = std::function<void (FennickAudioProcessor&)>;
    const auto moveLevel = [] (float to) -> Step
    { return [to] (FennickAudioProcessor& p) { p.getParameters()[0]->setValueNotifyingHost (to); }; };
    const Step rename = [] (FennickAudioProcessor& p) { p.getWaveformManager().getSlot (0)->setName ("Kick In"); };
    const Step load = [] (FennickAudioProcessor& p)
    {
        juce::MemoryBlock own;
        p.writeProcessorState (own, true);
        p.restoreProcessorState (own.getData(), (int) own.getSize(), true);
        factory::waitForLoad (p);
    };
    const Step sameLevel = [] (FennickAudioProcessor& p)
    { p.getParameters()[0]->setValueNotifyingHost (p.getParameters()[0]->getValue()); };

    struct Case { const char* what; Step before, after; bool kept; };
    const Case cases[] = {
        { "nothing changed", {}, {}, true },
        { "a level set to the value it had", {}, sameLevel, true },
        { "a level moved after", {}, moveLevel (0.1f), false },
        { "a slot renamed after", {}, rename, false },
        { "a load after", {}, load, false },
        { "a slot renamed before", rename, {}, false },
        { "a load before", load, {}, false },
    };
    for (const auto* refused : { &newer, &damaged })
        for (const auto& c : cases)
        {
            const auto what = std::string (c.what) + (refused == &newer ? ", newer" : ", damaged");
            // The host hands the project over as soon as the instance exists, while its default
            // preset may still be loading.
            FennickAudioProcessor p;
            if (c.before)
            {
                ASSERT_TRUE (factory::waitForLoad (p));
                c.before (p);
            }
            p.setStateInformation (refused->getData(), (int) refused->getSize());
            juce::MemoryBlock early;
            p.getStateInformation (early);
            ASSERT_TRUE (factory::waitForLoad (p));
            if (c.after)
                c.after (p);

            juce::MemoryBlock saved, again;
            p.getStateInformation (saved);
            p.getStateInformation (again);
            EXPECT_EQ (saved == *refused, c.kept) << what;
            EXPECT_EQ (again, saved) << what << ": the answer stays";
            if (! c.before)
            {
                EXPECT_EQ (early, *refused) << what << ": kept while the default preset loads";
            }
            if (! c.kept)
            {
                EXPECT_EQ (checkProcessorState (saved.getData(), saved.getSize()), StateVerdict::accepted) << what;
            }
            EXPECT_EQ (p.takeErrors().size(), 1) << what << ": the refusal is told all the same";
        }

    // Once changed, the instance's own state answers for good, even when the change is undone.
    FennickAudioProcessor p;
    ASSERT_TRUE (factory::waitForLoad (p));
    p.setStateInformation (newer.getData(), (int) newer.getSize());
    const auto level = p.getParameters()[0]->getValue();
    p.getParameters()[0]->setValueNotifyingHost (0.1f);
    juce::MemoryBlock changed, undone;
    p.getStateInformation (changed);
    p.getParameters()[0]->setValueNotifyingHost (level);
    p.getStateInformation (undone);
    EXPECT_NE (changed, newer);
    EXPECT_NE (undone, newer);

    // A refused preset is the user's own pick, not the project's: it is never handed back.
    FennickAudioProcessor q;
    ASSERT_TRUE (factory::waitForLoad (q));
    EXPECT_FALSE (q.restoreProcessorState (newer.getData(), (int) newer.getSize(), true));
    juce::MemoryBlock own;
    q.getStateInformation (own);
    EXPECT_NE (own, newer);

    // A second refused project replaces the first.
    FennickAudioProcessor r;
    r.setStateInformation (newer.getData(), (int) newer.getSize());
    r.setStateInformation (damaged.getData(), (int) damaged.getSize());
    ASSERT_TRUE (factory::waitForLoad (r));
    juce::MemoryBlock second;
    r.getStateInformation (second);
    EXPECT_EQ (second, damaged);
}
