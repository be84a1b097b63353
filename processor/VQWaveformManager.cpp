/*
 * Implements the slot store and the way each slot picks a sample. A note's pick goes from
 * VQWaveformManager::pickSample through getSlot to SlotRecord::pickSample, which maps the velocity
 * to a window of the slot's velocity-ordered samples and chooses within it, either at random or
 * round robin. init builds the slots, points each one at the store so that importBudget can sum
 * storedBytes, and sizes a zeroed choke matrix to them. clear deletes both; clearInto hands them
 * to a holder instead.
 */
#include "processor/VQWaveformManager.h"

#include <cmath>

namespace
{
// The generator behind random sample order: one per thread, as the picking thread's own, with
// the classic constants. Initial-exec keeps its storage static, so that the first pick on the
// host's audio thread does not make the dynamic loader allocate thread-local storage for the
// plug-in module.
__attribute__ ((tls_model ("initial-exec"))) thread_local uint32_t pickRandomState = 1;

inline int nextPickRandom() noexcept
{
    pickRandomState = pickRandomState * 214013u + 2531011u;
    // Keeps bits 16 to 30, so the result is 0..32767.
    return (int) ((pickRandomState >> 16) & 0x7fffu);
}
}

//==============================================================================
SlotRecord::SlotRecord (int index, VQSamplerGlobals::ErrorManager* errors,
                        VQSamplerGlobals::CriticalDelegate* critical)
    : errorManager (errors), criticalDelegate (critical), slotIndex (index)
{
}

SlotRecord::~SlotRecord()
{
    clear();
}

void SlotRecord::clear()
{
    path = {};
    pathType = 2;
    normalize = 0;
    for (auto* s : samples)
        s->reset();
    samples.clear();
}

void SlotRecord::clearInto (juce::OwnedArray<SampleRecord>& removed)
{
    jassert (removed.isEmpty());
    // The swap comes first, so clear neither resets nor deletes the records that moved.
    samples.swapWith (removed);
    clear();
}

float SlotRecord::sanitiseVelocitySpread (float spread) noexcept
{
    return spread >= 0.0f ? juce::jmin (spread, 1.0f) : 0.0f;
}

SampleRecord* SlotRecord::pickSample (int velocity) noexcept
{
    const int n = samples.size();
    if (n == 0)
        return nullptr;

    // Read defensively: the field may have been set without setVelocitySpread.
    const float spread = sanitiseVelocitySpread (velocitySpread);
    const float v = juce::jlimit (0.0f, 1.0f, (float) velocity / 127.0f);
    float lo = (float) ((double) v - (double) spread * 0.5);
    float hi = (float) ((double) v + (double) spread * 0.5);
    // A window that runs past either end is shifted back inside and keeps its width.
    if (lo < 0.0f)
    {
        lo = 0.0f;
        hi = spread;
    }
    if (hi > 1.0f)
    {
        lo = 1.0f - spread;
        hi = 1.0f;
    }

    // Example: 4 samples, velocity 64, spread 0.25 give lo ≈ 0.378 and hi ≈ 0.630, so a = 2, b = 3
    // and count is 2.
    int a = (int) std::roundf ((float) n * lo);
    int b = (int) std::roundf ((float) n * hi);
    // Velocity 127 with n = 8 and spread 0.5 gives a = 4 and b = 8; this moves the window to 3..7.
    if (b >= n)
    {
        b = n - 1;
        a -= 1;
    }
    if (a >= n) a = n - 1;
    if (a < 0) a = 0;
    const int count = juce::jmax (1, b - a + 1);

    int r;
    if (randomOrder != 0)
    {
        r = nextPickRandom() % count;
        // Avoids repeating the previous offset. With count 1 the result stays 0.
        if (r == lastPick)
            r = (r + 1) % count;
        lastPick = r;
    }
    else
    {
        // The unsigned arithmetic lets the counter wrap without signed overflow.
        r = (int) ((uint32_t) roundRobinCounter % (uint32_t) count);
        roundRobinCounter = (int32_t) ((uint32_t) roundRobinCounter + 1u);
        // Clearing lastPick means a later switch to random order has no previous pick to avoid.
        lastPick = -1;
    }
    return samples.getUnchecked (juce::jmin (a + r, n - 1));
}

