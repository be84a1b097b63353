#pragma once

#include "dsp/RampedValue.h"
#include "processor/VQSamplerGlobals.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

// Linear ramp inside every envelope stage. A ramp over 0 samples sits on its target at once and
// never computes a step, so a zero-length stage cannot divide by zero.
struct EnvelopeRamp : RampedValue
{
    // Unlike a parameter glide, an envelope stage always restarts from its own start value.
    void setup (float from, float to, int32_t n) noexcept
    {
        current = from;
        target = to;
        length = n > 0 ? n : 0;
        stepsLeft = length;
        step = length > 0 ? (to - from) / (float) length : 0.0f;
    }

    void hold (float value) noexcept { setup (value, value, 0); }
};

// Seconds to whole output samples, truncated. Times come from trigger records, which come from
// host state and preset files: anything negative, NaN or too large for an int32 is bounded here.
int32_t envelopeSecondsToSamples (float seconds, float sampleRate) noexcept;

// The three envelopes are prepared for one note by the trigger map on the audio thread and copied
// into the voice that plays the note, which alone advances them, one step per sounding sample.
// The trigger settings view reads them through getStages on the message thread; the stage times
// it reads change only when a voice starts a new note. The voice holds them by their own final
// types, so its per-sample calls are direct, not virtual.

// What the three envelopes share: attack, hold and decay, kept in seconds for the trigger view
// and in samples for the voice.
class VQStagedEnvelope : public VQSamplerEnvelope
{
public:
    void getStages (float& attack, float& hold, float& decay) override;

    // Moves on by n calls of nextValue that steadyCalls counted as giving one value.
    void skipSteady (int n) noexcept;

    int32_t stage = 0;
    int32_t attackSamples = 0, holdSamples = 0, decaySamples = 0;
    float attackTime = 0.0f, holdTime = 0.0f, decayTime = 0.0f;
    EnvelopeRamp attackRamp, decayRamp;

protected:
    void setStages (float attackSeconds, float holdSeconds, float decaySeconds, float sampleRate) noexcept;
};

// Attack 0 -> 1, hold at 1, decay 1 -> 0; a gain factor.
class VQGainEnvelope final : public VQStagedEnvelope
{
public:
    // Audio thread (the note start).
    void prepare (float attackSeconds, float holdSeconds, float decaySeconds,
                  float attackCurveExponent, float decayCurveExponent, float sampleRate) noexcept;

    float nextValue() override;
    // The next n values, as n calls of nextValue would give them.
    void fill (float* out, int n) noexcept;
    // How many of the next n calls of nextValue give one and the same value (0 while it moves),
    // and that value. The envelope does not move.
    int steadyCalls (int n, float& value) const noexcept;
    // The value at a point of the decay ramp.
    float decayLevel (float rampValue) const noexcept;

    float attackCurve = 1.0f;
    float decayCurve = 1.0f;
};

// A pitch factor: startLevel rising to 1, hold at 1, falling to endLevel.
class VQPitchEnvelope final : public VQStagedEnvelope
{
public:
    void prepare (float attackSeconds, float holdSeconds, float decaySeconds,
                  float attackCurveExponent, float decayCurveExponent,
                  float startPitch, float endPitch, float sampleRate) noexcept;

    float nextValue() override;
    void fill (float* out, int n) noexcept;
    int steadyCalls (int n, float& value) const noexcept;
    float decayLevel (float rampValue) const noexcept;

    float attackCurve = 1.0f;
    float decayCurve = 1.0f;
    float startLevel = 1.0f, endLevel = 1.0f;
    float startSpan = 0.0f, endSpan = 0.0f;
};

// A cutoff in Hz, linear in Hz, always within 20 .. 20000.
class VQFilterEnvelope final : public VQStagedEnvelope
{
public:
    void prepare (float attackSeconds, float holdSeconds, float decaySeconds,
                  float startHz, float peakHz, float endHz, float sampleRate) noexcept;

    float nextValue() override;
    void fill (float* out, int n) noexcept;
    int steadyCalls (int n, float& value) const noexcept;
    // The value at a point of the decay ramp.
    float decayLevel (float rampValue) const noexcept;

    float holdValue = 20.0f;
};

