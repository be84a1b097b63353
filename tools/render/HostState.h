#pragma once

// What a host hands a plug-in as its state, for the tools and tests that host the built plug-in.

#include <juce_audio_processors/juce_audio_processors.h>

// A preset file is the processor state behind a 16-byte header; the plug-in's host-state entry
// takes the bare state.
inline juce::MemoryBlock stateFromPresetFile (const juce::MemoryBlock& file)
{
    constexpr juce::uint32 maker = 0x5a75726b;   // 'Zurk'
    constexpr juce::uint32 product = 0x43656268; // 'Cebh'
    if (file.getSize() >= 16
        && juce::ByteOrder::littleEndianInt (file.getData()) == maker
        && juce::ByteOrder::littleEndianInt (static_cast<const char*> (file.getData()) + 4) == product)
        return juce::MemoryBlock (static_cast<const char*> (file.getData()) + 16, file.getSize() - 16);
    return file;
}

// Hosts keep a plug-in's state in wrappings of their own: JUCE's VST3 host hands the plug-in an
// XML element holding the component state, its VST2 host a chunk. A bare processor state, as
// state files and presets hold it, goes in through the same doors; given to the VST3 host's
// setStateInformation unwrapped, it would be ignored and the render would be silent.
inline void loadBareState (juce::AudioPluginInstance& plugin, bool isVst3, const juce::MemoryBlock& state)
{
    if (isVst3)
    {
        juce::XmlElement wrapping ("VST3PluginState");
        wrapping.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (wrapping, hostState);
        plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
    }
    else
    {
        juce::VSTPluginFormat::setChunkData (&plugin, state.getData(), (int) state.getSize(), false);
    }
}
