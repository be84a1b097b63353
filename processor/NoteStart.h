#pragma once

#include "processor/FilterSettings.h"
#include "processor/VQEnvelopes.h"

// Everything VQSampler::startVoice needs for one note-on, computed from the trigger.
struct NoteStart
{
    int note = 0;
    int slot = -1;
    int startDelay = 0;         // position in the block plus the humanized delay, in samples
    int velocity = 0;           // curved velocity, 0..127
    float gain = 0.0f;
    float pitch = 1.0f;
    bool normalize = false, reverse = false, mono = false, swapChannels = false;
    FilterSettings filter;

    // The note's own envelopes, prepared from its trigger. The voice that plays the note takes
    // copies, so no two notes ever advance the same envelope.
    bool hasGainEnvelope = false, hasPitchEnvelope = false, hasFilterEnvelope = false;
    VQGainEnvelope gainEnvelope;
    VQPitchEnvelope pitchEnvelope;
    VQFilterEnvelope filterEnvelope;

    const VQGainEnvelope* gainEnvelopeOrNull() const noexcept { return hasGainEnvelope ? &gainEnvelope : nullptr; }
    const VQPitchEnvelope* pitchEnvelopeOrNull() const noexcept { return hasPitchEnvelope ? &pitchEnvelope : nullptr; }
    const VQFilterEnvelope* filterEnvelopeOrNull() const noexcept { return hasFilterEnvelope ? &filterEnvelope : nullptr; }
};
