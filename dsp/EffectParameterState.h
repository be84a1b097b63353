#pragma once

#include "base/HostCalls.h"
#include "dsp/EffectStateSanitiser.h"
#include "dsp/VQMixerEffect.h"
#include "dsp/DynamicAudioParameterFloat.h"

// The stored state that most effects share: one little-endian float32 per used parameter, its
// normalised value, in row order.
//
// Threads: the message thread or the host's state thread, while the audio thread is kept out.

inline void saveParameterValues (const VQMixerEffect& effect, juce::OutputStream& out)
{
    for (int i = 0; i < effect.getNumParameters(); ++i)
        out.writeFloat (effect.getParameterValue (i));
}

// What a value missing from a short stream becomes.
enum class MissingStateValue
{
    zero,
    parameterDefault
};

// Sets every used parameter from the stream and notifies its listeners. A broken value (NaN,
// infinite, outside 0..1) becomes the parameter's default or is clamped, so nothing the audio
// thread derives from it can leave its tables.
inline void loadParameterValues (VQMixerEffect& effect, juce::InputStream& in, MissingStateValue missing)
{
    for (int i = 0; i < effect.getNumParameters(); ++i)
    {
        auto* parameter = effect.getParameter (i);
        if (parameter == nullptr)
            continue;
        const auto remaining = in.getNumBytesRemaining();   // negative when unknown
        const bool present = remaining < 0 || remaining >= 4;
        const float stored = in.readFloat();
        const float value = present || missing == MissingStateValue::zero ? stored : parameter->getDefaultValue();
        hostcalls::setValue (*parameter, sanitiseStateValue (value, parameter->getDefaultValue(), 0.0f, 1.0f));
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