namespace envelope_detail
{
inline float shaped (float rampValue, float exponent) noexcept
{
    const float x = std::max (rampValue, 0.0f);
    // The linear shape is the common one, and pow (x, 1) is x exactly.
    return exponent == 1.0f ? x : std::pow (x, exponent);
}

inline float limitCutoff (float hz) noexcept
{
    // NaN from a corrupt record must not reach the filter coefficients either.
    return hz >= 20.0f ? std::min (hz, 20000.0f) : 20.0f;
}

// The hold stage for up to n calls at once: how many of them hold, counting the stage down as
// they would and moving on to the decay where they would.
inline int holdRun (int32_t& holdSamples, int32_t& stage, int n) noexcept
{
    const int count = std::min (n, std::max<int32_t> (holdSamples, 1));
    holdSamples -= count;
    if (holdSamples <= 0)
        stage = 2;
    return count;
}

// n steps of a ramp through `shape`, as n calls of next would go.
template <typename Shape>
inline void rampRun (EnvelopeRamp& ramp, float* out, int n, Shape shape) noexcept
{
    const int gliding = std::max (0, std::min (n, ramp.stepsLeft));
    // A local, which the stores to out cannot touch, keeps the sum in a register.
    float current = ramp.current;
    const float step = ramp.step;
    for (int j = 0; j < gliding; ++j)
    {
        current += step;
        out[j] = shape (current);
    }
    ramp.current = current;
    ramp.stepsLeft -= gliding;
    if (gliding < n)
        std::fill (out + gliding, out + n, shape (ramp.target));
}

// How many of the next n calls hold one value: the hold (its last call included), a finished
// decay and any later stage; never the attack or a moving decay.
template <typename Envelope, typename Shape>
inline int steadyStages (const Envelope& e, int n, float& value, float holdValue, Shape decayShape,
                         float afterValue) noexcept
{
    switch (e.stage)
    {
        case 0:
            return 0;
        case 1:
            value = holdValue;
            return std::min (n, std::max<int32_t> (e.holdSamples, 1));
        case 2:
            if (e.decayRamp.stepsLeft > 0)
                return 0;
            value = decayShape (e.decayRamp.target);
            return n;
        default:
            value = afterValue;
            return n;
    }
}

// An envelope's next n values: attacks one call at a time, holds and decays whole. The hold
// gives holdValue, the decay its ramp through decayShape, any later stage afterValue.
template <typename Envelope, typename Shape>
inline void fillStages (Envelope& e, float* out, int n, float holdValue, Shape decayShape, float afterValue) noexcept
{
    for (int j = 0; j < n;)
    {
        if (e.stage == 0)
        {
            out[j++] = e.nextValue();
        }
        else if (e.stage == 1)
        {
            const int count = holdRun (e.holdSamples, e.stage, n - j);
            std::fill (out + j, out + j + count, holdValue);
            j += count;
        }
        else
        {
            if (e.stage == 2)
                rampRun (e.decayRamp, out + j, n - j, decayShape);
            else
                std::fill (out + j, out + n, afterValue);
            j = n;
        }
    }
}
}

// Inline, so that a voice's per-sample loop does not call out for them.
inline float VQGainEnvelope::decayLevel (float rampValue) const noexcept
{
    return envelope_detail::shaped (rampValue, decayCurve);
}

inline float VQPitchEnvelope::decayLevel (float rampValue) const noexcept
{
    return envelope_detail::shaped (rampValue, decayCurve) * endSpan + endLevel;
}

inline float VQFilterEnvelope::decayLevel (float rampValue) const noexcept
{
    return envelope_detail::limitCutoff (rampValue);
}

inline float VQGainEnvelope::nextValue()
{
    switch (stage)
    {
        case 0:
        {
            const float v = envelope_detail::shaped (attackRamp.next(), attackCurve);
            if (v >= 1.0f)
                stage = 1;
            return v;
        }
        case 1:
            if (--holdSamples <= 0)
                stage = 2;
            return 1.0f;
        case 2:
            return decayLevel (decayRamp.next());
        default:
            return 1.0f;
    }
}

inline float VQPitchEnvelope::nextValue()
{
    switch (stage)
    {
        case 0:
        {
            const float v = envelope_detail::shaped (attackRamp.next(), attackCurve) * startSpan + startLevel;
            if (--attackSamples <= 0)
                stage = 1;
            return v;
        }
        case 1:
            if (--holdSamples <= 0)
                stage = 2;
            return 1.0f;
        case 2:
            return decayLevel (decayRamp.next());
        default:
            return 1.0f;
    }
}

inline float VQFilterEnvelope::nextValue()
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
    return envelope_detail::limitCutoff (v);
}

inline void VQGainEnvelope::fill (float* out, int n) noexcept
{
    using namespace envelope_detail;
    fillStages (*this, out, n, 1.0f, [this] (float v) { return decayLevel (v); }, 1.0f);
}

inline void VQPitchEnvelope::fill (float* out, int n) noexcept
{
    using namespace envelope_detail;
    fillStages (*this, out, n, 1.0f, [this] (float v) { return decayLevel (v); }, 1.0f);
}

inline void VQFilterEnvelope::fill (float* out, int n) noexcept
{
    using namespace envelope_detail;
    fillStages (*this, out, n, limitCutoff (holdValue), limitCutoff, limitCutoff (20.0f));
}

inline void VQStagedEnvelope::skipSteady (int n) noexcept
{
    // Only the hold counts its calls; a finished decay and later stages stand still.
    if (stage == 1)
        envelope_detail::holdRun (holdSamples, stage, n);
}

inline int VQGainEnvelope::steadyCalls (int n, float& value) const noexcept
{
    using namespace envelope_detail;
    return steadyStages (*this, n, value, 1.0f, [this] (float v) { return decayLevel (v); }, 1.0f);
}

inline int VQPitchEnvelope::steadyCalls (int n, float& value) const noexcept
{
    using namespace envelope_detail;
    return steadyStages (*this, n, value, 1.0f, [this] (float v) { return decayLevel (v); }, 1.0f);
}

inline int VQFilterEnvelope::steadyCalls (int n, float& value) const noexcept
{
    using namespace envelope_detail;
    return steadyStages (*this, n, value, limitCutoff (holdValue), limitCutoff, limitCutoff (20.0f));
}
