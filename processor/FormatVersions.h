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

// readable: this version or an older one (0 too, which an empty stream reads as); newer: a later
// version of the format, which an update would read; foreign: no version at all.
enum class FormatVersionKind { readable, newer, foreign };

constexpr FormatVersionKind classifyFormatVersion (int32_t version, int32_t current) noexcept
{
    if (version < 0 || version > maxPlausibleFormatVersion)
        return FormatVersionKind::foreign;
    return version > current ? FormatVersionKind::newer : FormatVersionKind::readable;
}
