#include <gtest/gtest.h>

#include "fuzz/FuzzTargets.h"

// The findings themselves are replayed through each target's replay build by the test command
// (tests/scripts/fuzz-replay.sh), under the sanitizers too.

// The state target plays every input from one model: after each input it goes back to the state
// the run started with, through the shortened reset state.
TEST (FuzzFindings, TheStateTargetGoesBackToItsStartingState)
{
    tindrel::fuzz::writeFuzzAudio();
    auto& target = tindrel::fuzz::stateTarget();
    EXPECT_LT (target.resetState.getSize(), target.startingState.getSize());
    for (const auto& file : juce::File (TINDREL_FUZZ_REGRESSIONS).findChildFiles (juce::File::findFiles, false, "*.state"))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        tindrel::fuzz::runState (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
        juce::MemoryBlock saved;
        target.processor.getStateInformation (saved);
        EXPECT_EQ (saved, target.startingState) << file.getFileName();
    }
}
