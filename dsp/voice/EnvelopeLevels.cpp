/*
 * AVX2 forms of the envelope level helpers. Each covers whole eights with the same comparisons as
 * its scalar reference and hands the last n mod 8 samples to that reference.
 */
#include "dsp/voice/EnvelopeLevels.h"

#include <immintrin.h>

namespace voice_lanes
{
__attribute__ ((target ("avx2"))) void gainLevelsAvx2 (float* out, const float* ramps, int n, float scale) noexcept
{
    // A linear decay: max (0, r) is std::max (r, 0), r itself where it is NaN or -0.
    const __m256 zero = _mm256_setzero_ps(), s = _mm256_set1_ps (scale);
    int j = 0;
    // With n = 20, the vectors cover 0 .. 15 and the scalar loop takes 16 .. 19.
    for (; j + 8 <= n; j += 8)
        _mm256_storeu_ps (out + j, _mm256_mul_ps (s, _mm256_max_ps (zero, _mm256_loadu_ps (ramps + j))));
    gainLevelsBaseline (out + j, ramps + j, n - j, scale);
}

__attribute__ ((target ("avx2"))) void cutoffLevelsAvx2 (float* out, const float* ramps, int n) noexcept
{
    // Below 20 and NaN give 20.
    const __m256 lowest = _mm256_set1_ps (20.0f), highest = _mm256_set1_ps (20000.0f);
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const __m256 r = _mm256_loadu_ps (ramps + j);
        // The ordered compare fails for NaN, so 20 is chosen even though min gives 20000 there.
        _mm256_storeu_ps (out + j, _mm256_blendv_ps (lowest, _mm256_min_ps (r, highest), _mm256_cmp_ps (r, lowest, _CMP_GE_OQ)));
    }
    cutoffLevelsBaseline (out + j, ramps + j, n - j);
}

__attribute__ ((target ("avx2"))) int firstSilentAvx2 (const float* gains, int n) noexcept
{
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        // Bit k of the mask is lane k, so its lowest set bit is the first silent sample.
        const int silent = _mm256_movemask_ps (_mm256_cmp_ps (_mm256_loadu_ps (gains + j), _mm256_setzero_ps(), _CMP_LE_OQ));
        if (silent != 0)
            return j + __builtin_ctz ((unsigned) silent);
    }
    const int silent = firstSilentBaseline (gains + j, n - j);
    return silent < 0 ? -1 : j + silent;
}
}
