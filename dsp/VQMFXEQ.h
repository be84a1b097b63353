#pragma once

#include <atomic>

#include "dsp/EffectDelegates.h"
#include "dsp/FourBandEq.h"
#include "dsp/VQMixerEffect.h"

// The EQ insert ('eq01'): a stereo four-band equaliser (low shelf, two peaks, high shelf) on all
// 12 parameters of its insert position, three per band (frequency, gain, Q). The signal path is
// FourBandEq; this class binds it to the host parameters, the stored state and the editor.
//
// The filters map the gain parameters to -24..+24 dB, twice the -12..+12 that the parameter
// rows show the host and the editor.
//
// Threads: process, processBypassed and prepare on the audio thread (or with processing
// suspended); getMagnitudeAt, getResponseVersion and isBypassed on the message thread,
// lock-free; the rest on the message thread as VQMixerEffect says.
class VQMFXEQ : public VQMixerEffect,
                public VQMFXEQDelegate
{
public:
    static const ParameterDescriptor parameterDescriptors[FourBandEq::numParameters];

    VQMFXEQ() = default;

    void createParameters (InsertLocation location) override;
    int getNumParameters() const override { return FourBandEq::numParameters; }

    // 12 little-endian float32: the normalised values in row order.
    void saveState (juce::OutputStream& out) override;
    // Reads what saveState wrote (0 past the end; broken values become the default), sets the
    // parameters and notifies the host, then jumps to the values without a glide.
    void loadState (juce::InputStream& in) override;

    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm) override;
    void processBypassed (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm) override;

    // The EQ panel, drawing its curve through this effect's delegate.
    VQMixerEffectEditor* createEditor() override;

    float getMagnitudeAt (float frequencyHz) override { return eq.getMagnitudeAt (frequencyHz); }
    uint32_t getResponseVersion() override { return eq.getResponseVersion(); }
    bool isBypassed() override { return bypassed.load (std::memory_order_relaxed); }

private:
    FourBandEq::Parameters readParameters() const noexcept;

    FourBandEq eq;
    std::atomic<bool> bypassed { false };
};
