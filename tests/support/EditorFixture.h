#pragma once

#include "support/EditorTestSupport.h"
#include "tools/factory/FactoryContent.h"

#include <gtest/gtest.h>

#include <memory>

namespace tindrel::test
{
class EditorFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { installAssetArchive (juce::File (TINDREL_BUILT_ASSET_ARCHIVE)); }

    void SetUp() override
    {
        processor = std::make_unique<FennickAudioProcessor>();
        ASSERT_TRUE (factory::waitForLoad (*processor));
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

    static juce::String shownTitle (VQDialog& dialog) { return dialog.isShown() ? dialog.getTitle().getText() : juce::String(); }

    std::unique_ptr<FennickAudioProcessor> processor;
    ManualScheduler scheduler;
};
}
