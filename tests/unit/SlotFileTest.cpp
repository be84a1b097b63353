#include <gtest/gtest.h>

#include "processor/FormatVersions.h"
#include "processor/VQWaveformManager.h"
#include "tools/factory/FactoryContent.h"
#include "support/ProcessorFixtures.h"
#include "support/DamagedSlotFiles.h"
#include "support/RealtimeGuard.h"
#include "support/TempDataRoot.h"
#include "support/Watchdog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Independent little-endian writer for the expected layout.
struct Bytes
{
    std::vector<uint8_t> b;
    void u8 (uint8_t v) { b.push_back (v); }
    void i32 (int32_t v) { const auto u = (uint32_t) v; for (int k = 0; k < 4; ++k) u8 ((uint8_t) (u >> (8 * k))); }
    void f32 (float v) { uint32_t u; std::memcpy (&u, &v, 4); i32 ((int32_t) u); }
    void str (const char* s) { while (*s) u8 ((uint8_t) *s++); u8 (0); }
    void raw (const void* p, size_t n) { auto* c = static_cast<const uint8_t*> (p); b.insert (b.end(), c, c + n); }
};

juce::File folder (const juce::String& name)
{
    auto dir = tindrel::test::TempDataRoot::root().getChildFile ("slot-files").getChildFile (name);
    dir.createDirectory();
    return dir;
}

struct RecordingCritical : VQSamplerGlobals::CriticalDelegate
{
    void stopAllVoices() override { log.push_back ("stop all"); }
    void stopVoicesOfSlot (int slot) override { log.push_back ("stop " + std::to_string (slot)); }
    void beginCriticalChange() override { log.push_back ("begin"); }
    void endCriticalChange() override { log.push_back ("end"); }
    std::vector<std::string> log;
};

// A slot with two imported samples of different lengths and every switch set.
void fill (SlotRecord& slot)
{
    const int lengths[] = { 900, 1700 };
    for (int i = 0; i < 2; ++i)
    {
        auto* r = slot.samples.add (new SampleRecord());
        int error = 0;
        ASSERT_TRUE (r->importFile (juce::URL (tindrel::test::writeDcWave (folder ("sources"), lengths[i])), error, true, 0));
        // Fixed ids, not the clock's, ending in a zero byte: with a payload declared one byte
        // long, the record after it then reads out of step into a whole record but for that
        // payload's length.
        r->id = (int64_t) (i + 1) << 32;
        r->startFrame = 10 * (i + 1);
        r->endFrame = lengths[i] - 5;
        r->updatePositions();
        r->auxValues = { 7, -3 };
        // Gains of their own, each at least the 2 the import gives these 0.5 takes: a greater
        // gain would ask for a quieter take than the audio is.
        r->normalizeGain = 2.0f - 0.25f * (float) i;
    }
    slot.name = "Snare Top";
    slot.setVelocitySpread (0.375f);
    slot.randomOrder = 1;
    slot.normalize = 1;
    slot.mono = 1;
    slot.swapChannels = 1;
}

std::vector<uint8_t> fileBytes (const SlotRecord& slot)
{
    juce::MemoryOutputStream out;
    slot.writeSlotFile (out);
    auto* p = static_cast<const uint8_t*> (out.getData());
    return { p, p + out.getDataSize() };
}

std::vector<uint8_t> sampleBytes (const SampleRecord& r)
{
    juce::MemoryOutputStream out;
    r.writeWithAudio (out);
    auto* p = static_cast<const uint8_t*> (out.getData());
    return { p, p + out.getDataSize() };
}

// A slot file with the given head, the source's samples, each followed by `skip` bytes of 0xee.
Bytes slotFile (const SlotRecord& source, float spread, const char* name, int32_t flags, int32_t skip)
{
    Bytes b;
    b.i32 (1);
    b.f32 (spread);
    b.str (name);
    for (int flag = 0; flag < 4; ++flag)
        b.i32 (flags);
    b.i32 (source.samples.size());
    for (auto* r : source.samples)
    {
        const auto rec = sampleBytes (*r);
        b.raw (rec.data(), rec.size());
        b.i32 (skip);
        for (int k = 0; k < skip; ++k)
            b.u8 (0xee);
    }
    return b;
}

bool readInto (SlotRecord& slot, const std::vector<uint8_t>& bytes, bool stateMode = false)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    return slot.readSlotFile (in, stateMode);
}
}

