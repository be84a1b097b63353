#pragma once

#include <cstdint>

// Four ASCII characters, the first in the most significant byte ('eq01' = 0x65713031).
// 0 means no effect. States store it as a little-endian int32, so the characters appear
// reversed on disk.
using EffectTypeCode = uint32_t;

constexpr EffectTypeCode makeEffectTypeCode (const char (&chars)[5]) noexcept
{
    return ((EffectTypeCode) (uint8_t) chars[0] << 24) | ((EffectTypeCode) (uint8_t) chars[1] << 16)
         | ((EffectTypeCode) (uint8_t) chars[2] << 8) | (EffectTypeCode) (uint8_t) chars[3];
}

// Where an insert sits. The factory passes it to the effect, which may pick its defaults by it.
enum InsertLocation : int32_t
{
    insertOnChannel = 0,
    insertOnBus = 1,
    insertOnMain = 2
};
