// tindrel_make_factory: synthesises the factory drum kit and writes the factory content.
//
//   tindrel_make_factory OUT            writes OUT/"Factory Slots" and OUT/"Factory Presets"
//   tindrel_make_factory --waves DIR    writes every take as a 24-bit WAV file, for listening
//
// The content is built inside a scratch data root (XDG_DATA_HOME and HOME point there for the
// whole run), so slot paths resolve as they will after installation and the developer's own
// data folder is never read or touched. Before copying it out, the tool loads both presets into
// fresh processors and checks that every slot came back whole.

#include "tools/factory/FactoryContent.h"

#include "processor/FennickAudioProcessor.h"
#include "processor/PathProvider.h"
#include "processor/PresetStore.h"

#include <cstdio>
#include <cstdlib>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "tindrel_make_factory: %s\n", message.toRawUTF8());
    return 1;
}

juce::String describe (const juce::AudioBuffer<float>& audio)
{
    const int n = audio.getNumSamples();
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < n; ++i)
            sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
    const double rms = std::sqrt (sum / juce::jmax (1, n * audio.getNumChannels()));
    return juce::String (n / factory::synthRate, 3) + " s, peak "
         + juce::String (juce::Decibels::gainToDecibels (audio.getMagnitude (0, n), -120.0f), 1) + " dBFS, rms "
         + juce::String (juce::Decibels::gainToDecibels ((float) rms, -120.0f), 1) + " dBFS";
}

int writeWaves (const juce::File& folder)
{
    folder.createDirectory();
    for (const auto& info : factory::drumKit())
        for (const auto& hit : factory::renderDrum (info))
        {
            const auto written = factory::writeWave (hit.audio, folder.getChildFile (hit.name + ".wav"));
            if (written.failed())
                return fail (written.getErrorMessage());
            std::printf ("%-22s %s\n", hit.name.toRawUTF8(), describe (hit.audio).toRawUTF8());
        }
    return 0;
}

// Loads a preset file into a fresh processor; the error text is empty when every slot it names
// came back with all its audio and nothing was reported.
juce::String checkPreset (const juce::File& file, int expectedSlots)
{
    const auto state = PresetStore::loadPresetFile (file);
    if (state == nullptr)
        return file.getFullPathName() + " is missing or not a preset";

    FennickAudioProcessor processor;
    factory::waitForLoad (processor);
    processor.restoreProcessorState (state->getData(), (int) state->getSize(), true);
    if (! factory::waitForLoad (processor))
        return file.getFileName() + " never finished loading";
    if (processor.hasErrors() || processor.hasCorruptSlots())
        return file.getFileName() + " loads with errors or corrupt slots";

    int filled = 0;
    for (int s = 0; s < processor.getWaveformManager().getNumSlots(); ++s)
        if (auto* slot = processor.getWaveformManager().getSlot (s); slot != nullptr && slot->hasSamples())
            ++filled;
    if (filled != expectedSlots)
        return file.getFileName() + " fills " + juce::String (filled) + " slots, not " + juce::String (expectedSlots);
    return {};
}

bool copyFolder (const juce::File& from, const juce::File& to)
{
    to.deleteRecursively();
    return from.copyDirectoryTo (to);
}
}

int main (int argc, char** argv)
{
    if (argc == 3 && juce::String (argv[1]) == "--waves")
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        return writeWaves (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    }
    if (argc != 2)
        return fail ("usage: tindrel_make_factory OUT | --waves DIR");

    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    char pattern[] = "/tmp/tindrel-factory-XXXXXX";
    const char* made = ::mkdtemp (pattern);
    if (made == nullptr)
        return fail ("cannot create a scratch folder");
    const juce::File scratch { juce::String (made) };
    ::setenv ("XDG_DATA_HOME", scratch.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    ::setenv ("HOME", scratch.getChildFile ("home").getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        const auto product = PathProvider::getMakerFolder().getChildFile ("Tindrel");
        product.createDirectory();
        scratch.getChildFile ("home").createDirectory();

        auto written = factory::writeFactoryContent (product, scratch.getChildFile ("waves"));
        juce::String problem = written.failed() ? written.getErrorMessage() : juce::String();
        const auto presets = product.getChildFile (factory::presetFolderName);
        if (problem.isEmpty())
            problem = checkPreset (presets.getChildFile (factory::defaultPresetPath), 0);
        if (problem.isEmpty())
            problem = checkPreset (presets.getChildFile (factory::demoPresetPath), factory::numDrums);

        if (problem.isEmpty()
            && ! (copyFolder (product.getChildFile (factory::slotFolderName), out.getChildFile (factory::slotFolderName))
                  && copyFolder (presets, out.getChildFile (factory::presetFolderName))))
            problem = "cannot copy the content into " + out.getFullPathName();

        if (problem.isNotEmpty())
            result = fail (problem);
        else
            std::printf ("factory content: %d slot files and 2 presets in %s\n", factory::numDrums, out.getFullPathName().toRawUTF8());
    }
    scratch.deleteRecursively();
    return result;
}
