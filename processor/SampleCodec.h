#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

// The compact form every sample is held in: audio quantised to 16..24-bit integers and
// bit-packed in blocks of 32 frames, each block and channel using only the bits its loudest value
// needs. Voices decode it live, one frame at a time, forwards or backwards, so no decoded copy of
// a sample is ever held for playback. Header and payload are stored byte for byte in slot files.
//
// Payload bit stream: bit p is bit (p mod 8) of byte p / 8; multi-bit fields are written most
// significant bit first. Per block: a 5-bit width per channel, then for every frame and channel
// `width` magnitude bits and one sign bit (1 = negative). No filler between blocks.

// 16 bytes, little-endian, stored raw in front of every payload.
struct SampleCodecHeader
{
    // The four-character code 'vqmv' (bytes "vmqv" on disk). Written by the sample record; the
    // codec neither writes nor checks it.
    static constexpr uint32_t recordTag = 0x76716d76u;

    uint32_t tag = 0;
    uint32_t payloadBytes = 0;
    uint32_t frameCount = 0;
    uint16_t blockFrames = 0;
    uint8_t channels = 0;
    uint8_t bitDepth = 0;

    // The fields that can be checked without the payload: block size, channel count, depth and a
    // frame count that a reader position can hold. The payload itself, and the header's length
    // against it, are checked by SampleCodec::buildWidthTable.
    bool isUsable() const noexcept;
};
static_assert (sizeof (SampleCodecHeader) == 16, "the header is stored raw");

// A saved reader position: where a voice starts without decoding from the beginning.
struct SampleCodecPosition
{
    int64_t bitPosition = 0;
    int32_t framePosition = 0;
    int32_t widths[32] = {};

    bool operator== (const SampleCodecPosition& other) const noexcept;
};

// Decoding state over one payload. Owns neither the payload nor the width table. Cheap to copy:
// each voice owns one, and short-lived ones are made on the stack.
struct SampleCodecReader
{
    int32_t framePosition = 0;        // index of the next frame to decode forwards
    SampleCodecHeader header;
    int32_t widths[32] = {};          // the current block's width per channel
    float scale = 1.0f;
    const uint8_t* payload = nullptr; // needs SampleCodec::payloadPadding zero bytes at its end
    int64_t bitPosition = 0;          // index of the next bit
    const uint8_t* widthTable = nullptr; // needed only for decoding backwards

    SampleCodecReader() = default;
    SampleCodecReader (const SampleCodecHeader& h, const uint8_t* payloadData,
                       const uint8_t* table = nullptr) noexcept;

    void setPosition (const SampleCodecPosition& p) noexcept;
    SampleCodecPosition getPosition() const noexcept;
};

