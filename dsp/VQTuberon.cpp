/*
 * Implements the VQTuberon core, a three-band compressor followed by a master compressor and
 * limiter, together with the DynamicsUnit that computes each stage's gains. VQTuberon::process
 * works in chunks of dynamics::chunkSize samples. For each chunk it fills per-sample ramp values
 * and derives per-sample thresholds, slopes and makeups from the compression amount. It then
 * splits both channels into three bands in double precision, scaled by the drive, and runs the
 * three band units side by side. Finally it mixes the bands with the EQ gains, passes the mix
 * through the master unit and scales it to the output. Each DynamicsUnit keeps its sidechain
 * filter, smoother and delay rings across chunks.
 */
#include "dsp/VQTuberon.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <juce_core/juce_core.h>

namespace
{
constexpr double pi = 3.14159265358979323846;
// Corners of the two four-stage one-pole cascades that separate the low, mid and high bands.
constexpr double lowCorner = 1698.0, highCorner = 3510.0;
// Keeps the cascades out of denormals on silence.
constexpr double antiDenormal = 2.3283064370807974e-10;

// Per unit: the sidechain high-pass corner in Hz, the knee width in dB, and the attack and release
// times in seconds.
struct UnitSetup
{
    float sidechainHz, kneeDb, attack, release;
};

// low, mid, high, master
constexpr UnitSetup unitSetups[VQTuberon::numUnits] = {
    { 34.4f, 8.4f, 0.018206645f, 0.12016386f },
    { 84.8f, 10.4f, 0.006372326f, 0.12562585f },
    { 20.0f, 7.4f, 9.103323e-5f, 0.106508866f },
    { 20.0f, 10.0f, 0.008192991f, 0.0873919f },
};

// The limiter's knee width around its 0 dB threshold, so the curve bends from -1.5 dB to +1.5 dB.
constexpr float limiterKnee = 3.0f;

// How one compression amount b sets a unit's threshold and ratio: with c = 1 - b,
// threshold = ((s c - o) + o) 48 - 48 dB and ratio = (base - scale c) 19 + 1, in float with the
// additions exactly in this order. One body for a sample and for four.
struct BandCurve
{
    float thresholdScale, thresholdOffset, ratioBase, ratioScale;
};

constexpr BandCurve bandCurves[VQTuberon::numUnits] = {
    { 0.86f, 0.17f, 0.82f, 0.68f },
    { 0.84f, 0.21f, 0.88f, 0.78f },
    { 0.84f, 0.45f, 0.27f, 0.14000002f },
    { 0.89f, 0.62f, 1.0f, 0.87f },
};

// A unit's curve with its constants spread over V's lanes once, for a run of amounts.
template <typename V>
struct BandCurveOf
{
    V thresholdScale, thresholdOffset, ratioBase, ratioScale;

    explicit BandCurveOf (int u) noexcept
        : thresholdScale (bandCurves[u].thresholdScale), thresholdOffset (bandCurves[u].thresholdOffset),
          ratioBase (bandCurves[u].ratioBase), ratioScale (bandCurves[u].ratioScale)
    {
    }

    void at (V b, V& thresholdDb, V& ratio) const noexcept
    {
        const V c = V (1.0f) - b;
        thresholdDb = ((thresholdScale * c - thresholdOffset) + thresholdOffset) * V (48.0f) - V (48.0f);
        ratio = (ratioBase - ratioScale * c) * V (19.0f) + V (1.0f);
    }
};

template <typename V>
void bandCurveAt (int u, V b, V& thresholdDb, V& ratio) noexcept
{
    // Builds the spread constants for this one call; fillBandSettings builds them once per unit
    // instead.
    BandCurveOf<V> (u).at (b, thresholdDb, ratio);
}

// n successive values of a ramp; a ramp at rest fills without stepping.
void fillFromRamp (RampedValue& ramp, float* out, int n) noexcept
{
    // Exactly what n calls of next() give: the steps left, then the target.
    const int steps = std::min (n, (int) ramp.stepsLeft);
    // Example: current 0, step 0.25, two steps left, target 0.5, n 5. The output becomes 0.25,
    // 0.5, 0.5, 0.5, 0.5 and no steps are left.
    float current = ramp.current;
    for (int i = 0; i < steps; ++i)
    {
        current += ramp.step;
        out[i] = current;
    }
    ramp.current = current;
    ramp.stepsLeft -= steps;
    // Once the ramp has arrived, the rest of the chunk holds the stored target rather than the
    // accumulated current value.
    int i = steps;
    const VecX4 target (ramp.target);
    for (; i + 4 <= n; i += 4)
        target.store (out + i);
    for (; i < n; ++i)
        out[i] = ramp.target;
}

int clampDelay (double samples, int high)
{
    // Clamps to 0..high before truncating, so a negative or oversized delay stays inside the ring;
    // the callers round up first.
    return (int) juce::jlimit (0.0, (double) high, samples);
}
}

