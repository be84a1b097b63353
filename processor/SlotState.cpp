// The stream forms of the slot model: sample references and full sample records, slot states and
// the slots block of a host state. Everything read here may come from a damaged or hostile file,
// so every count is bounded by the bytes that are left and every float is sanitised before the
// audio thread can see it.

#include "base/ByteWalker.h"
#include "base/UntrustedText.h"
#include "processor/FormatVersions.h"
#include "processor/PresetStore.h"
#include "processor/VQWaveformManager.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Counts read from a stream whose length is unknown are held to this.
constexpr juce::int64 unknownLengthLimit = 1 << 20;
// Aux values are carried, never interpreted; a sample never needs many.
constexpr int maxAuxValues = 4096;
// A slot with more samples than the editor makes; the cap keeps a hostile state from
// re-importing one source file without end.
constexpr int maxSamplesPerSlot = SlotRecord::maxSamples;
// Longest choke fade a state may ask for, in seconds.
constexpr float maxChokeTime = 1000.0f;

juce::String readText (juce::InputStream& in)
{
    // Names and paths are short: they gather on the stack, and only a longer text on the heap.
    char local[256];
    int size = 0;
    std::unique_ptr<juce::MemoryOutputStream> longer;
    for (;;)
    {
        const auto c = in.readByte();
        if (c == 0)
            break;
        if (longer != nullptr)
        {
            longer->writeByte (c);
        }
        else if (size < (int) sizeof (local))
        {
            local[size++] = c;
        }
        else
        {
            longer = std::make_unique<juce::MemoryOutputStream>();
            longer->write (local, (size_t) size);
            longer->writeByte (c);
        }
    }
    if (longer != nullptr)
        return textFromUntrustedBytes (static_cast<const char*> (longer->getData()), (int) longer->getDataSize());
    return textFromUntrustedBytes (local, size);
}

juce::int64 bytesLeft (juce::InputStream& in)
{
    const auto left = in.getNumBytesRemaining();
    return left >= 0 ? left : unknownLengthLimit;
}

// A count of elements of elementBytes each, no more than the stream can still hold.
int readBoundedCount (juce::InputStream& in, int elementBytes)
{
    const int count = in.readInt();
    if (count <= 0)
        return 0;
    return (int) juce::jmin ((juce::int64) count, bytesLeft (in) / elementBytes);
}

// A slot file read through another stream, noting whether its data ever ran out: a field that
// reads short or a skip that cannot be made in full. The writer writes every field whole, so a
// file that ends early is damaged wherever it ends, even where the bytes it lacks would have read
// as zeros, a count of none or an empty name. From then on the file counts as exhausted, so every
// loop over it ends, whatever the source says of its own end.
class EndWatch : public juce::InputStream
{
public:
    explicit EndWatch (juce::InputStream& s) : source (s) {}

    bool ranShort() const noexcept { return ranOut; }

    // Whether anything follows what was read. One more byte is asked for rather than the length
    // compared, since a stream need not know its length. A checked file stream answers from the
    // length it took at open and never reads past it: bytes appended to the file after the open
    // are no part of what was read, and do not count here.
    bool holdsMore()
    {
        char next = 0;
        return ! ranOut && source.read (&next, 1) > 0;
    }

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return ranOut || source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source.setPosition (newPosition); }

    int read (void* dest, int size) override
    {
        const int got = source.read (dest, size);
        ranOut = ranOut || got < size;
        return juce::jmax (0, got);
    }

    void skipNextBytes (juce::int64 size) override
    {
        if (size <= 0)
            return;
        const auto from = source.getPosition();
        source.skipNextBytes (size);
        ranOut = ranOut || source.getPosition() - from < size;
    }

private:
    juce::InputStream& source;
    bool ranOut = false;
};

// Repeated reads until `size` bytes arrived or the stream delivers nothing more.
size_t readFully (juce::InputStream& in, void* dest, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const auto chunk = (int) juce::jmin (size - done, (size_t) (1 << 30));
        const int got = in.read (static_cast<char*> (dest) + done, chunk);
        if (got <= 0)
            break;
        done += (size_t) got;
    }
    return done;
}

