#pragma once

#include <cstddef>

// Whether a processor state can be loaded whole, told from its bytes alone before a load changes
// anything: accepted, of a newer version than this plug-in writes, or damaged (or no state of
// this plug-in at all).
enum class StateVerdict { accepted, newer, damaged };
StateVerdict checkProcessorState (const void* data, size_t size) noexcept;
