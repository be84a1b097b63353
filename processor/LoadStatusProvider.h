#pragma once

#include "processor/LoadStatus.h"

#include <juce_audio_processors/juce_audio_processors.h>

class FennickAudioProcessor;

// Answers a host's load-status question (see LoadStatus.h) through both plug-in formats' vendor
// doors. A base of the processor, so that the format wrappers find it there; it only reads.
class LoadStatusProvider : public juce::VSTCallbackHandler,
                           public juce::VST3ClientExtensions
{
public:
    explicit LoadStatusProvider (FennickAudioProcessor& owner) : processor (owner) {}

    // [message thread] The latest load: running or not, its error records (a file shortened to
    // 30 seconds as a warning, every other as a problem) and, once it has finished, every sample
    // left without audio, with the file it should have come from, as a problem.
    LoadStatus::Report makeReport() const;

    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value,
                                                           void* ptr, float opt) override;
    int32_t queryIAudioProcessor (const Steinberg::TUID iid, void** obj) override;

private:
    struct Answer final : LoadStatus::Query
    {
        explicit Answer (const LoadStatusProvider& p) : provider (p) {}
        int32_t queryInterface (const char* iid, void** obj) override;
        uint32_t addRef() override { return 1; }
        uint32_t release() override { return 1; }
        int32_t writeReport (char* buffer, int32_t size) override { return provider.makeReport().write (buffer, size); }

        const LoadStatusProvider& provider;
    };

    FennickAudioProcessor& processor;
    Answer answer { *this };
};
