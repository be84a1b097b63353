#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "dsp/EffectFactory.h"
#include "support/InsertTestProcessor.h"

using namespace tindrel::test;

// The reverb, delay, stereo spread and room inserts through their effect interface at 48 kHz with
// a 512-sample block (the room also at 64 and 128). ns per stereo sample = 1e9 / items_per_second.
//   Steady: parameters never change.
//   Gliding: a parameter that drives coefficients or delay times changes every block, so the
//   per-sample recomputation runs all the time (reverb decay, delay time, spread amount).
namespace
{
constexpr int block = 512;

struct EffectRig
{
    InsertTestProcessor host;
    std::unique_ptr<VQMixerEffect> effect;
    juce::AudioBuffer<float> buffer;

    EffectRig (const char (&code)[5], double rate, int blockSize = block)
        : effect (createInsertEffect (makeEffectTypeCode (code), host.insertBlock (""), rate, blockSize, insertOnChannel)),
          buffer (2, blockSize)
    {
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);
    }

    void set (int parameter, float value) { host.parameter (parameter).setValue (value); }
};

void runEffect (benchmark::State& state, const char (&code)[5], int glidingParameter, float low, float high, int blockSize = block)
{
    juce::ScopedNoDenormals noDenormals;
    EffectRig rig (code, 48000.0, blockSize);
    float value = low;
    for (auto _ : state)
    {
        if (glidingParameter >= 0)
        {
            value = value >= high ? low : value + (high - low) / 16.0f;
            rig.set (glidingParameter, value);
        }
        rig.effect->process (blockSize, rig.buffer, 120.0);
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

static void BM_Reverb_Steady (benchmark::State& state) { runEffect (state, "rvrb", -1, 0.0f, 0.0f); }
static void BM_Reverb_Gliding (benchmark::State& state) { runEffect (state, "rvrb", 0, 0.1f, 0.9f); }
static void BM_Delay_Steady (benchmark::State& state) { runEffect (state, "dly1", -1, 0.0f, 0.0f); }
static void BM_Delay_Gliding (benchmark::State& state) { runEffect (state, "dly1", 0, 0.1f, 0.4f); }
static void BM_Spread_Steady (benchmark::State& state) { runEffect (state, "sprd", -1, 0.0f, 0.0f); }
static void BM_Spread_Gliding (benchmark::State& state) { runEffect (state, "sprd", 4, 0.1f, 0.9f); }
BENCHMARK (BM_Reverb_Steady);
BENCHMARK (BM_Reverb_Gliding);
BENCHMARK (BM_Delay_Steady);
BENCHMARK (BM_Delay_Gliding);
BENCHMARK (BM_Spread_Steady);
BENCHMARK (BM_Spread_Gliding);

// The first room (a default insert), half wet, at the host's block size.
static void BM_Room_Steady (benchmark::State& state) { runEffect (state, "room", -1, 0.0f, 0.0f, (int) state.range (0)); }
BENCHMARK (BM_Room_Steady)->Arg (64)->Arg (128)->Arg (512);

// A reverb type change clears every line inside one block: the block that carries it must still
// finish in time. Reports the mean (manual time), the 99th percentile and the worst such block
// in microseconds, beside the block's real-time budget.
static void BM_Reverb_TypeChangeBlock (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const double rate = (double) state.range (0);
    EffectRig rig ("rvrb", rate);
    double worst = 0.0;
    std::vector<double> times;
    times.reserve (1 << 20);
    bool dark = false;
    for (auto _ : state)
    {
        // "Normal" and "Dark" use different engine types, so every block clears every line.
        dark = ! dark;
        rig.set (4, dark ? 0.2f : 0.0f);
        const auto start = std::chrono::steady_clock::now();
        rig.effect->process (block, rig.buffer, 120.0);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
        state.SetIterationTime (elapsed.count());
        worst = std::max (worst, elapsed.count());
        if (times.size() < times.capacity())
            times.push_back (elapsed.count());
    }
    // The worst single block on a busy machine is mostly the scheduler; the 99th percentile
    // shows what the block itself costs.
    if (! times.empty())
    {
        const auto p99 = times.begin() + (std::ptrdiff_t) (times.size() * 99 / 100);
        std::nth_element (times.begin(), p99, times.end());
        state.counters["p99_us"] = *p99 * 1e6;
    }
    state.counters["worst_us"] = worst * 1e6;
    state.counters["block_budget_us"] = block / rate * 1e6;
}
BENCHMARK (BM_Reverb_TypeChangeBlock)->Arg (44100)->Arg (192000)->UseManualTime();
