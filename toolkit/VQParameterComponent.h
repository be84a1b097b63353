#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VQParameterComponent;

// The view that owns a bound control: it maps the normalised value onto the real parameter,
// opens and closes host gestures and feeds model changes back. Message thread only.
class VQParameterDelegate
{
public:
    virtual ~VQParameterDelegate() = default;

    virtual void parameterValueChanged (VQParameterComponent*, int /*parameterIndex*/, float /*value*/) {}
    virtual void parameterMouseEntered (VQParameterComponent*, int /*parameterIndex*/) {}
    virtual void parameterMouseExited (VQParameterComponent*, int /*parameterIndex*/) {}
    virtual void parameterGestureBegan (VQParameterComponent*, int /*parameterIndex*/) {}
    virtual void parameterGestureEnded (VQParameterComponent*, int /*parameterIndex*/) {}
    virtual juce::String getParameterText (int /*parameterIndex*/) { return "strVal"; }
    virtual juce::String getParameterName (int parameterIndex) { return "PAR" + juce::String (parameterIndex); }
    virtual float getDefaultValue (int /*parameterIndex*/) { return 0.0f; }
    virtual float getValue (int /*parameterIndex*/) { return 0.0f; }
};

// A control showing one normalised value (0..1) of a host parameter or model value.
// It never touches the processor: everything goes through the delegate. Message thread only.
class VQParameterComponent : public juce::Component
{
public:
    VQParameterComponent() = default;

    virtual void setDelegate (VQParameterDelegate* d) { delegate = d; }
    virtual void setValue (float newValue, bool repaintNow);
    // Shows a value without telling the delegate (model changes flowing into the control).
    virtual void setValueAndRepaint (float newValue);
    virtual bool reservedFlag1() { return false; }
    virtual bool reservedFlag2() { return false; }
    virtual float getValue() { return value; }
    virtual void setParameterIndex (int index) { parameterIndex = index; }
    virtual int getParameterIndex() { return parameterIndex; }
    virtual float getCurrentValue() { return getValue(); }
    virtual void setValueFromHost (int parameterIndex, float newValue);
    virtual void reservedHook1() {}
    // Pulls the delegate's value; returns true when it differed from the shown one.
    virtual bool syncFromDelegate (bool notify);
    virtual void reservedHook2() {}

    VQParameterDelegate* getDelegate() const noexcept { return delegate; }

protected:
    // The shared gesture protocol of every bound control; each skips a missing delegate.
    void notifyMouseEntered();
    void notifyMouseExited();
    void beginGesture();
    void notifyValueChanged();
    void endGesture();
    // Double click: the delegate's default inside a gesture of its own. False without a delegate.
    bool resetToDefault();
    // Wheel: value += deltaY * 0.2 (0.02 fine), clamped, reported without a gesture.
    void nudgeByWheel (const juce::MouseWheelDetails& wheel, bool fine);

    VQParameterDelegate* delegate = nullptr;
    float value = 0.0f;
    int parameterIndex = -1;
};

// Brings every bound control below root in line with the model, without notifying.
// Runs on every editor timer tick. Message thread only.
void refreshParameterComponents (juce::Component& root);
