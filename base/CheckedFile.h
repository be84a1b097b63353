#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

#include <sys/stat.h>

// Every file the plug-in reads is first looked at through an O_PATH descriptor (plus O_NOFOLLOW
// where a final symlink is refused), which opens nothing, and checked on that descriptor (a
// regular file no larger than its kind allows). Only then is that same file opened for reading,
// without blocking, checked again and read through the one descriptor. A check by path followed
// by an open by path lets the file change in between, and an open before the check reaches
// devices and named pipes: opening a serial port resets some boards, and opening a pipe releases
// a writer waiting on it (or, without O_NONBLOCK, blocks the loader for ever).

// What a kind of file may be.
struct FileRules
{
    juce::int64 maxBytes = 0;
    // False refuses a path whose last component is a symlink; folders on the way are still followed.
    bool followFinalLink = true;
};

enum class FileRefusal
{
    none,
    notAbsolute,  // the path does not start at "/": never read relative to the host's working folder
    missing,      // nothing there, or a folder on the way is missing or not a folder
    finalLink,    // a symlink where the rules refuse one, or a symlink loop
    notRegular,   // a folder, pipe, socket or device
    tooLarge,
    unreadable    // no permission, name too long, or any other failed open or read
};

// An input stream on one checked descriptor. Reads are positional (pread), so the stream never
// shares a file offset with another holder of the descriptor, such as a child process it is
// handed to. The length is the one fstat gave when the file was checked, and no read goes beyond
// it. A file cut in place after that (copied over while in use, changed underneath on a network
// share) reads short: the file then ends where the data did, so the length becomes the position
// and the stream is exhausted, and a reader that loops until it is ends with the file.
//
// A read that fails (EIO from a bad sector or a dropped share) is not the end of the file: that
// read comes back short, and a later one may succeed, so a stream kept open (the editor's asset
// archive) still serves what it can read once the error has passed. Until the next read that
// succeeds or the next setPosition the stream counts as exhausted, as stdio's error flag stays
// set, so a reader that loops until the end stops instead of retrying a read that keeps failing
// (the framework's FLAC reader asks isExhausted after an empty read, and its MP3 reader's search
// for a frame reads byte by byte until it is told the stream is exhausted).
class CheckedFileStream : public juce::InputStream
{
public:
    CheckedFileStream (const juce::String& absolutePath, FileRules rules);
    CheckedFileStream (const juce::File& file, FileRules rules);
    // Checks a descriptor opened elsewhere (the decoder helper's standard input) by the same rules
    // and owns it from now on.
    CheckedFileStream (int descriptor, juce::int64 maxBytes);
    ~CheckedFileStream() override;

    bool openedOk() const noexcept { return fd >= 0; }
    FileRefusal getRefusal() const noexcept { return refusal; }
    // The open descriptor, or -1; stays owned by the stream.
    int getDescriptor() const noexcept { return fd; }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length || failed; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    // Moves the position without reading the bytes between; a file that no longer holds the last
    // of them has ended where it was, as for a short read. One whose last byte cannot be read
    // stays where it was, as a failed read does.
    void skipNextBytes (juce::int64 numBytesToSkip) override;

    // The rest of the file from the current position, or null when it reads short for any reason.
    std::unique_ptr<juce::MemoryBlock> readRemaining();

    // For tests: when set, called with every descriptor that has passed its check, before a byte
    // of it is read, so that a test can change the file under an open stream as another program
    // might. The plug-in never sets it.
    static inline std::atomic<void (*) (int descriptor)> afterCheckForTests { nullptr };

private:
    // Checks the open descriptor: a regular file within maxBytes and, after a look by path, the
    // very file that was looked at.
    void check (juce::int64 maxBytes, const struct stat* lookedAt = nullptr);
    void endHere() noexcept { length = position; }

    int fd = -1;
    FileRefusal refusal = FileRefusal::none;
    juce::int64 length = 0, position = 0;
    // The last read or skip that reached the file failed with an error; a move clears it.
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (CheckedFileStream)
};

// The whole file, or null when it is refused or reads short; `why` (optional) tells which.
std::unique_ptr<juce::MemoryBlock> readCheckedFile (const juce::File& file, FileRules rules, FileRefusal* why = nullptr);
