#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/VQMixerEffect.h"
#include "support/DspMeasure.h"

namespace tindrel::test
{
// Runs two signals through an insert effect's process in blocks of the given size, in place,
// the way the mixer calls it.
inline void runStereo (VQMixerEffect& effect, std::vector<float>& left, std::vector<float>& right, int block = 256)
{
    juce::AudioBuffer<float> buffer (2, block);
    const size_t total = std::min (left.size(), right.size());
    for (size_t start = 0; start < total; start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, total - start);
        buffer.copyFrom (0, 0, left.data() + start, n);
        buffer.copyFrom (1, 0, right.data() + start, n);
        effect.process (n, buffer, 120.0);
        std::copy_n (buffer.getReadPointer (0), n, left.data() + start);
        std::copy_n (buffer.getReadPointer (1), n, right.data() + start);
    }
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
