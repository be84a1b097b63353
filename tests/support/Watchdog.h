#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <sys/prctl.h>
#include <unistd.h>

namespace tindrel::test
{
// For tests whose fault is a hang: while alive, a thread waits for the guard to be destroyed and
// aborts the run, naming what hung, when that takes longer than the limit. A regression then
// fails the run instead of stalling it until the CI's own timeout. The limit is far beyond what
// the guarded work takes; nothing is timed against it. Before it aborts it prints every thread's
// stack (through gdb, when installed), which shows who waits for whom.
class Watchdog
{
public:
    explicit Watchdog (const char* what, std::chrono::seconds limit = std::chrono::seconds (10))
        : guarded (what)
    {
        watcher = std::thread ([this, limit] {
            std::unique_lock<std::mutex> lock (mutex);
            if (! ended.wait_for (lock, limit, [this] { return done; }))
            {
                std::fprintf (stderr, "Watchdog: %s did not end within %lld s\n", guarded, (long long) limit.count());
                std::fflush (stderr);
                printAllStacks();
                std::abort();
            }
        });
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        ended.notify_one();
        watcher.join();
    }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

    // Every thread's stack of this process, on stderr. Where ptrace is limited to a process's
    // ancestors, the process first lets any process trace it: gdb runs as its child.
    static void printAllStacks()
    {
        prctl (PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const auto command = "timeout 120 gdb -batch -nx -p " + std::to_string ((long) getpid())
                           + " -ex 'thread apply all bt' </dev/null 1>&2";
        std::fprintf (stderr, "Watchdog: every thread's stack follows\n");
        std::fflush (stderr);
        if (std::system (command.c_str()) != 0)
            std::fprintf (stderr, "Watchdog: gdb could not print the stacks (is it installed?)\n");
        std::fflush (stderr);
    }

private:
    const char* guarded;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watcher;
};
}
