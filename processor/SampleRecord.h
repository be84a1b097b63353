#pragma once

#include "processor/AudioImport.h"
#include "processor/SampleCodec.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>
#include <memory>

// What the sample store lets one import take: the payload of a file is made only when it is no
// longer than both figures. An instance passes what its store has left; the defaults hold a
// single file to the file figure alone.
struct StoreBudget
{
    // One file may take an eighth of an instance: every file the import limits accept at up to
    // 384 kHz fits even as full-scale noise at 24 bits (two channels of 30 s: 72 MB), and at
    // 768 kHz everything but 30 s of noise-like full-scale audio does.
    static constexpr uint64_t perFileBytes = (uint64_t) 128 << 20;
    // A kit of 15 slots with dozens of long stereo layers each takes a few hundred megabytes; a
    // host runs many instances, so one never takes more than this.
    static constexpr uint64_t perInstanceBytes = (uint64_t) 1 << 30;

    uint64_t fileBytes = perFileBytes;
    uint64_t storeBytesLeft = perInstanceBytes;

    uint64_t limit() const noexcept { return fileBytes < storeBytesLeft ? fileBytes : storeBytesLeft; }

    // The budget once `pendingBytes` more of what the store has left are taken: what the next file
    // of an import gets after the files decoded before it. The figure a caller read from the store
    // with the model at rest serves the whole import, whose files are decoded with the model free.
    StoreBudget after (uint64_t pendingBytes) const noexcept
    {
        StoreBudget next = *this;
        next.storeBytesLeft = pendingBytes < storeBytesLeft ? storeBytesLeft - pendingBytes : 0;
        return next;
    }
};

// One imported sample: identity, name and origin, play range, loudness correction and its audio
// in the codec's compact form. Slots own lists of them; voices play them.
//
// Threads: created, imported, read from streams and released on the message thread or the state
// loader's thread, always while no voice plays the record (processing suspended, or the slot's
// voices stopped). Voices read payload, width table, header, positions and play range on the
// audio thread.
class SampleRecord
{
public:
    SampleRecord();
    ~SampleRecord();

    // Replaces the content with the audio of a local file (WAV, AIFF, FLAC, Ogg Vorbis, MP3, told
    // apart by content, never by name; see AudioImport), cut to its first 30 seconds. error: 0
    // fine, 1 nothing could read the source (result false; the record keeps name and path but no
    // audio), 2 cut to 30 seconds (result true), 3 refused because its audio would pass the budget
    // (result false, as for 1). Always ends: a decoder that hangs is stopped after at most
    // AudioImport::helperTimeoutMs. With assignNewId false the record takes `givenId` (a state
    // reloading its sources). A state load passes its limit: once it says stop, the source is not
    // read and the result is that of a file nothing could read (error 1).
    static constexpr int importUnreadable = 1;
    static constexpr int importShortened = 2;
    static constexpr int importOverBudget = 3;
    bool importFile (const juce::URL& source, int& error, bool assignNewId, int64_t givenId,
                     const StoreBudget& budget = {}, const LoadLimit* limit = nullptr);

    // The audio, rate and play range of decoded audio, encoded into the store; false (and no
    // audio) when it has no frames or cannot be encoded. Name, path and id stay. Throws
    // std::bad_alloc when memory runs out. Same threads as importFile.
    bool takeAudio (const AudioImport::Decoded& decoded);

    // The same from a source read a run at a time, never whole; the payload is made only when it
    // is at most maxPayloadBytes long. The encoder's status tells why there is no audio.
    SampleCodec::EncodeStatus takeAudio (AudioImport::Source& source, uint64_t maxPayloadBytes);

    // Frees the audio and the aux values; payloadBytes and frameCount become 0 with it, so a
    // released record written later does not promise bytes it lacks. Name, path, id, rate,
    // play range, positions and gain stay.
    void releaseData();

    // releaseData, then the strings too. The destructor's body.
    void reset();

