/*
 * Implements a float host parameter whose name, range and default can be replaced at run time
 * while its normalised value stays where it is. The value and the normalised default live in
 * atomics, so they can be read and written without a lock. The name, range and plain default sit
 * behind a read-write lock: reconfigure takes the write side, and the text and range readers take
 * the read side. The constructor supplies text conversions when the attributes give none, then
 * seeds both the value and the default from the snapped default.
 */
#include "dsp/DynamicAudioParameterFloat.h"

#include <cmath>

DynamicAudioParameterFloat::DynamicAudioParameterFloat (const juce::ParameterID& id,
                                                        const juce::String& nameToUse,
                                                        juce::NormalisableRange<float> r,
                                                        float defaultValue,
                                                        const juce::AudioParameterFloatAttributes& attributes)
    : juce::AudioParameterFloat (id, nameToUse, r, defaultValue, attributes),
      dynamicDefault (defaultValue),
      dynamicName (nameToUse),
      stringFromValue (attributes.getStringFromValueFunction()),
      valueFromString (attributes.getValueFromStringFunction())
{
    // The framework's own text functions are private to the base, so keep equivalents here:
    // seven decimals (the ranges have no interval) and a plain number parse.
    if (stringFromValue == nullptr)
        stringFromValue = [] (float v, int length)
        {
            // Seven decimal places, cut to the requested length when one is given: for 0.5 and
            // length 3, "0.5000000" becomes "0.5".
            juce::String text (v, 7);
            return length > 0 ? text.substring (0, length) : text;
        };

    if (valueFromString == nullptr)
        valueFromString = [] (const juce::String& text) { return text.getFloatValue(); };

    const auto def = normalisedDefaultFor (range, defaultValue);
    normalisedDefault.store (def);
    normalisedValue.store (def);
}

DynamicAudioParameterFloat::~DynamicAudioParameterFloat() = default;

float DynamicAudioParameterFloat::sanitiseNormalised (float v, float fallback) noexcept
{
    // Infinities and NaN take the fallback; finite values are clamped, so 1.7 becomes 1 and -0.2
    // becomes 0.
    if (! std::isfinite (v))
        return fallback;
    return juce::jlimit (0.0f, 1.0f, v);
}

float DynamicAudioParameterFloat::normalisedDefaultFor (const juce::NormalisableRange<float>& r,
                                                        float plainDefault) const
{
    // The default is snapped before it is normalised, and a fallback of 0 keeps the result inside
    // 0..1 even if the range's conversion returns NaN.
    return sanitiseNormalised (r.convertTo0to1 (r.snapToLegalValue (plainDefault)), 0.0f);
}

void DynamicAudioParameterFloat::reconfigure (const juce::String& nameToUse,
                                              juce::NormalisableRange<float> newRange,
                                              float defaultValue)
{
    // This is computed from newRange before the lock and before newRange is moved into range
    // below.
    const auto def = normalisedDefaultFor (newRange, defaultValue);

    // Name and range change together under the lock, so that a host thread asking for a value
    // text never pairs the new name with the old range or reads a half-replaced mapping.
    const juce::ScopedWriteLock sl (nameLock);
    dynamicDefault = defaultValue;
    range = std::move (newRange);
    dynamicName = nameToUse;
    // normalisedValue is left alone, so on linear ranges 0.5 reads as 5 on 0..10 and as 30 after a
    // change to 20..40.
    normalisedDefault.store (def, std::memory_order_relaxed);
}

float DynamicAudioParameterFloat::getValue() const
{
    return normalisedValue.load (std::memory_order_relaxed);
}

void DynamicAudioParameterFloat::setValue (float newValue)
{
    // Hosts and state files may hand over anything; NaN falls back to the default.
    normalisedValue.store (sanitiseNormalised (newValue, normalisedDefault.load (std::memory_order_relaxed)),
                           std::memory_order_relaxed);
}

float DynamicAudioParameterFloat::getDefaultValue() const
{
    return normalisedDefault.load (std::memory_order_relaxed);
}

juce::String DynamicAudioParameterFloat::getName (int maximumStringLength) const
{
    const juce::ScopedReadLock sl (nameLock);
    return dynamicName.substring (0, maximumStringLength);
}

juce::String DynamicAudioParameterFloat::getText (float v, int maximumStringLength) const
{
    const juce::ScopedReadLock sl (nameLock);
    // A non-finite normalised input maps to the range start.
    return stringFromValue (range.convertFrom0to1 (sanitiseNormalised (v, 0.0f)), maximumStringLength);
}

float DynamicAudioParameterFloat::getValueForText (const juce::String& text) const
{
    const juce::ScopedReadLock sl (nameLock);
    // Parsed values are clamped to the plain limits before normalising, so "150" on 0..100 gives
    // 1.
    const auto plain = juce::jlimit (range.start, range.end, valueFromString (text));
    return sanitiseNormalised (range.convertTo0to1 (plain), normalisedDefault.load (std::memory_order_relaxed));
}

float DynamicAudioParameterFloat::get() const
{
    const juce::ScopedReadLock sl (nameLock);
    // The value is read without the lock, but the range is held under it, so the conversion never
    // sees a half-replaced range.
    return range.convertFrom0to1 (getValue());
}

juce::NormalisableRange<float> DynamicAudioParameterFloat::getRange() const
{
    const juce::ScopedReadLock sl (nameLock);
    return range;
}

float DynamicAudioParameterFloat::getPlainDefault() const
{
    const juce::ScopedReadLock sl (nameLock);
    return dynamicDefault;
}
