#pragma once

#include <algorithm>

namespace voice_lanes
{
// Decay levels from n ramp values worked out ahead, as an envelope's nextValue gives them: gains
// times scale (scale * max (0, r), the level of a linear decay), cutoffs limited to 20 .. 20000 Hz
// (below 20 and NaN give 20). The scalar forms are the reference; the 8-lane forms give the same
// values and take them for the samples beyond their last whole eight.
inline void gainLevelsBaseline (float* out, const float* ramps, int n, float scale) noexcept
{
    for (int j = 0; j < n; ++j)
        out[j] = scale * std::max (ramps[j], 0.0f);
}

inline void cutoffLevelsBaseline (float* out, const float* ramps, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        out[j] = ramps[j] >= 20.0f ? std::min (ramps[j], 20000.0f) : 20.0f;
}

// The first of n gains that ends the voice (0 or below), or -1.
inline int firstSilentBaseline (const float* gains, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        if (gains[j] <= 0.0f)
            return j;
    return -1;
}

__attribute__ ((target ("avx2"))) void gainLevelsAvx2 (float* out, const float* ramps, int n, float scale) noexcept;
__attribute__ ((target ("avx2"))) void cutoffLevelsAvx2 (float* out, const float* ramps, int n) noexcept;
__attribute__ ((target ("avx2"))) int firstSilentAvx2 (const float* gains, int n) noexcept;
}
