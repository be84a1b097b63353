#pragma once

#include "dsp/voice/LowpassDesign.h"

namespace voice_lanes
{
// Up to 32 filters side by side, in vectors of eight: lane 2j + c is channel c of voice j.
// Lanes outside their voice's put-off samples (and the right lane of a mono voice) keep their
// state and their output. Each lane computes exactly what SamplerVoice::Biquad::process
// computes. Each filter waits on its own last sample, so the more vectors step together, the
// less of that wait each costs.
constexpr int maxFilterLanes = 32;
constexpr int maxFilterVoices = maxFilterLanes / 2;

struct FilterLanes
{
    alignas (32) float b0[maxFilterLanes], b1[maxFilterLanes], b2[maxFilterLanes], a1[maxFilterLanes],
        a2[maxFilterLanes], z1[maxFilterLanes], z2[maxFilterLanes];
    alignas (32) int from[maxFilterLanes], to[maxFilterLanes];
    float* out[maxFilterLanes];
    // Per voice: where the cutoff moves, every sample's cutoff over the whole range the lanes
    // run, and the design's pi / fs, fs * 0.49 and 1 / q.
    const float* cutoffs[maxFilterVoices];
    alignas (32) double scale[maxFilterVoices], highest[maxFilterVoices], inverseQ[maxFilterVoices];
    bool moves[maxFilterLanes / 8] = {};
    // Two vectors that both move have their designs made eight voices at a time.
    bool eight = false;
};

// The lanes over samples lo .. hi - 1 of their outputs, in `vectors` vectors of eight, their
// state left in z1 and z2. designs: some vector has a moving cutoff. Where f.eight is set, the
// designs take the processor's 16-lane instructions.
template <int vectors, bool designs>
__attribute__ ((target ("avx2"))) void runFilterLanes (FilterLanes& f, int lo, int hi) noexcept;
}
