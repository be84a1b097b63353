#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace tindrel::test
{
// For tests whose fault is a hang: while alive, a thread waits for the guard to be destroyed and
// aborts the run, naming what hung, when that takes longer than the limit. A regression then
// fails the run instead of stalling it until the CI's own timeout. The limit is far beyond what
// the guarded work takes; nothing is timed against it.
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

private:
    const char* guarded;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watcher;
};
}
