#pragma once

#include "dsp/DynamicsMaths.h"
#include "dsp/EffectDelegates.h"
#include "dsp/VQMixerEffect.h"
#include "dsp/VQTuberon.h"

// The Finalizer insert ('tubr'): a one-knob mastering chain on six parameters (input gain,
// compression amount, output level and a three-band tilt EQ) over the VQTuberon core. Every
// parameter change glides over 256 samples, across block boundaries; a loaded state glides too.
//
// Threads: process and prepare on the audio thread (or with processing suspended); the meter
// operations on the message thread, lock-free; the rest as VQMixerEffect says.
class VQMFXTuberon : public VQMixerEffect,
                     public VQMFXTuberonDelegate
{
public:
    enum Row { input, compressionAmount, output, eqLow, eqMid, eqHigh, numRows };
    static const ParameterDescriptor parameterDescriptors[numRows];

    VQMFXTuberon() = default;

    void createParameters (InsertLocation location) override;
    int getNumParameters() const override { return numRows; }

    // 6 little-endian float32: the normalised values in row order.
    void saveState (juce::OutputStream& out) override;
    // Sets the parameters; the core glides to them during the next 256 samples.
    void loadState (juce::InputStream& in) override;

    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm) override;

    VQMixerEffectEditor* createEditor() override;

    void readAndResetMeters (float& input, float& outputLeft, float& outputRight) override;
    void resetMeters() override;

    const VQTuberon& getCore() const noexcept { return core; }

    // The drive gain for the linear input gain and the compression parameter's normalised value.
    static float driveFor (float inputGain, float compressionValue) noexcept;
    // The output ramp's target for the output parameter's normalised value (0 at the bottom).
    static float outputGainFor (float outputValue) noexcept;

private:
    dynamics::MeterValue inputLevel { 0.0f };
    dynamics::MeterValue outputLeftLevel { 0.0f };
    dynamics::MeterValue outputRightLevel { 0.0f };

    float sampleRate = 44100.0f;
    VQTuberon core { 44100.0f };

    // The parameter values the mapped targets were last computed from (-1: never).
    struct MappedTargets
    {
        float from[numRows] { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
        float inputGain = 1.0f, drive = 0.0f, output = 0.0f;
        float eq[3] {};
    } mappedTargets;
};
