// tindrel_quiet_slot IN OUT DB: writes OUT, the slot file IN with every take made DB decibels
// quieter and imported again from a 24-bit WAV file, as the plug-in imports and saves one. For
// the host tests, which need quiet takes that the plug-in itself wrote.

#include "processor/VQWaveformManager.h"

#include <juce_events/juce_events.h>
#include "tools/factory/FactoryContent.h"

#include <cstdio>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "tindrel_quiet_slot: %s\n", message.toRawUTF8());
    return 1;
}
}

int main (int argc, char** argv)
{
    if (argc != 4)
        return fail ("usage: tindrel_quiet_slot IN OUT DB");

    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto in = cwd.getChildFile (argv[1]);
    const auto out = cwd.getChildFile (argv[2]);
    const float gain = juce::Decibels::decibelsToGain (-juce::String (argv[3]).getFloatValue());

    SlotRecord slot (0, nullptr, nullptr);
    if (slot.loadSlotFile (in, SlotPathAbsolute) != SlotRecord::SlotFileLoad::loaded)
        return fail ("cannot load " + in.getFullPathName());

    const auto scratch = juce::File::createTempFile ("quiet-slot");
    if (! scratch.createDirectory())
        return fail ("cannot create " + scratch.getFullPathName());
    int result = 0;
    for (int i = 0; i < slot.samples.size() && result == 0; ++i)
    {
        const auto* take = slot.samples[i];
        auto audio = take->toAudioBuffer();
        audio.applyGain (gain);
        const auto wave = scratch.getChildFile ("take" + juce::String (i) + ".wav");
        auto quiet = std::make_unique<SampleRecord>();
        int error = 0;
        if (factory::writeWave (audio, wave).failed() || ! quiet->importFile (juce::URL (wave), error, false, take->id))
        {
            result = fail ("cannot import " + wave.getFullPathName());
            break;
        }
        quiet->name = take->name;
        slot.samples.set (i, quiet.release(), true);
    }
    if (result == 0 && ! slot.saveSlotFile (out, SlotPathAbsolute, false))
        result = fail ("cannot write " + out.getFullPathName());
    scratch.deleteRecursively();
    return result;
}
