#pragma once

namespace tindrel::test
{
// What an interposed C library or C++ runtime entry point does that the audio thread must not.
enum class RealtimeCall
{
    allocation,  // malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign, valloc
    release,     // free
    lock,        // pthread_mutex_lock and timedlock, pthread_rwlock_*lock
    tryLock,     // pthread_mutex_trylock, pthread_rwlock_try*lock
    wait,        // pthread_cond_*wait, sem_wait and its timed forms
    futexWait,   // syscall (SYS_futex) with a waiting operation
    staticInit,  // __cxa_guard_acquire: a function-local static built (and locked) on first use
    sleep,       // nanosleep, clock_nanosleep, usleep, sleep, sched_yield
    fileOpen,    // open, openat, fopen and their 64-bit forms
    numKinds
};

const char* realtimeCallName (RealtimeCall kind) noexcept;

// Each test binary that links RealtimeInterposer.cpp defines this once. The interposed functions
// call it on the calling thread before they do their work, from any thread and at any time,
// including inside the C library's own locks and before main: it must not allocate (except
// through the interposed functions, which call it again) and must guard itself against
// re-entry.
void onRealtimeCall (RealtimeCall kind) noexcept;
}
