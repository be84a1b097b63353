/*
 * Tests how sample records, slot states and the 15-slot block are written and read back. Layouts
 * are checked byte for byte against buffers built by hand with StateBytes, and every written form
 * must read back to the same bytes. Readers are then given truncated, mutated and hostile input:
 * missing files, folders, FIFOs, symlink loops, non-UTF-8 names, expired deadlines and budgets too
 * small for the audio. The helpers write WAV sources into a shared temp data root, import them as
 * SampleRecords and pack them into slot files. State bytes are built with writeSlotStateHeader and
 * writeEntry and read through readSlot. Error managers keep the ErrorRecords a read reports, in
 * order, so tests can check which paths were named and why.
 */
#include <gtest/gtest.h>

#include "base/UntrustedText.h"
#include "processor/LoadLimit.h"
#include "processor/VQWaveformManager.h"
#include "support/FifoGuard.h"
#include "support/GoldenState.h"
#include "support/HostileFixtures.h"
#include "support/SampleFixtures.h"
#include "support/TempDataRoot.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace
{
// Independent little-endian writer for the expected layouts.
using Bytes = tindrel::test::StateBytes;

// Copies what the stream has written into a vector, so EXPECT_EQ can compare it with a hand-built
// Bytes buffer; the stream keeps its own data.
std::vector<uint8_t> toVector (const juce::MemoryOutputStream& out)
{
    auto* p = static_cast<const uint8_t*> (out.getData());
    return { p, p + out.getDataSize() };
}

// Each call with the same name returns the same directory under the shared root, so files left by
// earlier tests or runs may already be there; callers delete or replace by name.
juce::File folder (const juce::String& name)
{
    auto dir = tindrel::test::TempDataRoot::root().getChildFile ("slot-state").getChildFile (name);
    dir.createDirectory();
    return dir;
}

// Channel 0 is a sine at 0.05 rad per frame and channel 1 at 0.1, both scaled by peak, written as
// 16-bit stereo at 44.1 kHz.
juce::File writeWav (const juce::String& name, int frames, float peak = 0.5f)
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, peak * (float) std::sin (0.05 * (c + 1) * i));
    auto file = folder ("sources").getChildFile (name);
    // JUCE's file output stream appends to an existing file, so the old file is deleted first;
    // otherwise frames from an earlier run would stay in front.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
    // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function returning
    // void.
    EXPECT_TRUE (writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, frames));
    return file;
}

// Imports the file as a record with the given id; the error code is only checked through the
// boolean, so a failed import still returns a record, just without audio.
std::unique_ptr<SampleRecord> imported (const juce::File& file, int64_t id)
{
    auto r = std::make_unique<SampleRecord>();
    int error = 0;
    EXPECT_TRUE (r->importFile (juce::URL (file), error, false, id));
    return r;
}

juce::File writeTestSlotFile (const juce::String& name, const std::vector<SampleRecord*>& records)
{
    // A slot file holding the records, written by a slot that owns them only for the moment.
    SlotRecord owner (0, nullptr, nullptr);
    // The slot's owning array adopts the caller's raw pointers only for the write.
    for (auto* r : records)
        owner.samples.add (r);
    juce::MemoryOutputStream out;
    owner.writeSlotFile (out);
    // removeAndReturn hands each record back without deleting it; otherwise the slot would delete
    // records the caller's unique_ptrs still own, and they would be freed twice.
    for (int i = owner.samples.size(); --i >= 0;)
        owner.samples.removeAndReturn (i);
    auto file = folder ("slotfiles").getChildFile (name);
    EXPECT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
    return file;
}

void writeEntry (Bytes& b, int64_t id, const char* source, const char* name, int32_t start, int32_t end)
{
    // Every entry gets the aux list { 77 }, so a test can tell values taken from the state apart
    // from values in a slot file's records.
    tindrel::test::writeGoldenEntry (b, id, source, name, start, end, { 77 });
}

// The state header, field by field: a leading word of 1, the path type, the stored path, velocity
// spread 0.25, the name "Kick", four switch words (1, 1, 0, 1) and the number of entries that
// follow.
void writeSlotStateHeader (Bytes& b, int32_t type, const char* storedPath, int32_t count)
{
    b.i32 (1);
    b.i32 (type);
    b.str (storedPath);
    b.f32 (0.25f);
    b.str ("Kick");
    b.i32 (1);
    b.i32 (1);
    b.i32 (0);
    b.i32 (1);
    b.i32 (count);
}

// Keeps every reported error in order; reportError packs its four arguments into one ErrorRecord,
// and takeErrors returns the list and empties it.
struct RecordedErrors : VQSamplerGlobals::ErrorManager
{
    juce::Array<ErrorRecord> records;
    void addErrorRecord (const ErrorRecord& r) override { records.add (r); }
    void reportError (int type, int value, int count, const juce::String& text) override { records.add ({ type, value, count, text }); }
    bool hasErrors() override { return ! records.isEmpty(); }
    juce::Array<ErrorRecord> takeErrors() override { auto taken = records; records.clear(); return taken; }
};

// A slots block of 15 slots without chokes and without an order; the slot states follow.
void writeEmptyBlockHead (Bytes& b)
{
    // The slot count; the choke table that follows is count × count cells.
    b.i32 (15);
    // 15 × 15 = 225 cells of three floats each: 675 zero floats, 2700 bytes.
    for (int i = 0; i < 225 * 3; ++i)
        b.f32 (0.0f);
    // An order list of zero entries; the slot states follow right after it.
    b.i32 (0);
}

bool readSlot (SlotRecord& slot, const Bytes& b, int& missing)
{
    // The stream reads b's bytes in place without a copy, so b must outlive the read; missing
    // receives the count of slot files the state named but which could not be used.
    juce::MemoryInputStream in (b.b.data(), b.b.size(), false);
    return slot.readState (in, missing);
}
}

//==============================================================================
TEST (SampleRecordStream, FullRecordHasTheGoldenLayoutAndReadsBackWithFreshPositions)
{
    // An id above 32 bits shows the field is written as a full 64-bit word.
    auto r = imported (writeWav ("full.wav", 3000), 1234567890123LL);
    r->name = "Snare";
    r->startFrame = 100;
    r->endFrame = 2500;
    // A negative aux value checks that the values are written as signed 32-bit words.
    r->auxValues = { 5, -6 };

    juce::MemoryOutputStream out;
    r->writeWithAudio (out);

    // Expected layout: id, name, rate, gain, start, end, the aux count and values, then a 16-byte
    // header (tag, payload bytes and frame count as 32-bit words, block frames as 16 bits,
    // channels and bit depth as bytes), then the payload.
    Bytes e;
    e.i64 (1234567890123LL);
    e.str ("Snare");
    e.f64 (44100.0);
    e.f32 (r->normalizeGain);
    e.i32 (100);
    e.i32 (2500);
    e.i32 (2);
    e.i32 (5);
    e.i32 (-6);
    e.i32 ((int32_t) r->header.tag);
    e.i32 ((int32_t) r->header.payloadBytes);
    e.i32 ((int32_t) r->header.frameCount);
    e.u16 (r->header.blockFrames);
    e.u8 (r->header.channels);
    e.u8 (r->header.bitDepth);
    e.raw (r->payload.get(), r->header.payloadBytes);
    EXPECT_EQ (toVector (out), e.b);
    // The frame count in the header is the 3000 frames writeWav produced, not the 100..2500 play
    // range.
    EXPECT_EQ (r->header.frameCount, 3000u);

    SampleRecord back;
    // A source path set before reading must be cleared, since the stream carries none.
    back.sourcePath = "/somewhere/else.wav";
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    ASSERT_TRUE (back.readWithAudio (in));
    ASSERT_TRUE (back.hasAudio());
    EXPECT_EQ (back.id, r->id);
    EXPECT_EQ (back.name, "Snare");
    EXPECT_TRUE (back.sourcePath.isEmpty());
    EXPECT_EQ (back.sampleRate, 44100.0);
    EXPECT_EQ (back.normalizeGain, r->normalizeGain);
    EXPECT_EQ (back.auxValues, r->auxValues);
    EXPECT_EQ (std::memcmp (back.payload.get(), r->payload.get(), r->header.payloadBytes), 0);
    // Start and end positions are not in the stream; the reader must recompute them from the
    // frames through the codec, and they have to match a seek on the read-back payload.
    auto reader = back.makeReader();
    EXPECT_TRUE (back.startPosition == SampleCodec::seek (reader, 100));
    EXPECT_TRUE (back.endPosition == SampleCodec::seek (reader, 2500));
}

