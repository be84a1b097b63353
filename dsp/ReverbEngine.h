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

// The stereo algorithmic reverb inside the reverb insert. Per sample: a pre-delay that changes
// length by crossfading, a pre-EQ, early reflections (a multi-tap line per channel), an input
// diffuser, a late network of damped combs and modulated combs fed by a blend of the pre-EQ'd
// signal and the diffused early reflections, an output diffuser, a post-EQ, then the early/late
// balance, width and dry/wet mix.
//
// Lane layout inside process: the pre-delay, EQs and diffusers run (L, L, R, R) and use lanes 0
// and 2; the early lines and the combs take one channel broadcast to all four lanes, and their
// four lanes are four different taps or combs, summed at the end.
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

    float sampleRate = 0.0f;
    VecX4 sampleRateX4 { 0.0f };

    MultiTapDelayX4 earlyLeft, earlyRight;
    CrossfadeDelayX4 preDelay;
    AllpassDelayX4 inputDiffuser, outputDiffuser;
    int32_t latePairs = 5;
    DampedCombX4 lateCombs[numLateCombs];   // 0..4 left, 5..9 right
    ModulatedCombX4 modulatedLeft, modulatedRight;
    static constexpr int numAllCombs = numLateCombs + 2;
    DampedCombX4* allCombs[numAllCombs];        // the late combs, then both modulated combs
    VecX4 combDelaySeconds[numAllCombs];        // their delays, for the decay gains
    FilterSlotX4 preEq, postEq;
    VecX4 lateScale { 0.1f };

    std::unique_ptr<VecX4[]> staging;   // frame 2i = left sample i, 2i + 1 = right, in all lanes
    ReverbTypeTables typeTables;
    bool tablesBuilt = false;
    int32_t currentType = 2;
    int32_t appliedType = 0;
    AppliedEq appliedPreEq, appliedPostEq;

    JUCE_DECLARE_NON_COPYABLE (ReverbEngine)
};
