/*
 * Builds a VQWaveformManager once per process with 15 slots of eight imported WAV hits, then
 * serialises it with writeSlotsBlock into a memory block. The benchmarks then time readSlotsBlock
 * from that block and writeSlotsBlock of a store filled by one such read. The fixture is a
 * function-local static whose folder persists until exit, so the source files stay on disk for the
 * re-importing reads.
 */
#include <benchmark/benchmark.h>

#include "processor/VQWaveformManager.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
// File names use index s * 8 + k, which runs from 0 to 119, so every hit has its own file.
constexpr int samplesPerSlot = 8;

// 15 slots of 8 half-second stereo hits, each with its own source file in a temporary folder.
struct SavedStore
{
    SavedStore()
    {
        folder.createDirectory();
        VQWaveformManager store (nullptr, nullptr);
        // The store is initialised before any slot is fetched or filled.
        store.init();
        for (int s = 0; s < 15; ++s)
        {
            store.slotOrder.add (s);
            for (int k = 0; k < samplesPerSlot; ++k)
            {
                auto file = folder.getChildFile ("hit" + juce::String (s * samplesPerSlot + k) + ".wav");
                writeHit (file, 0.2f + 0.01f * (float) k);
                auto* r = store.getSlot (s)->samples.add (new SampleRecord());
                int error = 0;
                r->importFile (juce::URL (file), error, false, s * 100 + k);
            }
        }
        juce::MemoryOutputStream out;
        store.writeSlotsBlock (out);
        block = out.getMemoryBlock();
    }

    static void writeHit (const juce::File& file, float peak)
    {
        juce::AudioBuffer<float> audio (2, 22050);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, peak * std::sin (0.03f * (float) (i * (c + 1))) * std::exp (-0.0002f * (float) i));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
        // The writer is destroyed at the end of the function, which closes the file before
        // importFile reads it.
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    ~SavedStore() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("slots-bench", {});
    juce::MemoryBlock block;
};

SavedStore& saved()
{
    static SavedStore s;
    return s;
}
}

// The background part of a state load: 15 x 8 samples re-imported and re-encoded.
static void BM_ReadSlotsBlockReimporting (benchmark::State& state)
{
    auto& s = saved();
    // One store is reused, so every read goes into the same store.
    VQWaveformManager store (nullptr, nullptr);
    for (auto _ : state)
    {
        // With false, the stream reads the block in place and makes no copy on each iteration.
        juce::MemoryInputStream in (s.block, false);
        benchmark::DoNotOptimize (store.readSlotsBlock (in));
    }
    state.counters["bytes"] = (double) s.block.getSize();
}
BENCHMARK (BM_ReadSlotsBlockReimporting)->Unit (benchmark::kMillisecond);

static void BM_WriteSlotsBlock (benchmark::State& state)
{
    auto& s = saved();
    VQWaveformManager store (nullptr, nullptr);
    juce::MemoryInputStream in (s.block, false);
    // A single read outside the loop fills the store, so only writing is timed.
    store.readSlotsBlock (in);
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        store.writeSlotsBlock (out);
        benchmark::DoNotOptimize (out.getDataSize());
    }
}
BENCHMARK (BM_WriteSlotsBlock)->Unit (benchmark::kMicrosecond);
