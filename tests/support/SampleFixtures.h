#pragma once

#include "processor/SampleRecord.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tindrel::test
{
// A playable record whose frame j of channel c holds value (j, c), encoded at 24 bits (values
// come back to about 1e-7), without going through a file. endFrame -1 plays to the end.
inline std::unique_ptr<SampleRecord> makeSample (int frames, int channels, double sampleRate,
                                                 const std::function<float (int, int)>& value,
                                                 int startFrame = 0, int endFrame = -1)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < frames; ++j)
            audio.setSample (c, j, value (j, c));

    auto s = std::make_unique<SampleRecord>();
    s->payload = SampleCodec::encode (audio, 24, s->header);
    s->startFrame = startFrame;
    s->endFrame = endFrame < 0 ? frames : endFrame;
    s->id = 1000 + frames;
    // Voices are tried at rates no file holds (up to 1000 times the output's): the store's checks
    // see one a file holds, and the record takes the given one after them.
    s->sampleRate = 44100.0;
    s->finishPayload();
    s->sampleRate = sampleRate;
    return s;
}

// The bytes the plug-in writes for the take an import at 44.1 kHz makes of this audio (the full
// record, as a slot file holds it); the take itself stays in `take`. Empty when the store refuses
// the audio.
inline std::vector<uint8_t> writtenTake (const juce::AudioBuffer<float>& audio, int depth, SampleRecord& take)
{
    AudioImport::Decoded decoded;
    decoded.audio = audio;
    decoded.sampleRate = 44100.0;
    decoded.bitsPerSample = depth;
    if (! take.takeAudio (decoded))
        return {};
    juce::MemoryOutputStream out;
    take.writeWithAudio (out);
    const auto* bytes = static_cast<const uint8_t*> (out.getData());
    return { bytes, bytes + out.getDataSize() };
}
}
