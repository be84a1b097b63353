#include <gtest/gtest.h>

#include "processor/FennickAudioProcessor.h"
#include "processor/PathProvider.h"
#include "processor/PresetStore.h"
#include "support/InstalledContent.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

#include <cmath>

using namespace factory;

namespace
{
// The factory content as an installation leaves it in the data root, built by the factory
// tool's writer (once per test process, then installed for each test).
class FactoryContent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto built = tindrel::test::installFactoryContent();
        ASSERT_TRUE (built.wasOk()) << built.getErrorMessage();
    }

    static juce::File productFolder() { return PathProvider::getMakerFolder().getChildFile ("Tindrel"); }
    static juce::File presetFile (const juce::String& path)
    {
        return productFolder().getChildFile (presetFolderName).getChildFile (path);
    }

    static void loadPreset (FennickAudioProcessor& p, const juce::String& path)
    {
        ASSERT_TRUE (waitForLoad (p));
        const auto state = PresetStore::loadPresetFile (presetFile (path));
        ASSERT_NE (state, nullptr) << path;
        p.restoreProcessorState (state->getData(), (int) state->getSize(), true);
        ASSERT_TRUE (waitForLoad (p));
    }

    struct Note
    {
        double seconds;
        int note;
        int velocity;
    };

    // The main output of the notes, played in 512-sample blocks at 44.1 kHz.
    static juce::AudioBuffer<float> play (FennickAudioProcessor& p, std::vector<Note> notes, double seconds)
    {
        constexpr int block = 512;
        p.prepareToPlay (44100.0, block);
        const int total = (int) (seconds * 44100.0);
        juce::AudioBuffer<float> out (2, total);
        juce::AudioBuffer<float> buffer (2, block);
        for (int pos = 0; pos < total; pos += block)
        {
            const int n = juce::jmin (block, total - pos);
            juce::MidiBuffer midi;
            for (const auto& note : notes)
            {
                const int at = (int) (note.seconds * 44100.0);
                if (at >= pos && at < pos + n)
                    midi.addEvent (juce::MidiMessage::noteOn (10, note.note, (juce::uint8) note.velocity), at - pos);
            }
            buffer.setSize (2, n, false, false, true);
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, pos, buffer, c, 0, n);
        }
        return out;
    }

    static double rmsOf (const juce::AudioBuffer<float>& b, double from, double to)
    {
        const int start = (int) (from * 44100.0);
        const int n = juce::jmin (b.getNumSamples(), (int) (to * 44100.0)) - start;
        return (b.getRMSLevel (0, start, n) + b.getRMSLevel (1, start, n)) * 0.5;
    }
};
}

// Each factory slot file is exactly what the slot file reader takes whole, so every one opens,
// every take with its audio at the synthesiser's rate.
TEST_F (FactoryContent, WritesOneSlotFilePerDrumAndBothPresets)
{
    for (const auto& info : drumKit())
    {
        const auto file = productFolder().getChildFile (slotFolderName).getChildFile (juce::String (info.name) + slotExtension);
        juce::FileInputStream in (file);
        ASSERT_TRUE (in.openedOk()) << info.name;
        SlotRecord slot (0, nullptr, nullptr);
        EXPECT_EQ (slot.readSlotFileContent (in, false, nullptr, SlotRecord::OverBudget::refuse), SlotRecord::SlotFileRead::whole) << info.name;
        EXPECT_TRUE (slot.hasSamples()) << info.name;
        for (const auto* take : slot.samples)
        {
            EXPECT_TRUE (take->hasAudio()) << info.name << " " << take->name;
            EXPECT_EQ (take->sampleRate, synthRate) << info.name << " " << take->name;
        }
    }
    EXPECT_TRUE (presetFile (defaultPresetPath).existsAsFile());
    EXPECT_TRUE (presetFile (demoPresetPath).existsAsFile());
}

// Every new instance selects "Default Empty Preset" in "Standard Acoustic" and loads it: an
// empty model, with no error.
TEST_F (FactoryContent, NewInstanceLoadsTheEmptyDefaultPreset)
{
    FennickAudioProcessor p;
    ASSERT_TRUE (waitForLoad (p));
    const auto current = p.getPresetStore().getCurrentPreset();
    EXPECT_TRUE (current.valid);
    EXPECT_EQ (current.name, "Default Empty Preset");
    EXPECT_FALSE (p.hasErrors());
    EXPECT_FALSE (p.hasCorruptSlots());
    EXPECT_TRUE (p.getTriggerMap().getTriggers().empty());
    for (int s = 0; s < p.getWaveformManager().getNumSlots(); ++s)
        EXPECT_FALSE (p.getWaveformManager().getSlot (s)->hasSamples()) << s;
}

