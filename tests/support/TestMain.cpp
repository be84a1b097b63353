#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/TempDataRoot.h"

int main (int argc, char** argv)
{
    // Every test sees its own data root, never the developer's.
    tindrel::test::TempDataRoot::installForProcess();
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
