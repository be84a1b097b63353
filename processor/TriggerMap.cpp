/*
 * Keeps the triggers in a vector and a 128-entry note table of pointers into it, and turns a
 * note-on into a NoteStart for a voice. Every change to the list ends by rebuilding the table,
 * because a push_back or erase can move the records it points at. The audio thread reaches a
 * record only through the table, and copies it word by word with relaxed loads before reading it.
 * Each note start takes its humanize draws in a fixed order: four in prepareNoteStart, then one in
 * prepareGainEnvelope.
 */
#include "processor/TriggerMap.h"
#include "processor/VQWaveformManager.h"
#include "base/ByteWalker.h"
#include "base/XorShift128.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The first take returns 0, the next 1, and so on; ids read from a state are replaced, never kept.
std::atomic<int32_t> nextTriggerId { 0 };

//==============================================================================
void TriggerRecord::setDefaults (int newId, int newSlot, int note) noexcept
{
    id = newId;
    slot = newSlot;
    lowNote = highNote = note;
    velocityCurve = 1.0f;
    pitch = 1.0f;
    velocityToGain = 1;
    velocityGainCurve = 2.0f;
    gain = 0.7079460f;
    reverse = 0;
    filterOn = 0;
    filterCutoff = 1000.0f;
    filterQ = 0.707f;
    gainEnvelopeOn = 0;
    gainAttack = 0.0f;
    gainHold = 2.0f;
    gainDecay = 1.0f;
    gainAttackCurve = 1.0f;
    gainDecayCurve = 1.0f;
    pitchEnvelopeOn = 0;
    pitchStart = 0.5f;
    pitchAttack = 0.1f;
    pitchHold = 2.0f;
    pitchDecay = 1.0f;
    pitchEnd = 0.5f;
    pitchAttackCurve = 1.0f;
    pitchDecayCurve = 1.0f;
    filterEnvelopeOn = 0;
    filterStart = 100.0f;
    filterAttack = 0.1f;
    filterHold = 2.0f;
    filterDecay = 1.0f;
    filterEnd = 100.0f;
    randomPitch = 0.0f;
    randomGain = 0.0f;
    randomFilter = 0.0f;
    randomStart = 0.0f;
    humanizeAmount = 0.5f;
    velocityRangeMin = 0.0f;
    velocityRangeMax = 1.0f;
    for (auto& r : reserved)
        r = -2.0f;
}

bool TriggerRecord::sanitize() noexcept
{
    // Clamping comes before the order check. Low 130 and high 200 both become 127, and the record
    // survives on key 127 alone; low 90 and high 10 stay crossed, and the record is dropped.
    lowNote = juce::jlimit (0, 127, lowNote);
    highNote = juce::jlimit (0, 127, highNote);
    if (lowNote > highNote)
        return false;

    // The fallback is built with this record's own id, slot and clamped low note, so a replaced
    // field gets what setDefaults gives a fresh trigger; int fields are never replaced.
    TriggerRecord defaults;
    defaults.setDefaults (id, slot, lowNote);

    // A NaN or infinity would otherwise reach pow, the filter coefficients or an int conversion.
    float* const fields[] = {
        &velocityCurve, &pitch, &velocityGainCurve, &gain, &filterCutoff, &filterQ,
        &gainAttack, &gainHold, &gainDecay, &gainAttackCurve, &gainDecayCurve,
        &pitchStart, &pitchAttack, &pitchHold, &pitchDecay, &pitchEnd, &pitchAttackCurve, &pitchDecayCurve,
        &filterStart, &filterAttack, &filterHold, &filterDecay, &filterEnd,
        &randomPitch, &randomGain, &randomFilter, &randomStart, &humanizeAmount,
        &velocityRangeMin, &velocityRangeMax
    };

    for (float* f : fields)
    {
        if (! std::isfinite (*f))
        {
            // A field sits at the same offset in both records, so filterCutoff, at 0x2C, falls
            // back to 1000.
            const auto offset = (size_t) (reinterpret_cast<char*> (f) - reinterpret_cast<char*> (this));
            std::memcpy (f, reinterpret_cast<const char*> (&defaults) + offset, sizeof (float));
        }
    }
    return true;
}

