#pragma once

#include <cstdint>

#include "dsp/ReverbEngine.h"
#include "dsp/VQMixerEffect.h"

// One embedded reverb type: 26 raw values (0..1) for the rows of ReverbEngine::presetDescriptors
// and a trailing word that nothing reads, 108 bytes little-endian.
struct ReverbTypePreset
{
    float values[ReverbEngine::numPresetRows];
    int32_t flag;
};
static_assert (sizeof (ReverbTypePreset) == 108, "the presets are stored as 108 raw bytes");

// The bytes of embedded type preset `type` (0 "Normal" .. 5 "Boomy"; any other index gives
// "Normal"); sizeInBytes receives 108.
const void* getReverbTypePreset (int type, int& sizeInBytes) noexcept;

// The reverb insert ('rvrb'): decay, width, early/late balance, mix and one of six types on five
// host parameters, driving a ReverbEngine. Each type is an embedded preset that sets about a
// dozen engine inputs at once (pre-delay, both EQs, damping, diffusion, modulation and the
// engine's reverb type); width and the early/late balance are then overridden by the host
// parameters at every block.
//
// Threads: process and processBypassed on the audio thread; createParameters, prepare and the
// state calls on the message thread (or the host's state thread) while processing is suspended.
class MFXReverb : public VQMixerEffect
{
public:
    static constexpr int numParameters = 5;
    static constexpr int numTypePresets = 6;
    static const ParameterDescriptor parameterDescriptors[numParameters];

    MFXReverb() = default;

    void createParameters (InsertLocation location) override;
    int getNumParameters() const override { return numParameters; }

    // Five little-endian float32: the normalised parameter values in row order.
    void saveState (juce::OutputStream& out) override;
    // Reads them back (0 past the end, broken values become the default) and sets the parameters.
    void loadState (juce::InputStream& in) override;

    // Prepares the engine when the rate changed, and silences it in every case.
    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm) override;

    VQMixerEffectEditor* createEditor() override;

    // Loads embedded preset t (0..5; anything else becomes 0). Audio thread or with processing
    // suspended; does not allocate.
    void selectTypePreset (int t) noexcept;

    // Applies a preset's raw values to the engine's inputs; bytes past `size` read as 0.
    void loadTypePreset (const void* bytes, int size) noexcept;

    int getTypePresetIndex() const noexcept { return typePresetIndex; }
    const ReverbEngine& getEngine() const noexcept { return engine; }

private:
    ReverbEngine engine { 0.01f, 1.3f, 0.8f, 0.7f, 0.2f };
    int typePresetIndex = 0;
};