TEST (SampleRecordStream, RecordWithoutAudioWritesNoStaleLengthAndReadsBackEmpty)
{
    // A failed re-import keeps the header of audio it no longer has.
    auto r = imported (writeWav ("stale.wav", 500), 9);
    // Only the audio is dropped, while the header still claims payloadBytes; this is the stale
    // state the writer must not copy out.
    r->payload.reset();
    r->widthTable.reset();
    ASSERT_GT (r->header.payloadBytes, 0u);

    juce::MemoryOutputStream out;
    r->writeWithAudio (out);
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    SampleRecord back;
    EXPECT_TRUE (back.readWithAudio (in));
    // An exhausted stream after a true read shows that the writer emitted no length for a payload
    // it did not have, so no bytes are left over.
    EXPECT_TRUE (in.isExhausted());
    EXPECT_FALSE (back.hasAudio());
    EXPECT_EQ (back.header.payloadBytes, 0u);
    EXPECT_EQ (back.header.frameCount, 0u);
}

TEST (SampleRecordStream, DamagedRecordsAreRefusedOrSanitised)
{
    auto r = imported (writeWav ("damaged.wav", 2000), 3);
    r->startFrame = 10;
    r->endFrame = 1900;
    juce::MemoryOutputStream out;
    r->writeWithAudio (out);
    const auto good = toVector (out);
    // Offset of the 16-byte header: everything but the payload and the header itself. The payload
    // length word sits at headerAt + 4 .. headerAt + 7.
    const size_t headerAt = good.size() - r->header.payloadBytes - 16;

    // Every truncation: no crash, and a record with audio only when the payload arrived whole.
    for (size_t len = 0; len < good.size(); ++len)
    {
        SampleRecord back;
        juce::MemoryInputStream in (good.data(), len, false);
        const bool complete = back.readWithAudio (in);
        EXPECT_FALSE (back.hasAudio()) << len;
        // Lengths headerAt + 5 to headerAt + 7 split the length word and are left unchecked. Up to
        // headerAt + 4 the read must report complete with no audio; from headerAt + 8 on, where
        // the length is known but the payload is short, it must report failure.
        if (len <= headerAt + 4 || len >= headerAt + 8) // a partial length word may read as anything
        {
            EXPECT_EQ (complete, len <= headerAt + 4) << len; // no payload length: nothing to miss
        }
    }

    // A payload length beyond the data, NaN gain, play range outside the sample.
    auto bad = good;
    // A payload length far beyond the bytes present must be refused outright, not allocated.
    const uint32_t huge = 0x7fffff00u;
    std::memcpy (bad.data() + headerAt + 4, &huge, 4);
    SampleRecord refused;
    juce::MemoryInputStream in1 (bad.data(), bad.size(), false);
    EXPECT_FALSE (refused.readWithAudio (in1));
    EXPECT_FALSE (refused.hasAudio());
    EXPECT_EQ (refused.header.payloadBytes, 0u);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Start -50 and end 2^30 = 1073741824 both lie outside the 2000-frame sample, so the reader
    // must clamp them to 0 and 2000.
    const int32_t start = -50, end = 1 << 30;
    r->name = {};
    juce::MemoryOutputStream out2;
    r->writeWithAudio (out2);
    bad = toVector (out2);
    // With an empty name, the rate is at 9..16, the gain at 17, the start at 21 and the end at 25;
    // the three writes below land on those offsets.
    const size_t afterName = 8 + 1; // the id, then the empty name's zero byte
    std::memcpy (bad.data() + afterName + 8, &nan, 4);
    std::memcpy (bad.data() + afterName + 12, &start, 4);
    std::memcpy (bad.data() + afterName + 16, &end, 4);
    SampleRecord clamped;
    juce::MemoryInputStream in3 (bad.data(), bad.size(), false);
    ASSERT_TRUE (clamped.readWithAudio (in3));
    ASSERT_TRUE (clamped.hasAudio());
    EXPECT_EQ (clamped.sampleRate, 44100.0);
    // A NaN gain reads back as 1.0, while the untouched rate stays 44100.
    EXPECT_EQ (clamped.normalizeGain, 1.0f);
    EXPECT_EQ (clamped.startFrame, 0);
    EXPECT_EQ (clamped.endFrame, 2000);
}