// The float at `index` of a block read or written in one piece, little-endian as the streams'.
float floatAt (const char* bytes, int index)
{
    const auto bits = juce::ByteOrder::littleEndianInt (bytes + 4 * index);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

void storeFloatAt (char* bytes, int index, float value)
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    bits = juce::ByteOrder::swapIfBigEndian (bits);
    std::memcpy (bytes + 4 * index, &bits, sizeof (bits));
}

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

// Audio read or imported for a slot that is not in the slot yet.
uint64_t payloadBytesOf (const juce::OwnedArray<SampleRecord>& records)
{
    uint64_t bytes = 0;
    for (auto* r : records)
        if (r->hasAudio())
            bytes += r->header.payloadBytes;
    return bytes;
}

void writeAux (juce::OutputStream& out, const juce::Array<int32_t>& values)
{
    out.writeInt (values.size());
    for (auto v : values)
        out.writeInt (v);
}

// False when the count is one no writer writes: negative, or beyond the bytes that are left.
bool readAux (juce::InputStream& in, juce::Array<int32_t>& values)
{
    values.clearQuick();
    const int declared = in.readInt();
    const int count = (int) juce::jmin ((juce::int64) juce::jmax (0, declared), bytesLeft (in) / 4);
    const int kept = juce::jmin (count, maxAuxValues);
    values.ensureStorageAllocated (kept);
    for (int i = 0; i < kept; ++i)
        values.add (in.readInt());
    in.skipNextBytes ((juce::int64) (count - kept) * 4);
    return declared >= 0 && count == declared;
}

void writeHeader (juce::OutputStream& out, const SampleCodecHeader& h)
{
    out.writeInt ((int) h.tag);
    out.writeInt ((int) h.payloadBytes);
    out.writeInt ((int) h.frameCount);
    out.writeShort ((short) h.blockFrames);
    out.writeByte ((char) h.channels);
    out.writeByte ((char) h.bitDepth);
}

SampleCodecHeader decodeHeader (const uint8_t* raw)
{
    SampleCodecHeader h;
    h.tag = juce::ByteOrder::littleEndianInt (raw);
    h.payloadBytes = juce::ByteOrder::littleEndianInt (raw + 4);
    h.frameCount = juce::ByteOrder::littleEndianInt (raw + 8);
    h.blockFrames = juce::ByteOrder::littleEndianShort (raw + 12);
    h.channels = raw[14];
    h.bitDepth = raw[15];
    return h;
}
}

//==============================================================================
void SampleRecord::clampPlayRange()
{
    const int32_t frames = hasAudio() ? (int32_t) juce::jmin (header.frameCount, (uint32_t) INT32_MAX) : INT32_MAX;
    startFrame = juce::jlimit ((int32_t) 0, frames, startFrame);
    endFrame = juce::jlimit ((int32_t) 0, frames, endFrame);
    updatePositions();
}

void SampleRecord::writeReference (juce::OutputStream& out) const
{
    out.writeInt64 (id);
    out.writeString (sourcePath);
    out.writeString (name);
    out.writeInt (startFrame);
    out.writeInt (endFrame);
    writeAux (out, auxValues);
}

void SampleRecord::readReference (juce::InputStream& in)
{
    id = in.readInt64();
    sourcePath = readText (in);
    name = readText (in);
    startFrame = in.readInt();
    endFrame = in.readInt();
    readAux (in, auxValues);
    clampPlayRange();
}

namespace
{
// The fewest bytes a sample reference takes: id, two empty texts, play range, no aux values.
constexpr size_t minReferenceBytes = 8 + 1 + 1 + 4 + 4 + 4;

// The fields of readReference, stepped over.
void checkReference (ByteWalker& in) noexcept
{
    in.int64();
    in.skipText(); // source path
    in.skipText(); // name
    in.skip (2 * 4); // play range
    in.skip ((uint64_t) in.count (4) * 4); // aux values
}
}

