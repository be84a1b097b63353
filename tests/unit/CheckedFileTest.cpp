#include <gtest/gtest.h>

#include "base/CheckedFile.h"
#include "processor/PresetStore.h"
#include "processor/VQWaveformManager.h"
#include "support/FifoGuard.h"
#include "support/TempDataRoot.h"
#include "support/Watchdog.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
juce::File scratch()
{
    auto dir = tindrel::test::TempDataRoot::root().getChildFile ("checked-file");
    dir.createDirectory();
    return dir;
}

const char* nameOf (FileRefusal r)
{
    switch (r)
    {
        case FileRefusal::none: return "none";
        case FileRefusal::notAbsolute: return "notAbsolute";
        case FileRefusal::missing: return "missing";
        case FileRefusal::finalLink: return "finalLink";
        case FileRefusal::notRegular: return "notRegular";
        case FileRefusal::tooLarge: return "tooLarge";
        case FileRefusal::unreadable: return "unreadable";
    }
    return "?";
}
}

// Everything a path from a file may name: only a regular file within its kind's limits opens, and
// nothing waits, whatever sits at the path.
TEST (CheckedFile, OpensOnlyRegularFilesWithinTheirRulesAndNeverWaits)
{
    const auto dir = scratch();
    const auto plain = dir.getChildFile ("plain.bin");
    ASSERT_TRUE (plain.replaceWithText ("abc"));
    dir.getChildFile ("folder").createDirectory();
    const auto link = dir.getChildFile ("link.bin");
    link.deleteFile();
    ASSERT_TRUE (plain.createSymbolicLink (link, true));
    const auto loopA = dir.getChildFile ("loop.a"), loopB = dir.getChildFile ("loop.b");
    loopA.deleteFile();
    loopB.deleteFile();
    ASSERT_TRUE (loopA.createSymbolicLink (loopB, true));
    ASSERT_TRUE (loopB.createSymbolicLink (loopA, true));
    const auto deleted = dir.getChildFile ("deleted.bin");
    ASSERT_TRUE (deleted.replaceWithText ("gone"));
    ASSERT_TRUE (deleted.deleteFile());
    tindrel::test::FifoGuard fifo (dir.getChildFile ("pipe.bin"));
    ASSERT_TRUE (fifo.ok());

    const auto in = [&dir] (const char* name) { return dir.getChildFile (name).getFullPathName(); };
    const FileRules any { 100, true }, noLink { 100, false };
    const struct { juce::String path; FileRules rules; FileRefusal expected; } cases[] = {
        { in ("plain.bin"), noLink, FileRefusal::none },
        { in ("plain.bin"), { 2, true }, FileRefusal::tooLarge },
        { in ("link.bin"), any, FileRefusal::none },
        { in ("link.bin"), noLink, FileRefusal::finalLink },
        { in ("loop.a"), any, FileRefusal::finalLink },
        { in ("folder"), any, FileRefusal::notRegular },
        { in ("pipe.bin"), any, FileRefusal::notRegular },
        { "/dev/null", any, FileRefusal::notRegular },
        { in ("deleted.bin"), any, FileRefusal::missing },
        { in ("none/plain.bin"), any, FileRefusal::missing },
        { in ("plain.bin/x"), any, FileRefusal::missing },
        { in ("\xc3\xbf-latin1-name"), any, FileRefusal::missing },
        { in (juce::String::repeatedString ("a", 8192).toRawUTF8()), any, FileRefusal::unreadable },
        { "relative/plain.bin", any, FileRefusal::notAbsolute },
        { "~root/plain.bin", any, FileRefusal::notAbsolute },
        { "", any, FileRefusal::notAbsolute },
    };
    for (const auto& c : cases)
    {
        const auto start = std::chrono::steady_clock::now();
        CheckedFileStream stream (c.path, c.rules);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_STREQ (nameOf (stream.getRefusal()), nameOf (c.expected)) << c.path.substring (0, 80);
        EXPECT_EQ (stream.openedOk(), c.expected == FileRefusal::none) << c.path.substring (0, 80);
        EXPECT_LT (elapsed.count(), tindrel::test::FifoGuard::promptSeconds) << c.path.substring (0, 80);
        if (! stream.openedOk())
        {
            char byte;
            EXPECT_EQ (stream.read (&byte, 1), 0);
            EXPECT_EQ (stream.getTotalLength(), 0);
        }
    }
}

TEST (CheckedFile, ReadsByPositionThroughTheOneDescriptor)
{
    const auto file = scratch().getChildFile ("digits.txt");
    ASSERT_TRUE (file.replaceWithText ("0123456789"));

    CheckedFileStream stream (file, { 10, false });
    ASSERT_TRUE (stream.openedOk());
    EXPECT_EQ (stream.getTotalLength(), 10);
    char head[4] = {};
    EXPECT_EQ (stream.read (head, 4), 4);
    EXPECT_EQ (juce::String (head, 4), "0123");

    // The descriptor's own offset is not the stream's: a holder that moves it changes nothing.
    ASSERT_EQ (::lseek (stream.getDescriptor(), 8, SEEK_SET), 8);
    EXPECT_EQ (stream.readRemaining()->toString(), "456789");
    EXPECT_TRUE (stream.isExhausted());

    EXPECT_TRUE (stream.setPosition (-5));
    EXPECT_EQ (stream.getPosition(), 0);
    EXPECT_TRUE (stream.setPosition (50));
    EXPECT_EQ (stream.getPosition(), 10);

    FileRefusal why = FileRefusal::none;
    EXPECT_EQ (readCheckedFile (file, { 10, false }, &why)->toString(), "0123456789");
    EXPECT_EQ (why, FileRefusal::none);
    EXPECT_EQ (readCheckedFile (file, { 9, false }, &why), nullptr);
    EXPECT_EQ (why, FileRefusal::tooLarge);
    const auto empty = scratch().getChildFile ("empty.txt");
    ASSERT_TRUE (empty.replaceWithText (""));
    const auto none = readCheckedFile (empty, { 10, false });
    ASSERT_NE (none, nullptr);
    EXPECT_EQ (none->getSize(), 0u);
}