// Import takes rates from 1000 Hz to 768 kHz, whole or not (an AIFF's extended float), and took
// whole rates from 1 Hz when it read files through the framework's readers; every import cut its
// take to 30 seconds at its rate. A take is read only at a rate and length some import stored:
// the edges load, a step beyond them is refused, and so is a rate no file has. A refused take
// keeps a sane rate, and is not counted as one over the budget.
TEST (SampleRecordStream, ATakeIsReadOnlyAtARateAnImportStoresForItsLength)
{
    // A record the plug-in writes, its rate field (after the id and the empty name) then set.
    const auto written = [] (int frames, double rate)
    {
        // A mono sine take of the given length; writtenTake fills take and returns its bytes at 16
        // bits.
        juce::AudioBuffer<float> audio (1, frames);
        for (int i = 0; i < frames; ++i)
            audio.setSample (0, i, 0.5f * (float) std::sin (0.05 * i));
        SampleRecord take;
        auto bytes = tindrel::test::writtenTake (audio, 16, take);
        EXPECT_FALSE (bytes.empty());
        if (! bytes.empty())
            std::memcpy (bytes.data() + 8 + 1, &rate, sizeof (rate));
        return bytes;
    };
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* what; double rate; int frames; bool taken; };
    // The 30-second limit in numbers: 172 Hz × 30 = 5160 frames loads and 5161 does not, and 1000
    // Hz × 30 = 30000 loads and 30001 does not. 44100 / 256 is neither whole nor at least 1000 Hz,
    // so no import could have stored it.
    const Case cases[] = {
        { "1 Hz, 30 frames: the least a whole-rate import stored", 1.0, 30, true },
        { "1 Hz, 31 frames", 1.0, 31, false },
        { "172 Hz, whole, 30 seconds", 172.0, 5160, true },
        { "172 Hz, whole, a frame more", 172.0, 5161, false },
        { "44.1 kHz 256 times lower (172.27 Hz)", 44100.0 / 256.0, 100, false },
        { "999.5 Hz", 999.5, 100, false },
        { "0.5 Hz, 10 frames", 0.5, 10, false },
        { "1000 Hz, 30 seconds", 1000.0, 30000, true },
        { "1000 Hz, a frame more", 1000.0, 30001, false },
        { "an AIFF's 22254.5454 Hz", 244800.0 / 11.0, 1000, true },
        { "44.1 kHz 16 times lower (2756.25 Hz)", 2756.25, 1000, true },
        { "768 kHz", 768000.0, 1000, true },
        { "just above 768 kHz", std::nextafter (768000.0, inf), 1000, false },
        { "0", 0.0, 100, false },
        { "-0", -0.0, 100, false },
        { "-44.1 kHz", -44100.0, 100, false },
        { "the least denormal", std::numeric_limits<double>::denorm_min(), 100, false },
        { "44.1 kHz 2^1024 times lower (2.45e-304 Hz)", std::ldexp (44100.0, -1024), 100, false },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), 100, false },
        { "infinity", inf, 100, false },
        { "-infinity", -inf, 100, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = written (c.frames, c.rate);
        SampleRecord back;
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        EXPECT_EQ (back.readWithAudio (in), c.taken);
        EXPECT_EQ (back.hasAudio(), c.taken);
        // Even a refused take must consume its payload, so a record that follows in the same
        // stream starts at the right place.
        EXPECT_TRUE (in.isExhausted());
        if (c.taken)
            EXPECT_EQ (back.sampleRate, c.rate);
        else
            EXPECT_TRUE (back.sampleRate > 0.0 && back.sampleRate <= 768000.0) << back.sampleRate;

        SampleRecord over;
        juce::MemoryInputStream again (bytes.data(), bytes.size(), false);
        uint64_t beyond = 1;
        // Read again with 0 as the second argument and an out count. Every case must fail, and
        // beyond must report the payload size only for takes that would have loaded; a refused
        // take reports 0.
        EXPECT_FALSE (over.readWithAudio (again, 0, &beyond));
        // 49 bytes of fields come before the payload: id 8, empty name 1, rate 8, gain 4, start 4,
        // end 4, aux count 4 and header 16.
        const uint64_t payloadBytes = bytes.size() - (8 + 1 + 8 + 4 + 4 + 4 + 4 + 16); // all but the fields and the header
        EXPECT_EQ (beyond, c.taken ? payloadBytes : 0u);
    }

    // The AIFF's rate as import reads it from a file written here, byte for byte.
    const double aiffRate = 244800.0 / 11.0;
    auto aiff = tindrel::test::hostile::aiff (1, 1000, 16, 2000);
    uint8_t extended[10] = { 0x40, 0x0d };
    // The 64-bit mantissa is the rate scaled by 2^49, written big-endian after the two exponent
    // bytes to form the 10-byte extended float.
    const auto mantissa = (uint64_t) std::ldexp (aiffRate, 63 - 14);
    for (int i = 0; i < 8; ++i)
        extended[2 + i] = (uint8_t) (mantissa >> (56 - 8 * i));
    std::memcpy (aiff.data() + 28, extended, sizeof (extended)); // FORM, size, AIFF, COMM, size, then 8 bytes
    const auto file = folder ("sources").getChildFile ("classic.aiff");
    ASSERT_TRUE (file.replaceWithData (aiff.data(), aiff.size()));
    const auto take = imported (file, 5);
    ASSERT_TRUE (take->hasAudio());
    // The imported rate must equal the exact double 244800 / 11, not a rounded whole rate, and a
    // write and read of the record must keep it unchanged.
    EXPECT_EQ (take->sampleRate, aiffRate);
    juce::MemoryOutputStream out;
    take->writeWithAudio (out);
    SampleRecord back;
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    EXPECT_TRUE (back.readWithAudio (in));
    EXPECT_TRUE (back.hasAudio());
    EXPECT_EQ (back.sampleRate, aiffRate);
}

TEST (SlotStateStream, SlotStateRoundTripsSwitchesAndReferences)
{
    auto src = writeWav ("roundtrip.wav", 1000);
    SlotRecord slot (0, nullptr, nullptr);
    slot.name = "Hats";
    slot.velocitySpread = 0.4f;
    slot.randomOrder = 1;
    slot.normalize = 1;
    slot.mono = 1;
    slot.swapChannels = 1;
    // The slot's owning array takes the released record; a stays valid as long as the slot lives.
    auto* a = slot.samples.add (imported (src, 11).release());
    a->startFrame = 20;
    a->endFrame = 900;
    a->auxValues = { 1, 2, 3 };
    a->updatePositions();
    auto* b = slot.samples.add (new SampleRecord()); // no source, no slot file: stays without audio
    b->id = 12;
    b->name = "lost";
    b->startFrame = 5;
    b->endFrame = 50;

    juce::MemoryOutputStream out;
    slot.writeState (out);
    SlotRecord back (0, nullptr, nullptr);
    int missing = -1;
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    ASSERT_TRUE (back.readState (in, missing));
    EXPECT_EQ (missing, 0);
    EXPECT_EQ (back.name, "Hats");
    EXPECT_EQ (back.velocitySpread, 0.4f);
    // All four switches were set to 1, so their sum is 4 only if each one came back.
    EXPECT_EQ (back.randomOrder + back.normalize + back.mono + back.swapChannels, 4);
    EXPECT_EQ (back.pathType, 2);
    ASSERT_EQ (back.samples.size(), 2);
    EXPECT_EQ (back.samples[0]->id, 11);
    // Audio is not stored in the state; it comes back by importing the source path again.
    EXPECT_TRUE (back.samples[0]->hasAudio()); // re-imported from its source
    EXPECT_EQ (back.samples[0]->auxValues, a->auxValues);
    EXPECT_EQ (back.samples[0]->startFrame, 20);
    EXPECT_EQ (back.samples[0]->endFrame, 900);
    // Positions recomputed after the re-import must equal those updatePositions gave the original
    // from the same frames.
    EXPECT_TRUE (back.samples[0]->startPosition == a->startPosition);
    EXPECT_EQ (back.samples[1]->id, 12);
    EXPECT_EQ (back.samples[1]->name, "lost");
    EXPECT_FALSE (back.samples[1]->hasAudio());
    EXPECT_EQ (back.samples[1]->endFrame, 50);

    // Writing the read-back slot must give the same bytes, including the entry without audio, so a
    // load followed by a save loses nothing.
    juce::MemoryOutputStream again;
    back.writeState (again);
    EXPECT_EQ (toVector (again), toVector (out));
}