void SampleRecord::writeWithAudio (juce::OutputStream& out) const
{
    out.writeInt64 (id);
    out.writeString (name);
    out.writeDouble (sampleRate);
    out.writeFloat (normalizeGain);
    out.writeInt (startFrame);
    out.writeInt (endFrame);
    writeAux (out, auxValues);

    // A record without audio may still carry the header of audio it lost; the length written
    // must match the bytes that follow, or the record could not be read back.
    if (hasAudio())
    {
        writeHeader (out, header);
        out.write (payload.get(), header.payloadBytes);
    }
    else
    {
        auto empty = header;
        empty.payloadBytes = 0;
        empty.frameCount = 0;
        writeHeader (out, empty);
    }
}

bool SampleRecord::readWithAudio (juce::InputStream& in, uint64_t maxPayloadBytes, uint64_t* beyondBudgetBytes)
{
    if (beyondBudgetBytes != nullptr)
        *beyondBudgetBytes = 0;
    releaseData();
    id = in.readInt64();
    sourcePath = {};
    name = readText (in);

    // A take's rate is checked with its payload; a record without audio keeps only a sane one.
    const double rate = in.readDouble();
    sampleRate = rate;
    normalizeGain = juce::jlimit (0.0f, 1000.0f, finiteOr (in.readFloat(), 1.0f));
    startFrame = in.readInt();
    endFrame = in.readInt();
    const bool auxWhole = readAux (in, auxValues);

    uint8_t raw[16] = {};
    readFully (in, raw, sizeof (raw));
    header = decodeHeader (raw);
    // A record without audio is written with no frames as well as no payload: one that claims
    // frames it does not carry was not written by the plug-in.
    const bool headerTrue = header.payloadBytes > 0 || header.frameCount == 0;

    bool complete = true;
    if (header.payloadBytes > 0)
    {
        // The declared length is held to the data and the budget before anything is allocated
        // for it. A payload that is not taken is skipped, so the fields after it are read in step.
        uint8_t* dest = nullptr;
        const bool inStream = (juce::int64) header.payloadBytes <= bytesLeft (in);
        if (inStream && header.payloadBytes <= maxPayloadBytes)
            dest = preparePayload();
        else if (inStream && auxWhole && beyondBudgetBytes != nullptr && header.isUsable()
                 && header.payloadBytes <= SampleCodec::largestPayload (header)
                 && importStoresRate (rate, header.frameCount))
            *beyondBudgetBytes = header.payloadBytes;
        if (dest != nullptr)
        {
            complete = readFully (in, dest, header.payloadBytes) == header.payloadBytes;
        }
        else
        {
            in.skipNextBytes (header.payloadBytes);
            complete = false;
        }
    }

    // A payload whose bits fail the codec's checks arrived, but not as audio.
    if (complete && header.payloadBytes > 0)
        complete = finishPayload();
    else
        dropAudio();
    if (! (sampleRate > 0.0 && sampleRate <= maxImportRate))
        sampleRate = 44100.0;

    clampPlayRange();
    return complete && auxWhole && headerTrue;
}

//==============================================================================
namespace
{
// The fewest bytes a full sample record with its skip length can take: id, empty name, rate,
// gain, play range, aux count, codec header, skip length.
constexpr int minSlotFileSampleBytes = 8 + 1 + 8 + 4 + 4 + 4 + 4 + 16 + 4;
}

// The slot's own settings, in the order both the slot file and the slot state keep them; a slot
// file written under another name carries that name.
void SlotRecord::writeSettings (juce::OutputStream& out, const juce::String& writtenName) const
{
    out.writeFloat (velocitySpread);
    out.writeString (writtenName);
    out.writeInt (randomOrder);
    out.writeInt (normalize);
    out.writeInt (mono);
    out.writeInt (swapChannels);
}

