#include "support/TempDataRoot.h"

#include <cstdlib>

namespace tindrel::test
{
static juce::File& rootFolder()
{
    static juce::File folder;
    return folder;
}

void TempDataRoot::installForProcess()
{
    char pattern[] = "/tmp/tindrel-test-XXXXXX";
    const char* made = ::mkdtemp (pattern);
    if (made == nullptr)
        std::abort();
    rootFolder() = juce::File (juce::String (made));
    ::setenv ("XDG_DATA_HOME", rootFolder().getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    ::setenv ("HOME", rootFolder().getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    rootFolder().getChildFile ("data").createDirectory();
    rootFolder().getChildFile ("home").createDirectory();
    std::atexit ([] { rootFolder().deleteRecursively(); });
}

juce::File TempDataRoot::root() { return rootFolder(); }
}
