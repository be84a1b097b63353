#pragma once

#include <array>

#include "dsp/DynamicsMaths.h"
#include "dsp/RampedValue.h"

// One compressor-limiter of the Finalizer: a sidechain high-pass on the mean magnitude of the
// two channels, a soft-knee gain computer with automatic makeup, attack/release smoothing of
// the squared gain change, then a per-channel brickwall limiter with a 3 dB knee at 0 dBFS.
// Lookahead rings line the audio up with the detector when a lookahead is configured.
//
// Threads: configure and setSampleRate from the owner's construction or prepare; the rest on
// the audio thread.
class DynamicsUnit
{
public:
    static constexpr int ringCapacity = 10000;

    DynamicsUnit() = default;

    void configure (int rate, float lookaheadSeconds, float advanceSeconds, float sidechainHz,
                    float ratio, float thresholdDb, float kneeDb, float attackSeconds,
                    float releaseSeconds, float makeupDb, float limiterKneeDb);

    // Keeps the rings' contents; recomputes delays and coefficients for the new rate.
    void setSampleRate (int rate);

    // Audio thread: recomputes a coefficient only when its time changed.
    void setTimes (float attackSeconds, float releaseSeconds) noexcept;

    void setRatio (float r) noexcept { ratio = r; updateMakeup(); }
    void setThreshold (float t) noexcept { threshold = t; updateMakeup(); }
    float getRatio() const noexcept { return ratio; }
    float getThreshold() const noexcept { return threshold; }
    float getMakeup() const noexcept { return makeupDb; }

    // The curve for the gain computer, row by row of a chunk: threshold, slope (1/ratio - 1)
    // and makeup in dB for every sample.
    struct ChunkSettings
    {
        const float* threshold;
        const float* slope;
        const float* makeup;
    };

    // Runs n <= dynamics::chunkSize samples in place. The arrays are read (and written) up to n
    // rounded up to a multiple of 4, so they need that many valid floats. With exactMaths the
    // levels and gains are computed in double and agree with the maths library's to the float
    // bit; without, single-precision lane maths within a few float ulps.
    template <bool exactMaths>
    void processChunk (float* left, float* right, int n, ChunkSettings settings) noexcept
    {
        DynamicsUnit* self[1] = { this };
        float* l[1] = { left };
        float* r[1] = { right };
        processChunks<1, exactMaths> (self, l, r, n, &settings);
    }

    // processChunk for several independent units at once: their sample-by-sample recursions
    // (sidechain filter, smoothing) run interleaved, so the processor overlaps their latencies.
    template <int numUnits, bool exactMaths>
    static void processChunks (DynamicsUnit* const* units, float* const* left, float* const* right,
                               int n, const ChunkSettings* settings) noexcept;

    bool isEnabled() const noexcept { return ! disabled; }

private:
    void applyRate (int rate, bool clearRings);
    void designSidechain() noexcept;
    void updateMakeup() noexcept;
    void levelsOf (const float* left, const float* right, float* level, int n) noexcept;
    void gainChanges (float* level, int n, ChunkSettings settings, bool exactMaths) const noexcept;
    void applyGains (const float* smoothedSquares, float* left, float* right, int n, ChunkSettings settings, bool exactMaths) noexcept;
    void applyLimiter (float* samples, int n) const noexcept;
    void applyLimiterExactly (float* samples, int n) const noexcept;

    bool disabled = true;
    int sampleRate = 44100;
    int lookaheadSamples = 0, advanceSamples = 0;
    float lookaheadTime = 0.0f, advanceTime = 0.0f;
    dynamics::LookaheadRing detectorRing { ringCapacity }, leftRing { ringCapacity }, rightRing { ringCapacity };

    float makeupDb = 0.0f;
    bool autoMakeup = true;
    bool sidechainOn = true;
    float sidechainHz = 20.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, minusA1 = 0.0f, minusA2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    float ratio = 1.0f, threshold = 0.0f, knee = 1.0f;
    float attackTime = 0.0f, releaseTime = 0.0f;
    float attackCoefficient = 1.0f, releaseCoefficient = 1.0f;
    float smoothed = 0.0f;

    dynamics::KneeCurve limiter;
    float limiterKnee = 3.0f, limiterSlope = -1.0f;
};

// The Finalizer's signal path: each channel is split into low, mid and high bands by two
// four-stage one-pole cascades (corners 1698 Hz and 3510 Hz, in double precision), every band
// is driven by a common drive gain and compressed by its own DynamicsUnit, the bands are
// recombined with fixed weights and three EQ gains, and the sum passes through a master unit.
// One compression amount (0..0.6) moves all four units' thresholds and ratios together,
// sample by sample while it glides.
//
// Threads: construction and setSampleRate on the message thread (prepare); process and the
// ramps on the audio thread.
class VQTuberon
{
public:
    enum Unit { lowUnit, midUnit, highUnit, masterUnit, numUnits };

    explicit VQTuberon (float sampleRate);

    // Re-initialises (filters cleared, units retimed) only when the rate moves by more than
    // 1 Hz; returns whether it did.
    bool setSampleRate (float rate);

    // n samples; in place allowed. A null right input is silence, a null right output skipped.
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept;

    // The four units' thresholds and ratios from the compression ramp's current value.
    void updateBandSettings() noexcept;

    // Threshold (dB) and ratio of unit u for compression amount b.
    static void bandSettings (int u, float b, float& thresholdDb, float& ratio) noexcept;

    const DynamicsUnit& getUnit (int u) const noexcept { return units[(size_t) u]; }

    RampedValue eqLow { 0.8f }, eqMid { 0.8f }, eqHigh { 0.8f }, drive { 0.35f }, output { 1.0f }, compression { 1.0f };
    float attackTimeFactor = 1.0f;

    // One channel's three-band split: low = four one-poles at 1698 Hz, high = the input three
    // samples back minus four one-poles at 3510 Hz, mid = what is left, so that the bands
    // always sum to the input three samples back.
    struct Crossover
    {
        double aLow = 0.0, aHigh = 0.0;
        double low[4] {}, high[4] {};
        double history[3] {};
        void setRate (int rate) noexcept;
        void clear() noexcept;
        void split (double x, double& lowBand, double& midBand, double& highBand) noexcept;
    };

private:
    static constexpr int padded = dynamics::chunkSize + 4;

    void fillBandSettings (int from, int to, const float* amounts) noexcept;
    void splitIntoBands (const float* inLeft, const float* inRight, const float* driveGain, int k) noexcept;
    void mixBands (const float* lowGain, const float* midGain, const float* highGain, const float* amount, int k) noexcept;
    static void scaleOutput (const float* in, const float* amount, const float* gain, float* out, int k) noexcept;

    float sampleRate = 44100.0f;
    std::array<Crossover, 2> crossovers;
    std::array<DynamicsUnit, numUnits> units;

    // Band settings per sample of the chunk; while the compression holds still they stay
    // filled for settingsAmount and are not recomputed.
    alignas (16) float thresholds[numUnits][padded] {};
    alignas (16) float slopes[numUnits][padded] {};
    alignas (16) float makeups[numUnits][padded] {};
    bool settingsSteady = false;
    float settingsAmount = 0.0f;

    // Chunk signals: the three bands (left, right) and the sum.
    alignas (16) float bands[3][2][padded] {};
    alignas (16) float sum[2][padded] {};
};
