#pragma once

#include "processor/DynamicAudioParameterFloat.h"
#include "support/MixerTestSupport.h"

namespace tindrel::test
{
// A processor that owns one insert position's block of 12 generic host parameters (indices
// 0..11, range 0..1, default 0), for testing an effect through the factory without the mixer.
class InsertTestProcessor : public ParameterHostProcessor
{
public:
    InsertTestProcessor()
    {
        for (int i = 0; i < 12; ++i)
            addParameter (new DynamicAudioParameterFloat (juce::ParameterID ("insert" + juce::String (i), 1),
                                                          "P " + juce::String (i + 1),
                                                          juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
    }

    juce::AudioProcessorParameter& parameter (int i) { return *getParameters()[i]; }
};
}