TEST (SlotFile, GoldenLayoutAndRoundTripIntoAnotherSlot)
{
    SlotRecord source (3, nullptr, nullptr);
    fill (source);

    const auto expected = slotFile (source, 0.375f, "Snare Top", 1, 0);
    const auto bytes = fileBytes (source);
    ASSERT_EQ (bytes, expected.b);

    SlotRecord target (7, nullptr, nullptr);
    target.path = "/somewhere/else.slot";
    target.pathType = 1;
    ASSERT_TRUE (readInto (target, bytes));
    EXPECT_EQ (target.name, "Snare Top");
    EXPECT_FLOAT_EQ (target.velocitySpread, 0.375f);
    EXPECT_EQ (target.randomOrder, 1);
    EXPECT_EQ (target.normalize, 1);
    EXPECT_EQ (target.mono, 1);
    EXPECT_EQ (target.swapChannels, 1);
    EXPECT_EQ (target.path, "") << "reading a file unbinds the old one; the caller binds the new";
    EXPECT_EQ (target.pathType, 2);
    ASSERT_EQ (target.samples.size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const auto* a = source.samples[i];
        const auto* b = target.samples[i];
        EXPECT_EQ (b->id, a->id);
        EXPECT_EQ (b->name, a->name);
        EXPECT_EQ (b->sampleRate, a->sampleRate);
        EXPECT_EQ (b->normalizeGain, a->normalizeGain);
        EXPECT_EQ (b->startFrame, a->startFrame);
        EXPECT_EQ (b->endFrame, a->endFrame);
        EXPECT_EQ (b->auxValues, a->auxValues);
        EXPECT_EQ (std::memcmp (&b->header, &a->header, sizeof (a->header)), 0);
        EXPECT_EQ (std::memcmp (b->payload.get(), a->payload.get(), a->header.payloadBytes), 0);
        EXPECT_TRUE (b->sourcePath.isEmpty());
        EXPECT_TRUE (b->hasAudio());
    }
    EXPECT_EQ (fileBytes (target), bytes);
}

TEST (SlotFile, SkipLengthBytesAreSkippedBeforeTheNextSample)
{
    SlotRecord source (0, nullptr, nullptr);
    fill (source);

    // Each sample followed by 8 bytes that a later writer may add.
    const auto file = slotFile (source, 0.0f, "Skips", 0, 8);

    SlotRecord target (0, nullptr, nullptr);
    ASSERT_TRUE (readInto (target, file.b));
    ASSERT_EQ (target.samples.size(), 2);
    EXPECT_EQ (target.samples[1]->id, source.samples[1]->id);
    EXPECT_TRUE (target.samples[1]->hasAudio());
}

// A refused file never reaches the slot: the file is checked whole before anything is stopped.
TEST (SlotFile, NewerVersionIsRefusedAndLeavesTheSlotAsItWas)
{
    SlotRecord source (0, nullptr, nullptr);
    fill (source);
    auto bytes = fileBytes (source);
    bytes[0] = 2;

    RecordingCritical critical;
    SlotRecord target (4, nullptr, &critical);
    fill (target);
    for (const bool stateMode : { false, true })
    {
        EXPECT_FALSE (readInto (target, bytes, stateMode));
        EXPECT_EQ (target.samples.size(), 2);
        EXPECT_EQ (target.name, "Snare Top");
        EXPECT_TRUE (critical.log.empty()) << "nothing is suspended or stopped for a refused file";
    }
}

// Opening a slot file silences the output only while the slot takes what was read: every byte
// is read before the processing bracket opens, and the slot's old samples go after it closes.
TEST (SlotFile, TheFileIsReadBeforeTheBracketOpens)
{
    SlotRecord source (0, nullptr, nullptr);
    fill (source);
    const auto bytes = fileBytes (source);

    struct LoggingStream : juce::MemoryInputStream
    {
        LoggingStream (const std::vector<uint8_t>& b, std::vector<std::string>& l)
            : juce::MemoryInputStream (b.data(), b.size(), false), log (l) {}
        int read (void* dest, int n) override
        {
            if (log.empty() || log.back() != "read")
                log.push_back ("read");
            return juce::MemoryInputStream::read (dest, n);
        }
        std::vector<std::string>& log;
    };

    RecordingCritical critical;
    SlotRecord target (2, nullptr, &critical);
    fill (target);
    LoggingStream in (bytes, critical.log);
    ASSERT_TRUE (target.readSlotFile (in, false));
    EXPECT_EQ (critical.log, (std::vector<std::string> { "read", "begin", "stop 2", "end" }));
    ASSERT_EQ (target.samples.size(), 2);
    EXPECT_EQ (target.samples[1]->id, source.samples[1]->id);
    EXPECT_EQ (target.name, source.name);
}

