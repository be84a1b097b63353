#pragma once

#include "tools/factory/DrumSynth.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class FennickAudioProcessor;
class SlotRecord;

// The factory content that ships in the data folder: one slot file per synthesised drum and the
// two factory presets, all written through the plug-in's own slot and state writers so that the
// bytes are exactly what the plug-in itself writes and reads.
//
// Layout under the product folder (the data root):
//   Factory Slots/<Drum>.slot
//   Factory Presets/01_Standard Acoustic/01_Default Empty Preset.tindrelpreset
//   Factory Presets/02_Demo Kits/01_Demo Groove.tindrelpreset
// Factory preset files carry a number before the first "_": the preset store shows factory
// presets by the text after it ("Default Empty Preset", which every new instance selects).
//
// Message thread only; the slot paths resolve against the current data root, so the content is
// built inside the data root it is meant for (the tool points the data root at a scratch folder).
namespace factory
{
inline const juce::String slotFolderName { "Factory Slots" };
inline const juce::String presetFolderName { "Factory Presets" };
inline const juce::String slotExtension { ".slot" };
inline const juce::String defaultPresetPath { "01_Standard Acoustic/01_Default Empty Preset.tindrelpreset" };
inline const juce::String demoPresetPath { "02_Demo Kits/01_Demo Groove.tindrelpreset" };

// How the demo kit places each drum: its trigger note and its mixer channel.
struct DemoPlacement
{
    int note;
    float levelDb;
    float pan;     // -1 left .. 1 right
};
const std::array<DemoPlacement, numDrums>& demoPlacements();

// The fixed id of a factory take. Projects and presets find a slot file's samples by id, so the
// ids must survive a rebuild and reinstall of the content; they lie far below the millisecond
// clock ids of imports, so the two never meet.
int64_t factorySampleId (int drumIndex, int layer, int variant) noexcept;

// The slot switches that suit a drum: a velocity window as wide as one layer's takes, round robin
// within it, normalising off (the layers' levels are part of the sound).
float velocitySpreadFor (const DrumInfo& info) noexcept;

// A 24-bit WAV file of the audio at synthRate, replacing any file there.
juce::Result writeWave (const juce::AudioBuffer<float>& audio, const juce::File& file);

// Replaces the slot's samples with the drum's takes, imported from 24-bit WAV files written into
// `scratch`, softest first; names the slot and sets its switches.
juce::Result fillSlot (SlotRecord& slot, int drumIndex, const juce::File& scratch);

// The state of a fresh processor, written as a preset (without the file's header). The data
// root must hold no default preset yet, or the processor would start from that.
juce::MemoryBlock makeDefaultPreset();

// The demo kit: every factory slot file from `slotFolder` in slots 0..8 (bound as factory slot
// files), triggers from note 36 up, the open hat choked by the closed hat and by itself, mixer
// levels and pans. The processor must have finished any load.
juce::Result buildDemoKit (FennickAudioProcessor& processor, const juce::File& slotFolder);

// The demo kit's state written as a preset (without the file's header), from a fresh processor.
juce::Result makeDemoPreset (const juce::File& slotFolder, juce::MemoryBlock& preset);

// Writes the slot files and both presets under productFolder, using `scratch` for the WAV files.
juce::Result writeFactoryContent (const juce::File& productFolder, const juce::File& scratch);

// Blocks the message thread until a state load of the processor has finished (bounded).
bool waitForLoad (FennickAudioProcessor& processor);
}
