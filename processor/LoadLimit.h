#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// When a state load has to stop: at once when it is cancelled (a newer load or the processor's
// destructor takes over), or at its deadline, after which the files it has not reached are
// reported and skipped. The readers it is passed to look at it between slots and samples, and the
// decoder helper's wait looks at it while the helper runs.
//
// Threads: restart on the thread that starts the load, before the loader thread starts; cancel
// from any thread; the rest on the loader thread.
class LoadLimit
{
public:
    using Clock = std::chrono::steady_clock;

    void restart (Clock::duration budget) noexcept
    {
        deadline.store ((Clock::now() + budget).time_since_epoch().count());
        cancelled.store (false);
    }

    void cancel() noexcept { cancelled.store (true); }
    bool isCancelled() const noexcept { return cancelled.load(); }
    bool isOverdue() const noexcept { return Clock::now().time_since_epoch().count() >= deadline.load(); }
    bool shouldStop() const noexcept { return isCancelled() || isOverdue(); }

private:
    std::atomic<bool> cancelled { false };
    std::atomic<Clock::rep> deadline { Clock::duration::max().count() };
};