// Every truncation is refused, wherever it falls, and only the whole file loads.
TEST (SlotFile, DamagedFilesNeverBreakTheReader)
{
    SlotRecord source (0, nullptr, nullptr);
    fill (source);
    const auto good = fileBytes (source);

    for (size_t len = 0; len <= good.size(); len += len < 64 ? 1 : 97)
    {
        SlotRecord target (0, nullptr, nullptr);
        EXPECT_EQ (readInto (target, { good.begin(), good.begin() + (long) len }), len == good.size()) << len;
        EXPECT_FALSE (target.hasSamples()) << len;
    }
    SlotRecord target (0, nullptr, nullptr);
    EXPECT_TRUE (readInto (target, good));
    EXPECT_EQ (target.samples.size(), 2);
}

// Each way a file can differ from what the writer writes (see DamagedSlotFiles.h) is refused
// before the slot changes: nothing suspended, stopped, emptied or renamed, whether it comes from
// a stream in either mode or is opened from disk, and whether the caller takes what fits or not.
TEST (SlotFile, AFileThatIsNotExactlyASlotFileIsRefusedBeforeTheSlotChanges)
{
    SlotRecord source (0, nullptr, nullptr);
    fill (source);
    // The second take quiet (-46 dBFS), so that its 24-bit widths all fit 16 bits.
    int error = 0;
    ASSERT_TRUE (source.samples[1]->importFile (juce::URL (tindrel::test::writeDcWave (folder ("sources"), 1700, 2, 0.005f)), error, true, 0));
    juce::MemoryBlock wave;
    ASSERT_TRUE (tindrel::test::writeDcWave (folder ("sources"), 400).loadFileAsData (wave));
    const auto* waveBytes = static_cast<const uint8_t*> (wave.getData());
    const auto files = tindrel::test::damagedSlotFiles (fileBytes (source), { waveBytes, waveBytes + wave.getSize() });
    ASSERT_GE (files.size(), 53u);

    using Read = SlotRecord::SlotFileRead;
    using Load = SlotRecord::SlotFileLoad;
    using Fault = tindrel::test::SlotFileFault;
    const auto disk = folder ("refused").getChildFile ("Refused.slot");
    for (const auto& f : files)
    {
        SCOPED_TRACE (f.what);
        const auto read = f.fault == Fault::newer ? Read::newer : f.fault == Fault::foreign ? Read::foreign : Read::damaged;
        const auto load = f.fault == Fault::newer ? Load::newer : f.fault == Fault::foreign ? Load::foreign : Load::damaged;

        RecordingCritical critical;
        SlotRecord target (5, nullptr, &critical);
        fill (target);
        target.path = "/kept/binding.slot";
        target.pathType = SlotPathUser;
        const std::vector<const SampleRecord*> held (target.samples.begin(), target.samples.end());
        const auto unchanged = [&]
        {
            EXPECT_EQ (std::vector<const SampleRecord*> (target.samples.begin(), target.samples.end()), held);
            EXPECT_EQ (target.name, "Snare Top");
            EXPECT_EQ (target.mono, 1);
            EXPECT_EQ (target.path, "/kept/binding.slot");
            EXPECT_EQ (target.pathType, SlotPathUser);
            EXPECT_TRUE (critical.log.empty());
        };

        for (const bool stateMode : { false, true })
        {
            for (const bool takeWhatFits : { false, true })
            {
                juce::MemoryInputStream in (f.bytes.data(), f.bytes.size(), false);
                EXPECT_EQ (target.readSlotFileContent (in, stateMode, nullptr, takeWhatFits ? SlotRecord::OverBudget::takeWhatFits : SlotRecord::OverBudget::refuse), read)
                    << stateMode << takeWhatFits;
                unchanged();
            }
        }
        ASSERT_TRUE (disk.replaceWithData (f.bytes.data(), f.bytes.size()));
        EXPECT_EQ (target.loadSlotFile (disk, SlotPathAbsolute), load);
        unchanged();
    }
}

