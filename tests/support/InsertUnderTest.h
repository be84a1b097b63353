#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/EffectFactory.h"
#include "support/InsertTestProcessor.h"
#include "support/StereoEffectRun.h"

namespace tindrel::test
{
// One insert effect made by the factory on its own parameter block, fed stereo signals block
// by block as the mixer would.
template <typename Effect>
struct InsertUnderTest
{
    InsertTestProcessor host;
    std::unique_ptr<VQMixerEffect> effect;

    InsertUnderTest (const char (&code)[5], double sampleRate, int blockSize = 256)
        : effect (createInsertEffect (makeEffectTypeCode (code), host.insertBlock ("Ch 1 Ins 1 "), sampleRate, blockSize, insertOnChannel))
    {
        // The factory prepares before it sets the defaults; the mixer's own prepare that
        // follows starts the tests from the defaults.
        effect->prepare (sampleRate, blockSize);
    }

    Effect& get() { return *dynamic_cast<Effect*> (effect.get()); }

    // Sets a parameter's normalised value as the host would.
    void set (int i, float normalised) { host.parameter (i).setValueNotifyingHost (normalised); }

    void run (std::vector<float>& left, std::vector<float>& right, int block = 256)
    {
        runStereo (*effect, left, right, block);
    }
};

// Runs an effect and a reference implementation side by side over one stereo signal, in blocks
// of varying size: before each block, beforeBlock (blockIndex, n) sets the parameters (of both)
// and returns nothing; then the effect processes the block in left/right and
// reference (start, n) processes the same block in the reference's copies.
inline void runBesideReference (VQMixerEffect& effect, std::vector<float>& left, std::vector<float>& right,
                                const std::function<int (int blockIndex)>& blockSize,
                                const std::function<void (int blockIndex, int n)>& beforeBlock,
                                const std::function<void (size_t start, int n)>& reference)
{
    juce::AudioBuffer<float> buffer (2, 2048);
    int blockIndex = 0;
    for (size_t start = 0; start < left.size(); ++blockIndex)
    {
        const int n = (int) std::min<size_t> ((size_t) blockSize (blockIndex), left.size() - start);
        beforeBlock (blockIndex, n);
        buffer.copyFrom (0, 0, left.data() + start, n);
        buffer.copyFrom (1, 0, right.data() + start, n);
        effect.process (n, buffer, 120.0);
        std::copy_n (buffer.getReadPointer (0), n, left.data() + start);
        std::copy_n (buffer.getReadPointer (1), n, right.data() + start);
        reference (start, n);
        start += (size_t) n;
    }
}

// The little-endian bytes of a float32, written independently of the stream classes.
inline void appendLittleEndianFloat (juce::MemoryBlock& block, float value)
{
    uint32_t bits;
    std::memcpy (&bits, &value, 4);
    const uint8_t bytes[4] = { (uint8_t) bits, (uint8_t) (bits >> 8), (uint8_t) (bits >> 16), (uint8_t) (bits >> 24) };
    block.append (bytes, 4);
}

// The largest difference between two signals relative to the larger one's peak, in dB.
inline double relativeErrorDb (const std::vector<float>& a, const std::vector<float>& reference)
{
    double peak = 0.0, error = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        peak = std::max (peak, (double) std::abs (reference[i]));
        error = std::max (error, (double) std::abs (a[i] - reference[i]));
    }
    if (error == 0.0)
        return -400.0;
    return 20.0 * std::log10 (error / std::max (peak, 1e-30));
}
}
