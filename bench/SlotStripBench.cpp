/*
 * Times import planning over generated path lists and, for three slot edits, the longest stretch
 * the processor reports itself suspended. The three edits are filling a slot from eight decoded
 * files, clearing a slot, and swapping a channel insert. A watcher thread samples the suspended
 * flag while the benchmark thread runs the edit. Each bracket benchmark builds its own processor
 * under the temporary data root and waits for the factory load before any edit. Fixed iteration
 * counts keep the long imports short.
 */
#include <benchmark/benchmark.h>

#include "dsp/EffectTypes.h"
#include "editor/window/ImportPlanning.h"
#include "editor/strip/SlotModelEdits.h"
#include "processor/FennickAudioProcessor.h"
#include "support/ProcessorFixtures.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// The shared folder that the wave-writing helpers put their files in.
juce::File benchFolder() { return tindrel::test::TempDataRoot::root().getChildFile ("slot-strip-bench"); }

// The grouping of a drop of n names, as drum sample folders name them: a few instruments with
// numbered takes and some single files.
void BM_PlanImport (benchmark::State& state)
{
    const int n = (int) state.range (0);
    static const char* instruments[] = { "Kick", "Snare Rim", "Hat Closed", "Hat Open", "Tom Hi", "Tom Lo", "Crash", "Ride Bell" };
    juce::StringArray names;
    // For example, i = 9 gives "/samples/kit/Snare Rim 001.wav", and i = 10 gives "Hat Closed 001
    // soft.wav" because 10 % 5 == 0.
    for (int i = 0; i < n; ++i)
        names.add ("/samples/kit/" + juce::String (instruments[i % 8]) + " " + juce::String (i / 8).paddedLeft ('0', 3)
                   + (i % 5 == 0 ? " soft" : "") + ".wav");

    const auto isAudio = [] (const juce::String& p) { return p.endsWith (".wav"); };
    // No name counts as a slot file, so every path is planned as audio or as something else.
    const auto isSlot = [] (const juce::String&) { return false; };
    for (auto _ : state)
    {
        auto plan = ImportPlanning::planImport (names, importAutomatic, isAudio, isSlot);
        benchmark::DoNotOptimize (plan.groups.data());
    }
}

// The longest time an edit keeps the audio thread out: a watcher spins on the processor's
// suspended flag and times each closed stretch while the edits run. Reported in milliseconds.
template <typename Edit>
void measureLongestBracket (benchmark::State& state, FennickAudioProcessor& p, Edit&& edit)
{
    // Both flags are atomic because the watcher thread and the benchmark thread share them.
    std::atomic<bool> running { true };
    std::atomic<double> longest { 0.0 };
    std::thread watcher ([&]
    {
        using clock = std::chrono::steady_clock;
        // A rising edge records the start time and a falling edge records the stretch. A stretch
        // still open when running goes false is never counted, and a suspension shorter than one
        // poll can be missed.
        bool closed = false;
        clock::time_point since;
        while (running.load (std::memory_order_relaxed))
        {
            const bool now = p.isSuspended();
            if (now && ! closed)
                since = clock::now();
            if (! now && closed)
                longest.store (std::max (longest.load(), std::chrono::duration<double, std::milli> (clock::now() - since).count()));
            closed = now;
        }
    });

    for (auto _ : state)
        edit();

    // The watcher must be joined before longest is read, so that its last store is seen.
    running.store (false);
    watcher.join();
    state.counters["longest_bracket_ms"] = longest.load();
}

void BM_BracketOfImport (benchmark::State& state)
{
    tindrel::test::TempDataRoot::installForProcess();
    FennickAudioProcessor p;
    factory::waitForLoad (p);
    // The length is 44100 frames per second, so range 30 writes 1,323,000 frames.
    const auto file = tindrel::test::writeDcWave (benchFolder(), 44100 * (int) state.range (0));
    auto& store = p.getWaveformManager();
    measureLongestBracket (state, p, [&]
    {
        // One group of eight files into slot 0, as the editor's import does.
        juce::OwnedArray<SampleRecord> decoded;
        // The same file is imported eight times, and a failed import is simply dropped, so decoded
        // may hold fewer than eight records.
        for (int i = 0; i < 8; ++i)
        {
            auto record = std::make_unique<SampleRecord>();
            int error = 0;
            if (record->importFile (juce::URL (file), error, true, 0))
                decoded.add (record.release());
        }
        slotedits::fillSlot (store, 0, decoded, "Kick");
    });
}

void BM_BracketOfClear (benchmark::State& state)
{
    tindrel::test::TempDataRoot::installForProcess();
    FennickAudioProcessor p;
    factory::waitForLoad (p);
    const auto folder = benchFolder();
    measureLongestBracket (state, p, [&]
    {
        // Pausing keeps the loading out of the benchmark's time, but the watcher keeps polling, so
        // any suspension during setup still counts toward longest_bracket_ms.
        state.PauseTiming();
        for (int i = 0; i < 8; ++i)
            tindrel::test::loadDcSample (p, folder, 3, 60, 44100 * (int) state.range (0));
        // When the reverb argument is 1, the rvrb insert is also installed before each clear.
        if (state.range (1) != 0)
            p.getMixer().setChannelInsertEffect (makeEffectTypeCode ("rvrb"), 3, 0);
        state.ResumeTiming();
        slotedits::clearSlot (p.getWaveformManager(), &p.getMixer(), 3);
        slotedits::removeSlotTriggers (p.getTriggerMap(), 3);
    });
}

void BM_BracketOfInsertSwap (benchmark::State& state)
{
    tindrel::test::TempDataRoot::installForProcess();
    FennickAudioProcessor p;
    factory::waitForLoad (p);
    // The processor is prepared at 48 kHz with 512-sample blocks before any swap.
    p.prepareToPlay (48000.0, 512);
    const EffectTypeCode codes[] = { makeEffectTypeCode ("room"), makeEffectTypeCode ("rvrb"), makeEffectTypeCode ("tubr"),
                                     makeEffectTypeCode ("eq01") };
    int k = 0;
    measureLongestBracket (state, p, [&]
    {
        // k cycles through room, rvrb, tubr, eq01, room, and so on, so every call installs a
        // different code from the previous one.
        p.getMixer().setChannelInsertEffect (codes[k++ % 4], 0, 0);
    });
}
}

BENCHMARK (BM_PlanImport)->Arg (16)->Arg (128)->Arg (1024)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BracketOfImport)->Arg (1)->Arg (30)->ArgName ("seconds")->Unit (benchmark::kMillisecond)->Iterations (5);
// The product yields four runs: (1,0), (1,1), (30,0) and (30,1).
BENCHMARK (BM_BracketOfClear)->ArgsProduct ({ { 1, 30 }, { 0, 1 } })->ArgNames ({ "seconds", "reverb" })
    ->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_BracketOfInsertSwap)->Unit (benchmark::kMillisecond)->Iterations (40);
