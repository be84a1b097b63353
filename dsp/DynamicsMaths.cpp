#include "dsp/DynamicsMaths.h"

#include <algorithm>
#include <array>

#if defined(__GNUC__) && defined(__x86_64__)
 #include <immintrin.h>
#endif

// Table-driven logarithm and exponential in double precision. Both reduce the argument with a
// small table (so the polynomials stay short) and keep the result within a few 1e-16 of the
// exact value, which rounds to the maths library's float in all but a few cases per million.
namespace dynamics::exact
{
namespace
{
constexpr double ln2High = 6.93147180369123816490e-01;   // trailing zeros: n * ln2High is exact
constexpr double ln2Low = 1.90821492927058770002e-10;
constexpr double ln10 = 2.302585092994045684;
constexpr double twentyOverLn10 = 8.6858896380650365530;

constexpr int logTableBits = 7;
constexpr float belowFloorDb = -1000.0f;
constexpr int expTableBits = 6;

struct Tables
{
    // log: for mantissa bucket j, the bucket's centre c, 1 / c and ln c.
    std::array<double, 1 << logTableBits> inverseCentre {}, logCentre {};
    // exp: 2^(j / 64).
    std::array<double, 1 << expTableBits> powers {};

    Tables()
    {
        for (int j = 0; j < (1 << logTableBits); ++j)
        {
            const double centre = 1.0 + (j + 0.5) / (1 << logTableBits);
            inverseCentre[(size_t) j] = 1.0 / centre;
            logCentre[(size_t) j] = std::log (centre);
        }
        for (int j = 0; j < (1 << expTableBits); ++j)
            powers[(size_t) j] = std::exp2 ((double) j / (1 << expTableBits));
    }
};

// Built when the library loads, before any audio runs.
const Tables tablesAtStart;

inline uint64_t bitsOf (double x) noexcept { uint64_t b; std::memcpy (&b, &x, 8); return b; }
inline double fromBits (uint64_t b) noexcept { double x; std::memcpy (&x, &b, 8); return x; }

// ln x for a finite, normal x > 0.
inline double logOf (double x) noexcept
{
    const auto& t = tablesAtStart;
    const uint64_t bits = bitsOf (x);
    // The exponent field as a double through the 2^52 trick: only integer and float adds,
    // which vectorise everywhere.
    const double e = (fromBits (0x4330000000000000ull | (bits >> 52)) - 4503599627370496.0) - 1023.0;
    const double m = fromBits ((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const auto j = (size_t) ((bits >> (52 - logTableBits)) & ((1u << logTableBits) - 1));
    const double r = m * t.inverseCentre[j] - 1.0;   // |r| < 1/256
    // ln (1 + r) to r^7.
    double p = -1.0 / 6.0 + r * (1.0 / 7.0);
    p = 1.0 / 5.0 + r * p;
    p = -1.0 / 4.0 + r * p;
    p = 1.0 / 3.0 + r * p;
    p = -0.5 + r * p;
    const double lnOnePlusR = r + r * r * p;
    return e * ln2High + (e * ln2Low + t.logCentre[j] + lnOnePlusR);
}

// e^x for |x| < 700.
inline double expOf (double x) noexcept
{
    const auto& t = tablesAtStart;
    const double scaled = x * (1.4426950408889634 * (1 << expTableBits));
    // Round to nearest by the 1.5 * 2^52 trick (|scaled| is far below 2^51); the integer then
    // sits in the low bits of the shifted value.
    const double shifted = scaled + 6755399441055744.0;
    const double nd = shifted - 6755399441055744.0;
    const uint64_t n = bitsOf (shifted) - 0x4338000000000000ull;
    const double r = (x - nd * (ln2High / (1 << expTableBits))) - nd * (ln2Low / (1 << expTableBits));   // |r| <= ln2 / 128
    // e^r - 1 to r^6.
    double p = 1.0 / 720.0;
    p = 1.0 / 120.0 + r * p;
    p = 1.0 / 24.0 + r * p;
    p = 1.0 / 6.0 + r * p;
    p = 0.5 + r * p;
    const double expMinusOne = r + r * r * p;
    const double power = t.powers[(size_t) (n & ((1u << expTableBits) - 1))];
    // 2^(floor (n / 64)) built in the exponent field; the wrap-around of the unsigned shift is
    // the two's-complement arithmetic that a negative n needs.
    const uint64_t scaleBits = ((n & ~(uint64_t) ((1u << expTableBits) - 1)) << (52 - expTableBits)) + (1023ull << 52);
    return (power + power * expMinusOne) * fromBits (scaleBits);
}

#if defined(__GNUC__) && defined(__x86_64__)
 #define TINDREL_DYNAMICS_AVX2 1
// Four lanes at once where the processor has AVX2, chosen at load time; the same IEEE
// operations as the scalar forms (no fused multiply-adds), so the results are
// identical on every machine.
__attribute__ ((target ("avx2"))) inline __m256d logQuad (__m256d x) noexcept
{
    const auto& t = tablesAtStart;
    const __m256i bits = _mm256_castpd_si256 (x);
    const __m256d e = _mm256_sub_pd (_mm256_sub_pd (_mm256_castsi256_pd (_mm256_or_si256 (_mm256_set1_epi64x (0x4330000000000000LL), _mm256_srli_epi64 (bits, 52))),
                                                    _mm256_set1_pd (4503599627370496.0)),
                                     _mm256_set1_pd (1023.0));
    const __m256d m = _mm256_castsi256_pd (_mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi64x (0x000FFFFFFFFFFFFFLL)),
                                                            _mm256_set1_epi64x (0x3FF0000000000000LL)));
    const __m256i j = _mm256_and_si256 (_mm256_srli_epi64 (bits, 52 - logTableBits), _mm256_set1_epi64x ((1 << logTableBits) - 1));
    const __m256d inverse = _mm256_i64gather_pd (t.inverseCentre.data(), j, 8);
    const __m256d logCentre = _mm256_i64gather_pd (t.logCentre.data(), j, 8);
    const __m256d r = _mm256_sub_pd (_mm256_mul_pd (m, inverse), _mm256_set1_pd (1.0));
    __m256d p = _mm256_add_pd (_mm256_set1_pd (-1.0 / 6.0), _mm256_mul_pd (r, _mm256_set1_pd (1.0 / 7.0)));
    p = _mm256_add_pd (_mm256_set1_pd (1.0 / 5.0), _mm256_mul_pd (r, p));
    p = _mm256_add_pd (_mm256_set1_pd (-1.0 / 4.0), _mm256_mul_pd (r, p));
    p = _mm256_add_pd (_mm256_set1_pd (1.0 / 3.0), _mm256_mul_pd (r, p));
    p = _mm256_add_pd (_mm256_set1_pd (-0.5), _mm256_mul_pd (r, p));
    const __m256d lnOnePlusR = _mm256_add_pd (r, _mm256_mul_pd (_mm256_mul_pd (r, r), p));
    return _mm256_add_pd (_mm256_mul_pd (e, _mm256_set1_pd (ln2High)),
                          _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (e, _mm256_set1_pd (ln2Low)), logCentre), lnOnePlusR));
}

