#pragma once

#include "support/RealtimeInterposer.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tindrel::host
{
struct CodeRange
{
    std::uintptr_t begin = 0, end = 0;   // [begin, end)
};

// Counts the interposed calls (support/RealtimeInterposer.h) that the thread which started the
// probe makes while a frame of one of the registered code ranges is on its stack, and keeps the
// first such stack of each kind. That thread plays the host's audio thread, the only one that
// runs the code under test; the others (the host's own, the plug-in's loaders) are left alone.
// Each call of the watched thread costs a stack walk, so the probe runs only around the code
// under test. The stacks are raw addresses, read after stop(): the
// probe itself never allocates, prints or symbolises.
namespace probe
{
constexpr int maxRanges = 16;
constexpr int maxFrames = 128;
// Counting stops there for each kind: past it a failing run only costs time.
constexpr std::int64_t countLimit = 10000;

// Outside a run. Returns false when the table is full.
bool addRange (CodeRange range) noexcept;
void clearRanges() noexcept;

// start zeroes the counts and the kept stacks and watches the calling thread.
void start() noexcept;
void stop() noexcept;

std::int64_t count (test::RealtimeCall kind) noexcept;

// The first stack of a counted call of that kind, innermost frame first; empty when none.
std::vector<std::uintptr_t> firstStack (test::RealtimeCall kind);

// Interrupts the calling thread about every millisecond of its CPU time (the kernel rounds up to
// its tick) while it lives, and counts the interruptions that found a registered range on the
// stack: proof that the code under test runs as a function of its own (and was not inlined into
// its caller), and that the probe can see it there.
class StackSampler
{
public:
    StackSampler();
    ~StackSampler();

    std::int64_t samples() const noexcept;
    std::int64_t hits() const noexcept;

    StackSampler (const StackSampler&) = delete;
    StackSampler& operator= (const StackSampler&) = delete;

private:
    void* timer = nullptr;
};
}

// The function symbols of a shared object that this process loaded, read from its file's full
// symbol table (the hidden functions of a plug-in appear only there), at their loaded addresses.
class LoadedModule
{
public:
    // Finds the object loaded from `file` (by device and inode, whatever path the loader used).
    explicit LoadedModule (const juce::File& file);

    bool isValid() const noexcept { return error.isEmpty(); }

    // The functions named `mangled`, and the parts the compiler split off them
    // (`mangled` + ".cold", ".part.N", ...).
    std::vector<CodeRange> functionRanges (const std::string& mangled) const;

    // "file+0xoffset function+0xoffset" for an address inside the object; empty outside it.
    std::string describe (std::uintptr_t address) const;

    juce::String error;

private:
    struct Symbol
    {
        std::uintptr_t begin, end;
        std::string name;
    };

    std::string fileName;
    std::uintptr_t bias = 0, lowest = 0, highest = 0;
    std::vector<Symbol> symbols;   // by address
};

// One line per frame: the description by the first module that knows the address, or the
// dynamic symbol the loader knows for it.
std::string describeStack (const std::vector<std::uintptr_t>& frames, const std::vector<const LoadedModule*>& modules);
}
