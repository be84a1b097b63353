#include <gtest/gtest.h>

#include "base/CheckedFile.h"
#include "base/CheckedFileSeam.h"
#include "processor/PresetStore.h"
#include "processor/VQWaveformManager.h"
#include "support/FifoGuard.h"
#include "support/HostileFixtures.h"
#include "support/SampleFixtures.h"
#include "support/TempDataRoot.h"
#include "support/Watchdog.h"
#include "toolkit/AssetArchive.h"

#include <atomic>
#include <cerrno>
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

namespace
{
// Reads of one file fail with EIO, as on a bad sector or a network share that dropped: reads
// `from` on (counted from 0, every read of the file), `failures` of them (-1: every one), while
// other files read as ever. Each read that gets through delivers at most `chunk` bytes, so that
// one stream read takes several. One at a time.
struct ReadFaults { int from = 0; int failures = -1; size_t chunk = SIZE_MAX; };

class FailingReads
{
public:
    FailingReads (const juce::File& file, ReadFaults p)
    {
        struct stat info;
        EXPECT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        device = info.st_dev;
        inode = info.st_ino;
        plan = p;
        calls = 0;
        failed = 0;
        previous = checkedFileSeam::readAt.exchange (&readAt);
    }
    ~FailingReads() { checkedFileSeam::readAt = previous; }

    // Reads of the file so far, and how many of them failed.
    static int readsSoFar() { return calls; }
    static int failedSoFar() { return failed; }

private:
    static ssize_t readAt (int descriptor, void* dest, size_t bytes, off_t offset)
    {
        struct stat info;
        if (::fstat (descriptor, &info) != 0 || info.st_dev != device || info.st_ino != inode)
            return ::pread (descriptor, dest, bytes, offset);
        const int call = calls++;
        if (call >= plan.from && (plan.failures < 0 || call < plan.from + plan.failures))
        {
            ++failed;
            errno = EIO;
            return -1;
        }
        return ::pread (descriptor, dest, std::min (bytes, plan.chunk), offset);
    }

    static inline dev_t device = 0;
    static inline ino_t inode = 0;
    static inline ReadFaults plan;
    static inline int calls = 0, failed = 0;
    static inline checkedFileSeam::ReadAt previous = nullptr;
};

juce::File digitsFile()
{
    const auto file = scratch().getChildFile ("digits-eio.txt");
    EXPECT_TRUE (file.replaceWithText ("0123456789"));
    return file;
}
}

// A read error is not the end of the file: the read that meets it comes back short, and reading
// on from where it stopped gives the rest, so the file still reads whole.
TEST (CheckedFile, AReadErrorEndsOneReadNotTheFile)
{
    const auto file = digitsFile();
    CheckedFileStream in (file, { 100, false });
    ASSERT_TRUE (in.openedOk());
    char buffer[10] = {};
    {
        // Two reads of four bytes arrive, then one fails.
        const FailingReads failing (file, { 2, 1, 4 });
        EXPECT_EQ (in.read (buffer, 10), 8);
        EXPECT_EQ (in.getPosition(), 8);
        EXPECT_EQ (in.getTotalLength(), 10) << "the file keeps its length";
        EXPECT_TRUE (in.isExhausted()) << "a reader looping until the end stops here";
        EXPECT_EQ (in.read (buffer + 8, 2), 2) << "the same place reads once the error has passed";
        EXPECT_EQ (FailingReads::failedSoFar(), 1);
    }
    EXPECT_EQ (juce::String (buffer, 10), "0123456789");

    {
        // A skip whose end cannot be read stays where it was; the next one moves on.
        ASSERT_TRUE (in.setPosition (2));
        EXPECT_FALSE (in.isExhausted());
        const FailingReads failing (file, { 0, 1 });
        in.skipNextBytes (5);
        EXPECT_EQ (in.getPosition(), 2);
        EXPECT_TRUE (in.isExhausted());
        in.skipNextBytes (5);
        EXPECT_EQ (in.getPosition(), 7);
        EXPECT_FALSE (in.isExhausted());
    }
}

// A read that keeps failing ends every loop that reads the file: nothing reads it whole, nothing
// waits for it, and the file is still there to be read once the error has passed.
TEST (CheckedFile, AReadThatKeepsFailingEndsEveryReader)
{
    const tindrel::test::Watchdog watchdog ("reading a file whose reads keep failing");
    const auto file = digitsFile();
    CheckedFileStream in (file, { 100, false });
    ASSERT_TRUE (in.openedOk());
    {
        const FailingReads failing (file, {});
        char buffer[10];
        EXPECT_EQ (in.read (buffer, 10), 0);
        EXPECT_TRUE (in.isExhausted());
        EXPECT_EQ (in.readRemaining(), nullptr);
        in.skipNextBytes (3);
        EXPECT_EQ (in.getPosition(), 0);

        FileRefusal why = FileRefusal::none;
        EXPECT_EQ (readCheckedFile (file, { 100, false }, &why), nullptr);
        EXPECT_EQ (why, FileRefusal::unreadable);

        // A reader that reads until the stream says it is exhausted, as the framework's MP3 reader
        // searches for a frame.
        in.setPosition (0);
        int reads = 0;
        while (! in.isExhausted() && reads < 1000)
        {
            in.readByte();
            ++reads;
        }
        EXPECT_EQ (reads, 1);
    }
    ASSERT_TRUE (in.setPosition (0));
    const auto whole = in.readRemaining();
    ASSERT_NE (whole, nullptr);
    EXPECT_EQ (whole->toString(), "0123456789");
}

