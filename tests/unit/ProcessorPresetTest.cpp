/*
 * Checks how saved state relates to preset files on disk. A host state carries a reference to the
 * current preset after the preset body, and a fresh instance reselects that preset from it. A new
 * instance loads a default preset file when one exists. A slot's audio can come from its slot file
 * once the original source is gone, and the stored zoom setting outlives an instance. The fixture
 * writes preset files under the preset-folders root(), and the tests wait for each load to finish
 * before checking it.
 */
#include <gtest/gtest.h>

#include "processor/FennickAudioProcessor.h"
#include "support/PresetFolders.h"
#include "support/ProcessorFixtures.h"
#include "support/TempDataRoot.h"
#include "toolkit/VQZoomLevels.h"
#include "tools/factory/FactoryContent.h"

#include <thread>

namespace
{
class ProcessorPresetTest : public tindrel::test::PresetFoldersTest
{
protected:
    // Turns a wait that reports failure into a fatal assertion.
    static void waitForLoad (FennickAudioProcessor& p) { ASSERT_TRUE (factory::waitForLoad (p)); }

    // A state as a host saves it: while a preset is current, eight reference bytes follow the
    // preset body.
    static juce::MemoryBlock hostState (FennickAudioProcessor& p)
    {
        juce::MemoryBlock b;
        p.getStateInformation (b);
        return b;
    }

    // The same model written as a preset, without the trailing reference that a host state adds.
    static juce::MemoryBlock presetState (FennickAudioProcessor& p)
    {
        juce::MemoryBlock b;
        p.writeProcessorState (b, true);
        return b;
    }

    // Saves the processor's current model as a preset file of the given category folder.
    static void writePresetFile (FennickAudioProcessor& p, const juce::File& folder, const juce::String& fileName)
    {
        // The header goes on before writing so the bytes are laid out as a preset file;
        // createDirectory makes the category folder if it is not there yet.
        auto block = presetState (p);
        PresetStore::addHeader (block);
        folder.createDirectory();
        ASSERT_TRUE (folder.getChildFile (fileName).replaceWithData (block.getData(), block.getSize()));
    }

    // Reads a little-endian 32-bit word at a byte offset; offset + 4 must stay within the block.
    static int32_t wordAt (const juce::MemoryBlock& b, size_t offset)
    {
        return (int32_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + offset);
    }
};
}

// Preset names drop the numeric prefix and the extension: "01_Grooves/01_Funk.tindrelpreset" is
// selected as category "Grooves", preset "Funk".
TEST_F (ProcessorPresetTest, HostStateNamesTheCurrentPresetAndReselectsIt)
{
    {
        FennickAudioProcessor author;
        author.getWaveformManager().getSlot (0)->setName ("Groove Kit");
        writePresetFile (author, root().getChildFile ("User Presets/01_Grooves"), "01_Funk.tindrelpreset");
    }

    FennickAudioProcessor p;
    waitForLoad (p);
    auto& store = p.getPresetStore();
    ASSERT_TRUE (store.selectPresetByName ("Grooves", "Funk"));

    const auto withPreset = hostState (p);
    const auto bare = presetState (p);
    // The reference is two words after the body: the category's string hash, then the preset
    // name's hash.
    ASSERT_EQ (withPreset.getSize(), bare.getSize() + 8) << "only a host state carries the reference";
    EXPECT_EQ (wordAt (withPreset, bare.getSize()), juce::String ("Grooves").hashCode());
    EXPECT_EQ (wordAt (withPreset, bare.getSize() + 4), juce::String ("Funk").hashCode());

    // As host state in a fresh instance: the preset is current again.
    FennickAudioProcessor q;
    waitForLoad (q);
    // No default preset exists in this root, so a fresh instance has nothing current.
    EXPECT_FALSE (q.getPresetStore().getCurrentPreset().valid);
    q.setStateInformation (withPreset.getData(), (int) withPreset.getSize());
    waitForLoad (q);
    EXPECT_TRUE (q.getPresetStore().getCurrentPreset().valid);
    EXPECT_EQ (q.getPresetStore().getCurrentPreset().name, "Funk");

    // As a preset the same bytes leave the current preset alone.
    q.getPresetStore().invalidateCurrent();
    // Read as a preset, the trailing reference is not used to select anything.
    q.restoreProcessorState (withPreset.getData(), (int) withPreset.getSize(), true);
    waitForLoad (q);
    EXPECT_FALSE (q.getPresetStore().getCurrentPreset().valid);

    // A host state without the reference leaves the current preset as it was.
    ASSERT_TRUE (q.getPresetStore().selectPresetByName ("Grooves", "Funk"));
    q.setStateInformation (bare.getData(), (int) bare.getSize());
    waitForLoad (q);
    EXPECT_TRUE (q.getPresetStore().getCurrentPreset().valid);

    // A reference to a preset that is gone: no current preset afterwards.
    root().getChildFile ("User Presets/01_Grooves/01_Funk.tindrelpreset").deleteFile();
    q.getPresetStore().rescan();
    q.getPresetStore().setCurrentName ("Something");
    q.setStateInformation (withPreset.getData(), (int) withPreset.getSize());
    waitForLoad (q);
    EXPECT_FALSE (q.getPresetStore().getCurrentPreset().valid);
    // With nothing current, the next host state carries no reference and is exactly as long as the
    // bare one.
    EXPECT_EQ (hostState (q).getSize(), bare.getSize());
}

