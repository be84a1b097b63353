#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Building with TINDREL_SCALAR_X4 defined makes VecX4 the scalar form everywhere, to run the
// whole suite on the reference implementation.
#if (defined(__SSE2__) || defined(_M_X64)) && ! defined(TINDREL_SCALAR_X4)
 #include <emmintrin.h>
 #define TINDREL_HAS_SSE2 1
#else
 #define TINDREL_HAS_SSE2 0
#endif

// Four float32 lanes processed together. The effects keep four taps, lines or bands of one
// signal, or a duplicated left/right pair (L, L, R, R), in the lanes of one vector, so one
// instruction advances all four.
//
// Two implementations share one interface: SseX4 (SSE2, the x86-64 baseline) and ScalarX4
// (plain arrays). VecX4 is SSE2 wherever it exists. The scalar form is the reference: it does
// the same IEEE single-precision operations in the same order, so both give bit-identical
// results, and the maths templates in VectorMaths.h are compiled for both in the tests.
//
// Masks are vectors with every bit of a lane set (true) or clear (false), as SSE comparisons
// produce them; select() and the bitwise operators work on them.
//
// Everything here is a value type without allocation: safe on any thread.

//==============================================================================
struct ScalarIntX4
{
    int32_t lane[4] {};

    ScalarIntX4() = default;
    ScalarIntX4 (int32_t x) noexcept : lane { x, x, x, x } {}
    ScalarIntX4 (int32_t a, int32_t b, int32_t c, int32_t d) noexcept : lane { a, b, c, d } {}

    int32_t operator[] (int i) const noexcept { return lane[i]; }
    void store (int32_t* p) const noexcept { std::memcpy (p, lane, sizeof (lane)); }

    template <typename Op>
    friend ScalarIntX4 zipInt (ScalarIntX4 a, ScalarIntX4 b, Op op) noexcept
    {
        return { op (a.lane[0], b.lane[0]), op (a.lane[1], b.lane[1]),
                 op (a.lane[2], b.lane[2]), op (a.lane[3], b.lane[3]) };
    }

    friend ScalarIntX4 operator+ (ScalarIntX4 a, ScalarIntX4 b) noexcept { return zipInt (a, b, [] (int32_t x, int32_t y) { return (int32_t) ((uint32_t) x + (uint32_t) y); }); }
    friend ScalarIntX4 operator- (ScalarIntX4 a, ScalarIntX4 b) noexcept { return zipInt (a, b, [] (int32_t x, int32_t y) { return (int32_t) ((uint32_t) x - (uint32_t) y); }); }
    friend ScalarIntX4 operator& (ScalarIntX4 a, ScalarIntX4 b) noexcept { return zipInt (a, b, [] (int32_t x, int32_t y) { return x & y; }); }
    friend ScalarIntX4 operator| (ScalarIntX4 a, ScalarIntX4 b) noexcept { return zipInt (a, b, [] (int32_t x, int32_t y) { return x | y; }); }
    friend ScalarIntX4 operator~ (ScalarIntX4 a) noexcept { return { ~a.lane[0], ~a.lane[1], ~a.lane[2], ~a.lane[3] }; }
    // Shifts are logical (the exponent and sign tricks of the maths need no arithmetic shift).
    friend ScalarIntX4 shiftLeft (ScalarIntX4 a, int n) noexcept { return zipInt (a, a, [n] (int32_t x, int32_t) { return (int32_t) ((uint32_t) x << n); }); }
    friend ScalarIntX4 shiftRight (ScalarIntX4 a, int n) noexcept { return zipInt (a, a, [n] (int32_t x, int32_t) { return (int32_t) ((uint32_t) x >> n); }); }
};

struct ScalarX4
{
    using Int = ScalarIntX4;
    float lane[4] {};

    ScalarX4() = default;
    ScalarX4 (float x) noexcept : lane { x, x, x, x } {}
    ScalarX4 (float a, float b, float c, float d) noexcept : lane { a, b, c, d } {}

