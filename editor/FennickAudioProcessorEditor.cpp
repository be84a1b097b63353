#include "editor/FennickAudioProcessorEditor.h"
#include "processor/FennickAudioProcessor.h"

FennickAudioProcessorEditor::FennickAudioProcessorEditor (FennickAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (1024, 575);
}

FennickAudioProcessorEditor::~FennickAudioProcessorEditor() = default;

void FennickAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1d22));
}
