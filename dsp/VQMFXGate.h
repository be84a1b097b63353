#pragma once

#include "dsp/DynamicsMaths.h"
#include "dsp/EffectDelegates.h"
#include "dsp/VQMixerEffect.h"

// The gate insert ('gate'): a stereo-linked noise gate built as the complement of a steep
// compressor. A compressor gain g (ratio 100, 3 dB soft knee, smoothed in the squared-dB
// domain) is computed from the mono level and the audio is multiplied by 1 - g, so the gate is
// closed below the threshold and opens progressively above it.
//
// The release parameter's seconds are scaled by 1000/2197 before they become a time constant;
// saved presets were tuned against that scaling, so it stays.
//
// Threads: process and prepare on the audio thread (or with processing suspended);
// getGateGain, readAndResetPeak and resetPeak on the message thread, lock-free.
class VQMFXGate : public VQMixerEffect,
                  public VQMFXGateDelegate
{
public:
    enum Row { threshold, release, numRows };
    static const ParameterDescriptor parameterDescriptors[numRows];

    static constexpr float attackTime = 0.0022758306f;
    static constexpr float releaseScale = 1000.0f / 2197.0f;

    VQMFXGate() = default;

    void createParameters (InsertLocation location) override;
    int getNumParameters() const override { return numRows; }

    // 2 little-endian float32: the normalised values in row order.
    void saveState (juce::OutputStream& out) override;
    void loadState (juce::InputStream& in) override;

    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm) override;

    VQMixerEffectEditor* createEditor() override;

    float getGateGain() override { return 1.0f - lastGain.load (std::memory_order_relaxed); }
    float readAndResetPeak() override { return peak.readAndReset(); }
    void resetPeak() override { peak.reset(); }

    // The release time constant in seconds that the current parameter value gives.
    float getReleaseTime() const noexcept { return releaseTime; }

private:
    void updateFromParameters() noexcept;
    float coefficient (float seconds) const noexcept;

    dynamics::MeterValue peak { 0.0f };
    std::atomic<float> lastGain { 0.0f };

    float sampleRate = 44100.0f;
    float releaseTime = 0.05f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float smoothed = 0.0f;
    dynamics::KneeCurve curve;
};