__attribute__ ((target ("avx2"))) inline __m256d expQuad (__m256d x) noexcept
{
    const auto& t = tablesAtStart;
    const __m256d scaled = _mm256_mul_pd (x, _mm256_set1_pd (1.4426950408889634 * (1 << expTableBits)));
    const __m256d shifted = _mm256_add_pd (scaled, _mm256_set1_pd (6755399441055744.0));
    const __m256d nd = _mm256_sub_pd (shifted, _mm256_set1_pd (6755399441055744.0));
    const __m256i n = _mm256_sub_epi64 (_mm256_castpd_si256 (shifted), _mm256_set1_epi64x (0x4338000000000000LL));
    const __m256d r = _mm256_sub_pd (_mm256_sub_pd (x, _mm256_mul_pd (nd, _mm256_set1_pd (ln2High / (1 << expTableBits)))),
                                     _mm256_mul_pd (nd, _mm256_set1_pd (ln2Low / (1 << expTableBits))));
    __m256d p = _mm256_add_pd (_mm256_set1_pd (1.0 / 120.0), _mm256_mul_pd (r, _mm256_set1_pd (1.0 / 720.0)));
    p = _mm256_add_pd (_mm256_set1_pd (1.0 / 24.0), _mm256_mul_pd (r, p));
    p = _mm256_add_pd (_mm256_set1_pd (1.0 / 6.0), _mm256_mul_pd (r, p));
    p = _mm256_add_pd (_mm256_set1_pd (0.5), _mm256_mul_pd (r, p));
    const __m256d expMinusOne = _mm256_add_pd (r, _mm256_mul_pd (_mm256_mul_pd (r, r), p));
    const __m256i j = _mm256_and_si256 (n, _mm256_set1_epi64x ((1 << expTableBits) - 1));
    const __m256d power = _mm256_i64gather_pd (t.powers.data(), j, 8);
    const __m256i scaleBits = _mm256_add_epi64 (_mm256_slli_epi64 (_mm256_andnot_si256 (_mm256_set1_epi64x ((1 << expTableBits) - 1), n), 52 - expTableBits),
                                                _mm256_set1_epi64x (1023LL << 52));
    return _mm256_mul_pd (_mm256_add_pd (power, _mm256_mul_pd (power, expMinusOne)), _mm256_castsi256_pd (scaleBits));
}

