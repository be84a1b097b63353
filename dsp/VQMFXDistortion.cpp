#include "dsp/VQMFXDistortion.h"

#include <cmath>

#include "dsp/EffectStateSanitiser.h"
#include "effect_editors/VQMFXDistortionEditor.h"
#include "processor/DynamicAudioParameterFloat.h"

const VQMFXDistortion::TypeRow VQMFXDistortion::distortionTypes[numTypes] = {
    { "BASS SAT",      0.022f, 0.14f,  20.0f,  0.6f, 0.6f, 0.5f  },
    { "BASS DIST",     0.112f, 0.138f, 220.0f, 0.4f, 0.6f, 0.25f },
    { "MID SAT",       0.15f,  0.55f,  20.0f,  0.6f, 0.6f, 0.5f  },
    { "MID DIST",      0.15f,  0.5f,   220.0f, 0.4f, 0.6f, 0.25f },
    { "TREBLE SAT",    0.315f, 0.73f,  20.0f,  0.6f, 0.6f, 0.5f  },
    { "TREBLE DIST",   0.315f, 0.5f,   220.0f, 0.4f, 0.6f, 0.25f },
    { "FULLBAND SAT",  0.03f,  0.76f,  20.0f,  0.6f, 0.6f, 0.5f  },
    { "FULLBAND DIST", 0.03f,  0.67f,  220.0f, 0.4f, 0.6f, 0.25f },
};

const ParameterDescriptor VQMFXDistortion::parameterDescriptors[1] = {
    { 0, ParameterDescriptor::continuous, 0.0f, 1.0f, 0.5f, "DIST AMOUNT", "%", "DIST AMOUNT", nullptr },
};

namespace
{
// The designs are only defined below half the sample rate. At 44.1 kHz and above every corner of
// every type is well inside; at lower host rates the highest corners would fold over and make
// the filters unstable, so they stop short of it.
double limitedCorner (double hz, double rate) noexcept
{
    return juce::jmin (hz, rate * 0.45);
}
}

float VQMFXDistortion::lowCornerHz (const TypeRow& row) noexcept
{
    const float c = row.lowCorner;
    return c * c * c * c * 9000.0f + 70.0f;
}

float VQMFXDistortion::highCornerHz (const TypeRow& row) noexcept
{
    const float m = lowCornerHz (row);
    return (10000.0f - m) * row.highCorner + m;
}

void VQMFXDistortion::createParameters (InsertLocation)
{
    const auto& row = parameterDescriptors[0];
    configureParameter (0, row.name, juce::NormalisableRange<float> (row.minValue, row.maxValue), row.defaultValue);
}

void VQMFXDistortion::saveState (juce::OutputStream& out)
{
    out.writeFloat (getParameterValue (0));
    out.writeInt (getDistortionType());
}

void VQMFXDistortion::loadState (juce::InputStream& in)
{
    const float amount = in.readFloat();
    if (auto* parameter = getParameter (0))
        parameter->setValueNotifyingHost (sanitiseStateValue (amount, parameter->getDefaultValue(), 0.0f, 1.0f));
    setDistortionType (in.readInt());
    snapMix();
}

void VQMFXDistortion::setDistortionType (int type)
{
    distortionType.store (clampType (type), std::memory_order_relaxed);
}

void VQMFXDistortion::snapMix() noexcept
{
    mix.reset (std::pow (getParameterValue (0), currentRow().mixCurve));
    mix.length = 256;
}

void VQMFXDistortion::prepare (double rate, int)
{
    sampleRate = (float) rate;
    filterBankRate = sampleRate;
    for (auto& position : filters)
        for (auto& filter : position)
            filter.reset();
    snapMix();
}

void VQMFXDistortion::designFilters (const TypeRow& row) noexcept
{
    const double fs = filterBankRate;
    const double low = limitedCorner (lowCornerHz (row), fs);
    const double high = limitedCorner (highCornerHz (row), fs);
    const double smoothing = limitedCorner (2.0 * highCornerHz (row), fs);
    const double smoothingQ = (double) 0.2f;

    const juce::IIRCoefficients designs[numFilterPositions] = {
        juce::IIRCoefficients::makeHighPass (fs, low, 0.5),
        juce::IIRCoefficients::makeLowPass (fs, high, 1.0),
        juce::IIRCoefficients::makeLowPass (fs, smoothing, smoothingQ),
        juce::IIRCoefficients::makeAllPass (fs, low, 0.5),
        juce::IIRCoefficients::makeAllPass (fs, high, 1.0),
        juce::IIRCoefficients::makeAllPass (fs, smoothing, smoothingQ),
        juce::IIRCoefficients::makeAllPass (fs, low, 0.5),
        juce::IIRCoefficients::makeAllPass (fs, high, 1.0),
        juce::IIRCoefficients::makeAllPass (fs, smoothing, smoothingQ),
    };

    for (int p = 0; p < numFilterPositions; ++p)
        for (auto& filter : filters[p])
            filter.setCoefficients (designs[p]);
}

void VQMFXDistortion::process (int numSamples, juce::AudioBuffer<float>& buffer, double)
{
    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    if (buffer.getNumChannels() < 2 || n < 1)
        return;

    const auto& row = currentRow();
    const float amount = getParameterValue (0);
    mix.setTarget (std::pow (amount, row.mixCurve), n);
    drive = std::pow (amount, row.driveCurve) * row.driveRange + 1.0f;
    driveNormaliser = 1.0f / std::atan (drive);
    designFilters (row);

    const float l = drive;
    const float norm = driveNormaliser;
    const float wetLevel = row.wetLevel;
    float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };

    for (int i = 0; i < n; ++i)
    {
        const float b = mix.next();
        const float dryShare = 1.0f - b;

        for (int c = 0; c < 2; ++c)
        {
            auto& f = filters;
            const float x = channels[c][i];
            const float shaped = f[wetLowPass][c].processSingleSampleRaw (f[wetHighPass][c].processSingleSampleRaw (x));
            const float w = f[wetSmoothing][c].processSingleSampleRaw (std::atan (shaped * l) * norm);
            const float a = f[wetDrySmoothing][c].processSingleSampleRaw (
                                f[wetDryHigh][c].processSingleSampleRaw (f[wetDryLow][c].processSingleSampleRaw (x)));
            const float d = f[drySmoothing][c].processSingleSampleRaw (
                                f[dryHigh][c].processSingleSampleRaw (f[dryLow][c].processSingleSampleRaw (x)));
            channels[c][i] = dryShare * d + (dryShare * a + w * wetLevel * b) * b;
        }
    }
}

VQMixerEffectEditor* VQMFXDistortion::createEditor()
{
    return new VQMFXDistortionEditor (this, this);
}
