#include "HostFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdlib>
#include <memory>
#include <vector>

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

namespace
{
// The components in which the host's editor holds the plug-in's X window: JUCE's VST3 editor
// embeds it in an XEmbedComponent on Linux.
void findEmbeddings (juce::Component& component, std::vector<juce::XEmbedComponent*>& found)
{
    if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (&component))
        found.push_back (embedding);
    for (auto* child : component.getChildren())
        findEmbeddings (*child, found);
}
}

void closeEditorWindow (juce::DocumentWindow& window, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    window.clearContentComponent();
    window.setVisible (false);
    if (editor == nullptr)
        return;

    // JUCE 7.0.5's XEmbedComponent answers each ConfigureNotify of the plug-in's window with a
    // callAsync that holds its raw this, and its destructor does not withdraw it. A resize shortly
    // before the close (a zoom, whose configure event the host may read only after the plug-in's
    // repaint at the new size, at the end of a pump) leaves one queued, and deleting the editor
    // at once lets it run on freed memory. So the embedding first lets go of the plug-in's window,
    // as the editor's destructor does first (it selects no more of that window's events and syncs
    // with the server, so nothing more is queued), and stays until a message posted behind every
    // call it queued has run; then the editor goes, and the plug-in's view with it.
    std::vector<juce::XEmbedComponent*> embeddings;
    findEmbeddings (*editor, embeddings);
    if (! embeddings.empty())
    {
        for (auto* embedding : embeddings)
            embedding->removeClient();
        const auto queuedCallsRan = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([queuedCallsRan] { *queuedCallsRan = true; });
        const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
        while (! *queuedCallsRan && juce::Time::getMillisecondCounter() < giveUp)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        EXPECT_TRUE (*queuedCallsRan) << "the message loop did not reach a message posted at the close";
    }
    editor.reset();
}
}
