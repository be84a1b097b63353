#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/DynamicsMaths.h"
#include "dsp/EffectFactory.h"
#include "dsp/VQMixerEffect.h"
#include "support/FinalizerReference.h"
#include "support/InsertTestProcessor.h"

// The compressor, the gate and the Finalizer through the insert interface, as the mixer runs
// them. ns per stereo sample = 1e9 / items_per_second.
//   Steady: the parameters never change.
//   Gliding: every block moves one parameter, so the gains (and the Finalizer's band settings)
//   glide all the time.
namespace
{
struct DynamicsRun
{
    tindrel::test::InsertTestProcessor host;
    std::unique_ptr<VQMixerEffect> effect;
    juce::AudioBuffer<float> buffer;
    std::vector<float> source;

    DynamicsRun (const char (&code)[5], int block)
        : effect (createInsertEffect (makeEffectTypeCode (code), host.insertBlock ("Ch 1 Ins 1 "), 48000.0, block, insertOnChannel)),
          buffer (2, block), source ((size_t) block * 64)
    {
        effect->prepare (48000.0, block);
        // Noise bursts across the thresholds, so every branch of the gain computers runs.
        juce::Random random (7);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = (random.nextFloat() * 2.0f - 1.0f) * (float) std::pow (10.0, -3.0 * (double) ((i / 1000) % 16) / 20.0);
    }

    void block (int index)
    {
        const int n = buffer.getNumSamples();
        const auto offset = (size_t) ((index % 63) * n);
        buffer.copyFrom (0, 0, source.data() + offset, n);
        buffer.copyFrom (1, 0, source.data() + offset + 1, n);
        effect->process (n, buffer, 120.0);
    }
};

void runDynamics (benchmark::State& state, const char (&code)[5], int glidingParameter)
{
    juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const int block = (int) state.range (0);
    DynamicsRun run (code, block);
    int index = 0;
    float v = 0.2f;
    for (auto _ : state)
    {
        if (glidingParameter >= 0)
        {
            v = v > 0.8f ? 0.2f : v + 0.01f;
            run.host.parameter (glidingParameter).setValue (v);
        }
        run.block (index++);
        benchmark::DoNotOptimize (run.buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
}
} // namespace

static void BM_Compressor_Steady (benchmark::State& state) { runDynamics (state, "comp", -1); }
static void BM_Compressor_Gliding (benchmark::State& state) { runDynamics (state, "comp", 9); }   // input gain
static void BM_Gate_Steady (benchmark::State& state) { runDynamics (state, "gate", -1); }
static void BM_Gate_Gliding (benchmark::State& state) { runDynamics (state, "gate", 0); }         // threshold
static void BM_Finalizer_Steady (benchmark::State& state) { runDynamics (state, "tubr", -1); }
static void BM_Finalizer_Gliding (benchmark::State& state) { runDynamics (state, "tubr", 1); }    // compression

BENCHMARK (BM_Compressor_Steady)->Arg (64)->Arg (512);
BENCHMARK (BM_Compressor_Gliding)->Arg (64)->Arg (512);
BENCHMARK (BM_Gate_Steady)->Arg (64)->Arg (512);
BENCHMARK (BM_Gate_Gliding)->Arg (64)->Arg (512);
BENCHMARK (BM_Finalizer_Steady)->Arg (64)->Arg (512);

// The Finalizer on a processor without AVX2: its exact levels and gains one lane at a time.
static void BM_Finalizer_Steady_OneLane (benchmark::State& state)
{
    const bool before = dynamics::exact::useWideLanes (false);
    runDynamics (state, "tubr", -1);
    dynamics::exact::useWideLanes (before);
}
BENCHMARK (BM_Finalizer_Steady_OneLane)->Arg (512);
BENCHMARK (BM_Finalizer_Gliding)->Arg (64)->Arg (512);

// The Finalizer computed sample by sample with the maths library in double, as its design is
// written: what the chunked path replaces.
static void BM_Finalizer_DoubleReference (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const int block = (int) state.range (0);
    tindrel::test::ReferenceFinalizer reference;
    const float settings[6] = { 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f };
    DynamicsRun source ("tubr", block);
    std::vector<float> left ((size_t) block), right ((size_t) block);
    int index = 0;
    for (auto _ : state)
    {
        const auto offset = (size_t) ((index++ % 63) * block);
        std::copy_n (source.source.data() + offset, block, left.data());
        std::copy_n (source.source.data() + offset + 1, block, right.data());
        reference.processBlock (settings, left.data(), right.data(), block);
        benchmark::DoNotOptimize (left.data());
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (BM_Finalizer_DoubleReference)->Arg (512);
