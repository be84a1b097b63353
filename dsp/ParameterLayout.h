#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/EffectTypes.h"
#include "dsp/ParameterDescriptor.h"

class DynamicAudioParameterFloat;

// The 12 generic host parameters of one insert position. The effect placed there takes over the
// rows it needs (its own names, ranges and defaults) and hands them back when it goes; the host
// keeps automating the same parameters throughout.
//
// Threads: value reads are lock-free (the audio thread); configure, makeGeneric, resetToDefaults
// and the host notification run on the message thread or a state load's thread, outside the
// processing gate: the audio thread reads no name or range. Only setDefaultsSilently, which
// changes values, runs inside it, at the instant the mixer exchanges the effect.
class InsertParameterBlock
{
public:
    static constexpr int size = 12;

    InsertParameterBlock() = default;
    InsertParameterBlock (const std::array<DynamicAudioParameterFloat*, size>& parameters, int firstIndex,
                          const juce::String& namePrefix, std::function<void()> parameterInfoChanged);

    // Row i (0..11), or null outside the block.
    DynamicAudioParameterFloat* get (int i) const noexcept;

    // The normalised value (0..1) of row i; 0 outside the block. Lock-free.
    float value (int i) const noexcept;

    // Row i gets the name prefix + name, the range and the plain default; its normalised value
    // stays and nobody is told.
    void configure (int i, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue);

    // Every row back to "P 1" .. "P 12", range 0..1, default 0 (values kept, host not told).
    void makeGeneric();

    // Rows 0..used-1 to their defaults (their listeners hear it), then the host is told that
    // parameter information changed.
    void resetToDefaults (int used);

    // resetToDefaults in two halves, for a caller that must change the values at one instant and
    // may tell nobody then: setDefaultsSilently only stores the values (lock-free, no listener
    // runs); announceValues then tells the rows' listeners their current values and the host
    // that parameter information changed. Every telling goes through base/HostCalls.h, so a
    // caller that holds the mixer's edit lock or the model tells once it has let go.
    void setDefaultsSilently (int used);
    void announceValues (int used);

    void notifyParameterInfoChanged();

    int getFirstIndex() const noexcept { return firstIndex; }
    const juce::String& getNamePrefix() const noexcept { return namePrefix; }

private:
    std::array<DynamicAudioParameterFloat*, size> parameters {};
    int firstIndex = 0;
    juce::String namePrefix;
    std::function<void()> parameterInfoChanged;
};

// A mixer channel's five parameters, by name.
struct ChannelParameterBlock
{
    enum Row
    {
        levelRow = 0,
        pitchRow = 1,
        panRow = 2,
        send1Row = 3,
        send2Row = 4,
        numRows = 5
    };

    std::array<DynamicAudioParameterFloat*, numRows> rows {};

    DynamicAudioParameterFloat* level() const noexcept { return rows[levelRow]; }
    DynamicAudioParameterFloat* pitch() const noexcept { return rows[pitchRow]; }
    DynamicAudioParameterFloat* pan() const noexcept   { return rows[panRow]; }
    DynamicAudioParameterFloat* send1() const noexcept { return rows[send1Row]; }
    DynamicAudioParameterFloat* send2() const noexcept { return rows[send2Row]; }
};

// Every host parameter of the plug-in, created once in a fixed order that hosts store
// automation by: the channels' five rows, the channels' insert blocks, the bus levels, the bus
// insert blocks, the main level, the main insert blocks. The rows come from the descriptor
// tables below; the parameters belong to the host processor, this object hands out typed views
// of them to the mixer and the inserts.
//
// Threads: built on the message thread (the processor's constructor); afterwards read-only, so
// any thread may look parameters up.
class ParameterLayout
{
public:
    static constexpr int numBuses = 2;
    static constexpr int insertsPerStrip = 2;

    static const ParameterDescriptor channelRows[ChannelParameterBlock::numRows];
    static const ParameterDescriptor busLevelRow;
    static const ParameterDescriptor mainLevelRow;

    // Appends every parameter to host (after those it already has) and keeps the views. The host
    // must outlive the layout's users; it is also told when an insert changes parameter names.
    ParameterLayout (int numChannels, juce::AudioProcessor& host);
    ~ParameterLayout();

    int getNumChannels() const noexcept { return numChannels; }

    // Null views outside the layout.
    const ChannelParameterBlock* channel (int c) const noexcept;
    DynamicAudioParameterFloat* busLevel (int bus) const noexcept;
    DynamicAudioParameterFloat* mainLevel() const noexcept { return mainLevelParameter; }
    InsertParameterBlock* insert (InsertLocation location, int strip, int insert) noexcept;

    int getFirstChannelParameterIndex() const noexcept { return firstChannelParameter; }
    int getFirstChannelInsertParameterIndex() const noexcept { return firstChannelInsertParameter; }
    int getFirstBusLevelParameterIndex() const noexcept { return firstBusLevelParameter; }
    int getFirstBusInsertParameterIndex() const noexcept { return firstBusInsertParameter; }
    int getMainLevelParameterIndex() const noexcept { return mainLevelParameterIndex; }
    int getFirstMainInsertParameterIndex() const noexcept { return firstMainInsertParameter; }

private:
    DynamicAudioParameterFloat* addRow (const juce::String& prefix, const ParameterDescriptor& row);
    InsertParameterBlock addInsertBlock (const juce::String& prefix);

    juce::AudioProcessor& host;
    int numChannels = 0;
    int runningIndex = 0;

    int firstChannelParameter = 0;
    int firstChannelInsertParameter = 0;
    int firstBusLevelParameter = 0;
    int firstBusInsertParameter = 0;
    int mainLevelParameterIndex = 0;
    int firstMainInsertParameter = 0;

    std::vector<ChannelParameterBlock> channels;
    std::array<DynamicAudioParameterFloat*, numBuses> busLevels {};
    DynamicAudioParameterFloat* mainLevelParameter = nullptr;

    // Channel c's insert i at [c * insertsPerStrip + i]; likewise for the buses.
    std::vector<InsertParameterBlock> channelInserts;
    std::array<InsertParameterBlock, numBuses * insertsPerStrip> busInserts;
    std::array<InsertParameterBlock, insertsPerStrip> mainInserts;

    JUCE_DECLARE_NON_COPYABLE (ParameterLayout)
};
