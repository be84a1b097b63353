/*
 * Decides from the bytes alone whether a processor state would load. After the version word, it
 * hands each length-framed block (slots, then mixer, then triggers) to its owner's static check,
 * and the first failing block rejects the whole state.
 */
#include "processor/StateCheck.h"

#include "base/ByteWalker.h"
#include "dsp/MixerEngine.h"
#include "processor/TriggerMap.h"
#include "processor/VQWaveformManager.h"

StateVerdict checkProcessorState (const void* data, size_t size) noexcept
{
    ByteWalker state (data, size);
    if (state.remaining() < 4)
        return StateVerdict::accepted;

    switch (classifyFormatVersion (state.int32(), processorStateVersion))
    {
        case FormatVersionKind::foreign: return StateVerdict::damaged;
        case FormatVersionKind::newer: return StateVerdict::newer;
        case FormatVersionKind::readable: break;
    }

    size_t length = 0;
    const auto* slots = state.block (length);
    if (slots == nullptr || ! VQWaveformManager::checkSlotsBlock (slots, length))
        return StateVerdict::damaged;
    const auto* mixer = state.block (length);
    // The mixer block is checked against the default slot count, not a count taken from the slots
    // block.
    if (mixer == nullptr || ! MixerEngine::checkStateBlock (mixer, length, VQWaveformManager::defaultNumSlots))
        return StateVerdict::damaged;
    const auto* triggers = state.block (length);
    if (triggers == nullptr || ! TriggerMap::checkTriggerBlock (triggers, length))
        return StateVerdict::damaged;
    return StateVerdict::accepted;
}
