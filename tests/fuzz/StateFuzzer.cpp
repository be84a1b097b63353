// Coverage-guided fuzzing of the host-state reader: every byte a host hands to
// setStateInformation goes through the envelope, mixer, trigger and slots readers, the
// background re-import and then one audio block and a save.
//
//   ./tindrel_state_fuzzer -write_seeds=DIR      writes valid states to start a corpus from
//   ./tindrel_state_fuzzer DIR -max_total_time=600

#include "FuzzSupport.h"
#include "dsp/EffectFactory.h"
#include "processor/FennickAudioProcessor.h"
#include "support/ProcessorFixtures.h"

#include <cstdint>
#include <thread>

namespace
{
void writeSeeds (const juce::File& folder)
{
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
    {
        // Every insert type, so that each effect's state reader is reached.
        FennickAudioProcessor p;
        for (size_t i = 0; i < effectTypeCodes.size(); ++i)
            p.getMixer().setChannelInsertEffect (effectTypeCodes[i], (int) i, (int) i % 2);
        save (p, "every-insert.state");
    }
}
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    tindrel::fuzz::initialise (argc, argv, writeSeeds);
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
