#include "dsp/MFXDelay.h"

#include <cmath>

#include "dsp/EffectParameterState.h"
#include "dsp/RangeMappers.h"

namespace
{
enum Row
{
    timeRow, noteRow, dividerRow, syncRow, feedbackRow, filterTypeRow, filterFrequencyRow, mixRow, stereoRow
};

constexpr float minFilterHz = 80.0f, maxFilterHz = 20000.0f;

// A stored or automated value that is NaN or out of range must not index a table.
int choiceIndex (float normalised, int last) noexcept
{
    if (! (normalised > 0.0f))
        return 0;
    const int i = (int) std::round ((normalised < 1.0f ? normalised : 1.0f) * (float) last);
    return i < last ? i : last;
}

int32_t samplesIn (double seconds, double sampleRate) noexcept
{
    return (int32_t) std::ceil (sampleRate * seconds);
}
} // namespace

const ParameterDescriptor MFXDelay::parameterDescriptors[numParameters] = {
    { timeRow,            ParameterDescriptor::continuous, 0.0f,        2.0f,        0.5f,    "DLY Time",        "sec", nullptr, nullptr },
    { noteRow,            ParameterDescriptor::choice,     0.0f,        3.0f,        0.0f,    "DLY Note Value",  "",    nullptr, nullptr },
    { dividerRow,         ParameterDescriptor::choice,     0.0f,        2.0f,        0.0f,    "DLY Note Divider", "",   nullptr, nullptr },
    { syncRow,            ParameterDescriptor::toggle,     0.0f,        1.0f,        0.0f,    "DLY Sync",        "",    nullptr, nullptr },
    { feedbackRow,        ParameterDescriptor::continuous, 0.0f,        1.0f,        0.25f,   "DLY Feedback",    "%",   nullptr, nullptr },
    { filterTypeRow,      ParameterDescriptor::choice,     0.0f,        1.0f,        0.0f,    "DLY Filter Type", "",    nullptr, nullptr },
    { filterFrequencyRow, ParameterDescriptor::continuous, minFilterHz, maxFilterHz, 1000.0f, "DLY Filter Freq", "Hz",  nullptr, nullptr },
    { mixRow,             ParameterDescriptor::continuous, 0.0f,        1.0f,        0.5f,    "DLY Mix",         "%",   nullptr, nullptr },
    { stereoRow,          ParameterDescriptor::continuous, 0.0f,        1.0f,        1.0f,    "DLY Stereo",      "%",   nullptr, nullptr },
};

void MFXDelay::createParameters (InsertLocation location)
{
    for (const auto& row : parameterDescriptors)
    {
        // The switch and choice rows stay continuous for the host; the processing rounds them.
        juce::NormalisableRange<float> range (row.minValue, row.maxValue, 0.0f, 1.0f, false);
        float defaultValue = row.defaultValue;
        if (row.index == filterFrequencyRow)
            range = juce::NormalisableRange<float> (row.minValue, row.maxValue, pow4From0To1, pow4To0To1);
        else if (row.index == mixRow && location == insertOnBus)
            defaultValue = 1.0f;   // fed by sends: fully wet
        configureParameter (row.index, row.name, range, defaultValue);
    }
}

void MFXDelay::saveState (juce::OutputStream& out)
{
    saveParameterValues (*this, out);
}

void MFXDelay::loadState (juce::InputStream& in)
{
    loadParameterValues (*this, in, MissingStateValue::parameterDefault);
    stereo.setTarget (getParameterValue (stereoRow));
    stereo.jump();
}

float MFXDelay::getDelayTime (double tempoBpm) const noexcept
{
    if (! (getParameterValue (syncRow) >= 0.5f))
        return getParameterValue (timeRow) * 2.0f;   // the row's linear 0..2 s

    const int note = choiceIndex (getParameterValue (noteRow), 3);
    const int divider = choiceIndex (getParameterValue (dividerRow), 2);
    const double bpm = tempoBpm > 1.0 ? tempoBpm : 1.0;
    return (float) (60.0 / bpm / (delayNoteDividers[divider] * delayNoteLengths[note]));
}

float MFXDelay::plainFilterFrequency() const noexcept
{
    return pow4From0To1 (minFilterHz, maxFilterHz, getParameterValue (filterFrequencyRow));
}

float MFXDelay::clampedDelaySamples (float seconds) const noexcept
{
    // Slow synced tempos ask for more than the ring holds: the longest echo it can give beats
    // one that wraps round to an arbitrary short time.
    const float samples = (float) ((double) seconds * sampleRate);
    const float longest = (float) (ringSize - 2);
    return samples > 0.0f ? (samples < longest ? samples : longest) : 0.0f;
}

void MFXDelay::updateMixGains (float m) noexcept
{
    wetGain = 2.0f * (m < 0.5f ? m : 0.5f);
    dryGain = 2.0f * (1.0f - m < 0.5f ? 1.0f - m : 0.5f);
}

