#include "processor/SampleCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
 #include <immintrin.h>
#endif

#if JUCE_BIG_ENDIAN
 #error "The codec header and payload words are read as little-endian memory"
#endif

namespace
{
constexpr int widthFieldBits = 5;

// The stream puts a field's first (most significant) bit in the lowest free bit of a byte. A
// 64-bit little-endian load with its bits reversed turns that into an ordinary big-endian bit
// string, from which any field of up to 57 bits is one shift and one mask away.
inline uint64_t reverseBits64 (uint64_t v) noexcept
{
    v = __builtin_bswap64 (v);
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 4) & 0x0f0f0f0f0f0f0f0full) | ((v & 0x0f0f0f0f0f0f0f0full) << 4);
    return v;
}

// n in 1..32. Reads the 8 bytes at the field's first byte: the payload's zero padding keeps that
// inside the allocation for any field that ends within payloadBytes.
inline uint32_t readField (const uint8_t* payload, int64_t bit, int n) noexcept
{
    uint64_t word;
    std::memcpy (&word, payload + (bit >> 3), sizeof (word));
    return (uint32_t) ((reverseBits64 (word) << (bit & 7)) >> (64 - n));
}

// The frame's place in its block.
inline uint32_t frameInBlock (int32_t frame, uint32_t blockFrames) noexcept
{
    // The encoder always writes 32; other stored sizes take the division.
    return blockFrames == 32 ? (uint32_t) frame & 31 : (uint32_t) frame % blockFrames;
}

inline bool isBlockStart (int32_t frame, uint32_t blockFrames) noexcept
{
    return frameInBlock (frame, blockFrames) == 0;
}

inline float decodeValue (uint32_t field, float scale) noexcept
{
    // 31 magnitude bits at most, so the signed value fits an int32; negated without a branch.
    const auto magnitude = (int32_t) (field >> 1);
    const auto negative = -(int32_t) (field & 1);
    return (float) ((magnitude ^ negative) - negative) / scale;
}

// Five bits in stream order (the first lowest) to the width they spell, most significant first.
struct ReversedWidths
{
    uint8_t values[32] = {};

    constexpr ReversedWidths()
    {
        for (int v = 0; v < 32; ++v)
            for (int b = 0; b < widthFieldBits; ++b)
                if ((v >> b) & 1)
                    values[v] |= (uint8_t) (1 << (widthFieldBits - 1 - b));
    }
};
constexpr ReversedWidths reversedWidths;

// Every block starts with these fields, so a short block-decoding call pays for them each time:
// a 16-bit load and a table lookup each, in place of a general field read.
inline void readWidths (SampleCodecReader& r) noexcept
{
    int64_t bit = r.bitPosition;
    for (int c = 0; c < r.header.channels; ++c, bit += widthFieldBits)
    {
        uint16_t pair;
        std::memcpy (&pair, r.payload + (bit >> 3), sizeof (pair));
        r.widths[c] = reversedWidths.values[(pair >> (bit & 7)) & 31];
    }
    r.bitPosition = bit;
}

inline int64_t bitsPerFrame (const SampleCodecReader& r) noexcept
{
    int64_t bits = 0;
    for (int c = 0; c < r.header.channels; ++c)
        bits += r.widths[c] + 1;
    return bits;
}

// Whether bits from .. to-1 of the stream are all zero, as the encoder leaves what follows the
// last frame.
bool onlyZeroBitsFrom (const uint8_t* payload, uint64_t from, uint64_t to) noexcept
{
    if (from >= to)
        return true;
    uint64_t byte = from / 8;
    // Bits fill each byte from its least significant bit up.
    if (from % 8 != 0 && (payload[byte++] >> (from % 8)) != 0)
        return false;
    const uint64_t endByte = to / 8;
    for (; byte < endByte; ++byte)
        if (payload[byte] != 0)
            return false;
    return true;
}

int widthOf (uint32_t magnitude) noexcept
{
    return magnitude == 0 ? 0 : 32 - __builtin_clz (magnitude);
}

int32_t quantise (float sample, double gain) noexcept
{
    // Decoders of damaged files deliver values of any size. Beyond maxSampleMagnitude the 24-bit
    // integers leave the range a float decodes exactly (and far beyond, what 31 magnitude bits and
    // the 5-bit width describe), so such values are clamped here, where the store is made.
    if (! (sample == sample))
        return 0;
    const double limited = std::clamp ((double) sample, -(double) SampleCodec::maxSampleMagnitude,
                                       (double) SampleCodec::maxSampleMagnitude);
    return (int32_t) (limited * gain);
}

// Writes fields most significant bit first into bytes that fill from their lowest bit up.
class BitWriter
{
public:
    explicit BitWriter (uint8_t* out) noexcept : dest (out) {}

    void put (uint32_t value, int n) noexcept
    {
        acc = (acc << n) | value;
        pending += n;
        while (pending >= 8)
        {
            pending -= 8;
            *dest++ = reverseByte ((uint8_t) (acc >> pending));
        }
    }

