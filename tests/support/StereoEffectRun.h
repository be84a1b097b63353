#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/VQMixerEffect.h"
#include "support/DspMeasure.h"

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

// The same for two signals kept in place.
inline void runStereo (VQMixerEffect& effect, std::vector<float>& left, std::vector<float>& right, int blockSize = 256)
{
    auto out = processInBlocks (effect, { std::move (left), std::move (right) }, blockSize);
    left = std::move (out.left);
    right = std::move (out.right);
}

// Amplitude of the component at one frequency in signal[from ..], measured over a whole number
// of cycles where the length allows (a single-bin DFT).
inline double toneAmplitude (const std::vector<float>& signal, size_t from, double frequency, double sampleRate)
{
    std::vector<float> part (signal.begin() + (std::ptrdiff_t) from, signal.end());
    const auto cycles = std::floor ((double) part.size() * frequency / sampleRate);
    if (cycles >= 1.0)
        part.resize ((size_t) std::lround (cycles * sampleRate / frequency));
    return 2.0 * magnitudeAt (part, frequency, sampleRate) / (double) part.size();
}

inline float peakOf (const std::vector<float>& v, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < v.size(); ++i)
        peak = std::max (peak, std::abs (v[i]));
    return peak;
}
}
