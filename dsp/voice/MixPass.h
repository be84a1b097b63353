#pragma once

#include <immintrin.h>
#include <utility>

namespace voice_lanes
{
// Sample m's left and right values (both the left for one channel), summed to mono and
// swapped as asked, then added into left and right or written there (the right only when stereo).
template <int numChannels, bool toMono, bool swap, bool accumulate>
inline void putSample (float* left, float* right, int m, float l, float r) noexcept
{
    if (numChannels > 1)
    {
        if (toMono)
            l = r = (l + r) * 0.5f;
        if (swap)
            std::swap (l, r);
    }
    if (accumulate)
    {
        left[m] += l;
        right[m] += r;
    }
    else
    {
        left[m] = l;
        if (numChannels > 1)
            right[m] = r;
    }
}

// The mixing pass without filter, sample by sample: sample m interpolates between entries
// frames[m] - 1 and frames[m] of d0 (left) and d1 (right), times gains[m] and gain, summed to
// mono and swapped as asked; accumulate: added into left and right, otherwise written there
// (the right only when stereo). Samples first .. count - 1. The reference for the 8-lane form.
template <int numChannels, bool toMono, bool swap, bool accumulate = true>
inline void mixPlainBaseline (float* left, float* right, int first, int count, const int* frames, const float* fracs,
                              const float* gains, float gain, const float* d0, const float* d1) noexcept
{
    for (int m = first; m < count; ++m)
    {
        const int k = frames[m];
        const float f = fracs[m], g = gains[m];
        const float l = ((1.0f - f) * d0[k - 1] + f * d0[k]) * g * gain;
        putSample<numChannels, toMono, swap, accumulate> (left, right, m, l,
                                                          numChannels > 1 ? ((1.0f - f) * d1[k - 1] + f * d1[k]) * g * gain : l);
    }
}

// The mixing pass for samples a whole frame apart from a whole frame on: a step of exactly 1.0
// from a position without fraction. Every fraction is then 0, and mixPlainBaseline's
// interpolation (1 - 0) * older + 0 * newer is older + (+-0), which is older itself to the bit
// unless older is -0 (+0 + -0 rounds to +0); the decoder never gives -0 (a quantised zero
// decodes as +0, and the run's first entry and its padding start as +0), so older it is. With
// -ffp-contract=off neither form fuses a product into a sum, and the gains follow in the same
// order ((older * g) * gain), so sample m here equals sample m there with frames[m] - 1 =
// older's entry m and fracs[m] = 0. older0 and older1 point at sample 0's older frame (left and
// right); oneGain: gains[0] for every sample. Samples first .. count - 1; the reference for the
// 8-lane form.
template <int numChannels, bool toMono, bool swap, bool accumulate = true, bool oneGain = false>
inline void mixUnitStepsBaseline (float* left, float* right, int first, int count, const float* older0,
                                  const float* older1, const float* gains, float gain) noexcept
{
    for (int m = first; m < count; ++m)
    {
        const float g = gains[oneGain ? 0 : m];
        const float l = older0[m] * g * gain;
        putSample<numChannels, toMono, swap, accumulate> (left, right, m, l, numChannels > 1 ? older1[m] * g * gain : l);
    }
}

// mixUnitStepsBaseline for whole eights of samples from 0; returns how many it mixed. Needs AVX2.
template <int numChannels, bool toMono, bool swap, bool accumulate = true, bool oneGain = false>
__attribute__ ((target ("avx2"))) int mixUnitStepsAvx2 (float* left, float* right, int count, const float* older0,
                                                        const float* older1, const float* gains, float gain) noexcept
{
    const __m256 voiceGain = _mm256_set1_ps (gain);
    const __m256 steadyGain = _mm256_set1_ps (gains[0]);
    int m = 0;
    for (; m + 8 <= count; m += 8)
    {
        const __m256 g = oneGain ? steadyGain : _mm256_loadu_ps (gains + m);
        __m256 l = _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (older0 + m), g), voiceGain);
        __m256 r = l;
        if (numChannels > 1)
        {
            r = _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (older1 + m), g), voiceGain);
            if (toMono)
                l = r = _mm256_mul_ps (_mm256_add_ps (l, r), _mm256_set1_ps (0.5f));
            if (swap)
                std::swap (l, r);
        }
        if (accumulate)
        {
            _mm256_storeu_ps (left + m, _mm256_add_ps (_mm256_loadu_ps (left + m), l));
            _mm256_storeu_ps (right + m, _mm256_add_ps (_mm256_loadu_ps (right + m), r));
        }
        else
        {
            _mm256_storeu_ps (left + m, l);
            if (numChannels > 1)
                _mm256_storeu_ps (right + m, r);
        }
    }
    return m;
}

