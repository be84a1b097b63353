#pragma once

// What every fuzz target shares: a private data root, JUCE running for the whole process, and a
// -write_seeds=DIR flag that writes valid inputs to start a corpus from, then exits.

#include "support/TempDataRoot.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <functional>

namespace tindrel::fuzz
{
inline void initialise (int* argc, char*** argv, const std::function<void (const juce::File&)>& writeSeeds)
{
    tindrel::test::TempDataRoot::installForProcess();
    // Lives until exit(): libFuzzer never returns from main. Held in a static, so it is not a leak.
    static auto* juceRunning = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceRunning);

    for (int i = 1; i < *argc; ++i)
    {
        const juce::String arg ((*argv)[i]);
        if (arg.startsWith ("-write_seeds="))
        {
            const auto folder = juce::File::getCurrentWorkingDirectory()
                                    .getChildFile (arg.fromFirstOccurrenceOf ("=", false, false));
            folder.createDirectory();
            writeSeeds (folder);
            std::exit (0);
        }
    }
}
}
