/*
 * Maps the insert's six normalised parameters to gains and drives the VQTuberon core with them.
 * Each block reads the parameters and recomputes only the mappings whose inputs changed, using the
 * cache in mappedTargets. It hands the results to the core's ramps as 256-sample glide targets and
 * lets the core process both channels in place. Around that, each block raises three peak meters:
 * the input peak scaled by the input gain, and the peak of each output channel. readAndResetMeters
 * and resetMeters read and clear those meters from the message thread.
 */
#include "dsp/VQMFXTuberon.h"

#include <cmath>

#include "dsp/EffectParameterState.h"
#include "dsp/RangeMappers.h"

namespace
{
constexpr int glideLength = 256;
// exp (-0.94405985): -8.2 dB.
constexpr float driveBase = 0.38904516f;

// Once per block, in double: the band gains downstream are summed and partly cancel, so even a
// float ulp here would show up at the output.
float decibelsToGain (double db) noexcept { return (float) std::pow (10.0, db / 20.0); }
// Normalised 0..1 maps to -12..+12 dB: 0.5 gives 0 dB, a gain of 1.
float eqGainFor (float p) noexcept { return decibelsToGain (24.0 * p - 12.0); }
// Normalised 0..1 maps to -24..+24 dB: 0.75 gives +12 dB, a gain of about 3.98.
float inputGainFor (float p) noexcept { return decibelsToGain (48.0 * p - 24.0); }
}

const ParameterDescriptor VQMFXTuberon::parameterDescriptors[numRows] = {
    { 0, ParameterDescriptor::continuous, -24.0f, 24.0f, 0.0f, "FNLZR Input",       "dBLin", "FNLZR Input",       nullptr },
    { 1, ParameterDescriptor::continuous, 0.0f,   1.0f,  0.0f, "FNLZR Compression", "%",     "FNLZR Compression", nullptr },
    { 2, ParameterDescriptor::continuous, -96.0f, 0.0f,  0.0f, "FNLZR Output",      "db",    "FNLZR Output",      nullptr },
    { 3, ParameterDescriptor::continuous, -12.0f, 12.0f, 0.0f, "FNLZR EQ Low",      "dbLin", "FNLZR EQ Low",      nullptr },
    { 4, ParameterDescriptor::continuous, -12.0f, 12.0f, 0.0f, "FNLZR EQ Mid",      "dbLin", "FNLZR EQ Mid",      nullptr },
    { 5, ParameterDescriptor::continuous, -12.0f, 12.0f, 0.0f, "FNLZR EQ High",     "dbLin", "FNLZR EQ High",     nullptr },
};

void VQMFXTuberon::createParameters (InsertLocation)
{
    // The output shows -96 + 96 v^0.25 dB.
    const auto& row = parameterDescriptors[output];
    // Every row except the output gets a linear range; the output's range maps through the pow025
    // functions.
    configureLinearRowsExcept (*this, parameterDescriptors, numRows, output,
                               juce::NormalisableRange<float> (row.minValue, row.maxValue, pow025From0To1, pow025To0To1));
}

void VQMFXTuberon::saveState (juce::OutputStream& out)
{
    saveParameterValues (*this, out);
}

void VQMFXTuberon::loadState (juce::InputStream& in)
{
    // mappedTargets is left as it is: process notices the changed values itself and recomputes
    // their mappings.
    loadParameterValues (*this, in, MissingStateValue::zero);
}

void VQMFXTuberon::prepare (double newSampleRate, int)
{
    sampleRate = (float) newSampleRate;
    // Band settings are first derived from the compression ramp's current value; setSampleRate
    // then ignores any rate within 1 Hz of the core's.
    core.updateBandSettings();
    core.setSampleRate (sampleRate);
}

float VQMFXTuberon::driveFor (float inputGain, float compressionValue) noexcept
{
    // With no compression and unity input gain this is 0.389 * 1.99 + 0.01, about 0.784; full
    // compression multiplies the first term by 4.
    return driveBase * (3.0f * compressionValue + 1.0f) * inputGain * 1.99f + 0.01f;
}

float VQMFXTuberon::outputGainFor (float outputValue) noexcept
{
    const double db = 96.0 * std::pow ((double) outputValue, 0.25) - 96.0;
    // A value of 0.0625 gives 96 * 0.5 - 96 = -48 dB. A value of 0 gives exactly -96 dB, which
    // becomes silence rather than a tiny gain.
    return 0.999f * (db > -96.0 ? decibelsToGain (db) : 0.0f);
}

void VQMFXTuberon::process (int numSamples, juce::AudioBuffer<float>& buffer, double)
{
    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    if (buffer.getNumChannels() < 2 || n < 1)
        return;

    const float p[numRows] = { getParameterValue (0), getParameterValue (1), getParameterValue (2),
                               getParameterValue (3), getParameterValue (4), getParameterValue (5) };
    // The mappings cost a power each; they are redone only for parameters that moved.
    auto& t = mappedTargets;
    // The first block maps everything, because the -1 markers match no normalised value.
    if (p[input] != t.from[input])
        t.inputGain = inputGainFor (p[input]);
    // Drive depends on both the input gain and the compression, so a change in either redoes it.
    if (p[input] != t.from[input] || p[compressionAmount] != t.from[compressionAmount])
        t.drive = driveFor (t.inputGain, p[compressionAmount]);
    if (p[output] != t.from[output])
        t.output = outputGainFor (p[output]);
    for (int band = 0; band < 3; ++band)
        if (p[eqLow + band] != t.from[eqLow + band])
            t.eq[band] = eqGainFor (p[eqLow + band]);
    std::copy (p, p + numRows, t.from);
    const float inputGain = t.inputGain;

    float* const left = buffer.getWritePointer (0);
    float* const right = buffer.getWritePointer (1);
    // The input meter shows the louder channel's raw peak times the input gain, not the level
    // inside the core.
    inputLevel.raiseTo (juce::jmax (dynamics::maxMagnitude (left, n, 0.0f), dynamics::maxMagnitude (right, n, 0.0f)) * inputGain);

    // Full compression hands the core an amount of 0.6.
    core.compression.setTarget (0.6f * p[compressionAmount], glideLength);
    // Thresholds and ratios follow the ramp's current value, taken before this block's glide
    // steps.
    core.updateBandSettings();
    core.drive.setTarget (t.drive, glideLength);
    core.output.setTarget (t.output, glideLength);
    core.eqLow.setTarget (t.eq[0], glideLength);
    core.eqMid.setTarget (t.eq[1], glideLength);
    core.eqHigh.setTarget (t.eq[2], glideLength);
    // The core multiplies each band unit's attack time by this factor on every process call.
    core.attackTimeFactor = 2.4f;

    core.process (left, right, left, right, n);

    outputLeftLevel.raiseTo (dynamics::maxMagnitude (left, n, 0.0f));
    outputRightLevel.raiseTo (dynamics::maxMagnitude (right, n, 0.0f));
}

void VQMFXTuberon::readAndResetMeters (float& inputValue, float& outputLeft, float& outputRight)
{
    inputValue = inputLevel.readAndReset();
    outputLeft = outputLeftLevel.readAndReset();
    outputRight = outputRightLevel.readAndReset();
}

void VQMFXTuberon::resetMeters()
{
    inputLevel.reset();
    outputLeftLevel.reset();
    outputRightLevel.reset();
}
