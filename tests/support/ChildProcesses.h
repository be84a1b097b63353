#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include <fcntl.h>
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
        // The stat file claims a size of 0, so it is read to its end. Any process of the machine
        // may end while it is looked at: its file then reads as empty, where the standard
        // library's streams would throw.
        std::string stat;
        const int fd = ::open (entry.getFile().getChildFile ("stat").getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buffer[512];
        for (ssize_t n; (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
            stat.append (buffer, (size_t) n);
        ::close (fd);
        // pid (comm) state ppid ...; the name may hold spaces and parentheses.
        const auto fields = juce::StringArray::fromTokens (juce::String (stat).fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() > 1 && fields[1].getIntValue() == (int) ::getpid())
            children.push_back (entry.getFile().getFileName().getIntValue());
    }
    return children;
}
}
