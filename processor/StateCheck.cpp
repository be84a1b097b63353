#include "processor/StateCheck.h"
#include <juce_core/juce_core.h>

StateVerdict checkProcessorState (const void* data, size_t size) noexcept
{
    if (data == nullptr || size < 4)
        return StateVerdict::accepted;
    const auto* b = static_cast<const char*> (data);
    const auto version = (int32_t) juce::ByteOrder::littleEndianInt (b);
    if (version < 0 || version > 1000)
        return StateVerdict::damaged;
    if (version > 1)
        return StateVerdict::newer;
    size_t pos = 4;
    for (int k = 0; k < 3; ++k)
    {
        if (size - pos < 4)
            return StateVerdict::damaged;
        const auto n = (int32_t) juce::ByteOrder::littleEndianInt (b + pos);
        pos += 4;
        if (n < 0 || (size_t) n > size - pos)
            return StateVerdict::damaged;
        pos += (size_t) n;
    }
    return StateVerdict::accepted;
}
