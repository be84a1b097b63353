/*
 * Runs the compressor insert. Each block, process reads all eleven normalised parameters once,
 * maps them to threshold, times, ratio, knee, makeup and gains, and hands these to CompressorCore
 * before touching any audio. The audio then goes through in chunks of at most dynamics::chunkSize
 * samples. Each chunk gets input gain, a mid signal for the detector, the lookahead rings on the
 * two channels, computeGains for a gain per sample, and a wet/dry mix with output gain written
 * back in place. CompressorCore carries its smoothed detector state across chunks and blocks, and
 * setSampleRate clears it. The peak and minimum-gain meters gather over blocks until
 * readAndResetMeters takes them.
 */
#include "dsp/VQMFXCompressor.h"

#include <cmath>

#include "dsp/EffectParameterState.h"
#include "dsp/RangeMappers.h"

namespace
{
// Time constant of the release that the automatic release holds.
constexpr float slowAutoReleaseTime = 0.2730997f;

// Converts decibels to a linear amplitude factor: 0 dB gives 1, +20 dB gives 10 and -6 dB gives
// about 0.5.
float decibelsToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

// +-24 dB across the parameter.
float gainOfParameter (float p) noexcept { return decibelsToGain (48.0f * p - 24.0f); }

// Keeps the attack and release parameters inside 0..1, so the times that process derives stay
// within 1 ms..200 ms and 1 ms..1 s.
float clampedUnit (float p) noexcept { return p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p); }
}

//==============================================================================
CompressorCore::CompressorCore (float sampleRate)
{
    // Runs after the member initialisers, so setSampleRate starts from the default lookahead time
    // of 0.01 s and the default attack and release times.
    setSampleRate (sampleRate);
}

void CompressorCore::setSampleRate (float newRate)
{
    rate = newRate;
    // The truncated rate feeds the lookahead and the attack and release coefficients; the slow
    // auto-release coefficient below uses the unrounded rate.
    integerRate = (int) newRate;
    // Re-derives the ring delay for the new rate from the stored time, so integerRate must already
    // be set.
    setLookaheadTime (lookaheadTime);
    updateCoefficients();
    slowAutoReleaseCoefficient = dynamics::smoothingCoefficient (rate, slowAutoReleaseTime);
    // Drops the carried detector state, so a new rate starts from no gain reduction.
    smoothed = 0.0f;
}

void CompressorCore::setLookaheadTime (float seconds)
{
    lookaheadTime = seconds;
    // Rounds up: 0.01 s at 44100 Hz gives 441 samples, and 0.00001 s still gives 1 sample.
    const auto samples = std::ceil ((double) integerRate * (double) seconds);
    // A negative time gives no delay, and a long time stops at ringCapacity (16384 samples).
    lookaheadSamples = (int) juce::jlimit (0.0, (double) ringCapacity, samples);
    left.setDelay (lookaheadSamples);
    right.setDelay (lookaheadSamples);
}

void CompressorCore::setAttackTime (float seconds) noexcept
{
    // process calls this every block, so the coefficient is recomputed only when the time actually
    // changes.
    if (seconds != attackTime)
    {
        attackTime = seconds;
        attackCoefficient = dynamics::smoothingCoefficient ((float) integerRate, attackTime);
    }
}

void CompressorCore::setReleaseTime (float seconds) noexcept
{
    if (seconds != releaseTime)
    {
        releaseTime = seconds;
        releaseCoefficient = dynamics::smoothingCoefficient ((float) integerRate, releaseTime);
    }
}

void CompressorCore::updateCoefficients() noexcept
{
    attackCoefficient = dynamics::smoothingCoefficient ((float) integerRate, attackTime);
    releaseCoefficient = dynamics::smoothingCoefficient ((float) integerRate, releaseTime);
}

void CompressorCore::setCurve (float thresholdDb, float ratio, float kneeDb) noexcept
{
    // The change in output slope per dB above the threshold: ratio 2 gives -0.5, ratio 30 gives
    // about -0.967, and ratio 1 gives 0, so nothing is compressed.
    slope = 1.0f / ratio - 1.0f;
    curve = dynamics::KneeCurve::make (thresholdDb, kneeDb, slope);
}

