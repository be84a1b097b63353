#include "dsp/VQTuberon.h"

#include <cfloat>
#include <cmath>

#include <juce_core/juce_core.h>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double lowCorner = 1698.0, highCorner = 3510.0;
// Keeps the cascades out of denormals on silence.
constexpr double antiDenormal = 2.3283064370807974e-10;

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

constexpr float limiterKnee = 3.0f;

int clampDelay (double samples, int high)
{
    return (int) juce::jlimit (0.0, (double) high, samples);
}
}

//==============================================================================
void DynamicsUnit::configure (int rate, float lookaheadSeconds, float advanceSeconds, float cornerHz,
                              float newRatio, float thresholdDb, float kneeDb, float attackSeconds,
                              float releaseSeconds, float initialMakeupDb, float limiterKneeDb)
{
    sampleRate = rate;
    lookaheadTime = lookaheadSeconds;
    advanceTime = advanceSeconds;
    lookaheadSamples = clampDelay (std::ceil ((double) rate * lookaheadSeconds), ringCapacity - 1);
    advanceSamples = clampDelay (std::ceil ((double) rate * advanceSeconds), lookaheadSamples);
    detectorRing.setDelay (lookaheadSamples - advanceSamples);
    leftRing.setDelay (lookaheadSamples);
    rightRing.setDelay (lookaheadSamples);
    smoothed = 0.0f;
    x1 = x2 = y1 = y2 = 0.0f;
    sidechainHz = juce::jlimit (20.0f, 600.0f, cornerHz);
    designSidechain();
    ratio = newRatio;
    threshold = thresholdDb;
    knee = kneeDb;
    attackTime = attackSeconds;
    releaseTime = releaseSeconds;
    attackCoefficient = dynamics::smoothingCoefficient ((float) sampleRate, attackTime);
    releaseCoefficient = dynamics::smoothingCoefficient ((float) sampleRate, releaseTime);
    makeupDb = initialMakeupDb;
    autoMakeup = true;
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
    sampleRate = rate;
    lookaheadSamples = clampDelay (std::ceil ((double) rate * lookaheadTime), ringCapacity - 1);
    advanceSamples = clampDelay (std::ceil ((double) rate * advanceTime), lookaheadSamples);
    detectorRing.retime (lookaheadSamples - advanceSamples);
    leftRing.retime (lookaheadSamples);
    rightRing.retime (lookaheadSamples);
    designSidechain();
    attackCoefficient = dynamics::smoothingCoefficient ((float) sampleRate, attackTime);
    releaseCoefficient = dynamics::smoothingCoefficient ((float) sampleRate, releaseTime);
}

void DynamicsUnit::setTimes (float attackSeconds, float releaseSeconds) noexcept
{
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
    const double k = std::tan ((1.0 / sampleRate) * (2.0 * pi * sidechainHz) * 0.5);
    const double root2 = std::sqrt (2.0);
    const float e = (float) (1.0 + root2 * k + k * k);
    b0 = b2 = 1.0f / e;
    b1 = -2.0f / e;
    // In double up to the final rounding: at corners this low the poles sit close to 1, and a
    // rounding step more in a coefficient moves the detector's level audibly far.
    minusA1 = (float) (-2.0 * (k * k - 1.0) / e);
    minusA2 = (float) (-(1.0 - root2 * k + k * k) / e);
}

