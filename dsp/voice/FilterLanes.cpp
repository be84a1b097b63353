/*
 * Runs 8 to 32 lanes of a transposed direct-form-II biquad with AVX2, each lane filtering its own
 * output buffer in place. runFilterLanes copies the coefficients, state and active ranges from
 * FilterLanes into FilterVectors. It then works through samples lo .. hi in blocks of eight,
 * transposing the lanes so there is one vector per sample, and filters any leftover samples one at
 * a time. Where designs is set and a vector's cutoff moves, each sample's coefficients are
 * designed from the cutoff buffers and taken in before that sample's step. Lanes outside their
 * range pass their input through and keep their state.
 */
#include "dsp/voice/FilterLanes.h"
#include "dsp/voice/LaneTranspose.h"

namespace voice_lanes
{
namespace
{
// The lanes' coefficients, state and put-off ranges, in vectors.
template <int vectors>
struct FilterVectors
{
    static constexpr auto n = (size_t) vectors;
    // Vector h covers lanes 8h .. 8h + 7. A lane is active at sample i when from <= i < to.
    __m256 b0[n], b1[n], b2[n], a1[n], a2[n], z1[n], z2[n];
    __m256i from[n], to[n];

    // One sample i of every lane: x in, the output back in x. Unless every lane is inside its
    // range, lanes outside it keep their state and their input.
    template <bool allActive>
    __attribute__ ((target ("avx2"))) void step (__m256* x, int i) noexcept
    {
        // The magnitude's bits order as the magnitudes do, NaN above all: compared as integers,
        // the flush to 0 of what is no louder than 1e-8 waits less on the compare.
        const __m256i magnitude = _mm256_set1_epi32 (0x7fffffff);
        // The magnitude bits, read as a signed int, are never negative, so a signed compare orders
        // them. For example, 5e-9 flushes to 0, -2e-8 stays, and NaN stays because its bits exceed
        // the threshold.
        const __m256i threshold = _mm256_castps_si256 (_mm256_set1_ps (1e-8f));
        const __m256i at = _mm256_set1_epi32 (i);
#pragma GCC unroll 4
        for (size_t h = 0; h < n; ++h)
        {
            __m256 v = _mm256_add_ps (_mm256_mul_ps (b0[h], x[h]), z1[h]);
            const __m256i loud = _mm256_cmpgt_epi32 (_mm256_and_si256 (_mm256_castps_si256 (v), magnitude), threshold);
            v = _mm256_and_ps (_mm256_castsi256_ps (loud), v);
            const __m256 nextZ1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (b1[h], x[h]), _mm256_mul_ps (a1[h], v)), z2[h]);
            const __m256 nextZ2 = _mm256_sub_ps (_mm256_mul_ps (b2[h], x[h]), _mm256_mul_ps (a2[h], v));
            if (allActive)
            {
                z1[h] = nextZ1;
                z2[h] = nextZ2;
                x[h] = v;
            }
            else
            {
                // Active means from <= i < to: andnot removes lanes whose range starts after i
                // from those whose range ends after i.
                const __m256 active = _mm256_castsi256_ps (_mm256_andnot_si256 (_mm256_cmpgt_epi32 (from[h], at),
                                                                                _mm256_cmpgt_epi32 (to[h], at)));
                z1[h] = _mm256_blendv_ps (z1[h], nextZ1, active);
                z2[h] = _mm256_blendv_ps (z2[h], nextZ2, active);
                x[h] = _mm256_blendv_ps (x[h], v, active);
            }
        }
    }

