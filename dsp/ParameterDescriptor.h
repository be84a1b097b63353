#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

// One row of a constant table that defines a host parameter. The mixer and every insert effect
// list their parameters this way; creation, clamping, the editors' value texts and tests all
// read the one table. Row r of an effect's table drives parameter firstParameterIndex + r.
struct ParameterDescriptor
{
    enum Kind : int32_t
    {
        continuous = 0,
        toggle = 2,   // two states, 0 and 1
        choice = 4
    };

    int32_t index;
    int32_t kind;
    // Plain units (dB, Hz, seconds, bits ...). A choice row holds whole numbers: first and last
    // choice and the default choice (the reverb's type row: 0, 5, 0).
    float minValue;
    float maxValue;
    float defaultValue;
    const char* name;                 // without the insert position's prefix
    const char* unit;                 // selects the value mapping and the editors' value text
    const char* id;                   // a second copy of the name; may be null
    const char* const* choiceNames;   // null-terminated, for choice rows only
};

// Which set of unit codes a table is read with. Only the mixer's own level parameters get the
// quarter-power "dB" curve; in an effect's table "dB" maps linearly like any unlisted code.
enum class UnitRangeRule
{
    effect,
    mixer
};

// The range a row stands for: minValue..maxValue, interval 0, skew 1, with the power-curve
// conversion pair its unit code selects (whole-text comparison; no snap function):
//   "s" "pa" "df" "q" "Hz" -> v^2,  "pf" -> v^1.5,  "HzP4" -> v^4,
//   "dB" (mixer rule only) -> v^0.25,  anything else -> linear.
juce::NormalisableRange<float> rangeForDescriptor (const ParameterDescriptor& row,
                                                  UnitRangeRule rule = UnitRangeRule::effect);

// 0..1, linear: the range of an insert position's parameters while no effect holds them.
juce::NormalisableRange<float> genericParameterRange();

// minValue..maxValue, linear, whatever the unit code: for effects that choose their mappings
// row by row instead of by the unit range rule.
juce::NormalisableRange<float> linearRangeForDescriptor (const ParameterDescriptor& row);