// Without the file the instance is empty and reports no error; with it, the file is loaded and
// becomes the current preset, under its name without prefix or extension.
TEST_F (ProcessorPresetTest, ConstructionLoadsTheDefaultPresetWhenItExists)
{
    {
        FennickAudioProcessor missing;
        waitForLoad (missing);
        EXPECT_FALSE (missing.hasErrors()) << "no default preset: an empty instance, nothing reported";
        EXPECT_EQ (missing.getWaveformManager().getSlot (0)->name, "Unnamed");
        EXPECT_FALSE (missing.getPresetStore().getCurrentPreset().valid);

        missing.getWaveformManager().getSlot (0)->setName ("From Default");
        // This folder and file name are where the instance looks for its default preset.
        writePresetFile (missing, root().getChildFile ("Factory Presets/01_Standard Acoustic"),
                         "01_Default Empty Preset.tindrelpreset");
    }

    FennickAudioProcessor p;
    waitForLoad (p);
    EXPECT_FALSE (p.hasErrors());
    EXPECT_EQ (p.getWaveformManager().getSlot (0)->name, "From Default");
    const auto current = p.getPresetStore().getCurrentPreset();
    EXPECT_TRUE (current.valid);
    EXPECT_EQ (current.name, "Default Empty Preset");
}

TEST_F (ProcessorPresetTest, SlotsOfAStateLoadFromTheirSlotFiles)
{
    // The sample source lives under the shared temporary root, apart from the preset folders of
    // root(), so deleting it leaves the slot file in place.
    const auto sources = tindrel::test::TempDataRoot::root().getChildFile ("preset-sources");
    const auto slotFile = root().getChildFile ("User Slots/Kicks/Deep.slot");
    juce::MemoryBlock state;
    {
        FennickAudioProcessor author;
        waitForLoad (author);
        ASSERT_TRUE (tindrel::test::loadDcSample (author, sources, 0, 36, 3000));
        auto* slot = author.getWaveformManager().getSlot (0);
        ASSERT_TRUE (slot->saveSlotFile (slotFile, SlotPathUser, true));
        slot->samples[0]->sourcePath = {}; // the audio is only in the slot file now
        state = hostState (author);
    }
    // The source is gone; only the slot file can supply the audio.
    sources.deleteRecursively();

    FennickAudioProcessor p;
    p.setStateInformation (state.getData(), (int) state.getSize());
    waitForLoad (p);
    auto* slot = p.getWaveformManager().getSlot (0);
    ASSERT_EQ (slot->samples.size(), 1);
    EXPECT_TRUE (slot->samples[0]->hasAudio());
    // The slot takes its name, path type and path from the slot file it was loaded from.
    EXPECT_EQ (slot->name, "Deep");
    EXPECT_EQ (slot->pathType, SlotPathUser);
    EXPECT_EQ (slot->path, slotFile.getFullPathName());
    EXPECT_FALSE (p.hasCorruptSlots());
}

TEST_F (ProcessorPresetTest, ZoomSurvivesANewInstance)
{
    {
        FennickAudioProcessor p;
        // Zoom is stored in the settings properties, which a second instance reads back: 125
        // percent reads as scale 1.25.
        storeZoomPercent (p.getSettings().getProperties(), 125);
    }
    FennickAudioProcessor q;
    EXPECT_FLOAT_EQ (readStoredZoomScale (q.getSettings().getProperties(), 1.0f), 1.25f);
    // Puts the stored zoom back to 100 percent so the value does not carry into other tests.
    storeZoomPercent (q.getSettings().getProperties(), 100);
}
