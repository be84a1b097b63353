#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "base/ProcessingGate.h"
#include "dsp/DynamicAudioParameterFloat.h"
#include "processor/FennickAudioProcessor.h"
#include "support/HostAudioThread.h"
#include "tools/factory/FactoryContent.h"

namespace
{
using factory::waitForLoad;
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

namespace
{
// Runs on the host's thread each time a load sets a parameter, that is in the middle of the
// mixer part of the load, and notes whether an insert exchange landed meanwhile.
struct InterleaveWatch : juce::AudioProcessorListener
{
    explicit InterleaveWatch (const MixerEngine& m) : mixer (m) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        if (std::this_thread::get_id() != loaderThread.load())
            return;
        const auto before = mixer.getInsertGeneration();
        for (int i = 0; i < 20; ++i)
            std::this_thread::yield();
        if (mixer.getInsertGeneration() != before)
            interleaved.fetch_add (1);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    const MixerEngine& mixer;
    std::atomic<std::thread::id> loaderThread {};
    std::atomic<int> interleaved { 0 };
};
}

// A host loads states on a thread of its own while the editor swaps the same inserts and the
// audio thread plays. The loader's mixer part and the editor's swaps must take turns: otherwise
// the editor could free the effect a load is reading its state into, or two effects could take
// over one parameter block at once and leave it labelled for the wrong one.
TEST (ProcessingGate, HostStateLoadsAndEditorSwapsTakeTurns)
{
    const EffectTypeCode codes[] { makeEffectTypeCode ("eq01"), makeEffectTypeCode ("comp"),
                                   makeEffectTypeCode ("gate"), makeEffectTypeCode ("bcrs"), 0 };

    // Each type's first parameter name, and a state that fills the positions the editor swaps.
    std::map<EffectTypeCode, juce::String> firstNames;
    juce::MemoryBlock state;
    {
        FennickAudioProcessor source;
        waitForLoad (source);
        auto& mixer = source.getMixer();
        for (auto code : codes)
        {
            if (code == 0)
                continue;
            mixer.setMainInsertEffect (code, 1);
            firstNames[code] = mixer.getInsertEffect (insertOnMain, 0, 1)->getParameter (0)->getName (64)
                                   .fromFirstOccurrenceOf ("Main Ins 2 ", false, false);
        }
        for (int c = 0; c < 4; ++c)
            mixer.setChannelInsertEffect (codes[c], c, c % 2);
        source.getStateInformation (state);
    }

    FennickAudioProcessor p;
    waitForLoad (p);
    auto& mixer = p.getMixer();
    InterleaveWatch watch (mixer);
    p.addListener (&watch);
    tindrel::test::HostAudioThread audio (p);

    std::atomic<bool> hostDone { false };
    std::thread host ([&]
    {
        watch.loaderThread.store (std::this_thread::get_id());
        for (int round = 0; round < 12; ++round)
        {
            p.setStateInformation (state.getData(), (int) state.getSize());
            while (p.isLoading())
                std::this_thread::yield();
        }
        hostDone.store (true);
    });

    for (int round = 0; round < 300 || ! hostDone.load(); ++round)
    {
        const int channel = round % 4;
        const auto code = codes[(size_t) (round / 4) % std::size (codes)];
        if (code == 0)
            mixer.removeChannelInsertEffect (channel, channel % 2);
        else
            mixer.setChannelInsertEffect (code, channel, channel % 2);
        std::this_thread::yield();   // an editor does not swap back to back; let the loader in
    }
    host.join();
    waitForLoad (p);
    audio.stop();
    p.removeListener (&watch);

    EXPECT_EQ (watch.interleaved.load(), 0) << "an editor swap landed in the middle of a load";
    for (int c = 0; c < 4; ++c)
    {
        const int insert = c % 2;
        const auto* first = p.getParameters()[mixer.getFirstChannelInsertParameterIndex() + 24 * c + 12 * insert];
        const auto prefix = "Ch " + juce::String (c + 1) + " Ins " + juce::String (insert + 1) + " ";
        if (const auto* effect = mixer.getInsertEffect (insertOnChannel, c, insert))
            EXPECT_EQ (first->getName (64), prefix + firstNames[effect->getTypeCode()]) << "channel " << c;
        else
            EXPECT_EQ (first->getName (64), prefix + "P 1") << "channel " << c;
    }
    EXPECT_FALSE (p.isSuspended());
}
