#pragma once

#include <atomic>

#include "dsp/EffectDelegates.h"
#include "dsp/RampedValue.h"
#include "dsp/VQMixerEffect.h"

// The distortion insert ('dist'): a band-limited arctangent saturator with eight types and one
// host parameter, the amount. The wet path is high-pass, low-pass, drive into an arctangent and
// a second low-pass an octave higher; the dry signal runs through allpasses at the same corners
// so that dry and wet stay in phase where they are mixed. The type is not a host parameter: the
// panel sets it through VQMFXDistortionDelegate and it is stored with the effect's state.
//
// Threads: process and prepare on the audio thread (or with processing suspended); the delegate
// on the message thread (the type is one relaxed atomic, read once per block); the rest on the
// message thread as VQMixerEffect says.
class VQMFXDistortion : public VQMixerEffect,
                        public VQMFXDistortionDelegate
{
public:
    struct TypeRow
    {
        const char* name;
        float lowCorner;    // c0: shapes the high-pass corner
        float highCorner;   // c1: shapes the low-pass corner
        float driveRange;   // c2
        float driveCurve;   // c3: exponent of the amount in the drive
        float mixCurve;     // d0: exponent of the amount in the dry/wet mix
        float wetLevel;     // d1
    };

    static constexpr int numTypes = 8;
    static const TypeRow distortionTypes[numTypes];
    static const ParameterDescriptor parameterDescriptors[1];

    VQMFXDistortion() = default;

    void createParameters (InsertLocation location) override;
    int getNumParameters() const override { return 1; }

    // float32 normalised amount, then int32 type (little-endian).
    void saveState (juce::OutputStream& out) override;
    // Reads what saveState wrote (0 past the end); a broken amount becomes the default and a type
    // outside 0..7 is clamped into it.
    void loadState (juce::InputStream& in) override;

    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm) override;

    VQMixerEffectEditor* createEditor() override;

    // Message thread. Clamped to 0..7; in force from the next processed block.
    void setDistortionType (int type) override;
    int getDistortionType() override { return distortionType.load (std::memory_order_relaxed); }

    // The corner frequencies (Hz) of a type at an amount-independent design: the high-pass of the
    // wet path and the first low-pass; the second low-pass sits at twice the latter.
    static float lowCornerHz (const TypeRow& row) noexcept;
    static float highCornerHz (const TypeRow& row) noexcept;

private:
    enum FilterPosition
    {
        wetHighPass, wetLowPass, wetSmoothing,             // the saturated path
        wetDryLow, wetDryHigh, wetDrySmoothing,            // the dry part inside the wet mix
        dryLow, dryHigh, drySmoothing,                     // the dry path
        numFilterPositions
    };

    // The framework's IIR filter, opened so that a block runs on copies of its coefficients and
    // state in the lanes of a vector, with the same arithmetic as its own single-sample step
    // (outputs within +-1e-8 snap to zero).
    struct Filter : juce::IIRFilter
    {
        float coefficient (int i) const noexcept { return coefficients.coefficients[i]; }
        float state (int i) const noexcept { return i == 0 ? v1 : v2; }
        void setState (float s1, float s2) noexcept { v1 = s1; v2 = s2; }
    };

    static int clampType (int type) noexcept { return juce::jlimit (0, numTypes - 1, type); }
    const TypeRow& currentRow() const noexcept { return distortionTypes[clampType (distortionType.load (std::memory_order_relaxed))]; }
    void snapMix() noexcept;
    void designFilters (const TypeRow& row) noexcept;

    float filterBankRate = 44100.0f;
    float drive = 1.0f;
    float driveNormaliser = 1.0f;
    Filter filters[numFilterPositions][2];   // [position][channel]
    std::atomic<int> distortionType { 0 };
    int designedType = -1;   // the type the filters were last designed for; -1 after prepare
    RampedValue mix { 0.0f };
    float sampleRate = 44100.0f;
};
