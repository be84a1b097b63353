/*
 * Keeps one temporary folder per process, with "data" and "home" children that XDG_DATA_HOME and
 * HOME point at, and deletes it when the process exits. empty() resets it between tests. A
 * function-local static holds the path, so every function sees the folder that installForProcess
 * set.
 */
#include "support/TempDataRoot.h"

#include <cstdio>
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
    // mkdtemp replaces the X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/tindrel-test-XXXXXX";
    const char* made = ::mkdtemp (pattern);
    // Without the folder, HOME would stay the real one, so the run stops here.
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

juce::File TempDataRoot::kept() { return rootFolder().getChildFile ("kept"); }

void TempDataRoot::empty()
{
    const auto& folder = rootFolder();
    // Before installForProcess the path is the empty File, and there is nothing to clear.
    if (folder == juce::File())
        return;
    // Only the top level is listed: kept() survives whole, and data and home are deleted and then
    // made again below.
    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        if (entry != kept() && ! entry.deleteRecursively())
        {
            // Going on, the next test would start on the last one's files.
            std::fprintf (stderr, "cannot empty the test data root: %s\n", entry.getFullPathName().toRawUTF8());
            std::abort();
        }
    folder.getChildFile ("data").createDirectory();
    folder.getChildFile ("home").createDirectory();
}
}
