#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindrel::test
{
// Writes a component's picture as PNG for review: $TINDREL_SNAPSHOT_DIR, else "snapshots" beside
// the test binary. Returns the file written (an empty file when writing failed).
juce::File writeSnapshot (juce::Component& component, const juce::String& name);

// A mouse event at a point of a component, as the framework would deliver it.
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position);
}
