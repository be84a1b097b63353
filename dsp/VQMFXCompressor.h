#pragma once

#include "dsp/DynamicsMaths.h"
#include "dsp/EffectDelegates.h"
#include "dsp/RampedValue.h"
#include "dsp/VQMixerEffect.h"

// A stereo-linked feed-forward compressor core: the gain computer works on the mid level of
// the two channels, the squared gain change in dB is smoothed with separate attack and release
// coefficients, and two lookahead rings can delay the audio against the detector.
//
// Threads: configuration (setSampleRate, setLookaheadTime) on the message thread or with
// processing suspended; the setters of times and curve and computeGains on the audio thread.
class CompressorCore
{
public:
    static constexpr int ringCapacity = 16384;

    explicit CompressorCore (float sampleRate);

    void setSampleRate (float rate);
    void setLookaheadTime (float seconds);
    int getLookaheadSamples() const noexcept { return lookaheadSamples; }

    void setAttackTime (float seconds) noexcept;
    void setReleaseTime (float seconds) noexcept;
    void setCurve (float thresholdDb, float ratio, float kneeDb) noexcept;
    void setAutoRelease (bool on) noexcept { autoRelease = on; }

    float getSlope() const noexcept { return slope; }

    // The gain factor (1 = no reduction) for each of n <= dynamics::chunkSize mid samples.
    void computeGains (const float* mid, float* gains, int n) noexcept;

    dynamics::LookaheadRing left { ringCapacity }, right { ringCapacity };

private:
    void updateCoefficients() noexcept;

    float rate = 44100.0f;
    int integerRate = 44100;
    float attackTime = 0.01f, releaseTime = 0.05f;
    float attackCoefficient = 1.0f, releaseCoefficient = 1.0f;
    float slowAutoReleaseCoefficient = 1.0f;
    float smoothed = 0.0f;
    float slope = 0.0f;
    dynamics::KneeCurve curve = dynamics::KneeCurve::make (0.0f, 1.0f, 0.0f);
    bool autoRelease = false;
    float lookaheadTime = 0.01f;
    int lookaheadSamples = 0;
};

// The compressor insert ('comp'): CompressorCore with input and output gain, makeup or
// automatic makeup, and a dry/wet mix, on 11 parameters.
//
// The ratio parameter shows 1 + 29 v^2 to the host but the processing uses 1 + 29 v; saved
// presets were made against that mapping, so it stays.
//
// Threads: process and prepare on the audio thread (or with processing suspended); the meter
// operations on the message thread, lock-free; the rest as VQMixerEffect says.
class VQMFXCompressor : public VQMixerEffect,
                        public VQMFXCompressorDelegate
{
public:
    enum Row { threshold, attack, release, ratio, knee, makeup, mix, autoRelease, autoGain, inputGain, outputGain, numRows };
    static const ParameterDescriptor parameterDescriptors[numRows];

    VQMFXCompressor() = default;

    void createParameters (InsertLocation location) override;
    int getNumParameters() const override { return numRows; }

    // 11 little-endian float32: the normalised values in row order.
    void saveState (juce::OutputStream& out) override;
    // Reads what saveState wrote and puts the gains and the mix on the new values at once.
    void loadState (juce::InputStream& in) override;

    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm) override;

    VQMixerEffectEditor* createEditor() override;

    void readAndResetMeters (float& input, float& outputLeft, float& outputRight, float& gain) override;
    void resetMeters() override;

private:
    void snapRamps() noexcept;

    dynamics::MeterValue minimumGain { 1.0f };
    dynamics::MeterValue inputLevel { 0.0f };
    dynamics::MeterValue outputLeftLevel { 0.0f };
    dynamics::MeterValue outputRightLevel { 0.0f };

    CompressorCore core { 44100.0f };
    RampedValue mixAmount, inputGainValue, outputGainValue;
    float sampleRate = 44100.0f;
};
