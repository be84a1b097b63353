/*
 * Turns playback positions into the entry indices, fractions and gains the mixing passes read,
 * stopping at the first sample that may not be played. The steady forms make positions from a
 * start and a fixed step. The AVX2 form does the scalar form's arithmetic four samples at a time.
 * takePositionsAvx2 reads given positions in groups of four, takes a group only if every sample in
 * it passes, and carries the last taken frame in heard.
 */
#include "dsp/voice/PositionChecks.h"

#include <algorithm>
#include <immintrin.h>

namespace voice_lanes
{
int steadyPositionsBaseline (const SteadyRun& r, int* frames, float* fracs, float* gains) noexcept
{
    for (int m = 0; m < r.count; ++m)
    {
        // The frame is the float position, capped at largestFrame and truncated.
        const double p = r.pos + (double) m * r.step;
        const float pf = (float) p;
        const int i = (int) std::min (pf, largestFrame);
        // The negated comparison also stops on a NaN position; the result is how many samples were
        // filled.
        if (i > r.highest || ! (pf < r.playEnd))
            return m;
        // Entries k - 1 and k are the frames the mix interpolates; e.g. base 100 and i = 103 give
        // entry 4.
        frames[m] = i - r.base + 1;
        // The fraction comes from the double position, e.g. 103.25 gives 0.25.
        fracs[m] = (float) (p - (double) i);
        gains[m] = r.gain;
    }
    return r.count;
}

__attribute__ ((target ("avx2"))) int steadyPositionsAvx2 (const SteadyRun& r, int* frames, float* fracs, float* gains) noexcept
{
    const __m256d start = _mm256_set1_pd (r.pos), stride = _mm256_set1_pd (r.step), four = _mm256_set1_pd (4.0);
    const __m128 largest = _mm_set1_ps (largestFrame), playEnd = _mm_set1_ps (r.playEnd), gain = _mm_set1_ps (r.gain);
    const __m128i aboveHighest = _mm_set1_epi32 (r.highest + 1), entryOffset = _mm_set1_epi32 (1 - r.base);
    // m holds the sample indices j .. j + 3 as doubles.
    __m256d m = _mm256_set_pd (3.0, 2.0, 1.0, 0.0);
    for (int j = 0; j < r.count; j += 4)
    {
        // m * step is exact here, so the product and the sum round as the scalar form's do.
        const __m256d p = _mm256_add_pd (start, _mm256_mul_pd (m, stride));
        const __m128 pf = _mm256_cvtpd_ps (p);
        const __m128i i = _mm_cvttps_epi32 (_mm_min_ps (pf, largest));
        // All four lanes are written before the check, so frames, fracs and gains need room for
        // count rounded up to a multiple of four.
        _mm_storeu_si128 ((__m128i*) (frames + j), _mm_add_epi32 (i, entryOffset));
        _mm_storeu_ps (fracs + j, _mm256_cvtpd_ps (_mm256_sub_pd (p, _mm256_cvtepi32_pd (i))));
        _mm_storeu_ps (gains + j, gain);
        // i < highest + 1 stands for i <= highest; cmplt is false on NaN, as in the scalar test.
        const __m128 inside = _mm_and_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (aboveHighest, i)), _mm_cmplt_ps (pf, playEnd));
        const int mask = _mm_movemask_ps (inside);
        if (mask != 0xf)
            return std::min (r.count, j + __builtin_ctz ((unsigned) ~mask));
        m = _mm256_add_pd (m, four);
    }
    return r.count;
}

__attribute__ ((target ("avx2"))) int takePositionsAvx2 (const double* positions, const float* gains, int first, int last,
                                                         const PositionChecks& c, int& heard, int* frames,
                                                         float* fracs) noexcept
{
    const __m128 playEnd = _mm_set1_ps (c.playEnd), zero = _mm_setzero_ps();
    const __m128i entryOffset = _mm_set1_epi32 (1 - c.base), count = _mm_set1_epi32 (c.decodedCount),
                  endsAt = _mm_set1_epi32 (c.endsAtFrame), one = _mm_set1_epi32 (1);
    // Lane 3 of before is the frame before the current group, starting from heard.
    __m128i before = _mm_set1_epi32 (heard);
    int j = first;
    for (; j + 4 <= last; j += 4)
    {
        const __m256d p = _mm256_loadu_pd (positions + j);
        const __m128 pf = _mm256_cvtpd_ps (p);
        const __m128 inRange = _mm_and_ps (_mm_cmplt_ps (pf, playEnd), _mm_cmpge_ps (pf, zero));
        // Lanes outside the range convert 0 instead, which nothing uses.
        const __m128i i = _mm_cvttps_epi32 (_mm_and_ps (pf, inRange));
        // Each lane gets its predecessor's frame: lane 0 gets before's lane 3, and lanes 1 .. 3
        // get i's lanes 0 .. 2.
        const __m128i previous = _mm_alignr_epi8 (i, before, 12);
        const __m128i k = _mm_add_epi32 (i, entryOffset);
        // Refused when the frame goes backwards, when k falls outside 1 .. decodedCount, or when i
        // is not below endsAtFrame (xor with all ones negates endsAt > i).
        const __m128i refused = _mm_or_si128 (_mm_or_si128 (_mm_cmpgt_epi32 (previous, i), _mm_cmpgt_epi32 (one, k)),
                                              _mm_or_si128 (_mm_cmpgt_epi32 (k, count),
                                                            _mm_xor_si128 (_mm_cmpgt_epi32 (endsAt, i), _mm_set1_epi32 (-1))));
        // A gain at or below zero also refuses the sample.
        const __m128 taken = _mm_andnot_ps (_mm_or_ps (_mm_castsi128_ps (refused), _mm_cmple_ps (_mm_loadu_ps (gains + j), zero)),
                                            inRange);
        // One failing lane stops the whole group, so nothing is written from its first sample on.
        if (_mm_movemask_ps (taken) != 0xf)
            break;
        _mm_storeu_si128 ((__m128i*) (frames + j), k);
        _mm_storeu_ps (fracs + j, _mm256_cvtpd_ps (_mm256_sub_pd (p, _mm256_cvtepi32_pd (i))));
        before = i;
    }
    // heard changes only if a group was taken; it becomes sample j - 1's frame.
    if (j > first)
        heard = _mm_extract_epi32 (before, 3);
    return j;
}
}
