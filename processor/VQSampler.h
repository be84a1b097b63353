#pragma once

#include "dsp/RampedValue.h"
#include "base/ProcessingGate.h"
#include "processor/FilterSettings.h"
#include "processor/NoteStart.h"
#include "processor/SampleCodec.h"
#include "processor/VQEnvelopes.h"
#include "processor/VQSamplerGlobals.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

class SampleRecord;

// The mixer channel's pitch factor for one slot, glided across each block.
struct SlotPitchRamp : RampedValue
{
    SlotPitchRamp() noexcept : RampedValue (1.0f, 256) {}
};

// Plays one SampleRecord straight from its encoded payload, a codec block's run of frames at a
// time into a small buffer, forwards or backwards, with linear interpolation, an optional resonant low-pass, three optional envelopes,
// mono summing, channel swap and a gain ramp that chokes fade.
//
// The voice owns the envelopes it plays: start copies the note's prepared envelopes into the
// voice, and the envelope pointers point at those copies (null for an envelope the note lacks).
// Voices never share an envelope, and starting one allocates nothing.
//
// Threads: the audio thread starts and renders voices. Other threads change a voice only while
// processing is suspended, except `active`, which the preview hand-over clears from the message
// thread; the trigger settings view reads slot, note, sample, samplesRendered and the envelope
// pointers without synchronisation, only to draw.
class SamplerVoice
{
public:
    static constexpr int maxChannels = 2;
    // The most samples a voice steps through before it mixes them.
    static constexpr int stretchLength = 64;

    SamplerVoice() = default;

    // Binds the sample and goes idle. A stolen voice is cut off here, without a fade.
    void setSample (SampleRecord& s, float newOutputRate) noexcept;

    // Starts the bound sample with copies of the given envelopes (null: none). A sample without
    // playable audio is refused: the voice stays idle.
    void start (int newNote, int newSlot, int newDelay, float newGain, float pitch, float newVelocity,
                bool newReverse, bool newMono, bool newSwap, const VQGainEnvelope* gainEnv,
                const VQPitchEnvelope* pitchEnv, const VQFilterEnvelope* filterEnv,
                const FilterSettings& settings) noexcept;

    // One stereo output frame. started becomes true on the sample where the voice begins to sound
    // (after its delay). Returns whether the voice is still active afterwards.
    bool renderSample (float out[2], bool& started, float slotPitch) noexcept;

    // numSamples output frames added into left and right, slotPitch[n] being the slot's pitch
    // factor for frame n: the values of that many renderSample calls, for a span in which nothing
    // else needs to see this voice start. Stops where the voice ends. steadyPitch: all of
    // slotPitch[0 .. numSamples - 1] are the same value.
    void renderSpan (float* left, float* right, int numSamples, const float* slotPitch, bool steadyPitch) noexcept;

    void reset() noexcept;