TriggerRecord TriggerRecord::relaxedCopy() const noexcept
{
    using Word = int32_t __attribute__ ((may_alias));
    TriggerRecord copy;
    // The record is read as 176 / 4 = 44 words, each with its own relaxed load. A copy taken
    // during an edit can mix old and new fields, but no single word is half written.
    const auto* from = reinterpret_cast<const Word*> (this);
    auto* to = reinterpret_cast<Word*> (&copy);
    for (size_t i = 0; i < sizeof (TriggerRecord) / sizeof (Word); ++i)
        to[i] = __atomic_load_n (from + i, __ATOMIC_RELAXED);
    return copy;
}

//==============================================================================
TriggerMap::TriggerMap() = default;

void TriggerMap::init (VQWaveformManager& store, ProcessingGate* processingGate)
{
    waveformManager = &store;
    gate = processingGate;
    noteTable.fill (nullptr);
}

void TriggerMap::rebuildNoteTable() noexcept
{
    noteTable.fill (nullptr);
    // Where ranges overlap, the later trigger in the list takes the key; a crossed range maps
    // nothing.
    for (auto& t : triggers)
    {
        // Editors change ranges in place; whatever they leave, the table is never indexed out
        // of its 128 entries.
        const int lo = std::max (0, t.lowNote);
        const int hi = std::min (127, t.highNote);
        for (int n = lo; n <= hi; ++n)
            noteTable[(size_t) n] = &t;
    }
}

TriggerRecord* TriggerMap::addTrigger (const TriggerRecord& t, bool suspend)
{
    const ProcessingGate::Scope scope (gate, suspend);

    std::vector<int32_t> removed;
    // Pieces split off during the loop are visited too, hence the size read each round.
    for (size_t i = 0; i < triggers.size(); ++i)
    {
        auto& e = triggers[i];
        // With a new trigger on 40..50, an existing 45..48 is marked for removal. An existing
        // 30..60 is cut to 30..39, and a copy on 51..60 with a new id is appended. An existing
        // 35..44 becomes 35..39, and 48..70 becomes 51..70.
        if (t.lowNote <= e.lowNote && e.highNote <= t.highNote)
        {
            removed.push_back (e.id);
        }
        else if (e.lowNote < t.lowNote && t.highNote < e.highNote)
        {
            TriggerRecord upper = e;
            upper.id = takeNextTriggerId();
            upper.lowNote = t.highNote + 1;
            e.highNote = t.lowNote - 1;
            triggers.push_back (upper);
        }
        else if (e.lowNote <= t.highNote && t.lowNote <= e.highNote)
        {
            if (e.lowNote < t.lowNote)
                e.highNote = t.lowNote - 1;
            if (e.highNote > t.highNote)
                e.lowNote = t.highNote + 1;
        }
    }

    // Erasing waits until the scan ends so indices stay stable during it; each removal is found
    // again by id.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
    {
        const auto id = *it;
        auto found = std::find_if (triggers.begin(), triggers.end(),
                                   [id] (const TriggerRecord& r) { return r.id == id; });
        if (found != triggers.end())
            triggers.erase (found);
    }

    triggers.push_back (t);
    rebuildNoteTable();
    // The pointer aims into the vector and holds only until the list next changes.
    return &triggers.back();
}

void TriggerMap::removeTrigger (int id, bool suspend)
{
    const ProcessingGate::Scope scope (gate, suspend);

    auto found = std::find_if (triggers.begin(), triggers.end(),
                               [id] (const TriggerRecord& r) { return r.id == id; });
    if (found == triggers.end())
        return;

    triggers.erase (found);
    rebuildNoteTable();
}

void TriggerMap::unassignEmptySlotTriggers()
{
    if (waveformManager == nullptr)
        return;

    for (auto& t : triggers)
    {
        const int slot = t.loadSlot();
        if (slot < 0)
            continue;
        const auto* record = waveformManager->getSlot (slot);
        // The trigger stays in the note table, but slotIsPlayable refuses its -1 slot at note
        // start.
        if (record == nullptr || ! record->hasSamples())
            t.storeSlot (-1);
    }
}

void TriggerMap::clearTriggersInto (std::vector<TriggerRecord>& retired)
{
    jassert (retired.empty());
    retired = std::move (triggers);
    // A moved-from vector holds nothing certain, so it is emptied before the table, now all null,
    // is rebuilt.
    triggers = {};
    rebuildNoteTable();
}

void TriggerMap::writeTriggerBlock (juce::OutputStream& out) const
{
    // Two triggers make 4 + 2 × 176 + 4 = 360 bytes.
    out.writeInt ((int) triggers.size());
    for (const auto& t : triggers)
    {
        // Records are stored raw; the host is little-endian like the format.
        out.write (&t, sizeof (TriggerRecord));
    }
    out.writeInt (1);
}

