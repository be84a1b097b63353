#pragma once

#include <juce_core/juce_core.h>

namespace tindrel::test
{
// The factory content (the factory slot files and both factory presets) installed into the test
// data root as an installation leaves it, replacing whatever a test changed there. The factory
// tool's own writer builds it once per process, in a data root of its own, and the copy kept
// aside is installed on each call. Returns that build's result.
//
// A processor made afterwards starts by loading the default preset on its loader thread: wait
// for that load (factory::waitForLoad) before touching its model. Message thread only.
juce::Result installFactoryContent();
}