TEST (SlotStateStream, ReloadTableTakesFromSlotFileReimportsAndKeepsTheRest)
{
    auto sa = imported (writeWav ("a.wav", 800), 1);
    auto sb = imported (writeWav ("b.wav", 800), 2);
    auto sc = imported (writeWav ("c.wav", 800), 3);
    // The slot file holds records 1, 2 and 3 with their audio; the state below refers to them by
    // id.
    auto slotFile = writeTestSlotFile ("abc.slot", { sa.get(), sb.get(), sc.get() });
    auto reimport = writeWav ("reimport.wav", 600);
    const auto vanished = folder ("sources").getChildFile ("vanished.wav").getFullPathName();

    Bytes b;
    // A type 2 state naming the slot file by its full path, with six entries.
    writeSlotStateHeader (b, 2, slotFile.getFullPathName().toRawUTF8(), 6);
    writeEntry (b, 3, nullptr, "c from file", 10, 700);
    writeEntry (b, 1, nullptr, "a from file", 0, 800);
    // A second entry with id 3 must not share record 3's audio; it is left without audio.
    writeEntry (b, 3, nullptr, "c again", 0, 10);         // same id twice: never the same record
    writeEntry (b, 99, nullptr, "unknown id", 4, 40);
    writeEntry (b, 50, reimport.getFullPathName().toRawUTF8(), "re-imported", 0, 600);
    writeEntry (b, 51, vanished.toRawUTF8(), "vanished", 7, 70);

    SlotRecord slot (0, nullptr, nullptr);
    int missing = -1;
    ASSERT_TRUE (readSlot (slot, b, missing));
    // missing counts only a slot file that could not be used; entries that fail inside a readable
    // file do not add to it.
    EXPECT_EQ (missing, 0);
    EXPECT_EQ (slot.path, slotFile.getFullPathName());
    ASSERT_EQ (slot.samples.size(), 6);

    struct Expect { int64_t id; const char* name; bool audio; int32_t end; };
    const Expect table[] = { { 3, "c from file", true, 700 }, { 1, "a from file", true, 800 },
                             { 3, "c again", false, 10 },      { 99, "unknown id", false, 40 },
                             { 50, "re-imported", true, 600 }, { 51, "vanished", false, 70 } };
    for (int i = 0; i < 6; ++i)
    {
        auto* s = slot.samples[i];
        EXPECT_EQ (s->id, table[i].id) << i;
        EXPECT_EQ (s->name, table[i].name) << i;
        EXPECT_EQ (s->hasAudio(), table[i].audio) << i;
        EXPECT_EQ (s->endFrame, table[i].end) << i;
        // Each aux list comes from the state, not from the slot file's records.
        EXPECT_EQ (s->auxValues, juce::Array<int32_t> ({ 77 })) << i;
    }
    // The first entry's audio is byte-equal to record 3's from the file, though its name and end
    // come from the state.
    EXPECT_EQ (std::memcmp (slot.samples[0]->payload.get(), sc->payload.get(), sc->header.payloadBytes), 0);
    EXPECT_NE (slot.samples[0], slot.samples[2]);
}

TEST (SlotStateStream, MissingSlotFileStillReimportsExistingSources)
{
    auto src = writeWav ("survivor.wav", 400);
    const auto gone = folder ("slotfiles").getChildFile ("deleted.slot").getFullPathName();
    Bytes b;
    writeSlotStateHeader (b, 2, gone.toRawUTF8(), 2);
    writeEntry (b, 5, src.getFullPathName().toRawUTF8(), "survivor", 0, 400);
    writeEntry (b, 6, nullptr, "was in the slot file", 0, 10);

    SlotRecord slot (0, nullptr, nullptr);
    // Starts at 0 so the check also shows the read set the count, not just left it alone.
    int missing = 0;
    ASSERT_TRUE (readSlot (slot, b, missing));
    // The slot file is gone, so missing is 1, yet the path stays bound and the entry with an
    // existing source still imports.
    EXPECT_EQ (missing, 1);
    EXPECT_EQ (slot.path, gone);
    ASSERT_EQ (slot.samples.size(), 2);
    EXPECT_TRUE (slot.samples[0]->hasAudio());
    EXPECT_FALSE (slot.samples[1]->hasAudio());
}

// Every source a state names that does not come back whole is named, with what went wrong.
TEST (SlotStateStream, SourcesThatDoNotImportWholeAreNamed)
{
    auto fine = writeWav ("fine.wav", 300);
    // At the lowest rate a file may have, 30 seconds are 30000 frames.
    juce::AudioBuffer<float> longAudio (1, 30001);
    longAudio.clear();
    auto longFile = folder ("sources").getChildFile ("long.wav");
    longFile.deleteFile();
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (longFile.createOutputStream().release(), 1000.0, 1, 16, {}, 0));
        ASSERT_TRUE (writer != nullptr && writer->writeFromAudioSampleBuffer (longAudio, 0, 30001));
    }
    const auto fifo = folder ("sources").getChildFile ("pipe.wav");
    fifo.deleteFile();
    // A FIFO stands where a WAV is expected; opening it to read would block.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    auto noise = folder ("sources").getChildFile ("noise.wav");
    ASSERT_TRUE (noise.replaceWithText ("not audio"));

    const auto loop = folder ("sources").getChildFile ("loop.wav");
    loop.deleteFile();
    // A symlink pointing at itself, so resolving it loops.
    ASSERT_EQ (::symlink (loop.getFullPathName().toRawUTF8(), loop.getFullPathName().toRawUTF8()), 0);
    // A name that is no UTF-8 is read as Latin-1 and named so.
    const std::string notUtf8 = folder ("sources").getFullPathName().toStdString() + "/bad\xff.wav";

    struct Case { juce::String path; int value; const char* stored = nullptr; };
    const Case cases[] {
        { fine.getFullPathName(), 0 },
        { longFile.getFullPathName(), SampleRecord::importShortened },
        { folder ("sources").getChildFile ("vanished.wav").getFullPathName(), SampleRecord::importUnreadable },
        { folder ("sources").getFullPathName(), SampleRecord::importUnreadable },
        { fifo.getFullPathName(), SampleRecord::importUnreadable },
        { loop.getFullPathName(), SampleRecord::importUnreadable },
        { noise.getFullPathName(), SampleRecord::importUnreadable },
        { "relative.wav", SampleRecord::importUnreadable },
        { textFromUntrustedBytes (notUtf8.data(), (int) notUtf8.size()), SampleRecord::importUnreadable, notUtf8.c_str() },
    };
    Bytes b;
    // An empty type 2 slot path, so every entry can only import from its source; all entries share
    // id 9.
    writeSlotStateHeader (b, 2, "", (int32_t) std::size (cases));
    for (const auto& c : cases)
        writeEntry (b, 9, c.stored != nullptr ? c.stored : c.path.toRawUTF8(), "entry", 0, 10);

    RecordedErrors errors;
    SlotRecord slot (0, &errors, nullptr);
    int missing = -1;
    ASSERT_TRUE (readSlot (slot, b, missing));
    ASSERT_EQ (slot.samples.size(), (int) std::size (cases));

    int k = 0;
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Only unreadable sources lose their audio; a shortened one keeps what it imported.
        EXPECT_EQ (slot.samples[(int) i]->hasAudio(), cases[i].value != SampleRecord::importUnreadable) << cases[i].path;
        // A source that imports whole reports nothing, so k counts records only for the others, in
        // case order.
        if (cases[i].value == 0)
            continue;
        ASSERT_LT (k, errors.records.size());
        EXPECT_EQ (errors.records[k].type, ErrorRecord::importFileIssue);
        EXPECT_EQ (errors.records[k].value, cases[i].value) << cases[i].path;
        EXPECT_EQ (errors.records[k].text, cases[i].path);
        ++k;
    }
    // No extra records beyond one for each source that did not import whole.
    EXPECT_EQ (k, errors.records.size());
}