bool TriggerMap::checkTriggerBlock (const void* data, size_t size) noexcept
{
    if (size == 0)
        return true;
    ByteWalker block (data, size);
    // An older writer's block of no triggers is its count alone, 4 bytes.
    block.skip ((uint64_t) block.count (sizeof (TriggerRecord)) * sizeof (TriggerRecord));
    if (block.atEnd())
        return true;
    // With two records, 356 bytes from an older writer pass, and so do 360 bytes ending in 1; any
    // other final word, or bytes after it, fail.
    return block.int32() == 1 && block.atEnd();
}

bool TriggerMap::readTriggerBlock (const void* data, size_t size)
{
    triggers.clear();

    // A count-only 4-byte block, which checkTriggerBlock accepts, ends here with no triggers and a
    // false result.
    if (data == nullptr || size < 8)
    {
        rebuildNoteTable();
        return false;
    }

    const auto* bytes = static_cast<const char*> (data);
    int32_t count = 0;
    std::memcpy (&count, bytes, sizeof (count));

    // With 364 bytes, (364 - 4) / 176 = 2 records fit, so a count of 5 reads 2; a zero or negative
    // count reads none.
    const size_t available = (size - 4) / sizeof (TriggerRecord);
    const size_t wanted = count > 0 ? std::min ((size_t) count, available) : 0;
    triggers.reserve (wanted);

    for (size_t i = 0; i < wanted; ++i)
    {
        TriggerRecord r;
        std::memcpy (&r, bytes + 4 + i * sizeof (TriggerRecord), sizeof (TriggerRecord));
        r.id = takeNextTriggerId();
        // A dropped record leaves no gap; the records after it move up.
        if (r.sanitize())
            triggers.push_back (r);
    }

    // Older writers ended the block after the records; their records carry no velocity range.
    if (4 + wanted * sizeof (TriggerRecord) >= size)
    {
        for (auto& t : triggers)
        {
            t.velocityRangeMin = 0.0f;
            t.velocityRangeMax = 1.0f;
        }
    }

    rebuildNoteTable();
    return true;
}

//==============================================================================
bool TriggerMap::prepareGainEnvelope (const TriggerRecord& t, VQGainEnvelope& e) const noexcept
{
    if (t.gainEnvelopeOn == 0)
        return false;

    const double u = humanizeRandom.nextBipolar();
    // With attack 0, randomGain 1, humanize 0.5 and a draw of -1, the attack is |-0.0075| =
    // 0.0075; abs keeps it from going negative.
    const float attack = std::abs ((float) (u * 0.015 * t.randomGain * t.humanizeAmount) + t.gainAttack);
    e.prepare (attack, t.gainHold, t.gainDecay, t.gainAttackCurve, t.gainDecayCurve, sampleRate);
    return true;
}

bool TriggerMap::preparePitchEnvelope (const TriggerRecord& t, VQPitchEnvelope& e) const noexcept
{
    if (t.pitchEnvelopeOn == 0)
        return false;

    e.prepare (t.pitchAttack, t.pitchHold, t.pitchDecay, t.pitchAttackCurve, t.pitchDecayCurve,
               t.pitchStart, t.pitchEnd, sampleRate);
    return true;
}

bool TriggerMap::prepareFilterEnvelope (const TriggerRecord& t, float cutoffHz, VQFilterEnvelope& e) const noexcept
{
    if (t.filterOn == 0 || t.filterEnvelopeOn == 0)
        return false;

    e.prepare (t.filterAttack, t.filterHold, t.filterDecay, t.filterStart, cutoffHz, t.filterEnd, sampleRate);
    return true;
}

