#include <benchmark/benchmark.h>

#include "editor/browser/SlotFileOperations.h"
#include "editor/strip/SlotModelEdits.h"
#include "support/MixerTestSupport.h"
#include "support/ProcessorFixtures.h"
#include "support/SampleFixtures.h"
#include "tools/factory/FactoryContent.h"

#include <chrono>
#include <thread>

// How long the host renders silence for one model edit: the time between the outermost begin and
// end of the processing gate. Each figure is the longest bracket seen over all iterations
// (counter "bracket_max_us"); the iteration time is the whole edit, built and freed parts included.

namespace
{
using Clock = std::chrono::steady_clock;

struct BracketClock
{
    void open() { openedAt = Clock::now(); }
    void close()
    {
        const auto us = std::chrono::duration<double, std::micro> (Clock::now() - openedAt).count();
        longest = juce::jmax (longest, us);
    }

    Clock::time_point openedAt;
    double longest = 0.0;
};

// A mixer with the plug-in's parameter layout whose gate times each bracket it opens.
struct TimedMixer
{
    TimedMixer()
    {
        host.layout = std::make_unique<ParameterLayout> (15, host);
        mixer.setup (*host.layout, gate);
        mixer.prepare (48000.0, 512, false);
    }

    BracketClock clock;
    ProcessingGate gate { [this] (bool suspend) { suspend ? clock.open() : clock.close(); } };
    tindrel::test::ParameterHostProcessor host;
    MixerEngine mixer;
};

// The slot store's side of the same gate, as the sampler provides it.
struct GateDelegate : VQSamplerGlobals::CriticalDelegate
{
    explicit GateDelegate (ProcessingGate& g) : gate (g) {}
    void stopAllVoices() override {}
    void stopVoicesOfSlot (int) override {}
    void beginCriticalChange() override { gate.begin(); }
    void endCriticalChange() override { gate.end(); }
    ProcessingGate& gate;
};

void fillWithSamples (SlotRecord& slot, int count, int seconds = 1)
{
    for (int k = 0; k < count; ++k)
        slot.samples.add (tindrel::test::makeSample (44100 * seconds, 2, 44100.0, [] (int j, int c) {
            return std::sin ((float) j * (c == 0 ? 0.031f : 0.047f)) * 0.5f;
        }).release());
}

juce::File benchFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tindrel-bench-brackets");
}
}

// A musician picks another effect while the kit plays: Reverb and Delay take turns.
static void BM_BracketInsertSwap (benchmark::State& state)
{
    TimedMixer t;
    const EffectTypeCode codes[] { makeEffectTypeCode ("rvrb"), makeEffectTypeCode ("dly1") };
    int turn = 0;
    for (auto _ : state)
        t.mixer.setChannelInsertEffect (codes[turn++ % 2], 3, 0);
    state.counters["bracket_max_us"] = t.clock.longest;
}
BENCHMARK (BM_BracketInsertSwap)->Unit (benchmark::kMillisecond);

// Clearing a slot of eight samples (1 s or 30 s each) whose channel holds a Reverb.
static void BM_BracketSlotClearWithReverb (benchmark::State& state)
{
    TimedMixer t;
    GateDelegate critical (t.gate);
    VQWaveformManager store (nullptr, &critical);
    store.init();
    for (auto _ : state)
    {
        state.PauseTiming();
        fillWithSamples (*store.getSlot (2), 8, (int) state.range (0));
        store.refreshSlotOrder (2);
        t.mixer.setChannelInsertEffect (makeEffectTypeCode ("rvrb"), 2, 0);
        t.clock.longest = 0.0;
        state.ResumeTiming();

        slotedits::clearSlot (store, &t.mixer, 2);
    }
    state.counters["bracket_max_us"] = t.clock.longest;
}
BENCHMARK (BM_BracketSlotClearWithReverb)->Arg (1)->Arg (30)->ArgName ("seconds")->Unit (benchmark::kMillisecond);

// Importing one audio file into a slot that already holds eight samples: decoded outside, moved
// in, the old ones freed.
static void BM_BracketSampleImport (benchmark::State& state)
{
    TimedMixer t;
    GateDelegate critical (t.gate);
    VQWaveformManager store (nullptr, &critical);
    store.init();
    ImportPlan plan;
    plan.groups.push_back ({ tindrel::test::writeDcWave (benchFolder(), 44100).getFullPathName() });
    plan.names.push_back ("Kick");
    double longest = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        fillWithSamples (*store.getSlot (4), 8);
        t.clock.longest = 0.0;
        state.ResumeTiming();

        const auto result = SlotFileOperations::fillSlot (nullptr, 0, store, 4, plan);
        benchmark::DoNotOptimize (result.imported);
        longest = juce::jmax (longest, t.clock.longest);
    }
    state.counters["bracket_max_us"] = longest;
}
BENCHMARK (BM_BracketSampleImport)->Unit (benchmark::kMillisecond);

// A whole state load keeps the callback out from its start to the end of its background part:
// 15 slots with a sample each, a Reverb on a channel, a Delay on a bus and an EQ on the main bus.
static void BM_BracketStateLoad (benchmark::State& state)
{
    juce::MemoryBlock block;
    {
        FennickAudioProcessor source;
        factory::waitForLoad (source);
        for (int s = 0; s < 15; ++s)
            tindrel::test::loadDcSample (source, benchFolder(), s, 36 + s, 44100);
        source.getMixer().setChannelInsertEffect (makeEffectTypeCode ("rvrb"), 0, 0);
        source.getMixer().setBusInsertEffect (makeEffectTypeCode ("dly1"), 0, 0);
        source.getMixer().setMainInsertEffect (makeEffectTypeCode ("eq01"), 0);
        source.getStateInformation (block);
    }

    FennickAudioProcessor p;
    factory::waitForLoad (p);
    double longest = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        p.setStateInformation (block.getData(), (int) block.getSize());
        while (p.isSuspended())
            std::this_thread::yield();
        longest = juce::jmax (longest, std::chrono::duration<double, std::micro> (Clock::now() - start).count());
        factory::waitForLoad (p);
    }
    state.counters["bracket_max_us"] = longest;
}
BENCHMARK (BM_BracketStateLoad)->Unit (benchmark::kMillisecond);
