#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class FennickAudioProcessor;

// The plug-in window. It lives only while the host shows it and never outlives the processor.
// Traffic from the processor is polled on a 16 ms timer; state loads announce themselves through
// the processor's change messages.
class FennickAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    private juce::ChangeListener,
                                    private juce::Timer
{
public:
    explicit FennickAudioProcessorEditor (FennickAudioProcessor&);
    ~FennickAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

    // The latest note-on velocity of each note since the previous tick.
    const std::array<int, 128>& getNoteActivity() const noexcept { return noteActivity; }

    void timerCallback() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    FennickAudioProcessor& processor;
    std::array<int, 128> noteActivity {};
};