void CompressorCore::computeGains (const float* mid, float* gains, int n) noexcept
{
    // Four spare floats, so the full 4-lane store of a last partial group stays inside the array.
    alignas (16) float squares[dynamics::chunkSize + 4];
    for (int i = 0; i < n; i += 4)
    {
        const int lanes = juce::jmin (4, n - i);
        // Lanes past n stay zero, so the vector load never reads beyond the n mid samples.
        alignas (16) float m[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        for (int j = 0; j < lanes; ++j)
            m[j] = mid[i + j];
        VecX4 audible;
        const VecX4 db = dynamics::levelDb (absX4 (VecX4::load (m)), audible);
        // Squaring makes the smoothing work on the size of the change in dB; the negated root
        // below turns it back into a reduction.
        const VecX4 c = curve.gainChange (db, audible);
        (c * c).store (squares + i);
    }

    // With auto release on, the fixed 0.273 s coefficient replaces the user's release coefficient.
    const float release = autoRelease ? slowAutoReleaseCoefficient : releaseCoefficient;
    // Smooths the n squares starting from the previous call's state, and keeps the returned state
    // for the next chunk.
    smoothed = dynamics::smoothSquares (squares, n, smoothed, attackCoefficient, release);

    for (int i = 0; i < n; i += 4)
    {
        // The negated root gives a dB value that is never positive, which is then turned into a
        // factor.
        const VecX4 g = dynamics::dbToGain (-sqrtX4 (VecX4::load (squares + i)));
        alignas (16) float out[4];
        g.store (out);
        // Only the first n lanes are copied, so the padding lanes never reach gains.
        for (int j = 0; j < juce::jmin (4, n - i); ++j)
            gains[i + j] = out[j];
    }
}

//==============================================================================
const ParameterDescriptor VQMFXCompressor::parameterDescriptors[numRows] = {
    { 0,  ParameterDescriptor::continuous, -50.0f, 0.0f,  -10.0f, "COMP Threshold",   "dBLin", "COMP Threshold",   nullptr },
    { 1,  ParameterDescriptor::continuous, 0.001f, 0.2f,  0.05f,  "COMP Attack",      "s",     "COMP Attack",      nullptr },
    { 2,  ParameterDescriptor::continuous, 0.001f, 1.0f,  0.05f,  "COMP Release",     "s",     "COMP Release",     nullptr },
    { 3,  ParameterDescriptor::continuous, 1.0f,   30.0f, 2.0f,   "COMP Ratio",       "%",     "COMP Ratio",       nullptr },
    { 4,  ParameterDescriptor::toggle,     0.0f,   1.0f,  0.0f,   "COMP Knee",        "x",     "COMP Knee",        nullptr },
    { 5,  ParameterDescriptor::continuous, -12.0f, 36.0f, 0.0f,   "COMP Makeup",      "dbLin", "COMP Makeup",      nullptr },
    { 6,  ParameterDescriptor::continuous, 0.0f,   1.0f,  1.0f,   "COMP Mix",         "%",     "COMP Mix",         nullptr },
    { 7,  ParameterDescriptor::toggle,     0.0f,   1.0f,  0.0f,   "COMP Autorelease", "x",     "COMP Autorelease", nullptr },
    { 8,  ParameterDescriptor::toggle,     0.0f,   1.0f,  0.0f,   "COMP Autogain",    "x",     "COMP Autogain",    nullptr },
    { 9,  ParameterDescriptor::continuous, -24.0f, 24.0f, 0.0f,   "COMP Input Gain",  "dbLin", "COMP Input Gain",  nullptr },
    { 10, ParameterDescriptor::continuous, -24.0f, 24.0f, 0.0f,   "COMP Output Gain", "dbLin", "COMP Output Gain", nullptr },
};

void VQMFXCompressor::createParameters (InsertLocation)
{
    // The ratio shows 1 + 29 v^2.
    const auto& row = parameterDescriptors[ratio];
    // Every row gets a linear range except ratio, which takes the squared mapping between 1 and
    // 30.
    configureLinearRowsExcept (*this, parameterDescriptors, numRows, ratio,
                               juce::NormalisableRange<float> (row.minValue, row.maxValue, pow2From0To1, pow2To0To1));
}

void VQMFXCompressor::saveState (juce::OutputStream& out)
{
    saveParameterValues (*this, out);
}

void VQMFXCompressor::loadState (juce::InputStream& in)
{
    // Values past the end of the stream load as 0; snapRamps has to come after the load so that it
    // reads the new values.
    loadParameterValues (*this, in, MissingStateValue::zero);
    snapRamps();
}

void VQMFXCompressor::snapRamps() noexcept
{
    mixAmount.reset (getParameterValue (mix));
    inputGainValue.reset (gainOfParameter (getParameterValue (inputGain)));
    outputGainValue.reset (gainOfParameter (getParameterValue (outputGain)));
    for (auto* ramp : { &mixAmount, &inputGainValue, &outputGainValue })
        ramp->length = 256;
}

void VQMFXCompressor::prepare (double newSampleRate, int)
{
    sampleRate = (float) newSampleRate;
    core.setSampleRate (sampleRate);
    // Runs after setSampleRate has applied the old lookahead time, so the rings end up adding no
    // delay between the audio and the detector.
    core.setLookaheadTime (0.0f);
    snapRamps();
}

void VQMFXCompressor::process (int numSamples, juce::AudioBuffer<float>& buffer, double)
{
    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    // Mono or empty buffers pass through untouched.
    if (buffer.getNumChannels() < 2 || n < 1)
        return;

    // One snapshot per block, so all rows agree for the whole block.
    const float p[numRows] = {
        getParameterValue (0), getParameterValue (1), getParameterValue (2), getParameterValue (3),
        getParameterValue (4), getParameterValue (5), getParameterValue (6), getParameterValue (7),
        getParameterValue (8), getParameterValue (9), getParameterValue (10)
    };

    // Maps 0..1 to -50..0 dB; the default of -10 dB is p = 0.8.
    const float thresholdDb = 50.0f * p[threshold] - 50.0f;
    core.setAttackTime (0.001f + 0.199f * clampedUnit (p[attack]));
    core.setReleaseTime (0.001f + 0.999f * clampedUnit (p[release]));
    // Linear in the parameter, unlike the host's display.
    const float ratioValue = 29.0f * p[ratio] + 1.0f;
    // With p = 0.5 the ratio is 15.5:1 here, where the host shows 8.25:1; the knee toggle picks 5
    // dB over 1 dB.
    core.setCurve (thresholdDb, ratioValue, p[knee] >= 0.5f ? 5.0f : 1.0f);
    core.setAutoRelease (p[autoRelease] >= 0.5f);
    // Makeup spans -12..+36 dB, and p = 0.25 is 0 dB.
    const float makeupGain = decibelsToGain (48.0f * p[makeup] - 12.0f);
    // Automatic makeup is half the threshold times the slope: a -10 dB threshold at ratio 2 gives
    // -10 * 0.5 * -0.5 = +2.5 dB, about 1.33, and it multiplies with the manual makeup.
    const float autoGainValue = p[autoGain] >= 0.5f ? decibelsToGain (thresholdDb * 0.5f * core.getSlope()) : 1.0f;

    mixAmount.setTarget (p[mix], n);
    inputGainValue.setTarget (gainOfParameter (p[inputGain]), n);
    outputGainValue.setTarget (gainOfParameter (p[outputGain]), n);

    float* const left = buffer.getWritePointer (0);
    float* const right = buffer.getWritePointer (1);
    float inputMax = 0.0f, leftMax = 0.0f, rightMax = 0.0f, gainMin = 1.0f;

    for (int start = 0; start < n; start += dynamics::chunkSize)
    {
        // k is the length of the last, possibly short, chunk; chunking bounds the local arrays.
        const int k = juce::jmin (dynamics::chunkSize, n - start);
        float* const xL = left + start;
        float* const xR = right + start;
        float outGain[dynamics::chunkSize], wet[dynamics::chunkSize], a[dynamics::chunkSize], b[dynamics::chunkSize];
        float mid[dynamics::chunkSize], gains[dynamics::chunkSize];

        for (int i = 0; i < k; ++i)
        {
            const float gi = inputGainValue.next();
            outGain[i] = outputGainValue.next();
            wet[i] = mixAmount.next();
            a[i] = gi * xL[i];
            b[i] = gi * xR[i];
            // The detector sees the average of the two input-gained channels, so both channels
            // share one gain.
            mid[i] = (a[i] + b[i]) * 0.5f;
        }
        // The input meter follows the mid signal after input gain.
        inputMax = dynamics::maxValue (mid, k, inputMax);

        // The rings work on a and b in place, while the detector reads mid, which is not delayed.
        core.left.process (a, k);
        core.right.process (b, k);
        core.computeGains (mid, gains, k);

        for (int i = 0; i < k; ++i)
        {
            const float g = gains[i];
            // Tracks the deepest reduction in the block, starting from 1 (no reduction).
            gainMin = g < gainMin ? g : gainMin;
            const float w = wet[i];
            // The wet part carries the input gain, the gain reduction and both makeups, while the
            // dry part is the raw input. With w = 1, g = 0.5 and all other gains at unity, the
            // output is half of a.
            const float outL = (a[i] * g * autoGainValue * makeupGain * w + (1.0f - w) * xL[i]) * outGain[i];
            const float outR = (b[i] * g * autoGainValue * makeupGain * w + (1.0f - w) * xR[i]) * outGain[i];
            xL[i] = outL;
            xR[i] = outR;
        }
        leftMax = dynamics::maxValue (xL, k, leftMax);
        rightMax = dynamics::maxValue (xR, k, rightMax);
    }

    // Merges this block's peaks into values held across blocks until readAndResetMeters takes
    // them.
    inputLevel.raiseTo (inputMax);
    outputLeftLevel.raiseTo (leftMax);
    outputRightLevel.raiseTo (rightMax);
    minimumGain.lowerTo (gainMin);
}

void VQMFXCompressor::readAndResetMeters (float& input, float& outputLeft, float& outputRight, float& gain)
{
    // Each reading covers every block since the last read or reset.
    input = inputLevel.readAndReset();
    outputLeft = outputLeftLevel.readAndReset();
    outputRight = outputRightLevel.readAndReset();
    gain = minimumGain.readAndReset();
}

void VQMFXCompressor::resetMeters()
{
    inputLevel.reset();
    outputLeftLevel.reset();
    outputRightLevel.reset();
    minimumGain.reset();
}
