/*
 * Maps the ten four-character insert codes to display names and to freshly built effects, and
 * assembles a ready effect for an insert position. Names are found by a code's index in
 * effectTypeCodes, so both arrays must keep the same order. buildInsertEffect constructs through a
 * caller-supplied function, then attaches, configures and prepares the effect; createInsertEffect
 * adds the reset to defaults on top.
 */
#include "dsp/EffectFactory.h"
#include "dsp/MFXDelay.h"
#include "dsp/MFXReverb.h"
#include "dsp/MFXRoom.h"
#include "dsp/VQMFXBitcrusher.h"
#include "dsp/VQMFXCompressor.h"
#include "dsp/VQMFXDistortion.h"
#include "dsp/VQMFXEQ.h"
#include "dsp/VQMFXGate.h"
#include "dsp/VQMFXStereo.h"
#include "dsp/VQMFXTuberon.h"
#include "dsp/VQMixerEffect.h"

namespace
{
// Parallel to effectTypeCodes: the name at index i belongs to the code at index i.
constexpr const char* effectTypeNames[] {
    "EQ", "Distortion", "Finalizer", "Compressor", "Gate",
    "Stereo Spread", "Bitcrusher", "Reverb", "Delay", "Room"
};

static_assert (std::size (effectTypeNames) == effectTypeCodes.size());

// Linear search over the ten codes; -1 when none matches, so 0 and every unlisted code count as
// unknown.
int indexOfType (EffectTypeCode code) noexcept
{
    for (size_t i = 0; i < effectTypeCodes.size(); ++i)
        if (effectTypeCodes[i] == code)
            return (int) i;
    return -1;
}
}

bool isKnownEffectType (EffectTypeCode code) noexcept
{
    return indexOfType (code) >= 0;
}

juce::String VQEffectTypeName (EffectTypeCode code)
{
    const auto i = indexOfType (code);
    return i >= 0 ? juce::String (effectTypeNames[i]) : juce::String ("unknown");
}

VQMixerEffect* constructInsertEffect (EffectTypeCode code)
{
    // Each effect class joins this switch when it is built.
    switch (code)
    {
        // makeEffectTypeCode is constexpr, so each code is a constant case label; any other code
        // falls to the default and yields null.
        case makeEffectTypeCode ("eq01"): return new VQMFXEQ();
        case makeEffectTypeCode ("dist"): return new VQMFXDistortion();
        case makeEffectTypeCode ("tubr"): return new VQMFXTuberon();
        case makeEffectTypeCode ("comp"): return new VQMFXCompressor();
        case makeEffectTypeCode ("gate"): return new VQMFXGate();
        case makeEffectTypeCode ("sprd"): return new VQMFXStereo();
        case makeEffectTypeCode ("bcrs"): return new VQMFXBitcrusher();
        case makeEffectTypeCode ("rvrb"): return new MFXReverb();
        case makeEffectTypeCode ("dly1"): return new MFXDelay();
        case makeEffectTypeCode ("room"): return new MFXRoom();
        default:
            return nullptr;
    }
}

std::unique_ptr<VQMixerEffect> buildInsertEffect (EffectTypeCode code, InsertParameterBlock& parameters,
                                                  double sampleRate, int blockSize,
                                                  InsertLocation location,
                                                  EffectConstructor construct)
{
    // A null constructor or a null object returns before attach, so the position's parameters stay
    // untouched.
    if (construct == nullptr)
        return nullptr;

    std::unique_ptr<VQMixerEffect> effect (construct (code));
    if (effect == nullptr)
        return nullptr;

    // The effect is bound to the block and its code first, then given its ranges for the location,
    // then prepared for the rate and block size.
    effect->attach (parameters, code);
    effect->createParameters (location);
    effect->prepare (sampleRate, blockSize);
    return effect;
}

std::unique_ptr<VQMixerEffect> createInsertEffect (EffectTypeCode code, InsertParameterBlock& parameters,
                                                   double sampleRate, int blockSize,
                                                   InsertLocation location,
                                                   EffectConstructor construct)
{
    auto effect = buildInsertEffect (code, parameters, sampleRate, blockSize, location, construct);
    // The reset runs only on a built effect; a null result leaves the parameters as they were.
    if (effect != nullptr)
        effect->resetParametersToDefaults();
    return effect;
}
