#pragma once

#include "dsp/DynamicAudioParameterFloat.h"
#include "dsp/ParameterLayout.h"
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

    // The 12 parameters as the insert position named by prefix, for the factory.
    InsertParameterBlock& insertBlock (const juce::String& prefix)
    {
        std::array<DynamicAudioParameterFloat*, InsertParameterBlock::size> list {};
        for (int i = 0; i < InsertParameterBlock::size; ++i)
            list[(size_t) i] = dynamic_cast<DynamicAudioParameterFloat*> (getParameters()[i]);
        block = InsertParameterBlock (list, 0, prefix, [this] {
            updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
        });
        return block;
    }

    InsertParameterBlock block;
};
}
