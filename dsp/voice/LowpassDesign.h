#pragma once

#include "dsp/voice/LaneTranspose.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

// The low-pass design, K = 1 / tan (pi f / fs) in double, for one cutoff here, for four side by
// side below and for eight with the filter lanes. Every form takes the same steps in the same
// order, so they agree to the bit: the filter lanes design several voices' filters at once for
// every sample whose cutoff moves, and must give what a voice designing its own gives.
//
// The tangent comes from the Cephes library's rational approximation on [-pi/4, pi/4], a / b
// (within a few units in the last place of std::tan): x is reduced by a multiple of pi/4 in three
// parts; below pi/4, K = b / a, beyond it K is minus the tangent of x - pi/2, -a / b. With
// K = n / d, every coefficient is a ratio over d * d + n * d / q + n * n, so one division serves
// them all; the results differ from dividing twice only by rounding in double.
namespace lowpass
{
constexpr double p0 = -1.30936939181383777646e4, p1 = 1.15351664838587416140e6, p2 = -1.79565251976484877988e7;
constexpr double q0 = 1.36812963470692954678e4, q1 = -1.32089234440210967447e6, q2 = 2.50083801823357915839e7,
                 q3 = -5.38695755929454629881e7;
constexpr double quarterPi1 = 7.853981554508209228515625e-1, quarterPi2 = 7.94662735614792836714e-9,
                 quarterPi3 = 3.06161699786838294307e-17;
constexpr double fourOverPi = 1.27323954473516268615;
constexpr double pi = 3.14159265358979323846;

struct Coefficients
{
    float b0, b1, b2, a1, a2;
};

// Cutoff f in Hz, limited to 1 .. 0.49 fs; q at least 0.01.
inline Coefficients design (double f, double fs, double q) noexcept
{
    f = std::min (std::max (f, 1.0), fs * 0.49);
    const double x = f * (pi / fs);
    double y = std::floor (x * fourOverPi);
    const bool odd = y * 0.5 != std::floor (y * 0.5);
    if (odd)
        y += 1.0;
    const double z = ((x - y * quarterPi1) - y * quarterPi2) - y * quarterPi3;
    const double zz = z * z;
    const double numerator = (p0 * zz + p1) * zz + p2;
    const double denominator = (((zz + q0) * zz + q1) * zz + q2) * zz + q3;
    // tan z = a / denominator
    const double a = z * denominator + z * (zz * numerator);
    const double n = odd ? -a : denominator;
    const double d = odd ? denominator : a;
    const double dd = d * d, nn = n * n, nq = (n * d) * (1.0 / q);
    const double r = 1.0 / ((dd + nq) + nn);
    const double norm = dd * r;
    return { (float) norm, (float) (2.0 * norm), (float) norm, (float) ((2.0 * (dd - nn)) * r),
             (float) (((dd - nq) + nn) * r) };
}

__attribute__ ((target ("avx2"), always_inline)) inline __m256d mulAdd (__m256d a, __m256d b, double c) noexcept
{
    return _mm256_add_pd (_mm256_mul_pd (a, b), _mm256_set1_pd (c));
}

// What design gives for four cutoffs, each with its own rate and quality: b0 (also b2, and
// half of b1), a1 and a2. scale is pi / fs, highest fs * 0.49 and inverseQ 1 / q, per lane.
struct FourDesigns
{
    __m128 b0, a1, a2;
};

__attribute__ ((target ("avx2"), always_inline)) inline FourDesigns designFour (__m128 cutoffs, __m256d scale, __m256d highest,
                                                                                __m256d inverseQ) noexcept
{
    const __m256d one = _mm256_set1_pd (1.0), two = _mm256_set1_pd (2.0), half = _mm256_set1_pd (0.5);
    const __m256d f = _mm256_min_pd (_mm256_max_pd (_mm256_cvtps_pd (cutoffs), one), highest);
    const __m256d x = _mm256_mul_pd (f, scale);
    __m256d y = _mm256_floor_pd (_mm256_mul_pd (x, _mm256_set1_pd (fourOverPi)));
    const __m256d halfY = _mm256_mul_pd (y, half);
    const __m256d odd = _mm256_cmp_pd (halfY, _mm256_floor_pd (halfY), _CMP_NEQ_UQ);
    y = _mm256_blendv_pd (y, _mm256_add_pd (y, one), odd);
    const __m256d z = _mm256_sub_pd (_mm256_sub_pd (_mm256_sub_pd (x, _mm256_mul_pd (y, _mm256_set1_pd (quarterPi1))),
                                                    _mm256_mul_pd (y, _mm256_set1_pd (quarterPi2))),
                                     _mm256_mul_pd (y, _mm256_set1_pd (quarterPi3)));
    const __m256d zz = _mm256_mul_pd (z, z);
    const __m256d numerator = mulAdd (mulAdd (_mm256_set1_pd (p0), zz, p1), zz, p2);
    const __m256d denominator = mulAdd (mulAdd (mulAdd (_mm256_add_pd (zz, _mm256_set1_pd (q0)), zz, q1), zz, q2), zz, q3);
    const __m256d a = _mm256_add_pd (_mm256_mul_pd (z, denominator), _mm256_mul_pd (z, _mm256_mul_pd (zz, numerator)));
    const __m256d n = _mm256_blendv_pd (denominator, _mm256_xor_pd (a, _mm256_set1_pd (-0.0)), odd);
    const __m256d d = _mm256_blendv_pd (a, denominator, odd);
    const __m256d dd = _mm256_mul_pd (d, d), nn = _mm256_mul_pd (n, n);
    const __m256d nq = _mm256_mul_pd (_mm256_mul_pd (n, d), inverseQ);
    const __m256d r = _mm256_div_pd (one, _mm256_add_pd (_mm256_add_pd (dd, nq), nn));
    return { _mm256_cvtpd_ps (_mm256_mul_pd (dd, r)),
             _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_mul_pd (two, _mm256_sub_pd (dd, nn)), r)),
             _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_add_pd (_mm256_sub_pd (dd, nq), nn), r)) };
}

// design for the cutoffs of eight voices over eight samples from sample i, each voice with its
// own rate and quality: out[t][0] holds sample i + t of voices 0 .. 3 and out[t][1] that of voices
// 4 .. 7. cutoffs[v] is voice v's cutoff per sample; scale, highest and inverseQ are as for
// designFour, per voice. Every step is designFour's, on eight lanes.
__attribute__ ((target ("avx512f"), noinline)) void designEight (const float* const cutoffs[8], const double* scales,
                                                                 const double* highests, const double* inverseQs, int i,
                                                                 FourDesigns out[8][2]) noexcept;
}