// The editor keeps its asset archive open for as long as it lives: art whose read fails once is
// missing for that look-up only, and the next look-up reads it whole.
TEST (CheckedFile, TheAssetArchiveReadsOnAfterAReadError)
{
    const tindrel::test::Watchdog watchdog ("looking up art in an archive whose reads fail");
    AssetArchiveWriter writer;
    const juce::String art = juce::String::repeatedString ("pixels ", 100);
    ASSERT_TRUE (writer.add ("knob.png", juce::MemoryBlock (art.toRawUTF8(), art.getNumBytesAsUTF8())));
    ASSERT_TRUE (writer.add ("font.ttf", juce::MemoryBlock ("glyphs", 6)));
    const auto file = scratch().getChildFile ("eio.vqa");
    ASSERT_TRUE (writer.writeTo (file));

    AssetArchive archive (file);
    ASSERT_TRUE (archive.isOpen());
    const auto lookUp = [&archive] (const char* name)
    {
        juce::int32 size = 0;
        const auto* data = static_cast<const char*> (archive.getEntryData (name, size));
        const auto text = data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String ("(absent)");
        archive.releaseEntry (name);
        return text;
    };

    const struct { const char* what; ReadFaults plan; } errors[] = {
        { "one failed read", { 0, 1 } },
        { "a read that fails after part of the entry arrived", { 1, 1, 100 } },
        { "reads that fail for a while", { 0, 50 } },
    };
    for (const auto& error : errors)
    {
        SCOPED_TRACE (error.what);
        const FailingReads failing (file, error.plan);
        EXPECT_EQ (lookUp ("knob.png"), "(absent)");
        for (int k = 1; k < error.plan.failures; ++k)
            EXPECT_EQ (lookUp ("font.ttf"), "(absent)");
        EXPECT_EQ (FailingReads::failedSoFar(), error.plan.failures);
        EXPECT_EQ (lookUp ("knob.png"), art);
        EXPECT_EQ (lookUp ("font.ttf"), "glyphs");
    }
}

// The slot file reader counts a file whose read failed anywhere as damaged, even when the error
// passes at once and every later read succeeds: the slot stays as it was.
TEST (CheckedFile, ASlotFileWhoseReadFailsIsDamaged)
{
    const tindrel::test::Watchdog watchdog ("opening slot files whose reads fail");
    SlotRecord source (0, nullptr, nullptr);
    source.samples.add (tindrel::test::makeSample (800, 2, 44100.0, [] (int j, int c) { return 0.001f * (float) (j % 100) * (c + 1); }).release());
    source.samples.add (tindrel::test::makeSample (300, 1, 48000.0, [] (int j, int) { return j % 2 ? 0.5f : -0.5f; }).release());
    source.name = "Read Kit";
    const auto file = scratch().getChildFile ("Read Kit.slot");
    ASSERT_TRUE (source.saveSlotFile (file, SlotPathAbsolute, false));

    int reads = 0;
    {
        const FailingReads counting (file, { 0, 0 });
        SlotRecord whole (0, nullptr, nullptr);
        ASSERT_EQ (whole.loadSlotFile (file, SlotPathAbsolute), SlotRecord::SlotFileLoad::loaded);
        reads = FailingReads::readsSoFar();
    }
    ASSERT_GT (reads, 8);

    for (const int at : { 0, 1, reads / 3, reads / 2, reads - 1 })
    {
        for (const int failures : { 1, -1 })
        {
            SCOPED_TRACE ("read " + std::to_string (at) + " of " + std::to_string (reads) + (failures < 0 ? " and all after it" : ""));
            SlotRecord target (2, nullptr, nullptr);
            target.samples.add (tindrel::test::makeSample (100, 1, 44100.0, [] (int, int) { return 0.25f; }).release());
            target.name = "Kept";
            target.path = "/kept/binding.slot";
            const FailingReads failing (file, { at, failures });
            EXPECT_EQ (target.loadSlotFile (file, SlotPathAbsolute), SlotRecord::SlotFileLoad::damaged);
            EXPECT_GE (FailingReads::failedSoFar(), 1);
            ASSERT_EQ (target.samples.size(), 1);
            EXPECT_EQ (target.samples[0]->header.frameCount, 100u);
            EXPECT_EQ (target.name, "Kept");
            EXPECT_EQ (target.path, "/kept/binding.slot");
        }
    }
}

// The decoder helper hands the file to the framework's readers, whose FLAC reader reads on after
// an empty read until the stream says it is exhausted: a read that keeps failing ends its decode.
TEST (CheckedFile, TheFrameworksFlacReaderEndsOnAReadThatKeepsFailing)
{
    const tindrel::test::Watchdog watchdog ("decoding a FLAC file whose reads keep failing");
    const auto bytes = tindrel::test::hostile::encoded ("flac", tindrel::test::hostile::tone (1, 200000));
    const auto file = scratch().getChildFile ("eio.flac");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new CheckedFileStream (file, { 1 << 24, false }), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, 200000);

    const FailingReads failing (file, {});
    juce::AudioBuffer<float> block (1, 150000);
    reader->read (&block, 0, block.getNumSamples(), 0, true, true);
    EXPECT_GE (FailingReads::failedSoFar(), 1);
}