//==============================================================================
void DynamicsUnit::configure (int rate, float lookaheadSeconds, float advanceSeconds, float cornerHz,
                              float newRatio, float thresholdDb, float kneeDb, float attackSeconds,
                              float releaseSeconds, float initialMakeupDb, float limiterKneeDb)
{
    lookaheadTime = lookaheadSeconds;
    advanceTime = advanceSeconds;
    // The sidechain corner is held to 20..600 Hz whatever the caller passes.
    sidechainHz = juce::jlimit (20.0f, 600.0f, cornerHz);
    attackTime = attackSeconds;
    releaseTime = releaseSeconds;
    // Clears the rings, because configure starts the unit from scratch; the filter and smoother
    // states are zeroed just after.
    applyRate (rate, true);
    smoothed = 0.0f;
    x1 = x2 = y1 = y2 = 0.0f;
    ratio = newRatio;
    threshold = thresholdDb;
    knee = kneeDb;
    makeupDb = initialMakeupDb;
    autoMakeup = true;
    // With autoMakeup on, this overwrites initialMakeupDb using the ratio and threshold just set.
    updateMakeup();
    sidechainOn = true;
    // Ratio "infinity": the largest float, whose slope 1/ratio - 1 is -1 in float.
    limiterKnee = limiterKneeDb;
    limiterSlope = 1.0f / FLT_MAX - 1.0f;
    limiter = dynamics::KneeCurve::make (0.0f, limiterKneeDb, limiterSlope);
    disabled = false;
}

void DynamicsUnit::setSampleRate (int rate)
{
    applyRate (rate, false);
}

// Delays and coefficients from the stored times; configure clears the rings, a rate change
// keeps their contents.
void DynamicsUnit::applyRate (int rate, bool clearRings)
{
    sampleRate = rate;
    // Times round up to whole samples: 1 ms at 48000 Hz is 48 samples. The lookahead fits the ring
    // and the advance never exceeds the lookahead, so the detector's delay is never negative.
    lookaheadSamples = clampDelay (std::ceil ((double) rate * lookaheadTime), ringCapacity - 1);
    advanceSamples = clampDelay (std::ceil ((double) rate * advanceTime), lookaheadSamples);
    // The detector levels are delayed by advanceSamples less than the audio, so gain changes act
    // that many samples ahead of the audio they scale.
    detectorRing.setDelay (lookaheadSamples - advanceSamples, clearRings);
    leftRing.setDelay (lookaheadSamples, clearRings);
    rightRing.setDelay (lookaheadSamples, clearRings);
    designSidechain();
    attackCoefficient = dynamics::smoothingCoefficient ((float) sampleRate, attackTime);
    releaseCoefficient = dynamics::smoothingCoefficient ((float) sampleRate, releaseTime);
}

void DynamicsUnit::setTimes (float attackSeconds, float releaseSeconds) noexcept
{
    // Each coefficient is recomputed only when its time changed, since VQTuberon::process calls
    // this every block.
    if (attackSeconds != attackTime)
    {
        attackTime = attackSeconds;
        attackCoefficient = dynamics::smoothingCoefficient ((float) sampleRate, attackTime);
    }
    if (releaseSeconds != releaseTime)
    {
        releaseTime = releaseSeconds;
        releaseCoefficient = dynamics::smoothingCoefficient ((float) sampleRate, releaseTime);
    }
}

void DynamicsUnit::updateMakeup() noexcept
{
    if (autoMakeup)
        makeupDb = (1.0f / ratio - 1.0f) * (threshold * 0.5f);
}

// Butterworth high-pass, one biquad, by the bilinear transform.
void DynamicsUnit::designSidechain() noexcept
{
    // Prewarped k = tan(pi f / fs); the numerator 1, -2, 1 over the normalising sum e makes it a
    // high-pass.
    const double k = std::tan ((1.0 / sampleRate) * (2.0 * pi * sidechainHz) * 0.5);
    const double root2 = std::sqrt (2.0);
    const float e = (float) (1.0 + root2 * k + k * k);
    // b0 and b2 share 1/e and b1 is -2/e. The feedback terms are stored negated, so the filter
    // loop only adds.
    b0 = b2 = 1.0f / e;
    b1 = -2.0f / e;
    // In double up to the final rounding: at corners this low the poles sit close to 1, and a
    // rounding step more in a coefficient moves the detector's level audibly far.
    minusA1 = (float) (-2.0 * (k * k - 1.0) / e);
    minusA2 = (float) (-(1.0 - root2 * k + k * k) / e);
}

