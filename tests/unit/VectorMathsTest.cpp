/*
 * Checks the four-lane vector maths the effects use. On SSE2 builds, the SSE and scalar
 * implementations must give bit-identical results on awkward inputs. The functions must also match
 * double-precision library results over the effects' ranges, give fixed results on edge inputs,
 * and compute each lane independently. The generic lambdas are instantiated once per
 * implementation, so the same expression runs on both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "dsp/VectorMaths.h"

namespace
{
// Bit pattern of a float, so tests can tell -0 from 0 and compare NaN results, which float
// equality can't do.
uint32_t bitsOf (float x) { uint32_t u; std::memcpy (&u, &x, 4); return u; }

// Inputs that reach every branch of the range reductions: zero, signs, subnormals, tiny and
// huge magnitudes, the quadrant edges and the exp clamp.
std::vector<float> awkwardInputs()
{
    std::vector<float> v { 0.0f, -0.0f, 1.0f, -1.0f, 1.0e-39f, -1.0e-39f, 1.17549435e-38f, 0.5f,
                           0.70710677f, 0.7071068f, 3.1415927f, -3.1415927f, 1.5707964f, 0.78539819f,
                           88.0f, -88.0f, 89.0f, -89.0f, 1000.0f, 8191.0f, -8191.0f, 1.0e30f,
                           std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity() };
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> exponent (-30.0f, 14.0f), sign (-1.0f, 1.0f);
    for (int i = 0; i < 4000; ++i)
        v.push_back (std::copysign (std::exp2 (exponent (rng)), sign (rng)));
    // Pads to whole groups of four so the four-wide loads never read past the end; 24 fixed plus
    // 4000 random inputs is already 4024, so nothing is added now.
    while (v.size() % 4 != 0)
        v.push_back (2.0f);
    return v;
}

#if TINDREL_HAS_SSE2
template <typename Fn>
void expectSameBitsOnBothImplementations (const char* what, Fn fn)
{
    const auto inputs = awkwardInputs();
    for (size_t i = 0; i < inputs.size(); i += 4)
    {
        float a[4], b[4];
        // The same generic lambda runs on the SSE and scalar types from the same four inputs.
        fn (SseX4::load (&inputs[i])).store (a);
        fn (ScalarX4::load (&inputs[i])).store (b);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (bitsOf (a[k]), bitsOf (b[k])) << what << " of " << inputs[i + (size_t) k];
    }
}
#endif
} // namespace

#if TINDREL_HAS_SSE2
TEST (VectorMaths, ScalarReferenceGivesTheSameBitsAsSse)
{
    expectSameBitsOnBothImplementations ("exp", [] (auto x) { return vecmath::exp (x); });
    expectSameBitsOnBothImplementations ("log", [] (auto x) { return vecmath::log (x); });
    expectSameBitsOnBothImplementations ("sin", [] (auto x) { decltype (x) s, c; vecmath::sinCos (x, s, c); return s; });
    expectSameBitsOnBothImplementations ("cos", [] (auto x) { decltype (x) s, c; vecmath::sinCos (x, s, c); return c; });
    expectSameBitsOnBothImplementations ("floor", [] (auto x) { return floorX4 (x * decltype (x) (1.0e-3f)); });
    expectSameBitsOnBothImplementations ("shift", [] (auto x) { return shiftDownInsert (x, 42.0f); });
    expectSameBitsOnBothImplementations ("sum", [] (auto x) { return decltype (x) (sumLanes (x)); });
    // absX4 keeps sqrt's argument non-negative; the zero inputs make the division give non-finite
    // results, which must match bit for bit too.
    expectSameBitsOnBothImplementations ("sqrt/div", [] (auto x) { return sqrt (absX4 (x)) / x; });
}
#endif

// Accuracy against double precision over the ranges the effects use.
TEST (VectorMaths, MatchesTheLibraryFunctionsToSinglePrecision)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> angle (-200.0f, 200.0f), level (-80.0f, 80.0f), exponent (-120.0f, 120.0f);
    for (int i = 0; i < 20000; ++i)
    {
        // Angles within ±200 rad, levels within ±80 dB, and positive arguments spanning 2^-120 to
        // 2^120.
        const float x = angle (rng), db = level (rng), pos = std::exp2 (exponent (rng));
        VecX4 s, c;
        sinCosX4 (VecX4 (x), s, c);
        // Only lane 0 is checked, since every lane holds the same argument.
        EXPECT_NEAR (s[0], std::sin ((double) x), 3.0e-7) << x;
        EXPECT_NEAR (c[0], std::cos ((double) x), 3.0e-7) << x;
        EXPECT_NEAR (cosX4 (VecX4 (x))[0], std::cos ((double) x), 3.0e-7) << x;

        const double gain = std::pow (10.0, db / 20.0);
        // Gain error is relative, at one part per million.
        EXPECT_NEAR (decibelsToGainX4 (VecX4 (db))[0], gain, gain * 1.0e-6) << db;
        // The log error bound grows with the size of the result once that exceeds 1.
        EXPECT_NEAR (logX4 (VecX4 (pos))[0], std::log ((double) pos), 2.0e-7 * std::max (1.0, std::abs (std::log ((double) pos)))) << pos;
    }
}

TEST (VectorMaths, EdgeValues)
{
    // -6.0206 dB is half amplitude, 20 dB is ten times, and 10000 dB is far past the clamp.
    const VecX4 gains = decibelsToGainX4 (VecX4 (0.0f, -6.0206f, 20.0f, 10000.0f));
    EXPECT_NEAR (gains[0], 1.0f, 1.0e-6f);
    EXPECT_NEAR (gains[1], 0.5f, 1.0e-6f);
    EXPECT_NEAR (gains[2], 10.0f, 1.0e-5f);
    // Clamped, not overflowed to infinity.
    EXPECT_TRUE (std::isfinite (gains[3]));
    const double top = std::exp ((double) 88.3762626647949f);
    EXPECT_NEAR (gains[3], top, top * 1.0e-6);
    // This also fails if the result is NaN, since any comparison with NaN is false.
    EXPECT_GT (decibelsToGainX4 (VecX4 (-10000.0f))[0], -1.0f);

    const VecX4 logs = logX4 (VecX4 (1.0f, 0.0f, -2.0f, 1.0e-40f));
    EXPECT_EQ (logs[0], 0.0f);
    // Zero and negative arguments must give this exact bit pattern.
    EXPECT_EQ (bitsOf (logs[1]), 0xffffffffu);
    EXPECT_EQ (bitsOf (logs[2]), 0xffffffffu);
    // A subnormal argument yields the log of the smallest normal float, 1.17549435e-38.
    EXPECT_NEAR (logs[3], std::log (1.17549435e-38), 1.0e-5);

    VecX4 s, c;
    sinCosX4 (VecX4 (0.0f), s, c);
    EXPECT_EQ (s[0], 0.0f);
    EXPECT_EQ (c[0], 1.0f);
    // 0.78539816 is π/4 to float precision, where tan is 1.
    EXPECT_NEAR (tanX4 (VecX4 (0.78539816f))[0], 1.0f, 1.0e-6f);
}

// Four different arguments in, four independent results out, each in its own lane.
TEST (VectorMaths, LanesAreIndependent)
{
    const float in[4] = { 0.3f, -2.0f, 5.5f, 100.0f };
    // Each lane gets a distinct argument, compared below with the same function run on that
    // argument alone.
    const VecX4 x (in[0], in[1], in[2], in[3]);
    VecX4 s, c;
    sinCosX4 (x, s, c);
    const VecX4 l = logX4 (x), e = decibelsToGainX4 (x);
    for (int k = 0; k < 4; ++k)
    {
        VecX4 sk, ck;
        sinCosX4 (VecX4 (in[k]), sk, ck);
        EXPECT_EQ (s[k], sk[0]);
        EXPECT_EQ (c[k], ck[0]);
        EXPECT_EQ (bitsOf (l[k]), bitsOf (logX4 (VecX4 (in[k]))[0]));
        EXPECT_EQ (e[k], decibelsToGainX4 (VecX4 (in[k]))[0]);
    }
    // shiftDownInsert moves each lane down by one and puts the new value in lane 3.
    EXPECT_EQ (shiftDownInsert (x, 9.0f)[0], in[1]);
    EXPECT_EQ (shiftDownInsert (x, 9.0f)[2], in[3]);
    EXPECT_EQ (shiftDownInsert (x, 9.0f)[3], 9.0f);
}