void SlotRecord::readSettings (juce::InputStream& in)
{
    setVelocitySpread (in.readFloat());
    name = readText (in);
    randomOrder = in.readInt();
    normalize = in.readInt();
    mono = in.readInt();
    swapChannels = in.readInt();
}

namespace
{
// The fewest bytes the settings take: spread, empty name, four switches.
constexpr size_t minSettingsBytes = 4 + 1 + 4 * 4;

// The fields of readSettings, stepped over.
void checkSettings (ByteWalker& in) noexcept
{
    in.skip (4); // spread
    in.skipText(); // name
    in.skip (4 * 4); // switches
}
}

void SlotRecord::writeSlotFile (juce::OutputStream& out) const
{
    writeSlotFile (out, name);
}

void SlotRecord::writeSlotFile (juce::OutputStream& out, const juce::String& writtenName) const
{
    out.writeInt (slotFileVersion);
    writeSettings (out, writtenName);
    out.writeInt (samples.size());
    for (auto* s : samples)
    {
        s->writeWithAudio (out);
        out.writeInt (0); // skipLength: nothing further belongs to this sample
    }
}

bool SlotRecord::readSlotFile (juce::InputStream& in, bool stateMode)
{
    const auto read = readSlotFileContent (in, stateMode, nullptr, OverBudget::takeWhatFits);
    return read == SlotFileRead::whole || read == SlotFileRead::overBudget;
}

SlotRecord::SlotFileRead SlotRecord::readSlotFileContent (juce::InputStream& source, bool stateMode,
                                                          const LoadLimit* limit, OverBudget overBudget,
                                                          BudgetShortfall* shortfall)
{
    // The whole file is read, and checked to its last byte, into a scratch slot before the slot
    // is touched: a file that is not what the writer writes never empties or stops it, and inside
    // the processing bracket the slot only takes what was read, so opening a slot file silences
    // the output for microseconds however long the file takes to read.
    SlotRecord read (slotIndex, nullptr, nullptr);
    const auto result = readSlotFileInto (read, source, slotFileBudget(), limit, shortfall);

    // A file not read whole is never taken, and one over the budget only where the caller says
    // so: otherwise the slot stays exactly as it was.
    if (result != SlotFileRead::whole && (result != SlotFileRead::overBudget || overBudget != OverBudget::takeWhatFits))
        return result;
    takeSlotFileContent (read, stateMode);
    return result;
}

uint64_t SlotRecord::slotFileBudget() const noexcept
{
    return importBudget (0, payloadBytesOf (samples)).storeBytesLeft;
}

SlotRecord::SlotFileRead SlotRecord::readSlotFileInto (SlotRecord& read, juce::InputStream& source,
                                                       uint64_t storeBytesLeft, const LoadLimit* limit,
                                                       BudgetShortfall* shortfall)
{
    read.samples.clear();
    EndWatch in (source);

    // Every slot file starts with its version: an empty one ended before its first field. A
    // word no version could be is the start of some other file, which is read no further.
    const auto version = classifySlotFileVersion (in.readInt());
    auto result = in.ranShort() ? SlotFileRead::damaged
                : version == FormatVersionKind::foreign ? SlotFileRead::foreign : SlotFileRead::newer;
    if (version != FormatVersionKind::readable)
        return result;

    read.readSettings (in);

    const int declared = in.readInt();
    const int count = (int) juce::jmin ((juce::int64) juce::jmax (0, declared), bytesLeft (in) / minSlotFileSampleBytes);
    // The store's budget holds for slot files too: audio beyond it is not allocated, let alone
    // kept. What the slot that takes the file holds now makes way for what is read.
    const uint64_t storeLeft = storeBytesLeft;
    uint64_t taken = 0, beyondBudget = 0;
    bool intact = true;
    int k = 0;
    for (; k < count && ! in.isExhausted(); ++k)
    {
        // A file of the largest size takes seconds to read; a load that has to stop keeps
        // what it has so far.
        if (limit != nullptr && limit->shouldStop())
            break;
        auto record = std::make_unique<SampleRecord>();
        uint64_t skipped = 0;
        const bool got = record->readWithAudio (in, storeLeft - taken, &skipped);
        intact = intact && (got || skipped > 0);
        beyondBudget += skipped;
        if (record->hasAudio())
            taken += record->header.payloadBytes;
        // Records beyond the cap are read to stay in step with the stream, then dropped.
        if (read.samples.size() < maxSamplesPerSlot)
            read.samples.add (record.release());

        // The writer writes 0; a later one may add bytes, never take any back.
        const int skip = in.readInt();
        intact = intact && skip >= 0;
        if (skip > 0)
            in.skipNextBytes (skip);
    }
    // The file ends where its last sample does: bytes after it are no part of a slot file.
    intact = intact && count == declared && k == count && ! in.ranShort() && ! in.holdsMore();
    // A file that is damaged as well as large is damaged: more memory would not mend it.
    result = ! intact ? SlotFileRead::damaged : beyondBudget > 0 ? SlotFileRead::overBudget : SlotFileRead::whole;
    if (result == SlotFileRead::overBudget && shortfall != nullptr)
        *shortfall = { taken + beyondBudget, storeLeft };
    return result;
}

