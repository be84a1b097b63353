#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindrel::test
{
// Mouse events for calling a component's handlers directly, without a window or display.
inline juce::MouseEvent mouseAt (juce::Component& c, float x, float y,
                                 juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, { x, y }, now, clicks, false);
}

inline juce::MouseWheelDetails wheel (float deltaY)
{
    juce::MouseWheelDetails w {};
    w.deltaY = deltaY;
    return w;
}

inline const juce::ModifierKeys alt { juce::ModifierKeys::altModifier };
inline const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };

// A press and a release at one point, as a click arrives at a component.
inline void click (juce::Component& c, float x, float y)
{
    c.mouseDown (mouseAt (c, x, y));
    c.mouseUp (mouseAt (c, x, y));
}
}
