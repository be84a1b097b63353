#pragma once

#include "dsp/Biquad.h"
#include "dsp/RampedValue.h"
#include "dsp/VQMixerEffect.h"

// The bitcrusher insert ('bcrs'): a saturating power curve, quantisation to a number of steps
// set by the bit-depth control, sample-rate reduction by a sample-and-hold whose holds can be
// shortened at random (jitter), and a switchable resonant low-pass at half the reduced rate that
// smooths the held steps; then a dry/wet mix and an output level. Seven host parameters, no
// delegate.
//
// Left and right ride in lanes 0 and 1 of one VecX4 (lanes 2 and 3 carry zeros).
//
// Threads: process and prepare on the audio thread (or with processing suspended); the rest on
// the message thread as VQMixerEffect says. The jitter draws from the process-wide
// humanizeRandom, which the audio callback uses too.
class VQMFXBitcrusher : public VQMixerEffect
{
public:
    enum Row { jitterRow, sampleRateRow, bitDepthRow, saturationRow, mixRow, levelRow, filterRow, numRows };
    static const ParameterDescriptor parameterDescriptors[numRows];

    VQMFXBitcrusher();

    void createParameters (InsertLocation location) override;
    int getNumParameters() const override { return numRows; }

    // Seven little-endian float32: the normalised values in row order.
    void saveState (juce::OutputStream& out) override;
    // Reads what saveState wrote (0 past the end; broken values become the default), sets the
    // parameters and notifies the host, then settles every glide at once.
    void loadState (juce::InputStream& in) override;

    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm) override;

    VQMixerEffectEditor* createEditor() override;

    // Quantisation steps per unit of amplitude for a normalised bit-depth value: about 6.3 at
    // the 3-bit end, 478 at 8 bits, 121813 at 16 bits.
    static double quantisationSteps (float bitDepthValue) noexcept;

private:
    float plainValue (int row) const noexcept;
    void updateTargets (int n) noexcept;
    void snapToParameters() noexcept;
    VecX4 holdAndFilter (VecX4 y) noexcept;

    float sampleRate = 44100.0f;
    VecX4 held;
    float phase = 0.0f;
    float jitterAmount = 0.0f;
    RampedValue reducedRate { 44100.0f };
    RampedValue filterMix { 1.0f };
    RampedValue filterQ { 0.5f };
    RampedValue saturationExponent { 1.0f };
    RampedValue outputGain { 1.0f };
    RampedValue mix { 1.0f };
    RampedValueOf<double> quantisation;   // steps per unit: a float could not glide evenly up to 2^23
    BiquadX4 lowPass;
    float designedRate = -1.0f, designedQ = -1.0f;   // the filter is redesigned only when these move
};
