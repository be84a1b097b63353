#pragma once

#include "dsp/RampedValue.h"
#include "processor/FilterSettings.h"
#include "processor/SampleCodec.h"
#include "processor/VQEnvelopes.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

class SampleRecord;

// Plays one SampleRecord straight from its encoded payload, a codec block's run of frames at a
// time into a small buffer, forwards or backwards, with linear interpolation (none where it
// steps exactly a frame at a time from a whole frame), an optional resonant low-pass, three optional envelopes,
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
        // The first unitSteps samples lie a whole frame apart from a whole frame on: their frames
        // follow one another and their fractions are 0, left unwritten.
        int unitSteps = 0;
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
    // count samples a whole frame apart, sample 0's older frame being entry `older` of
    // `decoded`; oneGain: gains[0] for every sample.
    template <int numChannels, bool toMono, bool swap, bool accumulate, bool oneGain = false>
    void mixUnitSteps (float* left, float* right, int count, int older, const float* gains) const noexcept;
    // The stretch's unit steps, from its first sample on; returns how many.
    template <int numChannels, bool toMono, bool swap, bool accumulate>
    int mixUnitSteps (float* left, float* right, int count, const Stretch& s) const noexcept;
    // How many of the next `count` samples from pos step a whole frame from a whole frame within
    // the decoded run and before the play range's last frames, for a step of exactly 1.0.
    int unitStepsAhead (double pos, int lastFrame, int base, int count) const noexcept;
    // f (toMono, swap) with the voice's channel handling as std::bool_constant arguments.
    template <int numChannels, typename F>
    void withChannelHandling (F&& f) const noexcept;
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

// Whether the processor has the 8-lane (AVX2) and 16-lane (AVX-512) instructions, and whether
// voices and the sampler use them: the 16-lane ones only for the filter designs, eight voices'
// designs side by side. VQSampler::useWideLanes sets the second pair, never while audio runs.
extern const bool processorHasAvx2, processorHasAvx512;
extern bool samplerUsesAvx2, samplerUsesAvx512;
