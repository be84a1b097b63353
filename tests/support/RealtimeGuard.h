#pragma once

#include <cstddef>
#include <cstdint>

namespace tindrel::test
{
// Counts heap allocations and blocking lock/wait calls made by the current thread while a
// RealtimeGuard is alive. Wrap every call that runs on the audio thread in one and expect both
// counts to stay 0. Try-locks are counted separately: the few the design allows are visible.
//
// Allocations are caught through replaced global operator new/delete (and, outside the
// sanitizer build, malloc/calloc/realloc and the aligned allocators); locks through interposed pthread mutex, condition
// variable and semaphore calls.
class RealtimeGuard
{
public:
    RealtimeGuard();
    ~RealtimeGuard();

    int64_t allocations() const;
    int64_t blockingCalls() const;
    int64_t tryLocks() const;
    // The largest single operator new (plain, array or aligned) made while the guard was alive:
    // for readers that must not allocate what a damaged size asks for.
    std::size_t largestAllocation() const;

    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;

private:
    int64_t allocStart, blockStart, tryStart;
    std::size_t largestBefore;
    bool wasActive;
};

// While alive, every operator new on the thread that made it, or with a name on every thread of
// that name (the OS's name, at most 15 characters), throws std::bad_alloc: for the paths that
// must come through running out of memory. Containers built on malloc (JUCE's) are not affected.
//
// Given After { n }, the first n of the making thread's operator new calls still succeed and only
// the later ones throw: stepping n through 0, 1, 2, ... runs a path out of memory at each of its
// allocations in turn.
class FailingAllocations
{
public:
    struct After
    {
        int64_t allocations;
    };

    explicit FailingAllocations (const char* threadName = nullptr);
    explicit FailingAllocations (After allowed);
    ~FailingAllocations();

    FailingAllocations (const FailingAllocations&) = delete;
    FailingAllocations& operator= (const FailingAllocations&) = delete;
};

// Whether this build can see malloc calls (operator new is always seen).
bool realtimeGuardSeesMalloc();
}

#define EXPECT_REALTIME_SAFE(statement)                                           \
    do {                                                                          \
        ::tindrel::test::RealtimeGuard rtGuard_;                                  \
        statement;                                                                \
        EXPECT_EQ (rtGuard_.allocations(), 0) << "heap allocation in " #statement; \
        EXPECT_EQ (rtGuard_.blockingCalls(), 0) << "blocking call in " #statement; \
    } while (false)