    // Neither envelopes nor filter: renderSpan takes the short path.
    bool isPlain() const noexcept;

    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }

    struct Biquad
    {
        float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        float z1 = 0, z2 = 0;

        float process (float x) noexcept
        {
            float y = b0 * x + z1;
            if (std::abs (y) <= 1e-8f)
                y = 0.0f;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }

        void takeCoefficients (const Biquad& other) noexcept
        {
            b0 = other.b0; b1 = other.b1; b2 = other.b2; a1 = other.a1; a2 = other.a2;
        }
    };

    // The filter's work put off for one span, so that the sampler can run several voices'
    // filters side by side: the voice writes its output to outL/outR (its own, cleared), and for
    // samples from .. to - 1 writes there the values before the filter, channel swap and mono
    // sum. The filters stood at `start` when `from` was reached, designed for startCutoff; where
    // the cutoff moves (`moves`), cutoffs[i] is the cutoff of sample i, and every sample's filters
    // are designed for it at rate fs with quality q. Set by the sampler for one span.
    struct DeferredFilter
    {
        float* outL = nullptr;
        float* outR = nullptr;
        float* cutoffs = nullptr;
        bool moves = false;
        int from = 0, to = 0;
        Biquad start[2];
        float startCutoff = 0.0f;
        double fs = 44100.0, q = 1.0;
    };
    DeferredFilter* deferred = nullptr;

    // Runs the put-off samples through the filters one voice alone, as they would have run.
    void flushDeferredFilter() noexcept;
    // The same for samples already filtered elsewhere: the channel handling and the output,
    // and the filters' final state.
    void finishDeferredFilter (const Biquad& endLeft, const Biquad& endRight) noexcept;
    // The voice's chains from one sample to the next over one span (its position and every decay
    // under way), which the sampler works out for several voices side by side before they
    // render. positions[j] is where sample j of the span is taken (j = 0 .. the span's length);
    // gain[j], pitch[j] and cutoff[j] are their decay ramp's value after sample j's step. Null
    // where that chain does not move through the span. Set by the sampler for one span; every
    // value is the one the voice would reach.
    struct Chains
    {
        // How many voices are worked out side by side.
        static constexpr int stride = 8;
        const double* positions = nullptr;
        const float* gain = nullptr;
        const float* pitch = nullptr;
        const float* cutoff = nullptr;
    };
    const Chains* chains = nullptr;
    // Which chains move through the next `length` samples, as bits: 1 the gain's decay, 2 the
    // pitch's (with the position), 4 the cutoff's. -1 where something in them needs the voice
    // itself: a delay, an attack, a stage ending, a curved pitch decay or a slot pitch that glides.
    int movingChains (int length, bool steadyPitch) const noexcept;
    int getChannels() const noexcept { return channels; }
    bool isFiltered() const noexcept { return filter.on > 0; }

    int note = 0;
    VQGainEnvelope* gainEnvelope = nullptr;     // &ownGainEnvelope or null
    VQPitchEnvelope* pitchEnvelope = nullptr;   // &ownPitchEnvelope or null
    VQFilterEnvelope* filterEnvelope = nullptr; // &ownFilterEnvelope or null
    FilterSettings filter;
    RampedValue gainRamp { 1.0f, 256 };
    bool reverse = false, mono = false, swapChannels = false;
    float velocity = 0.0f;
    uint32_t startSerial = 0;
    float gain = 0.0f;
    int slot = 0;
    std::atomic<bool> active { false };
    float rate = 1.0f;
    double position = 0.0;
    SampleRecord* sample = nullptr;
    int delay = 0;
    int samplesRendered = 0;
    float outputRate = 44100.0f;
    SampleCodecReader reader;
    int framesDecoded = 0;

private:
    void setFilterCoefficients (float cutoffHz, bool clearState) noexcept;
    // Coefficients designed for cutoffHz, into every channel's filter.
    void takeCoefficients (float cutoffHz, const Biquad& designed) noexcept;
    void decodeFinalFrames (int64_t lastFrame) noexcept;
    void decodeFrame() noexcept;
    template <bool withEnvelopesAndFilter>
    bool renderOne (float out[2], bool& started, float slotPitch) noexcept;
    template <int numChannels, bool withEnvelopesAndFilter>
    int renderRun (float* left, float* right, int numSamples, const float* slotPitch, bool steadyPitch) noexcept;
    // What the sequential pass leaves for the rest, per sample of a stretch.
    struct Stretch
    {
        static constexpr int length = stretchLength;
        float fracs[length], gains[length], cutoffs[length];
        int frames[length];
        // The first steadyCutoffs samples all have cutoffs[0].
        int steadyCutoffs = 0;
    };
    int steadySteps (Stretch& s, double& pos, int& lastFrame, int base, int todo, float stepF,
                     float g) const noexcept;
    int steadyStepsWithEnvelopes (Stretch& s, double& pos, int& lastFrame, int base, int todo, float slotPitch,
                                  RampedValue& ramp, bool& ends, int spanAt) noexcept;
    template <int numChannels, bool withEnvelopesAndFilter>
    int renderStretches (float* left, float* right, int numSamples, const float* slotPitch, bool steadyPitch,
                         int spanAt) noexcept;
    template <int numChannels, bool withEnvelopesAndFilter>
    void mixStretch (float* left, float* right, int count, const Stretch& s) noexcept;
    void refillDecoded() noexcept;

    VQGainEnvelope ownGainEnvelope;
    VQPitchEnvelope ownPitchEnvelope;
    VQFilterEnvelope ownFilterEnvelope;
    // The run of frames last decoded (up to two codec blocks), from entry 1 on, behind the frame
    // that came before it (0 before the first), so that both frames an interpolation needs lie
    // side by side even at the run's first frame. Frames decodedIndex .. decodedCount - 1 of the run (entries
    // decodedIndex + 1 ..) are the next ones the stream gives; the reader stands after them.
    static constexpr int runFrames = 2 * SampleCodec::encoderBlockFrames;
    // Sixteen entries beyond the run let the mixing pass load two windows of eight from any
    // frame in it.
    float decoded[maxChannels][runFrames + 1 + 16] = {};
    int decodedIndex = 0, decodedCount = 0;
    float ring[4][maxChannels] = {};
    int ringIndex = 0;
    int channels = 0;       // channels played: the sample's, at most 2
    int playFrames = 0;     // endFrame - startFrame
    std::array<Biquad, maxChannels> filterState;
    float coefficientCutoff = 0.0f;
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
