#include "HostFixture.h"

#include <cstdlib>

namespace tindrel::host
{
juce::File pluginPath (Format f)
{
    const char* env = std::getenv (f == Format::vst3 ? "TINDREL_VST3" : "TINDREL_VST2");
    if (env == nullptr)
        return {};
    juce::File file (juce::String::fromUTF8 (env));
    // The VST3 scanner takes the bundle, i.e. Tindrel.vst3, three levels above the library.
    if (f == Format::vst3 && file.existsAsFile())
        return file.getParentDirectory().getParentDirectory().getParentDirectory();
    return file;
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

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
}
