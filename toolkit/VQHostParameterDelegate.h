#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "toolkit/VQParameterComponent.h"

// A ready-made delegate for controls that stand directly for host parameters: index i is the
// i-th parameter given. Opens and closes host gestures around edits and reads values back
// for the refresh. Views with their own mapping implement VQParameterDelegate themselves.
// Message thread only.
class VQHostParameterDelegate : public VQParameterDelegate
{
public:
    VQHostParameterDelegate() = default;
    explicit VQHostParameterDelegate (juce::Array<juce::AudioProcessorParameter*> params) : parameters (std::move (params)) {}

    // Returns the index to bind a control to.
    int add (juce::AudioProcessorParameter* p) { parameters.add (p); return parameters.size() - 1; }
    juce::AudioProcessorParameter* get (int index) const { return parameters[index]; }

    void parameterValueChanged (VQParameterComponent*, int index, float value) override;
    void parameterGestureBegan (VQParameterComponent*, int index) override;
    void parameterGestureEnded (VQParameterComponent*, int index) override;
    juce::String getParameterText (int index) override;
    juce::String getParameterName (int index) override;
    float getDefaultValue (int index) override;
    float getValue (int index) override;

private:
    juce::Array<juce::AudioProcessorParameter*> parameters;
};
