#include <benchmark/benchmark.h>

#include "EditorBenchData.h"
#include "processor/StateCheck.h"
#include "support/GoldenState.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The states a load checks before it begins: the demo kit as its preset file holds it; 64 MB of
// slot state made of the smallest sample entries there are (31 bytes each, about two million),
// the most fields per byte a state can hold; 64 MB of zeros (refused at its first block); 64 MB
// that are one long sample name.
std::vector<uint8_t> stateFor (int64_t kind)
{
    constexpr size_t big = (size_t) 64 << 20;
    if (kind == 0)
    {
        if (! bench::prepareEditorDataRoot (TINDREL_BUILT_ASSET_ARCHIVE))
            return {};
        const auto preset = PresetStore::loadPresetFile (PathProvider::getMakerFolder().getChildFile ("Tindrel")
                                                             .getChildFile (factory::presetFolderName)
                                                             .getChildFile (factory::demoPresetPath));
        if (preset == nullptr)
            return {};
        const auto* p = static_cast<const uint8_t*> (preset->getData());
        return { p, p + preset->getSize() };
    }
    if (kind == 1)
    {
        tindrel::test::GoldenStateOptions options;
        options.extraSampleEntries = (int) (big / 31);
        return tindrel::test::goldenState (options).b;
    }
    if (kind == 2)
        return std::vector<uint8_t> (big, 0);

    auto s = tindrel::test::goldenState();
    // The name of slot 0's first sample grows to 64 MB.
    const std::string name ("Kick soft");
    const auto at = std::search (s.b.begin(), s.b.end(), name.begin(), name.end());
    s.b.insert (at, big, (uint8_t) 'a');
    s.putAt (s.at["slots"], s.wordAt (s.at["slots"]) + (int32_t) big);
    return s.b;
}
}

static void BM_CheckProcessorState (benchmark::State& state)
{
    const auto bytes = stateFor (state.range (0));
    if (bytes.empty())
    {
        state.SkipWithError ("no state");
        return;
    }
    StateVerdict verdict = StateVerdict::damaged;
    for (auto _ : state)
    {
        verdict = checkProcessorState (bytes.data(), bytes.size());
        benchmark::DoNotOptimize (verdict);
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes.size());
    state.counters["bytes"] = (double) bytes.size();
    state.counters["accepted"] = verdict == StateVerdict::accepted ? 1.0 : 0.0;
}
// 0: the demo kit; 1: 64 MB of sample entries; 2: 64 MB of zeros; 3: a 64 MB sample name.
BENCHMARK (BM_CheckProcessorState)->Arg (0)->Arg (1)->Arg (2)->Arg (3)->Unit (benchmark::kMicrosecond);
