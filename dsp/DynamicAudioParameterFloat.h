#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

// The plug-in's one host-parameter class: a float parameter whose name, range, mapping and
// default can be replaced while the plug-in runs, so that an insert effect can take over a
// block of generic parameters and hand them back later.
//
// The value is held in normalised form (0..1) and never changes when the parameter is
// reconfigured: the host's automation stays where it was while the meaning of the value moves
// with the new range. juce::AudioParameterFloat keeps a plain value instead, so this class
// keeps its own and overrides every operation that reads or writes it. Use get() through this
// class, not through an AudioParameterFloat pointer, which would see the construction value.
//
// Threads:
// - getValue, setValue and getDefaultValue are lock-free; the audio thread and any host thread
//   may call them.
// - getName, getText, getValueForText, get and getRange read the name and range under the read
//   side of the name lock; any thread but the audio thread.
// - reconfigure: message thread or a state load's thread. It changes nothing the audio thread
//   reads, so it needs no suspend bracket: an insert effect takes its block over while the
//   previous effect still plays.
// - getNormalisableRange returns the range itself without the lock: message thread only.
class DynamicAudioParameterFloat : public juce::AudioParameterFloat
{
public:
    DynamicAudioParameterFloat (const juce::ParameterID& id,
                                const juce::String& nameToUse,
                                juce::NormalisableRange<float> range,
                                float defaultValue,
                                const juce::AudioParameterFloatAttributes& attributes = {});
    ~DynamicAudioParameterFloat() override;

    // Replaces name, range (with its conversion functions) and plain default. The normalised
    // value is kept and nobody is told: the caller updates the host display when it is done.
    void reconfigure (const juce::String& nameToUse, juce::NormalisableRange<float> range, float defaultValue);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

    // The current value in the range's own units.
    float get() const;
    operator float() const { return get(); }

    // A copy of the current range, safe against a concurrent reconfigure.
    juce::NormalisableRange<float> getRange() const;

    // The plain default the parameter was last configured with.
    float getPlainDefault() const;

private:
    static float sanitiseNormalised (float v, float fallback) noexcept;
    float normalisedDefaultFor (const juce::NormalisableRange<float>& r, float plainDefault) const;

    juce::ReadWriteLock nameLock;
    float dynamicDefault = 0.0f;
    juce::String dynamicName;

    std::atomic<float> normalisedValue { 0.0f };
    std::atomic<float> normalisedDefault { 0.0f };

    std::function<juce::String (float, int)> stringFromValue;
    std::function<float (const juce::String&)> valueFromString;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicAudioParameterFloat)
};
