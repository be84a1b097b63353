#include <gtest/gtest.h>

#include "base/HostCalls.h"
#include "support/ParameterTestProcessor.h"
#include "support/RealtimeGuard.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tindrel::test;

namespace
{
// What a host's wrapper hears of the processor, in order.
struct HostEar : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        heard ("value " + std::to_string (index) + " " + juce::String (value, 2).toStdString());
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        heard (details.parameterInfoChanged ? "info" : "changed");
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { heard ("begin " + std::to_string (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { heard ("end " + std::to_string (index)); }

    void heard (std::string event)
    {
        if (onHeard)
            onHeard();
        events.push_back (std::move (event));
    }

    std::function<void()> onHeard;
    std::vector<std::string> events;
};

const auto infoChanged = juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true);

void tellEveryKind (ParameterTestProcessor& p)
{
    hostcalls::beginGesture (*p.mix);
    hostcalls::setValue (*p.mix, 0.5f);
    hostcalls::endGesture (*p.mix);
    hostcalls::tellProcessorChanged (p, infoChanged);
}

const std::vector<std::string> everyKind { "begin 1", "value 1 0.50", "end 1", "info" };

float normalised (juce::AudioProcessorParameter& parameter) { return parameter.getValue(); }
}

// Within nested scopes a value changes at once and nothing is told; the outermost end tells
// everything, in order. Outside every scope each call is told at once.
TEST (HostCalls, ScopesKeepTheTellingsForTheOutermostEndInOrder)
{
    ParameterTestProcessor p;
    HostEar ear;
    p.addListener (&ear);

    tellEveryKind (p);
    EXPECT_EQ (ear.events, everyKind);
    ear.events.clear();

    hostcalls::setValue (*p.mix, 0.0f);
    ear.events.clear();
    {
        const hostcalls::Held outer;
        {
            const hostcalls::Held inner;
            tellEveryKind (p);
            EXPECT_FLOAT_EQ (normalised (*p.mix), 0.5f);
        }
        hostcalls::enterScope();
        hostcalls::tellValue (*p.gain);
        hostcalls::leaveScope();
        EXPECT_TRUE (ear.events.empty());
        EXPECT_TRUE (hostcalls::inScope());
    }
    EXPECT_FALSE (hostcalls::inScope());
    auto expected = everyKind;
    expected.push_back ("value 0 " + juce::String (normalised (*p.gain), 2).toStdString());
    EXPECT_EQ (ear.events, expected);
    p.removeListener (&ear);
}

// A locked scope tells once its lock is free, so a host's callback may wait for that lock (a
// save on the host's thread does). Another thread's scope keeps nothing of this thread's.
TEST (HostCalls, ALockedScopeTellsAfterItsLockIsFreeAndScopesBelongToTheirThread)
{
    ParameterTestProcessor p;
    HostEar ear;
    p.addListener (&ear);
    std::mutex lock;
    juce::CriticalSection section;
    int heardWithLockFree = 0;
    ear.onHeard = [&]
    {
        if (lock.try_lock())
        {
            lock.unlock();
            // JUCE's sections are recursive: only another thread finds one taken.
            bool sectionFree = false;
            std::thread ([&] { sectionFree = section.tryEnter(); if (sectionFree) section.exit(); }).join();
            heardWithLockFree += sectionFree ? 1 : 0;
        }
    };
    {
        const hostcalls::Locked<std::mutex> held (lock);
        const hostcalls::Locked<juce::CriticalSection> heldSection (section);
        tellEveryKind (p);
        EXPECT_TRUE (ear.events.empty());
    }
    EXPECT_EQ (ear.events, everyKind);
    EXPECT_EQ (heardWithLockFree, (int) everyKind.size());

    ear.events.clear();
    ear.onHeard = nullptr;
    {
        const hostcalls::Held elsewhere;
        std::thread ([&] { tellEveryKind (p); }).join();
        EXPECT_EQ (ear.events, everyKind);
    }
    p.removeListener (&ear);
}

// The audio thread changes no parameter. A call from a thread marked as the audio thread is
// counted as the fault it is, and still goes to JUCE as before, keeping and allocating nothing.
TEST (HostCalls, TheAudioThreadsCallsAreCountedAndKeepNothing)
{
    ParameterTestProcessor p;
    HostEar ear;
    const auto before = hostcalls::callsFromAudioThread();
    {
        const hostcalls::AudioThread audio;
        {
            const hostcalls::AudioThread nested;
        }
        {
            const RealtimeGuard guard;
            hostcalls::setValue (*p.mix, 0.75f);
            EXPECT_EQ (guard.allocations(), 0);
        }
        EXPECT_FLOAT_EQ (normalised (*p.mix), 0.75f);
        p.addListener (&ear);
        hostcalls::setValue (*p.mix, 0.5f);
        p.removeListener (&ear);
    }
    EXPECT_EQ (hostcalls::callsFromAudioThread(), before + 2);
    EXPECT_EQ (ear.events, std::vector<std::string> { "value 1 0.50" });

    // Unmarked again, the thread's calls are not counted.
    hostcalls::setValue (*p.mix, 0.25f);
    EXPECT_EQ (hostcalls::callsFromAudioThread(), before + 2);
}