    static ScalarX4 load (const float* p) noexcept { return { p[0], p[1], p[2], p[3] }; }
    void store (float* p) const noexcept { std::memcpy (p, lane, sizeof (lane)); }

    float operator[] (int i) const noexcept { return lane[i]; }
    const float* data() const noexcept { return lane; }
    void setLane (int i, float x) noexcept { lane[i] = x; }

    template <typename Op>
    friend ScalarX4 zip (ScalarX4 a, ScalarX4 b, Op op) noexcept
    {
        return { op (a.lane[0], b.lane[0]), op (a.lane[1], b.lane[1]),
                 op (a.lane[2], b.lane[2]), op (a.lane[3], b.lane[3]) };
    }

    static uint32_t bits (float x) noexcept { uint32_t u; std::memcpy (&u, &x, 4); return u; }
    static float fromBits (uint32_t u) noexcept { float x; std::memcpy (&x, &u, 4); return x; }
    static float maskOf (bool b) noexcept { return fromBits (b ? 0xffffffffu : 0u); }

    friend ScalarX4 operator+ (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return x + y; }); }
    friend ScalarX4 operator- (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return x - y; }); }
    friend ScalarX4 operator* (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return x * y; }); }
    friend ScalarX4 operator/ (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return x / y; }); }
    friend ScalarX4 operator- (ScalarX4 a) noexcept { return zip (a, a, [] (float x, float) { return fromBits (bits (x) ^ 0x80000000u); }); }

    friend ScalarX4 operator& (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return fromBits (bits (x) & bits (y)); }); }
    friend ScalarX4 operator| (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return fromBits (bits (x) | bits (y)); }); }
    friend ScalarX4 operator^ (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return fromBits (bits (x) ^ bits (y)); }); }
    // ~a & b
    friend ScalarX4 andNot (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return fromBits (~bits (x) & bits (y)); }); }

    friend ScalarX4 operator<  (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return maskOf (x <  y); }); }
    friend ScalarX4 operator<= (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return maskOf (x <= y); }); }
    friend ScalarX4 operator>  (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return maskOf (x >  y); }); }
    friend ScalarX4 operator>= (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return maskOf (x >= y); }); }
    friend ScalarX4 operator== (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return maskOf (x == y); }); }

    // Same operand order as minps/maxps: the second operand wins when either is NaN.
    friend ScalarX4 min (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return x < y ? x : y; }); }
    friend ScalarX4 max (ScalarX4 a, ScalarX4 b) noexcept { return zip (a, b, [] (float x, float y) { return x > y ? x : y; }); }
    friend ScalarX4 sqrt (ScalarX4 a) noexcept { return zip (a, a, [] (float x, float) { return std::sqrt (x); }); }

    // Truncation toward zero; out-of-range lanes give INT32_MIN like cvttps2dq.
    friend Int truncToInt (ScalarX4 a) noexcept
    {
        Int r;
        for (int i = 0; i < 4; ++i)
            r.lane[i] = (a.lane[i] > -2147483648.0f && a.lane[i] < 2147483648.0f) ? (int32_t) a.lane[i] : INT32_MIN;
        return r;
    }
    friend Int asInt (ScalarX4 a) noexcept { return { (int32_t) bits (a.lane[0]), (int32_t) bits (a.lane[1]), (int32_t) bits (a.lane[2]), (int32_t) bits (a.lane[3]) }; }

    // (lane 1, lane 2, lane 3, x): moves every lane one place down and feeds x in at the top.
    friend ScalarX4 shiftDownInsert (ScalarX4 a, float x) noexcept { return { a.lane[1], a.lane[2], a.lane[3], x }; }
    friend float sumLanes (ScalarX4 a) noexcept { return (a.lane[0] + a.lane[2]) + (a.lane[1] + a.lane[3]); }
};

