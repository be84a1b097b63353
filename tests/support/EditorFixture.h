#pragma once

#include "support/EditorTestSupport.h"
#include "tools/factory/FactoryContent.h"

#include <gtest/gtest.h>

#include <memory>

namespace tindrel::test
{
// A processor whose startup load has finished, and editors on it whose alerts wait for the
// test's scheduler. The including test file gets TINDREL_BUILT_ASSET_ARCHIVE from the build.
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

    static juce::String shownTitle (VQDialog& dialog) { return dialog.isShown() ? dialog.getTitle().getText() : juce::String(); }

    std::unique_ptr<FennickAudioProcessor> processor;
    ManualScheduler scheduler;
};
}
