/*
 * Passes each control's edits and gesture boundaries to the host parameter stored at the control's
 * index, and reads text, names, defaults and values back from that parameter. An index with no
 * parameter falls back to the base delegate's text and name, or to 0.
 */
#include "toolkit/VQHostParameterDelegate.h"
#include "base/HostCalls.h"

// An index the view never bound finds no parameter; every call then does nothing.

void VQHostParameterDelegate::parameterValueChanged (VQParameterComponent*, int index, float value)
{
    // Values are clamped to the normalised 0..1 range before they reach the host.
    if (auto* p = get (index))
        hostcalls::setValue (*p, juce::jlimit (0.0f, 1.0f, value));
}

void VQHostParameterDelegate::parameterGestureBegan (VQParameterComponent*, int index)
{
    if (auto* p = get (index))
        hostcalls::beginGesture (*p);
}

void VQHostParameterDelegate::parameterGestureEnded (VQParameterComponent*, int index)
{
    if (auto* p = get (index))
        hostcalls::endGesture (*p);
}

juce::String VQHostParameterDelegate::getParameterText (int index)
{
    auto* p = get (index);
    return p != nullptr ? p->getCurrentValueAsText() : VQParameterDelegate::getParameterText (index);
}

juce::String VQHostParameterDelegate::getParameterName (int index)
{
    auto* p = get (index);
    // Names are cut to at most 64 characters.
    return p != nullptr ? p->getName (64) : VQParameterDelegate::getParameterName (index);
}

float VQHostParameterDelegate::getDefaultValue (int index)
{
    auto* p = get (index);
    return p != nullptr ? p->getDefaultValue() : 0.0f;
}

float VQHostParameterDelegate::getValue (int index)
{
    auto* p = get (index);
    return p != nullptr ? p->getValue() : 0.0f;
}