void SlotRecord::takeSlotFileContent (SlotRecord& read, bool stateMode)
{
    if (! stateMode && criticalDelegate != nullptr)
        criticalDelegate->beginCriticalChange();
    if (criticalDelegate != nullptr)
        criticalDelegate->stopVoicesOfSlot (slotIndex);

    // The slot's old samples go to `read`, and with it after the bracket: freeing a long slot
    // takes milliseconds that neither the audio thread nor a caller's hold of the model need wait.
    samples.swapWith (read.samples);
    path = {};
    pathType = SlotPathAbsolute;
    name = read.name;
    velocitySpread = read.velocitySpread.load();
    randomOrder = read.randomOrder.load();
    normalize = read.normalize.load();
    mono = read.mono.load();
    swapChannels = read.swapChannels.load();

    if (! stateMode && criticalDelegate != nullptr)
        criticalDelegate->endCriticalChange();
}

juce::File SlotRecord::userSlotFileFor (const juce::String& name)
{
    // Slot and preset names become file names by one rule, which keeps both in their folders.
    auto legal = PresetStore::legalPresetName (name);
    if (legal.isEmpty())
        legal = "Unnamed";
    return slotBaseFolder (SlotPathUser).getChildFile (legal + ".slot");
}

SlotRecord::SlotFileLoad SlotRecord::loadSlotFile (const juce::File& file, int32_t type, BudgetShortfall* shortfall)
{
    auto read = readSlotFileAside (file, type, slotFileBudget());
    if (read.outcome == SlotFileLoad::overBudget && shortfall != nullptr)
        *shortfall = read.shortfall;
    takeSlotFile (read);
    return read.outcome;
}

SlotRecord::SlotFileAside SlotRecord::readSlotFileAside (const juce::File& file, int32_t type, uint64_t storeBytesLeft)
{
    // Only a file that opens and reads whole is taken, so a missing, unreadable, damaged, too
    // large or newer one never wipes the slot or binds it to a file it does not hold.
    SlotFileAside read;
    read.file = file;
    read.pathType = type;
    CheckedFileStream in (file, slotFileRules (type));
    if (! in.openedOk())
        return read;

    auto content = std::make_unique<SlotRecord> (-1, nullptr, nullptr);
    switch (readSlotFileInto (*content, in, storeBytesLeft, nullptr, &read.shortfall))
    {
        case SlotFileRead::damaged: read.outcome = SlotFileLoad::damaged; break;
        case SlotFileRead::overBudget: read.outcome = SlotFileLoad::overBudget; break;
        case SlotFileRead::newer: read.outcome = SlotFileLoad::newer; break;
        case SlotFileRead::foreign: read.outcome = SlotFileLoad::foreign; break;
        case SlotFileRead::whole:
            read.outcome = SlotFileLoad::loaded;
            read.content = std::move (content);
            break;
    }
    return read;
}

