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

    // Puts the root back as installForProcess left it: empty data and home folders and no
    // scratch folder, only what kept() holds. The unit tests' main does this before each test,
    // so that no test meets another's presets, slot files, settings or scratch files.
    static void empty();

    // Content built once per process (see InstalledContent.h), which empty() leaves alone.
    static juce::File kept();
};
}
