#pragma once

// The body of every fuzz target, shared with the unit test that replays the targets' findings, so
// a finding is replayed exactly as it was found.

#include "dsp/MFXRoom.h"
#include "processor/AudioImport.h"
#include "processor/FennickAudioProcessor.h"
#include "support/HostileFixtures.h"
#include "support/TempDataRoot.h"
#include "toolkit/AssetArchive.h"

#include <cstdint>
#include <cstdlib>
#include <thread>

namespace tindrel::fuzz
{
// The audio files the state seeds name as their samples' sources. States hold absolute paths, so
// the files live at a fixed place, written afresh whenever a state target or replay starts.
inline juce::File fuzzAudioFolder() { return juce::File ("/tmp/tindrel-fuzz-audio"); }

inline juce::Array<juce::File> writeFuzzAudio()
{
    namespace h = tindrel::test::hostile;
    const auto folder = fuzzAudioFolder();
    folder.createDirectory();
    const std::pair<const char*, h::Bytes> files[] = {
        { "tone.wav", h::wav16 (300) },
        { "tone24.aiff", h::encoded ("aiff", h::tone (2, 300), 24) },
        { "tone.flac", h::encoded ("flac", h::tone (1, 300)) },
        { "tone.ogg", h::encoded ("ogg", h::tone (2, 2000)) },
        { "tone.mp3", h::mp3 (h::tone (1, 2000), folder.getChildFile ("scratch")) },
        { "wav-named.mp3", h::wav16 (300) },
        { "aiff-sample-size-7.aif", h::aiff (1, 0, 7, -1) },
        { "aiff-sample-size-0x5a08.aif", h::aiff (2, 100, 0x5a08, 400) },
    };
    juce::Array<juce::File> written;
    for (const auto& [name, bytes] : files)
    {
        const auto file = folder.getChildFile (name);
        if (! bytes.empty() && file.replaceWithData (bytes.data(), bytes.size()))
            written.add (file);
    }
    return written;
}

// The processor every state input goes through. Building one costs many times what a load does
// (its host parameters, the preset folders, the default preset), and each load replaces the whole
// model, so one serves the process; it is never destroyed, as it may outlive JUCE itself.
struct StateTarget
{
    StateTarget()
    {
        // Rooms share their transformed responses while any room at the rate lives: one kept for
        // the run saves every input with a room making them again.
        keptRoom.prepare (44100.0, 64);
        processor.prepareToPlay (44100.0, 64);
        waitForLoad();
        processor.getStateInformation (startingState);
        resetState = makeResetState();
    }

    // What every input goes back to: the starting state with its slots block cut to "no slots
    // stored", which reads as the same fifteen empty slots without reading fifteen slot states.
    // Kept only if it gives back exactly the starting model.
    juce::MemoryBlock makeResetState()
    {
        const auto* bytes = static_cast<const char*> (startingState.getData());
        const auto size = startingState.getSize();
        const auto slotsSize = size >= 8 ? (size_t) juce::ByteOrder::littleEndianInt (bytes + 4) : size;
        if (8 + slotsSize > size)
            return startingState;

        juce::MemoryOutputStream shorter;
        shorter.write (bytes, 4);           // the version
        shorter.writeInt (8);
        shorter.writeInt (0);               // the slots block: no slots stored,
        shorter.writeInt (0);               // and no slot order
        shorter.write (bytes + 8 + slotsSize, size - 8 - slotsSize);
        load (shorter.getData(), shorter.getDataSize());
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        return saved == startingState ? shorter.getMemoryBlock() : startingState;
    }

    void waitForLoad()
    {
        while (processor.isLoading())
            std::this_thread::yield();
    }

    void load (const void* data, size_t size)
    {
        processor.setStateInformation (data, (int) size);
        waitForLoad();
    }

    // Loads run on the calling thread, the path a load takes when its thread cannot start: the
    // same reading as in the background, without a thread's start and end for every input.
    struct SameThreadLoads : FennickAudioProcessor
    {
        bool startStateLoader() override { return false; }
    };

