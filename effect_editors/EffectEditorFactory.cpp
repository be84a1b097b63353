// What makes an insert effect's panel. The effects declare createEditor, but the panels belong to
// the editor side: defining the forwarders here keeps every DSP file free of editor headers.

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
#include "effect_editors/MFXDelayEditor.h"
#include "effect_editors/MFXReverbEditor.h"
#include "effect_editors/MFXRoomEditor.h"
#include "effect_editors/VQMFXBitcrusherEditor.h"
#include "effect_editors/VQMFXCompressorEditor.h"
#include "effect_editors/VQMFXDistortionEditor.h"
#include "effect_editors/VQMFXEQEditor.h"
#include "effect_editors/VQMFXGateEditor.h"
#include "effect_editors/VQMFXStereoSpreadEditor.h"
#include "effect_editors/VQMFXTuberonEditor.h"
#include "effect_editors/VQMixerEffectEditor.h"

// Each forwarder returns a freshly allocated editor bound to its effect; nothing here keeps the
// pointer, so the caller takes ownership.
VQMixerEffectEditor* MFXDelay::createEditor()
{
    return new MFXDelayEditor (this);
}

VQMixerEffectEditor* MFXReverb::createEditor()
{
    return new MFXReverbEditor (this);
}

VQMixerEffectEditor* MFXRoom::createEditor()
{
    // The editors of MFXRoom, VQMFXCompressor, VQMFXDistortion, VQMFXEQ, VQMFXGate and
    // VQMFXTuberon take the effect as two constructor arguments; the others take it once.
    return new MFXRoomEditor (this, this);
}

VQMixerEffectEditor* VQMFXBitcrusher::createEditor()
{
    return new VQMFXBitcrusherEditor (this);
}

VQMixerEffectEditor* VQMFXCompressor::createEditor()
{
    return new VQMFXCompressorEditor (this, this);
}

VQMixerEffectEditor* VQMFXDistortion::createEditor()
{
    return new VQMFXDistortionEditor (this, this);
}

VQMixerEffectEditor* VQMFXEQ::createEditor()
{
    return new VQMFXEQEditor (this, this);
}

VQMixerEffectEditor* VQMFXGate::createEditor()
{
    return new VQMFXGateEditor (this, this);
}

VQMixerEffectEditor* VQMFXStereo::createEditor()
{
    // VQMFXStereo's panel class is VQMFXStereoSpreadEditor, the one editor here named differently
    // from its effect.
    return new VQMFXStereoSpreadEditor (this);
}

VQMixerEffectEditor* VQMFXTuberon::createEditor()
{
    return new VQMFXTuberonEditor (this, this);
}

VQMixerEffectEditor* VQMixerEffect::createEditor()
{
    // The base effect gets the plain VQMixerEffectEditor panel.
    return new VQMixerEffectEditor (this);
}
