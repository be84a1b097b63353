#pragma once

#include "editor/window/SamplerWidgetMaths.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

// Every conversion between a trigger setting and the normalised value (0..1) of the control or
// envelope handle that edits it, each with its inverse, in single precision. Kept apart from the
// views so that the tables can be checked on their own.
namespace triggermaths
{
// Velocity and sample lookup curves: exponent 0.25 at 0, 1 at 0.5, 4 at 1.
inline float curve (float v) { return samplerwidgets::curveExponent (v); }
inline float uncurve (float e) { return e <= 1.0f ? (e - 0.25f) / 1.5f : (e - 1.0f) / 6.0f + 0.5f; }

// Envelope times: 0 .. 15 s on the fourth power.
inline float seconds (float v) { return samplerwidgets::timeKnobSeconds (v); }
inline float secondsValue (float t) { return std::pow (std::max (0.0f, t) / 15.0f, 0.25f); }

// Filter cutoff and envelope levels: 20 .. 20000 Hz on the fourth power.
inline float cutoffHz (float v) { return 19980.0f * v * v * v * v + 20.0f; }
inline float cutoffValue (float hz) { return std::pow (std::max (0.0f, hz - 20.0f) / 19980.0f, 0.25f); }

// Filter Q: 0.2 .. 8 on the square.
inline float filterQ (float v) { return 7.8f * v * v + 0.2f; }
inline float filterQValue (float q) { return std::sqrt (std::max (0.0f, q - 0.2f) / 7.8f); }

// The pitch ratio from the PITCH knob p (whole semitones, -12..12) and FINETUNE f (about half a
// semitone either way).
inline float pitchRatio (float p, float f)
{
    const float semitones = std::round (24.0f * p - 12.0f);
    const float fine = 0.9999f * f - 0.49995f;
    return std::pow (2.0f, (semitones + fine) / 12.0f);
}

inline float semitonesOf (float ratio) { return 12.0f * std::log2 (ratio); }

// Not rounded: the knob sits between two steps while a fine offset is present.
inline float pitchKnobValue (float ratio) { return (semitonesOf (ratio) + 12.0f) / 24.0f; }

inline float fineValue (float ratio)
{
    const float x = semitonesOf (ratio) + 23.5f;
    return x - std::floor (x);
}

inline juce::String semitonesText (float p) { return juce::String ((int) std::round (24.0f * p - 12.0f)) + " semis"; }
inline juce::String centsText (float f) { return juce::String ((int) std::round ((f - 0.5f) * 100.0f)) + " cent"; }

// Start and end ratio of the pitch envelope: 0.5 (an octave down) .. 1 .. 2 (an octave up).
inline float envelopeRatio (float v) { return v > 0.5f ? 2.0f * (v - 0.5f) + 1.0f : v + 0.5f; }
inline float envelopeRatioValue (float r) { return r > 1.0f ? (r - 1.0f) / 2.0f + 0.5f : r - 0.5f; }

// An envelope curve exponent (0.5..2) as the signed amount its tooltip shows (-1..1).
inline float curveAmount (float exponent)
{
    const float n = exponent > 1.0f ? (exponent - 1.0f) / 2.0f + 0.5f : exponent - 0.5f;
    return 2.0f * n - 1.0f;
}

// "1 - 127" for the full velocity window.
inline juce::String velocityRangeText (float low, float high)
{
    return juce::String ((int) std::round (126.0f * low) + 1) + " - " + juce::String ((int) std::round (126.0f * high) + 1);
}

// What the trigger's switches leave active, visible and enabled.
struct Enablement
{
    bool gainEnvelope, pitchEnvelope, filterEnvelope;   // envelope views and their time knobs
    bool filterEnvelopeSwitch;                          // enabled
    bool filterControls;                                // FREQUENCY, Q FACTOR and FILTER humanize visible
    bool velocityCurve;                                 // CURVE visible

    bool operator== (const Enablement& o) const
    {
        return gainEnvelope == o.gainEnvelope && pitchEnvelope == o.pitchEnvelope && filterEnvelope == o.filterEnvelope
            && filterEnvelopeSwitch == o.filterEnvelopeSwitch && filterControls == o.filterControls
            && velocityCurve == o.velocityCurve;
    }
};

inline Enablement enablement (bool gainEnvelopeOn, bool pitchEnvelopeOn, bool filterEnvelopeOn, bool filterOn,
                              bool velocityOn)
{
    return { gainEnvelopeOn, pitchEnvelopeOn, filterEnvelopeOn && filterOn, filterOn, filterOn, velocityOn };
}
}