// Conversions from the integer lanes (free functions, so that lookup finds them from either type).
inline ScalarX4 toFloat (ScalarIntX4 a) noexcept { return { (float) a.lane[0], (float) a.lane[1], (float) a.lane[2], (float) a.lane[3] }; }
inline ScalarX4 asFloat (ScalarIntX4 a) noexcept
{
    return { ScalarX4::fromBits ((uint32_t) a.lane[0]), ScalarX4::fromBits ((uint32_t) a.lane[1]),
             ScalarX4::fromBits ((uint32_t) a.lane[2]), ScalarX4::fromBits ((uint32_t) a.lane[3]) };
}
inline ScalarX4 intEqualMask (ScalarIntX4 a, ScalarIntX4 b) noexcept
{
    return { ScalarX4::maskOf (a.lane[0] == b.lane[0]), ScalarX4::maskOf (a.lane[1] == b.lane[1]),
             ScalarX4::maskOf (a.lane[2] == b.lane[2]), ScalarX4::maskOf (a.lane[3] == b.lane[3]) };
}

//==============================================================================
#if TINDREL_HAS_SSE2
struct SseIntX4
{
    __m128i v = _mm_setzero_si128();

    SseIntX4() = default;
    SseIntX4 (__m128i x) noexcept : v (x) {}
    SseIntX4 (int32_t x) noexcept : v (_mm_set1_epi32 (x)) {}
    SseIntX4 (int32_t a, int32_t b, int32_t c, int32_t d) noexcept : v (_mm_setr_epi32 (a, b, c, d)) {}

    int32_t operator[] (int i) const noexcept { alignas (16) int32_t t[4]; _mm_store_si128 ((__m128i*) t, v); return t[i]; }
    void store (int32_t* p) const noexcept { _mm_storeu_si128 ((__m128i*) p, v); }

    friend SseIntX4 operator+ (SseIntX4 a, SseIntX4 b) noexcept { return _mm_add_epi32 (a.v, b.v); }
    friend SseIntX4 operator- (SseIntX4 a, SseIntX4 b) noexcept { return _mm_sub_epi32 (a.v, b.v); }
    friend SseIntX4 operator& (SseIntX4 a, SseIntX4 b) noexcept { return _mm_and_si128 (a.v, b.v); }
    friend SseIntX4 operator| (SseIntX4 a, SseIntX4 b) noexcept { return _mm_or_si128 (a.v, b.v); }
    friend SseIntX4 operator~ (SseIntX4 a) noexcept { return _mm_xor_si128 (a.v, _mm_set1_epi32 (-1)); }
    friend SseIntX4 shiftLeft (SseIntX4 a, int n) noexcept { return _mm_slli_epi32 (a.v, n); }
    friend SseIntX4 shiftRight (SseIntX4 a, int n) noexcept { return _mm_srli_epi32 (a.v, n); }
};

struct SseX4
{
    using Int = SseIntX4;
    __m128 v = _mm_setzero_ps();

    SseX4() = default;
    SseX4 (__m128 x) noexcept : v (x) {}
    SseX4 (float x) noexcept : v (_mm_set1_ps (x)) {}
    SseX4 (float a, float b, float c, float d) noexcept : v (_mm_setr_ps (a, b, c, d)) {}

    static SseX4 load (const float* p) noexcept { return _mm_loadu_ps (p); }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    float operator[] (int i) const noexcept { alignas (16) float t[4]; _mm_store_ps (t, v); return t[i]; }
    // __m128 may alias floats, so its lanes can be read in place.
    const float* data() const noexcept { return reinterpret_cast<const float*> (&v); }
    void setLane (int i, float x) noexcept { alignas (16) float t[4]; _mm_store_ps (t, v); t[i] = x; v = _mm_load_ps (t); }

