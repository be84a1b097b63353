/*
 * Transposes an 8 x 8 block of floats held in eight AVX registers, in three rounds of shuffles.
 */
#pragma once

#include <immintrin.h>

namespace voice_lanes
{
// Rows r[0..7] of an 8 x 8 block become its columns.
__attribute__ ((target ("avx2"))) inline void transpose8 (__m256 r[8]) noexcept
{
    __m256 t[8], u[8];
#pragma GCC unroll 8
    // Round one interleaves neighbouring rows within each 128-bit half.
    for (int k = 0; k < 4; ++k)
    {
        t[2 * k] = _mm256_unpacklo_ps (r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm256_unpackhi_ps (r[2 * k], r[2 * k + 1]);
    }
#pragma GCC unroll 8
    for (int k = 0; k < 2; ++k)
    {
        // Round two: u[4k + j] holds column j of rows 4k .. 4k + 3 in its low half and column j +
        // 4 in its high half.
        u[4 * k] = _mm256_shuffle_ps (t[4 * k], t[4 * k + 2], _MM_SHUFFLE (1, 0, 1, 0));
        u[4 * k + 1] = _mm256_shuffle_ps (t[4 * k], t[4 * k + 2], _MM_SHUFFLE (3, 2, 3, 2));
        u[4 * k + 2] = _mm256_shuffle_ps (t[4 * k + 1], t[4 * k + 3], _MM_SHUFFLE (1, 0, 1, 0));
        u[4 * k + 3] = _mm256_shuffle_ps (t[4 * k + 1], t[4 * k + 3], _MM_SHUFFLE (3, 2, 3, 2));
    }
#pragma GCC unroll 8
    // Round three joins the halves of both row groups into whole columns.
    for (int k = 0; k < 4; ++k)
    {
        r[k] = _mm256_permute2f128_ps (u[k], u[k + 4], 0x20);
        r[k + 4] = _mm256_permute2f128_ps (u[k], u[k + 4], 0x31);
    }
}
}
