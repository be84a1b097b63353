#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace tindrel::host
{
enum class Format { vst3, vst2 };

inline const char* formatName (Format f) { return f == Format::vst3 ? "VST3" : "VST2"; }

// Loads the built plug-in the way a DAW does: scan the file with the format's scanner, then
// create instances from the description it found.
class LoadedPlugin
{
public:
    static LoadedPlugin& get (Format f);

    std::unique_ptr<juce::AudioPluginInstance> create (double rate = 44100.0, int block = 512) const;

    juce::PluginDescription description;
    bool found = false;
    juce::String error;

private:
    std::unique_ptr<juce::AudioPluginFormat> format;
};

juce::File pluginPath (Format f);

// Runs the message loop briefly so that asynchronous messages (state-load notifications,
// component updates) are delivered.
void pumpMessages (int milliseconds);
}
