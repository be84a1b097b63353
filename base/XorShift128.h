#pragma once

#include <cstdint>

// Marsaglia's xorshift128. One instance, humanizeRandom, serves the whole process: the humanize
// spread of every note, the gain envelope's attack variation and the bitcrusher's noise all draw
// from it, so the sequence after loading the plug-in is always the same.
//
// Threads: audio threads of every instance share it without a lock. Concurrent draws may
// interleave or repeat, which only changes the random spread, never its range.
struct XorShift128
{
    uint32_t x = 123456789u;
    uint32_t y = 362436069u;
    uint32_t z = 521288629u;
    uint32_t w = 88675123u;

    uint32_t nextWord() noexcept
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // Advances once; the low 24 bits map onto [-1, 1].
    float nextBipolar() noexcept
    {
        return (float) (nextWord() & 0xFFFFFFu) * 2.0f / 16777215.0f - 1.0f;
    }
};

extern XorShift128 humanizeRandom;
