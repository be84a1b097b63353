/*
 * Builds a sample-by-sample reference of the Finalizer, a four-band-style compressor chain. Each
 * sample splits into low, mid and high bands with cascaded one-pole filters, compresses each band
 * with its own unit, sums them with EQ gains, compresses the sum with a fourth unit and applies
 * output gain. Block settings are ramped per sample through RampedValue, and the band thresholds
 * and ratios are recomputed every sample from the compression ramp.
 */
#pragma once

#include <cfloat>
#include <cmath>

#include <juce_core/juce_core.h>

#include "dsp/RampedValue.h"

namespace tindrel::test
{
// The Finalizer's parameter rows, for the reference's block settings.
enum FinalizerRow { finalizerInput, finalizerCompression, finalizerOutput, finalizerLow, finalizerMid, finalizerHigh };

// The Finalizer written out sample by sample as its design states it: logarithms and powers in
// double for every unit and sample, the band split in double, everything else in float. What
// the chunked single-precision path is held against, and what it is timed against.
struct ReferenceUnit
{
    // The rate is fixed at 48000, and both the timing coefficients and the detector high-pass are
    // derived from it.
    int rate = 48000;
    float b0 = 0, b1 = 0, b2 = 0, na1 = 0, na2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float ratio = 1, threshold = 0, knee = 1, makeup = 0;
    float attackTime = 0, releaseTime = 0, attack = 0, release = 0, smoothed = 0;

    // Uses the one-pole coefficient 1 - exp(-1/(rate*t)). For example, t = 0.001 at 48000 gives 1
    // - exp(-1/48), about 0.0206. A time of zero gives 1, so the smoothed value jumps straight to
    // its input.
    static float coefficient (int r, float t) { return t == 0.0f ? 1.0f : (float) (1.0 - std::exp ((double) (-1.0f / ((float) r * t)))); }

    // Returns gain change in dB: zero below threshold - knee/2, linear slope above threshold +
    // knee/2, quadratic in between. For example, ratio 4, threshold -20 and knee 10: a level of
    // -10 dB gives 10 * -0.75 = -7.5, while -20 dB gives 25 * -0.75 / 20 = -0.9375.
    static float gainComputer (float x, float ratio, float threshold, float knee)
    {
        // A silent input returns zero before log10 is reached.
        if (x == 0.0f)
            return 0.0f;
        const float l = (float) (20.0 * std::log10 (std::abs ((double) x)));
        if (threshold - knee / 2 > l)
            return 0.0f;
        const float slope = 1.0f / ratio - 1.0f;
        if (l >= knee / 2 + threshold)
            return (l - threshold) * slope;
        return (knee / 2 + l - threshold) * (knee / 2 + l - threshold) * slope / (2 * knee);
    }

    void init (float corner, float kneeDb, float a, float r)
    {
        // These are second-order Butterworth high-pass coefficients from the prewarped
        // tan(pi*corner/rate). The feedback terms are stored negated, so process adds them.
        const double k = std::tan ((1.0 / rate) * (2.0 * juce::MathConstants<double>::pi * corner) * 0.5), s2 = std::sqrt (2.0);
        const float e = (float) (1.0 + s2 * k + k * k);
        b0 = b2 = 1.0f / e;
        b1 = -2.0f / e;
        na1 = (float) (-2.0 * (k * k - 1.0) / e);
        na2 = (float) (-(1.0 - s2 * k + k * k) / e);
        knee = kneeDb;
        setTimes (a, r);
    }

    void setTimes (float a, float r)
    {
        attackTime = a; releaseTime = r;
        attack = coefficient (rate, a);
        release = coefficient (rate, r);
    }

    void set (float newRatio, float newThreshold)
    {
        ratio = newRatio;
        threshold = newThreshold;
        // Makeup is half the threshold times the slope. For example, ratio 4 and threshold -20
        // give -0.75 * -10 = +7.5 dB.
        makeup = (1.0f / ratio - 1.0f) * (threshold * 0.5f);
    }

    void process (float& l, float& r)
    {
        // The detector takes the mean of both channels' absolute values and high-passes it, so one
        // gain is applied to both channels.
        float v = (float) ((std::abs ((double) l) + std::abs ((double) r)) * 0.5);
        const float y = b0 * v + b1 * x1 + b2 * x2 + na1 * y1 + na2 * y2;
        x2 = x1; x1 = v; y2 = y1; y1 = y;
        v = y;
        const float c = gainComputer (v, ratio, threshold, knee);
        // The squared reduction is smoothed, with attack used while it rises, and its square root
        // is subtracted from the makeup.
        const float s = c * c;
        const float k = s > smoothed ? attack : release;
        smoothed = (1.0f - k) * smoothed + s * k;
        const float g = (float) std::pow (10.0, ((double) makeup - std::sqrt ((double) smoothed)) / 20.0);
        float yl = g * l, yr = g * r;
        // Ratio FLT_MAX makes the slope about -1, so each channel's level above +1.5 dB is pulled
        // down to 0 dB, with a 3 dB soft knee.
        yr = yr * (float) std::pow (10.0, gainComputer (yr, FLT_MAX, 0.0f, 3.0f) / 20.0);
        yl = yl * (float) std::pow (10.0, gainComputer (yl, FLT_MAX, 0.0f, 3.0f) / 20.0);
        l = yl;
        r = yr;
    }
};

struct ReferenceFinalizer
{
    static constexpr float attacks[4] = { 0.018206645f, 0.006372326f, 9.103323e-5f, 0.008192991f };
    static constexpr float releases[4] = { 0.12016386f, 0.12562585f, 0.106508866f, 0.0873919f };

