#pragma once

#include <cmath>

// Power-curve conversions in the form a juce::NormalisableRange takes (start, end, value).
// Each pair maps the normalised value v to start + v^e * (end - start) and back; levels use
// e = 0.25 so that most of the travel sits in the audible top of a dB range, times and
// frequencies e = 2, 1.5 or 4 so that the short and low end gets the finer resolution.
// None of them snaps: ranges built from them have no snap function. The reverse direction
// clamps its input into the range first, so that an out-of-range plain value (a typed text, a
// stale default) cannot turn into NaN under the fractional powers or wrap round under x^4.

inline float normaliseInRange (float start, float end, float x)
{
    const auto n = (x - start) / (end - start);
    return n > 0.0f ? (n < 1.0f ? n : 1.0f) : 0.0f;
}

inline float pow025From0To1 (float start, float end, float v) { return start + std::pow (v, 0.25f) * (end - start); }
inline float pow025To0To1 (float start, float end, float x)   { return std::pow (normaliseInRange (start, end, x), 4.0f); }

inline float pow2From0To1 (float start, float end, float v)   { return start + std::pow (v, 2.0f) * (end - start); }
inline float pow2To0To1 (float start, float end, float x)     { return std::pow (normaliseInRange (start, end, x), 0.5f); }

inline float pow15From0To1 (float start, float end, float v)  { return start + std::pow (v, 1.5f) * (end - start); }
inline float pow15To0To1 (float start, float end, float x)    { return std::pow (normaliseInRange (start, end, x), 0.6666667f); }

inline float pow4From0To1 (float start, float end, float v)   { return start + std::pow (v, 4.0f) * (end - start); }
inline float pow4To0To1 (float start, float end, float x)     { return std::pow (normaliseInRange (start, end, x), 0.25f); }
