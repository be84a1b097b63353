/*
 * Times the four-band EQ at 48 kHz on stereo blocks of 64 and 512 samples, once with one fixed
 * parameter set and once with two parameters moved every block; both report stereo samples per
 * second.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "dsp/FourBandEq.h"

namespace
{
// Twelve normalized values in one set, shared by both benchmarks so that their timings compare.
FourBandEq::Parameters someSettings()
{
    return { 0.3f, 0.7f, 0.2f, 0.4f, 0.3f, 0.5f, 0.6f, 0.8f, 0.5f, 0.8f, 0.4f, 0.2f };
}
} // namespace

// ns per stereo sample = 1e9 / items_per_second. Steady: the parameters never change.
static void BM_Eq_Steady (benchmark::State& state)
{
    const int block = (int) state.range (0);
    FourBandEq eq;
    const auto p = someSettings();
    eq.prepare (48000.0, p);
    std::vector<float> left ((size_t) block, 0.25f), right ((size_t) block, -0.25f);
    for (auto _ : state)
    {
        eq.process (block, left.data(), right.data(), p);
        benchmark::DoNotOptimize (left.data());
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (BM_Eq_Steady)->Arg (64)->Arg (512);

// Gliding: a new target every block, so every sample redesigns the four bands.
static void BM_Eq_Gliding (benchmark::State& state)
{
    const int block = (int) state.range (0);
    FourBandEq eq;
    auto p = someSettings();
    eq.prepare (48000.0, p);
    std::vector<float> left ((size_t) block, 0.25f), right ((size_t) block, -0.25f);
    float v = 0.0f;
    for (auto _ : state)
    {
        // Steps v by 0.01 from 0.01 until it passes 0.9, then restarts at 0.1, so the target
        // differs on every block.
        v = v > 0.9f ? 0.1f : v + 0.01f;
        p[3] = p[4] = v;
        eq.process (block, left.data(), right.data(), p);
        benchmark::DoNotOptimize (left.data());
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (BM_Eq_Gliding)->Arg (64)->Arg (512);
