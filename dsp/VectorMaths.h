#pragma once

#include "dsp/VecX4.h"

// Lane-wise transcendental functions for coefficient work on the audio thread: single-precision
// polynomial approximations with Cephes's range reductions and minimax coefficients. Lane k of a
// result depends only on lane k of the arguments. No state, no allocation, no calls into the
// scalar maths library, so the EQ can redesign four bands every sample.
//
// The templates compile for SseX4 and ScalarX4 alike (the tests compare the two bit for bit);
// the plain functions at the end are the ones the effects call.
namespace vecmath
{
template <typename I>
inline I andNotInt (I a, I b) noexcept { return (~a) & b; }

// e^x per lane, x clamped to +-88.3762626647949 so that the result stays finite.
template <typename V>
inline V exp (V x) noexcept
{
    using I = typename V::Int;
    // Operand order makes a NaN lane land on the low clamp: a broken argument gives ~0, not e^88.
    x = max (min (V (88.3762626647949f), x), V (-88.3762626647949f));

    const V n = floorX4 (x * V (1.44269504088896341f) + V (0.5f));
    x = x - n * V (0.693359375f);
    x = x - n * V (-2.12194440e-4f);

    const V z = x * x;
    V y = V (1.9875691500e-4f);
    y = y * x + V (1.3981999507e-3f);
    y = y * x + V (8.3334519073e-3f);
    y = y * x + V (4.1665795894e-2f);
    y = y * x + V (1.6666665459e-1f);
    y = y * x + V (5.0000001201e-1f);
    y = y * z + x + V (1.0f);

    // 2^n in two halves: at the top of the clamp n is 128, whose power alone is no float.
    const I ni = truncToInt (n);
    const I half = shiftRight (ni + I (128), 1) - I (64); // floor (n / 2), as n >= -128
    const I rest = ni - half;
    const V p1 = asFloat (shiftLeft (half + I (127), 23));
    const V p2 = asFloat (shiftLeft (rest + I (127), 23));
    return y * p1 * p2;
}

// Natural logarithm per lane. Lanes at or below 0 give a NaN with all bits set; subnormal
// inputs are taken as the smallest normal float.
template <typename V>
inline V log (V x) noexcept
{
    using I = typename V::Int;
    const V invalid = x <= V (0.0f);
    x = max (x, asFloat (I (0x00800000)));

    const I rawExponent = shiftRight (asInt (x), 23);
    x = asFloat ((asInt (x) & I (~0x7f800000)) | asInt (V (0.5f)));
    V e = toFloat (rawExponent - I (0x7f)) + V (1.0f);

    const V small = x < V (0.707106781186547524f);
    const V tmp = x & small;
    x = x - V (1.0f);
    e = e - (V (1.0f) & small);
    x = x + tmp;

    const V z = x * x;
    V y = V (7.0376836292e-2f);
    y = y * x + V (-1.1514610310e-1f);
    y = y * x + V (1.1676998740e-1f);
    y = y * x + V (-1.2420140846e-1f);
    y = y * x + V (1.4249322787e-1f);
    y = y * x + V (-1.6668057665e-1f);
    y = y * x + V (2.0000714765e-1f);
    y = y * x + V (-2.4999993993e-1f);
    y = y * x + V (3.3333331174e-1f);
    y = y * x;
    y = y * z;
    y = y + e * V (-2.12194440e-4f);
    y = y - z * V (0.5f);
    x = x + y;
    x = x + e * V (0.693359375f);
    return x | invalid;
}

// Sine and cosine per lane from one range reduction by multiples of pi/4.
template <typename V>
inline void sinCos (V x, V& sinOut, V& cosOut) noexcept
{
    using I = typename V::Int;
    const V signBit = V (-0.0f);
    V sinSign = x & signBit;
    x = absX4 (x);

    I j = truncToInt (x * V (1.27323954473516f));
    j = (j + I (1)) & I (~1);
    const V y = toFloat (j);

    const V sinFlip = asFloat (shiftLeft (j & I (4), 29));
    const I jc = j - I (2);
    const V cosSign = asFloat (shiftLeft (andNotInt (jc, I (4)), 29));
    const V sinUsesCosBranch = intEqualMask (j & I (2), I (2));
    const V cosUsesCosBranch = intEqualMask (jc & I (2), I (2));
    sinSign = sinSign ^ sinFlip;

    x = x - y * V (0.78515625f);
    x = x - y * V (2.4187564849853515625e-4f);
    x = x - y * V (3.77489497744594108e-8f);

    const V z = x * x;
    V c = V (2.443315711809948e-5f);
    c = c * z + V (-1.388731625493765e-3f);
    c = c * z + V (4.166664568298827e-2f);
    c = c * z * z;
    c = c - z * V (0.5f);
    c = c + V (1.0f);

    V s = V (-1.9515295891e-4f);
    s = s * z + V (8.3321608736e-3f);
    s = s * z + V (-1.6666654611e-1f);
    s = s * z * x;
    s = s + x;

    sinOut = select (sinUsesCosBranch, c, s) ^ sinSign;
    cosOut = select (cosUsesCosBranch, c, s) ^ cosSign;
}
} // namespace vecmath

//==============================================================================
// 10^(dB / 20) per lane.
inline VecX4 decibelsToGainX4 (VecX4 dB) noexcept { return vecmath::exp (dB * VecX4 (0.115129255f)); }

// e^x per lane with the argument clamped to +-88.37626.
inline VecX4 expX4 (VecX4 x) noexcept { return vecmath::exp (x); }

inline VecX4 logX4 (VecX4 x) noexcept { return vecmath::log (x); }

inline void sinCosX4 (VecX4 x, VecX4& s, VecX4& c) noexcept { vecmath::sinCos (x, s, c); }

inline VecX4 sinX4 (VecX4 x) noexcept { VecX4 s, c; vecmath::sinCos (x, s, c); return s; }

inline VecX4 cosX4 (VecX4 x) noexcept { VecX4 s, c; vecmath::sinCos (x, s, c); return c; }

inline VecX4 tanX4 (VecX4 x) noexcept { VecX4 s, c; vecmath::sinCos (x, s, c); return s / c; }

inline VecX4 sqrtX4 (VecX4 x) noexcept { return sqrt (x); }

// The reverb's output stage: left into output 0, right into output 1.
inline int mixStereoOutput (VecX4 left, VecX4 right, VecX4* outputs) noexcept
{
    outputs[0] = left;
    outputs[1] = right;
    return 1;
}
