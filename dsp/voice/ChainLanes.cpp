/*
 * Steps up to eight voices' decay ramps and playback positions together with AVX2 and writes each
 * voice's values to its own buffers. stepChainLanes keeps the gain, pitch and cutoff ramps in one
 * 8-lane float vector each and the positions in two 4-lane double vectors. It fills a block of
 * eight per-sample vectors, and storeColumns transposes each block so that a lane's eight samples
 * are stored as one contiguous run.
 */
#include "dsp/voice/ChainLanes.h"
#include "dsp/voice/LaneTranspose.h"

namespace voice_lanes
{
namespace
{
// Eight samples of eight lanes, rows[t] sample t: lane k's eight go to out[k] + at.
__attribute__ ((target ("avx2"), always_inline)) inline void storeColumns (__m256 rows[8], float* const out[8], size_t at) noexcept
{
    // transpose8 turns rows[t], which is sample t of every lane, into rows[k], which is lane k's
    // eight samples.
    transpose8 (rows);
    for (size_t k = 0; k < 8; ++k)
        _mm256_storeu_ps (out[k] + at, rows[k]);
}

// Four samples of four lanes, rows[t] sample t: lane k's four go to out[k] + at.
__attribute__ ((target ("avx2"), always_inline)) inline void storeColumns (const __m256d rows[4], double* const out[4],
                                                                           size_t at) noexcept
{
    // a holds samples 0 and 1 of lanes 0 and 2, b the same samples of lanes 1 and 3, and c and d
    // do likewise for samples 2 and 3. Selector 0x20 joins the low halves (lanes 0 and 1), 0x31
    // the high halves (lanes 2 and 3).
    const __m256d a = _mm256_unpacklo_pd (rows[0], rows[1]), b = _mm256_unpackhi_pd (rows[0], rows[1]),
                  c = _mm256_unpacklo_pd (rows[2], rows[3]), d = _mm256_unpackhi_pd (rows[2], rows[3]);
    _mm256_storeu_pd (out[0] + at, _mm256_permute2f128_pd (a, c, 0x20));
    _mm256_storeu_pd (out[1] + at, _mm256_permute2f128_pd (b, d, 0x20));
    _mm256_storeu_pd (out[2] + at, _mm256_permute2f128_pd (a, c, 0x31));
    _mm256_storeu_pd (out[3] + at, _mm256_permute2f128_pd (b, d, 0x31));
}
}

template <bool pitchMoves>
__attribute__ ((target ("avx2"))) void stepChainLanes (const ChainLanes& l, int length, double* const positions[8],
                                                        float* const ramps[8], size_t capacity) noexcept
{
    __m256 g = _mm256_load_ps (l.gain), p = _mm256_load_ps (l.pitch), c = _mm256_load_ps (l.cutoff);
    const __m256 gainStep = _mm256_load_ps (l.gainStep), pitchStep = _mm256_load_ps (l.pitchStep),
                 cutoffStep = _mm256_load_ps (l.cutoffStep), endSpan = _mm256_load_ps (l.endSpan),
                 endLevel = _mm256_load_ps (l.endLevel), rate = _mm256_load_ps (l.rate),
                 slotPitch = _mm256_load_ps (l.slotPitch), zero = _mm256_setzero_ps();
    __m256d low = _mm256_load_pd (l.position), high = _mm256_load_pd (l.position + 4);
    for (int j = 0; j < length; j += 8)
    {
        __m256 gains[8], pitches[8], cutoffs[8];
        __m256d lows[8], highs[8];
        for (int t = 0; t < 8; ++t)
        {
            // Ramps step before they are recorded, so gain 1 with step -0.25 writes 0.75, 0.5,
            // 0.25 and so on.
            g = _mm256_add_ps (g, gainStep);
            c = _mm256_add_ps (c, cutoffStep);
            gains[t] = g;
            cutoffs[t] = c;
            if (! pitchMoves)
                continue;
            // Positions are recorded before this sample's advance, and that advance uses the pitch
            // just stepped.
            lows[t] = low;
            highs[t] = high;
            p = _mm256_add_ps (p, pitchStep);
            pitches[t] = p;
            // max (0, p) is std::max (p, 0): p itself where it is NaN or -0.
            const __m256 level = _mm256_add_ps (_mm256_mul_ps (_mm256_max_ps (zero, p), endSpan), endLevel);
            const __m256 step = _mm256_mul_ps (_mm256_mul_ps (level, rate), slotPitch);
            low = _mm256_add_pd (low, _mm256_cvtps_pd (_mm256_castps256_ps128 (step)));
            high = _mm256_add_pd (high, _mm256_cvtps_pd (_mm256_extractf128_ps (step, 1)));
        }
        storeColumns (gains, ramps, (size_t) j);
        storeColumns (cutoffs, ramps, 2 * capacity + (size_t) j);
        if (! pitchMoves)
            continue;
        for (size_t h = 0; h < 2; ++h)
        {
            storeColumns (lows + 4 * h, positions, (size_t) j + 4 * h);
            storeColumns (highs + 4 * h, positions + 4, (size_t) j + 4 * h);
        }
        storeColumns (pitches, ramps, capacity + (size_t) j);
    }
    if (! pitchMoves)
        return;
    alignas (32) double last[8];
    _mm256_store_pd (last, low);
    _mm256_store_pd (last + 4, high);
    // The loop writes whole eights, so length 13 fills samples 0 .. 15 and puts the final position
    // at index 16. Each positions buffer needs room for end + 1 doubles.
    const int end = (length + 7) / 8 * 8;
    for (size_t k = 0; k < 8; ++k)
        positions[k][end] = last[k];
}

// Both variants are built here to match the header's declaration.
template void stepChainLanes<true> (const ChainLanes&, int, double* const[8], float* const[8], size_t) noexcept;
template void stepChainLanes<false> (const ChainLanes&, int, double* const[8], float* const[8], size_t) noexcept;
}
