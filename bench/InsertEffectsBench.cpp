#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <memory>
#include <vector>

#include "dsp/EffectFactory.h"
#include "dsp/MFXRoom.h"
#include "dsp/VQMFXDistortion.h"
#include "support/InsertTestProcessor.h"

// ns per stereo sample = 1e9 / items_per_second, for the distortion, bitcrusher and room inserts
// placed through the factory with their default settings (plus the ones named per benchmark).
namespace
{
struct PlacedInsert
{
    tindrel::test::InsertTestProcessor host;
    std::unique_ptr<VQMixerEffect> effect;
    juce::AudioBuffer<float> buffer;

    PlacedInsert (const char (&code)[5], double rate, int block)
        : effect (createInsertEffect (makeEffectTypeCode (code), host.insertBlock ("Ch 1 Ins 1 "), rate, block, insertOnChannel)),
          buffer (2, block)
    {
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
    }

    void run (benchmark::State& state)
    {
        const int block = buffer.getNumSamples();
        juce::ScopedNoDenormals noDenormals;
        for (auto _ : state)
        {
            effect->process (block, buffer, 120.0);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        state.SetItemsProcessed (state.iterations() * block);
    }
};
} // namespace

static void BM_Distortion (benchmark::State& state)
{
    PlacedInsert insert ("dist", 48000.0, (int) state.range (1));
    dynamic_cast<VQMFXDistortion&> (*insert.effect).setDistortionType ((int) state.range (0));
    insert.run (state);
}
BENCHMARK (BM_Distortion)->Args ({ 0, 64 })->Args ({ 7, 64 })->Args ({ 7, 512 });

// Default settings hold every sample at 44.1 kHz; the second case reduces the rate, switches the
// filter on and saturates, so powers are taken every sample.
static void BM_Bitcrusher (benchmark::State& state)
{
    PlacedInsert insert ("bcrs", 48000.0, 256);
    if (state.range (0) != 0)
    {
        insert.host.parameter (1).setValueNotifyingHost (0.4f);   // about 2.7 kHz
        insert.host.parameter (3).setValueNotifyingHost (0.5f);
        insert.host.parameter (6).setValueNotifyingHost (1.0f);
        insert.effect->prepare (48000.0, 256);
    }
    insert.run (state);
}
BENCHMARK (BM_Bitcrusher)->Arg (0)->Arg (1);

// The largest room at several host rates and block sizes.
static void BM_Room (benchmark::State& state)
{
    PlacedInsert insert ("room", (double) state.range (0), (int) state.range (1));
    dynamic_cast<MFXRoom&> (*insert.effect).setRoomType (3);
    insert.run (state);
}
BENCHMARK (BM_Room)->Args ({ 44100, 256 })->Args ({ 48000, 256 })->Args ({ 96000, 256 })->Args ({ 48000, 64 })->Args ({ 48000, 1024 });

// Heap held by one placed room (the convolvers of five rooms, both channels), in bytes, and the
// time to make and prepare it: alone, and beside another room at its rate, whose transformed
// responses it shares (range 1).
static void BM_RoomMemory (benchmark::State& state)
{
    tindrel::test::InsertTestProcessor host;
    const auto rate = (double) state.range (0);
    std::unique_ptr<VQMixerEffect> other;
    if (state.range (1) != 0)
        other = createInsertEffect (makeEffectTypeCode ("room"), host.insertBlock ("Ch 2 Ins 1 "), rate, 256, insertOnChannel);
    size_t held = 0;
    for (auto _ : state)
    {
        const auto before = mallinfo2().uordblks;
        auto room = createInsertEffect (makeEffectTypeCode ("room"), host.insertBlock ("Ch 1 Ins 1 "), rate, 256, insertOnChannel);
        held = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize (room.get());
    }
    state.counters["bytes"] = (double) held;
}
BENCHMARK (BM_RoomMemory)->Args ({ 44100, 0 })->Args ({ 44100, 1 })->Args ({ 96000, 0 })->Args ({ 96000, 1 })->Iterations (3)->Unit (benchmark::kMillisecond);

// The room's work is uneven: the second part of each response is transformed once every 2048
// samples. Per position of a block within that cycle, the median time over many cycles (so that
// the machine's own interruptions drop out); the counter is the largest of those, in
// microseconds.
static void BM_RoomWorstBlock (benchmark::State& state)
{
    PlacedInsert insert ("room", 48000.0, (int) state.range (0));
    dynamic_cast<MFXRoom&> (*insert.effect).setRoomType (3);
    const int block = insert.buffer.getNumSamples();
    const int cycle = juce::jmax (1, 2048 / block);
    std::vector<std::vector<double>> times ((size_t) cycle);
    for (auto _ : state)
    {
        for (int position = 0; position < cycle; ++position)
        {
            const auto start = std::chrono::steady_clock::now();
            insert.effect->process (block, insert.buffer, 120.0);
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            times[(size_t) position].push_back (took.count());
        }
    }
    double worst = 0.0;
    for (auto& t : times)
    {
        std::nth_element (t.begin(), t.begin() + (std::ptrdiff_t) t.size() / 2, t.end());
        worst = std::max (worst, t[t.size() / 2]);
    }
    state.counters["worst_median_us"] = worst;
    state.SetItemsProcessed (state.iterations() * block * cycle);
}
BENCHMARK (BM_RoomWorstBlock)->Arg (64)->Arg (256);