//==============================================================================
bool TriggerMap::prepareNoteStart (int note, int velocity, int position, float processRate, NoteStart& out) noexcept
{
    const auto* live = getTriggerForNote (note);
    if (live == nullptr)
        return false;

    // One relaxed read of the whole record: the settings panel and unassignEmptySlotTriggers
    // write its fields while notes start.
    const TriggerRecord snapshot = live->relaxedCopy();
    const auto* t = &snapshot;
    const int slot = t->slot;
    out = NoteStart {};
    if (! slotIsPlayable (slot, out))
        return false;

    out.note = note;
    out.slot = slot;

    const double v = juce::jlimit (0, 127, velocity) / 127.0;
    // Velocity 64 gives v ≈ 0.504. With curve 1 and range 0..1 that is 64 again; with curve 2 it
    // is 0.254 × 127, giving 32; with range 0.2..1 and curve 1 it is 0.2 + 0.504 × 0.8 ≈ 0.603,
    // giving 76.
    const double curved = t->velocityRangeMin + std::pow (v, (double) t->velocityCurve)
                                                    * (t->velocityRangeMax - t->velocityRangeMin);
    const double curved127 = curved * 127.0;
    // A NaN fails the test and gives 0.
    out.velocity = curved127 > 0.0 ? (int) std::min (curved127, 127.0) : 0;

    // All four draws are taken whatever the switches say, so every started note consumes the same
    // count.
    const float r1 = humanizeRandom.nextBipolar();
    const float r2 = humanizeRandom.nextBipolar();
    const float r3 = humanizeRandom.nextBipolar();
    const float r4 = humanizeRandom.nextBipolar();

    const float g = (float) ((double) r1 * 0.4 * t->randomGain * t->humanizeAmount);
    if (t->velocityToGain == 0)
    {
        out.gain = juce::jlimit (0.0f, 1.0f, t->gain + g);
    }
    else
    {
        const float shapedVelocity = (float) std::pow (v, (double) t->velocityGainCurve);
        // Velocity 127 with no humanize gives 1.002 × 0.998 × gain, which is about gain; velocity
        // 0 still gives 0.002 × 0.998 × gain.
        out.gain = (juce::jlimit (0.0f, 1.0f, shapedVelocity + g) + velocityGainFloor)
                   * ((velocityGainCeiling - velocityGainFloor) * t->gain);
    }

    out.pitch = t->pitch + (float) ((double) r2 * 0.1 * t->randomPitch * t->humanizeAmount);

    // At most 0.05 s, unless a corrupt record says otherwise; bounded either way so the
    // conversion to int stays defined.
    const double delaySeconds = std::abs ((double) r3 * 0.05 * t->randomStart * t->humanizeAmount);
    const double delaySamples = delaySeconds * processRate;
    // A negative position counts as 0; the delay is capped at 2^24 samples before the int
    // conversion.
    out.startDelay = std::max (0, position) + (delaySamples > 0.0 ? (int) std::min (delaySamples, (double) (1 << 24)) : 0);

    float c = juce::jlimit (20.0f, 20000.0f, t->filterCutoff);
    // The spread is about 1 at 20000 Hz and near 0 at 20 Hz, so low cutoffs barely move. At 20000
    // Hz, with a draw of 1, randomFilter 1 and humanize 0.5, c becomes 30000 and is folded back to
    // 10000.
    const float spread = std::pow ((c - 19.999f) / 19980.0f, 0.3f);
    c = c * (r4 * spread * t->randomFilter * t->humanizeAmount + 1.0f);
    if (c > 20000.0f)
        c = 20000.0f - (c - 20000.0f);
    // The negated test also sends a NaN cutoff to 20 Hz.
    if (! (c >= 20.0f))
        c = 20.0f;
    out.filter = { t->filterOn, c, t->filterQ };

    // The gain envelope's draw comes after the four above.
    out.hasGainEnvelope = prepareGainEnvelope (*t, out.gainEnvelope);
    out.hasPitchEnvelope = preparePitchEnvelope (*t, out.pitchEnvelope);
    out.hasFilterEnvelope = prepareFilterEnvelope (*t, c, out.filterEnvelope);
    out.reverse = t->reverse != 0;
    return true;
}

bool TriggerMap::prepareAudition (int slot, NoteStart& out) const noexcept
{
    out = NoteStart {};
    if (! slotIsPlayable (slot, out))
        return false;

    out.slot = slot;
    out.velocity = 80;
    out.gain = 0.5f;
    return true;
}

bool TriggerMap::slotIsPlayable (int slot, NoteStart& out) const noexcept
{
    if (slot < 0)
        return false;

    // A map without a store (a trigger map on its own) treats every slot as plain.
    if (waveformManager == nullptr)
        return true;

    const auto* record = waveformManager->getSlot (slot);
    // Only a missing record refuses here; a record without samples still counts as playable.
    if (record == nullptr)
        return false;

    out.normalize = record->normalize > 0;
    out.mono = record->mono > 0;
    out.swapChannels = record->swapChannels > 0;
    return true;
}