TEST (SlotStateStream, UnsafeSlotPathsCountAsMissing)
{
    auto userSlots = PathProvider ("Tindrel", "group.vastrumel.Tindrel").getUserFolder().getChildFile ("User Slots");
    userSlots.createDirectory();
    // A real slot file just outside the user slots folder, and a FIFO inside it.
    auto outside = writeTestSlotFile ("outside.slot", {});
    // Forty "../" steps climb above the root, then the absolute path follows without its leading
    // slash, so the relative path lands on a real slot file outside the user slots folder.
    const auto outsideRel = juce::String::repeatedString ("../", 40) + outside.getFullPathName().fromFirstOccurrenceOf ("/", false, false);
    const auto fifo = userSlots.getChildFile ("pipe.slot");
    fifo.deleteFile();
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case { int32_t type; juce::String stored; int missing; };
    // Each case: the path type, the stored path and the expected missing count. The escape, the
    // FIFO under either type and the relative path under type 2 each count as missing; the
    // two-character paths "ab" and "xy" are expected to add nothing.
    const Case cases[] = { { 1, outsideRel, 1 }, { 1, "pipe.slot", 1 }, { 2, fifo.getFullPathName(), 1 },
                           { 2, "ab", 0 }, { 1, "xy", 0 }, { 2, "relative/file.slot", 1 } };
    for (const auto& c : cases)
    {
        Bytes b;
        writeSlotStateHeader (b, c.type, c.stored.toRawUTF8(), 0);
        SlotRecord slot (0, nullptr, nullptr);
        int missing = -1;
        ASSERT_TRUE (readSlot (slot, b, missing)) << c.stored;
        EXPECT_EQ (missing, c.missing) << c.stored;

        // The stored form survives a save even when it never resolved.
        juce::MemoryOutputStream out;
        slot.writeState (out);
        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        // Skips the leading word and the path type to reach the stored path string.
        in.skipNextBytes (8);
        // The path is written back exactly as it was read, even when it resolved to nothing.
        EXPECT_EQ (in.readString(), c.stored) << c.stored;
    }
    // Removes the FIFO so later runs can create it again.
    fifo.deleteFile();
}

namespace
{
// Same behaviour as RecordedErrors: reports are kept in order and takeErrors empties the list.
struct ErrorList : VQSamplerGlobals::ErrorManager
{
    juce::Array<ErrorRecord> records;
    void addErrorRecord (const ErrorRecord& r) override { records.add (r); }
    void reportError (int type, int value, int count, const juce::String& text) override { records.add ({ type, value, count, text }); }
    bool hasErrors() override { return ! records.isEmpty(); }
    juce::Array<ErrorRecord> takeErrors() override { auto all = records; records.clear(); return all; }
};

// Reads the slot state and shows that the read never waited; the slot-file-missing count.
int readPromptly (SlotRecord& slot, const Bytes& b)
{
    int missing = 0;
    // steady_clock is used so a wall-clock change cannot distort the measured time.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE (readSlot (slot, b, missing));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // A read blocked on a FIFO or stuck in a link loop would pass promptSeconds and fail here.
    EXPECT_LT (elapsed.count(), tindrel::test::FifoGuard::promptSeconds);
    return missing;
}
}

// Whatever a state's slot path or sample source names, the read ends at once, leaves the slot
// empty of that file, and leaves one error record naming it: a slot file as "Load slot issue",
// an audio file as "Import file issue".
TEST (SlotStateStream, RefusedFilesEndPromptlyAndAreNamed)
{
    const auto dir = folder ("refused");
    const auto userSlots = slotBaseFolder (SlotPathUser);
    userSlots.createDirectory();
    auto inSlot = imported (writeWav ("in-slot.wav", 300), 9);
    auto realSlot = writeTestSlotFile ("real.slot", { inSlot.get() });
    auto wav = writeWav ("linked-to.wav", 300);

    // The guard makes the FIFO at the given path; ok() reports whether that worked.
    tindrel::test::FifoGuard fifo (dir.getChildFile ("pipe"));
    ASSERT_TRUE (fifo.ok());
    const auto loopA = dir.getChildFile ("loop.a"), loopB = dir.getChildFile ("loop.b");
    loopA.deleteFile();
    loopB.deleteFile();
    // Each link points at the other, so resolving either one loops.
    ASSERT_TRUE (loopA.createSymbolicLink (loopB, true) && loopB.createSymbolicLink (loopA, true));
    const auto deleted = dir.getChildFile ("deleted");
    // Created and then deleted, so the path is one that no longer exists.
    deleted.replaceWithText ("x");
    deleted.deleteFile();
    const auto linkedSlot = userSlots.getChildFile ("linked.slot");
    linkedSlot.deleteFile();
    // JUCE's createSymbolicLink makes linkedSlot a link that points at realSlot, so the user slots
    // folder holds a link whose final part is a symlink.
    ASSERT_TRUE (realSlot.createSymbolicLink (linkedSlot, true));
    const auto linkedWav = dir.getChildFile ("linked.wav");
    linkedWav.deleteFile();
    ASSERT_TRUE (wav.createSymbolicLink (linkedWav, true));

    const auto at = [] (const juce::File& f) { return f.getFullPathName().toStdString(); };
    const std::string pipe = at (dir.getChildFile ("pipe")), folderPath = at (dir), loop = at (loopA),
                      gone = at (deleted), latin1 = at (dir) + "/\xff\xfe.slot";
    // A stored path starting with "~" must not be expanded; under type 1 it is named as a child of
    // the user slots folder.
    const std::string tilde = "~" + std::string (200, 'a');

    // Slot files: the path as the state stores it, and the path the record must name.
    const struct { int32_t type; std::string stored; juce::String named; } slotCases[] = {
        { 2, pipe, pipe }, { 2, folderPath, folderPath }, { 2, loop, loop }, { 2, gone, gone },
        { 2, latin1, juce::String (juce::CharPointer_UTF8 (at (dir).c_str())) + "/" + juce::String::charToString (0xff) + juce::String::charToString (0xfe) + ".slot" },
        { 2, "relative/x.slot", "relative/x.slot" },
        { 1, "linked.slot", linkedSlot.getFullPathName() },       // a final link below a slot folder
        { 1, tilde, userSlots.getFullPathName() + "/" + juce::String (tilde) },
        { 1, "../../x.slot", "../../x.slot" },
    };
    for (const auto& c : slotCases)
    {
        SCOPED_TRACE (c.stored.substr (0, 80));
        Bytes b;
        writeSlotStateHeader (b, c.type, c.stored.c_str(), 0);
        ErrorList errors;
        SlotRecord slot (0, &errors, nullptr);
        // Each refused slot path counts as one missing file, loads no samples and adds exactly one
        // slotsIssue record naming the path as the case expects.
        EXPECT_EQ (readPromptly (slot, b), 1);
        EXPECT_FALSE (slot.hasSamples());
        ASSERT_EQ (errors.records.size(), 1);
        EXPECT_EQ (errors.records[0].type, ErrorRecord::slotsIssue);
        EXPECT_EQ (errors.records[0].text, c.named);
    }

    // Sample sources: a user's sample library may sit behind a symlink, so a linked file imports.
    const struct { std::string source; bool imports; } sourceCases[] = {
        { pipe, false }, { folderPath, false }, { loop, false }, { gone, false },
        { "relative/x.wav", false }, { "~root/x.wav", false }, { at (linkedWav), true },
    };
    for (const auto& c : sourceCases)
    {
        SCOPED_TRACE (c.source);
        Bytes b;
        writeSlotStateHeader (b, 2, "", 1);
        writeEntry (b, 7, c.source.c_str(), "hit", 0, 300);
        ErrorList errors;
        SlotRecord slot (0, &errors, nullptr);
        // The slot path is empty, so nothing counts as missing; only the source can fail.
        EXPECT_EQ (readPromptly (slot, b), 0);
        ASSERT_EQ (slot.samples.size(), 1);
        EXPECT_EQ (slot.samples[0]->hasAudio(), c.imports);
        if (c.imports)
        {
            EXPECT_TRUE (errors.records.isEmpty());
            continue;
        }
        ASSERT_EQ (errors.records.size(), 1);
        EXPECT_EQ (errors.records[0].type, ErrorRecord::importFileIssue);
        // A failed source is named by its stored text exactly.
        EXPECT_EQ (errors.records[0].text, juce::String (c.source));
    }
    // The link lives in the real user slots folder, so it is removed before the test ends.
    linkedSlot.deleteFile();
}