    // Stream forms (little-endian). The reference names the sample and its source file but holds
    // no audio; the full record holds the audio but no source path. Readers trust nothing: counts
    // are bounded by the bytes left, a payload the stream cannot supply in full is refused (the
    // record ends without audio, result false), floats are sanitised and the play range is
    // clamped into the sample. Same threads as importFile. readWithAudio is false for a record
    // the writer could not have written: a payload the stream cannot supply or the codec refuses
    // (a take at a rate no import stores for it among them, see finishPayload), an aux count that
    // is negative or beyond the data, or a header with frames but no payload. A record without
    // audio keeps a rate above 0 and at most maxImportRate, and 44100 Hz in place of any other.
    // It takes no payload longer than maxPayloadBytes: one declared longer is skipped
    // unallocated, and the record ends without audio (result false). When that length was the
    // only reason (the record is otherwise sound and the stream holds every byte it declares), it
    // goes to beyondBudgetBytes, so a reader can tell audio it has no room for from a damaged
    // record; otherwise beyondBudgetBytes is 0.
    void writeReference (juce::OutputStream& out) const;
    void readReference (juce::InputStream& in);
    void writeWithAudio (juce::OutputStream& out) const;
    bool readWithAudio (juce::InputStream& in, uint64_t maxPayloadBytes = std::numeric_limits<uint64_t>::max(),
                        uint64_t* beyondBudgetBytes = nullptr);

    // startFrame and endFrame into 0..frameCount (only non-negative without audio, so that an
    // audio-less record keeps its stored range), then the positions re-seeked.
    void clampPlayRange();

    // The whole sample decoded forwards from frame 0, play range ignored; empty without audio.
    juce::AudioBuffer<float> toAudioBuffer() const;

    // A payload that passed the codec's checks, with its width table, and at least one frame.
    bool hasAudio() const noexcept { return payload != nullptr && widthTable != nullptr && header.frameCount > 0; }

    // A reader over this record's payload and width table, at frame 0.
    SampleCodecReader makeReader() const noexcept;

    // For readers of the stored forms, after they have read `header`: a zeroed payload of
    // header.payloadBytes (plus the decoder's padding) to read the bytes into. Null when the
    // header is unusable, promises more bytes than its frames could fill (a damaged header must
    // not make us allocate gigabytes) or the memory cannot be had: the caller then skips the
    // bytes, and finishPayload leaves the record without audio. Frees any earlier audio first.
    uint8_t* preparePayload();

    // Checks the header against the payload, builds the width table and seeks both positions.
    // A record whose header or payload fails the checks, whose sampleRate no import stores for
    // its frames (see importStoresRate), or whose audio is louder than its normalizeGain allows
    // (see largestValueFor), loses its audio (it counts as corrupt).
    bool finishPayload();

    // Whether an import stores a take of this many frames at this rate. Every import took rates
    // up to AudioImport::maxRate and cut its audio to AudioImport::maxSeconds at its rate. Since
    // import reads AIFF's extended float itself, it takes any rate from AudioImport::minRate,
    // whole or not; the first slot files were written by imports through the framework's
    // readers, which report whole rates from 1 Hz. Any other rate (NaN, infinite, zero or
    // negative, below 1000 Hz and not whole, too high, or too low for the take's frames) is
    // damage, which would play the take at a speed no file had, minutes long.
    static bool importStoresRate (double rate, uint32_t frames) noexcept;

    // The loudest value a take with this gain can hold: the gain was made from the take's own
    // peak, 1 / min (1, max (peak, 0.001)), so a gain above 1 allows no more than 1 / gain (with
    // the float rounding of the gain); any other gain allows twice full scale, as the encoder
    // keeps every take. A damaged gain, depth or width that would make the take louder than it
    // is breaks this.
    static double largestValueFor (float gain) noexcept;

    // Re-seeks startPosition and endPosition from startFrame and endFrame; zero without audio.
    // Whoever changes either frame calls it.
    void updatePositions();

    // The next id: the time in milliseconds, or one more than the last id when that is not
    // greater, so ids grow strictly within a run. Any thread.
    static int64_t newSampleId();

    // Sample rates above this are taken for a damaged file: the 30-second buffer would not fit.
    static constexpr double maxImportRate = 768000.0;

    SampleCodecPosition startPosition;  // derived from startFrame
    SampleCodecPosition endPosition;    // derived from endFrame
    double sampleRate = 0.0;
    juce::String name;                  // the source file's name with its extension
    juce::String sourcePath;            // full path of a local source file, else empty
    juce::Array<int32_t> auxValues;     // carried by the stored forms; nothing interprets it
    std::unique_ptr<uint8_t[]> widthTable;
    float normalizeGain = 1.0f;         // brings the peak to full scale; at most 1000, and binds the audio (see largestValueFor)
    int64_t id = 0;
    int32_t startFrame = 0;
    int32_t endFrame = 0;               // exclusive
    SampleCodecHeader header;
    std::unique_ptr<uint8_t[]> payload; // header.payloadBytes plus SampleCodec::payloadPadding

private:
    void dropAudio() noexcept;
    SampleCodec::EncodeStatus store (const SampleCodec::FrameSource& source, int channels, int frames,
                                     double rate, int bitsPerSample, uint64_t maxPayloadBytes);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleRecord)
};