bool SlotRecord::takeSlotFile (SlotFileAside& read)
{
    if (read.outcome != SlotFileLoad::loaded || read.content == nullptr)
        return false;
    takeSlotFileContent (*read.content, false);
    path = read.file.getFullPathName();
    pathType = read.pathType;
    return true;
}

bool SlotRecord::saveSlotFile (const juce::File& file, int32_t type, bool takeNameFromFile)
{
    const auto newName = takeNameFromFile ? file.getFileNameWithoutExtension() : name;
    const bool written = PathProvider::replaceFile (file, [this, &newName] (juce::OutputStream& out)
    {
        writeSlotFile (out, newName);
        return true;
    });
    if (! written)
        return false;
    bindToSlotFile (file, type, newName);
    return true;
}

juce::MemoryBlock SlotRecord::slotFileBytes (const juce::String& fileName) const
{
    // Written straight into the block, sized up front: the audio is nearly all of it, and the
    // copy is made in one piece.
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        out.preallocate ((size_t) payloadBytesOf (samples) + 4096);
        writeSlotFile (out, fileName);
    }
    return bytes;
}

bool SlotRecord::writeSlotFileBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return PathProvider::replaceFile (file, [&bytes] (juce::OutputStream& out) { return out.write (bytes.getData(), bytes.getSize()); });
}

void SlotRecord::bindToSlotFile (const juce::File& file, int32_t type, const juce::String& newName)
{
    setName (newName);
    path = file.getFullPathName();
    pathType = type;
}

//==============================================================================
void SlotRecord::writeState (juce::OutputStream& out) const
{
    out.writeInt (slotStateVersion);
    out.writeInt (pathType);
    out.writeString (toStoredPath (path, pathType));
    writeSettings (out, name);
    out.writeInt (samples.size());
    for (auto* s : samples)
    {
        out.writeInt64 (s->id);
        const bool noPath = s->sourcePath.isEmpty();
        out.writeBool (noPath);
        if (! noPath)
            out.writeString (s->sourcePath);
        s->writeReference (out);
    }
}

bool SlotRecord::readState (juce::InputStream& in, int& slotFileMissing, const LoadLimit* limit)
{
    clear();
    slotFileMissing = 0;

    in.readInt(); // version: every version so far reads the same
    const int32_t storedType = in.readInt();
    pathType = storedType;
    const auto absolute = toAbsolutePath (readText (in), storedType);

    // A slot file that cannot be read costs this slot what the file held, never the slots after
    // it: the state's own bytes follow, and they rebuild the slot as far as they can.
    const auto reportSlotFile = [this, &absolute]
    {
        if (errorManager != nullptr)
            errorManager->reportError (ErrorRecord::slotsIssue, 0, 0, absolute);
    };

    juce::OwnedArray<SampleRecord> supplied;
    if (absolute.length() > 2 && limit != nullptr && limit->shouldStop())
    {
        // Past the load's deadline the file is skipped and named, like the audio files after it;
        // the slot keeps its path, so that saving loses nothing.
        reportSlotFile();
    }
    else if (absolute.length() > 2)
    {
        // A path that would leave its slot folder is still in its stored form, which no open
        // accepts. A named pipe, a folder or a link loop is refused here, without blocking.
        CheckedFileStream file (absolute, slotFileRules (storedType));
        if (file.openedOk())
        {
            // The rest of a kit is worth more than an all-or-nothing slot: what fits plays.
            if (readSlotFileContent (file, true, limit, OverBudget::takeWhatFits) != SlotFileRead::whole)
                reportSlotFile();
            pathType = storedType;
            supplied.swapWith (samples);
        }
        else
        {
            slotFileMissing = 1;
            reportSlotFile();
        }
    }
    path = absolute;

    readSettings (in);

    const int count = in.readInt();
    juce::OwnedArray<SampleRecord> list;
    for (int k = 0; k < count && ! in.isExhausted(); ++k)
    {
        if (limit != nullptr && limit->isCancelled())
            break;
        const int64_t entryId = in.readInt64();
        const bool noPath = in.readByte() != 0;

        std::unique_ptr<SampleRecord> record;
        if (noPath)
        {
            // Taken out of the supplied list, so a second entry with the same id can never own
            // the same record.
            for (int i = 0; i < supplied.size(); ++i)
            {
                if (supplied.getUnchecked (i)->id == entryId)
                {
                    record.reset (supplied.removeAndReturn (i));
                    break;
                }
            }
        }
        else
        {
            const auto source = readText (in);
            if (list.size() < maxSamplesPerSlot && source.isNotEmpty())
            {
                // A missing slot file does not matter here: the audio comes from the source. A
                // failed import leaves a record without audio, which the corrupt-slot check finds;
                // it and a shortened one are named, so the user learns which file to look at.
                // Only a path from "/" reaches juce::File, which would read "~name" as a home
                // folder and anything else relative to the host's working folder.
                record = std::make_unique<SampleRecord>();
                int error = SampleRecord::importUnreadable;
                if (source.startsWithChar ('/'))
                    record->importFile (juce::URL (juce::File (source)), error, false, entryId,
                                        importBudget (payloadBytesOf (supplied) + payloadBytesOf (list)), limit);
                if (error != 0 && errorManager != nullptr)
                    errorManager->reportError (ErrorRecord::importFileIssue, error, 0, source);
            }
        }

        if (record == nullptr)
            record = std::make_unique<SampleRecord>();
        record->readReference (in);

        if (list.size() < maxSamplesPerSlot)
            list.add (record.release());
    }

    samples.swapWith (list); // the supplied samples no entry took are deleted with `supplied`
    return true;
}

