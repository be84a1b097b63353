#include <benchmark/benchmark.h>

#include "support/MixerTestSupport.h"

using namespace tindrel::test;

namespace
{
// Fifteen slot buffers of full-scale noise.
SlotBuffers noiseSlots (int blockSize, int seed)
{
    SlotBuffers slots (15, blockSize);
    juce::Random random (seed);
    for (auto& buffer : slots.buffers)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer->setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    return slots;
}

// Fifteen sounding channels with both sends open; with inserts, a pass-through effect in every
// one of the 34 positions. Reports the share of one core that real time at 48 kHz would take.
void mixerBlock (benchmark::State& state, bool withInserts)
{
    const auto blockSize = (int) state.range (0);
    ParameterHostProcessor processor;
    MixerEngine mixer;
    mixer.setEffectConstructor (constructTestEffect);
    processor.setUpMixer (mixer, 15);
    mixer.prepare (48000.0, blockSize, false);

    auto slots = noiseSlots (blockSize, 1);

    for (int c = 0; c < 15; ++c)
    {
        mixer.getChannelParameter (c, MixerEngine::send1Row)->setValue (0.8f);
        mixer.getChannelParameter (c, MixerEngine::send2Row)->setValue (0.8f);
        mixer.getChannelParameter (c, MixerEngine::panRow)->setValue ((float) c / 14.0f);
        if (withInserts)
            for (int i = 0; i < 2; ++i)
                mixer.setChannelInsertEffect (testPassCode, c, i);
    }
    if (withInserts)
        for (int i = 0; i < 2; ++i)
        {
            mixer.setBusInsertEffect (testPassCode, 0, i);
            mixer.setBusInsertEffect (testPassCode, 1, i);
            mixer.setMainInsertEffect (testPassCode, i);
        }

    // Alternate a level so that every block ramps, the expensive case.
    float level = 0.7f;
    auto* levelParameter = mixer.getChannelParameter (0, MixerEngine::levelRow);
    for (auto _ : state)
    {
        level = level == 0.7f ? 0.8f : 0.7f;
        levelParameter->setValue (level);
        mixer.process (slots.get(), blockSize, 120.0);
        benchmark::DoNotOptimize (mixer.getOutputBuffer (0)->getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    // CPU time per block over the block's duration at 48 kHz, in percent of one core.
    state.counters["coreLoad%"] = benchmark::Counter ((double) blockSize / 48000.0 / 100.0,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

void BM_MixerNoInserts (benchmark::State& state)   { mixerBlock (state, false); }
void BM_MixerPassInserts (benchmark::State& state) { mixerBlock (state, true); }

// The meters' cost in process: the same mix with the editor's read-and-reset after every block
// (the editor reads once per 16 ms, so this is the worst case) against none at all.
void mixerMeters (benchmark::State& state, bool readEveryBlock)
{
    const auto blockSize = (int) state.range (0);
    ParameterHostProcessor processor;
    MixerEngine mixer;
    processor.setUpMixer (mixer, 15);
    mixer.prepare (48000.0, blockSize, false);

    auto slots = noiseSlots (blockSize, 2);

    for (auto _ : state)
    {
        mixer.process (slots.get(), blockSize, 120.0);
        if (readEveryBlock)
            benchmark::DoNotOptimize (mixer.readAndResetMeters().main[0]);
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_MixerMetersUnread (benchmark::State& state)    { mixerMeters (state, false); }
void BM_MixerMetersReadEach (benchmark::State& state)  { mixerMeters (state, true); }
}

BENCHMARK (BM_MixerNoInserts)->Arg (64)->Arg (512);
BENCHMARK (BM_MixerPassInserts)->Arg (64)->Arg (512);
BENCHMARK (BM_MixerMetersUnread)->Arg (32)->Arg (512);
BENCHMARK (BM_MixerMetersReadEach)->Arg (32)->Arg (512);
