#pragma once

#include "processor/FennickAudioProcessor.h"
#include "support/LoadNews.h"

#include <atomic>

namespace tindrel::test
{
// A processor whose loads a test can hold open, at one of two moments. Held at its start, a load
// that has done its quick part does not start its background part: the model is emptied and
// its mixer and triggers read, but no slot is rebuilt. Held at its end, the background part has
// read everything (the slots are the loaded kit's) and waits, on the loader's thread, before
// the load ends. Either way the load stays running (the flag set, the callback silent, a state
// save answering with the incoming bytes) until the test lets it go, however long that takes,
// and without any lock held meanwhile.
class HeldLoadsProcessor : public FennickAudioProcessor
{
public:
    ~HeldLoadsProcessor() override { letGo(); }

    void hold() noexcept { holding = true; }
    void holdAtEnd() noexcept
    {
        atEnd.reset();
        release.reset();
        holdingAtEnd = true;
    }

    // Whether a load held at its end has come there; waits for it up to `ms`.
    bool waitUntilHeldAtEnd (int ms) { return atEnd.wait (ms); }

    // Waits up to `ms` for the running load's news, and delivers it unless told not to (see
    // waitForLoadNews).
    bool waitForLoadEnd (int ms, bool deliverNews = true) { return waitForLoadNews (*this, ms, deliverNews); }

    // Lets a held load go on; it then ends as it would have.
    void letGo()
    {
        holding = false;
        holdingAtEnd = false;
        release.signal();
        if (pending.exchange (false))
            FennickAudioProcessor::startStateLoader();
    }

protected:
    bool startStateLoader() override
    {
        if (! holding)
            return FennickAudioProcessor::startStateLoader();
        pending = true;
        return true;
    }

    void stateLoadRead() override
    {
        if (! holdingAtEnd)
            return;
        atEnd.signal();
        release.wait();
    }

private:
    std::atomic<bool> holding { false }, holdingAtEnd { false }, pending { false };
    juce::WaitableEvent atEnd, release;
};
}
