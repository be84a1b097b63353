#pragma once

#include "processor/PresetStore.h"
#include "support/EditorTestSupport.h"
#include "support/HeldLoadsProcessor.h"
#include "support/InstalledContent.h"
#include "support/LoadNews.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

#include <gtest/gtest.h>

#include <memory>

namespace tindrel::test
{
// The bytes with the little-endian word at `offset` set to `value`.
inline juce::MemoryBlock withWord (juce::MemoryBlock bytes, size_t offset, int32_t value)
{
    for (size_t k = 0; k < 4; ++k)
        bytes[offset + k] = (char) (uint8_t) ((uint32_t) value >> (8 * k));
    return bytes;
}

class EditorFixture : public ::testing::Test
{
protected:
    // Fixtures that need a processor of their own make it here.
    virtual std::unique_ptr<FennickAudioProcessor> makeProcessor() { return std::make_unique<FennickAudioProcessor>(); }

    void SetUp() override
    {
        // Each test starts on an empty data root.
        ASSERT_TRUE (installAssetArchive (juce::File (TINDREL_BUILT_ASSET_ARCHIVE)));
        processor = makeProcessor();
        // Over, not only its flag cleared: an editor made as the load leaves its lock would
        // find the model busy and show "Opening Preset".
        ASSERT_TRUE (waitForLoadNews (*processor));
        processor->takeErrors();
    }

    std::unique_ptr<TestEditor> makeEditor()
    {
        auto editor = std::make_unique<TestEditor> (*processor);
        scheduler.install (*editor->getAlerts());
        return editor;
    }

    // No used slot and no trigger: every slot "Unnamed" and empty, the MIDI layout free.
    void emptyTheKit()
    {
        auto& store = processor->getWaveformManager();
        for (int i = 0; i < store.getNumSlots(); ++i)
        {
            store.getSlot (i)->clear();
            store.getSlot (i)->setName ("Unnamed");
        }
        store.slotOrder.clear();
        auto& triggers = processor->getTriggerMap();
        while (! triggers.getTriggers().empty())
            triggers.removeTrigger (triggers.getTriggers().front().id, true);
    }

    static juce::File factoryPresetFile (const juce::String& path)
    {
        return PathProvider::getMakerFolder().getChildFile ("Tindrel").getChildFile (factory::presetFolderName).getChildFile (path);
    }

    // Loads the factory demo kit (nine drums in slots 0..8, each on its trigger) into the
    // processor, installing the factory content into the test data root first, and delivers
    // the load's news to an editor already open.
    bool loadDemoKit()
    {
        if (installFactoryContent().failed())
            return false;
        const auto state = PresetStore::loadPresetFile (factoryPresetFile (factory::demoPresetPath));
        if (state == nullptr)
            return false;
        processor->restoreProcessorState (state->getData(), (int) state->getSize(), true);
        return waitForLoadNews (*processor) && ! processor->getWaveformManager().slotOrder.isEmpty();
    }

    // A new processor's own kit (empty, no current preset) written as a preset body: what the
    // valid user presets of the tests hold.
    static bool writeFreshKitState (juce::MemoryBlock& state)
    {
        FennickAudioProcessor fresh;
        if (! factory::waitForLoad (fresh))
            return false;
        fresh.getPresetStore().invalidateCurrent();
        fresh.writeProcessorState (state, true);
        return true;
    }

    // A state with its version word (little-endian, first) set to `version`.
    static juce::MemoryBlock withVersion (juce::MemoryBlock state, int32_t version) { return withWord (std::move (state), 0, version); }

    static juce::String shownTitle (VQDialog& dialog) { return dialog.isShown() ? dialog.getTitle().getText() : juce::String(); }

    std::unique_ptr<FennickAudioProcessor> processor;
    ManualScheduler scheduler;
};

// An editor fixture whose processor's loads the test can hold open (see HeldLoadsProcessor.h).
class HeldLoadsFixture : public EditorFixture
{
protected:
    std::unique_ptr<FennickAudioProcessor> makeProcessor() override { return std::make_unique<HeldLoadsProcessor>(); }
    HeldLoadsProcessor& held() { return static_cast<HeldLoadsProcessor&> (*processor); }
};

// The factory demo kit loaded, its load's news taken, and an editor on it.
class DemoKitFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (loadDemoKit());
        processor->takeErrors();
        editor = makeEditor();
    }

    void TearDown() override { editor.reset(); }

    // Answers every alert shown and queued, in turn: the title and message of each, as it showed.
    juce::StringArray answerAllAlerts()
    {
        juce::StringArray seen;
        for (int guard = 0; guard < 20 && editor->getDialog()->isShown(); ++guard)
        {
            seen.add (shownTitle (*editor->getDialog()) + ": " + editor->getDialog()->getMessage().getText());
            if (! answerDialog (*editor->getDialog(), 0))
                break;
            scheduler.runAll();
        }
        return seen;
    }

    std::unique_ptr<TestEditor> editor;
};

// An empty kit (no used slot, no trigger), an editor on it and an empty scratch folder of the
// given name in the data root: where the tests that import files start.
class EmptyKitFixture : public EditorFixture
{
protected:
    explicit EmptyKitFixture (const char* folderName) : scratchName (folderName) {}

    void SetUp() override
    {
        EditorFixture::SetUp();
        if (HasFatalFailure())
            return;
        emptyTheKit();
        editor = makeEditor();
        folder = TempDataRoot::root().getChildFile (scratchName);
        folder.deleteRecursively();
        folder.createDirectory();
    }

    juce::String shownTitle() { return EditorFixture::shownTitle (*editor->getDialog()); }
    SlotRecord& slot (int i) { return *processor->getWaveformManager().getSlot (i); }

    std::unique_ptr<TestEditor> editor;
    juce::File folder;

private:
    const char* scratchName;
};
}