    void flush() noexcept
    {
        if (pending > 0)
            *dest++ = reverseByte ((uint8_t) (acc << (8 - pending)));
        pending = 0;
    }

private:
    static uint8_t reverseByte (uint8_t b) noexcept
    {
        b = (uint8_t) (((b >> 1) & 0x55) | ((b & 0x55) << 1));
        b = (uint8_t) (((b >> 2) & 0x33) | ((b & 0x33) << 2));
        return (uint8_t) ((b >> 4) | (b << 4));
    }

    uint8_t* dest;
    uint64_t acc = 0;
    int pending = 0;
};
}

//==============================================================================
bool SampleCodecHeader::isUsable() const noexcept
{
    return blockFrames > 0
        && channels >= 1 && channels <= SampleCodec::maxChannels
        && bitDepth >= 16 && bitDepth <= 24
        && frameCount <= (uint32_t) std::numeric_limits<int32_t>::max();
}

bool SampleCodecPosition::operator== (const SampleCodecPosition& other) const noexcept
{
    return bitPosition == other.bitPosition && framePosition == other.framePosition
        && std::memcmp (widths, other.widths, sizeof (widths)) == 0;
}

SampleCodecReader::SampleCodecReader (const SampleCodecHeader& h, const uint8_t* payloadData,
                                      const uint8_t* table) noexcept
    : header (h), payload (payloadData), widthTable (table)
{
    const int depth = std::clamp ((int) h.bitDepth, 16, 24);
    scale = (float) (1 << (depth - 1)) - 1.0f;
}

void SampleCodecReader::setPosition (const SampleCodecPosition& p) noexcept
{
    bitPosition = p.bitPosition;
    framePosition = p.framePosition;
    std::memcpy (widths, p.widths, sizeof (widths));
}

SampleCodecPosition SampleCodecReader::getPosition() const noexcept
{
    SampleCodecPosition p;
    p.bitPosition = bitPosition;
    p.framePosition = framePosition;
    std::memcpy (p.widths, widths, sizeof (widths));
    return p;
}

//==============================================================================
uint64_t SampleCodec::largestPayload (const SampleCodecHeader& h) noexcept
{
    if (! h.isUsable())
        return 0;
    const uint64_t blocks = ((uint64_t) h.frameCount + h.blockFrames - 1) / h.blockFrames;
    const uint64_t bitsPerBlock = (uint64_t) h.channels * (widthFieldBits + (uint64_t) h.blockFrames * 32);
    return (blocks * bitsPerBlock + 7) / 8;
}

std::unique_ptr<uint8_t[]> SampleCodec::allocatePayload (size_t bytes)
{
    if (bytes > std::numeric_limits<size_t>::max() - payloadPadding)
        return {};
    return std::unique_ptr<uint8_t[]> (new (std::nothrow) uint8_t[bytes + payloadPadding]());
}

std::unique_ptr<uint8_t[]> SampleCodec::encode (const juce::AudioBuffer<float>& audio, int bitDepth,
                                                SampleCodecHeader& header)
{
    EncodeStatus status;
    auto payload = encodeFrom (framesOf (audio), audio.getNumChannels(), audio.getNumSamples(), bitDepth, header,
                               std::numeric_limits<uint64_t>::max(), status);
    if (status == EncodeStatus::outOfMemory)
        throw std::bad_alloc();
    return payload != nullptr ? std::move (payload) : allocatePayload (0);
}

SampleCodec::FrameSource SampleCodec::framesOf (const juce::AudioBuffer<float>& audio)
{
    return [&audio] (int first, int count, float* const* dest)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
            std::memcpy (dest[c], audio.getReadPointer (c, first), sizeof (float) * (size_t) count);
        return true;
    };
}