// The mixing pass without filter, eight samples at a time. Their frames lie close together, so
// both frames of each interpolation usually come from windows of the run by permutation: one
// eight-entry window for each when the eight frames span at most eight entries, two when they
// span at most sixteen (steps up to about two frames); otherwise they are gathered. Every lane
// computes exactly what the scalar loop computes for its sample.
enum class Reach { eight, sixteen, far };

template <Reach reach>
__attribute__ ((target ("avx2"), always_inline)) inline __m256 interpolateAvx2 (const float* d, __m256i k, __m256i offsets,
                                                                               __m256 upper, int first, __m256 f,
                                                                               __m256 g, __m256 voiceGain) noexcept
{
    __m256 older, newer;
    if (reach == Reach::eight)
    {
        older = _mm256_permutevar8x32_ps (_mm256_loadu_ps (d + first - 1), offsets);
        newer = _mm256_permutevar8x32_ps (_mm256_loadu_ps (d + first), offsets);
    }
    else if (reach == Reach::sixteen)
    {
        // The permutation looks at the low three bits of each offset only.
        older = _mm256_blendv_ps (_mm256_permutevar8x32_ps (_mm256_loadu_ps (d + first - 1), offsets),
                                  _mm256_permutevar8x32_ps (_mm256_loadu_ps (d + first + 7), offsets), upper);
        newer = _mm256_blendv_ps (_mm256_permutevar8x32_ps (_mm256_loadu_ps (d + first), offsets),
                                  _mm256_permutevar8x32_ps (_mm256_loadu_ps (d + first + 8), offsets), upper);
    }
    else
    {
        older = _mm256_i32gather_ps (d - 1, k, 4);
        newer = _mm256_i32gather_ps (d, k, 4);
    }
    const __m256 sum = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (_mm256_set1_ps (1.0f), f), older),
                                      _mm256_mul_ps (f, newer));
    return _mm256_mul_ps (_mm256_mul_ps (sum, g), voiceGain);
}

template <int numChannels, bool toMono, bool swap, bool accumulate, Reach reach>
__attribute__ ((target ("avx2"), always_inline)) inline void mixEightAvx2 (float* left, float* right, __m256i k, int first,
                                                                          __m256 f, __m256 g, __m256 voiceGain,
                                                                          const float* d0, const float* d1) noexcept
{
    const __m256i offsets = _mm256_sub_epi32 (k, _mm256_set1_epi32 (first));
    const __m256 upper = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (offsets, _mm256_set1_epi32 (7)));
    __m256 l = interpolateAvx2<reach> (d0, k, offsets, upper, first, f, g, voiceGain);
    __m256 r = l;
    if (numChannels > 1)
    {
        r = interpolateAvx2<reach> (d1, k, offsets, upper, first, f, g, voiceGain);
        if (toMono)
            l = r = _mm256_mul_ps (_mm256_add_ps (l, r), _mm256_set1_ps (0.5f));
        if (swap)
            std::swap (l, r);
    }
    if (accumulate)
    {
        _mm256_storeu_ps (left, _mm256_add_ps (_mm256_loadu_ps (left), l));
        _mm256_storeu_ps (right, _mm256_add_ps (_mm256_loadu_ps (right), r));
    }
    else
    {
        _mm256_storeu_ps (left, l);
        if (numChannels > 1)
            _mm256_storeu_ps (right, r);
    }
}

// mixPlainBaseline for whole eights of samples from 0; returns how many it mixed. Needs AVX2.
template <int numChannels, bool toMono, bool swap, bool accumulate = true>
__attribute__ ((target ("avx2"))) int mixPlainAvx2 (float* left, float* right, int count, const int* frames,
                                                    const float* fracs, const float* gains, float gain,
                                                    const float* d0, const float* d1) noexcept
{
    const __m256 voiceGain = _mm256_set1_ps (gain);
    int m = 0;
    for (; m + 8 <= count; m += 8)
    {
        const int first = frames[m];
        const int span = frames[m + 7] - first;
        const __m256i k = _mm256_loadu_si256 ((const __m256i*) (frames + m));
        const __m256 f = _mm256_loadu_ps (fracs + m), g = _mm256_loadu_ps (gains + m);
        if (span < 8)
            mixEightAvx2<numChannels, toMono, swap, accumulate, Reach::eight> (left + m, right + m, k, first, f, g, voiceGain, d0, d1);
        else if (span < 16)
            mixEightAvx2<numChannels, toMono, swap, accumulate, Reach::sixteen> (left + m, right + m, k, first, f, g, voiceGain, d0, d1);
        else
            mixEightAvx2<numChannels, toMono, swap, accumulate, Reach::far> (left + m, right + m, k, first, f, g, voiceGain, d0, d1);
    }
    return m;
}
}
