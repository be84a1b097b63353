#pragma once

#include <functional>
#include <mutex>

// Keeps the audio callback out while the model or the mixer is changed. JUCE's suspendProcessing
// is a flag, not a count: a bracket opened inside another (a state load replacing the inserts)
// would resume processing when the inner one ends, while the outer change is still half done.
// The gate counts instead, and only its outermost begin and end reach the host's switch.
//
// Threads: begin and end come from the message thread and from a state load's loader thread,
// never from the audio thread. The switch is called under the gate's own lock so that a begin and
// an end racing on two threads reach it in the order they counted.
class ProcessingGate
{
public:
    // suspend (true) keeps the callback out once a block in progress has finished; suspend (false)
    // lets it in again. Without a switch (tests of a lone engine) the gate only counts.
    explicit ProcessingGate (std::function<void (bool)> suspendSwitch = {})
        : suspend (std::move (suspendSwitch)) {}

    void begin()
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (depth++ == 0 && suspend)
            suspend (true);
    }

    void end()
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (depth <= 0)
            return;   // an end without its begin must not open a gate that someone else holds shut
        if (--depth == 0 && suspend)
            suspend (false);
    }

    bool isClosed() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return depth > 0;
    }

    // A bracket for one scope; inactive scopes (the caller is already inside a bracket of its
    // own) leave the gate as it is.
    class Scope
    {
    public:
        Scope (ProcessingGate* g, bool active = true) : gate (active ? g : nullptr)
        {
            if (gate != nullptr)
                gate->begin();
        }
        ~Scope()
        {
            if (gate != nullptr)
                gate->end();
        }
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        ProcessingGate* gate;
    };

private:
    std::function<void (bool)> suspend;
    mutable std::mutex lock;
    int depth = 0;
};
