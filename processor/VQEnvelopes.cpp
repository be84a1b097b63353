/*
 * Out-of-line setup for the three staged envelopes: each prepare stores its curve or level
 * settings, turns the stage times into sample counts through setStages, arms the attack and decay
 * ramps with those counts and sets the stage back to 0, the attack. The inline per-sample code in
 * the header advances from this state.
 */
#include "processor/VQEnvelopes.h"

#include <algorithm>
#include <cmath>

int32_t envelopeSecondsToSamples (float seconds, float sampleRate) noexcept
{
    const double n = (double) (seconds * sampleRate);
    // Written as a negated test so that NaN fails too, since NaN > 0 is false; NaN, zero and
    // negative times all give 0 samples.
    if (! (n > 0.0))
        return 0;
    // About 6.8 hours at 44.1 kHz: far beyond what the editor offers, and safe to count down.
    constexpr double maxSamples = 1 << 30;
    // The clamp to 2^30 keeps the cast within int32; for example, 1 s at 44100 Hz gives 44100.
    return (int32_t) std::min (n, maxSamples);
}

void VQStagedEnvelope::setStages (float attackSeconds, float holdSeconds, float decaySeconds, float sampleRate) noexcept
{
    attackTime = attackSeconds;
    holdTime = holdSeconds;
    decayTime = decaySeconds;
    attackSamples = envelopeSecondsToSamples (attackSeconds, sampleRate);
    holdSamples = envelopeSecondsToSamples (holdSeconds, sampleRate);
    decaySamples = envelopeSecondsToSamples (decaySeconds, sampleRate);
}

void VQStagedEnvelope::getStages (float& attack, float& hold, float& decay)
{
    attack = attackTime;
    hold = holdTime;
    decay = decayTime;
}

//==============================================================================
void VQGainEnvelope::prepare (float attackSeconds, float holdSeconds, float decaySeconds,
                              float attackCurveExponent, float decayCurveExponent, float sampleRate) noexcept
{
    attackCurve = attackCurveExponent;
    decayCurve = decayCurveExponent;
    setStages (attackSeconds, holdSeconds, decaySeconds, sampleRate);
    attackRamp.setup (0.0f, 1.0f, attackSamples);
    decayRamp.setup (1.0f, 0.0f, decaySamples);
    stage = 0;
}

//==============================================================================
void VQPitchEnvelope::prepare (float attackSeconds, float holdSeconds, float decaySeconds,
                               float attackCurveExponent, float decayCurveExponent,
                               float startPitch, float endPitch, float sampleRate) noexcept
{
    attackCurve = attackCurveExponent;
    decayCurve = decayCurveExponent;
    setStages (attackSeconds, holdSeconds, decaySeconds, sampleRate);
    startLevel = startPitch;
    endLevel = endPitch;
    // The spans map a 0..1 ramp onto startLevel..1 and 1..endLevel; for example, startLevel 0.5
    // gives span 0.5, so a ramp value of 0.5 yields 0.75.
    startSpan = 1.0f - startLevel;
    endSpan = 1.0f - endLevel;
    attackRamp.setup (0.0f, 1.0f, attackSamples);
    decayRamp.setup (1.0f, 0.0f, decaySamples);
    stage = 0;
}

//==============================================================================
void VQFilterEnvelope::prepare (float attackSeconds, float holdSeconds, float decaySeconds,
                                float startHz, float peakHz, float endHz, float sampleRate) noexcept
{
    setStages (attackSeconds, holdSeconds, decaySeconds, sampleRate);
    holdValue = peakHz;

    if (peakHz != startHz)
        attackRamp.setup (startHz, peakHz, attackSamples);
    else
        attackRamp.hold (startHz);

    // Holding leaves the ramp with no steps left, so steadyCalls and fill treat a flat decay as
    // already finished rather than moving.
    if (endHz != peakHz)
        decayRamp.setup (peakHz, endHz, decaySamples);
    else
        decayRamp.hold (peakHz);

    stage = 0;
}