void DynamicsUnit::levelsOf (const float* left, const float* right, float* level, int n) noexcept
{
    const int whole = n & ~3;
    // The stereo level is the mean of both channels' magnitudes, computed four at a time, with the
    // leftover samples done singly.
    for (int i = 0; i < whole; i += 4)
        ((absX4 (VecX4::load (left + i)) + absX4 (VecX4::load (right + i))) * VecX4 (0.5f)).store (level + i);
    for (int i = whole; i < n; ++i)
        level[i] = (std::abs (left[i]) + std::abs (right[i])) * 0.5f;
    // Four zeros past n, because later loops run in whole groups of four and must see silence
    // there.
    for (int i = n; i < n + 4; ++i)
        level[i] = 0.0f;
    // Delays the levels by the detector ring's delay, which is the lookahead minus the advance.
    detectorRing.process (level, n);
}

// Replaces the sidechain levels by the squared gain changes.
void DynamicsUnit::gainChanges (float* level, int n, ChunkSettings settings, bool exactMaths) const noexcept
{
    // Four spare floats, because the loops run n up to the next multiple of four.
    alignas (16) float db[dynamics::chunkSize + 4];
    for (int i = 0; i < n; i += 4)
        absX4 (VecX4::load (level + i)).store (level + i);
    if (exactMaths)
    {
        // Below the lowest knee edge of the chunk (with a margin far above any rounding) the
        // gain change is 0 whatever the exact level: those levels need no logarithm.
        const int whole = n & ~3;
        // Starts from the first threshold, so a chunk with fewer than four samples still gets an
        // edge.
        float lowestEdge = settings.threshold[0];
        if (whole > 0)
        {
            VecX4 lowest = VecX4::load (settings.threshold);
            for (int i = 4; i < whole; i += 4)
                lowest = min (lowest, VecX4::load (settings.threshold + i));
            for (int lane = 0; lane < 4; ++lane)
                lowestEdge = std::min (lowestEdge, lowest[lane]);
        }
        for (int i = whole; i < n; ++i)
            lowestEdge = std::min (lowestEdge, settings.threshold[i]);
        lowestEdge -= knee * 0.5f;
        // The 0.01 dB margin keeps levels lying right at the edge above the floor.
        const auto floor = dynamics::exact::gainOfDb (lowestEdge - 0.01f);
        dynamics::exact::levelsDb (level, db, n, floor);
    }
    else
    {
        for (int i = 0; i < n; i += 4)
        {
            VecX4 audible;
            dynamics::levelDb (VecX4::load (level + i), audible).store (db + i);
        }
    }

    // The soft-knee curve in the order of operations the unit has always used, so that the
    // exact path rounds like the library-based one.
    const VecX4 halfKnee (knee * 0.5f), twoKnee (2.0f * knee);
    for (int i = 0; i < n; i += 4)
    {
        const VecX4 l = VecX4::load (db + i);
        const VecX4 t = VecX4::load (settings.threshold + i);
        const VecX4 slope = VecX4::load (settings.slope + i);
        const VecX4 a = (halfKnee + l) - t;
        const VecX4 kneeChange = a * a * slope / twoKnee;
        const VecX4 straight = (l - t) * slope;
        const VecX4 audible = VecX4::load (level + i) > VecX4 (0.0f);
        // Above the knee this is the straight line, inside it the quadratic, below it 0, and
        // inaudible lanes also get 0. Example with knee 8.4 dB, threshold -20 dB and slope -0.75:
        // a level of -10 dB gives -7.5 dB, and a level of -20 dB gives 4.2 * 4.2 * -0.75 / 16.8 =
        // -0.7875 dB.
        const VecX4 c = select (l >= halfKnee + t, straight, kneeChange & (l >= t - halfKnee)) & audible;
        (c * c).store (level + i);
    }
}

void DynamicsUnit::applyGains (const float* smoothedSquares, float* left, float* right, int n,
                               ChunkSettings settings, bool exactMaths) noexcept
{
    // The audio passes through the lookahead rings here, so it lines up with gains made from the
    // advanced detector.
    leftRing.process (left, n);
    rightRing.process (right, n);

    alignas (16) float gains[dynamics::chunkSize + 4];
    if (exactMaths)
    {
        dynamics::exact::gainsFromSmoothed (settings.makeup, smoothedSquares, gains, n);
    }
    else
    {
        for (int i = 0; i < n; i += 4)
            dynamics::dbToGain (VecX4::load (settings.makeup + i) - sqrtX4 (VecX4::load (smoothedSquares + i))).store (gains + i);
    }

    // Whole vectors up to n rounded up: the lanes past n are scratch, but they must not count
    // towards the peak.
    VecX4 peaks (0.0f);
    for (int i = 0; i < n; i += 4)
    {
        const VecX4 g = VecX4::load (gains + i);
        const VecX4 yL = g * VecX4::load (left + i);
        const VecX4 yR = g * VecX4::load (right + i);
        yL.store (left + i);
        yR.store (right + i);
        if (i + 4 <= n)
            peaks = max (peaks, max (absX4 (yL), absX4 (yR)));
    }
    float peak = 0.0f;
    for (int lane = 0; lane < 4; ++lane)
        peak = std::max (peak, peaks[lane]);
    // The tail samples were already scaled in place, so they are read back from the buffers.
    for (int i = n & ~3; i < n; ++i)
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));

    // The limiter leaves everything below -1.5 dBFS alone; 0.84 is a little below that.
    if (peak >= 0.84f)
    {
        if (exactMaths)
        {
            applyLimiterExactly (right, n);
            applyLimiterExactly (left, n);
        }
        else
        {
            applyLimiter (right, n);
            applyLimiter (left, n);
        }
    }
}

