#include "support/RealtimeGuard.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>

namespace
{
thread_local bool active = false;
thread_local int64_t allocCount = 0;
thread_local int64_t blockCount = 0;
thread_local int64_t tryCount = 0;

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

template <typename Fn>
Fn nextSymbol (const char* name) noexcept
{
    return reinterpret_cast<Fn> (::dlsym (RTLD_NEXT, name));
}

void* allocateOrThrow (std::size_t size)
{
    noteAlloc();
    if (size == 0)
        size = 1;
    if (void* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* alignedBlock (std::size_t alignment, std::size_t size) noexcept;

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    noteAlloc();
    auto a = static_cast<std::size_t> (align);
    if (a < sizeof (void*))
        a = sizeof (void*);
    if (void* p = alignedBlock (a, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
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
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// The sanitizers bring their own malloc; replacing it would bypass theirs.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
// glibc's own entry points, so the counting versions need no dlsym (which itself allocates).
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);

extern "C" void* malloc (std::size_t size)
{
    noteAlloc();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t n, std::size_t size)
{
    noteAlloc();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    noteAlloc();
    return __libc_realloc (p, size);
}

// Aligned allocations are what SIMD libraries make (FFTW's buffers come from memalign); counting
// malloc alone missed them.
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void* __libc_valloc (std::size_t);
extern "C" void* __libc_pvalloc (std::size_t);

namespace
{
void* alignedBlock (std::size_t alignment, std::size_t size) noexcept { return __libc_memalign (alignment, size); }
}

extern "C" void* memalign (std::size_t alignment, std::size_t size)
{
    noteAlloc();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAlloc();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAlloc();
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr && size != 0)
        return ENOMEM;
    *result = p;
    return 0;
}

extern "C" void* valloc (std::size_t size)
{
    noteAlloc();
    return __libc_valloc (size);
}

extern "C" void* pvalloc (std::size_t size)
{
    noteAlloc();
    return __libc_pvalloc (size);
}
#else
namespace
{
void* alignedBlock (std::size_t alignment, std::size_t size) noexcept
{
    void* p = nullptr;
    return ::posix_memalign (&p, alignment, size) == 0 ? p : nullptr;
}
}
#endif

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    static auto real = nextSymbol<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    noteBlock();
    return real (m);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static auto real = nextSymbol<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    noteTry();
    return real (m);
}

extern "C" int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    static auto real = nextSymbol<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
    noteBlock();
    return real (c, m);
}

extern "C" int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    static auto real = nextSymbol<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> ("pthread_cond_timedwait");
    noteBlock();
    return real (c, m, t);
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    static auto real = nextSymbol<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    noteBlock();
    return real (l);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    static auto real = nextSymbol<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    noteBlock();
    return real (l);
}

extern "C" int sem_wait (sem_t* s)
{
    static auto real = nextSymbol<int (*) (sem_t*)> ("sem_wait");
    noteBlock();
    return real (s);
}

namespace tindrel::test
{
RealtimeGuard::RealtimeGuard()
    : allocStart (allocCount), blockStart (blockCount), tryStart (tryCount), wasActive (active)
{
    active = true;
}

RealtimeGuard::~RealtimeGuard() { active = wasActive; }

int64_t RealtimeGuard::allocations() const { return allocCount - allocStart; }
int64_t RealtimeGuard::blockingCalls() const { return blockCount - blockStart; }
int64_t RealtimeGuard::tryLocks() const { return tryCount - tryStart; }

bool realtimeGuardSeesMalloc()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}
}