__attribute__ ((target ("avx2"))) void levelsDbQuad (const float* x, float* db, int n, float floor) noexcept
{
    for (int i = 0; i < n; i += 4)
    {
        const __m128 xs = _mm_loadu_ps (x + i);
        if (_mm_movemask_ps (_mm_cmplt_ps (xs, _mm_set1_ps (floor))) == 0xf)
        {
            _mm_storeu_ps (db + i, _mm_set1_ps (belowFloorDb));
            continue;
        }
        const __m256d v = _mm256_max_pd (_mm256_cvtps_pd (xs), _mm256_set1_pd (1e-300));
        _mm_storeu_ps (db + i, _mm256_cvtpd_ps (_mm256_mul_pd (logQuad (v), _mm256_set1_pd (twentyOverLn10))));
    }
}

__attribute__ ((target ("avx2"))) void gainsQuad (const float* makeupDb, const float* smoothed, float* gains, int n) noexcept
{
    for (int i = 0; i < n; i += 4)
    {
        const __m256d y = _mm256_sub_pd (_mm256_cvtps_pd (_mm_loadu_ps (makeupDb + i)), _mm256_sqrt_pd (_mm256_cvtps_pd (_mm_loadu_ps (smoothed + i))));
        _mm_storeu_ps (gains + i, _mm256_cvtpd_ps (expQuad (_mm256_mul_pd (y, _mm256_set1_pd (ln10 / 20.0)))));
    }
}

__attribute__ ((target ("avx2"))) void gainsOfDbQuad (const float* db, float* gains, int n) noexcept
{
    for (int i = 0; i < n; i += 4)
        _mm_storeu_ps (gains + i, _mm256_cvtpd_ps (expQuad (_mm256_mul_pd (_mm256_cvtps_pd (_mm_loadu_ps (db + i)), _mm256_set1_pd (ln10 / 20.0)))));
}

bool processorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

bool useQuads = processorHasAvx2();
#else
 #define TINDREL_DYNAMICS_AVX2 0
#endif

} // namespace

void levelsDb (const float* x, float* db, int n, float floor) noexcept
{
#if TINDREL_DYNAMICS_AVX2
    if (useQuads)
        return levelsDbQuad (x, db, n, floor);
#endif
    n = (n + 3) & ~3;
    for (int i = 0; i < n; ++i)
        db[i] = x[i] < floor ? belowFloorDb : (float) (logOf (std::max ((double) x[i], 1e-300)) * twentyOverLn10);
}

void gainsFromSmoothed (const float* makeupDb, const float* smoothed, float* gains, int n) noexcept
{
#if TINDREL_DYNAMICS_AVX2
    if (useQuads)
        return gainsQuad (makeupDb, smoothed, gains, n);
#endif
    n = (n + 3) & ~3;
    for (int i = 0; i < n; ++i)
        gains[i] = (float) expOf (((double) makeupDb[i] - std::sqrt ((double) smoothed[i])) * (ln10 / 20.0));
}

void gainsOfDb (const float* db, float* gains, int n) noexcept
{
#if TINDREL_DYNAMICS_AVX2
    if (useQuads)
        return gainsOfDbQuad (db, gains, n);
#endif
    n = (n + 3) & ~3;
    for (int i = 0; i < n; ++i)
        gains[i] = gainOfDb (db[i]);
}

bool useWideLanes (bool wide) noexcept
{
#if TINDREL_DYNAMICS_AVX2
    const bool before = useQuads;
    useQuads = wide && processorHasAvx2();
    return before;
#else
    (void) wide;
    return false;
#endif
}

float gainOfDb (float db) noexcept
{
    return (float) expOf ((double) db * (ln10 / 20.0));
}

float levelDbOf (float x) noexcept
{
    return (float) (logOf ((double) std::abs (x)) * twentyOverLn10);
}
} // namespace dynamics::exact
