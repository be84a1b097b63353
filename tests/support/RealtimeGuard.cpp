/*
 * Replaces the global operator new and delete with malloc-backed versions that record calls and
 * sizes in per-thread counters, and forwards the interposer's reports of locks, waits and
 * try-locks to the same counters. The counters only rise while the thread's active flag is set; a
 * RealtimeGuard sets it, remembers the counts at its start and reports the differences.
 * FailingAllocations sets per-thread or shared flags that make operator new throw std::bad_alloc
 * before any memory is taken.
 */
#include "support/RealtimeGuard.h"
#include "support/RealtimeInterposer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>

namespace
{
// Per thread and never reset: each guard reads differences from its own starting snapshot instead
// of zeroing these.
thread_local bool active = false;
thread_local int64_t allocCount = 0;
thread_local int64_t blockCount = 0;
thread_local int64_t tryCount = 0;
thread_local std::size_t largestSize = 0;

inline void noteAlloc() noexcept
{
    if (active)
        ++allocCount;
}

inline void noteBlock() noexcept
{
    if (active)
        ++blockCount;
}

inline void noteTry() noexcept
{
    if (active)
        ++tryCount;
}

thread_local bool failHere = false;
thread_local int64_t allowedBeforeFailing = -1; // -1: no count
// Shared by every thread, unlike the flags above, so threads made elsewhere can be told by name to
// fail.
std::atomic<const char*> failingThreadName { nullptr };

// After { 2 } sets the countdown to 2: the first call leaves 1 and the second leaves 0, and both
// succeed; the third returns true. A value of -1 skips the countdown.
bool allocationMustFail() noexcept
{
    if (failHere)
        return true;
    if (allowedBeforeFailing == 0)
        return true;
    if (allowedBeforeFailing > 0)
        --allowedBeforeFailing;
    const char* name = failingThreadName.load();
    if (name == nullptr)
        return false;
    // Sixteen bytes hold the OS name's at most 15 characters plus the terminator; a failed name
    // lookup counts as no match.
    char current[16] = {};
    return pthread_getname_np (pthread_self(), current, sizeof (current)) == 0 && std::strcmp (current, name) == 0;
}

void noteSize (std::size_t size) noexcept
{
    if (active && size > largestSize)
        largestSize = size;
}

void* allocateOrThrow (std::size_t size)
{
    // Counted and sized before the failure check, so forced failures still show in a guard's
    // counts.
    noteAlloc();
    noteSize (size);
    if (allocationMustFail())
        throw std::bad_alloc();
    // malloc (0) may return null, which would be taken for running out of memory; asking for one
    // byte gives a distinct pointer.
    if (size == 0)
        size = 1;
    if (void* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    noteAlloc();
    noteSize (size);
    if (allocationMustFail())
        throw std::bad_alloc();
    // posix_memalign rejects alignments below sizeof (void*), so, for example, 4 becomes 8 on a
    // 64-bit build.
    auto a = static_cast<std::size_t> (align);
    if (a < sizeof (void*))
        a = sizeof (void*);
    void* p = nullptr;
    if (::posix_memalign (&p, a, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Every allocation above came from malloc or posix_memalign, and free releases both, so the sized
// and aligned forms need no extra work.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace tindrel::test
{
// The guard keeps to what it always counted; the host's probe looks at every kind.
void onRealtimeCall (RealtimeCall kind) noexcept
{
    // release, futexWait, staticInit, sleep and fileOpen reach no counter here.
    switch (kind)
    {
        case RealtimeCall::allocation: noteAlloc(); break;
        case RealtimeCall::lock:
        case RealtimeCall::wait:       noteBlock(); break;
        case RealtimeCall::tryLock:    noteTry(); break;
        default:                       break;
    }
}
}

namespace tindrel::test
{
RealtimeGuard::RealtimeGuard()
    : allocStart (allocCount), blockStart (blockCount), tryStart (tryCount), largestBefore (largestSize), wasActive (active)
{
    active = true;
    // Reset so largestAllocation reports only this guard's lifetime; the destructor merges the
    // earlier peak back for an enclosing guard.
    largestSize = 0;
}

RealtimeGuard::~RealtimeGuard()
{
    // Restoring instead of clearing keeps an outer guard counting after an inner one ends; the
    // inner guard's calls also count for the outer one.
    active = wasActive;
    largestSize = std::max (largestSize, largestBefore);
}

int64_t RealtimeGuard::allocations() const { return allocCount - allocStart; }
int64_t RealtimeGuard::blockingCalls() const { return blockCount - blockStart; }
int64_t RealtimeGuard::tryLocks() const { return tryCount - tryStart; }
std::size_t RealtimeGuard::largestAllocation() const { return largestSize; }

bool realtimeGuardSeesMalloc()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}
}

namespace tindrel::test
{
FailingAllocations::FailingAllocations (const char* threadName)
{
    // The name pointer is stored, not copied, so the string must outlive this object.
    if (threadName == nullptr)
        failHere = true;
    else
        failingThreadName.store (threadName);
}

FailingAllocations::FailingAllocations (After allowed)
{
    // A negative count is taken as 0, so the first operator new already throws.
    allowedBeforeFailing = allowed.allocations < 0 ? 0 : allowed.allocations;
}

FailingAllocations::~FailingAllocations()
{
    failHere = false;
    allowedBeforeFailing = -1;
    failingThreadName.store (nullptr);
}
}