namespace
{
// The fewest bytes a slot state takes: version, path type, empty path, settings, sample count.
constexpr size_t minSlotStateBytes = 4 + 4 + 1 + minSettingsBytes + 4;
// The fewest bytes a sample entry takes: id, noPath set, reference.
constexpr size_t minSampleEntryBytes = 8 + 1 + minReferenceBytes;

// The fields of readState, stepped over. Every version so far reads the same, but a word no
// version could be is not one. The path type and the noPath flag are held to what the writers
// write, although readState would take any value: no state the plug-in writes holds another (a
// slot's path type only ever comes from them), and a word read out of step, which a text's zero
// byte can bring back into step, seldom fits.
void checkSlotState (ByteWalker& in) noexcept
{
    if (classifyFormatVersion (in.int32(), slotStateVersion) == FormatVersionKind::foreign)
        in.fail();
    const int32_t pathType = in.int32();
    if (pathType < SlotPathFactory || pathType > SlotPathAbsolute)
        in.fail();
    in.skipText(); // stored path
    checkSettings (in);
    const int32_t count = in.count (minSampleEntryBytes);
    for (int32_t k = 0; k < count && in.ok(); ++k)
    {
        in.int64(); // id
        const uint8_t noPath = in.byte();
        if (noPath > 1)
            in.fail();
        if (noPath == 0)
            in.skipText(); // source path
        checkReference (in);
    }
}
}

//==============================================================================
void VQWaveformManager::writeSlotsBlock (juce::OutputStream& out) const
{
    const int n = slots.size();
    out.writeInt (n);
    // The table in one write: a stream call per value costs more than the values.
    std::vector<char> table ((size_t) n * (size_t) n * 12);
    for (int i = 0; i < n * n; ++i)
    {
        const ChokeSetting c = chokeMatrix != nullptr ? chokeMatrix[(size_t) i] : ChokeSetting();
        storeFloatAt (table.data(), i * 3, c.time);
        storeFloatAt (table.data(), i * 3 + 1, c.amount);
        storeFloatAt (table.data(), i * 3 + 2, c.velocitySensitivity);
    }
    out.write (table.data(), table.size());
    out.writeInt (slotOrder.size());
    for (auto s : slotOrder)
        out.writeInt (s);
    for (auto* slot : slots)
        slot->writeState (out);
}

