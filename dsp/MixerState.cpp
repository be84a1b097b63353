// The mixer's block of the processor state: channel strips, send buses and main bus in a fixed
// layout with no counts, each insert position as a type code, the effect's own state and its
// bypass flag. The block may come from a damaged or hostile file: values are clamped into the
// parameters' range and an effect state longer than the block is refused.

#include "dsp/MixerEngine.h"
#include "base/ByteWalker.h"
#include "base/HostCalls.h"
#include "dsp/DynamicAudioParameterFloat.h"

#include <cmath>

namespace
{
constexpr int32_t emptyInsertCode = -1;

float readNormalised (juce::InputStream& in)
{
    const float v = in.readFloat();
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

void writeValue (juce::OutputStream& out, const DynamicAudioParameterFloat* parameter)
{
    out.writeFloat (parameter != nullptr ? parameter->getValue() : 0.0f);
}

void loadValue (juce::InputStream& in, DynamicAudioParameterFloat* parameter)
{
    const float v = readNormalised (in);
    if (parameter != nullptr)
        hostcalls::setValue (*parameter, v);
}
}

void MixerEngine::saveState (juce::OutputStream& out)
{
    // The host may ask on its own thread while the editor swaps an insert.
    const hostcalls::Locked<std::mutex> edit (editLock);
    auto writeInsert = [this, &out] (InsertLocation location, int strip, int insert)
    {
        auto* effect = getInsertEffect (location, strip, insert);
        if (effect == nullptr)
        {
            out.writeInt (emptyInsertCode);
            return;
        }
        out.writeInt ((int) effect->getTypeCode());
        juce::MemoryOutputStream effectState (256);
        effect->saveState (effectState);
        out.writeInt ((int) effectState.getDataSize());
        out.write (effectState.getData(), effectState.getDataSize());
        out.writeInt (isInsertBypassed (location, strip, insert) ? 1 : 0);
    };

    for (int c = 0; c < numChannels; ++c)
    {
        for (int row = 0; row < parametersPerChannel; ++row)
            writeValue (out, getChannelParameter (c, row));
        for (int i = 0; i < numInsertsPerStrip; ++i)
            writeInsert (insertOnChannel, c, i);
        const auto& ch = channels[(size_t) c];
        out.writeInt (ch.mute.load (std::memory_order_relaxed));
        out.writeInt (ch.solo.load (std::memory_order_relaxed));
        out.writeInt (ch.output.load (std::memory_order_relaxed));
    }
    for (int b = 0; b < numBuses; ++b)
    {
        writeValue (out, getBusLevelParameter (b));
        for (int i = 0; i < numInsertsPerStrip; ++i)
            writeInsert (insertOnBus, b, i);
    }
    writeValue (out, getMainLevelParameter());
    for (int i = 0; i < numInsertsPerStrip; ++i)
        writeInsert (insertOnMain, 0, i);
}

void MixerEngine::loadState (juce::InputStream& in)
{
    // The whole block under one hold: an editor swap between two positions, or between placing
    // an effect and reading its state into it, would mix two models and could free the effect
    // being read into.
    const hostcalls::Locked<std::mutex> edit (editLock);
    auto readInsert = [this, &in] (InsertLocation location, int strip, int insert)
    {
        const int32_t code = in.readInt();
        if (code == emptyInsertCode)
        {
            removeInsertEffect (location, strip, insert);
            return;
        }

        // An unknown code leaves the position empty; its state is skipped all the same.
        setInsertEffect (location, strip, insert, (EffectTypeCode) code);
        const int32_t n = in.readInt();
        const auto left = in.getNumBytesRemaining();
        if (n < 0 || (left >= 0 && n > left))
        {
            // A length beyond the block: the rest of it cannot be trusted, and reads as zeros.
            in.skipNextBytes (left >= 0 ? left : 0);
            return;
        }

        juce::MemoryBlock effectState;
        in.readIntoMemoryBlock (effectState, n);
        const bool bypassed = in.readInt() > 0;
        if (auto* effect = getInsertEffect (location, strip, insert))
        {
            juce::MemoryInputStream effectIn (effectState, false);
            effect->loadState (effectIn);
            setInsertBypassed (location, strip, insert, bypassed);
        }
    };

    for (int c = 0; c < numChannels; ++c)
    {
        for (int row = 0; row < parametersPerChannel; ++row)
            loadValue (in, getChannelParameter (c, row));
        for (int i = 0; i < numInsertsPerStrip; ++i)
            readInsert (insertOnChannel, c, i);
        setChannelMute (c, in.readInt());
        setChannelSolo (c, in.readInt());
        setChannelOutput (c, in.readInt());
    }
    for (int b = 0; b < numBuses; ++b)
    {
        loadValue (in, getBusLevelParameter (b));
        for (int i = 0; i < numInsertsPerStrip; ++i)
            readInsert (insertOnBus, b, i);
    }
    loadValue (in, getMainLevelParameter());
    for (int i = 0; i < numInsertsPerStrip; ++i)
        readInsert (insertOnMain, 0, i);

    jumpRampsOnNextBlock();
}

bool MixerEngine::checkStateBlock (const void* data, size_t size, int channelCount) noexcept
{
    // The layout of saveState: an unknown code is as acceptable as loadState finds it, but every
    // effect state must lie inside the block and the block must end with the main's last insert.
    ByteWalker block (data, size);
    auto checkInsert = [&block]
    {
        if (block.int32() == emptyInsertCode)
            return;
        block.skip ((uint32_t) block.count (1));
        block.int32(); // bypass
    };
    auto checkStrip = [&] (int values)
    {
        block.skip ((uint64_t) values * 4);
        for (int i = 0; i < numInsertsPerStrip; ++i)
            checkInsert();
    };

    for (int c = 0; c < channelCount && block.ok(); ++c)
    {
        checkStrip (parametersPerChannel);
        block.skip (3 * 4); // mute, solo, output
    }
    for (int b = 0; b < numBuses; ++b)
        checkStrip (1);
    checkStrip (1);
    return block.atEnd();
}
