#include "tools/factory/FactoryContent.h"

#include "processor/FennickAudioProcessor.h"
#include "dsp/DynamicAudioParameterFloat.h"
#include "processor/PresetStore.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

namespace factory
{
namespace
{
// The demo kit puts drum d into slot d and its mixer channel d.
constexpr int closedHatSlot = (int) Drum::closedHat;
constexpr int openHatSlot = (int) Drum::openHat;
constexpr float mainLevelDb = -4.5f;

juce::Result writePresetFile (const juce::File& file, const juce::MemoryBlock& state)
{
    if (! file.getParentDirectory().createDirectory() || ! PresetStore::savePresetFile (file, state))
        return juce::Result::fail ("cannot write " + file.getFullPathName());
    return juce::Result::ok();
}

void setParameter (juce::RangedAudioParameter* parameter, float plainValue)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
}

//==============================================================================
juce::Result writeWave (const juce::AudioBuffer<float>& audio, const juce::File& file)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return juce::Result::fail ("cannot write " + file.getFullPathName());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), synthRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("no WAV writer for " + file.getFullPathName());
    stream.release();
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return juce::Result::fail ("cannot write " + file.getFullPathName());
    return juce::Result::ok();
}

const std::array<DemoPlacement, numDrums>& demoPlacements()
{
    // Seen from the drummer's seat: hats to the left, the toms sweeping from high on the left to
    // low on the right, the cymbal over the floor tom. Kick and snare centred and loudest.
    static const std::array<DemoPlacement, numDrums> placements { {
        { 36, 0.0f, 0.0f },     // kick
        { 37, 0.0f, 0.0f },     // snare
        { 38, -5.0f, -0.35f },  // closed hat
        { 39, -6.5f, -0.35f },  // open hat
        { 40, -2.5f, 0.45f },   // low tom
        { 41, -2.5f, 0.15f },   // mid tom
        { 42, -3.0f, -0.2f },   // high tom
        { 43, -1.0f, 0.0f },    // clap
        { 44, -6.0f, 0.3f },    // cymbal
    } };
    return placements;
}

int64_t factorySampleId (int drumIndex, int layer, int variant) noexcept
{
    return 1000000 + drumIndex * 1000 + layer * 10 + variant;
}

float velocitySpreadFor (const DrumInfo& info) noexcept
{
    const int count = info.layers * info.variants;
    return count > 1 ? (float) (info.variants - 1) / (float) count : 0.0f;
}

juce::Result fillSlot (SlotRecord& slot, int drumIndex, const juce::File& scratch)
{
    if (drumIndex < 0 || drumIndex >= numDrums)
        return juce::Result::fail ("no drum " + juce::String (drumIndex));
    const auto& info = drumKit()[(size_t) drumIndex];
    const auto folder = scratch.getChildFile (info.name);
    if (! folder.createDirectory())
        return juce::Result::fail ("cannot create " + folder.getFullPathName());

    slot.clear();
    for (auto& hit : renderDrum (info))
    {
        const auto wave = folder.getChildFile (hit.name + ".wav");
        const auto written = writeWave (hit.audio, wave);
        if (written.failed())
            return written;

        auto record = std::make_unique<SampleRecord>();
        int error = 0;
        if (! record->importFile (juce::URL (wave), error, false, factorySampleId (drumIndex, hit.layer, hit.variant))
            || error != 0 || ! record->hasAudio())
            return juce::Result::fail ("cannot import " + wave.getFullPathName());
        // The URL spells spaces as %20; the take's name is the file's own.
        record->name = wave.getFileName();
        slot.samples.add (record.release());
    }

    slot.setName (info.name);
    slot.setVelocitySpread (velocitySpreadFor (info));
    slot.randomOrder = 0;
    slot.normalize = 0;
    slot.mono = 0;
    slot.swapChannels = 0;
    return juce::Result::ok();
}

