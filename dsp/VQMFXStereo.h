#pragma once

#include "dsp/FourLaneBlocks.h"
#include "dsp/RampedValue.h"
#include "dsp/VQMixerEffect.h"

// Splits one channel into four bands with Linkwitz-Riley crossovers at 300, 2500 and 5000 Hz.
// The input arrives in all four lanes; after the second split lane k holds band k (below 300,
// 300-2500, 2500-5000, above 5000 Hz). All-passes give each half the phase shift of the other
// half's split, so the four bands sum to an all-pass: flat magnitude.
struct StereoBandBank
{
    float sampleRate = 44100.0f;
    SplitFilterX4 splitLow[2];    // 2500 Hz, in series
    SplitFilterX4 splitHigh[2];   // 300 Hz in lanes 0-1, 5000 Hz in lanes 2-3, in series
    SplitFilterX4 allpass;        // 5000 Hz for the low half, 300 Hz for the high half

    void prepare (float rate) noexcept;

    VecX4 split (float x) noexcept
    {
        const VecX4 u = splitLow[1].process (splitLow[0].process (VecX4 (x)));
        const VecX4 v = allpass.process (u);
        const float low = v.data()[0], high = v.data()[1];
        return splitHigh[1].process (splitHigh[0].process (VecX4 (low, low, high, high)));
    }
};

// The stereo spread insert ('sprd'): widens the image per band by delaying one channel's band
// against the other's by up to 25 ms. Band settings run from -1 (delay the right channel) to +1
// (delay the left channel); the amount scales all four. Every band of both channels passes at
// least one sample late, so a setting of 0 keeps the channels aligned. Setting changes glide
// over one block.
//
// Threads: process and processBypassed on the audio thread; createParameters, prepare and the
// state calls on the message thread (or the host's state thread) while processing is suspended.
class VQMFXStereo : public VQMixerEffect
{
public:
    static constexpr int numParameters = 5;
    static constexpr int lineFrames = 20000;
    static const ParameterDescriptor parameterDescriptors[numParameters];

    VQMFXStereo() = default;

    void createParameters (InsertLocation location) override;
    int getNumParameters() const override { return numParameters; }

    // Five little-endian float32: the normalised parameter values in row order.
    void saveState (juce::OutputStream& out) override;
    // Reads them back (0 past the end, broken values become the default), then puts the band
    // delays and the amount on the loaded values without a glide.
    void loadState (juce::InputStream& in) override;

    // Designs the crossovers, sizes and clears the delay lines. Allocates.
    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm) override;

    VQMixerEffectEditor* createEditor() override;

    // Band k's setting, -1..1. Audio thread.
    float getBandValue (int band) const noexcept;

    void jumpBandDelays() noexcept;
    void rampBandDelays (int numSamples) noexcept;

private:
    void bandDelayTargets (VecX4& positiveTarget, VecX4& negativeTarget) const noexcept;
    void jumpAmount() noexcept;

    StereoBandBank banks[2];
    FractionalDelayX4 lines[2];
    RampedValue amount;
    RampedValueX4 positive, negative;   // per-band delay of the left and of the right channel, samples
    float sampleRate = 44100.0f;
};
