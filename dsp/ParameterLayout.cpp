/*
 * Creates the mixer's host parameters in one fixed order and keeps pointers to them by position.
 * The constructor appends the channel rows, channel insert blocks, bus levels, bus insert blocks,
 * main level and main insert blocks after any parameters the processor already has, and records
 * the index where each group starts. Each insert block holds generic 0..1 parameters that an
 * effect later renames and reranges through configure. Resets and announcements reach the host
 * through hostcalls, and info-changed notices go through the processor callback.
 */
#include "dsp/ParameterLayout.h"
#include "dsp/DynamicAudioParameterFloat.h"
#include "base/HostCalls.h"

// Level and sends use "dB" and so get the mixer's quarter-power curve, while pitch and pan use "%"
// and map linearly. Both sends default to -96, the bottom of their range.
const ParameterDescriptor ParameterLayout::channelRows[ChannelParameterBlock::numRows] {
    { 0, ParameterDescriptor::continuous, -96.0f, 6.0f, 0.0f, "Level", "dB", "Level", nullptr },
    { 1, ParameterDescriptor::continuous, -12.0f, 12.0f, 0.0f, "Pitch", "%", "Pitch", nullptr },
    { 2, ParameterDescriptor::continuous, -1.0f, 1.0f, 0.0f, "Pan", "%", "Pan", nullptr },
    { 3, ParameterDescriptor::continuous, -96.0f, 0.0f, -96.0f, "Send 1 Level", "dB", "Send 1 Level", nullptr },
    { 4, ParameterDescriptor::continuous, -96.0f, 0.0f, -96.0f, "Send 2 Level", "dB", "Send 2 Level", nullptr },
};

const ParameterDescriptor ParameterLayout::busLevelRow { 0, ParameterDescriptor::continuous, -96.0f, 6.0f, 0.0f, "Level", "dB", "Level", nullptr };
const ParameterDescriptor ParameterLayout::mainLevelRow { 0, ParameterDescriptor::continuous, -96.0f, 6.0f, 0.0f, "Level", "dB", "Level", nullptr };

//==============================================================================
InsertParameterBlock::InsertParameterBlock (const std::array<DynamicAudioParameterFloat*, size>& list, int first,
                                            const juce::String& prefix, std::function<void()> infoChanged)
    : parameters (list), firstIndex (first), namePrefix (prefix), parameterInfoChanged (std::move (infoChanged))
{
}

DynamicAudioParameterFloat* InsertParameterBlock::get (int i) const noexcept
{
    // An index outside 0..size gives null, which value turns into 0 and configure turns into
    // nothing.
    return i >= 0 && i < size ? parameters[(size_t) i] : nullptr;
}

float InsertParameterBlock::value (int i) const noexcept
{
    const auto* parameter = get (i);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void InsertParameterBlock::configure (int i, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue)
{
    auto* parameter = get (i);
    jassert (parameter != nullptr); // the layout always creates the full block of 12
    if (parameter != nullptr)
        parameter->reconfigure (namePrefix + name, std::move (range), defaultValue);
}

void InsertParameterBlock::makeGeneric()
{
    // The block goes back to the state addInsertBlock created: names "P 1", "P 2" ... after the
    // prefix, a 0..1 range and a default of 0.
    for (int i = 0; i < size; ++i)
        configure (i, "P " + juce::String (i + 1), genericParameterRange(), 0.0f);
}

void InsertParameterBlock::resetToDefaults (int used)
{
    // Every value is set before any is announced, so the host never hears a half-reset block.
    setDefaultsSilently (used);
    announceValues (used);
}

void InsertParameterBlock::setDefaultsSilently (int used)
{
    // `used` is clamped to 0..size, so a negative count touches nothing and an oversized one stops
    // at the block's end.
    for (int i = 0; i < juce::jlimit (0, size, used); ++i)
        if (auto* parameter = get (i))
            parameter->setValue (parameter->getDefaultValue());
}

void InsertParameterBlock::announceValues (int used)
{
    for (int i = 0; i < juce::jlimit (0, size, used); ++i)
        if (auto* parameter = get (i))
            hostcalls::tellValue (*parameter);

    // The info-changed notice is sent even when `used` is 0.
    notifyParameterInfoChanged();
}

void InsertParameterBlock::notifyParameterInfoChanged()
{
    if (parameterInfoChanged)
        parameterInfoChanged();
}

//==============================================================================
ParameterLayout::ParameterLayout (int channelCount, juce::AudioProcessor& owner)
    : host (owner), numChannels (juce::jmax (0, channelCount))
{
    // Indices continue from the processor's existing parameter count, so they are the host's own
    // indices. With 3 parameters already present, the first channel row is index 3.
    runningIndex = host.getParameters().size();

    firstChannelParameter = runningIndex;
    channels.resize ((size_t) numChannels);
    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < ChannelParameterBlock::numRows; ++k)
            channels[(size_t) c].rows[(size_t) k] = addRow ("Ch " + juce::String (c + 1) + " ", channelRows[k]);

    // With 3 earlier parameters, 2 channels and 5 rows each, channel inserts start at 3 + 10 = 13.
    firstChannelInsertParameter = runningIndex;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < insertsPerStrip; ++i)
            channelInserts.push_back (addInsertBlock ("Ch " + juce::String (c + 1) + " Ins " + juce::String (i + 1) + " "));

    firstBusLevelParameter = runningIndex;
    for (int b = 0; b < numBuses; ++b)
        busLevels[(size_t) b] = addRow ("Bus " + juce::String (b + 1) + " ", busLevelRow);

    firstBusInsertParameter = runningIndex;
    for (int b = 0; b < numBuses; ++b)
        for (int i = 0; i < insertsPerStrip; ++i)
            busInserts[(size_t) (b * insertsPerStrip + i)] = addInsertBlock ("Bus " + juce::String (b + 1) + " Ins " + juce::String (i + 1) + " ");

    mainLevelParameterIndex = runningIndex;
    mainLevelParameter = addRow ("Main ", mainLevelRow);

    firstMainInsertParameter = runningIndex;
    for (int i = 0; i < insertsPerStrip; ++i)
        mainInserts[(size_t) i] = addInsertBlock ("Main Ins " + juce::String (i + 1) + " ");
}

