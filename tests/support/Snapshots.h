#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace tindrel::test
{
// Writes a component's picture as PNG for review: $TINDREL_SNAPSHOT_DIR, else "snapshots" beside
// the test binary, at `scale` times the component's size (2: the size the art is made at).
// Returns the file written (an empty file when writing failed). A non-empty area writes only
// that part of the component.
juce::File writeSnapshot (juce::Component& component, const juce::String& name, float scale = 2.0f,
                          juce::Rectangle<int> area = {});

// Contrast of two opaque colours as screen readability is measured (1 : 1 for equal colours,
// 21 : 1 for black on white); 4.5 is what small text needs.
float contrastRatio (juce::Colour a, juce::Colour b);

// The darkest and the lightest pixel of an area, by relative luminance.
std::pair<juce::Colour, juce::Colour> darkestAndLightest (const juce::Image& image, juce::Rectangle<int> area);

// A mouse event at a point of a component, as the framework would deliver it.
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position);
}
