#pragma once

#include "processor/SampleRecord.h"

#include <functional>
#include <memory>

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
    s->sampleRate = sampleRate;
    s->startFrame = startFrame;
    s->endFrame = endFrame < 0 ? frames : endFrame;
    s->id = 1000 + frames;
    s->finishPayload();
    return s;
}
}
