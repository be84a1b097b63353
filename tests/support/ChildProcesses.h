#pragma once

#include <juce_core/juce_core.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace tindrel::test
{
// The processes this one has started and not reaped, zombies included.
inline std::vector<int> childProcesses()
{
    std::vector<int> children;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        if (! entry.getFile().getFileName().containsOnly ("0123456789"))
            continue;
        // The stat file claims a size of 0, so it is read as a stream to its end.
        std::ifstream in (entry.getFile().getChildFile ("stat").getFullPathName().toStdString());
        const std::string stat ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        // pid (comm) state ppid ...; the name may hold spaces and parentheses.
        const auto fields = juce::StringArray::fromTokens (juce::String (stat).fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() > 1 && fields[1].getIntValue() == (int) ::getpid())
            children.push_back (entry.getFile().getFileName().getIntValue());
    }
    return children;
}
}