    MFXRoom keptRoom;
    SameThreadLoads processor;
    juce::MemoryBlock startingState;    // what the processor held before the first input
    juce::MemoryBlock resetState;       // loads as startingState, at less cost
};

inline StateTarget& stateTarget()
{
    static auto* target = new StateTarget();
    return *target;
}

// A host state or preset: loaded (the re-import of every sample it names included), nine notes
// played, saved again. Every input starts from the same model: after it the
// processor goes back to the state it started the run with, so an input plays alike whatever ran
// before it, and what an input allocates is freed within its own run, which spares libFuzzer's
// leak check a second run of nearly every input. What a load leaves alone is reset too (the
// sampler's pitch glides, the current preset; a load stops every voice itself). A load builds every insert afresh and
// jumps the mixer's ramps, so the mixer needs no prepare, which would prepare every insert a
// second time.
inline void runState (const uint8_t* data, size_t size)
{
    auto& target = stateTarget();
    auto& p = target.processor;
    for (int slot = 0; slot < FennickAudioProcessor::numSlots; ++slot)
        p.getSampler().getPitchRamp (slot) = SlotPitchRamp();
    p.getPresetStore().invalidateCurrent();
    target.load (data, size);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer notes;
    for (int note = 36; note < 72; note += 4)
        notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note - 36);
    p.processBlock (buffer, notes);

    juce::MemoryBlock again;
    p.getStateInformation (again);
    p.takeErrors();

    target.load (target.resetState.getData(), target.resetState.getSize());
    p.takeErrors();
}

// A slot file as a user opens it into a slot and saves it again.
inline void runSlotFile (const uint8_t* data, size_t size)
{
    SlotRecord slot (0, nullptr, nullptr);
    juce::MemoryInputStream in (data, size, false);
    if (slot.readSlotFile (in, false))
    {
        juce::MemoryOutputStream out;
        slot.writeSlotFile (out);
    }
}

// The asset archive, opened from a file: every entry looked up, decoded as an image and as a
// font, and released.
inline void runArchive (const uint8_t* data, size_t size)
{
    static const auto scratch = tindrel::test::TempDataRoot::root().getChildFile ("fuzz.vqa");
    if (! scratch.replaceWithData (data, size))
        return;

    // The first entries only: every lookup by name walks the index, so visiting every entry of a
    // mutated index of hundreds costs quadratic time and adds no code.
    AssetArchive archive (scratch);
    for (int i = 0; i < juce::jmin (32, archive.getNumEntries()); ++i)
    {
        const auto name = archive.getEntryName (i);
        juce::int32 entrySize = 0;
        archive.getEntryData (name.toRawUTF8(), entrySize);
        loadArchiveImage (archive, name.toRawUTF8());
        loadArchiveFont (archive, name.toRawUTF8());
        archive.releaseEntry (name.toRawUTF8());
    }
}

// An audio file's bytes through everything the import runs in this process: the content check of
// every format, the WAV and AIFF readers, the parser of the decoder helper's reply (the same bytes
// read as a reply), then the store and its decoder. The helper's own decoders are not run here:
// they live in their own process precisely because they are not safe.
inline void runImport (const uint8_t* data, size_t size)
{
    auto store = [] (const AudioImport::Decoded& decoded) {
        SampleRecord record;
        if (! record.takeAudio (decoded))
            return;
        // The store never holds more than it can give back exactly.
        const auto audio = record.toAudioBuffer();
        for (int c = 0; c < audio.getNumChannels(); ++c)
            if (audio.getMagnitude (c, 0, audio.getNumSamples()) > SampleCodec::maxSampleMagnitude)
                std::abort();
        auto reader = record.makeReader();
        SampleCodec::seek (reader, record.endFrame / 2);
    };

    juce::MemoryInputStream in (data, size, false);
    const auto kind = AudioImport::identify (in);
    AudioImport::Decoded decoded;
    if (AudioImport::decodeInProcess (in, kind, decoded))
    {
        if (decoded.audio.getNumSamples() > AudioImport::maxFramesAt (decoded.sampleRate))
            std::abort();
        store (decoded);
    }

    AudioImport::ReplyParser reply;
    if (reply.feed (data, size) && reply.take (decoded))
        store (decoded);
}
}
