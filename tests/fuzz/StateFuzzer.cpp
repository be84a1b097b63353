// Coverage-guided fuzzing of the host-state reader: every byte a host hands to
// setStateInformation goes through the envelope, mixer, trigger and slots readers, the
// background re-import and then one audio block and a save.
//
//   ./tindrel_state_fuzzer -write_seeds=DIR      writes valid states to start a corpus from
//   ./tindrel_state_fuzzer DIR -max_total_time=600

#include "processor/FennickAudioProcessor.h"
#include "support/ProcessorFixtures.h"
#include "support/TempDataRoot.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstring>
#include <thread>

namespace
{
void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    const auto samples = tindrel::test::TempDataRoot::root().getChildFile ("seed-audio");

    auto save = [&] (FennickAudioProcessor& p, const char* name) {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        folder.getChildFile (name).replaceWithData (state.getData(), state.getSize());
    };

    {
        FennickAudioProcessor p;
        save (p, "empty.state");
    }
    {
        FennickAudioProcessor p;
        tindrel::test::loadDcSample (p, samples, 0, 60, 300);
        tindrel::test::loadDcSample (p, samples, 3, 64, 200);
        p.getMixer().setChannelInsertEffect (makeEffectTypeCode ("eq01"), 2, 1);
        p.getMixer().setChannelOutput (5, 3);
        save (p, "two-slots.state");
    }
}

// Lives for the whole process: libFuzzer leaves through exit().
juce::ScopedJuceInitialiser_GUI* juceRunning = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    // The default preset and every data folder come from a private root, never the user's.
    tindrel::test::TempDataRoot::installForProcess();
    juceRunning = new juce::ScopedJuceInitialiser_GUI();

    for (int i = 1; i < *argc; ++i)
    {
        const juce::String arg ((*argv)[i]);
        if (arg.startsWith ("-write_seeds="))
        {
            writeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (arg.fromFirstOccurrenceOf ("=", false, false)));
            std::exit (0);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FennickAudioProcessor p;
    p.prepareToPlay (44100.0, 64);
    p.setStateInformation (data, (int) size);
    while (p.isLoading())
        std::this_thread::yield();

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer notes;
    for (int note = 36; note < 72; note += 4)
        notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note - 36);
    p.processBlock (buffer, notes);

    juce::MemoryBlock again;
    p.getStateInformation (again);
    p.takeErrors();
    return 0;
}
