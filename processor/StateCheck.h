#pragma once

#include "processor/FormatVersions.h"

#include <cstddef>

// What a processor state (a host state or a preset's body) is, told from its bytes alone before
// a load empties, stops or suspends anything. accepted: the state loads (fewer than 4 bytes load
// as an empty host state; the loader refuses them as a preset); newer: a later version of the
// format, refused as such; damaged: not a state the plug-in could have written, or not one at
// all, refused whole.
enum class StateVerdict { accepted, newer, damaged };

// Walks the whole state once: the version word, then the slots, mixer and trigger blocks, each
// framed by its length and read to its end with the counts and lengths it declares. Whatever
// follows the trigger block (a host state's preset reference, and anything after it) is not
// looked at. Opens no file and allocates nothing; linear in the size. Any thread.
StateVerdict checkProcessorState (const void* data, size_t size) noexcept;