    ReferenceUnit units[4];
    // These are one-pole crossover coefficients at 1698 and 3510 Hz, and they assume 48 kHz
    // regardless of unit rate.
    double aLo = 2.0 * std::sin (juce::MathConstants<double>::pi * 1698.0 / 48000), aHi = 2.0 * std::sin (juce::MathConstants<double>::pi * 3510.0 / 48000);
    double s[2][4] {}, t[2][4] {}, hist[2][3] {};
    RampedValue eqLow { 0.8f }, eqMid { 0.8f }, eqHigh { 0.8f }, drive { 0.35f }, output { 1.0f }, compression { 1.0f };

    ReferenceFinalizer()
    {
        const float corners[4] = { 34.4f, 84.8f, 20.0f, 20.0f }, knees[4] = { 8.4f, 10.4f, 7.4f, 10.0f };
        for (int u = 0; u < 4; ++u)
            units[u].init (corners[u], knees[u], attacks[u], releases[u]);
    }

    void updateBandSettings()
    {
        // Since the compression target is 0.6*p, c runs from 0.4 to 1. At c = 1, unit 0 gets ratio
        // 0.14*19+1 = 3.66 and threshold 0.86*48-48 = -6.72 dB.
        const float c = 1.0f - compression.current;
        units[0].set ((0.82f - 0.68f * c) * 19 + 1, ((0.86f * c - 0.17f) + 0.17f) * 48 - 48);
        units[1].set ((0.88f - 0.78f * c) * 19 + 1, ((0.84f * c - 0.21f) + 0.21f) * 48 - 48);
        units[2].set ((0.27f - 0.14000002f * c) * 19 + 1, ((0.84f * c - 0.45f) + 0.45f) * 48 - 48);
        units[3].set ((1.0f - 0.87f * c) * 19 + 1, ((0.89f * c - 0.62f) + 0.62f) * 48 - 48);
    }

    void processBlock (const float (&p)[6], float* left, float* right, int n)
    {
        // p = 0.5 gives 0 dB, so d = 1; the range spans -24 to +24 dB.
        const float d = (float) std::pow (10.0, (48.0 * p[finalizerInput] - 24.0) / 20.0);
        compression.setTarget (0.6f * p[finalizerCompression], 256);
        drive.setTarget (0.38904516f * (3.0f * p[finalizerCompression] + 1.0f) * d * 1.99f + 0.01f, 256);
        // p = 1 gives 0 dB, p = 0.0625 gives -48 dB, and p = 0 gives exactly zero gain.
        const double outDb = 96.0 * std::pow ((double) p[finalizerOutput], 0.25) - 96.0;
        output.setTarget (0.999f * (outDb > -96.0 ? (float) std::pow (10.0, outDb / 20.0) : 0.0f), 256);
        eqLow.setTarget ((float) std::pow (10.0, (24.0 * p[finalizerLow] - 12.0) / 20.0), 256);
        eqMid.setTarget ((float) std::pow (10.0, (24.0 * p[finalizerMid] - 12.0) / 20.0), 256);
        eqHigh.setTarget ((float) std::pow (10.0, (24.0 * p[finalizerHigh] - 12.0) / 20.0), 256);
        // Each block, the band units get 2.4 times their base attack, while unit 3 keeps the times
        // set by its constructor.
        for (int u = 0; u < 3; ++u)
            units[u].setTimes (2.4f * attacks[u], releases[u]);

        for (int i = 0; i < n; ++i)
        {
            const float G = output.next(), D = drive.next(), gL = eqLow.next(), gM = eqMid.next(), gH = eqHigh.next(), B = compression.next();
            // Settings are recomputed after every ramp step, so the band thresholds track the
            // compression ramp sample by sample.
            updateBandSettings();
            float band[3][2];
            for (int ch = 0; ch < 2; ++ch)
            {
                const double x = ch == 0 ? left[i] : right[i];
                const double x3 = hist[ch][2];
                hist[ch][2] = hist[ch][1]; hist[ch][1] = hist[ch][0]; hist[ch][0] = x;
                auto& S = s[ch];
                auto& T = t[ch];
                S[0] = (x - S[0]) * aLo + 2.3283064370807974e-10 + S[0];
                for (int k = 1; k < 4; ++k) S[k] = (S[k - 1] - S[k]) * aLo + S[k];
                T[0] = (x - T[0]) * aHi + 2.3283064370807974e-10 + T[0];
                for (int k = 1; k < 4; ++k) T[k] = (T[k - 1] - T[k]) * aHi + T[k];
                // The low band is not delayed, while high is the input three samples back minus
                // the upper lowpass; mid takes the remainder, so the three bands sum exactly to
                // that delayed input.
                const double low = S[3], high = x3 - T[3], mid = x3 - (high + low);
                band[0][ch] = (float) (low * 1.0 * D);
                band[1][ch] = (float) (mid * 1.0 * D);
                band[2][ch] = (float) (high * 1.0 * D);
            }
            for (int u = 0; u < 3; ++u)
                units[u].process (band[u][0], band[u][1]);
            float y[2];
            for (int ch = 0; ch < 2; ++ch)
                y[ch] = (float) ((double) band[1][ch] * (double) 0.9f * gM + (double) gL * band[0][ch] + (double) band[2][ch] * (double) 1.2f * gH) * (1 + B);
            units[3].process (y[0], y[1]);
            left[i] = (1 - 0.5f * B) * y[0] * G;
            right[i] = (1 - 0.5f * B) * y[1] * G;
        }
    }
};
}
