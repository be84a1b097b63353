#pragma once

#include "processor/FennickAudioProcessor.h"
#include "tools/factory/FactoryContent.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tindrel::test
{
// A stereo WAV of constant 0.5 in `folder`: a sound whose start is unmistakable.
inline juce::File writeDcWave (const juce::File& folder, int frames)
{
    auto file = folder.getChildFile ("dc-" + juce::String (frames) + ".wav");
    if (file.existsAsFile())
        return file;
    folder.createDirectory();
    juce::AudioBuffer<float> b (2, frames);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.5f, frames);
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream.get(), 44100.0, 2, 24, {}, 0));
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
