/*
 * Designs low-pass filters for eight voices at once in double precision. Eight samples of each
 * voice's cutoff are loaded as rows and transposed, so each vector holds one sample across all
 * eight voices and lines up with the per-voice scale, highest and inverseQ. Each of the eight
 * samples then takes design's steps in design's order, and its float results are split into two
 * FourDesigns, one per half.
 */
#include "dsp/voice/LowpassDesign.h"

#include <cstdint>

namespace lowpass
{
// GCC 12 wrongly warns that its own headers use undefined vectors in these intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__ ((target ("avx512f"), always_inline)) inline __m512d mulAdd8 (__m512d a, __m512d b, __m512d c) noexcept
{
    // A separate multiply and add, each rounded on its own, as designFour's mulAdd does.
    return _mm512_add_pd (_mm512_mul_pd (a, b), c);
}

__attribute__ ((target ("avx512f"), noinline)) void designEight (const float* const cutoffs[8], const double* scales,
                                                                 const double* highests, const double* inverseQs, int i,
                                                                 FourDesigns out[8][2]) noexcept
{
    __m256 rows[8];
    // Each cutoffs[r] + i needs eight readable floats; rows[r] is voice r's samples i .. i + 7.
    for (size_t r = 0; r < 8; ++r)
        rows[r] = _mm256_loadu_ps (cutoffs[r] + i);
    // From here rows[t] is sample i + t of voices 0 .. 7.
    voice_lanes::transpose8 (rows);
    const __m512d scale = _mm512_loadu_pd (scales), highest = _mm512_loadu_pd (highests),
                  inverseQ = _mm512_loadu_pd (inverseQs);
    const __m512d one = _mm512_set1_pd (1.0), two = _mm512_set1_pd (2.0), half = _mm512_set1_pd (0.5);
    for (int t = 0; t < 8; ++t)
    {
        // Widened to double before the clamp; max before min, as in design.
        const __m512d f8 = _mm512_min_pd (_mm512_max_pd (_mm512_cvtps_pd (rows[t]), one), highest);
        const __m512d x = _mm512_mul_pd (f8, scale);
        // Rounding toward negative infinity is floor, as in design.
        __m512d y = _mm512_roundscale_pd (_mm512_mul_pd (x, _mm512_set1_pd (fourOverPi)), _MM_FROUND_TO_NEG_INF);
        const __m512d halfY = _mm512_mul_pd (y, half);
        // A lane is odd when y / 2 differs from its floor; e.g. y = 3 gives 1.5 against 1, so y
        // becomes 4 and z is x reduced by pi.
        const __mmask8 odd = _mm512_cmp_pd_mask (halfY, _mm512_roundscale_pd (halfY, _MM_FROUND_TO_NEG_INF), _CMP_NEQ_UQ);
        y = _mm512_mask_blend_pd (odd, y, _mm512_add_pd (y, one));
        const __m512d z = _mm512_sub_pd (_mm512_sub_pd (_mm512_sub_pd (x, _mm512_mul_pd (y, _mm512_set1_pd (quarterPi1))),
                                                        _mm512_mul_pd (y, _mm512_set1_pd (quarterPi2))),
                                         _mm512_mul_pd (y, _mm512_set1_pd (quarterPi3)));
        const __m512d zz = _mm512_mul_pd (z, z);
        const __m512d numerator = mulAdd8 (mulAdd8 (_mm512_set1_pd (p0), zz, _mm512_set1_pd (p1)), zz, _mm512_set1_pd (p2));
        const __m512d denominator = mulAdd8 (mulAdd8 (mulAdd8 (_mm512_add_pd (zz, _mm512_set1_pd (q0)), zz, _mm512_set1_pd (q1)),
                                                      zz, _mm512_set1_pd (q2)),
                                             zz, _mm512_set1_pd (q3));
        const __m512d a = _mm512_add_pd (_mm512_mul_pd (z, denominator), _mm512_mul_pd (z, _mm512_mul_pd (zz, numerator)));
        // Flipping the sign bit negates a, as design's -a does.
        const __m512d minusA = _mm512_castsi512_pd (_mm512_xor_si512 (_mm512_castpd_si512 (a), _mm512_set1_epi64 (INT64_MIN)));
        // Even lanes take K = denominator / a, odd lanes K = -a / denominator.
        const __m512d n = _mm512_mask_blend_pd (odd, denominator, minusA);
        const __m512d d = _mm512_mask_blend_pd (odd, a, denominator);
        const __m512d dd = _mm512_mul_pd (d, d), nn = _mm512_mul_pd (n, n);
        const __m512d nq = _mm512_mul_pd (_mm512_mul_pd (n, d), inverseQ);
        // This one division serves b0, a1 and a2.
        const __m512d r = _mm512_div_pd (one, _mm512_add_pd (_mm512_add_pd (dd, nq), nn));
        const __m256 b0 = _mm512_cvtpd_ps (_mm512_mul_pd (dd, r));
        const __m256 a1 = _mm512_cvtpd_ps (_mm512_mul_pd (_mm512_mul_pd (two, _mm512_sub_pd (dd, nn)), r));
        const __m256 a2 = _mm512_cvtpd_ps (_mm512_mul_pd (_mm512_add_pd (_mm512_sub_pd (dd, nq), nn), r));
        // The low 128 bits of each float vector come from voices 0 .. 3, the high 128 bits from
        // voices 4 .. 7.
        out[t][0] = { _mm256_castps256_ps128 (b0), _mm256_castps256_ps128 (a1), _mm256_castps256_ps128 (a2) };
        out[t][1] = { _mm256_extractf128_ps (b0, 1), _mm256_extractf128_ps (a1, 1), _mm256_extractf128_ps (a2, 1) };
    }
}
#pragma GCC diagnostic pop
}
