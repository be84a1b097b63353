#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <memory>

#include "dsp/EffectTypes.h"

class VQMixerEffect;
class InsertParameterBlock;

// The ten insert types in menu order.
inline constexpr std::array<EffectTypeCode, 10> effectTypeCodes {
    makeEffectTypeCode ("eq01"),   // VQMFXEQ, "EQ"
    makeEffectTypeCode ("dist"),   // VQMFXDistortion, "Distortion"
    makeEffectTypeCode ("tubr"),   // VQMFXTuberon, "Finalizer"
    makeEffectTypeCode ("comp"),   // VQMFXCompressor, "Compressor"
    makeEffectTypeCode ("gate"),   // VQMFXGate, "Gate"
    makeEffectTypeCode ("sprd"),   // VQMFXStereo, "Stereo Spread"
    makeEffectTypeCode ("bcrs"),   // VQMFXBitcrusher, "Bitcrusher"
    makeEffectTypeCode ("rvrb"),   // MFXReverb, "Reverb"
    makeEffectTypeCode ("dly1"),   // MFXDelay, "Delay"
    makeEffectTypeCode ("room"),   // MFXRoom, "Room"
};

// Whether code is one of the ten types (0 and everything else is not).
bool isKnownEffectType (EffectTypeCode code) noexcept;

// The display name of a type; "unknown" for any other value, 0 included.
juce::String VQEffectTypeName (EffectTypeCode code);

// Constructs the bare object of one type with its own initial member values, or null when the
// code is not one of the ten or its class is not part of this build. Message thread.
using EffectConstructor = VQMixerEffect* (*) (EffectTypeCode code);
VQMixerEffect* constructInsertEffect (EffectTypeCode code);

// A ready effect for one insert position: constructed, attached to the position's 12 host
// parameters, given its ranges, prepared and reset to its defaults (the host is told). Null,
// with the position's parameters untouched, when construct yields nothing. The caller owns the
// effect; a previous effect of the position must have been destroyed or have released the
// block. Message thread. The block must outlive the effect.
std::unique_ptr<VQMixerEffect> createInsertEffect (EffectTypeCode code, InsertParameterBlock& parameters,
                                                   double sampleRate, int blockSize,
                                                   InsertLocation location,
                                                   EffectConstructor construct = constructInsertEffect);

// createInsertEffect without its last step: the parameters are renamed and re-ranged but keep
// their values, and nobody is told. For the mixer, which sets the defaults at the instant the
// effect goes in (InsertParameterBlock::setDefaultsSilently) and tells the host afterwards.
std::unique_ptr<VQMixerEffect> buildInsertEffect (EffectTypeCode code, InsertParameterBlock& parameters,
                                                  double sampleRate, int blockSize,
                                                  InsertLocation location,
                                                  EffectConstructor construct = constructInsertEffect);
