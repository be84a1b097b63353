#pragma once

#include "dsp/VectorMaths.h"

// Second-order sections in transposed direct form II.
//
// BiquadX4 holds four independent sections, one per lane of a VecX4: the EQ keeps its four bands
// there, the reverb one filter per line. Coefficients are stored divided by a0. A section that
// was never designed has all-zero coefficients and outputs silence. The designs run entirely in
// 4-lane arithmetic (no scalar maths calls), cheap enough to redesign four bands every sample.
//
// Biquad is the single-lane companion with the same record layout, designed in double precision.
//
// Both are plain values owned by one thread at a time (the audio thread once processing runs).

// One sample through a TDF-II section: y = b0 x + z1; z1 = b1 x + z2 - a1 y; z2 = b2 x - a2 y.
// The same body serves a float lane and a vector of four. The feedback term is added last so
// that the recursion (z1 -> y -> z1) is one multiply and two adds long, not three adds.
template <typename T>
inline T biquadStep (T b0, T b1, T b2, T a1, T a2, T& z1, T& z2, T x) noexcept
{
    const T y = b0 * x + z1;
    z1 = (b1 * x + z2) - a1 * y;
    z2 = b2 * x - a2 * y;
    return y;
}

//==============================================================================
struct BiquadX4
{
    struct Coefficients
    {
        VecX4 b0, b1, b2, a1, a2;
    };

    Coefficients coeffs;
    VecX4 z1, z2;

    // Divides by a0 once and keeps the state.
    static Coefficients normalise (VecX4 b0, VecX4 b1, VecX4 b2, VecX4 a0, VecX4 a1, VecX4 a2) noexcept
    {
        const VecX4 r = VecX4 (1.0f) / a0;
        return { b0 * r, b1 * r, b2 * r, a1 * r, a2 * r };
    }

    void setCoefficients (VecX4 b0, VecX4 b1, VecX4 b2, VecX4 a0, VecX4 a1, VecX4 a2) noexcept
    {
        coeffs = normalise (b0, b1, b2, a0, a1, a2);
    }

    void setCoefficients (const Coefficients& c) noexcept { coeffs = c; }

    void reset() noexcept { z1 = z2 = VecX4 (0.0f); }

    // No denormal guard here: the audio thread runs with flush-to-zero.
    VecX4 process (VecX4 x) noexcept
    {
        return biquadStep (coeffs.b0, coeffs.b1, coeffs.b2, coeffs.a1, coeffs.a2, z1, z2, x);
    }

    // |H| per lane at frequency f for sample rate fs.
    static VecX4 magnitudeAt (const Coefficients& c, VecX4 f, VecX4 fs) noexcept
    {
        const VecX4 w = (f / fs) * VecX4 (3.1415927f) * VecX4 (2.0f);
        VecX4 s, co;
        sinCosX4 (w, s, co);
        const VecX4 cos2w = co * co - s * s;
        const VecX4 sin2w = VecX4 (2.0f) * co * s;
        const VecX4 numRe = c.b0 * cos2w + c.b1 * co + c.b2;
        const VecX4 numIm = c.b0 * sin2w + c.b1 * s;
        const VecX4 denRe = cos2w + c.a1 * co + c.a2;
        const VecX4 denIm = sin2w + c.a1 * s;
        return sqrtX4 (numRe * numRe + numIm * numIm) / sqrtX4 (denRe * denRe + denIm * denIm);
    }

    VecX4 magnitudeAt (VecX4 f, VecX4 fs) const noexcept { return magnitudeAt (coeffs, f, fs); }

    //==========================================================================
    // Gain g is linear; A = sqrt (g) so that the gain at f (peak) or on the plateau (shelves) is g.
    static Coefficients designPeak (VecX4 fs, VecX4 f, VecX4 q, VecX4 g) noexcept
    {
        VecX4 s, c;
        sinCosX4 (VecX4 (6.2831855f) * f / fs, s, c);
        return peakFrom (s, c, q, sqrtX4 (g));
    }