template <int numUnits, bool exactMaths>
void DynamicsUnit::processChunks (DynamicsUnit* const* units, float* const* left, float* const* right,
                                  int n, const ChunkSettings* settings) noexcept
{
    constexpr auto count = static_cast<size_t> (numUnits);
    // One padded row per unit, reused in turn for the levels, the squared changes and the smoothed
    // squares.
    alignas (16) float level[count][dynamics::chunkSize + 4];
    for (size_t u = 0; u < count; ++u)
        units[u]->levelsOf (left[u], right[u], level[u], n);

    // Sidechain high-passes, one recursion per unit, side by side.
    {
        // The filter states are copied to locals for the chunk and written back after it.
        float x1s[count], x2s[count], y1s[count], y2s[count];
        for (size_t u = 0; u < count; ++u)
        {
            x1s[u] = units[u]->x1; x2s[u] = units[u]->x2; y1s[u] = units[u]->y1; y2s[u] = units[u]->y2;
        }
        for (int i = 0; i < n; ++i)
        {
            // Unrolled, so that the units' filter states stay in registers from sample to sample.
#pragma GCC unroll 4
            for (size_t u = 0; u < count; ++u)
            {
                const DynamicsUnit& unit = *units[u];
                // A unit whose sidechain is off keeps the raw level, and its filter state is left
                // as it was.
                if (! unit.sidechainOn)
                    continue;
                const float x = level[u][i];
                const float y = unit.b0 * x + unit.b1 * x1s[u] + unit.b2 * x2s[u] + unit.minusA1 * y1s[u] + unit.minusA2 * y2s[u];
                x2s[u] = x1s[u];
                x1s[u] = x;
                y2s[u] = y1s[u];
                y1s[u] = y;
                level[u][i] = y;
            }
        }
        for (size_t u = 0; u < count; ++u)
        {
            units[u]->x1 = x1s[u]; units[u]->x2 = x2s[u]; units[u]->y1 = y1s[u]; units[u]->y2 = y2s[u];
        }
    }

    for (size_t u = 0; u < count; ++u)
        units[u]->gainChanges (level[u], n, settings[u], exactMaths);

    // Attack/release smoothing, side by side; (1 - k) e + s k with k picked by s > e.
    {
        // Each unit's smoothed square, its coefficients and their complements, held in locals for
        // the chunk.
        float e[count], attack[count], keepAttack[count], release[count], keepRelease[count];
        for (size_t u = 0; u < count; ++u)
        {
            e[u] = units[u]->smoothed;
            attack[u] = units[u]->attackCoefficient;
            release[u] = units[u]->releaseCoefficient;
            keepAttack[u] = 1.0f - attack[u];
            keepRelease[u] = 1.0f - release[u];
        }
        for (int i = 0; i < n; ++i)
        {
#pragma GCC unroll 4
            for (size_t u = 0; u < count; ++u)
            {
                const float sq = level[u][i];
                const float rising = keepAttack[u] * e[u] + sq * attack[u];
                const float falling = keepRelease[u] * e[u] + sq * release[u];
                // Rising squares use the attack coefficient and falling ones the release
                // coefficient. With k = 0.01, e = 0 and a square of 100, e becomes 1.
                e[u] = sq > e[u] ? rising : falling;
                level[u][i] = e[u];
            }
        }
        for (size_t u = 0; u < count; ++u)
            units[u]->smoothed = e[u];
    }

    for (size_t u = 0; u < count; ++u)
        units[u]->applyGains (level[u], left[u], right[u], n, settings[u], exactMaths);
}

// Instantiations for one unit with either kind of maths, and for three units with exact maths.
template void DynamicsUnit::processChunks<1, true> (DynamicsUnit* const*, float* const*, float* const*, int, const ChunkSettings*) noexcept;
template void DynamicsUnit::processChunks<1, false> (DynamicsUnit* const*, float* const*, float* const*, int, const ChunkSettings*) noexcept;
template void DynamicsUnit::processChunks<3, true> (DynamicsUnit* const*, float* const*, float* const*, int, const ChunkSettings*) noexcept;

void DynamicsUnit::applyLimiter (float* samples, int n) const noexcept
{
    for (int i = 0; i < n; i += 4)
    {
        const VecX4 y = VecX4::load (samples + i);
        // Groups that stay under the knee keep a gain of exactly 1.
        if (sumLanes ((absX4 (y) >= VecX4 (0.84f)) & VecX4 (1.0f)) == 0.0f)
            continue;
        VecX4 audible;
        // Each level in dB goes through the limiter's knee curve, and the resulting change scales
        // the samples of the group.
        const VecX4 db = dynamics::levelDb (absX4 (y), audible);
        (y * dynamics::dbToGain (limiter.gainChange (db, audible))).store (samples + i);
    }
}