ParameterLayout::~ParameterLayout() = default;

DynamicAudioParameterFloat* ParameterLayout::addRow (const juce::String& prefix, const ParameterDescriptor& row)
{
    // The ID is the prefixed name, so it stays unique only because each prefix ("Ch n ", "Bus n ",
    // "Main ") differs.
    const auto name = prefix + row.name;
    auto* parameter = new DynamicAudioParameterFloat (juce::ParameterID (name, 1), name,
                                                      rangeForDescriptor (row, UnitRangeRule::mixer), row.defaultValue);
    // The processor takes ownership of the parameter; runningIndex keeps pace with the processor's
    // parameter count.
    host.addParameter (parameter);
    ++runningIndex;
    return parameter;
}

InsertParameterBlock ParameterLayout::addInsertBlock (const juce::String& prefix)
{
    std::array<DynamicAudioParameterFloat*, InsertParameterBlock::size> list {};
    const int first = runningIndex;
    for (int p = 0; p < InsertParameterBlock::size; ++p)
    {
        // The ID comes from the global index, so it stays fixed while an effect renames the
        // parameter. For example, index 20 gives "20FX PARAM".
        auto* parameter = new DynamicAudioParameterFloat (juce::ParameterID (juce::String (first + p) + "FX PARAM", 1),
                                                          prefix + "P " + juce::String (p + 1),
                                                          genericParameterRange(), 0.0f);
        host.addParameter (parameter);
        list[(size_t) p] = parameter;
    }
    runningIndex += InsertParameterBlock::size;

    // The callback captures the processor rather than the layout, so it does not depend on where
    // the returned block or the layout lives.
    auto* processor = &host;
    return { list, first, prefix, [processor] {
        hostcalls::tellProcessorChanged (*processor, juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
    } };
}

const ChannelParameterBlock* ParameterLayout::channel (int c) const noexcept
{
    return c >= 0 && c < numChannels ? &channels[(size_t) c] : nullptr;
}

DynamicAudioParameterFloat* ParameterLayout::busLevel (int bus) const noexcept
{
    return bus >= 0 && bus < numBuses ? busLevels[(size_t) bus] : nullptr;
}

InsertParameterBlock* ParameterLayout::insert (InsertLocation location, int strip, int index) noexcept
{
    // The index is checked once for every location before the strip is.
    if (index < 0 || index >= insertsPerStrip)
        return nullptr;

    switch (location)
    {
        case insertOnChannel:
            // Blocks are stored flat, strip by strip. With two inserts per strip, strip 1 insert 0
            // is element 2.
            return strip >= 0 && strip < numChannels ? &channelInserts[(size_t) (strip * insertsPerStrip + index)] : nullptr;
        case insertOnBus:
            return strip >= 0 && strip < numBuses ? &busInserts[(size_t) (strip * insertsPerStrip + index)] : nullptr;
        case insertOnMain:
            // The main bus has a single strip, so `strip` is ignored here.
            return &mainInserts[(size_t) index];
        default:
            return nullptr;
    }
}
