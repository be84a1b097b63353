#include <gtest/gtest.h>

#include "support/EditorFixture.h"
#include "support/ScriptedPresetChooser.h"
#include "support/Snapshots.h"
#include "support/SyntheticMouse.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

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

// The demo kit loaded, an editor on it, and two user presets beside each other in the user root:
// "A Fresh" (a valid, empty kit) is current, "B Newer" follows it and carries a newer version.
class RefusedState : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (loadDemoKit());
        processor->takeErrors();

        ASSERT_TRUE (writeFreshKitState (freshState));
        userFolder().createDirectory();
        ASSERT_TRUE (PresetStore::savePresetFile (userFolder().getChildFile ("A Fresh.tindrelpreset"), freshState));

        store().rescan();
        ASSERT_TRUE (store().selectPresetByName (store().getUserRootName(), "A Fresh"));
        editor = makeEditor();
        auto scripted = std::make_unique<ScriptedPresetChooser>();
        chooser = scripted.get();
        editor->getPresetManager().setFileChooser (std::move (scripted));
        ASSERT_TRUE (processor->isSupportedStateVersion (freshState.getData(), (int) freshState.getSize()));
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

    // The fresh kit's state with its version word set to `version`.
    juce::MemoryBlock stateOfVersion (int32_t version) const { return withVersion (freshState, version); }

    // Hands over the change messages the processor sent, as the message loop would.
    void deliverChangeMessages() { processor->dispatchPendingMessages(); }

    juce::MemoryBlock freshState;
    ScriptedPresetChooser* chooser = nullptr;
    std::unique_ptr<TestEditor> editor;
};
}

TEST_F (RefusedState, ANewerStateOrPresetChangesNothingOnEveryRouteAndSaysSoOnce)
{
    enum class Route { browser, arrow, import, hostState };
    const std::pair<Route, const char*> routes[] = {
        { Route::browser, "browser" }, { Route::arrow, "next arrow" }, { Route::import, "import" }, { Route::hostState, "host state" },
    };
    const int32_t versions[] = { 2, 0x7fffffff };

    for (const auto version : versions)
    {
        const auto newer = stateOfVersion (version);
        ASSERT_TRUE (PresetStore::savePresetFile (userFolder().getChildFile ("B Newer.tindrelpreset"), newer));
        outsideFolder().createDirectory();
        chooser->answer = outsideFolder().getChildFile ("Newer Kit.tindrelpreset");
        ASSERT_TRUE (PresetStore::savePresetFile (chooser->answer, newer));
        store().rescan();
        ASSERT_TRUE (store().selectPresetByName (store().getUserRootName(), "A Fresh"));
        editor->getPresetManager().showCurrentCategory();

        for (const auto& [route, name] : routes)
        {
            const auto what = std::string (name) + ", version " + std::to_string (version);
            const auto before = InstanceSnapshot::take (*processor, *editor);
            ASSERT_EQ (before.barName, "A Fresh") << what;
            ASSERT_GT (processor->getWaveformManager().slotOrder.size(), 0) << what;

            switch (route)
            {
                case Route::browser:
                {
                    browser().openBrowser();
                    browser().showCategory (userCategory());
                    auto* row = browser().getPresetList().getRow (1);
                    ASSERT_NE (row, nullptr) << what;
                    ASSERT_EQ (row->getText(), "B Newer") << what;
                    click (*row, 10, 10);
                    break;
                }
                case Route::arrow:
                    click (editor->getPresetManager().getBar().getRightArrow(), 5, 5);
                    break;
                case Route::import:
                    browser().openBrowser();
                    browser().importClicked();
                    break;
                case Route::hostState:
                {
                    // From the host's own thread, as a host restores a project.
                    std::thread host ([&] { processor->setStateInformation (newer.getData(), (int) newer.getSize()); });
                    host.join();
                    break;
                }
            }

            EXPECT_FALSE (processor->isLoading()) << what;
            EXPECT_FALSE (processor->isSuspended()) << what;
            deliverChangeMessages();

            InstanceSnapshot::take (*processor, *editor).expectSameAs (before, what);
            EXPECT_FALSE (editor->getBusyDialog().isShown()) << what;
            EXPECT_EQ (shownTitle (*editor->getDialog()), "Version mismatch") << what;
            EXPECT_EQ (editor->getDialog()->getMessage().getText(),
                       "The state or preset file has a higher version number than supported. Update the plugin to resolve.") << what;
            EXPECT_EQ (editor->getAlerts()->getNumWaiting(), 0) << what << ": one alert, and no corrupt-slot warning after it";
            EXPECT_FALSE (processor->hasErrors()) << what;
            EXPECT_FALSE (browser().isOpen()) << what << ": the choice was answered";
            if (route == Route::browser && version == 2)
                writeSnapshot (*editor, "refused-newer-preset");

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

    // The same clicks on a valid preset still load it: "B Newer" becomes a valid copy of the
    // fresh kit, and the arrow takes the instance there.
    ASSERT_TRUE (PresetStore::savePresetFile (userFolder().getChildFile ("B Newer.tindrelpreset"), freshState));
    store().rescan();
    ASSERT_TRUE (store().selectPresetByName (store().getUserRootName(), "A Fresh"));
    editor->getPresetManager().showCurrentCategory();
    click (editor->getPresetManager().getBar().getRightArrow(), 5, 5);
    ASSERT_TRUE (factory::waitForLoad (*processor));
    deliverChangeMessages();
    EXPECT_EQ (editor->getPresetManager().getBar().getEntry().name, "B Newer");
    EXPECT_TRUE (processor->getWaveformManager().slotOrder.isEmpty());
    EXPECT_FALSE (editor->getDialog()->isShown());
}

// A refusal that arrives while another load runs leaves that load to finish as it would have,
// and is told at its end.
TEST_F (RefusedState, ANewerStateDuringALoadLetsTheLoadFinish)
{
    const auto newer = stateOfVersion (2);
    juce::MemoryBlock demo;
    processor->writeProcessorState (demo, true);
    const auto demoSlots = processor->getWaveformManager().slotOrder.size();
    {
        // The load cannot end while the callback lock is held: its last step resumes processing.
        const juce::ScopedLock holdTheLoad (processor->getCallbackLock());
        ASSERT_TRUE (processor->restoreProcessorState (freshState.getData(), (int) freshState.getSize(), true));
        ASSERT_TRUE (processor->isLoading());
        EXPECT_FALSE (processor->restoreProcessorState (newer.getData(), (int) newer.getSize(), true));
        EXPECT_TRUE (processor->isLoading()) << "the running load was not cut short";
    }
    ASSERT_TRUE (factory::waitForLoad (*processor));
    EXPECT_TRUE (processor->getWaveformManager().slotOrder.isEmpty()) << "the running load finished";
    ASSERT_GT (demoSlots, 0);

    deliverChangeMessages();
    EXPECT_EQ (shownTitle (*editor->getDialog()), "Version mismatch");
    EXPECT_EQ (editor->getAlerts()->getNumWaiting(), 0);
}

// A file chosen for import that is no preset (bytes of anything, or a preset cut short) is named
// in one alert, and the instance stays as it was.
TEST_F (RefusedState, AnImportedFileThatIsNoPresetSaysSoByName)
{
    juce::MemoryBlock withHeader (freshState);
    PresetStore::addHeader (withHeader);
    juce::MemoryBlock noise (3000);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) ((i * 2654435761u) >> 11);
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "Drum Loop.wav", noise },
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
