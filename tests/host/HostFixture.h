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
// The plug-in library itself (for VST3 the file inside the bundle).
juce::File pluginLibrary (Format f);

// The plug-in's data root (the test's XDG_DATA_HOME) and the build folder with the factory content.
juce::File productFolder();
juce::File buildFolder();

// The processor state as state files and presets hold it, read from the plug-in through the
// host's own wrapping (tools/render/HostState.h gives it in the same way). It may carry the
// plug-in wrapper's trailer after the processor's bytes.
juce::MemoryBlock getBareState (juce::AudioPluginInstance& inst, Format f);

// Writes `audio` to `file` as a 44.1 kHz WAV of `bits` bits; false when it cannot.
bool writeWave (const juce::File& file, const juce::AudioBuffer<float>& audio, int bits);

// Runs the message loop briefly so that asynchronous messages (state-load notifications,
// component updates) are delivered.
void pumpMessages (int milliseconds);

// Closes a host window that shows a plug-in's editor, as a DAW does: the editor leaves the window,
// the window hides and the editor is deleted before this returns. Every place that closes a
// hosted editor goes through here.
void closeEditorWindow (juce::DocumentWindow& window, std::unique_ptr<juce::AudioProcessorEditor>& editor);
}
