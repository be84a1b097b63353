/*
 * Runs the four-band EQ: each block maps the 12 normalised values to per-lane frequency, linear
 * gain and Q, glides three ramps toward them and filters both channels through the lane pipeline.
 * After each block the left filter's coefficients are copied into atomics and the version is
 * raised, which is how getMagnitudeAt on the message thread sees the response without locks.
 * prepare sets the rate, clears filters and pipelines and places the ramps, so it comes before
 * process.
 */
#include "dsp/FourBandEq.h"

#include <cstring>

namespace
{
// The raw bit pattern, copied with memcpy, so comparisons are exact and +0 and -0 differ.
uint32_t bitsOf (float x) noexcept
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof (u));
    return u;
}
}

FourBandEq::BandValues FourBandEq::map (const Parameters& v, float rate) noexcept
{
    // NaN lanes end at 0: min keeps its second operand and max its first when one is NaN.
    const auto lanes = [&v] (int first)
    {
        // Lane k takes row first + 3k, i.e. band k's frequency (first 0), gain (1) or Q (2),
        // clamped to 0..1.
        const VecX4 x (v[(size_t) first], v[(size_t) first + 3], v[(size_t) first + 6], v[(size_t) first + 9]);
        return max (min (VecX4 (1.0f), x), VecX4 (0.0f));
    };
    const VecX4 logF = logX4 (lanes (0) + VecX4 (0.0001f));
    const VecX4 logQ = logX4 (lanes (2) + VecX4 (0.0001f));
    // Example at v = 0.5: frequency 40 + 14960 * 0.5001^4 ≈ 976 Hz, gain 0 dB = 1.0, Q 0.2 + 4 *
    // 0.5001^2 ≈ 1.2; the powers are computed as exp (n log x).
    return { min (VecX4 (40.0f) + VecX4 (14960.0f) * expX4 (VecX4 (4.0f) * logF), VecX4 (0.45f * rate)),
             decibelsToGainX4 (VecX4 (48.0f) * lanes (1) - VecX4 (24.0f)),
             VecX4 (0.2f) + VecX4 (4.0f) * expX4 (VecX4 (2.0f) * logQ) };
}

void FourBandEq::prepare (double rate, const Parameters& normalised) noexcept
{
    sampleRate.store ((float) rate, std::memory_order_relaxed);
    // A new rate changes getMagnitudeAt's result even with unchanged coefficients, so the version
    // is raised here too.
    responseVersion.fetch_add (1, std::memory_order_release);
    leftFilter.reset();
    rightFilter.reset();
    leftPipeline = rightPipeline = VecX4 (0.0f);
    snapTo (normalised);
}

void FourBandEq::snapTo (const Parameters& normalised) noexcept
{
    const auto values = map (normalised, getSampleRate());
    frequency.reset (values.frequency);
    gain.reset (values.gain);
    q.reset (values.q);
    frequency.length = gain.length = q.length = 256;
}

void FourBandEq::process (int n, float* left, float* right, const Parameters& normalised) noexcept
{
    if (n < 1)
        return;

    const auto values = map (normalised, getSampleRate());
    frequency.setTarget (values.frequency, n);
    gain.setTarget (values.gain, n);
    q.setTarget (values.q, n);

    const VecX4 fs (sampleRate.load (std::memory_order_relaxed));
    const VecX4 zero (0.0f);
    // Each comparison is an all-bits lane mask, ANDed with 1.0 to give 1 or 0; the sum is 4 only
    // when every lane of all three ramps has a zero step.
    const bool steady = sumLanes (VecX4 (1.0f) & (frequency.step == zero) & (gain.step == zero) & (q.step == zero)) == 4.0f;

    if (steady)
    {
        frequency.jump();
        gain.jump();
        q.jump();
        const auto c = BiquadX4::designFourBand (fs, frequency.current, q.current, gain.current);
        leftFilter.setCoefficients (c);
        rightFilter.setCoefficients (c);
        for (int i = 0; i < n; ++i)
        {
            leftPipeline = leftFilter.process (shiftDownInsert (leftPipeline, left[i]));
            rightPipeline = rightFilter.process (shiftDownInsert (rightPipeline, right[i]));
            // Lane 0 now holds the sample that entered three samples earlier and has passed all
            // four sections.
            left[i] = leftPipeline[0];
            right[i] = rightPipeline[0];
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const VecX4 f = frequency.next(), g = gain.next(), qq = q.next();
            const auto c = BiquadX4::designFourBand (fs, f, qq, g);
            leftFilter.setCoefficients (c);
            rightFilter.setCoefficients (c);
            leftPipeline = leftFilter.process (shiftDownInsert (leftPipeline, left[i]));
            rightPipeline = rightFilter.process (shiftDownInsert (rightPipeline, right[i]));
            left[i] = leftPipeline[0];
            right[i] = rightPipeline[0];
        }
    }
    // Only the left filter is read when publishing; both filters are always given the same
    // coefficients.
    publishCoefficients();
}

void FourBandEq::publishCoefficients() noexcept
{
    const auto& c = leftFilter.coeffs;
    const VecX4* sets[5] = { &c.b0, &c.b1, &c.b2, &c.a1, &c.a2 };
    bool changed = false;
    for (size_t s = 0; s < 5; ++s)
        for (size_t k = 0; k < 4; ++k)
        {
            // Layout s * 4 + k: coefficient set s (b0, b1, b2, a1, a2) and lane k, the order
            // getMagnitudeAt reloads them in.
            auto& shown = displayCoefficients[s * 4 + k];
            const auto value = sets[s]->data()[k];
            // Compared by bits: a NaN coefficient counts as unchanged only when it stays the same NaN.
            if (bitsOf (shown.load (std::memory_order_relaxed)) != bitsOf (value))
            {
                shown.store (value, std::memory_order_relaxed);
                changed = true;
            }
        }
    // The release increment after the relaxed stores lets a reader that acquires the new version
    // also read these coefficients.
    if (changed)
        responseVersion.fetch_add (1, std::memory_order_release);
}

float FourBandEq::getMagnitudeAt (float f) const noexcept
{
    float lanes[20];
    for (size_t i = 0; i < 20; ++i)
        lanes[i] = displayCoefficients[i].load (std::memory_order_relaxed);
    const BiquadX4::Coefficients c { VecX4::load (lanes), VecX4::load (lanes + 4), VecX4::load (lanes + 8),
                                     VecX4::load (lanes + 12), VecX4::load (lanes + 16) };
    const VecX4 m = BiquadX4::magnitudeAt (c, VecX4 (f), VecX4 (getSampleRate()));
    // The sections run in series, so the overall magnitude is the product of the four lane
    // magnitudes.
    return m[0] * m[1] * m[2] * m[3];
}