// Every slot file the plug-in writes loads: an empty slot's, one whose sample lost its audio, and
// one a later writer extends with bytes each sample's skip length covers.
TEST (SlotFile, EveryFileTheWriterWritesLoads)
{
    SlotRecord empty (0, nullptr, nullptr);
    empty.name = "Nothing Yet";
    SlotRecord lost (0, nullptr, nullptr);
    fill (lost);
    lost.samples[1]->releaseData();
    ASSERT_FALSE (lost.samples[1]->hasAudio());
    SlotRecord full (0, nullptr, nullptr);
    fill (full);
    const struct { const char* what; std::vector<uint8_t> bytes; int samples; } written[] {
        { "an empty slot", fileBytes (empty), 0 },
        { "a sample without audio", fileBytes (lost), 2 },
        { "skip lengths with their bytes", slotFile (full, 0.5f, "Later", 1, 12).b, 2 },
    };
    const auto disk = folder ("written").getChildFile ("Written.slot");
    for (const auto& w : written)
    {
        SCOPED_TRACE (w.what);
        ASSERT_TRUE (disk.replaceWithData (w.bytes.data(), w.bytes.size()));
        SlotRecord target (1, nullptr, nullptr);
        fill (target);
        EXPECT_EQ (target.loadSlotFile (disk, SlotPathUser), SlotRecord::SlotFileLoad::loaded);
        EXPECT_EQ (target.samples.size(), w.samples);
        EXPECT_EQ (target.path, disk.getFullPathName());
    }
}

TEST (SlotFile, LoadBindsTheSlotAndAMissingFileLeavesItAsItWas)
{
    SlotRecord source (0, nullptr, nullptr);
    fill (source);
    const auto file = folder ("load").getChildFile ("Kit Snare.slot");
    ASSERT_TRUE (source.saveSlotFile (file, SlotPathUser, false));

    RecordingCritical critical;
    SlotRecord target (2, nullptr, &critical);
    ASSERT_EQ (target.loadSlotFile (file, SlotPathFactory), SlotRecord::SlotFileLoad::loaded);
    EXPECT_EQ (target.samples.size(), 2);
    EXPECT_EQ (target.path, file.getFullPathName());
    EXPECT_EQ (target.pathType, SlotPathFactory);
    EXPECT_EQ (critical.log, (std::vector<std::string> { "begin", "stop 2", "end" }));

    // Missing file or a folder: refused, with samples, name and binding untouched.
    critical.log.clear();
    for (const auto& bad : { folder ("load").getChildFile ("gone.slot"), folder ("load") })
    {
        EXPECT_EQ (target.loadSlotFile (bad, SlotPathUser), SlotRecord::SlotFileLoad::refused) << bad.getFullPathName();
        EXPECT_EQ (target.samples.size(), 2);
        EXPECT_EQ (target.name, "Snare Top");
        EXPECT_EQ (target.path, file.getFullPathName());
        EXPECT_EQ (target.pathType, SlotPathFactory);
    }
    EXPECT_TRUE (critical.log.empty()) << "nothing is stopped for a file that never opened";

    // A newer file, and one whose version word no version could be (another kind of file, or a
    // slot file damaged at its start), open but are refused the same way: nothing stopped,
    // nothing taken, no binding.
    using Load = SlotRecord::SlotFileLoad;
    const auto withVersion = [&source] (int32_t version)
    {
        auto bytes = fileBytes (source);
        for (int k = 0; k < 4; ++k)
            bytes[(size_t) k] = (uint8_t) ((uint32_t) version >> (8 * k));
        return bytes;
    };
    const auto text = std::string ("Kick, Snare and Hat\n");
    const auto wave = tindrel::test::writeDcWave (folder ("sources"), 400);
    juce::MemoryBlock waveBytes;
    ASSERT_TRUE (wave.loadFileAsData (waveBytes));
    const struct { const char* what; std::vector<uint8_t> bytes; Load expected; } refused[] {
        { "version 2", withVersion (2), Load::newer },
        { "the highest version there could be", withVersion (maxPlausibleFormatVersion), Load::newer },
        { "one above it", withVersion (maxPlausibleFormatVersion + 1), Load::foreign },
        { "0, which no slot file ever had", withVersion (0), Load::foreign },
        { "the largest word", withVersion (0x7fffffff), Load::foreign },
        { "-1", withVersion (-1), Load::foreign },
        { "the most negative word", withVersion (std::numeric_limits<int32_t>::min()), Load::foreign },
        { "a text file", { text.begin(), text.end() }, Load::foreign },
        { "a WAV file", { static_cast<const uint8_t*> (waveBytes.getData()),
                          static_cast<const uint8_t*> (waveBytes.getData()) + waveBytes.getSize() }, Load::foreign },
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.what);
        const auto bad = folder ("load").getChildFile ("Refused.slot");
        ASSERT_TRUE (bad.replaceWithData (r.bytes.data(), r.bytes.size()));
        EXPECT_EQ (target.loadSlotFile (bad, SlotPathUser), r.expected);
        EXPECT_EQ (target.samples.size(), 2);
        EXPECT_EQ (target.name, "Snare Top");
        EXPECT_EQ (target.path, file.getFullPathName());
        EXPECT_EQ (target.pathType, SlotPathFactory);
        EXPECT_TRUE (critical.log.empty());

        // Read from a stream, as a state load does: refused, and the slot keeps what it held.
        SlotRecord read (1, nullptr, nullptr);
        fill (read);
        EXPECT_FALSE (readInto (read, r.bytes, true));
        EXPECT_EQ (read.samples.size(), 2);
    }
}