// Only the samples that reach the knee are touched; below it the gain is exactly 1. The groups
// of four that hold such a sample are packed together so that their levels and gains take one
// pass of the four-lane maths each, rounded exactly as one sample at a time.
void DynamicsUnit::applyLimiterExactly (float* samples, int n) const noexcept
{
    // Example: a sample of 1.0 sits at 0 dB, inside the knee, and gets 1.5 * 1.5 * -1 / 6 = -0.375
    // dB, a gain of about 0.958. A sample of 2.0 sits at about 6.02 dB, above the knee, and is
    // brought down by 6.02 dB to 1.0.
    const float halfKnee = limiterKnee * 0.5f;
    const int whole = n & ~3;
    alignas (16) float magnitude[dynamics::chunkSize], level[dynamics::chunkSize], change[dynamics::chunkSize];
    int groupStart[dynamics::chunkSize / 4];
    int groups = 0;
    const VecX4 reach (0.84f);
    for (int i = 0; i < whole; i += 4)
    {
        const VecX4 a = absX4 (VecX4::load (samples + i));
        if (sumLanes ((a >= reach) & VecX4 (1.0f)) == 0.0f)
            continue;
        // Qualifying groups are packed at the front of the scratch arrays, and groupStart
        // remembers where each came from.
        a.store (magnitude + 4 * groups);
        groupStart[groups++] = i;
    }

    if (groups > 0)
    {
        dynamics::exact::levelsDb (magnitude, level, 4 * groups);
        const VecX4 lowerEdge (0.0f - halfKnee), upperEdge (halfKnee + 0.0f), half (halfKnee);
        const VecX4 slope (limiterSlope), twoKnee (2.0f * limiterKnee);
        // Lanes left alone get a change of 0 dB, so that no exponential sees their far-off levels.
        const auto touchedIn = [&] (int g)
        {
            // All ones where the level is not below the knee's lower edge.
            const VecX4 notBelowKnee = andNot (lowerEdge > VecX4::load (level + 4 * g), asFloat (VecX4::Int (-1)));
            return (absX4 (VecX4::load (samples + groupStart[g])) >= reach) & notBelowKnee;
        };
        for (int g = 0; g < groups; ++g)
        {
            const VecX4 l = VecX4::load (level + 4 * g);
            const VecX4 a = (half + l) - VecX4 (0.0f);
            const VecX4 straight = (l - VecX4 (0.0f)) * slope;
            const VecX4 inKnee = a * a * slope / twoKnee;
            (select (l >= upperEdge, straight, inKnee) & touchedIn (g)).store (change + 4 * g);
        }
        // Untouched lanes carry 0 dB and come out with a gain of 1.
        dynamics::exact::gainsOfDb (change, change, 4 * groups);
        for (int g = 0; g < groups; ++g)
        {
            float* p = samples + groupStart[g];
            const VecX4 y = VecX4::load (p);
            // Lanes under 0.84, or below the knee, keep their sample exactly.
            select (touchedIn (g), y * VecX4::load (change + 4 * g), y).store (p);
        }
    }

    // Samples past the last whole group are done one at a time with the same curve.
    for (int i = whole; i < n; ++i)
    {
        const float y = samples[i];
        if (! (std::abs (y) >= 0.84f))
            continue;
        const float l = dynamics::exact::levelDbOf (y);
        if (0.0f - halfKnee > l)
            continue;
        float c;
        if (l >= halfKnee + 0.0f)
        {
            c = (l - 0.0f) * limiterSlope;
        }
        else
        {
            const float a = (halfKnee + l) - 0.0f;
            c = a * a * limiterSlope / (2.0f * limiterKnee);
        }
        samples[i] = y * dynamics::exact::gainOfDb (c);
    }
}

//==============================================================================
void VQTuberon::Crossover::setRate (int rate) noexcept
{
    // Coefficient of each one-pole stage: at 44100 Hz the low corner gives 2 sin(0.121), about
    // 0.241.
    aLow = 2.0 * std::sin (pi * lowCorner / rate);
    aHigh = 2.0 * std::sin (pi * highCorner / rate);
}

void VQTuberon::Crossover::clear() noexcept
{
    for (auto& s : low)
        s = 0.0;
    for (auto& s : high)
        s = 0.0;
    for (auto& h : history)
        h = 0.0;
}

