// Coverage-guided fuzzing of the slot-file reader, as a user opens a slot file into a slot and
// saves it again; the slot must come out playable or be refused.
//
//   ./tindrel_slotfile_fuzzer -write_seeds=DIR
//   ./tindrel_slotfile_fuzzer CORPUS DIR -max_total_time=600

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "support/ProcessorFixtures.h"

namespace
{
void writeSeeds (const juce::File& folder)
{
    const auto samples = tindrel::test::TempDataRoot::root().getChildFile ("seed-audio");
    FennickAudioProcessor p;
    tindrel::test::loadDcSample (p, samples, 0, 60, 300);
    tindrel::test::loadDcSample (p, samples, 0, 61, 200);

    for (int slot : { 0, 1 })
    {
        juce::MemoryOutputStream out;
        p.getWaveformManager().getSlot (slot)->writeSlotFile (out);
        folder.getChildFile ("slot" + juce::String (slot) + ".slot").replaceWithData (out.getData(), out.getDataSize());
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
    tindrel::fuzz::runSlotFile (data, size);
    return 0;
}
