#pragma once

#include "base/ProcessingGate.h"
#include "processor/NoteStart.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class VQWaveformManager;

// One trigger: a key range mapped to one slot, with everything that shapes a note played
// through it. Stored byte for byte in the processor state, so the layout below is a file format
// (little-endian, 176 bytes). Switch fields are int32, 0 = off.
struct TriggerRecord
{
    int32_t id;
    int32_t slot;               // 0..14, -1 = unassigned
    int32_t lowNote;
    int32_t highNote;           // inclusive
    float velocityCurve;
    float pitch;                // playback rate factor
    int32_t velocityToGain;
    float velocityGainCurve;
    float gain;
    int32_t reverse;
    int32_t filterOn;
    float filterCutoff;
    float filterQ;
    int32_t gainEnvelopeOn;
    float gainAttack, gainHold, gainDecay;
    float gainAttackCurve, gainDecayCurve;
    int32_t pitchEnvelopeOn;
    float pitchStart, pitchAttack, pitchHold, pitchDecay, pitchEnd;
    float pitchAttackCurve, pitchDecayCurve;
    int32_t filterEnvelopeOn;
    float filterStart, filterAttack, filterHold, filterDecay, filterEnd;
    float randomPitch, randomGain, randomFilter, randomStart;
    float humanizeAmount;
    float velocityRangeMin, velocityRangeMax;
    float reserved[4];

    // Message thread.
    void setDefaults (int newId, int newSlot, int note) noexcept;

    // Makes a record that came from outside (host state, preset file) safe to play: notes
    // clamped to 0..127, non-finite numbers replaced by their defaults. Returns false when the
    // range is empty (low above high); such a record is dropped.
    bool sanitize() noexcept;

    // unassignEmptySlotTriggers writes `slot` while the audio thread may read it, so both sides
    // go through these relaxed atomic accesses.
    int32_t loadSlot() const noexcept { return __atomic_load_n (&slot, __ATOMIC_RELAXED); }
    void storeSlot (int32_t s) noexcept { __atomic_store_n (&slot, s, __ATOMIC_RELAXED); }

    // The trigger settings panel writes single fields of a live record while the audio thread
    // may start a note on it: the panel stores each field with a relaxed word store, and a note
    // start reads the record through relaxedCopy, a relaxed load per word.
    template <typename T>
    static void storeField (T& field, T value) noexcept
    {
        static_assert (sizeof (T) == 4, "trigger fields are 32-bit words");
        __atomic_store (&field, &value, __ATOMIC_RELAXED);
    }
    TriggerRecord relaxedCopy() const noexcept;
};

static_assert (sizeof (TriggerRecord) == 176, "TriggerRecord is stored raw");
static_assert (offsetof (TriggerRecord, slot) == 0x04 && offsetof (TriggerRecord, highNote) == 0x0C);
static_assert (offsetof (TriggerRecord, velocityCurve) == 0x10 && offsetof (TriggerRecord, gain) == 0x20);
static_assert (offsetof (TriggerRecord, reverse) == 0x24 && offsetof (TriggerRecord, filterQ) == 0x30);
static_assert (offsetof (TriggerRecord, gainEnvelopeOn) == 0x34 && offsetof (TriggerRecord, gainDecayCurve) == 0x48);
static_assert (offsetof (TriggerRecord, pitchEnvelopeOn) == 0x4C && offsetof (TriggerRecord, pitchDecayCurve) == 0x68);
static_assert (offsetof (TriggerRecord, filterEnvelopeOn) == 0x6C && offsetof (TriggerRecord, filterEnd) == 0x80);
static_assert (offsetof (TriggerRecord, randomPitch) == 0x84 && offsetof (TriggerRecord, humanizeAmount) == 0x94);
static_assert (offsetof (TriggerRecord, velocityRangeMin) == 0x98 && offsetof (TriggerRecord, reserved) == 0xA0);
static_assert (std::is_trivially_copyable<TriggerRecord>::value, "TriggerRecord is copied as bytes");

// Process-wide source of trigger ids. The host's state thread and the editor may both create
// triggers at once, hence atomic.
extern std::atomic<int32_t> nextTriggerId;
inline int32_t takeNextTriggerId() noexcept { return nextTriggerId.fetch_add (1); }

