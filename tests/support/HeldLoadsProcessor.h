#pragma once

#include "processor/FennickAudioProcessor.h"

#include <atomic>

namespace tindrel::test
{
// A processor whose loads a test can hold open. While held, a load that has done its quick part
// does not start its background part: the load stays running (the flag set, the callback
// silent, a state save answering with the incoming bytes) until the test lets it go, however
// long that takes, and without any lock held meanwhile.
class HeldLoadsProcessor : public FennickAudioProcessor
{
public:
    ~HeldLoadsProcessor() override { letGo(); }

    void hold() noexcept { holding = true; }

    // Starts the background part of the load held, if any; the load then ends as it would have.
    void letGo()
    {
        holding = false;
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

private:
    std::atomic<bool> holding { false }, pending { false };
};
}