//==============================================================================
bool waitForLoad (FennickAudioProcessor& processor)
{
    for (int i = 0; i < 60000 && processor.isLoading(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return ! processor.isLoading();
}

juce::MemoryBlock makeDefaultPreset()
{
    FennickAudioProcessor processor;
    waitForLoad (processor);
    juce::MemoryBlock state;
    processor.writeProcessorState (state, true);
    return state;
}

juce::Result buildDemoKit (FennickAudioProcessor& processor, const juce::File& slotFolder)
{
    auto& store = processor.getWaveformManager();
    auto& mixer = processor.getMixer();
    const auto& kit = drumKit();
    const auto& placements = demoPlacements();

    for (int d = 0; d < numDrums; ++d)
    {
        auto* slot = store.getSlot (d);
        if (slot == nullptr)
            return juce::Result::fail ("the processor has no slot " + juce::String (d));
        const auto file = slotFolder.getChildFile (juce::String (kit[(size_t) d].name) + slotExtension);
        if (slot->loadSlotFile (file, SlotPathFactory) != SlotRecord::SlotFileLoad::loaded || ! slot->hasSamples())
            return juce::Result::fail ("cannot load " + file.getFullPathName());
        store.refreshSlotOrder (d);

        const auto& place = placements[(size_t) d];
        TriggerRecord t {};
        t.setDefaults (takeNextTriggerId(), d, place.note);
        // The takes already grow brighter and louder with strength; a slightly curved lookup
        // keeps ordinary playing velocities (around 70) on the medium takes, and a gentle
        // velocity-to-gain curve adds the rest of the dynamics.
        t.velocityCurve = 1.4f;
        t.velocityGainCurve = 0.8f;
        t.gain = 1.0f;
        processor.getTriggerMap().addTrigger (t, true);

        setParameter (mixer.getChannelParameter (d, 0), place.levelDb);
        setParameter (mixer.getChannelParameter (d, 2), place.pan);
    }

    // Nine drums at full strength add up: the main bus leaves the groove's loudest moments
    // (kick, hats and crash together) below full scale.
    if (auto* main = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[mixer.getMainLevelParameterIndex()]))
        setParameter (main, mainLevelDb);

    // Any closed hat cuts a ringing open hat, and a new open hat cuts the last one, with a fade
    // short enough to sound like a hand on the cymbals and long enough not to click.
    int numSlots = 0;
    if (auto* row = store.getChokeRow (closedHatSlot, numSlots); row != nullptr && openHatSlot < numSlots)
        row[openHatSlot] = { 0.03f, 1.0f, 0.0f };
    if (auto* row = store.getChokeRow (openHatSlot, numSlots); row != nullptr && openHatSlot < numSlots)
        row[openHatSlot] = { 0.05f, 1.0f, 0.0f };
    return juce::Result::ok();
}

juce::Result makeDemoPreset (const juce::File& slotFolder, juce::MemoryBlock& preset)
{
    FennickAudioProcessor processor;
    if (! waitForLoad (processor))
        return juce::Result::fail ("the default preset never finished loading");
    const auto built = buildDemoKit (processor, slotFolder);
    if (built.failed())
        return built;
    preset.reset();
    processor.writeProcessorState (preset, true);
    return juce::Result::ok();
}

juce::Result writeFactoryContent (const juce::File& productFolder, const juce::File& scratch)
{
    const auto slotFolder = productFolder.getChildFile (slotFolderName);
    const auto presetFolder = productFolder.getChildFile (presetFolderName);
    slotFolder.deleteRecursively();
    presetFolder.deleteRecursively();

    // Written before any factory preset exists, so the processor starts from nothing.
    auto written = writePresetFile (presetFolder.getChildFile (defaultPresetPath), makeDefaultPreset());
    if (written.failed())
        return written;

    if (! slotFolder.createDirectory())
        return juce::Result::fail ("cannot create " + slotFolder.getFullPathName());
    for (int d = 0; d < numDrums; ++d)
    {
        SlotRecord slot (d, nullptr, nullptr);
        const auto filled = fillSlot (slot, d, scratch);
        if (filled.failed())
            return filled;
        const auto file = slotFolder.getChildFile (juce::String (drumKit()[(size_t) d].name) + slotExtension);
        if (! slot.saveSlotFile (file, SlotPathFactory, false))
            return juce::Result::fail ("cannot write " + file.getFullPathName());
    }

    juce::MemoryBlock demo;
    const auto made = makeDemoPreset (slotFolder, demo);
    if (made.failed())
        return made;
    return writePresetFile (presetFolder.getChildFile (demoPresetPath), demo);
}
}
