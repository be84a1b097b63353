#include <benchmark/benchmark.h>

#include "dsp/EffectFactory.h"
#include "processor/FennickAudioProcessor.h"
#include "support/InsertTestProcessor.h"
#include "support/ProcessorFixtures.h"

using namespace tindrel::test;

namespace
{
// All 36 insert positions of the processor hold an effect (the ten types in turn).
void fillEveryInsert (FennickAudioProcessor& p)
{
    auto& mixer = p.getMixer();
    size_t type = 0;
    const auto nextType = [&type] { return effectTypeCodes[type++ % effectTypeCodes.size()]; };
    for (int c = 0; c < mixer.getNumChannels(); ++c)
        for (int i = 0; i < MixerEngine::numInsertsPerStrip; ++i)
            mixer.setChannelInsertEffect (nextType(), c, i);
    for (int i = 0; i < MixerEngine::numInsertsPerStrip; ++i)
    {
        mixer.setBusInsertEffect (nextType(), 0, i);
        mixer.setBusInsertEffect (nextType(), 1, i);
        mixer.setMainInsertEffect (nextType(), i);
    }
}

// What one processBlock costs a host that prepared for 512 frames and then calls with fewer, as
// hosts do at the end of a loop, around automation points or with small live buffers. Every
// insert holds an effect; no note plays.
void BM_FullInstanceCall (benchmark::State& state)
{
    const auto frames = (int) state.range (0);
    FennickAudioProcessor p;
    while (p.isLoading())
        juce::Thread::sleep (1);
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    fillEveryInsert (p);

    juce::AudioBuffer<float> buffer (2 * FennickAudioProcessor::numOutputBuses, frames);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["xRealtime"] = benchmark::Counter ((double) frames / 48000.0,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

// The whole instance as a drum part loads it: every insert filled, 15 slots each holding a
// 4-second stereo sample, and 32 note-ons once per second of audio, so that about 32 voices
// play through every timed block ("voices" shows their mean).
void BM_FullInstanceWithVoices (benchmark::State& state)
{
    const auto frames = (int) state.range (0);
    FennickAudioProcessor p;
    while (p.isLoading())
        juce::Thread::sleep (1);
    const auto waves = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tindrel-bench-voices");
    for (int s = 0; s < 15; ++s)
        if (! loadDcSample (p, waves, s, 60 + s, 4 * 44100))
            state.SkipWithError ("the sample could not be loaded");
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    fillEveryInsert (p);

    juce::AudioBuffer<float> buffer (2 * FennickAudioProcessor::numOutputBuses, frames);
    juce::MidiBuffer notes, midi;
    for (int v = 0; v < 32; ++v)
        notes.addEvent (juce::MidiMessage::noteOn (1, 60 + v % 15, (juce::uint8) (70 + v)), 0);
    midi = notes;
    int64_t untilNotes = 48000, voiceBlocks = 0, blocks = 0;
    for (auto _ : state)
    {
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        state.PauseTiming();
        voiceBlocks += p.getSampler().getActiveVoices().size();
        ++blocks;
        untilNotes -= frames;
        midi.clear();
        if (untilNotes <= 0)
        {
            midi = notes;
            untilNotes = 48000;
        }
        state.ResumeTiming();
    }
    state.counters["voices"] = (double) voiceBlocks / (double) std::max<int64_t> (1, blocks);
    state.counters["xRealtime"] = benchmark::Counter ((double) frames / 48000.0,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

// One insert of each type on its own, prepared for 512 frames and called with 1, 64, 128 or 512
// frames: its share of the full instance's cost per call.
void BM_InsertCall (benchmark::State& state)
{
    const auto code = effectTypeCodes[(size_t) state.range (0)];
    const auto frames = (int) state.range (1);
    InsertTestProcessor host;
    auto effect = createInsertEffect (code, host.insertBlock ("Ch 1 Ins 1 "), 48000.0, 512, insertOnChannel);
    effect->prepare (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    for (auto _ : state)
    {
        effect->process (frames, buffer, 120.0);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetLabel (VQEffectTypeName (code).toStdString());
}
}

BENCHMARK (BM_FullInstanceCall)->Arg (1)->Arg (16)->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FullInstanceWithVoices)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_InsertCall)->ArgsProduct ({ benchmark::CreateDenseRange (0, 9, 1), { 1, 64, 128, 512 } })->Unit (benchmark::kMicrosecond);