//==============================================================================
namespace
{
void writeFreshSlot (Bytes& b)
{
    // The bytes a slot fresh from init writes: a leading 1, path type 2, an empty path, spread 0
    // and the name "Unnamed".
    b.i32 (1);
    b.i32 (2);
    b.str ("");
    b.f32 (0.0f);
    b.str ("Unnamed");
    // Four switch words and a sample count, all zero.
    for (int k = 0; k < 5; ++k)
        b.i32 (0);
}
}

TEST (SlotsBlock, FreshStoreHasTheGoldenLayoutAndRoundTrips)
{
    VQWaveformManager store (nullptr, nullptr);
    store.init();
    // Row 0, column 1 of the 15 × 15 table, index 1.
    store.chokeMatrix[0 * 15 + 1] = { 0.1f, 1.0f, 0.5f };
    // Row 14, column 3, index 14 × 15 + 3 = 213.
    store.chokeMatrix[14 * 15 + 3] = { 2.0f, 0.25f, 0.0f };
    store.slotOrder = { 4, 2 };
    store.getSlot (7)->name = "Clap";

    juce::MemoryOutputStream out;
    store.writeSlotsBlock (out);

    Bytes e;
    e.i32 (15);
    for (int i = 0; i < 225; ++i)
    {
        const auto& c = store.chokeMatrix[(size_t) i];
        e.f32 (c.time);
        e.f32 (c.amount);
        e.f32 (c.velocitySensitivity);
    }
    // The order list: its length 2, then the values 4 and 2.
    e.i32 (2);
    e.i32 (4);
    e.i32 (2);
    for (int s = 0; s < 15; ++s)
    {
        Bytes slot;
        writeFreshSlot (slot);
        // Slot 7 differs from a fresh slot only in its name.
        if (s == 7)
        {
            slot.b.clear();
            slot.i32 (1); slot.i32 (2); slot.str (""); slot.f32 (0.0f); slot.str ("Clap");
            for (int k = 0; k < 5; ++k) slot.i32 (0);
        }
        e.raw (slot.b.data(), slot.b.size());
    }
    EXPECT_EQ (toVector (out), e.b);

    VQWaveformManager back (nullptr, nullptr);
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    ASSERT_TRUE (back.readSlotsBlock (in));
    juce::MemoryOutputStream again;
    back.writeSlotsBlock (again);
    // A store read from these bytes must write them again unchanged.
    EXPECT_EQ (toVector (again), toVector (out));
}

// The table is read a row at a time: a table cut short keeps every value it holds whole, and a
// value the cut splits reads as 0.
TEST (SlotsBlock, AChokeTableCutShortKeepsTheValuesItHoldsWhole)
{
    VQWaveformManager full (nullptr, nullptr);
    full.init();
    for (int i = 0; i < 225; ++i)
        full.chokeMatrix[(size_t) i] = { 0.5f + (float) i, 0.25f, 1.0f };
    juce::MemoryOutputStream out;
    full.writeSlotsBlock (out);

    auto value = [] (const ChokeSetting& c, size_t k) -> float {
        return k == 0 ? c.time : k == 1 ? c.amount : c.velocitySensitivity;
    };
    // Cuts after the 4-byte slot count: 4 leaves no floats, 6 splits the first, 248 holds 61 whole
    // floats (cells 0–19 and cell 20's time), 250 still 61 with the next split, 2703 holds 674
    // with the last split, and 2704 holds all 675.
    for (size_t cut : { 4, 6, 4 + 12 * 20 + 4, 4 + 12 * 20 + 6, 4 + 12 * 224 + 11, 4 + 12 * 225 })
    {
        VQWaveformManager store (nullptr, nullptr);
        juce::MemoryInputStream in (out.getData(), cut, false);
        // A table cut short is not a failed read; what was read stays, and the rest is zero.
        EXPECT_TRUE (store.readSlotsBlock (in));
        // Whole floats after the slot count, e.g. cut 250 gives (250 − 4) / 4 = 61.
        const auto wholeFloats = (cut - 4) / 4;
        for (size_t f = 0; f < 225 * 3; ++f)
            ASSERT_EQ (value (store.chokeMatrix[f / 3], f % 3),
                       f < wholeFloats ? value (full.chokeMatrix[f / 3], f % 3) : 0.0f) << cut << " " << f;
    }
}

TEST (SlotsBlock, OtherSlotCountsKeepFifteenSlotsAndBadEntriesAreDropped)
{
    for (int stored : { 3, 17 })
    {
        Bytes b;
        b.i32 (stored);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (int i = 0; i < stored; ++i)
            for (int j = 0; j < stored; ++j)
            {
                // Cell [0][0] gets a NaN time and every other cell an infinite time; amounts are i
                // × 100 + j and every velocity is -1.
                b.f32 (i == 0 && j == 0 ? nan : std::numeric_limits<float>::infinity());
                b.f32 ((float) (i * 100 + j));
                b.f32 (-1.0f);
            }
        b.i32 (6);
        // Out-of-range entries -1 and 15 and the repeated 2 must be dropped, leaving { 2, 14, 0 }
        // in first-seen order.
        for (int s : { 2, -1, 15, 2, 14, 0 })
            b.i32 (s);
        // One state per stored slot; with 17, the two extra states must still be read past, so the
        // stream ends exhausted.
        for (int s = 0; s < stored; ++s)
        {
            Bytes slot;
            writeSlotStateHeader (slot, 2, "", 0);
            b.raw (slot.b.data(), slot.b.size());
        }

        VQWaveformManager store (nullptr, nullptr);
        juce::MemoryInputStream in (b.b.data(), b.b.size(), false);
        ASSERT_TRUE (store.readSlotsBlock (in)) << stored;
        EXPECT_TRUE (in.isExhausted()) << stored;
        EXPECT_EQ (store.getNumSlots(), 15);
        EXPECT_EQ (store.getSlot (14) != nullptr, true);
        EXPECT_EQ (store.getSlot (15), nullptr);
        EXPECT_EQ (store.slotOrder, juce::Array<int32_t> ({ 2, 14, 0 })) << stored;

        const auto& first = store.chokeMatrix[0];
        // The NaN time becomes 0 and the velocity -1 becomes 0.
        EXPECT_EQ (first.time, 0.0f);
        EXPECT_EQ (first.velocitySensitivity, 0.0f);
        const auto& c12 = store.chokeMatrix[1 * 15 + 2];
        // Row 1, column 2 stores amount 102, read as 1.0, and its infinite time must be made
        // finite.
        EXPECT_EQ (c12.amount, 1.0f);
        EXPECT_TRUE (std::isfinite (c12.time));
        for (int s = 0; s < 15; ++s)
            EXPECT_EQ (store.getSlot (s)->name, s < stored ? "Kick" : "Unnamed") << stored << " " << s;
        if (stored == 3)
        {
            // With 3 stored, index 3 is row 0, column 3, outside the stored 3 × 3 table.
            EXPECT_EQ (store.chokeMatrix[3].amount, 0.0f); // beyond the stored matrix: zero
        }
    }
}

