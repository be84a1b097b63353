#pragma once

#include <cmath>

#include <juce_audio_processors/juce_audio_processors.h>

// Floats of a loaded effect state come from a file or a host and may be anything. Every effect
// passes them through here before the audio thread uses them: a non-finite value becomes the
// default, and the result is clamped to the parameter's range.
//
// Threads: any; used where the state is loaded (message thread or the host's state thread).

inline float sanitiseStateValue (float value, float defaultValue, float minValue, float maxValue) noexcept
{
    if (! std::isfinite (value))
        value = defaultValue;
    return value < minValue ? minValue : (value > maxValue ? maxValue : value);
}

// One little-endian float32 of a stored state (0 past the end of the stream), sanitised.
inline float readStateFloat (juce::InputStream& in, float defaultValue, float minValue, float maxValue)
{
    return sanitiseStateValue (in.readFloat(), defaultValue, minValue, maxValue);
}

// A stored normalised parameter value: 0..1, the parameter's own default where it was broken.
inline float readNormalisedParameterValue (juce::InputStream& in, const juce::AudioProcessorParameter& parameter)
{
    return readStateFloat (in, parameter.getDefaultValue(), 0.0f, 1.0f);
}
