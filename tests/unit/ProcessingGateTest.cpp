#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/ProcessingGate.h"
#include "processor/FennickAudioProcessor.h"

namespace
{
void waitForLoad (FennickAudioProcessor& p)
{
    while (p.isLoading())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
}

TEST (ProcessingGate, OnlyTheOutermostBracketReachesTheSwitch)
{
    std::vector<bool> calls;
    ProcessingGate gate ([&calls] (bool suspend) { calls.push_back (suspend); });

    struct Step { char op; std::vector<bool> callsAfter; bool closed; };
    const Step steps[] = {
        { 'b', { true }, true },
        { 'b', { true }, true },                 // nested: the host's flag is already set
        { 'e', { true }, true },                 // the inner end must not let the callback in
        { 'e', { true, false }, false },
        { 'e', { true, false }, false },         // a stray end cannot open a gate held elsewhere
        { 'b', { true, false, true }, true },
        { 'e', { true, false, true, false }, false },
    };
    int i = 0;
    for (const auto& s : steps)
    {
        s.op == 'b' ? gate.begin() : gate.end();
        EXPECT_EQ (calls, s.callsAfter) << "step " << i;
        EXPECT_EQ (gate.isClosed(), s.closed) << "step " << i;
        ++i;
    }
}

TEST (ProcessingGate, ScopesNestAndInactiveScopesLeaveTheGateAlone)
{
    int suspended = 0;
    ProcessingGate gate ([&suspended] (bool s) { suspended += s ? 1 : -1; });
    {
        const ProcessingGate::Scope outer (&gate);
        {
            const ProcessingGate::Scope inner (&gate);
            const ProcessingGate::Scope inactive (&gate, false);
        }
        EXPECT_TRUE (gate.isClosed());
        EXPECT_EQ (suspended, 1);
    }
    EXPECT_FALSE (gate.isClosed());
    EXPECT_EQ (suspended, 0);
    const ProcessingGate::Scope noGate (nullptr);
}

TEST (ProcessingGate, BracketsFromTwoThreadsBalance)
{
    int depthSeen = 0;
    ProcessingGate gate ([&depthSeen] (bool s) { depthSeen += s ? 1 : -1; });
    auto worker = [&gate] {
        for (int i = 0; i < 20000; ++i)
        {
            gate.begin();
            gate.end();
        }
    };
    std::thread a (worker), b (worker);
    a.join();
    b.join();
    EXPECT_FALSE (gate.isClosed());
    EXPECT_EQ (depthSeen, 0);
}

// A state load replaces inserts, and each insert swap brackets itself inside the load's own
// bracket; neither may let the callback back in while an outer change still runs.
TEST (ProcessingGate, StateLoadAndInsertSwapsNestInsideAnOuterBracket)
{
    FennickAudioProcessor source;
    source.getMixer().setMainInsertEffect (makeEffectTypeCode ("eq01"), 0);
    source.getMixer().setChannelInsertEffect (makeEffectTypeCode ("comp"), 3, 1);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    FennickAudioProcessor p;
    waitForLoad (p);
    ASSERT_FALSE (p.isSuspended());

    p.getProcessingGate().begin();
    p.setStateInformation (state.getData(), (int) state.getSize());
    waitForLoad (p);
    ASSERT_NE (p.getMixer().getInsertEffect (insertOnMain, 0, 0), nullptr);
    EXPECT_TRUE (p.isSuspended()) << "the load's end must not resume while the outer change runs";

    p.getMixer().setBusInsertEffect (makeEffectTypeCode ("gate"), 1, 0);
    EXPECT_TRUE (p.isSuspended()) << "nor an insert swap's end";

    p.getProcessingGate().end();
    EXPECT_FALSE (p.isSuspended());

    // Without an outer bracket every load and swap ends with the callback running again.
    p.setStateInformation (state.getData(), (int) state.getSize());
    waitForLoad (p);
    p.getMixer().removeMainInsertEffect (0);
    EXPECT_FALSE (p.isSuspended());
}