TEST (SlotFile, SaveReplacesTheFileAndTakesItsName)
{
    const auto file = folder ("save").getChildFile ("Big Kick.slot");
    // A longer old file: appending or writing in place would leave its tail behind.
    file.replaceWithData (std::vector<char> (200000, 'x').data(), 200000);

    SlotRecord slot (0, nullptr, nullptr);
    fill (slot);
    ASSERT_TRUE (slot.saveSlotFile (file, SlotPathUser, true));
    EXPECT_EQ (slot.name, "Big Kick");
    EXPECT_EQ (slot.path, file.getFullPathName());
    EXPECT_EQ (slot.pathType, SlotPathUser);

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    const auto expected = fileBytes (slot);
    ASSERT_EQ (onDisk.getSize(), expected.size()) << "exactly one slot in the file";
    EXPECT_EQ (std::memcmp (onDisk.getData(), expected.data(), expected.size()), 0);
    EXPECT_EQ (folder ("save").findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1)
        << "no temporary file is left behind";
}

TEST (SlotFile, FailedSaveReportsFalseAndKeepsBindingAndName)
{
    const auto blocker = folder ("fail").getChildFile ("not a folder");
    blocker.replaceWithText ("in the way");

    SlotRecord slot (0, nullptr, nullptr);
    fill (slot);
    slot.path = "/kept/path.slot";
    slot.pathType = SlotPathFactory;
    EXPECT_FALSE (slot.saveSlotFile (blocker.getChildFile ("Kick.slot"), SlotPathUser, true));
    EXPECT_EQ (slot.name, "Snare Top");
    EXPECT_EQ (slot.path, "/kept/path.slot");
    EXPECT_EQ (slot.pathType, SlotPathFactory);
}

