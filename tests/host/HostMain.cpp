#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // The plug-in reads its data root from XDG_DATA_HOME: keep it away from the real one.
    char pattern[] = "/tmp/tindrel-host-XXXXXX";
    const char* root = ::mkdtemp (pattern);
    if (root == nullptr)
        return 2;
    ::setenv ("XDG_DATA_HOME", root, 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    juce::File (juce::String (root)).deleteRecursively();
    return result;
}
