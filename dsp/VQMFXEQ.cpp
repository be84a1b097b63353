/*
 * Binds the four-band equaliser to its twelve insert parameters. readParameters takes a snapshot
 * of all normalised values in row order, and prepare, loadState and process each pass a fresh
 * snapshot to the FourBandEq member, which does the filtering. Stored state is the same twelve
 * values, and loading sets them through the host before the equaliser snaps to them. process and
 * processBypassed set a flag that the editor reads.
 */
#include "dsp/VQMFXEQ.h"

#include "base/HostCalls.h"
#include "dsp/EffectStateSanitiser.h"
#include "dsp/DynamicAudioParameterFloat.h"

// There are three rows per band, in the order low shelf, peak 1, peak 2, high shelf, covering 40
// Hz..15 kHz, -12..+12 dB and Q 0.2..4.2.
const ParameterDescriptor VQMFXEQ::parameterDescriptors[FourBandEq::numParameters] = {
    { 0,  ParameterDescriptor::continuous, 40.0f, 15000.0f, 100.0f,  "EQ LS Freq",     "HzP4",  "EQ LS Freq",     nullptr },
    { 1,  ParameterDescriptor::continuous, -12.0f, 12.0f,   0.0f,    "EQ LS Gain",     "dBLin", "EQ LS Gain",     nullptr },
    { 2,  ParameterDescriptor::continuous, 0.2f,   4.2f,    0.5f,    "EQ LS Q",        "q",     "EQ LS Q",        nullptr },
    { 3,  ParameterDescriptor::continuous, 40.0f, 15000.0f, 500.0f,  "EQ Peak 1 Freq", "HzP4",  "EQ Peak 1 Freq", nullptr },
    { 4,  ParameterDescriptor::continuous, -12.0f, 12.0f,   0.0f,    "EQ Peak 1 Gain", "dBLin", "EQ Peak 1 Gain", nullptr },
    { 5,  ParameterDescriptor::continuous, 0.2f,   4.2f,    1.5f,    "EQ Peak 1 Q",    "q",     "EQ Peak 1 Q",    nullptr },
    { 6,  ParameterDescriptor::continuous, 40.0f, 15000.0f, 2500.0f, "EQ Peak 2 Freq", "HzP4",  "EQ Peak 2 Freq", nullptr },
    { 7,  ParameterDescriptor::continuous, -12.0f, 12.0f,   0.0f,    "EQ Peak 2 Gain", "dBLin", "EQ Peak 2 Gain", nullptr },
    { 8,  ParameterDescriptor::continuous, 0.2f,   4.2f,    1.5f,    "EQ Peak 2 Q",    "q",     "EQ Peak 2 Q",    nullptr },
    { 9,  ParameterDescriptor::continuous, 40.0f, 15000.0f, 7500.0f, "EQ HS Freq",     "HzP4",  "EQ HS Freq",     nullptr },
    { 10, ParameterDescriptor::continuous, -12.0f, 12.0f,   0.0f,    "EQ HS Gain",     "dBLin", "EQ HS Gain",     nullptr },
    { 11, ParameterDescriptor::continuous, 0.2f,   4.2f,    0.5f,    "EQ HS Q",        "q",     "EQ HS Q",        nullptr },
};

void VQMFXEQ::createParameters (InsertLocation)
{
    configureFromTable (parameterDescriptors, FourBandEq::numParameters);
}

FourBandEq::Parameters VQMFXEQ::readParameters() const noexcept
{
    FourBandEq::Parameters p;
    // The values stay normalised; FourBandEq maps them itself.
    for (int i = 0; i < FourBandEq::numParameters; ++i)
        p[(size_t) i] = getParameterValue (i);
    return p;
}

void VQMFXEQ::saveState (juce::OutputStream& out)
{
    for (int i = 0; i < FourBandEq::numParameters; ++i)
        out.writeFloat (getParameterValue (i));
}

void VQMFXEQ::loadState (juce::InputStream& in)
{
    for (int i = 0; i < FourBandEq::numParameters; ++i)
    {
        auto* parameter = getParameter (i);
        // A value is read for every row even when there is no parameter, so the later values stay
        // aligned with their rows.
        const float stored = in.readFloat();
        if (parameter != nullptr)
            hostcalls::setValue (*parameter, sanitiseStateValue (stored, parameter->getDefaultValue(), 0.0f, 1.0f));
    }
    // Runs after all twelve rows are set, so the snap sees the complete loaded set.
    eq.snapTo (readParameters());
}

void VQMFXEQ::prepare (double sampleRate, int)
{
    // Designs the filters from the current parameters at the new rate.
    eq.prepare (sampleRate, readParameters());
}

void VQMFXEQ::process (int numSamples, juce::AudioBuffer<float>& buffer, double)
{
    // Stored before the early return, so any block that goes through process marks the EQ as
    // active, even one that leaves the audio alone.
    bypassed.store (false, std::memory_order_relaxed);
    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    if (buffer.getNumChannels() < 2 || n < 1)
        return;

    eq.process (n, buffer.getWritePointer (0), buffer.getWritePointer (1), readParameters());
}

void VQMFXEQ::processBypassed (int, juce::AudioBuffer<float>&, double)
{
    // Only raises the flag: the buffer passes through and the equaliser's state is not advanced.
    bypassed.store (true, std::memory_order_relaxed);
}
