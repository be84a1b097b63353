#pragma once

#include <memory>

#include "dsp/Biquad.h"
#include "dsp/RampedValue.h"
#include "dsp/VQMixerEffect.h"

// The delay insert ('dly1'): a stereo echo with a free or tempo-synced time, feedback through a
// soft saturator, a Butterworth low- or high-pass in the echo path (in the output and in the
// loop), a stereo control from swapped through mono to normal, and a dry/wet mix. Time changes,
// tempo changes included, glide over 200 ms; feedback, filter frequency and mix over 10 ms.
//
// The echo rings hold at least two seconds at the prepared rate and never less than 2^18
// samples (a power of two, so every index wraps with one AND); echoes longer than the ring are
// held at its length. They keep their contents across prepare at the same size, so an echo tail
// survives the host's re-preparing.
//
// Threads: process and processBypassed on the audio thread; createParameters, prepare and the
// state calls on the message thread (or the host's state thread) while processing is suspended.
class MFXDelay : public VQMixerEffect
{
public:
    static constexpr int numParameters = 9;
    static const ParameterDescriptor parameterDescriptors[numParameters];

    // Indexed by "DLY Note Value" ("1/4" .. "1/32") and "DLY Note Divider" ("None", "Dotted",
    // "Tuplet"): a synced echo lasts one beat / (divider * length).
    static constexpr double delayNoteLengths[4] { 1.0, 2.0, 4.0, 8.0 };
    static constexpr double delayNoteDividers[3] { 1.0, 0.6666666666666666, 1.5 };

    MFXDelay() = default;
    ~MFXDelay() override = default;

    void createParameters (InsertLocation location) override;
    int getNumParameters() const override { return numParameters; }

    // Nine little-endian float32: the normalised parameter values in row order.
    void saveState (juce::OutputStream& out) override;
    // Reads them back; values missing from a short stream take the parameter's default, broken
    // ones too.
    void loadState (juce::InputStream& in) override;

    // Sizes the rings for the rate (only when their size changes) and puts the glides on their
    // targets. Allocates.
    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm) override;

    VQMixerEffectEditor* createEditor() override;

    // The echo time in seconds: the "DLY Time" value, or with sync on the note value at the
    // tempo (below 1 BPM taken as 1 BPM). Audio thread.
    float getDelayTime (double tempoBpm) const noexcept;

    // Redesigns the four echo filters when the frequency moved or a prepare happened.
    void designFeedbackFilters (float frequency) noexcept;

    int getRingSize() const noexcept { return ringSize; }

private:
    float plainFilterFrequency() const noexcept;
    float clampedDelaySamples (float seconds) const noexcept;
    void updateMixGains (float m) noexcept;

    std::unique_ptr<float[]> ringLeft, ringRight;
    int ringSize = 0;
    int ringMask = 0;
    int writeIndex = 0;
    int readIndex = 0;
    float delaySamples = 0.0f;
    float dryGain = 0.0f, wetGain = 1.0f;
    int filterType = 0;   // 0 low-pass, 1 high-pass
    float designedFrequency = 0.0f;
    bool designPending = true;
    double sampleRate = 0.0;

    // Low-pass left, high-pass left, low-pass right, high-pass right.
    Biquad filters[4];

    RampedValue time;              // seconds
    RampedValue feedback;
    RampedValue filterFrequency;   // Hz
    RampedValue mix;
    RampedValue stereo { 1.0f };
};
