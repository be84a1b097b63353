// The C library and C++ runtime entry points that the audio thread must not reach, defined in the
// test executable so that they stand in front of the real ones for every caller in the process:
// the executable's own code, the C++ runtime (operator new calls malloc through the global
// scope) and libraries loaded later with dlopen, such as a plug-in under test. Each tells the
// binary's onRealtimeCall what it is about to do, then does it.

// The fortified headers would turn these definitions into inline wrappers.
#undef _FORTIFY_SOURCE

#include "support/RealtimeInterposer.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace
{
using tindrel::test::RealtimeCall;
using tindrel::test::onRealtimeCall;

// The next definition of a symbol, looked up once. No function-local static: its guard would
// call __cxa_guard_acquire, which is itself interposed here. Two threads racing on the first
// call both store the same pointer.
template <typename Fn>
Fn next (std::atomic<void*>& cache, const char* name) noexcept
{
    void* p = cache.load (std::memory_order_acquire);
    if (p == nullptr)
    {
        p = ::dlsym (RTLD_NEXT, name);
        cache.store (p, std::memory_order_release);
    }
    return reinterpret_cast<Fn> (p);
}

// Every function looked up that way, resolved at start-up so that no first use (inside
// code under test) pays for the lookup's own allocations.
#define TINDREL_FORWARDED(X) \
    X (pthread_mutex_lock) \
    X (pthread_mutex_timedlock) \
    X (pthread_mutex_trylock) \
    X (pthread_rwlock_rdlock) \
    X (pthread_rwlock_wrlock) \
    X (pthread_rwlock_timedrdlock) \
    X (pthread_rwlock_timedwrlock) \
    X (pthread_rwlock_tryrdlock) \
    X (pthread_rwlock_trywrlock) \
    X (pthread_cond_wait) \
    X (pthread_cond_timedwait) \
    X (pthread_cond_clockwait) \
    X (sem_wait) \
    X (sem_timedwait) \
    X (sem_clockwait) \
    X (syscall) \
    X (__cxa_guard_acquire) \
    X (nanosleep) \
    X (clock_nanosleep) \
    X (usleep) \
    X (sleep) \
    X (sched_yield) \
    X (fopen) \
    X (fopen64) \
    X (open) \
    X (open64) \
    X (openat) \
    X (openat64) \
    X (__open_2) \
    X (__open64_2) \
    X (__openat_2) \
    X (__openat64_2)

#define TINDREL_CACHE(name) std::atomic<void*> next_##name { nullptr };
TINDREL_FORWARDED (TINDREL_CACHE)

#define TINDREL_NEXT(type, name) next<type> (next_##name, #name)

__attribute__ ((constructor)) void resolveForwardedFunctions()
{
#define TINDREL_RESOLVE(name) next<void*> (next_##name, #name);
    TINDREL_FORWARDED (TINDREL_RESOLVE)
}

// One interposed function: tell onRealtimeCall what it is about to do, then do it.
#define TINDREL_INTERPOSE(result, name, kind, params, args) \
    extern "C" result name params                             \
    {                                                         \
        onRealtimeCall (RealtimeCall::kind);                  \
        return TINDREL_NEXT (result (*) params, name) args;   \
    }

bool isFutexWait (int op) noexcept
{
    switch (op & FUTEX_CMD_MASK)
    {
        case FUTEX_WAIT:
        case FUTEX_WAIT_BITSET:
        case FUTEX_LOCK_PI:
        case FUTEX_WAIT_REQUEUE_PI:
            return true;
        default:
            return false;
    }
}

mode_t modeArgument (int flags, va_list args) noexcept
{
    const bool takesMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return takesMode ? (mode_t) va_arg (args, int) : 0;
}
}

// The sanitizers bring their own allocator; standing in front of it would bypass theirs.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
// glibc's own entry points, so that no allocation needs dlsym (which itself allocates).
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void* __libc_valloc (std::size_t);
extern "C" void __libc_free (void*);

extern "C" void* malloc (std::size_t size)
{
    onRealtimeCall (RealtimeCall::allocation);
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t n, std::size_t size)
{
    onRealtimeCall (RealtimeCall::allocation);
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    onRealtimeCall (RealtimeCall::allocation);
    return __libc_realloc (p, size);
}

