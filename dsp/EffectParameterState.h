#pragma once

#include "dsp/EffectStateSanitiser.h"
#include "dsp/VQMixerEffect.h"
#include "processor/DynamicAudioParameterFloat.h"

// The stored state of an effect whose state is only its parameters: one little-endian float32
// per used parameter, its normalised value, in row order.
//
// Threads: message thread or the host's state thread, with the audio thread kept out.

inline void saveParameterValues (const VQMixerEffect& effect, juce::OutputStream& out, int count)
{
    for (int i = 0; i < count; ++i)
        out.writeFloat (effect.getParameterValue (i));
}

// Reads what saveParameterValues wrote: 0 past the end of the stream, a broken value becomes
// the parameter's default, the rest is clamped to 0..1. Each value is set on its parameter and
// the host is told.
inline void loadParameterValues (VQMixerEffect& effect, juce::InputStream& in, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const float stored = in.readFloat();
        if (auto* parameter = effect.getParameter (i))
            parameter->setValueNotifyingHost (sanitiseStateValue (stored, parameter->getDefaultValue(), 0.0f, 1.0f));
    }
}

// The parameter rows of an effect that builds its ranges row by row: every row linear (whatever
// its unit code says) except curvedRow, which gets curvedRange (-1: none).
inline void configureLinearRowsExcept (VQMixerEffect& effect, const ParameterDescriptor* rows, int numRows,
                                       int curvedRow, const juce::NormalisableRange<float>& curvedRange)
{
    for (int i = 0; i < numRows; ++i)
        effect.configureParameter (i, rows[i].name, i == curvedRow ? curvedRange : linearRangeForDescriptor (rows[i]),
                                   rows[i].defaultValue);
}
