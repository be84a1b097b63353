#pragma once

#include "dsp/MixerEngine.h"
#include "processor/TriggerMap.h"
#include "processor/VQWaveformManager.h"

// The slot strip's edits of the model: returning a slot to its initial state and taking its
// triggers away. Message thread. Whatever the audio thread reads of a slot (its samples, its
// switches, its choke row) changes inside one critical bracket, after the slot's voices have
// been stopped in that same bracket, so no voice and no note start ever meets a half-cleared
// slot.
namespace slotedits
{
// Back to "Unnamed" with no samples, no file, switches and spread 0, no chokes to or from it,
// its channel's five parameters at their defaults (the host is told), no inserts, bypass, mute
// and solo 0; the output stays. The slot leaves the slot order. A slot index outside the store
// changes nothing. mixer may be null (a store without a mixer).
void clearSlot (VQWaveformManager& slots, MixerEngine* mixer, int slot);

// Moves the decoded samples into the slot in place of whatever it held, names it and sets its
// velocity spread to 0, all inside one critical bracket with the slot's voices stopped. The slot's
// earlier samples are freed after the bracket; `decoded` is empty afterwards. The slot order is
// the caller's to refresh.
void fillSlot (VQWaveformManager& slots, int slot, juce::OwnedArray<SampleRecord>& decoded, const juce::String& name);

// Erases every trigger of the slot, one at a time inside the processing gate, each by the id it
// had when the list was copied (a removal moves the others).
void removeSlotTriggers (TriggerMap& triggers, int slot);
}
