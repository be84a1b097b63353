#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The vocabulary of file import shared by the drop targets and the editor's import services.

// What a plan accepts and how it groups the files.
enum ImportMode : int
{
    importIntoExistingSlot = 1, // audio files only, all in one group
    importOneNewSlot = 2,       // the first slot file found, or else all audio files together
    importSlotPerFile = 3,      // one new slot per audio file, plus every slot file
    importAutomatic = 4,        // grouped by common name part, plus every slot file
};

// How an import went; a full slot store wins over a failed file. A slot file that does not load
// is alerted with its reason by the import itself and is not counted here.
enum ImportStatus : int
{
    importOk = 0,
    importSomeFilesFailed = 1, // an audio file could not be imported
    importNoFreeSlot = 2,
    // A load ran, or replaced the kit, before the import was done: nothing was imported (what went
    // into the replaced kit went with it), and the caller keeps its files for the load's end.
    importKitReplaced = 3,
};

struct ImportPlan
{
    std::vector<std::vector<juce::String>> groups; // audio file paths of each new slot, in filling order
    std::vector<juce::String> names;               // the slot name of each group
    std::vector<juce::String> slotFiles;           // slot files to open, each into a new slot, after the groups
};
