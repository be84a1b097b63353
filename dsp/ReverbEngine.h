#pragma once

#include <cstdint>
#include <memory>

#include "dsp/FourLaneBlocks.h"
#include "dsp/ParameterDescriptor.h"
#include "dsp/RampedValue.h"

// The delays, gains and coefficients of one reverb type, in samples at the prepared rate.
// Fixed-size, so that building them never allocates.
struct ReverbTypeTable
{
    static constexpr int maxVectors = 10;

    uint64_t count = 0;
    VecX4 delays[maxVectors];
    VecX4 gains[maxVectors];
    VecX4 coefficients[maxVectors];
    VecX4 levelOffsets[maxVectors];
    VecX4 scale { 1.0f };
};

struct ReverbTypeTables
{
    struct Set
    {
        ReverbTypeTable early;       // 2n vectors: n left taps, then the same n taps for the right
        ReverbTypeTable diffuser;    // the input diffuser's delay and all-pass gain
        ReverbTypeTable late;        // latePairs left combs, then latePairs right combs
        ReverbTypeTable modulation;  // the modulated combs' nominal delays
    };

    Set types[3];

    void build (float sampleRate) noexcept;
};

// One channel's early reflections: up to 20 taps (five vectors of four) on a history of single
// samples, summed. A tap reads as MultiTapDelayX4 reads one from a ring of `ringFrames`: (1 - frac)
// of the sample `whole` back plus frac of the one before, where a whole delay of 0 reads the
// oldest sample of the ring. Reading single samples lets a block's sums run four samples at a
// time, each rounded exactly as the one-sample form rounds it.
struct ReverbEarlyLine
{
    static constexpr int maxTapVectors = 5;
    VecX4 tapDelay[maxTapVectors];
    VecX4 tapGain[maxTapVectors];
    int32_t tapVectors = 0;

    // Sizes the history for blocks of up to maxBlock samples and clears it. Allocates.
    void resize (int32_t ringFrames, int32_t maxBlock);
    void clear() noexcept;
    // Call after tapDelay or tapVectors changed.
    void updateTaps() noexcept;

    // Appends n inputs (n <= maxBlock).
    void push (const float* in, int n) noexcept;
    // The tap sums of the n samples last pushed, at the present gains; out has room for n
    // rounded up to a multiple of 4.
    void sumBlock (float* out, int n) const noexcept;
    // The tap sum of sample i of the n last pushed, at the present gains.
    float sumAt (int i, int n) const noexcept;

private:
    const float* pushed (int n) const noexcept;

    std::unique_ptr<float[]> history;   // mirrored: sample k sits at k and k + capacity
    int32_t ringFrames = 1, capacity = 0, writeIndex = 0;
    int32_t currentBack[maxTapVectors][4] {}, previousBack[maxTapVectors][4] {};
    VecX4 frac[maxTapVectors], oneMinusFrac[maxTapVectors];
};

// Two lattice all-passes side by side (the left and right of a diffuser), each computed as
// AllpassDelayX4 computes one lane: y = -gain x + (1 - gain^2) d around a ring of `ringFrames`,
// with a delay of 0 passing the input through the lattice. Delays of four samples and more run
// four samples at a time.
struct ReverbDiffuserPair
{
    void resize (int32_t ringFrames, int32_t maxBlock);
    void clear() noexcept;
    void set (int channel, float delaySamples, float gain) noexcept;

    // n <= maxBlock samples of one channel.
    void process (int channel, const float* in, float* out, int n) noexcept;

private:
    struct Side
    {
        std::unique_ptr<float[]> history;   // mirrored like ReverbEarlyLine's
        int32_t writeIndex = 0;
        float requestedDelay = 0.0f, delay = 0.0f, gain = 0.0f, frac = 0.0f, oneMinusFrac = 1.0f;
        int32_t back = 1;   // how far back the newer of the two samples read lies
        void split (int32_t ringFrames) noexcept;
        void push (float v, int32_t capacity) noexcept;
    };

    Side sides[2];
    int32_t ringFrames = 1, capacity = 0;
};

