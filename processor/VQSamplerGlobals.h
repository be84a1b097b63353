#pragma once

#include "base/Relaxed.h"
#include "processor/ErrorRecord.h"

#include <juce_core/juce_core.h>

class SampleRecord;

// How a note starting in one slot silences the voices of another. Stored raw (12 bytes) in the
// slots block, so the layout is fixed: three little-endian float32. The choke editor writes a
// setting while notes that read it start, hence the relaxed words.
struct ChokeSetting
{
    Relaxed<float> time;                // seconds the choked voices take to fade
    Relaxed<float> amount;              // 0..1; above 0 the choke is active
    Relaxed<float> velocitySensitivity; // 0..1; how much a soft note weakens the choke
};
static_assert (sizeof (ChokeSetting) == 12, "ChokeSetting is stored raw");

// The small interfaces that keep the sample engine's pieces apart. Every pointer to one of them
// is non-owning: the processor owns each implementer for its whole life.
namespace VQSamplerGlobals
{
// How the sampler gets samples and choke settings without knowing how the slots are stored.
class SampleProvider
{
public:
    virtual ~SampleProvider() = default;

    // Audio thread (every voice start). Chooses one of the slot's samples for velocity 0..127 and
    // advances the slot's round-robin or random state; null when the slot holds no sample.
    // Never blocks or allocates.
    virtual SampleRecord* pickSample (int slot, int velocity) = 0;

    // Audio thread. The matrix row in which `slot` chokes: entry j says how slot j is choked.
    // Sets numSlots to the row's length.
    virtual ChokeSetting* getChokeRow (int slot, int& numSlots) = 0;

    // Message thread (processor construction): the number of slots.
    virtual int getNumSlots() = 0;
};

// Where slot and sample loaders report load errors (the processor collects them).
// Called on the thread that loads state and on the message thread when the editor drains the
// list; the load protocol orders those accesses, so the list needs no lock of its own.
class ErrorManager
{
public:
    virtual ~ErrorManager() = default;

    virtual void addErrorRecord (const ErrorRecord& record) = 0;
    virtual void reportError (int type, int value, int count, const juce::String& text) = 0;
    virtual bool hasErrors() = 0;
    // All held records in the order they were added; the list is empty afterwards.
    virtual juce::Array<ErrorRecord> takeErrors() = 0;
};

// How model code silences voices and keeps the audio thread from seeing a change half-done.
// An edit that replaces what voices read runs: beginCriticalChange, stopVoicesOfSlot (or
// stopAllVoices), change the model, endCriticalChange.
class CriticalDelegate
{
public:
    virtual ~CriticalDelegate() = default;

    // Message thread or state loader, only while processing is suspended: every voice goes idle
    // at once, without a fade.
    virtual void stopAllVoices() = 0;
    // Same threads and condition: voices playing `slot` go idle at once; others continue.
    virtual void stopVoicesOfSlot (int slot) = 0;
    // Message thread: suspends audio processing; a block in progress finishes first.
    virtual void beginCriticalChange() = 0;
    // Message thread: processing resumes with the next block.
    virtual void endCriticalChange() = 0;
};
}

// The common face of the gain, pitch and filter envelopes a voice pulls one value from per
// output sample.
class VQSamplerEnvelope
{
public:
    virtual ~VQSamplerEnvelope() = default;

    // Audio thread, once per output sample: advances by one sample and returns a gain factor,
    // a pitch factor or a cutoff in Hz. Never blocks or allocates.
    virtual float nextValue() = 0;

    // Message thread, unsynchronised: the configured attack, hold and decay in seconds. The three
    // values do not change while the envelope plays. No side effect.
    virtual void getStages (float& attack, float& hold, float& decay) = 0;
};