bool VQWaveformManager::checkSlotsBlock (const void* data, size_t size) noexcept
{
    ByteWalker block (data, size);
    const int32_t stored = block.count (minSlotStateBytes);
    // The choke matrix, stored × stored entries of 12 bytes, held to what is left before it is
    // multiplied out.
    if (stored > 0 && (uint64_t) stored > block.remaining() / ((uint64_t) stored * 12))
        block.fail();
    block.skip ((uint64_t) stored * (uint64_t) stored * 12);
    block.skip ((uint64_t) block.count (4) * 4); // slot order
    for (int32_t i = 0; i < stored && block.ok(); ++i)
        checkSlotState (block);
    return block.atEnd();
}

bool VQWaveformManager::readSlotsBlock (juce::InputStream& in, const LoadLimit* limit)
{
    clear();
    init();
    slotOrder.clearQuick();
    const int n = slots.size();

    // The store keeps its own size: the audio thread's buffers exist for exactly n slots.
    const juce::int64 stored = juce::jmax (0, in.readInt());
    const juce::int64 rowBytes = stored * 12;
    const juce::int64 matrixBytes = stored > (1 << 20) ? bytesLeft (in) : juce::jmin (stored * rowBytes, bytesLeft (in));

    juce::int64 consumed = 0;
    std::vector<char> row ((size_t) n * 12);
    for (juce::int64 i = 0; i < stored && consumed < matrixBytes; ++i)
    {
        if (i >= n)
        {
            in.skipNextBytes (matrixBytes - consumed);
            break;
        }
        // A row in one read: values the stream cannot complete read as 0, as single reads would.
        const juce::int64 kept = juce::jmin (stored, (juce::int64) n);
        const auto entries = (int) juce::jmin (kept, (matrixBytes - consumed + 11) / 12);
        const auto got = readFully (in, row.data(), (size_t) entries * 12);
        std::fill (row.begin() + (std::ptrdiff_t) (got / 4 * 4), row.begin() + entries * 12, '\0');
        consumed += (juce::int64) entries * 12;
        for (int j = 0; j < entries; ++j)
        {
            auto& c = chokeMatrix[(size_t) (i * n + j)];
            c.time = juce::jlimit (0.0f, maxChokeTime, finiteOr (floatAt (row.data(), j * 3), 0.0f));
            c.amount = juce::jlimit (0.0f, 1.0f, finiteOr (floatAt (row.data(), j * 3 + 1), 0.0f));
            c.velocitySensitivity = juce::jlimit (0.0f, 1.0f, finiteOr (floatAt (row.data(), j * 3 + 2), 0.0f));
        }
        const auto rest = juce::jmin ((stored - kept) * 12, matrixBytes - consumed);
        if (rest > 0)
        {
            in.skipNextBytes (rest);
            consumed += rest;
        }
    }

    const int orderCount = readBoundedCount (in, 4);
    for (int k = 0; k < orderCount; ++k)
    {
        const int s = in.readInt();
        if (juce::isPositiveAndBelow (s, n) && ! slotOrder.contains (s))
            slotOrder.add (s);
    }

    // States beyond the store's size are read (to stay in step with the stream) and dropped.
    std::unique_ptr<SlotRecord> scratch;
    for (juce::int64 i = 0; i < stored && ! in.isExhausted(); ++i)
    {
        if (limit != nullptr && limit->isCancelled())
            break;
        SlotRecord* target = slots[(int) juce::jmin (i, (juce::int64) n)];
        if (i >= n)
        {
            if (scratch == nullptr)
                scratch = std::make_unique<SlotRecord> (n, errorManager, criticalDelegate);
            target = scratch.get();
        }

        int slotFileMissing = 0;
        if (! target->readState (in, slotFileMissing, limit))
            return false;
        if (slotFileMissing > 0)
        {
            DBG ("Slot load error " << slotFileMissing);
        }
    }
    return true;
}