extern "C" void* reallocarray (void* p, std::size_t n, std::size_t size)
{
    onRealtimeCall (RealtimeCall::allocation);
    std::size_t bytes = 0;
    if (__builtin_mul_overflow (n, size, &bytes))
    {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc (p, bytes);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    onRealtimeCall (RealtimeCall::allocation);
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    onRealtimeCall (RealtimeCall::allocation);
    return __libc_memalign (alignment, size);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size)
{
    onRealtimeCall (RealtimeCall::allocation);
    return __libc_memalign (alignment, size);
}

extern "C" void* valloc (std::size_t size)
{
    onRealtimeCall (RealtimeCall::allocation);
    return __libc_valloc (size);
}

extern "C" void free (void* p)
{
    if (p != nullptr)
        onRealtimeCall (RealtimeCall::release);
    __libc_free (p);
}
#endif

//==============================================================================
TINDREL_INTERPOSE (int, pthread_mutex_lock, lock, (pthread_mutex_t* m), (m))
TINDREL_INTERPOSE (int, pthread_mutex_timedlock, lock, (pthread_mutex_t* m, const struct timespec* t), (m, t))
TINDREL_INTERPOSE (int, pthread_mutex_trylock, tryLock, (pthread_mutex_t* m), (m))
TINDREL_INTERPOSE (int, pthread_rwlock_rdlock, lock, (pthread_rwlock_t* l), (l))
TINDREL_INTERPOSE (int, pthread_rwlock_wrlock, lock, (pthread_rwlock_t* l), (l))
TINDREL_INTERPOSE (int, pthread_rwlock_timedrdlock, lock, (pthread_rwlock_t* l, const struct timespec* t), (l, t))
TINDREL_INTERPOSE (int, pthread_rwlock_timedwrlock, lock, (pthread_rwlock_t* l, const struct timespec* t), (l, t))
TINDREL_INTERPOSE (int, pthread_rwlock_tryrdlock, tryLock, (pthread_rwlock_t* l), (l))
TINDREL_INTERPOSE (int, pthread_rwlock_trywrlock, tryLock, (pthread_rwlock_t* l), (l))
TINDREL_INTERPOSE (int, pthread_cond_wait, wait, (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
TINDREL_INTERPOSE (int, pthread_cond_timedwait, wait, (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
TINDREL_INTERPOSE (int, pthread_cond_clockwait, wait, (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t), (c, m, clock, t))
TINDREL_INTERPOSE (int, sem_wait, wait, (sem_t* s), (s))
TINDREL_INTERPOSE (int, sem_timedwait, wait, (sem_t* s, const struct timespec* t), (s, t))
TINDREL_INTERPOSE (int, sem_clockwait, wait, (sem_t* s, clockid_t clock, const struct timespec* t), (s, clock, t))

// The C++ runtime waits on futexes directly (a contended static initialisation, call_once).
extern "C" long syscall (long number, ...)
{
    va_list args;
    va_start (args, number);
    long a[6];
    for (auto& v : a)
        v = va_arg (args, long);
    va_end (args);
    if (number == SYS_futex && isFutexWait ((int) a[1]))
        onRealtimeCall (RealtimeCall::futexWait);
    return TINDREL_NEXT (long (*) (long, ...), syscall) (number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

TINDREL_INTERPOSE (int, __cxa_guard_acquire, staticInit, (std::int64_t* guard), (guard))

//==============================================================================
TINDREL_INTERPOSE (int, nanosleep, sleep, (const struct timespec* t, struct timespec* rest), (t, rest))
TINDREL_INTERPOSE (int, clock_nanosleep, sleep, (clockid_t clock, int flags, const struct timespec* t, struct timespec* rest), (clock, flags, t, rest))
TINDREL_INTERPOSE (int, usleep, sleep, (useconds_t us), (us))
TINDREL_INTERPOSE (unsigned int, sleep, sleep, (unsigned int seconds), (seconds))

// A yield in a loop is a wait that spins.
extern "C" int sched_yield() noexcept
{
    onRealtimeCall (RealtimeCall::sleep);
    return TINDREL_NEXT (int (*)(), sched_yield)();
}

//==============================================================================
// open and openat take a mode only when they may create the file.
#define TINDREL_UNPAREN(...) __VA_ARGS__
#define TINDREL_INTERPOSE_OPEN(name, params, args)                                                  \
    extern "C" int name (TINDREL_UNPAREN params, ...)                                               \
    {                                                                                               \
        va_list more;                                                                               \
        va_start (more, flags);                                                                     \
        const auto mode = modeArgument (flags, more);                                               \
        va_end (more);                                                                              \
        onRealtimeCall (RealtimeCall::fileOpen);                                                    \
        return TINDREL_NEXT (int (*) (TINDREL_UNPAREN params, ...), name) (TINDREL_UNPAREN args, mode); \
    }

TINDREL_INTERPOSE_OPEN (open, (const char* path, int flags), (path, flags))
TINDREL_INTERPOSE_OPEN (open64, (const char* path, int flags), (path, flags))
TINDREL_INTERPOSE_OPEN (openat, (int dir, const char* path, int flags), (dir, path, flags))
TINDREL_INTERPOSE_OPEN (openat64, (int dir, const char* path, int flags), (dir, path, flags))

// What fortified callers reach instead of open and openat.
TINDREL_INTERPOSE (int, __open_2, fileOpen, (const char* path, int flags), (path, flags))
TINDREL_INTERPOSE (int, __open64_2, fileOpen, (const char* path, int flags), (path, flags))
TINDREL_INTERPOSE (int, __openat_2, fileOpen, (int dir, const char* path, int flags), (dir, path, flags))
TINDREL_INTERPOSE (int, __openat64_2, fileOpen, (int dir, const char* path, int flags), (dir, path, flags))
TINDREL_INTERPOSE (FILE*, fopen, fileOpen, (const char* path, const char* mode), (path, mode))
TINDREL_INTERPOSE (FILE*, fopen64, fileOpen, (const char* path, const char* mode), (path, mode))

namespace tindrel::test
{
const char* realtimeCallName (RealtimeCall kind) noexcept
{
    switch (kind)
    {
        case RealtimeCall::allocation: return "allocation";
        case RealtimeCall::release:    return "free";
        case RealtimeCall::lock:       return "blocking lock";
        case RealtimeCall::tryLock:    return "try-lock";
        case RealtimeCall::wait:       return "wait";
        case RealtimeCall::futexWait:  return "futex wait";
        case RealtimeCall::staticInit: return "static initialisation";
        case RealtimeCall::sleep:      return "sleep";
        case RealtimeCall::fileOpen:   return "file open";
        case RealtimeCall::numKinds:   break;
    }
    return "?";
}
}