void MFXDelay::designFeedbackFilters (float f) noexcept
{
    if (f == designedFrequency && ! designPending)
        return;
    designedFrequency = f;
    designPending = false;
    if (sampleRate <= 0.0)
        return;

    // Kept below Nyquist: at rates under 40 kHz the top of the range would fold the design over.
    const double fd = juce::jlimit (1.0, 0.49 * sampleRate, (double) f);
    const auto lowPass = Biquad::designButterworthLowPass (sampleRate, fd);
    const auto highPass = Biquad::designButterworthHighPass (sampleRate, fd);
    filters[0].setCoefficients (lowPass);
    filters[2].setCoefficients (lowPass);
    filters[1].setCoefficients (highPass);
    filters[3].setCoefficients (highPass);
}

void MFXDelay::prepare (double newSampleRate, int)
{
    if (! (newSampleRate > 0.0))
        return;
    sampleRate = newSampleRate;

    // At least two seconds of echo at any rate (a fixed 2^18 ring would wrap at 1.37 s at
    // 192 kHz), and never less than 2^18, which slow synced notes at common rates rely on.
    const int needed = samplesIn (2.0, sampleRate) + 2;
    int size = 1 << 18;
    while (size < needed)
        size <<= 1;
    if (size != ringSize)
    {
        ringLeft.reset (new float[(size_t) size]());
        ringRight.reset (new float[(size_t) size]());
        ringSize = size;
        ringMask = size - 1;
        writeIndex = 0;
    }

    const int shortLength = samplesIn (0.01, sampleRate);
    time.setTarget (getDelayTime (120.0), samplesIn (0.2, sampleRate));
    time.jump();
    feedback.setTarget (getParameterValue (feedbackRow), shortLength);
    feedback.jump();
    filterFrequency.setTarget (plainFilterFrequency(), shortLength);
    filterFrequency.jump();
    mix.setTarget (getParameterValue (mixRow), shortLength);
    mix.jump();

    delaySamples = clampedDelaySamples (time.current);
    readIndex = (writeIndex - (int) delaySamples) & ringMask;

    designPending = true;
    designFeedbackFilters (filterFrequency.current);
    updateMixGains (mix.current);

    stereo.setTarget (getParameterValue (stereoRow));
    stereo.jump();
}

void MFXDelay::process (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm)
{
    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    if (buffer.getNumChannels() < 2 || n < 1 || ringSize == 0)
        return;

    stereo.setTarget (getParameterValue (stereoRow));
    time.setTarget (getDelayTime (tempoBpm), samplesIn (0.2, sampleRate));
    const int shortLength = samplesIn (0.01, sampleRate);
    feedback.setTarget (getParameterValue (feedbackRow), shortLength);
    filterType = choiceIndex (getParameterValue (filterTypeRow), 1);
    filterFrequency.setTarget (plainFilterFrequency(), shortLength);
    mix.setTarget (getParameterValue (mixRow), shortLength);

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    Biquad& filterLeft = filters[filterType];
    Biquad& filterRight = filters[2 + filterType];

    for (int i = 0; i < n; ++i)
    {
        const float xL = left[i], xR = right[i];

        delaySamples = clampedDelaySamples (time.next());
        readIndex = (writeIndex - (int) delaySamples) & ringMask;
        const float fb = feedback.next();
        designFeedbackFilters (filterFrequency.next());
        updateMixGains (mix.next());

        // Linear interpolation between the two ring samples around the delay; below one sample
        // the newer of the two is the input itself.
        float yL = ringLeft[(size_t) readIndex], yR = ringRight[(size_t) readIndex];
        if (readIndex == writeIndex && delaySamples < 1.0f)
        {
            yL = xL;
            yR = xR;
        }
        const float frac = delaySamples - std::trunc (delaySamples);
        const int older = (readIndex - 1) & ringMask;
        yL = frac * ringLeft[(size_t) older] + (1.0f - frac) * yL;
        yR = frac * ringRight[(size_t) older] + (1.0f - frac) * yR;

        // Stereo 1 leaves the echo as it is, 0.5 makes it mono, 0 swaps its channels.
        const float k = 2.0f * stereo.next() - 1.0f;
        if (k < 0.0f)
            std::swap (yL, yR);
        const float a = std::abs (k);
        const float mid = 0.5f * (yL + yR), side = 0.5f * a * (yR - yL);
        const float zL = filterLeft.process (mid - side);
        const float zR = filterRight.process (mid + side);

        // Only what enters the ring is saturated: the loop stays bounded, the dry signal clean.
        ringLeft[(size_t) writeIndex] = std::tanh (zL * fb + xL);
        ringRight[(size_t) writeIndex] = std::tanh (zR * fb + xR);

        left[i] = zL * wetGain + xL * dryGain;
        right[i] = zR * wetGain + xR * dryGain;

        writeIndex = (writeIndex + 1) & ringMask;
    }
}

