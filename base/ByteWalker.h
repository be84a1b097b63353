#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A little-endian cursor over bytes that may come from anywhere, for checking a format's shape
// before anything is read into a model. Every step is held to the bytes that are left: the first
// one that cannot be made in full fails the walk, reads nothing, and every step after it does
// nothing and reads 0, so a loop over a damaged count ends as soon as it has run out of bytes.
// It copies nothing and allocates nothing. Any thread.
class ByteWalker
{
public:
    ByteWalker (const void* data, size_t length) noexcept
        : bytes (static_cast<const uint8_t*> (data)), size (data != nullptr ? length : 0)
    {
    }

    bool ok() const noexcept { return ! failed; }
    // The walk reached the last byte exactly: a block read to its end with nothing left over.
    bool atEnd() const noexcept { return ! failed && pos == size; }
    size_t remaining() const noexcept { return failed ? 0 : size - pos; }
    size_t position() const noexcept { return pos; }
    void fail() noexcept { failed = true; }

    int32_t int32() noexcept
    {
        uint8_t b[4] = {};
        take (b, sizeof (b));
        return (int32_t) ((uint32_t) b[0] | (uint32_t) b[1] << 8 | (uint32_t) b[2] << 16 | (uint32_t) b[3] << 24);
    }

    int64_t int64() noexcept
    {
        const auto low = (uint32_t) int32();
        const auto high = (uint32_t) int32();
        return (int64_t) ((uint64_t) high << 32 | low);
    }

    uint8_t byte() noexcept
    {
        uint8_t b = 0;
        take (&b, 1);
        return b;
    }

    // Steps over n bytes; fails when fewer are left.
    void skip (uint64_t n) noexcept
    {
        if (failed || n > size - pos)
            failed = true;
        else
            pos += (size_t) n;
    }

    // Steps over a text and its terminating zero byte; fails when no zero byte is left.
    void skipText() noexcept
    {
        if (failed)
            return;
        const auto* zero = static_cast<const uint8_t*> (std::memchr (bytes + pos, 0, size - pos));
        if (zero == nullptr)
            failed = true;
        else
            pos = (size_t) (zero - bytes) + 1;
    }

    // A count of elements that each take at least minBytes: negative, or more than the bytes
    // left could hold, fails the walk and gives 0.
    int32_t count (size_t minBytes) noexcept
    {
        const int32_t n = int32();
        if (failed || n < 0 || (minBytes > 0 && (uint64_t) n > (size - pos) / minBytes))
        {
            failed = true;
            return 0;
        }
        return n;
    }

    // A length word and that many bytes, which are stepped over: where they start, or null when
    // the length is negative or longer than what is left.
    const uint8_t* block (size_t& length) noexcept
    {
        const int32_t n = int32();
        length = 0;
        if (failed || n < 0 || (size_t) n > size - pos)
        {
            failed = true;
            return nullptr;
        }
        const auto* start = bytes + pos;
        length = (size_t) n;
        pos += length;
        return start;
    }

private:
    void take (uint8_t* dest, size_t n) noexcept
    {
        if (failed || n > size - pos)
        {
            failed = true;
            return;
        }
        std::memcpy (dest, bytes + pos, n);
        pos += n;
    }

    const uint8_t* bytes;
    size_t size;
    size_t pos = 0;
    bool failed = false;
};
