#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/TempDataRoot.h"

namespace
{
// Every test starts on an empty data root: whatever it needs there (factory content, the asset
// archive, presets, settings) it puts there itself, so tests pass in any order.
class EmptyDataRootPerTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { tindrel::test::TempDataRoot::empty(); }
};
}

int main (int argc, char** argv)
{
    // Every test sees its own data root, never the developer's.
    tindrel::test::TempDataRoot::installForProcess();
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append (new EmptyDataRootPerTest);
    return RUN_ALL_TESTS();
}