//==============================================================================
VQWaveformManager::VQWaveformManager (VQSamplerGlobals::ErrorManager* errors,
                                      VQSamplerGlobals::CriticalDelegate* critical, int slotCount)
    : numSlots (juce::jlimit (1, maxSlots, slotCount)), criticalDelegate (critical), errorManager (errors)
{
}

VQWaveformManager::~VQWaveformManager()
{
    clear();
}

bool VQWaveformManager::setNumSlots (int count) noexcept
{
    if (count < 1 || count > maxSlots)
        return false;
    numSlots = count;
    return true;
}

void VQWaveformManager::init()
{
    clear();
    for (int i = 0; i < numSlots; ++i)
        slots.add (new SlotRecord (i, errorManager, criticalDelegate))->store = this;
    // The () zero-fills every setting, so every choke starts with amount 0, which is inactive.
    chokeMatrix.reset (new ChokeSetting[(size_t) (numSlots * numSlots)]());
}

void VQWaveformManager::clear()
{
    for (auto* slot : slots)
        slot->clear();
    slots.clear();
    chokeMatrix.reset();
}

void VQWaveformManager::clearInto (Retired& retired)
{
    jassert (retired.slots.isEmpty() && retired.chokes == nullptr);
    retired.slots.addArray (slots);
    // Empties the list without deleting, since retired now owns the records.
    slots.clearQuick (false);
    // Leaves chokeMatrix null, so getChokeRow returns null until init.
    retired.chokes = std::move (chokeMatrix);
}

uint64_t VQWaveformManager::storedBytes() const noexcept
{
    uint64_t bytes = 0;
    for (auto* slot : slots)
        for (auto* sample : slot->samples)
            if (sample != nullptr && sample->hasAudio())
                bytes += sample->header.payloadBytes;
    return bytes;
}

StoreBudget SlotRecord::importBudget (uint64_t pendingBytes, uint64_t leavingBytes) const noexcept
{
    StoreBudget budget;
    const uint64_t stored = store != nullptr ? store->storedBytes() : 0;
    // Subtracting leavingBytes is floored at zero: stored 100 and leaving 150 count as 0 before
    // pendingBytes is added.
    const uint64_t held = stored - juce::jmin (stored, leavingBytes) + pendingBytes;
    const uint64_t whole = store != nullptr ? store->budgetBytes : budget.storeBytesLeft;
    // A store already at or past its whole budget leaves 0.
    budget.storeBytesLeft = held < whole ? whole - held : 0;
    return budget;
}

SlotRecord* VQWaveformManager::getSlot (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, slots.size()) ? slots.getUnchecked (index) : nullptr;
}

SampleRecord* VQWaveformManager::pickSample (int slot, int velocity)
{
    auto* s = getSlot (slot);
    return s != nullptr ? s->pickSample (velocity) : nullptr;
}

ChokeSetting* VQWaveformManager::getChokeRow (int slot, int& numSlotsOut)
{
    // The matrix has the size of the slots made with it, whatever numSlots says by now.
    const int size = slots.size();
    if (chokeMatrix == nullptr || ! juce::isPositiveAndBelow (slot, size))
    {
        numSlotsOut = 0;
        return nullptr;
    }
    numSlotsOut = size;
    // Example: with 15 slots, row 2 is entries 30..44.
    return chokeMatrix.get() + slot * size;
}

void VQWaveformManager::refreshSlotOrder (int slot)
{
    auto* s = getSlot (slot);
    if (s == nullptr)
        return;

    if (s->hasSamples())
    {
        // The contains check keeps a slot from being listed twice.
        if (! slotOrder.contains (slot))
            slotOrder.add (slot);
    }
    else
    {
        slotOrder.removeFirstMatchingValue (slot);
    }
}