// A kit whose slot files fail in every way a file can: each bad file costs its own slot's audio
// from that file and nothing more, and each is named.
TEST (SlotsBlock, UnreadableSlotFilesCostOnlyTheirOwnSlot)
{
    auto source = writeWav ("kit-source.wav", 500);
    auto sa = imported (source, 1);
    // The source path is cleared so the slot file's copy is the record's only audio.
    sa->sourcePath = {};
    const auto good = writeTestSlotFile ("good.slot", { sa.get() });

    // Cut inside the first sample's payload.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    auto corrupt = folder ("slotfiles").getChildFile ("corrupt.slot");
    // Dropping the last 40 bytes cuts into the only record's payload.
    ASSERT_TRUE (corrupt.replaceWithData (bytes.getData(), bytes.getSize() - 40));

    juce::MemoryOutputStream newerBytes;
    // A slot file holding just a leading word of 2 and then 0.
    newerBytes.writeInt (2);
    newerBytes.writeInt (0);
    auto newer = folder ("slotfiles").getChildFile ("newer.slot");
    ASSERT_TRUE (newer.replaceWithData (newerBytes.getData(), newerBytes.getDataSize()));

    // A text file under a slot file's name: no version at all.
    auto foreign = folder ("slotfiles").getChildFile ("notes.slot");
    ASSERT_TRUE (foreign.replaceWithText ("Kick on 36, snare on 38"));

    const auto missing = folder ("slotfiles").getChildFile ("gone.slot").getFullPathName();
    const auto directory = folder ("a-folder.slot").getFullPathName();

    // slot -> the slot file its state names
    const std::map<int, juce::String> named { { 1, good.getFullPathName() }, { 3, corrupt.getFullPathName() },
                                              { 5, newer.getFullPathName() }, { 7, missing },
                                              { 9, directory }, { 11, good.getFullPathName() },
                                              { 13, foreign.getFullPathName() } };
    Bytes b;
    writeEmptyBlockHead (b);
    for (int s = 0; s < 15; ++s)
    {
        const auto it = named.find (s);
        Bytes slot;
        writeSlotStateHeader (slot, 2, it != named.end() ? it->second.toRawUTF8() : "", it != named.end() ? 2 : 0);
        if (it != named.end())
        {
            // Entry id 1 can only get audio from the slot file, while entry 40 + s imports from
            // the WAV source.
            writeEntry (slot, 1, nullptr, "from the slot file", 0, 500);
            writeEntry (slot, 40 + s, source.getFullPathName().toRawUTF8(), "from its source", 0, 500);
        }
        b.raw (slot.b.data(), slot.b.size());
    }

    RecordedErrors errors;
    VQWaveformManager store (&errors, nullptr);
    juce::MemoryInputStream in (b.b.data(), b.b.size(), false);
    EXPECT_TRUE (store.readSlotsBlock (in));

    for (int s = 0; s < 15; ++s)
    {
        auto* slot = store.getSlot (s);
        EXPECT_EQ (slot->name, "Kick") << s;
        const auto it = named.find (s);
        if (it == named.end())
            continue;
        // The binding stays, so a state saved now names the same file.
        EXPECT_EQ (slot->path, it->second) << s;
        EXPECT_EQ (slot->pathType, 2) << s;
        ASSERT_EQ (slot->samples.size(), 2) << s;
        // Only slots bound to the good file get file audio; the source entry imports in every
        // slot, even one whose slot file failed.
        const bool fileRead = it->second == good.getFullPathName();
        EXPECT_EQ (slot->samples[0]->hasAudio(), fileRead) << s;
        EXPECT_EQ (slot->samples[0]->name, "from the slot file") << s;
        EXPECT_TRUE (slot->samples[1]->hasAudio()) << s;
        EXPECT_EQ (slot->samples[1]->id, 40 + s) << s;
    }

    const auto records = errors.takeErrors();
    // One slotsIssue per failing file, in slot order; the good file, read twice, adds none.
    ASSERT_EQ (records.size(), 5);
    const juce::String expected[] { corrupt.getFullPathName(), newer.getFullPathName(), missing, directory,
                                    foreign.getFullPathName() };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (records[i].type, ErrorRecord::slotsIssue) << i;
        EXPECT_EQ (records[i].text, expected[i]) << i;
    }
}

// Past a load's deadline, slot files are skipped and named like audio files: the slot keeps its
// binding and its state's own settings, so saving loses nothing.
TEST (SlotsBlock, PastTheDeadlineSlotFilesAreSkippedAndNamed)
{
    auto source = writeWav ("late-source.wav", 500);
    auto sa = imported (source, 1);
    // As above, only the slot file can give entry id 1 its audio.
    sa->sourcePath = {};
    const auto good = writeTestSlotFile ("late.slot", { sa.get() });

    Bytes b;
    writeEmptyBlockHead (b);
    for (int s = 0; s < 15; ++s)
    {
        Bytes slot;
        writeSlotStateHeader (slot, 2, s == 2 ? good.getFullPathName().toRawUTF8() : "", s == 2 ? 2 : 0);
        if (s == 2)
        {
            writeEntry (slot, 1, nullptr, "from the slot file", 0, 500);
            writeEntry (slot, 42, source.getFullPathName().toRawUTF8(), "from its source", 0, 500);
        }
        b.raw (slot.b.data(), slot.b.size());
    }

    LoadLimit overdue;
    // A limit restarted with zero milliseconds is already past its deadline when the read starts.
    overdue.restart (std::chrono::milliseconds (0));
    RecordedErrors errors;
    VQWaveformManager store (&errors, nullptr);
    juce::MemoryInputStream in (b.b.data(), b.b.size(), false);
    EXPECT_TRUE (store.readSlotsBlock (in, &overdue));

    auto* slot = store.getSlot (2);
    EXPECT_EQ (slot->name, "Kick");
    EXPECT_EQ (slot->path, good.getFullPathName());
    EXPECT_EQ (slot->pathType, 2);
    ASSERT_EQ (slot->samples.size(), 2);
    // Past the deadline neither the slot file nor the source is read, yet both entries stay with
    // their state.
    EXPECT_FALSE (slot->samples[0]->hasAudio());
    EXPECT_FALSE (slot->samples[1]->hasAudio());

    const auto records = errors.takeErrors();
    ASSERT_EQ (records.size(), 2);
    // The slot file comes first with value 0, then the source as unreadable, in read order.
    EXPECT_EQ (records[0], (ErrorRecord { ErrorRecord::slotsIssue, 0, 0, good.getFullPathName() }));
    EXPECT_EQ (records[1], (ErrorRecord { ErrorRecord::importFileIssue, SampleRecord::importUnreadable, 0, source.getFullPathName() }));
}