// The editor reads and writes slot files with the model free, in steps: the slot's bytes copied
// out, the file written from them, the slot bound once it is; a file read aside against the
// figure the store had left, and the slot changed only when it takes what was read. Until a slot
// takes or is bound, it and its voices are left alone, and the samples it gives up go with what
// was read, after the bracket.
TEST (SlotFile, ReadAsideAndSaveInStepsLeaveTheSlotAloneUntilItTakesOrIsBound)
{
    RecordingCritical critical;
    SlotRecord source (0, nullptr, &critical);
    fill (source);
    const auto file = folder ("steps").getChildFile ("Big Kick.slot");
    const auto bytes = source.slotFileBytes ("Big Kick");
    ASSERT_TRUE (SlotRecord::writeSlotFileBytes (file, bytes));
    EXPECT_EQ (source.name, "Snare Top");
    EXPECT_TRUE (source.path.isEmpty());
    source.bindToSlotFile (file, SlotPathUser, "Big Kick");
    EXPECT_EQ (source.path, file.getFullPathName());
    EXPECT_EQ (source.pathType, SlotPathUser);
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    const auto expected = fileBytes (source);
    ASSERT_EQ (onDisk.getSize(), expected.size());
    EXPECT_EQ (std::memcmp (onDisk.getData(), expected.data(), expected.size()), 0) << "the file holds the slot under the file's name";

    SlotRecord target (3, nullptr, &critical);
    target.samples.add (new SampleRecord());
    const auto audio = source.samples[0]->header.payloadBytes + source.samples[1]->header.payloadBytes;

    // Over the figure given for it: refused whole, with what it needs and what it was given.
    auto over = SlotRecord::readSlotFileAside (file, SlotPathUser, audio - 1);
    EXPECT_EQ (over.outcome, SlotRecord::SlotFileLoad::overBudget);
    EXPECT_EQ (over.shortfall.neededBytes, audio);
    EXPECT_EQ (over.shortfall.leftBytes, audio - 1);
    EXPECT_EQ (over.content, nullptr);
    EXPECT_FALSE (target.takeSlotFile (over));

    auto read = SlotRecord::readSlotFileAside (file, SlotPathUser, audio);
    ASSERT_EQ (read.outcome, SlotRecord::SlotFileLoad::loaded);
    EXPECT_TRUE (critical.log.empty()) << "nothing is stopped or suspended while the file is read";
    EXPECT_EQ (target.samples.size(), 1);
    ASSERT_TRUE (target.takeSlotFile (read));
    EXPECT_EQ (critical.log, (std::vector<std::string> { "begin", "stop 3", "end" }));
    ASSERT_EQ (target.samples.size(), 2);
    EXPECT_EQ (target.samples[1]->id, source.samples[1]->id);
    EXPECT_EQ (target.name, "Big Kick");
    EXPECT_EQ (target.path, file.getFullPathName());
    EXPECT_EQ (target.pathType, SlotPathUser);
    ASSERT_NE (read.content, nullptr);
    EXPECT_EQ (read.content->samples.size(), 1) << "the slot's old sample goes with what was read";
}

TEST (SlotFile, UserSlotFileNamesStayInTheUserSlotsFolder)
{
    const auto userSlots = slotBaseFolder (SlotPathUser);
    for (const char* name : { "Big Kick", "../../Escape", "a/b\\c", "..", "", "~root", "~/x" })
    {
        const auto file = SlotRecord::userSlotFileFor (name);
        EXPECT_EQ (file.getParentDirectory(), userSlots) << name;
        EXPECT_TRUE (file.getFileName().endsWith (".slot")) << name;
    }
    EXPECT_EQ (SlotRecord::userSlotFileFor ("Big Kick").getFileName(), "Big Kick.slot");
}

namespace
{
// Cuts one file to `size` bytes the moment a stream has opened and checked it, as a copy made
// over the file while it is read would: the stream still holds the length it saw.
class CutOnOpen
{
public:
    CutOnOpen (const juce::File& file, off_t size)
    {
        struct stat info;
        EXPECT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        path = file.getFullPathName().toStdString();
        cutTo = size;
        target = info.st_ino;
        armed = true;
        CheckedFileStream::afterCheckForTests = &cut;
    }
    ~CutOnOpen() { CheckedFileStream::afterCheckForTests = nullptr; }

    bool happened() const { return ! armed.load(); }

private:
    static void cut (int descriptor)
    {
        struct stat info;
        if (::fstat (descriptor, &info) == 0 && info.st_ino == target.load() && armed.exchange (false))
        {
            EXPECT_EQ (::truncate (path.c_str(), cutTo), 0);
        }
    }

