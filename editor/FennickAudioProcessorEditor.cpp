/*
 * Sets up the plug-in window at a fixed 1024 x 575 and keeps it in step with the processor. Change
 * messages repaint it, and a 16 ms timer copies each note's activity out of the processor.
 */
#include "editor/FennickAudioProcessorEditor.h"
#include "processor/FennickAudioProcessor.h"

FennickAudioProcessorEditor::FennickAudioProcessorEditor (FennickAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (1024, 575);
    processor.addChangeListener (this);
    startTimer (16);
}

FennickAudioProcessorEditor::~FennickAudioProcessorEditor()
{
    stopTimer();
    processor.removeChangeListener (this);
}

void FennickAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1d22));
}

void FennickAudioProcessorEditor::timerCallback()
{
    if (processor.isLoading())
        return;
    // Each exchange with 0 reads and clears the counter in one step, so a tick sees only what
    // arrived since the last one. While a load runs the counters are left alone and keep
    // collecting.
    for (size_t n = 0; n < noteActivity.size(); ++n)
        noteActivity[n] = processor.noteActivity[n].exchange (0, std::memory_order_relaxed);
}

void FennickAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}