// The triggers and the note table built from them; turns a note-on into everything a voice start
// needs, its envelopes included.
//
// Threads: the audio thread reads the note table and the triggers and prepares note starts
// (prepareNoteStart, prepareAudition and the prepare*Envelope calls). Every other operation runs
// on the message thread or the state loader, inside the processing gate (their `suspend`
// argument, or the caller's own), except unassignEmptySlotTriggers, which only writes slot fields
// atomically.
class TriggerMap
{
public:
    TriggerMap();

    void init (VQWaveformManager& store, ProcessingGate* gate);

    // The processor's prepare step; never below 44100.
    void setSampleRate (float rate) noexcept { sampleRate = rate; }
    float getSampleRate() const noexcept { return sampleRate; }

    void rebuildNoteTable() noexcept;
    TriggerRecord* addTrigger (const TriggerRecord& t, bool suspend);
    void removeTrigger (int id, bool suspend);
    void unassignEmptySlotTriggers();
    // State loader, with processing suspended: every trigger goes, its record moved into
    // `retired` (empty before) in its storage, so a view that points at one keeps a live record
    // until the holder frees them.
    void clearTriggersInto (std::vector<TriggerRecord>& retired);

    // The trigger block of the processor state: count, raw records, then 1 for "records carry a
    // velocity range". Reading replaces every trigger, gives each a fresh id, drops records that
    // cannot fit the note table and rebuilds the table; a block shorter than 8 bytes leaves no
    // triggers and returns false.
    void writeTriggerBlock (juce::OutputStream& out) const;
    bool readTriggerBlock (const void* data, size_t size);
    // Whether `size` bytes are a whole trigger block: none at all (no triggers), or the count and
    // exactly that many records, followed by the 1 (or by nothing, from an older writer). Reads
    // only those bytes and allocates nothing. Any thread.
    static bool checkTriggerBlock (const void* data, size_t size) noexcept;

    const std::vector<TriggerRecord>& getTriggers() const noexcept { return triggers; }
    std::vector<TriggerRecord>& getTriggers() noexcept { return triggers; }
    TriggerRecord* getTriggerForNote (int note) const noexcept
    {
        return note >= 0 && note < 128 ? noteTable[(size_t) note] : nullptr;
    }
    // For edits that bracket several list changes together (a moved or swapped trigger).
    ProcessingGate* getProcessingGate() const noexcept { return gate; }

    // Audio thread. One note's envelopes from its trigger, prepared into `e`; false, with `e`
    // untouched, when the trigger has that envelope off (the filter envelope also needs the
    // filter on). The gain envelope's attack takes one humanize draw; the others draw nothing.
    bool prepareGainEnvelope (const TriggerRecord& t, VQGainEnvelope& e) const noexcept;
    bool preparePitchEnvelope (const TriggerRecord& t, VQPitchEnvelope& e) const noexcept;
    bool prepareFilterEnvelope (const TriggerRecord& t, float cutoffHz, VQFilterEnvelope& e) const noexcept;

    // Audio thread. The whole note-on computation from one look-up of the note's trigger: curved
    // velocity, gain, pitch, start delay, cutoff and the note's own envelopes, with the four
    // humanize draws and then the gain envelope's draw. Returns false, having drawn nothing, when
    // the note has no trigger or the trigger no playable slot. `processRate` is the processor's
    // rate, which turns the humanized start into samples.
    bool prepareNoteStart (int note, int velocity, int position, float processRate, NoteStart& out) noexcept;

    // Audio thread. A slot's audition: note 0, no delay, velocity 80, gain 0.5, the slot's own
    // switches, no reverse, envelopes or filter, and no draws. False when the slot is missing.
    bool prepareAudition (int slot, NoteStart& out) const noexcept;

    const float velocityGainFloor = 0.002f;
    const float velocityGainCeiling = 1.0f;

private:
    bool slotIsPlayable (int slot, NoteStart& out) const noexcept;

    float sampleRate = 44100.0f;
    std::vector<TriggerRecord> triggers;
    std::array<TriggerRecord*, 128> noteTable {};
    ProcessingGate* gate = nullptr;
    VQWaveformManager* waveformManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE (TriggerMap)
};
