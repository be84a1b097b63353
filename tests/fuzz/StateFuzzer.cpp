// Coverage-guided fuzzing of the host-state reader: every byte a host hands to
// setStateInformation goes through the envelope, mixer (every insert type), trigger and slots
// readers, the background re-import of the audio files the slots name (one of every format, and
// files that once broke a reader) and then nine notes and a save. Those files are written to
// /tmp/tindrel-fuzz-audio at every start, so the seeds' sources always exist.
//
//   ./tindrel_state_fuzzer -write_seeds=DIR      writes valid states to start a corpus from
//   ./tindrel_state_fuzzer CORPUS DIR -max_total_time=600

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "dsp/EffectFactory.h"
#include "support/ProcessorFixtures.h"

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
    // One state per audio file, its slot on a note the target plays, so that every import path,
    // the codec's decoding and seeking and the error records are reached. One file a state keeps
    // an input that names a helper-decoded format to one helper run, and the others cheap.
    const auto files = tindrel::fuzz::writeFuzzAudio();
    for (int i = 0; i < files.size(); ++i)
    {
        FennickAudioProcessor p;
        auto record = std::make_unique<SampleRecord>();
        int error = 0;
        record->importFile (juce::URL (files[i]), error, true, 0);
        p.getWaveformManager().getSlot (i)->samples.add (record.release());
        TriggerRecord t {};
        t.setDefaults (takeNextTriggerId(), i, 36 + 4 * i);
        p.getTriggerMap().addTrigger (t, false);
        save (p, ("format-" + files[i].getFileName() + ".state").toRawUTF8());
    }
}
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    tindrel::fuzz::writeFuzzAudio();
    tindrel::fuzz::initialise (argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tindrel::fuzz::runState (data, size);
    return 0;
}