    static Coefficients designLowShelf (VecX4 fs, VecX4 f, VecX4 q, VecX4 g) noexcept
    {
        VecX4 s, c;
        sinCosX4 (VecX4 (6.2831855f) * f / fs, s, c);
        return shelfFrom (s, c, q, sqrtX4 (g), VecX4 (0.0f));
    }

    static Coefficients designHighShelf (VecX4 fs, VecX4 f, VecX4 q, VecX4 g) noexcept
    {
        VecX4 s, c;
        sinCosX4 (VecX4 (6.2831855f) * f / fs, s, c);
        return shelfFrom (s, c, q, sqrtX4 (g), allLanes());
    }

    static Coefficients designButterworthHighPass (VecX4 fs, VecX4 f) noexcept
    {
        const VecX4 k = tanX4 (VecX4 (3.1415927f) * f / fs);
        const VecX4 q = sqrtTwo() * k;
        const VecX4 k2 = k * k;
        const VecX4 r = VecX4 (1.0f) / (VecX4 (1.0f) + q + k2);
        return { r, VecX4 (-2.0f) * r, r, VecX4 (2.0f) * r * (k2 - VecX4 (1.0f)), (VecX4 (1.0f) - q + k2) * r };
    }

    static Coefficients designButterworthLowPass (VecX4 fs, VecX4 f) noexcept
    {
        return lowPassFrom (VecX4 (1.0f) / tanX4 (VecX4 (3.1415927f) * f / fs), sqrtTwo());
    }

    // q here is the resonance: the pole pair's Q.
    static Coefficients designResonantLowPass (VecX4 fs, VecX4 f, VecX4 q) noexcept
    {
        return lowPassFrom (VecX4 (1.0f) / tanX4 (VecX4 (3.1415927f) * f / fs), VecX4 (1.0f) / q);
    }

    // The EQ's bands in one set: lane 0 low shelf, lanes 1 and 2 peaks, lane 3 high shelf, each
    // lane designed from its own lane of the arguments. Equal to designing the three kinds
    // separately and picking lanes, at the cost of one shared sine, cosine and square root.
    static Coefficients designFourBand (VecX4 fs, VecX4 f, VecX4 q, VecX4 g) noexcept
    {
        VecX4 s, c;
        sinCosX4 (VecX4 (6.2831855f) * f / fs, s, c);
        const VecX4 a = sqrtX4 (g);
        const VecX4 highShelfLane (0.0f, 0.0f, 0.0f, laneMask());
        const VecX4 peakLanes (0.0f, laneMask(), laneMask(), 0.0f);
        const Coefficients shelf = shelfFrom (s, c, q, a, highShelfLane);
        const Coefficients peak = peakFrom (s, c, q, a);
        return { select (peakLanes, peak.b0, shelf.b0), select (peakLanes, peak.b1, shelf.b1),
                 select (peakLanes, peak.b2, shelf.b2), select (peakLanes, peak.a1, shelf.a1),
                 select (peakLanes, peak.a2, shelf.a2) };
    }

private:
    static float laneMask() noexcept { return ScalarX4::fromBits (0xffffffffu); }
    static VecX4 allLanes() noexcept { return VecX4 (laneMask()); }
    static VecX4 sqrtTwo() noexcept { return VecX4 (1.41421356f); }

    static Coefficients peakFrom (VecX4 s, VecX4 c, VecX4 q, VecX4 a) noexcept
    {
        const VecX4 alpha = s * VecX4 (0.5f) / q;
        const VecX4 r = VecX4 (1.0f) / (VecX4 (1.0f) + alpha / a);
        const VecX4 b1 = VecX4 (-2.0f) * c * r;
        return { (VecX4 (1.0f) + alpha * a) * r, b1, (VecX4 (1.0f) - alpha * a) * r,
                 b1, (VecX4 (1.0f) - alpha / a) * r };
    }