std::unique_ptr<uint8_t[]> SampleCodec::encodeFrom (const FrameSource& source, int numChannels, int numFrames,
                                                    int bitDepth, SampleCodecHeader& header,
                                                    uint64_t maxPayloadBytes, EncodeStatus& status)
{
    bitDepth = std::clamp (bitDepth, 16, 24);
    header.payloadBytes = 0;
    header.frameCount = 0;
    header.blockFrames = (uint16_t) encoderBlockFrames;
    header.channels = (uint8_t) std::clamp (numChannels, 0, maxChannels);
    header.bitDepth = (uint8_t) bitDepth;

    status = EncodeStatus::invalid;
    if (numChannels < 1 || numChannels > maxChannels || numFrames <= 0)
        return {};

    const double gain = std::pow (2.0, bitDepth) * 0.5 - 1.0;
    const int numBlocks = (int) (((int64_t) numFrames + encoderBlockFrames - 1) / encoderBlockFrames);

    // The source is read twice, a run at a time, so that neither pass holds more than one run of
    // floats: the first pass finds the widths, which fix the payload length; the second writes.
    // A run is whole blocks, and no longer than the sound: a short hit takes no more memory than
    // its own frames.
    const int runFrames = (int) std::min<int64_t> (encoderBlockFrames * 1024, (int64_t) numBlocks * encoderBlockFrames);
    std::vector<float> runStorage ((size_t) runFrames * (size_t) numChannels);
    float* run[maxChannels] = {};
    for (int c = 0; c < numChannels; ++c)
        run[c] = runStorage.data() + (size_t) c * runFrames;

    // Calls visit (block index, its first frame in the run, its length) for every block, a run
    // read before its blocks; false when the source fails.
    const auto eachBlock = [&] (auto&& visit)
    {
        for (int first = 0; first < numFrames; first += runFrames)
        {
            const int count = std::min (runFrames, numFrames - first);
            if (! source (first, count, run))
            {
                status = EncodeStatus::sourceFailed;
                return false;
            }
            for (int b = 0; b < count; b += encoderBlockFrames)
                visit ((size_t) ((first + b) / encoderBlockFrames), b, std::min (encoderBlockFrames, count - b));
        }
        return true;
    };

    // Every block is counted as 32 frames.
    std::vector<uint8_t> blockWidths ((size_t) numBlocks * (size_t) numChannels);
    uint64_t countedBits = 0;
    const bool measured = eachBlock ([&] (size_t k, int b, int len)
    {
        countedBits += (uint64_t) widthFieldBits * (uint64_t) numChannels;
        for (int c = 0; c < numChannels; ++c)
        {
            uint32_t peak = 0;
            for (int i = 0; i < len; ++i)
                peak = std::max (peak, (uint32_t) std::abs ((int64_t) quantise (run[c][b + i], gain)));
            const int w = widthOf (peak);
            blockWidths[k * (size_t) numChannels + (size_t) c] = (uint8_t) w;
            countedBits += (uint64_t) encoderBlockFrames * (uint64_t) (w + 1);
        }
    });
    if (! measured)
        return {};

    const uint64_t payloadBytes = (countedBits + 7) / 8;
    if (payloadBytes > std::numeric_limits<uint32_t>::max())
        return {};
    if (payloadBytes > maxPayloadBytes)
    {
        status = EncodeStatus::overBudget;
        header.payloadBytes = (uint32_t) payloadBytes;
        return {};
    }

    auto payload = allocatePayload ((size_t) payloadBytes);
    if (payload == nullptr)
    {
        status = EncodeStatus::outOfMemory;
        return {};
    }

    // Only the frames the last block really has are written.
    BitWriter writer (payload.get());
    const bool written = eachBlock ([&] (size_t k, int b, int len)
    {
        const uint8_t* w = blockWidths.data() + k * (size_t) numChannels;
        for (int c = 0; c < numChannels; ++c)
            writer.put (w[c], widthFieldBits);
        for (int i = 0; i < len; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const int32_t x = quantise (run[c][b + i], gain);
                const auto magnitude = (uint32_t) std::abs ((int64_t) x);
                // Width and sign together are at most 32 bits.
                writer.put ((uint32_t) (((uint64_t) magnitude << 1) | (x < 0 ? 1u : 0u)), w[c] + 1);
            }
        }
    });
    if (! written)
        return {};
    writer.flush();

    header.payloadBytes = (uint32_t) payloadBytes;
    header.frameCount = (uint32_t) numFrames;
    status = EncodeStatus::done;
    return payload;
}

namespace
{
bool anyLouderThan (const SampleCodecReader& r, int count, int64_t stride, float threshold) noexcept;
}

std::unique_ptr<uint8_t[]> SampleCodec::buildWidthTable (SampleCodecReader& reader, double largestValue)
{
    const auto& h = reader.header;
    if (! h.isUsable() || h.frameCount == 0 || reader.payload == nullptr)
        return {};

    const int numChannels = h.channels;
    const uint64_t numBlocks = ((uint64_t) h.frameCount + h.blockFrames - 1) / h.blockFrames;
    const uint64_t availableBits = (uint64_t) h.payloadBytes * 8;
    const uint64_t widthBits = (uint64_t) widthFieldBits * (uint64_t) numChannels;

    // The encoder's length counts every block whole. Even all-zero widths cost the width fields
    // and one sign bit per value, so a header that promises more than its length can hold is
    // refused before the table (whose size follows from the header) is allocated.
    const uint64_t leastBits = numBlocks * (widthBits + (uint64_t) h.blockFrames * (uint64_t) numChannels);
    if (leastBits > availableBits)
        return {};

    std::unique_ptr<uint8_t[]> table (new (std::nothrow) uint8_t[numBlocks * (uint64_t) numChannels]);
    if (table == nullptr)
        return {};

    // The loudest magnitude a value may have (one step more than largestValue: the ceiling of a
    // width is one step above twice full scale). A width bounds the values it holds, so only
    // blocks with a width whose largest value passes it are read value by value.
    const double limited = std::min (largestValue, 2.0 * (double) maxSampleMagnitude);
    const double ceiling = limited >= 0.0 ? std::floor (limited * (double) reader.scale) + 1.0 : 0.0;
    const auto loudest = (uint32_t) ceiling;
    const auto passes = [loudest] (int width) { return ((1u << width) - 1u) > loudest; };
    // Decoded values are compared as floats: halfway to the next step, every value up to the
    // loudest magnitude stays below it whatever the division's rounding.
    const auto threshold = (float) (((double) loudest + 0.5) / (double) reader.scale);

    // A payload is taken only as the encoder writes it. One flipped bit in a width field shifts
    // every field after it, and the rest of the stream then reads as noise of any width, which
    // mostly still fits the length: a shifted stream almost never keeps every width within the
    // depth, ends at the encoder's exact length and leaves only zeros after its last frame.
    uint64_t countedBits = 0;
    reader.bitPosition = 0;
    reader.framePosition = 0;
    for (uint64_t k = 0; k < numBlocks; ++k)
    {
        if ((uint64_t) reader.bitPosition + widthBits > availableBits)
            return {};
        readWidths (reader);

        // The encoder keeps samples within twice full scale, so no width it writes passes the depth:
        // anything wider would play far beyond full scale.
        for (int c = 0; c < numChannels; ++c)
            if (reader.widths[c] > h.bitDepth)
                return {};

        const uint64_t first = k * h.blockFrames;
        const uint64_t len = std::min<uint64_t> (h.blockFrames, h.frameCount - first);
        const uint64_t frameBits = (uint64_t) bitsPerFrame (reader);
        const uint64_t end = (uint64_t) reader.bitPosition + len * frameBits;
        if (end > availableBits)
            return {};

        // A width that a flip elsewhere read out of step can fall back into step, and from there
        // the stream passes every rule above while a block or more decodes as noise: the values
        // are held to what the take's own level allows.
        bool mayPass = false;
        for (int c = 0; c < numChannels; ++c)
            mayPass = mayPass || passes (reader.widths[c]);
        if (mayPass && anyLouderThan (reader, (int) len, (int64_t) frameBits, threshold))
            return {};

        for (int c = 0; c < numChannels; ++c)
            table[k * (uint64_t) numChannels + (uint64_t) c] = (uint8_t) reader.widths[c];
        countedBits += widthBits + (uint64_t) h.blockFrames * frameBits;
        reader.bitPosition = (int64_t) end;
        reader.framePosition = (int32_t) (first + len);
    }

    if ((countedBits + 7) / 8 != h.payloadBytes || ! onlyZeroBitsFrom (reader.payload, (uint64_t) reader.bitPosition, availableBits))
        return {};

    reader.bitPosition = 0;
    reader.framePosition = 0;
    return table;
}

