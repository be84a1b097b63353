#include "base/HostCalls.h"

#include <atomic>
#include <thread>
#include <vector>

namespace hostcalls
{
namespace
{
struct Telling
{
    enum Kind { value, gestureBegin, gestureEnd, processorChanged };

    Kind kind;
    juce::AudioProcessorParameter* parameter;
    juce::AudioProcessor* processor;
    juce::AudioProcessorListener::ChangeDetails details;
};

// Each thread's scopes and what was kept in them. Parameters and processors outlive the scopes
// that change them: the scope ends on the same thread before its caller returns.
struct ThreadScopes
{
    int depth = 0;
    int untold = 0;
    std::vector<Telling> kept;
};

thread_local ThreadScopes scopes;

constexpr int audioThreadSlots = 32;
std::atomic<std::thread::id> audioThreads[audioThreadSlots] {};
static_assert (std::atomic<std::thread::id>::is_always_lock_free);
std::atomic<int64_t> audioThreadCalls { 0 };

bool isAudioThread() noexcept
{
    const auto me = std::this_thread::get_id();
    for (const auto& slot : audioThreads)
        if (slot.load (std::memory_order_relaxed) == me)
            return true;
    return false;
}

void tell (const Telling& t)
{
    switch (t.kind)
    {
        case Telling::value:            t.parameter->sendValueChangedMessageToListeners (t.parameter->getValue()); break;
        case Telling::gestureBegin:     t.parameter->beginChangeGesture(); break;
        case Telling::gestureEnd:       t.parameter->endChangeGesture(); break;
        case Telling::processorChanged: t.processor->updateHostDisplay (t.details); break;
    }
}

// Tells at once outside a scope, keeps the telling inside one.
void tellOrKeep (const Telling& t)
{
    if (isAudioThread())
    {
        audioThreadCalls.fetch_add (1, std::memory_order_relaxed);
        jassertfalse;   // the audio thread changes no parameter
        tell (t);
        return;
    }
    if (scopes.untold > 0)
        jassert (t.kind == Telling::value || t.kind == Telling::processorChanged);
    else if (scopes.depth > 0)
        scopes.kept.push_back (t);
    else
        tell (t);
}

Telling about (Telling::Kind kind, juce::AudioProcessorParameter& parameter)
{
    return { kind, &parameter, nullptr, {} };
}
}

void setValue (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
    tellOrKeep (about (Telling::value, parameter));
}

void tellValue (juce::AudioProcessorParameter& parameter)       { tellOrKeep (about (Telling::value, parameter)); }
void beginGesture (juce::AudioProcessorParameter& parameter)    { tellOrKeep (about (Telling::gestureBegin, parameter)); }
void endGesture (juce::AudioProcessorParameter& parameter)      { tellOrKeep (about (Telling::gestureEnd, parameter)); }

void tellProcessorChanged (juce::AudioProcessor& processor, const juce::AudioProcessorListener::ChangeDetails& details)
{
    tellOrKeep ({ Telling::processorChanged, nullptr, &processor, details });
}

void enterScope() noexcept
{
    jassert (! isAudioThread());
    ++scopes.depth;
}

void leaveScope() noexcept
{
    jassert (scopes.depth > 0);
    if (scopes.depth <= 0 || --scopes.depth > 0)
        return;

    // Taken out first: a listener may call the door again, and may even enter a scope of its own
    // (a host that saves from its callback), which then keeps and tells its own.
    auto now = std::move (scopes.kept);
    scopes.kept.clear();
    for (const auto& t : now)
    {
        // A telling that fails must not keep the others from being told, nor leave a scope's
        // end by an exception: the scope may end as an exception unwinds.
        try
        {
            tell (t);
        }
        catch (...)
        {
        }
    }
}

bool inScope() noexcept
{
    return scopes.depth > 0;
}

Untold::Untold() noexcept
{
    ++scopes.untold;
}

Untold::~Untold()
{
    --scopes.untold;
}

AudioThread::AudioThread() noexcept
{
    if (isAudioThread())
        return;     // marked by an outer mark, which unmarks it
    const auto me = std::this_thread::get_id();
    for (int i = 0; i < audioThreadSlots; ++i)
    {
        auto free = std::thread::id();
        if (audioThreads[i].compare_exchange_strong (free, me, std::memory_order_relaxed))
        {
            slot = i;
            return;
        }
    }
}

AudioThread::~AudioThread()
{
    if (slot >= 0)
        audioThreads[slot].store (std::thread::id(), std::memory_order_relaxed);
}

int64_t callsFromAudioThread() noexcept
{
    return audioThreadCalls.load (std::memory_order_relaxed);
}
}
