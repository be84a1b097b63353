#pragma once

#include "processor/PathProvider.h"
#include "processor/PresetStore.h"

#include <cstdlib>

namespace bench
{
// Preset files of presetBytes each in numbered factory categories under a temporary data root.
// The data root is redirected only while the fixture lives, so the real one is never read.
struct PresetFolders
{
    PresetFolders (int numCategories, int presetsPerCategory, int presetBytes)
    {
        if (const char* old = std::getenv ("XDG_DATA_HOME"))
            oldDataHome = old;
        ::setenv ("XDG_DATA_HOME", temp.getFile().getFullPathName().toRawUTF8(), 1);

        const auto factory = PathProvider ("Tindrel", nullptr).getRootFolder().getChildFile ("Factory Presets");
        juce::MemoryBlock state ((size_t) (presetBytes - PresetStore::headerSize));
        state.fillWith (0x5a);
        PresetStore::addHeader (state);
        for (int c = 0; c < numCategories; ++c)
        {
            const auto folder = factory.getChildFile (juce::String (c + 1).paddedLeft ('0', 2) + "_Category " + juce::String (c));
            folder.createDirectory();
            for (int p = 0; p < presetsPerCategory; ++p)
                folder.getChildFile (juce::String (p + 1).paddedLeft ('0', 3) + "_Preset " + juce::String (p) + ".tindrelpreset")
                    .replaceWithData (state.getData(), state.getSize());
        }
    }

    ~PresetFolders()
    {
        if (oldDataHome.isNotEmpty())
            ::setenv ("XDG_DATA_HOME", oldDataHome.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_DATA_HOME");
        temp.getFile().deleteRecursively();
    }

    juce::TemporaryFile temp { "presetbench" };
    juce::String oldDataHome;
};
}
