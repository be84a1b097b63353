#pragma once

#include "processor/FennickAudioProcessor.h"
#include "tools/factory/FactoryContent.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tindrel::test
{
// A 24-bit WAV of constant 0.5 in `folder` (stereo, at that level, unless said otherwise): a
// sound whose start is unmistakable.
inline juce::File writeDcWave (const juce::File& folder, int frames, int channels = 2, float level = 0.5f)
{
    auto file = folder.getChildFile ("dc-" + juce::String (frames) + (channels == 2 ? "" : "-" + juce::String (channels) + "ch")
                                     + (level == 0.5f ? "" : "-" + juce::String (level)) + ".wav");
    if (file.existsAsFile())
        return file;
    folder.createDirectory();
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), level, frames);
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream.get(), 44100.0, (unsigned int) channels, 24, {}, 0));
    if (w == nullptr)
        return {};
    stream.release();
    w->writeFromAudioSampleBuffer (b, 0, frames);
    return file;
}

// Imports the wave into `slot` and maps `note` to it with full, fixed gain.
inline bool loadDcSample (FennickAudioProcessor& p, const juce::File& folder, int slot, int note, int frames = 20000)
{
    // A new instance may still be loading its default preset, whose end rebuilds every slot.
    if (! factory::waitForLoad (p))
        return false;
    auto record = std::make_unique<SampleRecord>();
    int error = 0;
    if (! record->importFile (juce::URL (writeDcWave (folder, frames)), error, true, 0))
        return false;
    p.getWaveformManager().getSlot (slot)->samples.add (record.release());

    TriggerRecord t {};
    t.setDefaults (takeNextTriggerId(), slot, note);
    t.velocityToGain = 0;
    t.gain = 1.0f;
    p.getTriggerMap().addTrigger (t, false);
    return true;
}
}