// A file cut in place after it was checked ends where its data did, for reads and skips alike:
// JUCE's own skip reads until the stream is exhausted, which a stream that still believed in the
// old length never would be.
TEST (CheckedFile, AFileCutAfterItWasOpenedEndsWhereItsDataDid)
{
    const tindrel::test::Watchdog watchdog ("reading a file cut after it was opened");
    const auto file = scratch().getChildFile ("cut.bin");
    const auto cutTo = [&file] (off_t size) { ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), size), 0); };
    const auto fresh = [&file] { ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 100))); };
    char buffer[100];

    fresh();
    {
        CheckedFileStream in (file, { 100, false });
        cutTo (40);
        EXPECT_EQ (in.read (buffer, 30), 30);
        EXPECT_FALSE (in.isExhausted());
        EXPECT_EQ (in.read (buffer, 30), 10);
        EXPECT_TRUE (in.isExhausted());
        EXPECT_EQ (in.getTotalLength(), 40);
        EXPECT_EQ (in.getNumBytesRemaining(), 0);
        in.skipNextBytes (20);
        EXPECT_EQ (in.getPosition(), 40);
        EXPECT_TRUE (in.setPosition (35));
        EXPECT_EQ (in.readRemaining()->getSize(), 5u) << "what is left before the cut still reads";
    }

    // A skip that lands beyond the cut ends the file where the skip began; one within the data
    // moves on.
    fresh();
    {
        CheckedFileStream in (file, { 100, false });
        cutTo (40);
        in.skipNextBytes (39);
        EXPECT_EQ (in.getPosition(), 39);
        EXPECT_FALSE (in.isExhausted());
        in.skipNextBytes (20);
        EXPECT_EQ (in.getPosition(), 39);
        EXPECT_TRUE (in.isExhausted());
        EXPECT_EQ (in.read (buffer, 1), 0);
    }

    // Cut to nothing: everything that reads a whole file says it read short.
    fresh();
    {
        CheckedFileStream in (file, { 100, false });
        cutTo (0);
        EXPECT_EQ (in.readRemaining(), nullptr);
        EXPECT_TRUE (in.isExhausted());
    }
    fresh();
    {
        CheckedFileStream in (file, { 100, false });
        cutTo (10);
        in.skipNextBytes (std::numeric_limits<juce::int64>::max());
        EXPECT_TRUE (in.isExhausted());
    }
}

namespace
{
// What a thread of this process is blocked in, as the kernel shows it: the number of the system
// call first, or "running".
std::string systemCallOf (pid_t thread)
{
    std::ifstream in ("/proc/self/task/" + std::to_string (thread) + "/syscall");
    std::string call;
    in >> call;
    return call;
}
}

// Nothing but a regular file is ever opened: a writer waiting for a reader on a named pipe stays
// waiting while the pipe is offered as a slot file, an audio file and a preset. An open would have
// released it, as an open of a serial port toggles its modem lines.
TEST (CheckedFile, APipeIsRefusedWithoutBeingOpened)
{
    const tindrel::test::Watchdog watchdog ("refusing a named pipe with a writer waiting on it");
    const auto pipe = scratch().getChildFile ("waiting.pipe");
    pipe.deleteFile();
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const std::string path = pipe.getFullPathName().toStdString();

    std::atomic<pid_t> writerThread { 0 };
    std::atomic<bool> released { false };
    std::thread writer ([&] {
        writerThread = (pid_t) ::syscall (SYS_gettid);
        const int fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
        released = true;
        if (fd >= 0)
            ::close (fd);
    });
    const auto openCall = std::to_string (SYS_openat);
    while (writerThread.load() == 0 || systemCallOf (writerThread.load()) != openCall)
        std::this_thread::yield();
    const auto stillWaiting = [&] { return ! released.load() && systemCallOf (writerThread.load()) == openCall; };

    SlotRecord slot (0, nullptr, nullptr);
    EXPECT_EQ (slot.loadSlotFile (pipe, SlotPathAbsolute), SlotRecord::SlotFileLoad::refused);
    EXPECT_TRUE (stillWaiting()) << "as a slot file";

    SampleRecord sample;
    int error = 0;
    EXPECT_FALSE (sample.importFile (juce::URL (pipe), error, true, 0));
    EXPECT_TRUE (stillWaiting()) << "as an audio file";

    EXPECT_EQ (PresetStore::loadPresetFile (pipe), nullptr);
    EXPECT_TRUE (stillWaiting()) << "as a preset";

    // The test lets the writer go itself.
    const int reader = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE (reader, 0);
    writer.join();
    if (reader >= 0)
        ::close (reader);
    EXPECT_TRUE (released.load());
    pipe.deleteFile();
}
