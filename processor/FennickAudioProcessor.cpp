#include "processor/FennickAudioProcessor.h"
#include "editor/FennickAudioProcessorEditor.h"

FennickAudioProcessor::BusesProperties FennickAudioProcessor::makeBuses()
{
    BusesProperties buses;
    buses.addBus (false, "Main Output", juce::AudioChannelSet::stereo(), true);
    for (int i = 2; i <= 9; ++i)
        buses.addBus (false, "St Out " + juce::String (i), juce::AudioChannelSet::stereo(), false);
    return buses;
}

FennickAudioProcessor::FennickAudioProcessor() : juce::AudioProcessor (makeBuses()) {}
FennickAudioProcessor::~FennickAudioProcessor() = default;

bool FennickAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (! layout.inputBuses.isEmpty() || layout.outputBuses.size() != numOutputBuses)
        return false;

    // A JUCE layout always lists all nine outputs; hosts switch the further ones off. Accept the
    // main pair alone or all nine pairs, as enabled buses.
    int enabled = 0;
    for (const auto& set : layout.outputBuses)
    {
        if (set.isDisabled())
            continue;
        if (set != juce::AudioChannelSet::stereo())
            return false;
        ++enabled;
    }
    return ! layout.outputBuses.getReference (0).isDisabled() && (enabled == 1 || enabled == numOutputBuses);
}

void FennickAudioProcessor::prepareToPlay (double, int) {}

void FennickAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

juce::AudioProcessorEditor* FennickAudioProcessor::createEditor()
{
    return new FennickAudioProcessorEditor (*this);
}

void FennickAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void FennickAudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FennickAudioProcessor();
}
