#include <gtest/gtest.h>

#include "processor/FennickAudioProcessor.h"
#include "support/RealtimeGuard.h"
#include "support/TempDataRoot.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

Layout layoutWith (std::initializer_list<int> enabledBuses, juce::AudioChannelSet set = juce::AudioChannelSet::stereo())
{
    Layout l;
    for (int b = 0; b < FennickAudioProcessor::numOutputBuses; ++b)
    {
        const bool on = std::find (enabledBuses.begin(), enabledBuses.end(), b) != enabledBuses.end();
        l.outputBuses.add (on ? set : juce::AudioChannelSet::disabled());
    }
    return l;
}

// A sample of constant 0.5 on both channels, written as a WAV file and imported into a slot, with
// a trigger for one note: enough to hear exactly where and when a note starts.
juce::File writeDcWave (int frames)
{
    auto file = tindrel::test::TempDataRoot::root().getChildFile ("dc-" + juce::String (frames) + ".wav");
    if (file.existsAsFile())
        return file;
    juce::AudioBuffer<float> b (2, frames);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.5f, frames);
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream.get(), 44100.0, 2, 24, {}, 0));
    stream.release();
    w->writeFromAudioSampleBuffer (b, 0, frames);
    return file;
}

void loadDcSample (FennickAudioProcessor& p, int slot, int note, int frames = 20000)
{
    auto* record = new SampleRecord();
    int error = 0;
    ASSERT_TRUE (record->importFile (juce::URL (writeDcWave (frames)), error, true, 0));
    p.getWaveformManager().getSlot (slot)->samples.add (record);

    TriggerRecord t {};
    t.setDefaults (takeNextTriggerId(), slot, note);
    t.velocityToGain = 0;
    t.gain = 1.0f;
    p.getTriggerMap().addTrigger (t, false);
}

int firstNonSilent (const juce::AudioBuffer<float>& b, int channel)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > 1.0e-6f)
            return i;
    return -1;
}

bool silent (const juce::AudioBuffer<float>& b, int channel)
{
    return firstNonSilent (b, channel) < 0;
}
}

TEST (Processor, AcceptsMainAloneOrAllNineStereoOutputs)
{
    FennickAudioProcessor p;
    struct Case { const char* name; Layout layout; bool accepted; };
    const Case cases[] = {
        { "main only", layoutWith ({ 0 }), true },
        { "all nine", layoutWith ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 }), true },
        { "main and one more", layoutWith ({ 0, 4 }), false },
        { "eight buses", layoutWith ({ 0, 1, 2, 3, 4, 5, 6, 7 }), false },
        { "main disabled", layoutWith ({ 1, 2, 3, 4, 5, 6, 7, 8 }), false },
        { "mono main", layoutWith ({ 0 }, juce::AudioChannelSet::mono()), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;

    auto withInput = layoutWith ({ 0 });
    withInput.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (withInput));
}

TEST (Processor, RunsAtLeastAt44100AndSeesMultiOutputOnlyWithFurtherBuses)
{
    FennickAudioProcessor p;
    p.prepareToPlay (22050.0, 256);
    EXPECT_EQ (p.getProcessingRate(), 44100.0f);
    EXPECT_FALSE (p.isMultiOutput());

    ASSERT_TRUE (p.setBusesLayout (layoutWith ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 })));
    p.prepareToPlay (96000.0, 256);
    EXPECT_EQ (p.getProcessingRate(), 96000.0f);
    EXPECT_TRUE (p.isMultiOutput());
}

TEST (Processor, MarksNoteActivityForNoteOnsOnly)
{
    FennickAudioProcessor p;
    p.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 40, (juce::uint8) 99), 5);
    midi.addEvent (juce::MidiMessage::noteOn (1, 41, (juce::uint8) 0), 6); // a note-off in disguise
    midi.addEvent (juce::MidiMessage::noteOff (1, 42, (juce::uint8) 50), 7);
    const juce::uint8 malformed[] = { 0x90, 0xAB, 0xC4 };                   // data bytes out of range
    midi.addEvent (malformed, 3, 8);
    p.processBlock (buffer, midi);

    EXPECT_EQ (p.noteActivity[40].load(), 99);
    EXPECT_EQ (p.noteActivity[41].load(), 0);
    EXPECT_EQ (p.noteActivity[42].load(), 0);
    EXPECT_EQ (p.noteActivity[0xAB & 0x7f].load(), 0xC4 & 0x7f);
}