SampleCodecPosition SampleCodec::seek (SampleCodecReader& reader, int frame)
{
    const auto& h = reader.header;
    reader.bitPosition = 0;
    reader.framePosition = 0;
    if (h.frameCount == 0 || h.blockFrames == 0)
        return reader.getPosition();

    uint32_t n = (uint32_t) frame;
    if (n >= h.frameCount)
        n = h.frameCount - 1;

    const uint32_t wholeBlocks = n / h.blockFrames;
    for (uint32_t k = 0; k < wholeBlocks; ++k)
    {
        readWidths (reader);
        reader.bitPosition += bitsPerFrame (reader) * h.blockFrames;
        reader.framePosition += h.blockFrames;
    }

    const uint32_t rest = n % h.blockFrames;
    if (rest > 0)
    {
        readWidths (reader);
        reader.bitPosition += bitsPerFrame (reader) * rest;
        reader.framePosition += (int32_t) rest;
    }
    return reader.getPosition();
}

namespace
{
// Channel counts known at compile time let the common mono and stereo cases unroll.
template <int fixedChannels>
inline void decodeFrameForwards (SampleCodecReader& r, float* out, int numChannels) noexcept
{
    const int channels = fixedChannels > 0 ? fixedChannels : numChannels;
    int64_t bit = r.bitPosition;
    for (int c = 0; c < channels; ++c)
    {
        const int n = r.widths[c] + 1;
        out[c] = decodeValue (readField (r.payload, bit, n), r.scale);
        bit += n;
    }
    r.bitPosition = bit;
}

template <int fixedChannels>
inline void decodeFrameBackwards (SampleCodecReader& r, float* out, int numChannels) noexcept
{
    const int channels = fixedChannels > 0 ? fixedChannels : numChannels;
    int64_t bit = r.bitPosition;
    for (int c = channels; --c >= 0;)
    {
        const int n = r.widths[c] + 1;
        bit = std::max<int64_t> (0, bit - n);
        out[c] = decodeValue (readField (r.payload, bit, n), r.scale);
    }
    r.bitPosition = bit;
}
}

int SampleCodec::decodeNext (SampleCodecReader& r, float* out) noexcept
{
    const int numChannels = r.header.channels;
    if ((uint32_t) r.framePosition >= r.header.frameCount || r.payload == nullptr)
    {
        if (r.header.frameCount == 0 || r.payload == nullptr)
        {
            std::fill (out, out + numChannels, 0.0f);
            return 0;
        }
        r.framePosition = 0;
        r.bitPosition = 0;
    }

    if (isBlockStart (r.framePosition, r.header.blockFrames))
        readWidths (r);

    switch (numChannels)
    {
        case 1:  decodeFrameForwards<1> (r, out, 1); break;
        case 2:  decodeFrameForwards<2> (r, out, 2); break;
        default: decodeFrameForwards<0> (r, out, numChannels); break;
    }

    if ((uint32_t) ++r.framePosition >= r.header.frameCount)
    {
        r.framePosition = 0;
        r.bitPosition = 0;
    }
    return r.framePosition;
}

