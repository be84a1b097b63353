/*
 * Times two ways of finding the valid preset files in a tree of 10 factory categories holding 100
 * presets of 5 KiB each, built under a temporary data root. One way is PresetStore::rescan; the
 * other lists each category folder and loads every file whole to check it with
 * PresetStore::isValidPresetData. Each benchmark builds its own fixture first, so the paths it
 * scans resolve under that temporary root.
 */
#include <benchmark/benchmark.h>

#include "PresetBenchFolders.h"
#include "processor/PresetStore.h"

namespace
{
constexpr int numCategories = 10;
constexpr int presetsPerCategory = 100;
constexpr int presetBytes = 5 * 1024;

// Fixes the fixture's sizes, so both benchmarks scan the same 1,000 files.
struct PresetFolders : bench::PresetFolders
{
    PresetFolders() : bench::PresetFolders (numCategories, presetsPerCategory, presetBytes) {}
};

// What every instance's constructor pays: the whole scan of the preset folders.
void BM_PresetStoreRescan (benchmark::State& state)
{
    PresetFolders folders;
    // Declared after folders, so the store is built while the data root is redirected.
    PresetStore store ("Factory Presets", "User Presets");
    int listed = 0;
    for (auto _ : state)
    {
        store.rescan();
        // Reset on each pass, so the counter reports one scan's total rather than a sum over
        // iterations.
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
        // Only subfolders of the factory folder are walked here, so user presets are not counted.
        for (const auto& folder : PathProvider::listDirectory (factory, PathProvider::listFolders, "*"))
            for (const auto& file : PathProvider::listDirectory (juce::File (folder), PathProvider::listFiles, "*.tindrelpreset"))
                if (auto block = paths.loadFile (file); block != nullptr && PresetStore::isValidPresetData (*block))
                    ++listed;
        benchmark::DoNotOptimize (listed);
    }
}
BENCHMARK (BM_PresetScanReadingWholeFiles)->Unit (benchmark::kMillisecond);
}
