#pragma once

#include <array>
#include <atomic>

#include "dsp/Biquad.h"
#include "dsp/RampedValueX4.h"

// The signal path of the four-band EQ insert: low shelf, two peaks and a high shelf in the four
// lanes of one BiquadX4 per channel, run in series through a lane pipeline.
//
// Lane layout: lane 0 low shelf, 1 peak 1, 2 peak 2, 3 high shelf, in the filters and in the
// three parameter ramps alike. Each sample enters the pipeline at lane 3 (high shelf) and moves
// one lane down per sample, through peak 2 and peak 1, leaving from lane 0 (low shelf): four
// sections in series for the cost of one 4-lane step, at a latency of 3 samples.
//
// Parameters arrive as the 12 normalised host values in row order (frequency, gain, Q per band),
// read once per block; frequency, gain and Q glide linearly across each block and the four
// bands are redesigned every sample while they do. When nothing glides the block reuses one
// design.
//
// Threads: prepare and process on the audio thread (or with processing suspended);
// getMagnitudeAt on the message thread, lock-free: the display reads a copy of the coefficients
// that process publishes once per block.
class FourBandEq
{
public:
    static constexpr int numParameters = 12;
    using Parameters = std::array<float, numParameters>;

    // The filters' own mapping of the normalised values. Frequency 40 + 14960 (v + 0.0001)^4 Hz,
    // gain 48 v - 24 dB (twice the range the host rows display), Q 0.2 + 4 (v + 0.0001)^2.
    // Frequencies stay below 0.45 fs: past Nyquist the designs turn unstable, which only a host
    // running below 33 kHz could reach.
    struct BandValues
    {
        VecX4 frequency, gain, q;
    };
    static BandValues map (const Parameters& normalised, float sampleRate) noexcept;

    // Clears the filters and puts the ramps on the given values without a glide.
    void prepare (double sampleRate, const Parameters& normalised) noexcept;

    // Snaps the ramps to the given values (a loaded state) without touching the filters.
    void snapTo (const Parameters& normalised) noexcept;

    // Processes n samples of both channels in place, gliding to the given values by the last one.
    // A block of 0 samples changes nothing.
    void process (int n, float* left, float* right, const Parameters& normalised) noexcept;

    // Linear magnitude of the whole EQ at a frequency (the product of the four bands), from the
    // coefficients of the last processed block; 0 before the first block. Message thread.
    float getMagnitudeAt (float frequency) const noexcept;
    // Changes whenever the response getMagnitudeAt describes may have changed (new coefficients
    // published, or a new sample rate): a display redraws only then. Message thread.
    uint32_t getResponseVersion() const noexcept { return responseVersion.load (std::memory_order_acquire); }

    float getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

private:
    void publishCoefficients() noexcept;

    RampedValueX4 frequency, gain, q;
    BiquadX4 leftFilter, rightFilter;
    VecX4 leftPipeline, rightPipeline;
    std::atomic<float> sampleRate { 44100.0f };
    std::array<std::atomic<float>, 20> displayCoefficients {};
    // Raised after the coefficients or the rate change, so that a reader who sees the new
    // version also reads the new coefficients.
    std::atomic<uint32_t> responseVersion { 0 };
};