namespace SampleCodec
{
constexpr int maxChannels = 32;
constexpr int encoderBlockFrames = 32;

// Zero bytes every payload carries beyond payloadBytes, so that the decoder can always load a
// whole 64-bit word at the byte of the field it reads. Not part of the stored form.
constexpr size_t payloadPadding = 8;

// The largest sample magnitude the store keeps: twice full scale, so float files a little over
// full scale keep their values, while at 24 bits every quantised value still decodes exactly.
// encode clamps larger values to it.
constexpr float maxSampleMagnitude = 2.0f;

// The most bytes a payload with this header's frames, channels and block size can take: every
// value at the widest width, every block counted whole. 0 for an unusable header.
uint64_t largestPayload (const SampleCodecHeader& header) noexcept;

// A zeroed payload of `bytes` plus the padding; null when the memory cannot be had.
std::unique_ptr<uint8_t[]> allocatePayload (size_t bytes);

// Quantises and packs the buffer. Fills payloadBytes, frameCount, blockFrames, channels and
// bitDepth (clamped to 16..24) of the header and leaves the tag alone. NaN encodes as 0; samples
// beyond +-maxSampleMagnitude (infinities too) are clamped to it. A buffer without channels, with
// more than 32, or too large for the header's 32-bit length gives an empty payload (frameCount 0).
// Message thread or loader thread: allocates.
std::unique_ptr<uint8_t[]> encode (const juce::AudioBuffer<float>& audio, int bitDepth,
                                   SampleCodecHeader& header);

// Gives frames first .. first+count-1 of every channel into dest[c][0..count); false when they
// cannot be had. Asked for each run of frames twice, in order, with count at most 32768.
using FrameSource = std::function<bool (int first, int count, float* const* dest)>;

// The frames of a buffer that outlives the source.
FrameSource framesOf (const juce::AudioBuffer<float>& audio);

enum class EncodeStatus { done, invalid, overBudget, sourceFailed, outOfMemory };

// encode without the whole audio in memory: the source is read twice, a run at a time, and the
// payload is allocated once, at its exact length, between the passes. A payload longer than
// maxPayloadBytes is never allocated: the result is null with status overBudget and the length
// it would have had in header.payloadBytes (frameCount 0). Null too, with frameCount 0, for
// channel and frame counts encode refuses (invalid), a source that fails (sourceFailed) and
// memory that cannot be had (outOfMemory). Message thread or loader thread.
std::unique_ptr<uint8_t[]> encodeFrom (const FrameSource& source, int numChannels, int numFrames, int bitDepth,
                                       SampleCodecHeader& header, uint64_t maxPayloadBytes, EncodeStatus& status);

// Walks the payload block by block and returns one width byte per block and channel (entry
// k * channels + c). Returns null for a payload that is not exactly what the encoder writes, which
// must not be decoded: an unusable header, a width above the depth (the encoder's samples stay
// within twice full scale), a length other than the bits of every block counted whole, rounded up
// to bytes, or a bit set after the last frame. With frameCount 0 the result is null too.
// Null as well for a value that decodes louder than largestValue by more than one step of the
// depth (the default admits every width up to the depth). Reads each block's width fields, and
// the values only of blocks whose width could hold a louder one, so it costs far less than
// decoding. Expects a reader at its initial state and moves it.
std::unique_ptr<uint8_t[]> buildWidthTable (SampleCodecReader& reader, double largestValue = maxSampleMagnitude);

// The position of `frame` (clamped to the last frame) and leaves the reader there. At a block
// boundary the position points at the block's width fields. Needs a payload that
// buildWidthTable accepted. Allocates nothing.
SampleCodecPosition seek (SampleCodecReader& reader, int frame);

// Audio thread. Decodes the frame at framePosition into out[channels] and advances; past the last
// frame it wraps to frame 0. Returns the new framePosition (0 after wrapping). A header with no
// frames, or a reader without a payload, outputs silence. The payload must have passed
// buildWidthTable and the position must come from this payload. Allocates nothing.
int decodeNext (SampleCodecReader& reader, float* out) noexcept;

// Audio thread. Moves the reader as `frames` calls of decodeNext would (wrapping past the last
// frame), without decoding the values: one step per block crossed. Allocates nothing.
void skipNext (SampleCodecReader& reader, int64_t frames) noexcept;

// Audio thread. Moves the reader as `frames` calls of decodePrevious would (stopping at frame 0),
// without decoding the values: one step per block crossed. Allocates nothing.
void skipPrevious (SampleCodecReader& reader, int64_t frames) noexcept;

// Audio thread. Decodes the frame before framePosition into out[channels] and moves back onto it.
// Returns the new framePosition (0 at the start). At a block boundary the reader must stand just
// past the block's width fields: a position from seek at a boundary other than 0 needs
// 5 * channels added to its bitPosition first. Called at frame 0 or without a width table it
// outputs silence and stays at 0. Allocates nothing.
int decodePrevious (SampleCodecReader& reader, float* out) noexcept;

// Audio thread. Decodes forwards as `count` calls of decodeNext would, where count is at most
// maxFrames and stops at the end of the current block and at the last frame: frame i of the
// run goes to out[c][i] for the first min(numOut, channels) channels (the others are stepped
// over). Returns count, which is at least 1 when maxFrames is: where decodeNext would give
// silence, maxFrames silent frames. The widths are fixed inside a block, so each channel is one
// run of equally spaced fields. Allocates nothing.
int decodeBlockNext (SampleCodecReader& reader, float* const* out, int numOut, int maxFrames) noexcept;

// Audio thread. The same backwards: decodes as `count` calls of decodePrevious would, stopping
// at the start of the current block; out[c][0] is the frame just before the reader's position,
// out[c][1] the one before that, and so on.
int decodeBlockPrevious (SampleCodecReader& reader, float* const* out, int numOut, int maxFrames) noexcept;

// Whether block decoding uses the processor's 8-lane instructions where it has them; returns
// the previous setting. The results are the same either way; for tests and benchmarks, which
// compare both forms. Not while audio runs.
bool useWideLanes (bool wide) noexcept;
}