void VQTuberon::Crossover::split (double x, double& lowBand, double& midBand, double& highBand) noexcept
{
    const double x3 = history[2];
    history[2] = history[1];
    history[1] = history[0];
    history[0] = x;

    // Four one-pole low-passes in series per corner; the anti-denormal offset enters at the first
    // stage only.
    low[0] = (x - low[0]) * aLow + antiDenormal + low[0];
    low[1] = (low[0] - low[1]) * aLow + low[1];
    low[2] = (low[1] - low[2]) * aLow + low[2];
    low[3] = (low[2] - low[3]) * aLow + low[3];
    high[0] = (x - high[0]) * aHigh + antiDenormal + high[0];
    high[1] = (high[0] - high[1]) * aHigh + high[1];
    high[2] = (high[1] - high[2]) * aHigh + high[2];
    high[3] = (high[2] - high[3]) * aHigh + high[3];

    lowBand = low[3];
    // The high band is the input three samples late minus the high corner's low-pass. The mid band
    // is whatever is left, so the three bands add back, up to rounding, to that delayed input.
    highBand = x3 - high[3];
    midBand = x3 - (highBand + lowBand);
}

VQTuberon::VQTuberon (float rate) : sampleRate (rate)
{
    // The crossovers and the units take the rate truncated to an integer.
    const int integerRate = (int) rate;
    for (auto& c : crossovers)
        c.setRate (integerRate);
    for (size_t u = 0; u < (size_t) numUnits; ++u)
    {
        const auto& setup = unitSetups[u];
        float thresholdDb, ratio;
        // Thresholds and ratios start from the compression ramp's current value; zero lookahead
        // and zero advance give undelayed rings.
        bandSettings (u, compression.current, thresholdDb, ratio);
        units[(size_t) u].configure (integerRate, 0.0f, 0.0f, setup.sidechainHz, ratio, thresholdDb,
                                     setup.kneeDb, setup.attack, setup.release, 0.0f, limiterKnee);
    }
    updateBandSettings();
}

bool VQTuberon::setSampleRate (float rate)
{
    // Changes of 1 Hz or less, and a NaN rate, are ignored and reported as false.
    if (! (std::abs (rate - sampleRate) > 1.0f))
        return false;

    sampleRate = rate;
    const int integerRate = (int) rate;
    for (auto& c : crossovers)
    {
        // Crossovers are cleared for the new rate, while the units keep their ring contents.
        c.clear();
        c.setRate (integerRate);
    }
    for (auto& unit : units)
        unit.setSampleRate (integerRate);
    return true;
}

void VQTuberon::bandSettings (int u, float b, float& thresholdDb, float& ratio) noexcept
{
    bandCurveAt (u, b, thresholdDb, ratio);
}

void VQTuberon::updateBandSettings() noexcept
{
    for (size_t u = 0; u < (size_t) numUnits; ++u)
    {
        float thresholdDb, ratio;
        bandSettings (u, compression.current, thresholdDb, ratio);
        units[(size_t) u].setRatio (ratio);
        units[(size_t) u].setThreshold (thresholdDb);
    }
}

// Four samples at a time; the arrays are padded, so the last group may run past `to`.
void VQTuberon::fillBandSettings (int from, int to, const float* amounts) noexcept
{
    for (size_t u = 0; u < (size_t) numUnits; ++u)
    {
        const BandCurveOf<VecX4> curve ((int) u);
        for (int i = from; i < to; i += 4)
        {
            VecX4 thresholdDb, ratio;
            curve.at (VecX4::load (amounts + i), thresholdDb, ratio);
            // The slope is 1/ratio - 1 and the makeup is slope * threshold / 2, the same formula
            // updateMakeup uses.
            const VecX4 slope = VecX4 (1.0f) / ratio - VecX4 (1.0f);
            thresholdDb.store (thresholds[u] + i);
            slope.store (slopes[u] + i);
            (slope * (thresholdDb * VecX4 (0.5f))).store (makeups[u] + i);
        }
    }
}

