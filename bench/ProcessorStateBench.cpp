/*
 * Measures restoring and saving a processor's state. fullState builds a processor with 15 sample
 * slots, an EQ insert on each slot's channel and a run of triggers, then saves it to a block. One
 * benchmark times setStateInformation, leaving out the wait for the background part of the load.
 * The other times getStateInformation on a processor whose load has finished.
 */
#include <benchmark/benchmark.h>

#include "support/ProcessorFixtures.h"

#include <thread>

namespace
{
// 15 slots with a sample each, 60 triggers and an EQ on every channel: the quick part of a load
// (mixer and triggers, on the host's thread) and a whole state save.
juce::MemoryBlock fullState (const juce::File& folder)
{
    FennickAudioProcessor p;
    for (int s = 0; s < 15; ++s)
    {
        tindrel::test::loadDcSample (p, folder, s, 20 + s, 4410);
        p.getMixer().setChannelInsertEffect (makeEffectTypeCode ("eq01"), s, 0);
    }
    for (int n = 40; n < 85; ++n)
    {
        TriggerRecord t {};
        // Each trigger gets a fresh id from takeNextTriggerId, and n % 15 spreads the triggers
        // over the 15 slots.
        t.setDefaults (takeNextTriggerId(), n % 15, n);
        p.getTriggerMap().addTrigger (t, false);
    }
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

juce::File benchFolder()
{
    // The same fixed folder is used by both benchmarks and is not deleted here.
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tindrel-bench-state");
}

void waitForLoad (FennickAudioProcessor& p)
{
    // Spins on the calling thread, yielding, until the processor reports no load in progress.
    while (p.isLoading())
        std::this_thread::yield();
}
}

static void BM_StateLoadQuickPart (benchmark::State& state)
{
    const auto block = fullState (benchFolder());
    FennickAudioProcessor p;
    for (auto _ : state)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
        // Waiting is untimed and keeps the next iteration from starting a load while one is still
        // running.
        state.PauseTiming();
        waitForLoad (p);
        state.ResumeTiming();
    }
    // Reports the trigger count after the last load, as a check that the state was restored.
    state.counters["triggers"] = (double) p.getTriggerMap().getTriggers().size();
}
BENCHMARK (BM_StateLoadQuickPart)->Unit (benchmark::kMillisecond);

static void BM_StateSave (benchmark::State& state)
{
    const auto block = fullState (benchFolder());
    FennickAudioProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    // Waits so the timed saves include everything the load restored, not a state still being
    // filled.
    waitForLoad (p);
    for (auto _ : state)
    {
        juce::MemoryBlock out;
        p.getStateInformation (out);
        benchmark::DoNotOptimize (out.getData());
    }
    // Reports the size of the block that was loaded, not the size of each saved block.
    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (BM_StateSave)->Unit (benchmark::kMicrosecond);
