#pragma once

#include <cstdint>

// The version words that open the plug-in's own formats. Neither format has a magic number, so
// the version word is also what tells a Tindrel file from any other: a real version counts up
// from 1 and will never come near maxPlausibleFormatVersion, while the first four bytes of text,
// audio or random data read as a huge or negative number.
constexpr int32_t processorStateVersion = 1;
constexpr int32_t slotFileVersion = 1;
// Each slot state in a processor state has its own version, which readers ignore.
constexpr int32_t slotStateVersion = 1;
constexpr int32_t maxPlausibleFormatVersion = 1000;

// readable: a version from `oldest` to `current`; newer: a later version of the format, which an
// update would read; foreign: no version this format ever had, so no file of it. A processor state
// takes 0 too, which an empty one reads as; every slot file ever written starts with 1, so one
// that starts with 0 (a zeroed file) is none. An empty slot file has no version word to classify:
// its reader calls it damaged.
enum class FormatVersionKind { readable, newer, foreign };

constexpr FormatVersionKind classifyFormatVersion (int32_t version, int32_t current, int32_t oldest = 0) noexcept
{
    if (version < oldest || version > maxPlausibleFormatVersion)
        return FormatVersionKind::foreign;
    return version > current ? FormatVersionKind::newer : FormatVersionKind::readable;
}

constexpr FormatVersionKind classifySlotFileVersion (int32_t version) noexcept
{
    return classifyFormatVersion (version, slotFileVersion, 1);
}
