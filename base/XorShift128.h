#pragma once

#include <atomic>
#include <cstdint>

// Marsaglia's xorshift128. One instance, humanizeRandom, serves the whole process: the humanize
// spread of every note, the gain envelope's attack variation and the bitcrusher's noise all draw
// from it, so the sequence after loading the plug-in is always the same.
//
// Threads: audio threads of every instance share it without a lock. Its four words are relaxed
// atomics, so draws from two instances at once are no data race; they may interleave or repeat,
// which only changes the random spread, never its range. Draws on one thread see exactly the
// sequence of the plain algorithm.
struct XorShift128
{
    static constexpr uint32_t seedX = 123456789u, seedY = 362436069u, seedZ = 521288629u, seedW = 88675123u;

    XorShift128() noexcept = default;
    XorShift128 (const XorShift128& other) noexcept { *this = other; }

    // Copies the state word by word (tests peek ahead on a copy).
    XorShift128& operator= (const XorShift128& other) noexcept
    {
        x.store (other.x.load (std::memory_order_relaxed), std::memory_order_relaxed);
        y.store (other.y.load (std::memory_order_relaxed), std::memory_order_relaxed);
        z.store (other.z.load (std::memory_order_relaxed), std::memory_order_relaxed);
        w.store (other.w.load (std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    bool operator== (const XorShift128& other) const noexcept
    {
        return x.load (std::memory_order_relaxed) == other.x.load (std::memory_order_relaxed)
            && y.load (std::memory_order_relaxed) == other.y.load (std::memory_order_relaxed)
            && z.load (std::memory_order_relaxed) == other.z.load (std::memory_order_relaxed)
            && w.load (std::memory_order_relaxed) == other.w.load (std::memory_order_relaxed);
    }

    uint32_t nextWord() noexcept
    {
        uint32_t x0 = x.load (std::memory_order_relaxed);
        uint32_t y0 = y.load (std::memory_order_relaxed);
        uint32_t z0 = z.load (std::memory_order_relaxed);
        uint32_t w0 = w.load (std::memory_order_relaxed);
        // All zero is the one state the algorithm never leaves. One thread never reaches it, but
        // words from interleaved draws could in principle combine to it.
        if ((x0 | y0 | z0 | w0) == 0)
        {
            x0 = seedX;
            y0 = seedY;
            z0 = seedZ;
            w0 = seedW;
        }

        const uint32_t t = x0 ^ (x0 << 11);
        const uint32_t next = w0 ^ (w0 >> 19) ^ t ^ (t >> 8);
        x.store (y0, std::memory_order_relaxed);
        y.store (z0, std::memory_order_relaxed);
        z.store (w0, std::memory_order_relaxed);
        w.store (next, std::memory_order_relaxed);
        return next;
    }

    // Advances once; the low 24 bits map onto [-1, 1].
    float nextBipolar() noexcept
    {
        return (float) (nextWord() & 0xFFFFFFu) * 2.0f / 16777215.0f - 1.0f;
    }

    std::atomic<uint32_t> x { seedX };
    std::atomic<uint32_t> y { seedY };
    std::atomic<uint32_t> z { seedZ };
    std::atomic<uint32_t> w { seedW };
};

extern XorShift128 humanizeRandom;