void VQTuberon::splitIntoBands (const float* inLeft, const float* inRight, const float* driveGain, int k) noexcept
{
#if TINDREL_HAS_SSE2
    // Both channels at once, left in the low lane: the same operations as Crossover::split.
    auto& l = crossovers[0];
    auto& r = crossovers[1];
    const __m128d aLow = _mm_set1_pd (l.aLow), aHigh = _mm_set1_pd (l.aHigh), offset = _mm_set1_pd (antiDenormal);
    __m128d s0 = _mm_set_pd (r.low[0], l.low[0]), s1 = _mm_set_pd (r.low[1], l.low[1]);
    __m128d s2 = _mm_set_pd (r.low[2], l.low[2]), s3 = _mm_set_pd (r.low[3], l.low[3]);
    __m128d t0 = _mm_set_pd (r.high[0], l.high[0]), t1 = _mm_set_pd (r.high[1], l.high[1]);
    __m128d t2 = _mm_set_pd (r.high[2], l.high[2]), t3 = _mm_set_pd (r.high[3], l.high[3]);
    __m128d h0 = _mm_set_pd (r.history[0], l.history[0]), h1 = _mm_set_pd (r.history[1], l.history[1]);
    __m128d h2 = _mm_set_pd (r.history[2], l.history[2]);
    static constexpr float silence[dynamics::chunkSize] {};
    // A missing right channel runs the right lane on zeros; silence holds chunkSize samples, so k
    // must not exceed that.
    const float* rightIn = inRight != nullptr ? inRight : silence;
    for (int i = 0; i < k; ++i)
    {
        const __m128d x = _mm_cvtps_pd (_mm_setr_ps (inLeft[i], rightIn[i], 0.0f, 0.0f));
        const __m128d x3 = h2;
        h2 = h1;
        h1 = h0;
        h0 = x;
        s0 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_sub_pd (x, s0), aLow), offset), s0);
        s1 = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (s0, s1), aLow), s1);
        s2 = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (s1, s2), aLow), s2);
        s3 = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (s2, s3), aLow), s3);
        t0 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_sub_pd (x, t0), aHigh), offset), t0);
        t1 = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (t0, t1), aHigh), t1);
        t2 = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (t1, t2), aHigh), t2);
        t3 = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (t2, t3), aHigh), t3);
        const __m128d high = _mm_sub_pd (x3, t3);
        const __m128d mid = _mm_sub_pd (x3, _mm_add_pd (high, s3));
        // The drive scales each band after the split, in double, before the value is rounded to
        // float.
        const __m128d d = _mm_set1_pd ((double) driveGain[i]);
        auto store = [i] (float (&band)[2][padded], __m128d v)
        {
            const __m128 pair = _mm_cvtpd_ps (v);
            _mm_store_ss (band[0] + i, pair);
            // Lane 0 goes to channel 0 and lane 1 to channel 1.
            _mm_store_ss (band[1] + i, _mm_shuffle_ps (pair, pair, _MM_SHUFFLE (1, 1, 1, 1)));
        };
        store (bands[lowUnit], _mm_mul_pd (s3, d));
        store (bands[midUnit], _mm_mul_pd (mid, d));
        store (bands[highUnit], _mm_mul_pd (high, d));
    }
    // The states go back into the crossovers so that the next chunk continues from them.
    auto unpack = [] (__m128d v, double& left, double& right) { left = _mm_cvtsd_f64 (v); right = _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); };
    unpack (s0, l.low[0], r.low[0]); unpack (s1, l.low[1], r.low[1]); unpack (s2, l.low[2], r.low[2]); unpack (s3, l.low[3], r.low[3]);
    unpack (t0, l.high[0], r.high[0]); unpack (t1, l.high[1], r.high[1]); unpack (t2, l.high[2], r.high[2]); unpack (t3, l.high[3], r.high[3]);
    unpack (h0, l.history[0], r.history[0]); unpack (h1, l.history[1], r.history[1]); unpack (h2, l.history[2], r.history[2]);
#else
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* in = ch == 0 ? inLeft : inRight;
        auto& crossover = crossovers[(size_t) ch];
        for (int i = 0; i < k; ++i)
        {
            // A null right input is treated as silence.
            const double x = in != nullptr ? (double) in[i] : 0.0;
            double low, mid, high;
            crossover.split (x, low, mid, high);
            const double d = (double) driveGain[i];
            bands[lowUnit][ch][i] = (float) (low * d);
            bands[midUnit][ch][i] = (float) (mid * d);
            bands[highUnit][ch][i] = (float) (high * d);
        }
    }
#endif
}

// The bands recombined in double, in the same order of operations pair by pair as sample by
// sample.
void VQTuberon::mixBands (const float* lowGain, const float* midGain, const float* highGain,
                          const float* amount, int k) noexcept
{
    // The weights are float constants widened to double, so both loops use identical values.
    constexpr double midWeight = (double) 0.9f, highWeight = (double) 1.2f;
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* low = bands[lowUnit][ch];
        const float* mid = bands[midUnit][ch];
        const float* high = bands[highUnit][ch];
        int i = 0;
#if TINDREL_HAS_SSE2
        auto pairAt = [] (const float* p) { return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)))); };
        const __m128d mw = _mm_set1_pd (midWeight), hw = _mm_set1_pd (highWeight);
        for (; i + 2 <= k; i += 2)
        {
            // With all band gains at 1 the mix is 0.9 mid + low + 1.2 high. The sum is rounded to
            // float before the (1 + amount) factor, just as in the sample-by-sample loop.
            const __m128d y = _mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (pairAt (mid + i), mw), pairAt (midGain + i)),
                                                      _mm_mul_pd (pairAt (lowGain + i), pairAt (low + i))),
                                          _mm_mul_pd (_mm_mul_pd (pairAt (high + i), hw), pairAt (highGain + i)));
            const __m128 a = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (amount + i)));
            const __m128 out = _mm_mul_ps (_mm_cvtpd_ps (y), _mm_add_ps (_mm_set1_ps (1.0f), a));
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (sum[ch] + i), _mm_castps_si128 (out));
        }
