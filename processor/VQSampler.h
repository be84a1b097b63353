#pragma once

#include "dsp/RampedValue.h"
#include "base/ProcessingGate.h"
#include "processor/FilterSettings.h"
#include "processor/NoteStart.h"
#include "processor/SamplerVoice.h"
#include "processor/VQEnvelopes.h"
#include "processor/VQSamplerGlobals.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The mixer channel's pitch factor for one slot, glided across each block.
struct SlotPitchRamp : RampedValue
{
    SlotPitchRamp() noexcept : RampedValue (1.0f, 256) {}
};

// The 32-voice sampler: starts a voice for each note, renders every voice into its slot's stereo
// buffer and applies the choke matrix when a voice begins to sound.
//
// Threads: startVoice and renderBlock on the audio thread, never allocating or locking. prepare
// and setSampleProvider while the host does not process. stopAllVoices and stopVoicesOfSlot only
// inside beginCriticalChange/endCriticalChange or while a state load holds processing suspended.
// getActiveVoices on the message thread, unsynchronised, for drawing.
class VQSampler : public VQSamplerGlobals::CriticalDelegate
{
public:
    static constexpr int numVoices = 32;

    explicit VQSampler (ProcessingGate* gate = nullptr);
    ~VQSampler() override;

    // Creates one empty stereo buffer and one pitch ramp per slot.
    void setSampleProvider (VQSamplerGlobals::SampleProvider* provider, int slotCount);

    void prepare (float newSampleRate, int blockSize);

    // Returns the started sample's id, 0 when the slot has nothing to play (then no voice is taken).
    // The voice keeps copies of the envelopes (null: none).
    int64_t startVoice (int note, int slot, int startDelay, int velocity, float gain, float pitch,
                        bool normalize, bool reverse, bool mono, bool swapChannels,
                        const VQGainEnvelope* gainEnv, const VQPitchEnvelope* pitchEnv,
                        const VQFilterEnvelope* filterEnv, const FilterSettings& filter) noexcept;

    // The same, with the arguments and envelopes a note start or an audition computed.
    int64_t startVoice (const NoteStart& n) noexcept;

    // Renders min(numSamples, prepared block size) samples into the slot buffers.
    void renderBlock (int numSamples) noexcept;

    void applyChoke (int chokedSlot, const ChokeSetting& setting, const SamplerVoice& starter) noexcept;

    juce::Array<SamplerVoice*> getActiveVoices();

    void stopAllVoices() override;
    void stopVoicesOfSlot (int slot) override;
    void beginCriticalChange() override;
    void endCriticalChange() override;

    // Whether voices use the processor's 8-lane instructions where it has them; returns the
    // previous setting. The output is the same either way; for tests and benchmarks, which
    // compare both forms. Not while audio runs.
    static bool useWideLanes (bool wide) noexcept;

    int getNumSlots() const noexcept { return numSlots; }
    float getSampleRate() const noexcept { return sampleRate; }
    juce::AudioBuffer<float>& getSlotBuffer (int slot) noexcept { return *slotBuffers[(size_t) slot]; }
    SlotPitchRamp& getPitchRamp (int slot) noexcept { return *pitchRamps[(size_t) slot]; }
    SamplerVoice& getVoice (int index) noexcept { return voices[(size_t) index]; }

private:
    VQSamplerGlobals::SampleProvider* sampleProvider = nullptr;
    int numSlots = 0;
    uint32_t nextStartSerial = 1;
    std::array<SamplerVoice*, numVoices> activeVoiceList {};
    int activeVoiceCount = 0;
    std::array<SamplerVoice, numVoices> voices;
    float sampleRate = 44100.0f;
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> slotBuffers;
    std::vector<std::unique_ptr<SlotPitchRamp>> pitchRamps;
    std::vector<float> slotPitch;   // per slot, the block's pitch factors
    std::vector<uint8_t> slotPitchSteady;   // per slot, whether they are all one value
    // Voices rendering into their own buffers in the current span, their filters put off.
    std::array<SamplerVoice::DeferredFilter, numVoices> deferrals;
    std::array<SamplerVoice*, numVoices> deferredVoices {};
    std::vector<float> deferredOut;     // per voice, left then right, deferredStride() apart
    // The filter lanes read every buffer at once; a stride of a power of two would put them all
    // in the same few cache sets, so each is 64 bytes longer than a block.
    size_t deferredStride() const noexcept { return (size_t) blockCapacity + 16; }
    std::vector<float> deferredCutoffs; // per voice, deferredStride() apart
    std::vector<float> spareLane;       // for lanes no voice fills
    std::vector<float> spareCutoffs;    // for their designs
    std::vector<uint8_t> slotDeferred;  // per slot, whether a voice of it renders on its own
    void filterDeferred (int numDeferred) noexcept;
    // The chains of the span's voices whose decays move, eight voices side by side per group;
    // spans are split to at most chainSpan() samples.
    static constexpr int maxChainSpan = 256;
    int chainSpan() const noexcept { return std::min (blockCapacity, maxChainSpan); }
    // Whole eights of samples, at least chainSpan().
    int chainCapacity() const noexcept { return (chainSpan() + 7) / 8 * 8; }
    std::vector<double> chainPositions;     // per voice, chainCapacity() + 8
    std::vector<float> chainRamps;          // per voice, gain, pitch and cutoff: chainCapacity() each
    std::array<SamplerVoice::Chains, numVoices> voiceChains;
    // Gives every voice whose chains can be worked out ahead its Chains for the span; returns
    // how many did.
    int stepChains (int from, int length) noexcept;
    int blockCapacity = 1;
    std::array<bool, numVoices> voiceChokes {};
    std::vector<int8_t> slotChokes;     // per slot in renderBlock: -1 not looked up, 0 no, 1 yes

    int nextChokingStart (int from, int numSamples) const noexcept;
    void renderSampleOfAll (int n) noexcept;
    void renderSpanOfAll (int from, int to) noexcept;

    std::vector<float*> slotWrite[2];
    ProcessingGate* gate = nullptr;

    JUCE_DECLARE_NON_COPYABLE (VQSampler)
};
