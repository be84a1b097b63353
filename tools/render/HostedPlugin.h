#pragma once

// Loading the built plug-in as a DAW does and asking it whether its state load has ended, for
// the tools that host it. Needs the VST3 SDK's interface headers that JUCE ships on the include
// path, and JUCE's VST3 and VST2 hosting.

#include "processor/LoadStatus.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstcomponent.h>

#include <vector>

inline bool isVst3File (const juce::File& plugin)
{
    return plugin.getFileExtension().equalsIgnoreCase (".vst3");
}

// A .vst3 bundle through the VST3 scanner, anything else as a VST2 library; the first plug-in the
// scanner finds in the file.
inline std::unique_ptr<juce::AudioPluginInstance> loadPluginFile (const juce::File& plugin, double rate, int block,
                                                                  juce::String& error)
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    if (isVst3File (plugin))
        format = std::make_unique<juce::VST3PluginFormat>();
    else
        format = std::make_unique<juce::VSTPluginFormat>();

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, plugin.getFullPathName());
    if (found.isEmpty())
    {
        error = "no plug-in found in " + plugin.getFullPathName();
        return {};
    }
    return format->createInstanceFromDescription (*found[0], rate, block, error);
}

// Asks until the buffer holds the whole answer; empty when the plug-in does not answer.
template <typename Ask>
juce::String readLoadStatusAnswer (Ask&& ask)
{
    constexpr juce::int32 largest = 16 << 20;
    std::vector<char> buffer (4096);
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto needed = (juce::int64) ask (buffer.data(), (juce::int32) buffer.size());
        if (needed <= 0 || needed > largest)
            return {};
        if ((size_t) needed <= buffer.size())
            return juce::String::fromUTF8 (buffer.data(), (int) needed - 1);
        buffer.resize ((size_t) needed);
    }
    return {};
}

// False when the plug-in gives no load status: not ours, or built before it could.
inline bool askLoadStatus (juce::AudioPluginInstance& plugin, bool isVst3, LoadStatus::Report& report)
{
    juce::String text;
    if (isVst3)
    {
        struct ComponentOf : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::FUnknown* component = nullptr;
        } visitor;
        plugin.getExtensions (visitor);
        auto* component = visitor.component;
        void* found = nullptr;
        if (component == nullptr || component->queryInterface (LoadStatus::queryIid, &found) != Steinberg::kResultOk
            || found == nullptr)
            return false;
        auto* query = static_cast<LoadStatus::Query*> (found);
        text = readLoadStatusAnswer ([query] (char* b, juce::int32 n) { return query->writeReport (b, n); });
        query->release();
    }
    else
    {
        text = readLoadStatusAnswer ([&plugin] (char* b, juce::int32 n) {
            return juce::VSTPluginFormat::dispatcher (&plugin, LoadStatus::vst2VendorSpecificOpcode,
                                                      LoadStatus::vst2Index, n, b, 0.0f);
        });
    }
    return LoadStatus::Report::parse (text, report);
}
