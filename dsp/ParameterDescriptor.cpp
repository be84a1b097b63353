/*
 * Builds the juce::NormalisableRange that a descriptor row stands for. The row's unit code picks a
 * pair of power-curve conversion functions from RangeMappers, and any code that matches none of
 * them falls back to a plain linear range over minValue..maxValue.
 */
#include "dsp/ParameterDescriptor.h"
#include "dsp/RangeMappers.h"

#include <cstring>

namespace
{
using Remap = juce::NormalisableRange<float>::ValueRemapFunction;

bool unitIs (const char* unit, const char* code)
{
    // A null unit gives false, so a row without a unit ends up linear. The comparison is on the
    // whole text, so "Hz" does not match "HzP4" and the order of the tests does not matter.
    return unit != nullptr && std::strcmp (unit, code) == 0;
}

juce::NormalisableRange<float> withPair (float start, float end, Remap from0To1, Remap to0To1)
{
    return juce::NormalisableRange<float> (start, end, std::move (from0To1), std::move (to0To1));
}
}

juce::NormalisableRange<float> rangeForDescriptor (const ParameterDescriptor& row, UnitRangeRule rule)
{
    const auto start = row.minValue;
    const auto end = row.maxValue;
    const auto* unit = row.unit;

    if (unitIs (unit, "s") || unitIs (unit, "pa") || unitIs (unit, "df") || unitIs (unit, "q") || unitIs (unit, "Hz"))
        return withPair (start, end, pow2From0To1, pow2To0To1);
    if (unitIs (unit, "pf"))
        return withPair (start, end, pow15From0To1, pow15To0To1);
    if (unitIs (unit, "HzP4"))
        return withPair (start, end, pow4From0To1, pow4To0To1);
    // Under the effect rule "dB" is left unmatched, so an effect's dB row falls through to the
    // linear range.
    if (rule == UnitRangeRule::mixer && unitIs (unit, "dB"))
        return withPair (start, end, pow025From0To1, pow025To0To1);

    return linearRangeForDescriptor (row);
}

juce::NormalisableRange<float> linearRangeForDescriptor (const ParameterDescriptor& row)
{
    // An interval of 0, a skew of 1 and no symmetric skew give a straight linear mapping.
    return juce::NormalisableRange<float> (row.minValue, row.maxValue, 0.0f, 1.0f, false);
}

juce::NormalisableRange<float> genericParameterRange()
{
    return juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f, false);
}
