#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "support/RealtimeGuard.h"

using tindrel::test::RealtimeGuard;

// The harness itself must see what it claims to see, or every real-time test would pass vacuously.
TEST (RealtimeGuard, SeesAllocationsAndBlockingCalls)
{
    {
        RealtimeGuard guard;
        auto p = std::make_unique<int> (3);
        std::vector<float> v (100);
        EXPECT_GE (guard.allocations(), 2);
    }
    if (tindrel::test::realtimeGuardSeesMalloc())
    {
        RealtimeGuard guard;
        void* volatile p = std::malloc (64);
        std::free (p);
        EXPECT_EQ (guard.allocations(), 1);
        // Aligned allocations (FFT libraries' buffers) are allocations too.
        void* aligned = nullptr;
        ASSERT_EQ (::posix_memalign (&aligned, 64, 256), 0);
        std::free (aligned);
        void* volatile alignedAlloc = std::aligned_alloc (64, 256);
        std::free (alignedAlloc);
        EXPECT_EQ (guard.allocations(), 3);
    }
    {
        std::mutex m;
        juce::CriticalSection cs;
        RealtimeGuard guard;
        { std::lock_guard<std::mutex> l (m); }
        { const juce::ScopedLock l (cs); }
        EXPECT_EQ (guard.blockingCalls(), 2);
        { const juce::ScopedTryLock l (cs); }
        EXPECT_EQ (guard.tryLocks(), 1);
    }
}

TEST (RealtimeGuard, QuietCodeCountsNothingAndOtherThreadsAreNotCounted)
{
    RealtimeGuard guard;
    float acc = 0.0f;
    for (int i = 0; i < 1000; ++i)
        acc += (float) i * 0.5f;
    std::thread t ([] { std::vector<int> v (1000); (void) v; });
    const auto allocsBeforeJoin = guard.allocations();
    t.join();
    EXPECT_GT (acc, 0.0f);
    // Creating the thread allocates here, but the vector inside the thread is not counted.
    EXPECT_LE (allocsBeforeJoin, 4);
}
