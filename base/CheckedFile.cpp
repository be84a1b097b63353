#include "base/CheckedFile.h"
#include "base/CheckedFileSeam.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::atomic<checkedFileSeam::ReadAt> checkedFileSeam::readAt { &::pread };

namespace
{
// A positional read, repeated when a signal interrupted it before any byte arrived.
ssize_t readAtRetrying (int fd, void* dest, size_t bytes, off_t offset) noexcept
{
    const auto call = checkedFileSeam::readAt.load (std::memory_order_relaxed);
    ssize_t n;
    do
        n = call (fd, dest, bytes, offset);
    while (n < 0 && errno == EINTR);
    return n;
}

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

// What a look at a file says of it: only a regular file of a sane size passes. An O_PATH look
// with O_NOFOLLOW at a symlink sees the link itself.
FileRefusal refusalOf (const struct stat& info, juce::int64 maxBytes) noexcept
{
    if (S_ISLNK (info.st_mode))
        return FileRefusal::finalLink;
    if (! S_ISREG (info.st_mode))
        return FileRefusal::notRegular;
    if ((juce::int64) info.st_size > maxBytes)
        return FileRefusal::tooLarge;
    return FileRefusal::none;
}

int openRetrying (const char* path, int flags) noexcept
{
    int opened;
    do
        opened = ::open (path, flags);
    while (opened < 0 && errno == EINTR);
    return opened;
}

// Opens, for reading, the regular file that an O_PATH descriptor names. Through the descriptor's
// /proc link the open reaches the very file that was looked at, whatever has been put at its path
// since. Where /proc is not mounted (some containers) the path is opened again; the caller's
// second look then refuses anything but the same file, though a device swapped in between the
// look and this open would see the open.
// O_NONBLOCK still matters for a regular file: one that another program holds a lease on answers
// at once instead of after the lease's break time. O_NOCTTY: nothing opened here may become the
// host's controlling terminal.
int openLookedAt (int looked, const char* path, bool followFinalLink) noexcept
{
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    char link[32];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", looked);
    const int opened = openRetrying (link, flags);
    if (opened >= 0 || errno != ENOENT || ::access ("/proc/self/fd", F_OK) == 0)
        return opened;
    return openRetrying (path, flags | (followFinalLink ? 0 : O_NOFOLLOW));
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

    // The file is looked at before it is opened: an O_PATH descriptor names it without opening
    // it, so a device named by a file never sees an open (a serial port's toggles its modem
    // lines, which resets some boards) and a named pipe never releases a writer that waits for a
    // reader. Only a regular file of a sane size is then opened.
    const auto* path = absolutePath.toRawUTF8();
    const int looked = openRetrying (path, O_PATH | O_CLOEXEC | (rules.followFinalLink ? 0 : O_NOFOLLOW));
    if (looked < 0)
    {
        refusal = refusalOfOpenError (errno);
        return;
    }

    struct stat seen;
    refusal = ::fstat (looked, &seen) == 0 ? refusalOf (seen, rules.maxBytes) : FileRefusal::unreadable;
    if (refusal == FileRefusal::none)
    {
        const int opened = openLookedAt (looked, path, rules.followFinalLink);
        if (opened < 0)
            refusal = refusalOfOpenError (errno);
        fd = opened;
    }
    ::close (looked);

    if (fd >= 0)
        check (rules.maxBytes, &seen);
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

void CheckedFileStream::check (juce::int64 maxBytes, const struct stat* lookedAt)
{
    struct stat info;
    if (::fstat (fd, &info) != 0)
        refusal = FileRefusal::unreadable;
    else if (lookedAt != nullptr && (info.st_dev != lookedAt->st_dev || info.st_ino != lookedAt->st_ino))
        refusal = FileRefusal::unreadable;
    else if ((refusal = refusalOf (info, maxBytes)) == FileRefusal::none)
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
    failed = false;
    while (done < wanted)
    {
        const auto n = readAtRetrying (fd, dest + done, (size_t) (wanted - done), (off_t) position);
        if (n == 0)
        {
            // Nothing more where the file had bytes when it was checked: it was cut, and ends
            // here for good, or a reader waiting for the end would wait for ever.
            endHere();
            break;
        }
        if (n < 0)
        {
            // A read error (a bad sector, a share that dropped) says nothing of the file's end:
            // this read comes back short and the position stays where the data stopped.
            failed = true;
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
    failed = false;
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
    const auto n = readAtRetrying (fd, &last, 1, (off_t) (target - 1));
    failed = n < 0;
    if (n == 1)
        position = target;
    else if (n == 0)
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
        // A short read ends the loop, whether the file was cut or could not be read on.
        const int got = read (dest + done, chunk);
        if (got != chunk)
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