template <bool exactMaths>
void DynamicsUnit::processChunk (float* left, float* right, int n, ChunkSettings settings) noexcept
{
    if (disabled)
        return;

    alignas (16) float level[dynamics::chunkSize + 4];
    for (int i = 0; i < n; ++i)
        level[i] = (std::abs (left[i]) + std::abs (right[i])) * 0.5f;
    for (int i = n; i < n + 4; ++i)
        level[i] = 0.0f;

    detectorRing.process (level, n);
    if (sidechainOn)
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = level[i];
            const float y = b0 * x + b1 * x1 + b2 * x2 + minusA1 * y1 + minusA2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            level[i] = y;
        }
    }

    alignas (16) float db[dynamics::chunkSize + 4];
    for (int i = 0; i < n; i += 4)
        absX4 (VecX4::load (level + i)).store (level + i);
    if constexpr (exactMaths)
    {
        dynamics::exact::levelsDb (level, db, n);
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
        const VecX4 c = select (l >= halfKnee + t, straight, kneeChange & (l >= t - halfKnee)) & audible;
        (c * c).store (level + i);
    }
    smoothed = dynamics::smoothSquares (level, n, smoothed, attackCoefficient, releaseCoefficient);

    leftRing.process (left, n);
    rightRing.process (right, n);

    if constexpr (exactMaths)
    {
        alignas (16) float gains[dynamics::chunkSize + 4];
        dynamics::exact::gainsFromSmoothed (settings.makeup, level, gains, n);
        for (int i = 0; i < n; ++i)
        {
            left[i] = gains[i] * left[i];
            right[i] = gains[i] * right[i];
        }
    }
    else
    {
        for (int i = 0; i < n; i += 4)
        {
            const VecX4 g = dynamics::dbToGain (VecX4::load (settings.makeup + i) - sqrtX4 (VecX4::load (level + i)));
            (g * VecX4::load (left + i)).store (left + i);
            (g * VecX4::load (right + i)).store (right + i);
        }
    }

    float peak = dynamics::maxMagnitude (left, n, 0.0f);
    peak = dynamics::maxMagnitude (right, n, peak);

    // The limiter leaves everything below -1.5 dBFS alone; 0.84 is a little below that.
    if (peak >= 0.84f)
    {
        if constexpr (exactMaths)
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

template void DynamicsUnit::processChunk<true> (float*, float*, int, ChunkSettings) noexcept;
template void DynamicsUnit::processChunk<false> (float*, float*, int, ChunkSettings) noexcept;

void DynamicsUnit::applyLimiter (float* samples, int n) const noexcept
{
    for (int i = 0; i < n; i += 4)
    {
        const VecX4 y = VecX4::load (samples + i);
        VecX4 audible;
        const VecX4 db = dynamics::levelDb (absX4 (y), audible);
        (y * dynamics::dbToGain (limiter.gainChange (db, audible))).store (samples + i);
    }
}

// Only the samples that reach the knee are touched; below it the gain is exactly 1.
void DynamicsUnit::applyLimiterExactly (float* samples, int n) const noexcept
{
    const float halfKnee = limiterKnee * 0.5f;
    for (int i = 0; i < n; ++i)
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

    low[0] = (x - low[0]) * aLow + antiDenormal + low[0];
    low[1] = (low[0] - low[1]) * aLow + low[1];
    low[2] = (low[1] - low[2]) * aLow + low[2];
    low[3] = (low[2] - low[3]) * aLow + low[3];
    high[0] = (x - high[0]) * aHigh + antiDenormal + high[0];
    high[1] = (high[0] - high[1]) * aHigh + high[1];
    high[2] = (high[1] - high[2]) * aHigh + high[2];
    high[3] = (high[2] - high[3]) * aHigh + high[3];

    lowBand = low[3];
    highBand = x3 - high[3];
    midBand = x3 - (highBand + lowBand);
}

VQTuberon::VQTuberon (float rate) : sampleRate (rate)
{
    const int integerRate = (int) rate;
    for (auto& c : crossovers)
        c.setRate (integerRate);
    for (int u = 0; u < numUnits; ++u)
    {
        const auto& setup = unitSetups[u];
        float thresholdDb, ratio;
        bandSettings (u, compression.current, thresholdDb, ratio);
        units[(size_t) u].configure (integerRate, 0.0f, 0.0f, setup.sidechainHz, ratio, thresholdDb,
                                     setup.kneeDb, setup.attack, setup.release, 0.0f, limiterKnee);
    }
    updateBandSettings();
}

bool VQTuberon::setSampleRate (float rate)
{
    if (! (std::abs (rate - sampleRate) > 1.0f))
        return false;

    sampleRate = rate;
    const int integerRate = (int) rate;
    for (auto& c : crossovers)
    {
        c.clear();
        c.setRate (integerRate);
    }
    for (auto& unit : units)
        unit.setSampleRate (integerRate);
    return true;
}

void VQTuberon::bandSettings (int u, float b, float& thresholdDb, float& ratio) noexcept
{
    const float c = 1.0f - b;
    switch (u)
    {
        case lowUnit:  thresholdDb = ((0.86f * c - 0.17f) + 0.17f) * 48.0f - 48.0f; ratio = (0.82f - 0.68f * c) * 19.0f + 1.0f; break;
        case midUnit:  thresholdDb = ((0.84f * c - 0.21f) + 0.21f) * 48.0f - 48.0f; ratio = (0.88f - 0.78f * c) * 19.0f + 1.0f; break;
        case highUnit: thresholdDb = ((0.84f * c - 0.45f) + 0.45f) * 48.0f - 48.0f; ratio = (0.27f - 0.14000002f * c) * 19.0f + 1.0f; break;
        default:       thresholdDb = ((0.89f * c - 0.62f) + 0.62f) * 48.0f - 48.0f; ratio = (1.0f - 0.87f * c) * 19.0f + 1.0f; break;
    }
}

void VQTuberon::updateBandSettings() noexcept
{
    for (int u = 0; u < numUnits; ++u)
    {
        float thresholdDb, ratio;
        bandSettings (u, compression.current, thresholdDb, ratio);
        units[(size_t) u].setRatio (ratio);
        units[(size_t) u].setThreshold (thresholdDb);
    }
}

void VQTuberon::fillBandSettings (int from, int to, const float* amounts) noexcept
{
    for (int i = from; i < to; ++i)
    {
        for (int u = 0; u < numUnits; ++u)
        {
            float thresholdDb, ratio;
            bandSettings (u, amounts[i], thresholdDb, ratio);
            const float slope = 1.0f / ratio - 1.0f;
            thresholds[u][i] = thresholdDb;
            slopes[u][i] = slope;
            makeups[u][i] = slope * (thresholdDb * 0.5f);
        }
    }
}

void VQTuberon::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept
{
    const float a = attackTimeFactor;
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
        alignas (16) float settingsFrom[padded];

        const bool compressionHolds = ! compression.isGliding();
        for (int i = 0; i < k; ++i)
        {
            outputGain[i] = output.next();
            driveGain[i] = drive.next();
            lowGain[i] = eqLow.next();
            midGain[i] = eqMid.next();
            highGain[i] = eqHigh.next();
            amount[i] = compression.next();
            settingsFrom[i] = compression.current;
        }

        if (! compressionHolds)
        {
            fillBandSettings (0, k, settingsFrom);
            settingsSteady = false;
        }
        else if (! settingsSteady || settingsAmount != compression.current)
        {
            for (int i = 0; i < padded; ++i)
                settingsFrom[i] = compression.current;
            fillBandSettings (0, padded, settingsFrom);
            settingsSteady = true;
            settingsAmount = compression.current;
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* in = ch == 0 ? inLeft : inRight;
            auto& crossover = crossovers[(size_t) ch];
            for (int i = 0; i < k; ++i)
            {
                const double x = in != nullptr ? (double) in[start + i] : 0.0;
                double low, mid, high;
                crossover.split (x, low, mid, high);
                const double d = (double) driveGain[i];
                bands[lowUnit][ch][i] = (float) (low * d);
                bands[midUnit][ch][i] = (float) (mid * d);
                bands[highUnit][ch][i] = (float) (high * d);
            }
        }

        for (int u = 0; u < masterUnit; ++u)
            units[(size_t) u].processChunk<true> (bands[u][0], bands[u][1], k, { thresholds[u], slopes[u], makeups[u] });

        constexpr double midWeight = (double) 0.9f, highWeight = (double) 1.2f;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < k; ++i)
            {
                const double y = (double) bands[midUnit][ch][i] * midWeight * midGain[i]
                               + (double) lowGain[i] * bands[lowUnit][ch][i]
                               + (double) bands[highUnit][ch][i] * highWeight * highGain[i];
                sum[ch][i] = (float) y * (1.0f + amount[i]);
            }
        }

        units[masterUnit].processChunk<false> (sum[0], sum[1], k, { thresholds[masterUnit], slopes[masterUnit], makeups[masterUnit] });

        for (int i = 0; i < k; ++i)
        {
            const float scale = 1.0f - 0.5f * amount[i];
            outLeft[start + i] = scale * sum[0][i] * outputGain[i];
        }
        if (outRight != nullptr)
            for (int i = 0; i < k; ++i)
                outRight[start + i] = (1.0f - 0.5f * amount[i]) * sum[1][i] * outputGain[i];
    }
}