int SampleCodec::decodePrevious (SampleCodecReader& r, float* out) noexcept
{
    const int numChannels = r.header.channels;
    // Frame 0 has nothing before it: reading on would take the width fields for audio.
    if (r.framePosition <= 0 || (uint32_t) r.framePosition > r.header.frameCount
        || r.widthTable == nullptr || r.payload == nullptr)
    {
        std::fill (out, out + numChannels, 0.0f);
        r.framePosition = 0;
        r.bitPosition = 0;
        return 0;
    }

    if (isBlockStart (r.framePosition, r.header.blockFrames))
    {
        const int64_t k = r.framePosition / r.header.blockFrames - 1;
        const uint8_t* w = r.widthTable + k * numChannels;
        for (int c = 0; c < numChannels; ++c)
            r.widths[c] = w[c];
        r.bitPosition = std::max<int64_t> (0, r.bitPosition - (int64_t) widthFieldBits * numChannels);
    }

    switch (numChannels)
    {
        case 1:  decodeFrameBackwards<1> (r, out, 1); break;
        case 2:  decodeFrameBackwards<2> (r, out, 2); break;
        default: decodeFrameBackwards<0> (r, out, numChannels); break;
    }

    if (--r.framePosition <= 0)
    {
        r.framePosition = 0;
        r.bitPosition = 0;
    }
    return r.framePosition;
}

void SampleCodec::skipNext (SampleCodecReader& r, int64_t frames) noexcept
{
    const uint32_t count = r.header.frameCount;
    const uint32_t blockFrames = r.header.blockFrames;
    if (frames <= 0 || count == 0 || blockFrames == 0 || r.payload == nullptr)
        return;

    // The stream repeats every frameCount frames: whole rounds change nothing.
    int64_t n = frames % count;
    if ((uint32_t) r.framePosition >= count)
    {
        r.framePosition = 0;
        r.bitPosition = 0;
    }
    while (n > 0)
    {
        const uint32_t inBlock = (uint32_t) r.framePosition % blockFrames;
        if (inBlock == 0)
            readWidths (r);
        const int64_t step = std::min ({ n, (int64_t) (blockFrames - inBlock), (int64_t) count - r.framePosition });
        r.bitPosition += step * bitsPerFrame (r);
        r.framePosition += (int32_t) step;
        n -= step;
        if ((uint32_t) r.framePosition >= count)
        {
            r.framePosition = 0;
            r.bitPosition = 0;
        }
    }
}

void SampleCodec::skipPrevious (SampleCodecReader& r, int64_t frames) noexcept
{
    const uint32_t blockFrames = r.header.blockFrames;
    if (frames <= 0)
        return;
    if (r.framePosition <= 0 || (uint32_t) r.framePosition > r.header.frameCount || blockFrames == 0
        || r.widthTable == nullptr || r.payload == nullptr)
    {
        r.framePosition = 0;
        r.bitPosition = 0;
        return;
    }

    const int numChannels = r.header.channels;
    int64_t n = frames;
    while (n > 0 && r.framePosition > 0)
    {
        const uint32_t inBlock = (uint32_t) r.framePosition % blockFrames;
        if (inBlock == 0)
        {
            const int64_t block = (int64_t) ((uint32_t) r.framePosition / blockFrames) - 1;
            const uint8_t* w = r.widthTable + block * numChannels;
            for (int c = 0; c < numChannels; ++c)
                r.widths[c] = w[c];
            r.bitPosition = std::max<int64_t> (0, r.bitPosition - (int64_t) widthFieldBits * numChannels);
        }
        const int64_t step = std::min (n, (int64_t) (inBlock == 0 ? blockFrames : inBlock));
        r.bitPosition = std::max<int64_t> (0, r.bitPosition - step * bitsPerFrame (r));
        r.framePosition -= (int32_t) step;
        n -= step;
    }
    if (r.framePosition <= 0)
    {
        r.framePosition = 0;
        r.bitPosition = 0;
    }
}

