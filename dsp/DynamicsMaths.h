#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/VectorMaths.h"

// Pieces shared by the compressor, the gate and the Finalizer's dynamics units.
//
// The dynamics effects compute a level in dB, a gain change and a gain every sample. Done one
// sample at a time with the maths library that is three or more transcendental calls per
// sample and unit, far too slow for inserts on every strip. They therefore work in chunks: the
// parts that depend only on the current sample (level, dB, gain computer, gain) run four
// samples at a time in the lanes of a VecX4, and only the short recursions (the smoothing of
// the squared gain change, the sidechain filter) run sample by sample. The single-precision
// lane functions stay within a few float ulps of the double-precision library, far below what
// anyone can hear (the tests hold the output against a double-precision reference).
//
// Everything here is allocation-free on the audio thread; LookaheadRing allocates only when it
// is given a delay, from prepare on the message thread.
namespace dynamics
{
// Samples per chunk: the stack arrays of one chunk of every stage stay well inside L1.
constexpr int chunkSize = 64;

// 20 / ln 10 and ln 10 / 20.
constexpr float dbPerNeper = 8.685889638f;
constexpr float nepersPerDb = 0.115129255f;

// One-pole smoothing coefficient for a time constant of t seconds at rate r: 1 at t = 0.
inline float smoothingCoefficient (float rate, float seconds) noexcept
{
    if (seconds == 0.0f)
        return 1.0f;
    const float x = -1.0f / (rate * seconds);
    return (float) (1.0 - std::exp ((double) x));
}

// The static curve of a compressor: the gain change in dB (never positive) for a level in dB,
// with a quadratic knee of width W around the threshold T. Lanes whose linear level is 0 (or
// whose dB value is not a number) give 0.
struct KneeCurve
{
    VecX4 threshold { 0.0f };
    VecX4 halfKnee { 0.0f };
    VecX4 slope { 0.0f };       // 1/ratio - 1
    VecX4 kneeFactor { 0.0f };  // slope / (2 W)

    static KneeCurve make (float thresholdDb, float kneeDb, float slopeValue) noexcept
    {
        KneeCurve k;
        k.threshold = VecX4 (thresholdDb);
        k.halfKnee = VecX4 (kneeDb * 0.5f);
        k.slope = VecX4 (slopeValue);
        k.kneeFactor = VecX4 (slopeValue / (2.0f * kneeDb));
        return k;
    }

    VecX4 gainChange (VecX4 levelDb, VecX4 audible) const noexcept
    {
        const VecX4 over = levelDb - threshold;
        const VecX4 k = over + halfKnee;
        const VecX4 knee = k * k * kneeFactor;
        const VecX4 straight = over * slope;
        const VecX4 inKneeOrAbove = levelDb >= threshold - halfKnee;
        const VecX4 above = levelDb >= threshold + halfKnee;
        return select (above, straight, knee & inKneeOrAbove) & audible;
    }
};

// |x| in dB per lane and the mask of lanes where x is not 0.
inline VecX4 levelDb (VecX4 magnitude, VecX4& audible) noexcept
{
    audible = magnitude > VecX4 (0.0f);
    return logX4 (magnitude) * VecX4 (dbPerNeper);
}

inline VecX4 dbToGain (VecX4 db) noexcept { return expX4 (db * VecX4 (nepersPerDb)); }

// Level and gain in double precision, rounded to float only at the end, for stages whose
// results must agree with the maths library's to the last float bit: the Finalizer's band
// units feed a sum whose sidechain filter takes the difference of nearly equal values, so a
// float-ulp difference in a band's gain would grow into an audible one there. Errors here stay
// near 1e-16, so the float results are the library's own in all but one case in millions.
namespace exact
{
// (float) (20 log10 x) for x[0..n) (n rounded up to a multiple of 4 is read and written),
// x > 0 where it matters;
// lanes with x <= 0 give an unspecified value, which the gain computers mask.
// Values below floor are known to sit under every knee that matters and get -1000 dB without
// a logarithm.
void levelsDb (const float* x, float* db, int n, float floor = 0.0f) noexcept;

// (float) 10^((makeup - sqrt (smoothed)) / 20) for [0..n) (n rounded up to a multiple of 4 is
// read and written).
void gainsFromSmoothed (const float* makeupDb, const float* smoothed, float* gains, int n) noexcept;

// Whether the arrays go four lanes at a time (where the processor allows); returns the previous
// setting. For tests, which compare both forms; not while audio runs.
bool useWideLanes (bool wide) noexcept;

// (float) 10^(db / 20) for one value.
float gainOfDb (float db) noexcept;

// gainOfDb for db[0..n) (n rounded up to a multiple of 4 is read and written).
void gainsOfDb (const float* db, float* gains, int n) noexcept;

// (float) (20 log10 |x|) for one x != 0.
float levelDbOf (float x) noexcept;
} // namespace exact

// One step of the attack/release smoothing of the squared gain change, for a whole chunk: the
// attack coefficient while the new value is above the smoothed one, else the release one.
// squares[] is replaced by the smoothed values. Returns the final smoothed value.
inline float smoothSquares (float* squares, int n, float smoothed, float attack, float release) noexcept
{
    // Both candidates are computed and one is picked, which keeps the comparison off the
    // critical path of the recursion; the arithmetic is (1 - k) e + s k either way.
    const float keepAttack = 1.0f - attack, keepRelease = 1.0f - release;
    for (int i = 0; i < n; ++i)
    {
        const float s = squares[i];
        const float rising = keepAttack * smoothed + s * attack;
        const float falling = keepRelease * smoothed + s * release;
        smoothed = s > smoothed ? rising : falling;
        squares[i] = smoothed;
    }
    return smoothed;
}

// A delay line that lines the audio up with a detector that looks ahead. Writes, then reads
// the sample `delay` steps older; with delay 0 a step returns its input.
class LookaheadRing
{
public:
    explicit LookaheadRing (int capacitySamples) : capacity (capacitySamples) {}