    // A high shelf is the low shelf mirrored about fs/4: the cosine and the odd coefficients
    // change sign. highShelf selects, per lane, which of the two is made.
    static Coefficients shelfFrom (VecX4 s, VecX4 c, VecX4 q, VecX4 a, VecX4 highShelf) noexcept
    {
        const VecX4 signBit = highShelf & VecX4 (-0.0f);
        c = c ^ signBit;
        const VecX4 beta = s * sqrtX4 (a) / q;
        const VecX4 ap1 = a + VecX4 (1.0f);
        const VecX4 am1 = a - VecX4 (1.0f);
        const VecX4 am1c = am1 * c;
        const VecX4 r = VecX4 (1.0f) / (ap1 + am1c + beta);
        const VecX4 b1 = VecX4 (2.0f) * a * (am1 - ap1 * c) * r;
        const VecX4 a1 = VecX4 (-2.0f) * (ap1 * c + am1) * r;
        return { a * (ap1 - am1c + beta) * r, b1 ^ signBit, a * (ap1 - am1c - beta) * r,
                 a1 ^ signBit, (ap1 + am1c - beta) * r };
    }

    // c = 1 / tan (pi f / fs); damping = 1 / Q (sqrt 2 for Butterworth).
    static Coefficients lowPassFrom (VecX4 c, VecX4 damping) noexcept
    {
        const VecX4 q = damping * c;
        const VecX4 c2 = c * c;
        const VecX4 r = VecX4 (1.0f) / (q + VecX4 (1.0f) + c2);
        return { r, VecX4 (2.0f) * r, r, VecX4 (2.0f) * r * (VecX4 (1.0f) - c2), (VecX4 (1.0f) - q + c2) * r };
    }
};

//==============================================================================
struct Biquad
{
    struct Coefficients
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    Coefficients coeffs;
    float z1 = 0.0f, z2 = 0.0f;

    // Divided in double, each result rounded to float once.
    static Coefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
    {
        return { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0) };
    }

    void setCoefficients (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
    {
        coeffs = normalise (b0, b1, b2, a0, a1, a2);
    }

    void setCoefficients (const Coefficients& c) noexcept { coeffs = c; }

    void reset() noexcept { z1 = z2 = 0.0f; }

    // Outputs within +-1e-8 become exact zeros, so a silent tail ends in true silence even
    // where flush-to-zero is off.
    float process (float x) noexcept
    {
        float y = coeffs.b0 * x + z1;
        if (y >= -1.0e-8f && y <= 1.0e-8f)
            y = 0.0f;
        z1 = (coeffs.b1 * x + z2) - coeffs.a1 * y;
        z2 = coeffs.b2 * x - coeffs.a2 * y;
        return y;
    }

    static Coefficients designButterworthHighPass (double fs, double f) noexcept
    {
        const double k = std::tan (f * 3.14159265358979323846 / fs);
        const double q = std::sqrt (2.0) * k;
        const double r = 1.0 / (1.0 + q + k * k);
        return { (float) r, (float) (-2.0 * r), (float) r, (float) (2.0 * r * (k * k - 1.0)), (float) ((1.0 - q + k * k) * r) };
    }

    static Coefficients designButterworthLowPass (double fs, double f) noexcept
    {
        return lowPassFrom (1.0 / std::tan (f * 3.14159265358979323846 / fs), std::sqrt (2.0));
    }

    static Coefficients designResonantLowPass (double fs, double f, double q) noexcept
    {
        return lowPassFrom (1.0 / std::tan (f * 3.14159265358979323846 / fs), 1.0 / q);
    }

private:
    static Coefficients lowPassFrom (double c, double damping) noexcept
    {
        const double q = damping * c;
        const double r = 1.0 / (q + 1.0 + c * c);
        return { (float) r, (float) (2.0 * r), (float) r, (float) (2.0 * r * (1.0 - c * c)), (float) ((1.0 - q + c * c) * r) };
    }
};
