// The processor declares createEditor, but the editor belongs to the layer above it: defining it
// here keeps the plug-in's engine free of editor headers.

#include "editor/window/FennickAudioProcessorEditor.h"
#include "processor/FennickAudioProcessor.h"

juce::AudioProcessorEditor* FennickAudioProcessor::createEditor()
{
    return new FennickAudioProcessorEditor (*this);
}