// The stereo algorithmic reverb inside the reverb insert. Per sample: a pre-delay that changes
// length by crossfading, a pre-EQ, early reflections (a multi-tap line per channel), an input
// diffuser, a late network of damped combs and modulated combs fed by a blend of the pre-EQ'd
// signal and the diffused early reflections, an output diffuser, a post-EQ, then the early/late
// balance, width and dry/wet mix.
//
// Lane layout inside process: the pre-delay and EQs run (L, L, R, R) and use lanes 0 and 2; the
// early lines and the combs take one channel broadcast to all four lanes, and their four lanes
// are four different taps or combs, summed at the end. The diffusers keep only the two lanes
// that reach the output.
//
// Process runs pieces of up to pieceFrames samples stage by stage: the ramps for the whole
// piece, then the pre-delay and pre-EQ, the early lines, the input diffuser, the combs, the
// output diffuser and the post-EQ, each over the whole piece. Every stage sees each sample's
// values as the one-sample order gives them, so the output does not depend on the piece or host
// block size. The early lines and the diffusers (whose loops reach at least four samples back)
// run four samples at a time; each channel's combs run side by side through the piece while
// the decay and damping hold still.
//
// The owner sets the ramps' targets and the plain inputs; process applies them. Coefficients
// are recomputed only while a ramp glides.
//
// Threads: construction, prepare and destruction on the message thread while the engine does
// not process (the mixer's suspend bracket); the inputs, process and reset on the audio thread.
class ReverbEngine
{
public:
    static constexpr int numPresetRows = 26;
    static const ParameterDescriptor presetDescriptors[numPresetRows];

    // Blocks longer than this are processed in pieces of this length.
    static constexpr int stagingFrames = 131072;
    static constexpr int numLateCombs = 10;

    ReverbEngine (float preDelayMs, float decaySeconds, float dampingHz, float width, float modulationRateHz);

    // Sizes every ring for the rate and rebuilds the type tables; a rate that is not positive is
    // ignored. Allocates.
    void prepare (float sampleRate);

    // Silences every line; the ramps and the pre-delay's crossfade are left as they are.
    void reset() noexcept;

    // Channels 0 and 1 in place; mix 0 leaves the input untouched, 1 gives only the reverb.
    int process (float** channels, int numSamples, float mix) noexcept;

    float getSampleRate() const noexcept { return sampleRate; }
    int getCurrentType() const noexcept { return currentType; }
    // Frames in each late comb's ring.
    int getLateCombLength() const noexcept { return lateCombs[0].length; }

    // Ramped inputs (the owner calls setTarget; process follows per sample).
    RampedValue preDelayMs, decaySeconds, dampingHz, width, modulationRateHz;
    RampedValue modulationDepth { 0.25f };   // fraction of 15 ms
    RampedValue diffusion { 1.0f };
    RampedValue earlyLateMix { 0.5f };       // 0 = early reflections only, 1 = late reverb only

    // Plain inputs, applied at the next process.
    struct EqInputs
    {
        float frequencyHz = 1000.0f;
        float q = 0.1f;
        float gainDb = 1.0f;
        int32_t type = FilterSlotX4::lowPass;
        bool bypass = false;
    };
    int32_t requestedType = 0;
    EqInputs preEqInputs, postEqInputs;

private:
    struct AppliedEq
    {
        float frequencyHz = 1000.0f, q = 0.1f, gainDb = 1.0f;
        int32_t type = FilterSlotX4::lowPass;
    };

    void selectType (int t) noexcept;
    void updateEarlyWidth (float w) noexcept;
    void setDecayAll (float seconds) noexcept;
    void setDampingAll (float hz) noexcept;
    void setModulationRate (float hz) noexcept;
    void setModulationDepth (float samples) noexcept;
    void recomputeAll() noexcept;
    void applyEqInputs (FilterSlotX4& slot, const EqInputs& in, AppliedEq& applied) noexcept;
    void processChunk (float* left, float* right, int n, float mix) noexcept;
    void processPiece (float* left, float* right, int n, float mix) noexcept;

    // Samples per piece of processChunk: the size of its stack arrays.
    static constexpr int pieceFrames = 128;

    float sampleRate = 0.0f;
    VecX4 sampleRateX4 { 0.0f };

    ReverbEarlyLine earlyLeft, earlyRight;
    CrossfadeDelayX4 preDelay;
    ReverbDiffuserPair inputDiffuser, outputDiffuser;
    int32_t latePairs = 5;
    DampedCombX4 lateCombs[numLateCombs];   // 0..4 left, 5..9 right
    ModulatedCombX4 modulatedLeft, modulatedRight;
    static constexpr int numAllCombs = numLateCombs + 2;
    DampedCombX4* allCombs[numAllCombs];        // the late combs, then both modulated combs
    VecX4 combDelaySeconds[numAllCombs];        // their delays, for the decay gains
    FilterSlotX4 preEq, postEq;
    VecX4 lateScale { 0.1f };

    ReverbTypeTables typeTables;
    bool tablesBuilt = false;
    int32_t currentType = 2;
    int32_t appliedType = 0;
    AppliedEq appliedPreEq, appliedPostEq;

    JUCE_DECLARE_NON_COPYABLE (ReverbEngine)
};
