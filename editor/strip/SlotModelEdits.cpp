#include "editor/strip/SlotModelEdits.h"

#include "base/HostCalls.h"
#include "dsp/DynamicAudioParameterFloat.h"

namespace slotedits
{
void clearSlot (VQWaveformManager& slots, MixerEngine* mixer, int slot)
{
    auto* record = slots.getSlot (slot);
    if (record == nullptr)
        return;

    // The samples leave the slot inside the bracket but are freed after it: freeing a long kit
    // takes milliseconds the audio thread need not wait for.
    juce::OwnedArray<SampleRecord> removed;
    {
        // Voices of this slot read its sample records until they stop, and its triggers can start
        // new ones at any block: the samples may only go once both are ruled out, in one bracket.
        auto* critical = record->criticalDelegate;
        if (critical != nullptr)
        {
            critical->beginCriticalChange();
            critical->stopVoicesOfSlot (slot);
        }

        record->clearInto (removed);

        const int numSlots = slots.getNumSlots();
        if (auto* matrix = slots.chokeMatrix.get())
        {
            for (int other = 0; other < numSlots; ++other)
            {
                matrix[slot * numSlots + other] = {};
                matrix[other * numSlots + slot] = {};
            }
        }

        record->setName ("Unnamed");
        record->normalize = 0;
        record->mono = 0;
        record->swapChannels = 0;
        record->randomOrder = 0;
        record->setVelocitySpread (0.0f);

        if (critical != nullptr)
            critical->endCriticalChange();
    }

    if (mixer != nullptr && slot < mixer->getNumChannels())
    {
        for (int row = 0; row < ChannelParameterBlock::numRows; ++row)
            if (auto* parameter = mixer->getChannelParameter (slot, row))
                hostcalls::setValue (*parameter, parameter->getDefaultValue());

        for (int insert = 0; insert < MixerEngine::numInsertsPerStrip; ++insert)
        {
            mixer->removeChannelInsertEffect (slot, insert);
            mixer->setInsertBypassed (insertOnChannel, slot, insert, false);
        }
        mixer->setChannelMute (slot, 0);
        mixer->setChannelSolo (slot, 0);
    }

    slots.refreshSlotOrder (slot);
}

void fillSlot (VQWaveformManager& slots, int slot, juce::OwnedArray<SampleRecord>& decoded, const juce::String& name)
{
    auto* record = slots.getSlot (slot);
    if (record == nullptr)
        return;

    // A trigger may still map this slot: note starts look at its list at any block, so the list
    // changes only with the audio thread kept out and the slot's voices stopped.
    auto* critical = record->criticalDelegate;
    if (critical != nullptr)
    {
        critical->beginCriticalChange();
        critical->stopVoicesOfSlot (slot);
    }
    record->samples.swapWith (decoded);
    record->setVelocitySpread (0.0f);
    record->setName (name);
    if (critical != nullptr)
        critical->endCriticalChange();

    decoded.clear();
}

void removeSlotTriggers (TriggerMap& triggers, int slot)
{
    std::vector<int32_t> ids;
    for (const auto& t : triggers.getTriggers())
        if (t.loadSlot() == slot)
            ids.push_back (t.id);

    for (const auto id : ids)
        triggers.removeTrigger (id, true);
}
}
