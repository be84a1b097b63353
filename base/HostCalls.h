#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <mutex>

// The one door through which the plug-in calls the host: a parameter's value, its gestures, and
// the news that the processor's parameter information changed. JUCE hands each of these to the
// host on the calling thread (VST3 performEdit, VST2 audioMasterAutomate, the wrappers'
// audioProcessorChanged), and a host may take a lock of its own there. A host that also holds
// that lock while it asks for a save or hands over a load on another thread waits for ever with
// a thread of ours that holds a lock the save or the load takes and calls the host.
//
// So a thread marks every scope in which it holds such a lock (a hold of the model, the mixer's
// edit and insert locks, the processor's load lock): within one, the door changes a value at
// once (what the audio thread and the saved state see) but keeps the telling, and the outermost
// scope's end tells what was kept, in order, once its lock has been let go of. Outside every
// scope the door tells at once, as JUCE's own calls would. scripts/check-host-calls.py keeps
// every product file coming through here.
//
// Threads: the message thread, a host's thread and the loader; each keeps its own scopes and
// tellings. Never the audio thread, which changes no parameter: a call from a thread marked as
// the audio thread (AudioThread below) is a fault. It goes straight to JUCE, as it did before the
// door existed, keeps and allocates nothing, and is counted for the tests.
namespace hostcalls
{
// setValueNotifyingHost: the value changes now; listeners hear it now or, within a scope, at its end.
void setValue (juce::AudioProcessorParameter& parameter, float normalised);
// sendValueChangedMessageToListeners for a value already set: listeners hear the parameter's
// value as it is when they are told.
void tellValue (juce::AudioProcessorParameter& parameter);
void beginGesture (juce::AudioProcessorParameter& parameter);
void endGesture (juce::AudioProcessorParameter& parameter);
// updateHostDisplay.
void tellProcessorChanged (juce::AudioProcessor& processor, const juce::AudioProcessorListener::ChangeDetails& details);

// The calling thread enters or leaves a scope in which it holds a lock that a save or a load
// takes. Scopes nest; leaving the outermost tells what was kept. Leave a scope only once its
// lock is free. For holds that are not one C++ scope; the others use Held or Locked.
void enterScope() noexcept;
void leaveScope() noexcept;
// Whether the calling thread is within such a scope (tellings are kept).
bool inScope() noexcept;

// A scope whose caller tells the host itself afterwards, from another thread: values change, and
// nothing is told or kept. For a state load on a host's thread. JUCE holds each parameter's
// listener lock while it tells that parameter's listeners, so a load telling on the host's
// thread, under the host's own lock, would wait for the message thread telling the same
// parameter, which waits in the host's callback for the host's lock. No gesture may begin or end
// in it.
class Untold
{
public:
    Untold() noexcept;
    ~Untold();

    Untold (const Untold&) = delete;
    Untold& operator= (const Untold&) = delete;
};

class Held
{
public:
    Held() noexcept { enterScope(); }
    ~Held() { leaveScope(); }

    Held (const Held&) = delete;
    Held& operator= (const Held&) = delete;
};

inline void acquire (std::mutex& lock) { lock.lock(); }
inline void release (std::mutex& lock) { lock.unlock(); }
inline void acquire (const juce::CriticalSection& lock) { lock.enter(); }
inline void release (const juce::CriticalSection& lock) { lock.exit(); }

// A scoped lock that is also a scope of the door: the lock is let go of first, then what was
// kept under it is told.
template <typename Lock>
class Locked
{
public:
    explicit Locked (Lock& lockToHold) : lock (lockToHold) { acquire (lock); }
    ~Locked() { release (lock); }

    Locked (const Locked&) = delete;
    Locked& operator= (const Locked&) = delete;

private:
    Held held;      // first: entered before the lock is taken, left after it is let go of
    Lock& lock;
};

// Marks the calling thread as the audio thread while alive (the processor's callback). Claims
// one of a few lock-free slots: no lock, no allocation, and no thread-local storage, whose first
// touch in a plug-in loaded at run time allocates. With every slot taken (more callbacks running
// at once than there are slots) the thread goes unmarked.
class AudioThread
{
public:
    AudioThread() noexcept;
    ~AudioThread();

    AudioThread (const AudioThread&) = delete;
    AudioThread& operator= (const AudioThread&) = delete;

private:
    int slot = -1;
};

// How many door calls came from a thread marked as the audio thread since the program began: 0.
int64_t callsFromAudioThread() noexcept;
}
