#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class FennickAudioProcessor;

class FennickAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit FennickAudioProcessorEditor (FennickAudioProcessor&);
    ~FennickAudioProcessorEditor() override;
    void paint (juce::Graphics&) override;

private:
    FennickAudioProcessor& processor;
};
