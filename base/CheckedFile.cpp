#include "base/CheckedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
FileRefusal refusalOfOpenError (int error) noexcept
{
    switch (error)
    {
        case ENOENT:
        case ENOTDIR:
            return FileRefusal::missing;
        case ELOOP:
            return FileRefusal::finalLink;
        default:
            return FileRefusal::unreadable;
    }
}
}

CheckedFileStream::CheckedFileStream (const juce::String& absolutePath, FileRules rules)
{
    // JUCE would take "~name" as a home folder and anything else without a leading "/" as relative
    // to the working folder; a path from a file must name its place outright.
    if (! absolutePath.startsWithChar ('/'))
    {
        refusal = FileRefusal::notAbsolute;
        return;
    }

    // O_NOCTTY: a terminal named by a file must not become the host's controlling terminal
    // before the check refuses it.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (rules.followFinalLink ? 0 : O_NOFOLLOW);
    int opened;
    do
        opened = ::open (absolutePath.toRawUTF8(), flags);
    while (opened < 0 && errno == EINTR);

    if (opened < 0)
    {
        refusal = refusalOfOpenError (errno);
        return;
    }
    fd = opened;
    check (rules.maxBytes);
}

CheckedFileStream::CheckedFileStream (const juce::File& file, FileRules rules)
    : CheckedFileStream (file.getFullPathName(), rules)
{
}

CheckedFileStream::CheckedFileStream (int descriptor, juce::int64 maxBytes)
{
    if (descriptor < 0)
    {
        refusal = FileRefusal::unreadable;
        return;
    }
    fd = descriptor;
    check (maxBytes);
}

CheckedFileStream::~CheckedFileStream()
{
    if (fd >= 0)
        ::close (fd);
}

void CheckedFileStream::check (juce::int64 maxBytes)
{
    struct stat info;
    if (::fstat (fd, &info) != 0)
        refusal = FileRefusal::unreadable;
    else if (! S_ISREG (info.st_mode))
        refusal = FileRefusal::notRegular;
    else if ((juce::int64) info.st_size > maxBytes)
        refusal = FileRefusal::tooLarge;
    else
    {
        length = (juce::int64) info.st_size;
        if (auto* hook = afterCheckForTests.load())
            hook (fd);
        return;
    }
    ::close (fd);
    fd = -1;
}

int CheckedFileStream::read (void* destBuffer, int maxBytesToRead)
{
    const auto wanted = (int) juce::jmin ((juce::int64) maxBytesToRead, length - position);
    if (fd < 0 || wanted <= 0)
        return 0;

    auto* dest = static_cast<char*> (destBuffer);
    int done = 0;
    while (done < wanted)
    {
        const auto n = ::pread (fd, dest + done, (size_t) (wanted - done), (off_t) position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // Nothing more where the file had bytes when it was checked: it was cut, or cannot be
            // read on. Either way it ends here, or a reader waiting for the end would wait for ever.
            endHere();
            break;
        }
        done += (int) n;
        position += n;
    }
    return done;
}

bool CheckedFileStream::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit ((juce::int64) 0, length, newPosition);
    return fd >= 0;
}

void CheckedFileStream::skipNextBytes (juce::int64 numBytesToSkip)
{
    if (fd < 0 || numBytesToSkip <= 0)
        return;

    const auto target = numBytesToSkip >= length - position ? length : position + numBytesToSkip;
    if (target == position)
        return;
    char last;
    ssize_t n;
    do
        n = ::pread (fd, &last, 1, (off_t) (target - 1));
    while (n < 0 && errno == EINTR);
    if (n == 1)
        position = target;
    else
        endHere();
}

std::unique_ptr<juce::MemoryBlock> CheckedFileStream::readRemaining()
{
    if (fd < 0)
        return nullptr;

    auto block = std::make_unique<juce::MemoryBlock> ((size_t) (length - position));
    auto* dest = static_cast<char*> (block->getData());
    for (size_t done = 0; done < block->getSize();)
    {
        const auto chunk = (int) juce::jmin (block->getSize() - done, (size_t) (1 << 30));
        const int got = read (dest + done, chunk);
        if (got <= 0)
            return nullptr;
        done += (size_t) got;
    }
    return block;
}

std::unique_ptr<juce::MemoryBlock> readCheckedFile (const juce::File& file, FileRules rules, FileRefusal* why)
{
    CheckedFileStream in (file, rules);
    auto block = in.readRemaining();
    if (why != nullptr)
        *why = block != nullptr ? FileRefusal::none : in.openedOk() ? FileRefusal::unreadable : in.getRefusal();
    return block;
}
