#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The message loop's single step (JUCE's own, in juce_events): runs posted calls without a
// modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tindrel::test
{
// Runs the calls posted to the message loop so far, and those they post, up to `most`.
inline void runPostedMessages (int most = 100)
{
    for (int i = 0; i < most && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
}
}
