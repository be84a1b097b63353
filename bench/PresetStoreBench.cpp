#include <benchmark/benchmark.h>

#include "processor/PresetStore.h"

#include <cstdlib>

namespace
{
constexpr int numCategories = 10;
constexpr int presetsPerCategory = 100;
constexpr int presetBytes = 5 * 1024;

// 1,000 preset files of 5 KB in ten factory categories under a temporary data root. The data
// root is redirected only while the fixture lives, so the real one is never read.
struct PresetFolders
{
    PresetFolders()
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

// What every instance's constructor pays: the whole scan of the preset folders.
void BM_PresetStoreRescan (benchmark::State& state)
{
    PresetFolders folders;
    PresetStore store ("Factory Presets", "User Presets");
    int listed = 0;
    for (auto _ : state)
    {
        store.rescan();
        listed = 0;
        for (const auto& c : store.getCategories())
            listed += c.presets.size();
        benchmark::DoNotOptimize (listed);
    }
    state.counters["presets"] = listed;
}
BENCHMARK (BM_PresetStoreRescan)->Unit (benchmark::kMillisecond);

// The obvious alternative: reading every file whole to test it, as a loader would.
void BM_PresetScanReadingWholeFiles (benchmark::State& state)
{
    PresetFolders folders;
    const PathProvider paths ("Tindrel", nullptr);
    const auto factory = paths.getRootFolder().getChildFile ("Factory Presets");
    for (auto _ : state)
    {
        int listed = 0;
        for (const auto& folder : PathProvider::listDirectory (factory, PathProvider::listFolders, "*"))
            for (const auto& file : PathProvider::listDirectory (juce::File (folder), PathProvider::listFiles, "*.tindrelpreset"))
                if (auto block = paths.loadFile (file); block != nullptr && PresetStore::isValidPresetData (*block))
                    ++listed;
        benchmark::DoNotOptimize (listed);
    }
}
BENCHMARK (BM_PresetScanReadingWholeFiles)->Unit (benchmark::kMillisecond);
}