//==============================================================================
// Block decoding. Inside a block every frame takes the same number of bits, so channel c's
// fields lie `stride` bits apart: a run of equally spaced fields of one width. A run is decoded
// straight from the payload into the output, without staging the raw bits.
namespace
{
// The reference form: one value at a time, exactly as the frame decoder computes it.
void decodeRunScalar (const uint8_t* payload, int64_t firstBit, int64_t stride, int n, int count,
                      float scale, float* out) noexcept
{
    int64_t bit = firstBit;
    for (int i = 0; i < count; ++i, bit += stride)
        out[i] = decodeValue (readField (payload, bit, n), scale);
}

#if defined(__GNUC__) && defined(__x86_64__)
 #define TINDREL_CODEC_AVX2 1

// Eight values per step. Eight fields of a run span exactly `stride` bytes, so from one step to
// the next every lane's byte offset and bit shift stay the same: they are worked out once per
// run and the step only moves the base pointer.
//
// Where four neighbouring fields lie within 16 bytes (a stride of up to 32 bits: mono, or
// quiet multichannel blocks) each half of the register is one unaligned load, and one byte
// shuffle moves every lane's four bytes into place, most significant first. Up to 96 bits, pairs
// of fields share a load: four loads and two shuffles. Wider strides (four or more loud
// channels) gather each lane's four bytes, which many processors do several times slower than
// the loads. The loads take 16 bytes, more than the payload's padding, so a step whose loads
// would pass its end gathers instead: gathering reads only the four bytes at each field.
//
// The bit reversal is then a nibble-table lookup per byte. After it a lane holds the stream
// bits from its field's byte on, the first in bit 31: one variable shift puts the field's first
// bit on top, one more takes the magnitude, and the sign bit shifted to the top picks the
// negation. The division stays a division, so every lane rounds exactly as the scalar form
// does. (Multiplying by the double reciprocal is exact for fields of up to 25 bits, but the
// conversions to and from double measured slower than the division; the float reciprocal with
// one fused correction, exact for every value at every depth, measured no faster.)
enum class Windows { one, two, none };

struct WideRun
{
    __m256i shifts;                // per lane, the bits before its field in its first byte
    __m256i offsets;               // per lane, its first byte's distance from the step's base
    __m256i shuffleFirst, shuffleSecond;
    int32_t first[2], second[2];   // byte offsets of the loads (low half, high half)
    int32_t reach;                 // bytes from the step's base that the loads touch
};

__attribute__ ((target ("avx2"), always_inline)) inline __m256i shuffleBytes (__m256i x, __m256i control) noexcept
{
    return _mm256_shuffle_epi8 (x, control);
}

// Little-endian 32-bit loads at each lane's byte, turned most significant byte first.
__attribute__ ((target ("avx2"), always_inline)) inline __m256i gatherLanes (const uint8_t* base, const WideRun& w) noexcept
{
    const __m256i byteSwap = _mm256_setr_epi8 (3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,
                                               3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    return _mm256_shuffle_epi8 (_mm256_i32gather_epi32 ((const int*) base, w.offsets, 1), byteSwap);
}

__attribute__ ((target ("avx2"), always_inline)) inline __m256i loadPair (const uint8_t* low, const uint8_t* high) noexcept
{
    return _mm256_inserti128_si256 (_mm256_castsi128_si256 (_mm_loadu_si128 ((const __m128i*) low)),
                                    _mm_loadu_si128 ((const __m128i*) high), 1);
}

template <Windows windows>
__attribute__ ((target ("avx2"), always_inline)) inline int decodeWideSteps (const uint8_t* base, const uint8_t* readLimit,
                                                                             int64_t stride, int n, int count, float scale,
                                                                             const WideRun& w, float* out) noexcept
{
    const __m256i lowToHigh = _mm256_setr_epi8 (0x00, (char) 0x80, 0x40, (char) 0xc0, 0x20, (char) 0xa0, 0x60, (char) 0xe0,
                                                0x10, (char) 0x90, 0x50, (char) 0xd0, 0x30, (char) 0xb0, 0x70, (char) 0xf0,
                                                0x00, (char) 0x80, 0x40, (char) 0xc0, 0x20, (char) 0xa0, 0x60, (char) 0xe0,
                                                0x10, (char) 0x90, 0x50, (char) 0xd0, 0x30, (char) 0xb0, 0x70, (char) 0xf0);
    const __m256i highToLow = _mm256_setr_epi8 (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15,
                                                0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15);
    const __m256i nibble = _mm256_set1_epi8 (0x0f);
    const __m256i one = _mm256_set1_epi32 (1);
    const __m128i toMagnitude = _mm_cvtsi32_si128 (33 - n);
    const __m128i toSign = _mm_cvtsi32_si128 (n - 1);
    const __m256 divisor = _mm256_set1_ps (scale);

    int i = 0;
    for (; i + 8 <= count; i += 8, base += stride)
    {
        __m256i x;
        if (windows != Windows::none && readLimit - base >= w.reach)
        {
            x = shuffleBytes (loadPair (base + w.first[0], base + w.first[1]), w.shuffleFirst);
            if (windows == Windows::two)
                x = _mm256_or_si256 (x, shuffleBytes (loadPair (base + w.second[0], base + w.second[1]), w.shuffleSecond));
        }
        else
        {
            x = gatherLanes (base, w);
        }
        x = _mm256_or_si256 (_mm256_shuffle_epi8 (lowToHigh, _mm256_and_si256 (x, nibble)),
                             _mm256_shuffle_epi8 (highToLow, _mm256_and_si256 (_mm256_srli_epi16 (x, 4), nibble)));
        x = _mm256_sllv_epi32 (x, w.shifts);
        const __m256i magnitude = _mm256_srl_epi32 (x, toMagnitude);
        const __m256i negate = _mm256_or_si256 (_mm256_sll_epi32 (x, toSign), one);
        const __m256i value = _mm256_sign_epi32 (magnitude, negate);
        _mm256_storeu_ps (out + i, _mm256_div_ps (_mm256_cvtepi32_ps (value), divisor));
    }
    return i;
}

// count values of n bits, `stride` bits apart (negative: backwards), the first at firstBit.
// Loads stay below readLimit, the end of the payload's padding. laneSteps holds lane * stride.
__attribute__ ((target ("avx2"), always_inline)) inline void decodeRunWide (const uint8_t* payload, const uint8_t* readLimit,
                                                                            int64_t firstBit, int64_t stride, __m256i laneSteps,
                                                                            int n, int count, float scale, float* out) noexcept
{
    int done = 0;
    // Fields of more than 25 bits (only in damaged payloads) would not fit a lane's 32 bits
    // after their byte's first bits.
    if (count >= 8 && n <= 25)
    {
        // The step's base is the byte of its lowest field: lane 0's going forwards, lane 7's
        // going backwards.
        const int64_t lowBit = stride > 0 ? firstBit : firstBit + 7 * stride;
        const uint8_t* base = payload + (lowBit >> 3);
        const auto step = (int32_t) stride;
        const auto first = (int32_t) (lowBit & 7) + (stride > 0 ? 0 : -7 * step);
        const __m256i bits = _mm256_add_epi32 (_mm256_set1_epi32 (first), laneSteps);

        WideRun w;
        w.shifts = _mm256_and_si256 (bits, _mm256_set1_epi32 (7));
        w.offsets = _mm256_srli_epi32 (bits, 3);

        // Each load starts at the lowest byte of the lanes it serves: the first lane of its
        // group going forwards, the last going backwards.
        const int span = stride > 0 ? step : -step;
        const int lanesPerWindow = span <= 32 ? 4 : 2;
        const int lowest = stride > 0 ? 0 : lanesPerWindow - 1;
        const auto byteOf = [first, step] (int lane) { return (first + lane * step) >> 3; };
        const __m256i toLowest = lanesPerWindow == 4 ? _mm256_setr_epi32 (0, 0, 0, 0, 4, 4, 4, 4)
                                                     : _mm256_setr_epi32 (0, 0, 2, 2, 4, 4, 6, 6);
        const __m256i windowStart = _mm256_permutevar8x32_epi32 (w.offsets,
                                                                 _mm256_add_epi32 (toLowest, _mm256_set1_epi32 (lowest)));
        // Byte k of a lane comes from the window's byte (offset - window start) + 3 - k.
        const __m256i control = _mm256_add_epi8 (_mm256_shuffle_epi8 (_mm256_sub_epi32 (w.offsets, windowStart),
                                                                      _mm256_setr_epi8 (0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12,
                                                                                        0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12)),
                                                 _mm256_set1_epi32 (0x00010203));
        w.first[0] = byteOf (lowest);
        w.first[1] = byteOf (4 + lowest);
        if (span <= 32)
        {
            w.shuffleFirst = control;
            w.reach = std::max (w.first[0], w.first[1]) + 16;
            done = decodeWideSteps<Windows::one> (base, readLimit, stride, n, count, scale, w, out);
        }
        else if (span <= 96)
        {
            // Lanes 0-1 and 4-5 from the first pair of loads, 2-3 and 6-7 from the second; a
            // control byte with its top bit set gives zero.
            const __m256i fromFirst = _mm256_setr_epi32 (0, 0, -1, -1, 0, 0, -1, -1);
            w.shuffleFirst = _mm256_or_si256 (control, fromFirst);
            w.shuffleSecond = _mm256_or_si256 (control, _mm256_xor_si256 (fromFirst, _mm256_set1_epi32 (-1)));
            w.second[0] = byteOf (2 + lowest);
            w.second[1] = byteOf (6 + lowest);
            w.reach = std::max ({ w.first[0], w.first[1], w.second[0], w.second[1] }) + 16;
            done = decodeWideSteps<Windows::two> (base, readLimit, stride, n, count, scale, w, out);
        }
        else
        {
            done = decodeWideSteps<Windows::none> (base, readLimit, stride, n, count, scale, w, out);
        }
    }
    decodeRunScalar (payload, firstBit + done * stride, stride, n, count - done, scale, out + done);
}

// The first `channels` channels of `count` frames, `stride` bits apart (negative: backwards),
// the frame's fields in channel order from firstBit on. One call per block keeps the choice of
// form and the per-run constants out of the channel loop.
__attribute__ ((target ("avx2"))) void decodeRunsAvx2 (const uint8_t* payload, const uint8_t* readLimit, const int32_t* widths,
                                                       int channels, int64_t firstBit, int64_t stride, int count, float scale,
                                                       float* const* out) noexcept
{
    const __m256i laneSteps = _mm256_mullo_epi32 (_mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32 ((int32_t) stride));
    int64_t bit = firstBit;
    for (int c = 0; c < channels; ++c)
    {
        const int n = widths[c] + 1;
        decodeRunWide (payload, readLimit, bit, stride, laneSteps, n, count, scale, out[c]);
        bit += n;
    }
    // The scalar code after a 256-bit section would otherwise pay for dirty upper halves in
    // every SSE instruction that follows, in the voice's whole per-sample loop.
    _mm256_zeroupper();
}

bool codecProcessorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

bool codecUsesAvx2 = codecProcessorHasAvx2();
#else
 #define TINDREL_CODEC_AVX2 0
#endif

// The first `channels` channels of `count` frames, `stride` bits apart (negative: backwards),
// the frame's fields in channel order from firstBit on.
inline void decodeRuns (const SampleCodecReader& r, int64_t firstBit, int64_t stride, int count, int channels,
                        float* const* out) noexcept
{
#if TINDREL_CODEC_AVX2
    // Fewer frames than lanes are decoded one by one either way: the wide form's setup and its
    // call would only add to a short call's cost.
    if (codecUsesAvx2 && count >= 8)
    {
        const uint8_t* readLimit = r.payload + r.header.payloadBytes + SampleCodec::payloadPadding;
        decodeRunsAvx2 (r.payload, readLimit, r.widths, channels, firstBit, stride, count, r.scale, out);
        return;
    }
#endif
    int64_t bit = firstBit;
    for (int c = 0; c < channels; ++c)
    {
        const int n = r.widths[c] + 1;
        decodeRunScalar (r.payload, bit, stride, n, count, r.scale, out[c]);
        bit += n;
    }
}

// Whether any value of the `count` frames from the reader's position (fields in the widths it
// holds, frames `stride` bits apart) decodes to a magnitude above `threshold`. Decoded as voices
// decode, up to 32 frames at a time.
bool anyLouderThan (const SampleCodecReader& r, int count, int64_t stride, float threshold) noexcept
{
    constexpr int run = 32;
    const int channels = r.header.channels;
    float values[SampleCodec::maxChannels][run];
    float* out[SampleCodec::maxChannels];
    for (int c = 0; c < channels; ++c)
        out[c] = values[c];
    for (int done = 0; done < count; done += run)
    {
        const int n = std::min (run, count - done);
        decodeRuns (r, r.bitPosition + done * stride, stride, n, channels, out);
        float loudest = 0.0f;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                loudest = std::max (loudest, std::abs (values[c][i]));
        if (loudest > threshold)
            return true;
    }
    return false;
}

int fillSilence (const SampleCodecReader& r, float* const* out, int numOut, int frames) noexcept
{
    const int channels = std::min (numOut, (int) r.header.channels);
    for (int c = 0; c < channels; ++c)
        std::fill (out[c], out[c] + frames, 0.0f);
    return frames;
}
}

int SampleCodec::decodeBlockNext (SampleCodecReader& r, float* const* out, int numOut, int maxFrames) noexcept
{
    if (maxFrames <= 0)
        return 0;
    if (r.header.frameCount == 0 || r.payload == nullptr)
        return fillSilence (r, out, numOut, maxFrames);

    if ((uint32_t) r.framePosition >= r.header.frameCount)
    {
        r.framePosition = 0;
        r.bitPosition = 0;
    }
    if (isBlockStart (r.framePosition, r.header.blockFrames))
        readWidths (r);

    const uint32_t blockFrames = r.header.blockFrames;
    const uint32_t inBlock = frameInBlock (r.framePosition, blockFrames);
    const int count = (int) std::min<uint32_t> ({ (uint32_t) maxFrames, blockFrames - inBlock,
                                                  r.header.frameCount - (uint32_t) r.framePosition });
    const int64_t stride = bitsPerFrame (r);
    decodeRuns (r, r.bitPosition, stride, count, std::min (numOut, (int) r.header.channels), out);

    r.bitPosition += stride * count;
    r.framePosition += count;
    if ((uint32_t) r.framePosition >= r.header.frameCount)
    {
        r.framePosition = 0;
        r.bitPosition = 0;
    }
    return count;
}

int SampleCodec::decodeBlockPrevious (SampleCodecReader& r, float* const* out, int numOut, int maxFrames) noexcept
{
    if (maxFrames <= 0)
        return 0;
    if (r.framePosition <= 0 || (uint32_t) r.framePosition > r.header.frameCount
        || r.widthTable == nullptr || r.payload == nullptr)
    {
        r.framePosition = 0;
        r.bitPosition = 0;
        return fillSilence (r, out, numOut, maxFrames);
    }

    const int numChannels = r.header.channels;
    const uint32_t blockFrames = r.header.blockFrames;
    if (isBlockStart (r.framePosition, blockFrames))
    {
        const int64_t k = (int64_t) ((uint32_t) r.framePosition / blockFrames) - 1;
        const uint8_t* w = r.widthTable + k * numChannels;
        for (int c = 0; c < numChannels; ++c)
            r.widths[c] = w[c];
        r.bitPosition = std::max<int64_t> (0, r.bitPosition - (int64_t) widthFieldBits * numChannels);
    }

    const uint32_t inBlock = frameInBlock (r.framePosition, blockFrames);
    const int count = (int) std::min<uint32_t> ((uint32_t) maxFrames, inBlock == 0 ? blockFrames : inBlock);
    const int64_t stride = bitsPerFrame (r);

    // Only a position that did not come from this payload stands too close to its start; the
    // frame decoder's clamping defines what that gives.
    const int channels = std::min (numOut, numChannels);
    if (r.bitPosition < stride * count)
    {
        float frame[maxChannels];
        for (int i = 0; i < count; ++i)
        {
            decodeFrameBackwards<0> (r, frame, numChannels);
            for (int c = 0; c < channels; ++c)
                out[c][i] = frame[c];
        }
    }
    else
    {
        decodeRuns (r, r.bitPosition - stride, -stride, count, channels, out);
        r.bitPosition -= stride * count;
    }

    r.framePosition -= count;
    if (r.framePosition <= 0)
    {
        r.framePosition = 0;
        r.bitPosition = 0;
    }
    return count;
}

bool SampleCodec::useWideLanes (bool wide) noexcept
{
#if TINDREL_CODEC_AVX2
    const bool before = codecUsesAvx2;
    codecUsesAvx2 = wide && codecProcessorHasAvx2();
    return before;
#else
    (void) wide;
    return false;
#endif
}