TEST (SlotsBlock, SeededMutationsNeverBreakTheReader)
{
    auto src = writeWav ("fuzz.wav", 300);
    auto sa = imported (src, 1);
    auto slotFile = writeTestSlotFile ("fuzz.slot", { sa.get() });

    VQWaveformManager store (nullptr, nullptr);
    store.init();
    store.slotOrder = { 0, 1 };
    // Slot 0 is bound to the slot file, and its sample without a source gets its audio from there.
    store.getSlot (0)->path = slotFile.getFullPathName();
    store.getSlot (0)->samples.add (imported (src, 1).release())->sourcePath = {};
    store.getSlot (1)->samples.add (imported (src, 2).release());
    juce::MemoryOutputStream out;
    store.writeSlotsBlock (out);
    const auto good = toVector (out);

    auto check = [] (const std::vector<uint8_t>& data)
    {
        VQWaveformManager s (nullptr, nullptr);
        juce::MemoryInputStream in (data.data(), data.size(), false);
        s.readSlotsBlock (in);
        ASSERT_EQ (s.getNumSlots(), 15);
        for (int i = 0; i < 15; ++i)
        {
            auto* slot = s.getSlot (i);
            ASSERT_NE (slot, nullptr);
            EXPECT_TRUE (slot->velocitySpread >= 0.0f && slot->velocitySpread <= 1.0f);
            for (auto* r : slot->samples)
                EXPECT_TRUE (r->startFrame >= 0 && r->endFrame >= 0);
        }
    };

    // Every seventh prefix length, from an empty input up to one byte short of the whole.
    for (size_t len = 0; len < good.size(); len += 7)
        check ({ good.begin(), good.begin() + (long) len });

    // A fixed seed makes a failing round repeat exactly.
    std::mt19937 rng (20261213);
    const uint32_t specials[] = { 0xffffffffu, 0x7fffffffu, 0x80000000u, 0x7fc00000u, 0x7f800000u, 16u, 0u };
    for (int round = 0; round < 300; ++round)
    {
        auto data = good;
        // One to four edits per round, each overwriting a 4-byte word.
        const int edits = 1 + (int) (rng() % 4);
        for (int e = 0; e < edits; ++e)
        {
            // The modulo keeps all four bytes of each word inside the data.
            const size_t at = rng() % (data.size() - 4);
            // Half the time one of the special words, otherwise a random word.
            const uint32_t v = (rng() & 1) ? specials[rng() % 7] : (uint32_t) rng();
            std::memcpy (data.data() + at, &v, 4);
        }
        // One round in three is also truncated to a random shorter length.
        if (rng() % 3 == 0)
            data.resize (rng() % data.size());
        check (data);
    }
}

// What an import may still take counts the audio of every slot of the store and what the caller
// holds back, and never wraps below zero.
TEST (SlotStoreBudget, ImportsSeeWhatTheWholeStoreHolds)
{
    VQWaveformManager store (nullptr, nullptr);
    store.init();
    store.getSlot (3)->samples.add (imported (writeWav ("held-a.wav", 700), 1).release());
    store.getSlot (9)->samples.add (imported (writeWav ("held-b.wav", 900), 2).release());
    store.getSlot (9)->samples.add (new SampleRecord()); // no audio, no bytes
    // The record with no audio adds no bytes, so the store holds exactly the two payloads.
    const uint64_t held = store.getSlot (3)->samples[0]->header.payloadBytes + store.getSlot (9)->samples[0]->header.payloadBytes;
    EXPECT_EQ (store.storedBytes(), held);

    // The 100 bytes the caller holds back are subtracted from what the store may still take,
    // together with what it already holds.
    const auto budget = store.getSlot (0)->importBudget (100);
    EXPECT_EQ (budget.fileBytes, StoreBudget::perFileBytes);
    EXPECT_EQ (budget.storeBytesLeft, StoreBudget::perInstanceBytes - held - 100);
    // The held-back amount plus the stored bytes passes the per-instance budget, and the limit
    // must stop at 0, not wrap.
    EXPECT_EQ (store.getSlot (0)->importBudget (StoreBudget::perInstanceBytes).limit(), 0u);
    // A slot with no store counts nothing as held.
    EXPECT_EQ (SlotRecord (0, nullptr, nullptr).importBudget().storeBytesLeft, StoreBudget::perInstanceBytes);
}

// A state whose audio would pass the store's budget loads what fits, in slot order, and names
// every file whose audio it had to leave out; slot files keep their binding.
TEST (SlotStoreBudget, StateLoadsStopTakingAudioAtTheBudget)
{
    auto source = writeWav ("budget-source.wav", 2000);
    auto sample = imported (source, 1);
    const uint64_t bytes = sample->header.payloadBytes;
    sample->sourcePath = {};
    const auto slotFile = writeTestSlotFile ("budget.slot", { sample.get() });

    Bytes b;
    writeEmptyBlockHead (b);
    for (int s = 0; s < 15; ++s)
    {
        Bytes slot;
        if (s == 0 || s == 2)
        {
            // Slots 0 and 2 each bind the same slot file, whose one record is the only source of
            // its audio.
            writeSlotStateHeader (slot, 2, slotFile.getFullPathName().toRawUTF8(), 1);
            writeEntry (slot, 1, nullptr, "from the slot file", 0, 2000);
        }
        else if (s == 1)
        {
            writeSlotStateHeader (slot, 2, "", 1);
            // Slot 1's entry can only import from its WAV source.
            writeEntry (slot, 7, source.getFullPathName().toRawUTF8(), "from its source", 0, 2000);
        }
        else
            writeSlotStateHeader (slot, 2, "", 0);
        b.raw (slot.b.data(), slot.b.size());
    }

    RecordedErrors errors;
    VQWaveformManager store (&errors, nullptr);
    // 1.5 × one sample's bytes, e.g. 8000 bytes gives 12000: slot 0 fits, and slot 1 or slot 2
    // would pass it.
    store.budgetBytes = bytes + bytes / 2; // room for one sample
    juce::MemoryInputStream in (b.b.data(), b.b.size(), false);
    EXPECT_TRUE (store.readSlotsBlock (in));

    EXPECT_TRUE (store.getSlot (0)->samples[0]->hasAudio());
    EXPECT_FALSE (store.getSlot (1)->samples[0]->hasAudio());
    EXPECT_FALSE (store.getSlot (2)->samples[0]->hasAudio());
    // The slot file's audio is left out, yet slot 2 keeps its binding.
    EXPECT_EQ (store.getSlot (2)->path, slotFile.getFullPathName());
    EXPECT_LE (store.storedBytes(), store.budgetBytes);

    const auto records = errors.takeErrors();
    ASSERT_EQ (records.size(), 2);
    // Records come in slot order: slot 1's source is named over budget before slot 2's slot file.
    EXPECT_EQ (records[0], (ErrorRecord { ErrorRecord::importFileIssue, SampleRecord::importOverBudget, 0, source.getFullPathName() }));
    EXPECT_EQ (records[1], (ErrorRecord { ErrorRecord::slotsIssue, 0, 0, slotFile.getFullPathName() }));
}