    // Four voices' designs into vector h: each voice's coefficients go to both its lanes.
    __attribute__ ((target ("avx2"))) void take (size_t h, const lowpass::FourDesigns& c) noexcept
    {
        const __m256i pairs = _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3);
        // Only indices 0 .. 3 are selected, so the undefined upper half left by the cast is never
        // read. pairs puts voice k in lanes 2k and 2k + 1.
        b0[h] = _mm256_permutevar8x32_ps (_mm256_castps128_ps256 (c.b0), pairs);
        // The numerator is b0 * (1, 2, 1), so b1 and b2 are rebuilt here from b0.
        b1[h] = _mm256_add_ps (b0[h], b0[h]);
        b2[h] = b0[h];
        a1[h] = _mm256_permutevar8x32_ps (_mm256_castps128_ps256 (c.a1), pairs);
        a2[h] = _mm256_permutevar8x32_ps (_mm256_castps128_ps256 (c.a2), pairs);
    }

    // Whether every lane is inside its range for samples i .. i + 7.
    __attribute__ ((target ("avx2"))) bool allActive (int i) const noexcept
    {
        const __m256i first = _mm256_set1_epi32 (i), end = _mm256_set1_epi32 (i + 8);
        __m256i outside = _mm256_setzero_si256();
        for (size_t h = 0; h < n; ++h)
            outside = _mm256_or_si256 (outside, _mm256_or_si256 (_mm256_cmpgt_epi32 (from[h], first),
                                                                 _mm256_cmpgt_epi32 (end, to[h])));
        // A lane counts as outside when from > i or to < i + 8. For example, from 3 at i = 0 sends
        // the whole block through the masked step.
        return _mm256_testz_si256 (outside, outside) != 0;
    }
};

}

