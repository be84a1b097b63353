#include "HostFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

namespace tindrel::host
{
juce::File pluginPath (Format f)
{
    const auto file = pluginLibrary (f);
    // The VST3 scanner takes the bundle, i.e. Tindrel.vst3, three levels above the library.
    if (f == Format::vst3 && file.existsAsFile())
        return file.getParentDirectory().getParentDirectory().getParentDirectory();
    return file;
}

juce::File pluginLibrary (Format f)
{
    const char* env = std::getenv (f == Format::vst3 ? "TINDREL_VST3" : "TINDREL_VST2");
    return env != nullptr ? juce::File (juce::String::fromUTF8 (env)) : juce::File();
}

juce::File productFolder()
{
    return juce::File (juce::String::fromUTF8 (std::getenv ("XDG_DATA_HOME"))).getChildFile ("Vastrumel").getChildFile ("Tindrel");
}

juce::File buildFolder()
{
    const char* build = std::getenv ("TINDREL_BUILD_DIR");
    return build != nullptr ? juce::File (juce::String::fromUTF8 (build)) : juce::File();
}

juce::MemoryBlock getBareState (juce::AudioPluginInstance& inst, Format f)
{
    juce::MemoryBlock state;
    if (f == Format::vst2)
    {
        juce::VSTPluginFormat::getChunkData (&inst, state, false);
        return state;
    }
    juce::MemoryBlock hostState;
    inst.getStateInformation (hostState);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            state.fromBase64Encoding (component->getAllSubText());
    return state;
}

LoadedPlugin& LoadedPlugin::get (Format f)
{
    static LoadedPlugin plugins[2];
    auto& p = plugins[f == Format::vst3 ? 0 : 1];
    if (p.format == nullptr)
    {
        if (f == Format::vst3)
            p.format = std::make_unique<juce::VST3PluginFormat>();
        else
            p.format = std::make_unique<juce::VSTPluginFormat>();

        const auto path = pluginPath (f);
        juce::OwnedArray<juce::PluginDescription> found;
        p.format->findAllTypesForFile (found, path.getFullPathName());
        if (found.isEmpty())
            p.error = "no plug-in found in " + path.getFullPathName();
        else
        {
            p.description = *found[0];
            p.found = true;
        }
    }
    return p;
}

std::unique_ptr<juce::AudioPluginInstance> LoadedPlugin::create (double rate, int block) const
{
    juce::String err;
    auto instance = format->createInstanceFromDescription (description, rate, block, err);
    EXPECT_NE (instance, nullptr) << err;
    return instance;
}

bool writeWave (const juce::File& file, const juce::AudioBuffer<float>& audio, int bits)
{
    juce::WavAudioFormat format;
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, (unsigned int) audio.getNumChannels(),
                                                                             bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
}
