#pragma once

#include <algorithm>
#include <vector>

#include "dsp/VQMixerEffect.h"

namespace tindrel::test
{
struct StereoSignal
{
    std::vector<float> left, right;

    static StereoSignal silence (int length) { return { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) }; }

    // A unit impulse (or the given values) at sample 0 of each channel.
    static StereoSignal impulse (int length, float left = 1.0f, float right = 1.0f)
    {
        auto s = silence (length);
        s.left[0] = left;
        s.right[0] = right;
        return s;
    }
};

// Runs a stereo signal through an insert effect in host-sized blocks, as the mixer would.
inline StereoSignal processInBlocks (VQMixerEffect& effect, StereoSignal signal, int blockSize, double tempoBpm = 120.0)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (size_t start = 0; start < signal.left.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, signal.left.size() - start);
        buffer.copyFrom (0, 0, signal.left.data() + start, n);
        buffer.copyFrom (1, 0, signal.right.data() + start, n);
        effect.process (n, buffer, tempoBpm);
        std::copy_n (buffer.getReadPointer (0), n, signal.left.data() + start);
        std::copy_n (buffer.getReadPointer (1), n, signal.right.data() + start);
    }
    return signal;
}
}