// The demo kit's slots come from the installed factory slot files, named by their place in the
// factory slots folder, not by the folder the content was built in.
TEST_F (FactoryContent, DemoPresetBindsTheFactorySlotFiles)
{
    FennickAudioProcessor p;
    loadPreset (p, demoPresetPath);
    EXPECT_FALSE (p.hasErrors());
    EXPECT_FALSE (p.hasCorruptSlots());
    for (int d = 0; d < numDrums; ++d)
    {
        const auto& info = drumKit()[(size_t) d];
        const auto* slot = p.getWaveformManager().getSlot (d);
        ASSERT_NE (slot, nullptr);
        EXPECT_EQ (slot->name, info.name);
        EXPECT_EQ (slot->pathType, (int) SlotPathFactory);
        EXPECT_EQ (SlotRecord::toStoredPath (slot->path, slot->pathType), juce::String (info.name) + slotExtension);
        ASSERT_EQ (slot->samples.size(), info.layers * info.variants);
        for (int k = 0; k < slot->samples.size(); ++k)
            EXPECT_EQ (slot->samples[k]->id, factorySampleId (d, k / info.variants, k % info.variants));
    }
    juce::MemoryBlock bytes;
    presetFile (demoPresetPath).loadFileAsData (bytes);
    EXPECT_FALSE (bytes.toString().contains (tindrel::test::TempDataRoot::root().getFullPathName()));
}

// Each note of the demo groove's map sounds: audible, finite, below full scale.
TEST_F (FactoryContent, DemoPresetPlaysEveryDrum)
{
    FennickAudioProcessor p;
    loadPreset (p, demoPresetPath);
    for (int d = 0; d < numDrums; ++d)
    {
        const int note = demoPlacements()[(size_t) d].note;
        SCOPED_TRACE (note);
        EXPECT_EQ (note, 36 + d);
        const auto out = play (p, { { 0.01, note, 127 } }, 0.6);
        bool finite = true;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                finite = finite && std::isfinite (out.getSample (c, i));
        EXPECT_TRUE (finite);
        const float peak = out.getMagnitude (0, out.getNumSamples());
        EXPECT_GT (peak, juce::Decibels::decibelsToGain (-30.0f));
        EXPECT_LT (peak, 1.0f);
    }
}

// A soft note plays a soft take and a hard note a hard one; repeated hard notes alternate takes.
TEST_F (FactoryContent, VelocityPicksLayersAndRepeatsRoundRobin)
{
    FennickAudioProcessor p;
    loadPreset (p, demoPresetPath);
    const auto& kick = drumKit()[0];

    auto idsOf = [&] (std::vector<Note> notes) {
        p.playedSampleCount.store (0);
        const auto out = play (p, notes, 0.7);
        std::vector<int64_t> ids;
        for (int i = 0; i < p.playedSampleCount.load(); ++i)
            ids.push_back (p.playedSamples[(size_t) i].load());
        return std::make_pair (ids, out.getMagnitude (0, out.getNumSamples()));
    };

    const auto [softIds, softPeak] = idsOf ({ { 0.0, 36, 25 } });
    const auto [hardIds, hardPeak] = idsOf ({ { 0.0, 36, 127 }, { 0.3, 36, 127 } });
    ASSERT_EQ (softIds.size(), 1u);
    ASSERT_EQ (hardIds.size(), 2u);
    const auto layerOf = [&] (int64_t id) { return (int) ((id - factorySampleId (0, 0, 0)) / 10); };
    EXPECT_EQ (layerOf (softIds[0]), 0);
    EXPECT_EQ (layerOf (hardIds[0]), kick.layers - 1);
    EXPECT_EQ (layerOf (hardIds[1]), kick.layers - 1);
    EXPECT_NE (hardIds[0], hardIds[1]);
    EXPECT_LT (softPeak, 0.5f * hardPeak);
}

// A closed hat cuts the ringing open hat short.
TEST_F (FactoryContent, ClosedHatChokesOpenHat)
{
    FennickAudioProcessor p;
    loadPreset (p, demoPresetPath);
    const auto ringing = play (p, { { 0.0, 39, 110 } }, 0.8);
    const auto choked = play (p, { { 0.0, 39, 110 }, { 0.1, 38, 110 } }, 0.8);
    const double open = rmsOf (ringing, 0.45, 0.75);
    ASSERT_GT (open, 1.0e-3);
    EXPECT_LT (rmsOf (choked, 0.45, 0.75), 0.05 * open);
}

// Built twice, a slot file comes out byte for byte the same, so projects that point into it by
// sample id keep their samples across reinstalls.
TEST_F (FactoryContent, SlotFilesAreReproducible)
{
    const auto scratch = tindrel::test::TempDataRoot::root().getChildFile ("factory-again");
    SlotRecord again (0, nullptr, nullptr);
    ASSERT_TRUE (fillSlot (again, 1, scratch).wasOk());
    scratch.deleteRecursively();
    juce::MemoryOutputStream bytes;
    again.writeSlotFile (bytes);

    juce::MemoryBlock installed;
    ASSERT_TRUE (productFolder().getChildFile (slotFolderName).getChildFile (juce::String (drumKit()[1].name) + slotExtension).loadFileAsData (installed));
    EXPECT_TRUE (installed == bytes.getMemoryBlock());
}
