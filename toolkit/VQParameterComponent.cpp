/*
 * The base behaviour of bound controls: they hold a normalised value, push changes, hovers and
 * gestures to their delegate, and pull the model value back. refreshParameterComponents walks a
 * component tree and syncs each bound control it finds without notifying.
 */
#include "toolkit/VQParameterComponent.h"

void VQParameterComponent::setValue (float newValue, bool repaintNow)
{
    value = newValue;
    // Only the shown value changes; the delegate is not told.
    if (repaintNow)
        repaint();
}

void VQParameterComponent::setValueAndRepaint (float newValue)
{
    setValue (newValue, true);
}

void VQParameterComponent::setValueFromHost (int, float newValue)
{
    setValueAndRepaint (newValue);
}

bool VQParameterComponent::syncFromDelegate (bool notify)
{
    if (delegate == nullptr)
        return false;

    const auto modelValue = delegate->getValue (parameterIndex);
    // This is an exact float comparison; an equal value leaves the control untouched.
    if (modelValue == value)
        return false;

    setValueAndRepaint (modelValue);
    if (notify)
        delegate->parameterValueChanged (this, parameterIndex, value);
    return true;
}

void VQParameterComponent::notifyMouseEntered()
{
    if (delegate != nullptr)
        delegate->parameterMouseEntered (this, parameterIndex);
}

void VQParameterComponent::notifyMouseExited()
{
    if (delegate != nullptr)
        delegate->parameterMouseExited (this, parameterIndex);
}

void VQParameterComponent::beginGesture()
{
    if (delegate != nullptr)
        delegate->parameterGestureBegan (this, parameterIndex);
}

void VQParameterComponent::notifyValueChanged()
{
    if (delegate != nullptr)
        delegate->parameterValueChanged (this, parameterIndex, value);
}

void VQParameterComponent::endGesture()
{
    if (delegate != nullptr)
        delegate->parameterGestureEnded (this, parameterIndex);
}

bool VQParameterComponent::resetToDefault()
{
    if (delegate == nullptr)
        return false;

    // The value is set without a repaint, then reported inside a begin, change and end gesture in
    // that order.
    value = delegate->getDefaultValue (parameterIndex);
    beginGesture();
    notifyValueChanged();
    endGesture();
    return true;
}

void VQParameterComponent::nudgeByWheel (const juce::MouseWheelDetails& wheel, bool fine)
{
    const double step = fine ? 0.02 : 0.2;
    // For example, a value of 0.9 with deltaY 1 and no fine step clamps to 1.0.
    value = (float) juce::jlimit (0.0, 1.0, (double) value + (double) wheel.deltaY * step);
    notifyValueChanged();
}

void refreshParameterComponents (juce::Component& root)
{
    // Walk a copy: a control's sync may add, remove or reorder children of its owner.
    const auto children = root.getChildren();
    for (auto* child : children)
    {
        if (auto* control = dynamic_cast<VQParameterComponent*> (child))
        {
            // Unbound controls (index -1) are skipped. Nothing below a control is visited.
            if (control->getParameterIndex() != -1)
                control->syncFromDelegate (false);
        }
        else
        {
            refreshParameterComponents (*child);
        }
    }
}
