#include "processor/VQEnvelopes.h"

#include <algorithm>
#include <cmath>

int32_t envelopeSecondsToSamples (float seconds, float sampleRate) noexcept
{
    const double n = (double) (seconds * sampleRate);
    if (! (n > 0.0))
        return 0;
    // About 6.8 hours at 44.1 kHz: far beyond what the editor offers, and safe to count down.
    constexpr double maxSamples = 1 << 30;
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

namespace
{
float shaped (float rampValue, float exponent) noexcept
{
    const float x = std::max (rampValue, 0.0f);
    // The linear shape is the common one, and pow (x, 1) is x exactly.
    return exponent == 1.0f ? x : std::pow (x, exponent);
}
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

float VQGainEnvelope::nextValue()
{
    switch (stage)
    {
        case 0:
        {
            const float v = shaped (attackRamp.next(), attackCurve);
            if (v >= 1.0f)
                stage = 1;
            return v;
        }
        case 1:
            if (--holdSamples <= 0)
                stage = 2;
            return 1.0f;
        case 2:
            return shaped (decayRamp.next(), decayCurve);
        default:
            return 1.0f;
    }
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
    startSpan = 1.0f - startLevel;
    endSpan = 1.0f - endLevel;
    attackRamp.setup (0.0f, 1.0f, attackSamples);
    decayRamp.setup (1.0f, 0.0f, decaySamples);
    stage = 0;
}

float VQPitchEnvelope::nextValue()
{
    switch (stage)
    {
        case 0:
        {
            const float v = shaped (attackRamp.next(), attackCurve) * startSpan + startLevel;
            if (--attackSamples <= 0)
                stage = 1;
            return v;
        }
        case 1:
            if (--holdSamples <= 0)
                stage = 2;
            return 1.0f;
        case 2:
            return shaped (decayRamp.next(), decayCurve) * endSpan + endLevel;
        default:
            return 1.0f;
    }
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

    if (endHz != peakHz)
        decayRamp.setup (peakHz, endHz, decaySamples);
    else
        decayRamp.hold (peakHz);

    stage = 0;
}

float VQFilterEnvelope::nextValue()
{
    float v = 20.0f;
    switch (stage)
    {
        case 0:
            v = attackRamp.next();
            // The count is tested before it drops, so the attack ends on the ramp's target.
            if (attackSamples <= 0)
                stage = 1;
            --attackSamples;
            break;
        case 1:
            v = holdValue;
            if (--holdSamples <= 0)
                stage = 2;
            break;
        case 2:
            v = decayRamp.next();
            break;
        default:
            break;
    }
    // NaN from a corrupt record must not reach the filter coefficients either.
    return v >= 20.0f ? std::min (v, 20000.0f) : 20.0f;
}