template <int vectors, bool designs>
__attribute__ ((target ("avx2"))) void runFilterLanes (FilterLanes& f, int lo, int hi) noexcept
{
    constexpr auto n = (size_t) vectors;
    FilterVectors<vectors> filters;
    // Structured binding follows member declaration order, so these names alias filters' own
    // arrays, which step, take and allActive read.
    auto& [b0, b1, b2, a1, a2, z1, z2, from, to] = filters;
    __m256d scale[n], highest[n], inverseQ[n];
#pragma GCC unroll 8
    for (size_t h = 0; h < n; ++h)
    {
        z1[h] = _mm256_load_ps (f.z1 + 8 * h);
        z2[h] = _mm256_load_ps (f.z2 + 8 * h);
        from[h] = _mm256_load_si256 ((const __m256i*) (f.from + 8 * h));
        to[h] = _mm256_load_si256 ((const __m256i*) (f.to + 8 * h));
        b0[h] = _mm256_load_ps (f.b0 + 8 * h);
        b1[h] = _mm256_load_ps (f.b1 + 8 * h);
        b2[h] = _mm256_load_ps (f.b2 + 8 * h);
        a1[h] = _mm256_load_ps (f.a1 + 8 * h);
        a2[h] = _mm256_load_ps (f.a2 + 8 * h);
        // Design parameters are loaded, and later read, only for moving vectors: four per vector,
        // one per voice.
        if (designs && f.moves[h])
        {
            scale[h] = _mm256_load_pd (f.scale + 4 * h);
            highest[h] = _mm256_load_pd (f.highest + 4 * h);
            inverseQ[h] = _mm256_load_pd (f.inverseQ + 4 * h);
        }
    }

    for (int i = lo; i < hi;)
    {
        // Blocks of eight run while eight samples remain, and the last fewer-than-eight samples
        // take the single-sample path.
        if (i + 8 <= hi)
        {
            // Eight samples of every lane at once: each lane's eight load as one row, and the
            // rows turn into one vector per sample. Where a cutoff moves, the eight samples'
            // designs come first, so that none waits on the filters.
            __m256 x[8][n];
            lowpass::FourDesigns designed[8][n];
#pragma GCC unroll 8
            for (size_t h = 0; h < n; ++h)
            {
                __m256 rows[8];
#pragma GCC unroll 8
                for (int r = 0; r < 8; ++r)
                    rows[r] = _mm256_loadu_ps (f.out[8 * h + (size_t) r] + i);
                // Before the transpose, rows[r] held lane 8h + r's samples i .. i + 7. Afterwards,
                // rows[t] is sample i + t across the vector's eight lanes.
                transpose8 (rows);
#pragma GCC unroll 8
                for (int t = 0; t < 8; ++t)
                    x[t][h] = rows[t];
                // With f.eight and a partner vector, an even h designs eight samples for itself
                // and for h + 1 in one designEight call, so an odd h writes nothing here.
                if (designs && f.moves[h] && f.eight && (h ^ 1) < n)
                {
                    if (h % 2 == 0)
                    {
                        lowpass::FourDesigns pair[8][2];
                        lowpass::designEight (f.cutoffs + 4 * h, f.scale + 4 * h, f.highest + 4 * h, f.inverseQ + 4 * h, i, pair);
                        for (int t = 0; t < 8; ++t)
                        {
                            designed[t][h] = pair[t][0];
                            designed[t][h + 1] = pair[t][1];
                        }
                    }
                }
                else if (designs && f.moves[h])
                {
#pragma GCC unroll 8
                    // Each of the four voices' cutoffs fills rows r and r + 4. After the
                    // transpose, the low half of rows[t] holds sample i + t's four cutoffs.
                    for (int r = 0; r < 4; ++r)
                        rows[r] = rows[r + 4] = _mm256_loadu_ps (f.cutoffs[4 * h + (size_t) r] + i);
                    transpose8 (rows);
                    for (int t = 0; t < 8; ++t)
                        designed[t][h] = lowpass::designFour (_mm256_castps256_ps128 (rows[t]), scale[h], highest[h], inverseQ[h]);
                }
            }
            // This is decided once for the block, so when every lane is in range all eight steps
            // skip the per-lane masks.
            const bool allActive = filters.allActive (i);
            for (int t = 0; t < 8; ++t)
            {
#pragma GCC unroll 8
                for (size_t h = 0; h < n; ++h)
                    if (designs && f.moves[h])
                        filters.take (h, designed[t][h]);
                // Each sample's design is taken before its step, so the coefficients change every
                // sample.
                if (allActive)
                    filters.template step<true> (x[t], i + t);
                else
                    filters.template step<false> (x[t], i + t);
            }
#pragma GCC unroll 8
            for (size_t h = 0; h < n; ++h)
            {
                __m256 rows[8];
#pragma GCC unroll 8
                for (int t = 0; t < 8; ++t)
                    rows[t] = x[t][h];
                // The inverse transpose turns each lane's eight outputs back into one row for a
                // contiguous store.
                transpose8 (rows);
#pragma GCC unroll 8
                for (int r = 0; r < 8; ++r)
                    _mm256_storeu_ps (f.out[8 * h + (size_t) r] + i, rows[r]);
            }
            i += 8;
            continue;
        }

        alignas (32) float y[8 * n];
        __m256 x[n];
#pragma GCC unroll 8
        for (size_t h = 0; h < n; ++h)
        {
            float* const* out = f.out + 8 * h;
            // _mm256_set_ps takes its lanes highest first, so lane 0 is out[0][i].
            x[h] = _mm256_set_ps (out[7][i], out[6][i], out[5][i], out[4][i], out[3][i], out[2][i], out[1][i], out[0][i]);
            if (designs && f.moves[h])
            {
                const float* const* c = f.cutoffs + 4 * h;
                filters.take (h, lowpass::designFour (_mm_setr_ps (c[0][i], c[1][i], c[2][i], c[3][i]), scale[h], highest[h], inverseQ[h]));
            }
        }
        // No block-wide range test was made here, so this path always masks by range.
        filters.template step<false> (x, i);
#pragma GCC unroll 8
        for (size_t h = 0; h < n; ++h)
            _mm256_store_ps (y + 8 * h, x[h]);
        for (size_t lane = 0; lane < 8 * n; ++lane)
            f.out[lane][i] = y[lane];
        ++i;
    }
#pragma GCC unroll 8
    // Only the filter state goes back to f; the coefficients taken during the run are not stored.
    for (size_t h = 0; h < n; ++h)
    {
        _mm256_store_ps (f.z1 + 8 * h, z1[h]);
        _mm256_store_ps (f.z2 + 8 * h, z2[h]);
    }
}

// One to four vectors (8 to 32 lanes), each built with and without per-sample designs.
template void runFilterLanes<1, false> (FilterLanes&, int, int) noexcept;
template void runFilterLanes<2, false> (FilterLanes&, int, int) noexcept;
template void runFilterLanes<3, false> (FilterLanes&, int, int) noexcept;
template void runFilterLanes<4, false> (FilterLanes&, int, int) noexcept;
template void runFilterLanes<1, true> (FilterLanes&, int, int) noexcept;
template void runFilterLanes<2, true> (FilterLanes&, int, int) noexcept;
template void runFilterLanes<3, true> (FilterLanes&, int, int) noexcept;
template void runFilterLanes<4, true> (FilterLanes&, int, int) noexcept;
}