    friend SseX4 operator+ (SseX4 a, SseX4 b) noexcept { return _mm_add_ps (a.v, b.v); }
    friend SseX4 operator- (SseX4 a, SseX4 b) noexcept { return _mm_sub_ps (a.v, b.v); }
    friend SseX4 operator* (SseX4 a, SseX4 b) noexcept { return _mm_mul_ps (a.v, b.v); }
    friend SseX4 operator/ (SseX4 a, SseX4 b) noexcept { return _mm_div_ps (a.v, b.v); }
    friend SseX4 operator- (SseX4 a) noexcept { return _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)); }

    friend SseX4 operator& (SseX4 a, SseX4 b) noexcept { return _mm_and_ps (a.v, b.v); }
    friend SseX4 operator| (SseX4 a, SseX4 b) noexcept { return _mm_or_ps (a.v, b.v); }
    friend SseX4 operator^ (SseX4 a, SseX4 b) noexcept { return _mm_xor_ps (a.v, b.v); }
    friend SseX4 andNot (SseX4 a, SseX4 b) noexcept { return _mm_andnot_ps (a.v, b.v); }

    friend SseX4 operator<  (SseX4 a, SseX4 b) noexcept { return _mm_cmplt_ps (a.v, b.v); }
    friend SseX4 operator<= (SseX4 a, SseX4 b) noexcept { return _mm_cmple_ps (a.v, b.v); }
    friend SseX4 operator>  (SseX4 a, SseX4 b) noexcept { return _mm_cmpgt_ps (a.v, b.v); }
    friend SseX4 operator>= (SseX4 a, SseX4 b) noexcept { return _mm_cmpge_ps (a.v, b.v); }
    friend SseX4 operator== (SseX4 a, SseX4 b) noexcept { return _mm_cmpeq_ps (a.v, b.v); }

    friend SseX4 min (SseX4 a, SseX4 b) noexcept { return _mm_min_ps (a.v, b.v); }
    friend SseX4 max (SseX4 a, SseX4 b) noexcept { return _mm_max_ps (a.v, b.v); }
    friend SseX4 sqrt (SseX4 a) noexcept { return _mm_sqrt_ps (a.v); }

    friend Int truncToInt (SseX4 a) noexcept { return _mm_cvttps_epi32 (a.v); }
    friend Int asInt (SseX4 a) noexcept { return _mm_castps_si128 (a.v); }

    friend SseX4 shiftDownInsert (SseX4 a, float x) noexcept
    {
        const __m128 t = _mm_shuffle_ps (a.v, _mm_set1_ps (x), _MM_SHUFFLE (0, 0, 3, 3)); // a3 a3 x x
        return _mm_shuffle_ps (a.v, t, _MM_SHUFFLE (2, 0, 2, 1));                        // a1 a2 a3 x
    }
    friend float sumLanes (SseX4 a) noexcept
    {
        const __m128 hi = _mm_movehl_ps (a.v, a.v);                 // a2 a3
        const __m128 pair = _mm_add_ps (a.v, hi);                   // a0+a2 a1+a3
        const __m128 swapped = _mm_shuffle_ps (pair, pair, _MM_SHUFFLE (1, 1, 1, 1));
        return _mm_cvtss_f32 (_mm_add_ss (pair, swapped));
    }
};

inline SseX4 toFloat (SseIntX4 a) noexcept { return _mm_cvtepi32_ps (a.v); }
inline SseX4 asFloat (SseIntX4 a) noexcept { return _mm_castsi128_ps (a.v); }
inline SseX4 intEqualMask (SseIntX4 a, SseIntX4 b) noexcept { return _mm_castsi128_ps (_mm_cmpeq_epi32 (a.v, b.v)); }

using VecX4 = SseX4;
#else
using VecX4 = ScalarX4;
#endif

//==============================================================================
// Helpers written once over either implementation.

// Lanes of a where the mask is set, else lanes of b.
template <typename V>
inline V select (V mask, V a, V b) noexcept { return (mask & a) | andNot (mask, b); }

template <typename V>
inline V absX4 (V a) noexcept { return andNot (V (-0.0f), a); }

// Lanes truncated toward zero, as float.
template <typename V>
inline V truncX4 (V a) noexcept { return toFloat (truncToInt (a)); }

// Largest integer not above each lane (for lanes within the int32 range).
template <typename V>
inline V floorX4 (V a) noexcept
{
    const V t = truncX4 (a);
    return t - (V (1.0f) & (t > a));
}
