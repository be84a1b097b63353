#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/DynamicAudioParameterFloat.h"

namespace tindrel::test
{
// A processor that owns one insert position's block of 12 generic host parameters (indices
// 0..11, range 0..1, default 0), for testing an effect through the factory without the mixer.
class InsertTestProcessor : public juce::AudioProcessor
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

    const juce::String getName() const override { return "InsertTest"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
}