TEST (Processor, NoteStartsAtItsSampleEvenInBlocksLongerThanPrepared)
{
    FennickAudioProcessor p;
    loadDcSample (p, 0, 60);
    p.prepareToPlay (44100.0, 64);

    for (int block : { 0, 1, 64, 200 })
    {
        for (int position : { 0, 1, 63, 64, 130, 199 })
        {
            if (position >= block)
                continue;
            p.getSampler().stopAllVoices();
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), position);
            p.processBlock (buffer, midi);
            // A voice's first output is its interpolator's leading zero; the sample follows.
            const int expected = position + 1 < block ? position + 1 : -1;
            EXPECT_EQ (firstNonSilent (buffer, 0), expected) << "block " << block << " position " << position;
            EXPECT_EQ (firstNonSilent (buffer, 1), expected) << "block " << block << " position " << position;
        }
    }
}

TEST (Processor, ChannelOnFurtherOutputLeavesTheMainMix)
{
    FennickAudioProcessor p;
    ASSERT_TRUE (p.setBusesLayout (layoutWith ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 })));
    loadDcSample (p, 0, 60);
    loadDcSample (p, 1, 61);
    p.getMixer().setChannelOutput (0, 4); // "St Out 5"
    p.prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (18, 128);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 10);
    p.processBlock (buffer, midi);
    EXPECT_TRUE (silent (buffer, 0));
    EXPECT_EQ (firstNonSilent (buffer, 8), 11);
    EXPECT_EQ (firstNonSilent (buffer, 9), 11);
    for (int ch : { 2, 3, 4, 5, 6, 7, 10, 11, 16, 17 })
        EXPECT_TRUE (silent (buffer, ch)) << ch;

    // The other channel still reaches the main pair only.
    p.getSampler().stopAllVoices();
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 127), 3);
    p.processBlock (buffer, midi);
    EXPECT_EQ (firstNonSilent (buffer, 0), 4);
    EXPECT_TRUE (silent (buffer, 8));
}

TEST (Processor, AudioCallbackNeitherAllocatesNorBlocks)
{
    FennickAudioProcessor p;
    loadDcSample (p, 0, 60);
    loadDcSample (p, 1, 62);
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 1000);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    for (int i = 0; i < 40; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + (i % 3), (juce::uint8) (20 + i)), i * 20);
    p.auditionSlot.store (1);

    for (int round = 0; round < 3; ++round)
        EXPECT_REALTIME_SAFE (p.processBlock (buffer, midi));
    EXPECT_FALSE (silent (buffer, 0));
}

TEST (Processor, NewerStateVersionLeavesAnEmptyInstanceAndOneError)
{
    FennickAudioProcessor p;
    const juce::uint8 state[] = { 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    p.setStateInformation (state, (int) sizeof (state));
    EXPECT_FALSE (p.isLoading());
    auto errors = p.takeErrors();
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0].type, 3);
    for (int s = 0; s < FennickAudioProcessor::numSlots; ++s)
        EXPECT_EQ (p.getWaveformManager().getSlot (s), nullptr);
    EXPECT_TRUE (p.getTriggerMap().getTriggers().empty());
    EXPECT_FALSE (p.hasCorruptSlots());
    EXPECT_FALSE (p.hasErrors());
}

TEST (Processor, LoadsNeverOverlapAndTheDestructorWaitsForThem)
{
    for (int round = 0; round < 20; ++round)
    {
        auto p = std::make_unique<FennickAudioProcessor>();
        juce::MemoryBlock state;
        p->getStateInformation (state);

        std::thread a ([&] { p->setStateInformation (state.getData(), (int) state.getSize()); });
        std::thread b ([&] { p->setStateInformation (state.getData(), (int) state.getSize()); });
        a.join();
        b.join();
        // Destroyed while the second load may still run on its thread.
        p.reset();
    }
}

TEST (Processor, SaveDuringALoadReturnsTheIncomingBlock)
{
    FennickAudioProcessor p;
    juce::MemoryBlock state;
    p.getStateInformation (state);
    ASSERT_GE (state.getSize(), 16u);
    // A trailer the writer would not produce shows that the incoming bytes come back untouched.
    const juce::uint8 trailer[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    state.append (trailer, sizeof (trailer));

    std::thread loader;
    {
        // The load stops at its suspend of the audio callback while we hold the callback lock,
        // with its flag set and its copy taken.
        const juce::ScopedLock audio (p.getCallbackLock());
        loader = std::thread ([&] { p.setStateInformation (state.getData(), (int) state.getSize()); });
        while (! p.isLoading())
            std::this_thread::yield();
        juce::MemoryBlock during;
        p.getStateInformation (during);
        EXPECT_EQ (during, state);
    }
    loader.join();
    while (p.isLoading())
        std::this_thread::yield();

    juce::MemoryBlock after;
    p.getStateInformation (after);
    EXPECT_EQ (after.getSize(), state.getSize() - sizeof (trailer));
}
