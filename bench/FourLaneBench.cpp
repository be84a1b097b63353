/*
 * Times the four-lane blocks at 48 kHz on 512 steps of noise: a four-lane biquad against four
 * scalar biquads with the same coefficient sets, the four-band design alone, and the modulated
 * comb, allpass delay and gliding filter slot driven through runBlocks. Each benchmark reports
 * items per second; for the biquad pair an item is one lane-sample, elsewhere one vector step
 * carrying four lanes.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/FourLaneBlocks.h"

namespace
{
constexpr int blockSize = 512;

// Seeded with 1, so every run and every benchmark sees the same values in [-1, 1).
std::vector<float> noise (size_t n)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

// One coefficient set per lane; the vector and scalar biquad benchmarks use the same four, so
// their lanes do identical work.
const Biquad::Coefficients laneSets[4] = {
    Biquad::designButterworthHighPass (48000, 200), Biquad::designButterworthLowPass (48000, 5000),
    Biquad::designResonantLowPass (48000, 1200, 3.0), Biquad::designResonantLowPass (48000, 300, 0.6) };
} // namespace

// Four filters on four signals, one sample of each per iteration step: items = lane-samples.
static void BM_BiquadX4_FourFilters (benchmark::State& state)
{
    const auto in = noise (blockSize * 4);
    std::vector<float> out (in.size());
    BiquadX4 filter;
    // Each VecX4 gathers one coefficient from all four sets, lane k holding set k's value, so lane
    // k matches filters[k] in the scalar benchmark.
    filter.setCoefficients ({ VecX4 (laneSets[0].b0, laneSets[1].b0, laneSets[2].b0, laneSets[3].b0),
                              VecX4 (laneSets[0].b1, laneSets[1].b1, laneSets[2].b1, laneSets[3].b1),
                              VecX4 (laneSets[0].b2, laneSets[1].b2, laneSets[2].b2, laneSets[3].b2),
                              VecX4 (laneSets[0].a1, laneSets[1].a1, laneSets[2].a1, laneSets[3].a1),
                              VecX4 (laneSets[0].a2, laneSets[1].a2, laneSets[2].a2, laneSets[3].a2) });
    for (auto _ : state)
    {
        // The input is interleaved by lane: values i to i+3 are one time step of the four signals,
        // so 2048 values make 512 steps.
        for (size_t i = 0; i < in.size(); i += 4)
            filter.process (VecX4::load (&in[i])).store (&out[i]);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) in.size());
}
BENCHMARK (BM_BiquadX4_FourFilters);

static void BM_Biquad_FourScalarFilters (benchmark::State& state)
{
    const auto in = noise (blockSize * 4);
    std::vector<float> out (in.size());
    Biquad filters[4];
    for (int k = 0; k < 4; ++k)
        filters[k].setCoefficients (laneSets[k]);
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); i += 4)
            for (size_t k = 0; k < 4; ++k)
                out[i + k] = filters[k].process (in[i + k]);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) in.size());
}
BENCHMARK (BM_Biquad_FourScalarFilters);

// The EQ's per-sample cost without the filters: one four-band design.
static void BM_DesignFourBand (benchmark::State& state)
{
    VecX4 f (100.0f, 500.0f, 2500.0f, 7500.0f);
    const VecX4 fs (48000.0f), q (0.5f, 1.5f, 1.5f, 0.5f), g (2.0f, 0.5f, 1.0f, 3.0f), step (0.01f);
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // Gives each design fresh inputs; f is never reset, so after N iterations the first
            // band sits near 100 + 5.12·N Hz.
            f = f + step;
            auto c = BiquadX4::designFourBand (fs, f, q, g);
            benchmark::DoNotOptimize (c);
        }
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_DesignFourBand);

// Runs one block of noise through a block per iteration; beforeBlock may change settings.
template <typename Block, typename BeforeBlock>
void runBlocks (benchmark::State& state, Block& block, BeforeBlock beforeBlock)
{
    const auto in = noise (blockSize);
    for (auto _ : state)
    {
        beforeBlock();
        VecX4 sum;
        // Each input sample is broadcast to all four lanes, and the outputs are summed so the
        // block's results stay in use.
        for (float x : in)
            sum = sum + block.process (VecX4 (x));
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

static void BM_ModulatedCombX4 (benchmark::State& state)
{
    ModulatedCombX4 comb;
    comb.resize (4096);
    comb.sampleRate = VecX4 (48000.0f);
    comb.setDelay (VecX4 (1557.0f, 1617.0f, 1491.0f, 1422.0f));
    comb.setDamping (VecX4 (6000.0f));
    comb.setDecay (VecX4 (2.0f));
    comb.depth = VecX4 (12.0f);
    comb.lfo.increment = VecX4 (0.7f, 0.8f, 0.9f, 1.1f);
    runBlocks (state, comb, [] {});
}
BENCHMARK (BM_ModulatedCombX4);

static void BM_AllpassDelayX4 (benchmark::State& state)
{
    AllpassDelayX4 ap;
    ap.resize (1024);
    ap.setDelay (VecX4 (142.0f, 107.0f, 379.0f, 277.0f));
    ap.gain = VecX4 (0.6f);
    runBlocks (state, ap, [] {});
}
BENCHMARK (BM_AllpassDelayX4);

// A new frequency target every block: the slot redesigns at every sample.
static void BM_FilterSlotX4_Gliding (benchmark::State& state)
{
    FilterSlotX4 slot;
    slot.sampleRate = VecX4 (48000.0f);
    float target = 1000.0f;
    runBlocks (state, slot, [&]
    {
        // The target walks 1100, 1200, up to 3100, then back to 1000 Hz; setTarget spreads each
        // move over the block that follows.
        target = target > 3000.0f ? 1000.0f : target + 100.0f;
        slot.frequency.setTarget (VecX4 (target), blockSize);
    });
}
BENCHMARK (BM_FilterSlotX4_Gliding);