    // Message thread (prepare). Clears the ring unless told to keep its contents, in which case
    // only the read position follows the new delay. The storage is taken the first time a
    // delay above 0 is asked for, so rings that never look ahead cost no memory.
    void setDelay (int samples, bool clear = true)
    {
        delay = samples < 0 ? 0 : (samples > capacity - 1 ? capacity - 1 : samples);
        if (delay > 0 && (int) buffer.size() != capacity)
            buffer.assign ((size_t) capacity, 0.0f);
        else if (clear)
            std::fill (buffer.begin(), buffer.end(), 0.0f);
        if (clear)
            writeIndex = capacity - 1;
        readIndex = writeIndex - delay;
        if (readIndex < 0)
            readIndex += capacity;
    }

    int getDelay() const noexcept { return delay; }

    // Audio thread.
    float step (float x) noexcept
    {
        if (delay == 0)
            return x;
        buffer[(size_t) writeIndex] = x;
        const float y = buffer[(size_t) readIndex];
        writeIndex = writeIndex + 1 == capacity ? 0 : writeIndex + 1;
        readIndex = readIndex + 1 == capacity ? 0 : readIndex + 1;
        return y;
    }

    // Runs a whole chunk in place.
    void process (float* samples, int n) noexcept
    {
        if (delay == 0)
            return;
        for (int i = 0; i < n; ++i)
            samples[i] = step (samples[i]);
    }

private:
    int capacity;
    int delay = 0;
    std::vector<float> buffer;
    int writeIndex = 0;
    int readIndex = 0;
};

// A meter that the audio thread moves once per block and the editor's timer reads and resets.
// A reset that lands between the audio thread's read and write is lost for one block, which a
// meter can afford; nothing here waits.
class MeterValue
{
public:
    explicit MeterValue (float restValue) noexcept : rest (restValue), value (restValue) {}

    // Audio thread.
    void raiseTo (float v) noexcept
    {
        if (v > value.load (std::memory_order_relaxed))
            value.store (v, std::memory_order_relaxed);
    }

    void lowerTo (float v) noexcept
    {
        if (v < value.load (std::memory_order_relaxed))
            value.store (v, std::memory_order_relaxed);
    }

    // Message thread.
    float readAndReset() noexcept { return value.exchange (rest, std::memory_order_relaxed); }
    void reset() noexcept { value.store (rest, std::memory_order_relaxed); }
    float get() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    const float rest;
    std::atomic<float> value;
};

// The largest value and the largest magnitude of a run of samples (and start), for the meters.
inline float largestLane (VecX4 v, float start) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
        start = v[lane] > start ? v[lane] : start;
    return start;
}

inline float maxValue (const float* x, int n, float start) noexcept
{
    VecX4 m (start);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        m = max (m, VecX4::load (x + i));
    start = largestLane (m, start);
    for (; i < n; ++i)
        start = x[i] > start ? x[i] : start;
    return start;
}

inline float maxMagnitude (const float* x, int n, float start) noexcept
{
    VecX4 m (start);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        m = max (m, absX4 (VecX4::load (x + i)));
    start = largestLane (m, start);
    for (; i < n; ++i)
    {
        const float a = std::abs (x[i]);
        start = a > start ? a : start;
    }
    return start;
}
} // namespace dynamics
