#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindrel::test
{
// Writes a component's picture as PNG for review: $TINDREL_SNAPSHOT_DIR, else "snapshots" beside
// the test binary, at `scale` times the component's size (2: the size the art is made at).
// Returns the file written (an empty file when writing failed).
juce::File writeSnapshot (juce::Component& component, const juce::String& name, float scale = 2.0f);

// A mouse event at a point of a component, as the framework would deliver it.
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position);
}