    static inline std::string path;
    static inline off_t cutTo = 0;
    static inline std::atomic<ino_t> target { 0 };
    static inline std::atomic<bool> armed { false };
};

// A slot file of two samples whose reading passes every kind of field, and offsets at which a
// cut lands in each: the first sample carries more aux values than a reader keeps (the rest are
// skipped) and is followed by a skip length with its bytes.
struct CutPoint { const char* where; size_t at; };

std::vector<uint8_t> cutFixture (std::vector<CutPoint>& cuts)
{
    SlotRecord source (0, nullptr, nullptr);
    fill (source);
    for (int i = 0; i < 5000; ++i)
        source.samples[0]->auxValues.add (i);

    Bytes b;
    b.i32 (1);
    b.f32 (0.25f);
    const auto name = b.b.size();
    b.str ("Cut Kit");
    for (int flag = 0; flag < 4; ++flag)
        b.i32 (0);
    b.i32 (2);
    const auto first = b.b.size();
    const auto firstRecord = sampleBytes (*source.samples[0]);
    b.raw (firstRecord.data(), firstRecord.size());
    b.i32 (64);
    const auto skipped = b.b.size();
    for (int k = 0; k < 64; ++k)
        b.u8 (0xee);
    const auto second = b.b.size();
    const auto secondRecord = sampleBytes (*source.samples[1]);
    b.raw (secondRecord.data(), secondRecord.size());
    b.i32 (0);

    // id, name, rate, gain, play range, aux count, then the aux values, the header and the payload.
    const auto auxOf = [&source] (size_t start, int i) { return start + 8 + (size_t) source.samples[i]->name.getNumBytesAsUTF8() + 1 + 8 + 4 + 8 + 4; };
    const auto payload = auxOf (second, 1) + 4 * 2 + 16;
    cuts = { { "inside the version", 2 },
             { "inside the slot's name", name + 3 },
             { "right after the sample count", first },
             { "inside a sample's name", first + 8 + 2 },
             { "inside the aux values a reader skips", auxOf (first, 0) + 4 * 4096 + 100 },
             { "inside the bytes a skip length skips", skipped + 32 },
             { "inside the last payload", payload + source.samples[1]->header.payloadBytes / 2 },
             { "inside the last skip length", b.b.size() - 2 } };
    return b.b;
}
}

// Opened in the editor: a file cut at any byte after it was opened reads to where it ends and is
// refused as damaged, never taken as a whole file of empty samples; the slot stays as it was.
TEST (SlotFile, AFileCutWhileItIsOpenedIsDamagedWhereverItEnds)
{
    const tindrel::test::Watchdog watchdog ("opening slot files cut after they were opened");
    std::vector<CutPoint> cuts;
    const auto bytes = cutFixture (cuts);
    const auto file = folder ("cut").getChildFile ("Cut Kit.slot");

    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    SlotRecord whole (0, nullptr, nullptr);
    ASSERT_EQ (whole.loadSlotFile (file, SlotPathAbsolute), SlotRecord::SlotFileLoad::loaded) << "the uncut file";
    ASSERT_EQ (whole.samples.size(), 2);
    EXPECT_TRUE (whole.samples[0]->hasAudio() && whole.samples[1]->hasAudio());
    EXPECT_EQ (whole.samples[0]->auxValues.size(), 4096);

    for (const auto& cut : cuts)
    {
        SCOPED_TRACE (cut.where);
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        RecordingCritical critical;
        SlotRecord target (3, nullptr, &critical);
        fill (target);
        target.path = "/kept/binding.slot";
        const CutOnOpen cutter (file, (off_t) cut.at);

        EXPECT_EQ (target.loadSlotFile (file, SlotPathAbsolute), SlotRecord::SlotFileLoad::damaged);
        EXPECT_TRUE (cutter.happened());
        ASSERT_EQ (target.samples.size(), 2);
        EXPECT_TRUE (target.samples[0]->hasAudio());
        EXPECT_EQ (target.name, "Snare Top");
        EXPECT_EQ (target.path, "/kept/binding.slot");
        EXPECT_TRUE (critical.log.empty()) << "nothing is stopped for a file that is not taken";
    }
}

// Named by a state: the load reads the cut file to where it ends, names it in a slots error and
// ends, and the instance can be closed.
TEST (SlotFile, AFileCutWhileAStateLoadReadsItIsNamedAndTheLoadEnds)
{
    const tindrel::test::Watchdog watchdog ("state loads of slot files cut after they were opened");
    std::vector<CutPoint> cuts;
    const auto bytes = cutFixture (cuts);
    const auto file = folder ("cut-state").getChildFile ("Cut Kit.slot");

    juce::MemoryBlock state;
    {
        FennickAudioProcessor source;
        ASSERT_TRUE (factory::waitForLoad (source));
        auto* slot = source.getWaveformManager().getSlot (0);
        slot->path = file.getFullPathName();
        slot->pathType = SlotPathAbsolute;
        source.getStateInformation (state);
    }

    for (const auto& cut : cuts)
    {
        SCOPED_TRACE (cut.where);
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        {
            FennickAudioProcessor p;
            ASSERT_TRUE (factory::waitForLoad (p));
            const CutOnOpen cutter (file, (off_t) cut.at);
            p.setStateInformation (state.getData(), (int) state.getSize());
            ASSERT_TRUE (factory::waitForLoad (p));
            EXPECT_TRUE (cutter.happened());

            const auto errors = p.takeErrors();
            ASSERT_EQ (errors.size(), 1);
            EXPECT_EQ (errors[0].type, ErrorRecord::slotsIssue);
            EXPECT_EQ (errors[0].text, file.getFullPathName());
            EXPECT_EQ (p.getWaveformManager().getSlot (0)->path, file.getFullPathName());
        }
    }
}