#endif
        // Handles an odd last sample, or every sample when SSE2 is absent.
        for (; i < k; ++i)
        {
            const double y = (double) mid[i] * midWeight * midGain[i]
                           + (double) lowGain[i] * low[i]
                           + (double) high[i] * highWeight * highGain[i];
            sum[ch][i] = (float) y * (1.0f + amount[i]);
        }
    }
}

void VQTuberon::scaleOutput (const float* in, const float* amount, const float* gain, float* out, int k) noexcept
{
    const int whole = k & ~3;
    for (int i = 0; i < whole; i += 4)
    {
        // The output drops by half the amount: an amount of 0.6 gives 0.7, against the 1.6 that
        // mixBands applied.
        const VecX4 scale = VecX4 (1.0f) - VecX4 (0.5f) * VecX4::load (amount + i);
        (scale * VecX4::load (in + i) * VecX4::load (gain + i)).store (out + i);
    }
    for (int i = whole; i < k; ++i)
        out[i] = (1.0f - 0.5f * amount[i]) * in[i] * gain[i];
}

void VQTuberon::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept
{
    const float a = attackTimeFactor;
    // Only the band units' attack times take the factor; the master unit's times stay as
    // configured.
    for (int u = 0; u < masterUnit; ++u)
        units[(size_t) u].setTimes (a * unitSetups[u].attack, unitSetups[u].release);

    for (int start = 0; start < n; start += dynamics::chunkSize)
    {
        const int k = juce::jmin (dynamics::chunkSize, n - start);
        float outputGain[dynamics::chunkSize], driveGain[dynamics::chunkSize];
        float lowGain[dynamics::chunkSize], midGain[dynamics::chunkSize], highGain[dynamics::chunkSize];
        float amount[dynamics::chunkSize];
        // The band settings follow the ramp's running value, which after a glide may sit a
        // rounding error away from the target that the ramp hands out.
        alignas (16) float settingsFrom[padded] {};

        // Whether the glide has already finished decides how the band settings are filled.
        const bool compressionHolds = ! compression.isGliding();
        fillFromRamp (output, outputGain, k);
        fillFromRamp (drive, driveGain, k);
        fillFromRamp (eqLow, lowGain, k);
        fillFromRamp (eqMid, midGain, k);
        fillFromRamp (eqHigh, highGain, k);
        if (compressionHolds)
        {
            fillFromRamp (compression, amount, k);
        }
        else
        {
            // The band settings follow the running value, which stays where the glide ended.
            const float before = compression.current;
            const int steps = std::min (k, (int) compression.stepsLeft);
            fillFromRamp (compression, amount, k);
            std::copy (amount, amount + steps, settingsFrom);
            // Samples past the glide's end reuse the last stepped value, or the value from before
            // the chunk if nothing was stepped.
            std::fill (settingsFrom + steps, settingsFrom + k, steps > 0 ? amount[steps - 1] : before);
        }

        if (! compressionHolds)
        {
            // Per-sample settings while gliding, and the flag is cleared so that the next held
            // chunk recomputes.
            fillBandSettings (0, k, settingsFrom);
            settingsSteady = false;
        }
        else if (! settingsSteady || settingsAmount != compression.current)
        {
            // When held, the whole padded array gets one amount. It is recomputed only on the
            // first held chunk or after the amount changed.
            for (int i = 0; i < padded; ++i)
                settingsFrom[i] = compression.current;
            fillBandSettings (0, padded, settingsFrom);
            settingsSteady = true;
            settingsAmount = compression.current;
        }

        // The right input may be null, and the band split then runs that lane on silence.
        splitIntoBands (inLeft + start, inRight != nullptr ? inRight + start : nullptr, driveGain, k);

        {
            DynamicsUnit* bandUnits[3] = { &units[lowUnit], &units[midUnit], &units[highUnit] };
            float* bandLeft[3] = { bands[lowUnit][0], bands[midUnit][0], bands[highUnit][0] };
            float* bandRight[3] = { bands[lowUnit][1], bands[midUnit][1], bands[highUnit][1] };
            const DynamicsUnit::ChunkSettings bandSettings[3] = {
                { thresholds[lowUnit], slopes[lowUnit], makeups[lowUnit] },
                { thresholds[midUnit], slopes[midUnit], makeups[midUnit] },
                { thresholds[highUnit], slopes[highUnit], makeups[highUnit] },
            };
            // The three band units run side by side with the exact maths.
            DynamicsUnit::processChunks<3, true> (bandUnits, bandLeft, bandRight, k, bandSettings);
        }

        mixBands (lowGain, midGain, highGain, amount, k);

        // The master unit compresses and limits the mixed sum with the faster maths.
        units[masterUnit].processChunk<false> (sum[0], sum[1], k, { thresholds[masterUnit], slopes[masterUnit], makeups[masterUnit] });

        scaleOutput (sum[0], amount, outputGain, outLeft + start, k);
        // With a null right output, the right channel's mix is not written anywhere.
        if (outRight != nullptr)
            scaleOutput (sum[1], amount, outputGain, outRight + start, k);
    }
}
