#pragma once

#include <juce_core/juce_core.h>

namespace tindrel::test
{
// Points XDG_DATA_HOME and HOME at a fresh temporary folder for the whole test process, so
// nothing a test does reaches the real data root.
struct TempDataRoot
{
    static void installForProcess();
    static juce::File root();
};
}