// Each record declares its payload's length: one that the store's budget cannot take is skipped
// before anything is allocated for it, the samples after it are read in step, and the file counts
// as over the budget, with what it needs and what was left, so the editor refuses it and says why.
// Cut as well, it is damaged: more memory would not mend it.
TEST (SlotFile, APayloadBeyondTheBudgetIsNeverAllocated)
{
    constexpr uint32_t promised = 8 << 20;
    VQWaveformManager store (nullptr, nullptr, 2);
    store.init();
    store.budgetBytes = 1 << 20;

    SlotRecord source (0, nullptr, nullptr);
    fill (source);
    Bytes b;
    b.i32 (1);
    b.f32 (0.0f);
    b.str ("Over");
    for (int flag = 0; flag < 4; ++flag)
        b.i32 (0);
    b.i32 (2);
    // id, name, rate (96 kHz: 30 seconds hold the frames), gain, play range, no aux values; a
    // usable header and all the bytes it promises.
    for (int k = 0; k < 8; ++k)
        b.u8 (0x11);
    b.str ("Huge");
    const double rate = 96000.0;
    b.raw (&rate, sizeof (rate));
    b.f32 (1.0f);
    for (int k = 0; k < 3; ++k)
        b.i32 (0);
    b.i32 ((int32_t) SampleCodecHeader::recordTag);
    b.i32 ((int32_t) promised);
    b.i32 (2000000); // frames enough for every promised byte
    b.u8 (32);
    b.u8 (0);
    b.u8 (2);
    b.u8 (16);
    b.b.resize (b.b.size() + promised, 0x5a);
    b.i32 (0);
    const auto small = sampleBytes (*source.samples[0]);
    b.raw (small.data(), small.size());
    b.i32 (0);

    auto* slot = store.getSlot (0);
    {
        juce::MemoryInputStream in (b.b.data(), b.b.size(), false);
        const tindrel::test::RealtimeGuard guard;
        SlotRecord::BudgetShortfall shortfall;
        EXPECT_EQ (slot->readSlotFileContent (in, true, nullptr, SlotRecord::OverBudget::takeWhatFits, &shortfall), SlotRecord::SlotFileRead::overBudget);
        EXPECT_LT (guard.largestAllocation(), (size_t) store.budgetBytes);
        EXPECT_EQ (shortfall.neededBytes, promised + source.samples[0]->header.payloadBytes);
        EXPECT_EQ (shortfall.leftBytes, store.budgetBytes);
    }
    ASSERT_EQ (slot->samples.size(), 2) << "in state mode the slot keeps what was read";
    EXPECT_EQ (slot->samples[0]->name, "Huge");
    EXPECT_FALSE (slot->samples[0]->hasAudio());
    EXPECT_EQ (slot->samples[1]->id, source.samples[0]->id);
    EXPECT_TRUE (slot->samples[1]->hasAudio());

    const auto file = folder ("budget").getChildFile ("Over.slot");
    ASSERT_TRUE (file.replaceWithData (b.b.data(), b.b.size()));
    auto* other = store.getSlot (1);
    other->name = "Before";
    SlotRecord::BudgetShortfall shortfall;
    EXPECT_EQ (other->loadSlotFile (file, SlotPathAbsolute, &shortfall), SlotRecord::SlotFileLoad::overBudget);
    EXPECT_EQ (shortfall.leftBytes, store.budgetBytes - store.storedBytes());
    EXPECT_EQ (other->name, "Before");
    EXPECT_FALSE (other->hasSamples());
    EXPECT_TRUE (other->path.isEmpty());

    ASSERT_TRUE (file.replaceWithData (b.b.data(), b.b.size() - 10));
    EXPECT_EQ (other->loadSlotFile (file, SlotPathAbsolute), SlotRecord::SlotFileLoad::damaged);
    EXPECT_EQ (other->name, "Before");
}
