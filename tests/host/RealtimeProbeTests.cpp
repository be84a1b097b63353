#include "RealtimeProbe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace tindrel::host;
using tindrel::test::RealtimeCall;

// Makes one call of each kind the probe must see.
extern "C" __attribute__ ((noinline)) void tindrelProbeSubject()
{
    void* volatile block = std::malloc (64);
    std::free (block);
    // The C++ runtime's operator new and delete reach malloc and free through the global scope.
    int* volatile object = new int (7);
    delete object;

    pthread_mutex_t mutex;
    pthread_mutex_init (&mutex, nullptr);
    pthread_mutex_lock (&mutex);
    pthread_mutex_unlock (&mutex);
    if (pthread_mutex_trylock (&mutex) == 0)
        pthread_mutex_unlock (&mutex);

    pthread_cond_t condition;
    pthread_cond_init (&condition, nullptr);
    const timespec past {};
    pthread_mutex_lock (&mutex);
    pthread_cond_timedwait (&condition, &mutex, &past);
    pthread_mutex_unlock (&mutex);
    pthread_cond_destroy (&condition);
    pthread_mutex_destroy (&mutex);

    // Returns at once: the word does not hold the expected value.
    int word = 0;
    syscall (SYS_futex, &word, FUTEX_WAIT_PRIVATE, 1, &past, nullptr, 0);

    static const int initialisedOnFirstCall = std::rand() | 1;
    (void) initialisedOnFirstCall;

    const timespec none {};
    nanosleep (&none, nullptr);

    if (FILE* f = std::fopen ("/dev/null", "r"))
        std::fclose (f);
    const int fd = ::open ("/dev/null", O_RDONLY);
    if (fd >= 0)
        ::close (fd);
}

// Spins until the sampler has interrupted it five times.
extern "C" __attribute__ ((noinline)) void tindrelSampledSubject (const probe::StackSampler& sampler)
{
    volatile unsigned spin = 0;
    while (sampler.samples() < 5)
        spin = spin + 1;
}

// The test program's own functions, found as the plug-in's processBlock is found in the plug-in.
class RealtimeProbe : public ::testing::Test
{
protected:
    void TearDown() override { probe::clearRanges(); }

    ::testing::AssertionResult watch (const char* function)
    {
        if (! self.isValid())
            return ::testing::AssertionFailure() << self.error;
        const auto ranges = self.functionRanges (function);
        if (ranges.size() != 1)
            return ::testing::AssertionFailure() << ranges.size() << " functions named " << function;
        probe::clearRanges();
        return probe::addRange (ranges[0]) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
    }

    const LoadedModule self { juce::File ("/proc/self/exe") };
};

// The probe must see what it claims to see, or the plug-in's real-time test would pass vacuously;
// and it must see nothing outside the registered code, or the host's own work would fail it.
TEST_F (RealtimeProbe, CountsEveryKindOnlyInsideTheRegisteredFunction)
{
    ASSERT_TRUE (watch ("tindrelProbeSubject"));
    probe::start();
    void* volatile outside = std::malloc (32);
    std::free (outside);
    tindrelProbeSubject();
    tindrelProbeSubject();
    probe::stop();

    // The C library's fopen and fclose allocate and free through the interposable malloc and free.
    const struct { RealtimeCall kind; int expected; } table[] = {
        { RealtimeCall::allocation, 6 }, { RealtimeCall::release, 6 },  { RealtimeCall::lock, 4 },
        { RealtimeCall::tryLock, 2 },    { RealtimeCall::wait, 2 },     { RealtimeCall::futexWait, 2 },
        { RealtimeCall::staticInit, 1 }, { RealtimeCall::sleep, 2 },    { RealtimeCall::fileOpen, 4 },
    };
    for (const auto& row : table)
        EXPECT_EQ (probe::count (row.kind), row.expected) << realtimeCallName (row.kind);

    const auto stack = describeStack (probe::firstStack (RealtimeCall::fileOpen), { &self });
    EXPECT_NE (stack.find ("tindrelProbeSubject"), std::string::npos) << stack;
}

TEST_F (RealtimeProbe, StackSamplerFindsTheFunctionThatRuns)
{
    ASSERT_TRUE (watch ("tindrelSampledSubject"));
    {
        const probe::StackSampler sampler;
        tindrelSampledSubject (sampler);
        // One interruption may land between the sampler's start and the spin.
        EXPECT_GE (sampler.hits(), 4);
    }
    probe::clearRanges();
    {
        const probe::StackSampler sampler;
        tindrelSampledSubject (sampler);
        EXPECT_EQ (sampler.hits(), 0);
    }
}
