#include <gtest/gtest.h>

#include "fuzz/FuzzTargets.h"

// Inputs that once broke a fuzz target (tests/fuzz/regressions, the target told by the extension)
// and the audio files that once broke the import are replayed through the targets' own bodies in
// every run, notes included; under the sanitizer build any fault they still cause shows here.
TEST (FuzzFindings, EveryTargetReplaysItsFindings)
{
    tindrel::fuzz::writeFuzzAudio();
    const struct { const char* pattern; void (*run) (const uint8_t*, size_t); } targets[] = {
        { "*.state", tindrel::fuzz::runState },
        { "*.slot", tindrel::fuzz::runSlotFile },
        { "*.vqa", tindrel::fuzz::runArchive },
        { "*.audio", tindrel::fuzz::runImport },
    };

    int replayed = 0;
    for (const auto& target : targets)
    {
        for (const auto& file : juce::File (TINDREL_FUZZ_REGRESSIONS).findChildFiles (juce::File::findFiles, false, target.pattern))
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            SCOPED_TRACE (file.getFileName().toStdString());
            target.run (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
            ++replayed;
        }
    }
    for (const auto& file : juce::File (TINDREL_HOSTILE_AUDIO).findChildFiles (juce::File::findFiles, false, "*"))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        tindrel::fuzz::runImport (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
        ++replayed;
    }
    EXPECT_GT (replayed, 6);
}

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
