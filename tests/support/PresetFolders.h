#pragma once

#include "processor/PathProvider.h"

#include <gtest/gtest.h>

namespace tindrel::test
{
// A fixture for tests that build preset and slot folders in the temporary data root: they are
// empty when each test starts and removed when it ends, so no test sees another's presets.
class PresetFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override { clearFolders(); }
    void TearDown() override { clearFolders(); }

    static juce::File root() { return PathProvider ("Tindrel", nullptr).getRootFolder(); }

    static void clearFolders()
    {
        for (const char* f : { "Factory Presets", "User Presets", "User Slots" })
            root().getChildFile (f).deleteRecursively();
    }
};
}
