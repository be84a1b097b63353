#pragma once

#include "toolkit/VQButtons.h"
#include "toolkit/VQDialog.h"

#include <vector>

// The answers of the editor's questions; an answer arrives as its option's id (0, 1, ...).
std::vector<VQDialog::Option> importQuestionOptions();  // "Automatically", "One slot per file", "All files in one slot", "Cancel"
std::vector<VQDialog::Option> replaceTriggerOptions();  // "Replace", "Cancel"
std::vector<VQDialog::Option> overwriteFileOptions();   // "Yes", "Cancel"
std::vector<VQDialog::Option> deleteFileOptions();      // "Yes", "Cancel"
std::vector<VQDialog::Option> removeSlotOptions();      // "Yes", "No"
std::vector<VQDialog::Option> removeTriggersOptions();  // "Yes", "No", "Cancel"
std::vector<VQDialog::Option> removeSoundOptions();     // "Yes", "Yes (Don't ask again)", "Cancel"

// "C-1" for note 0, "C 4" for 60, "C#4" for 61: natural names keep a blank before a
// non-negative octave so that all names line up.
juce::String getNoteName (int note);

// The archive name of slot s's colour dot (the slot colour table repeats every 15 slots).
juce::String slotColourImageName (int slot);
// Slot s's own colour, the colour of that dot (the router and the choke editor draw it).
juce::Colour slotColour (int slot);

// A switch flips before its edit is asked for: one whose edit a load refused shows again what the
// kit holds, `on` or not.
void keepShowing (VQSwitchButton& s, bool on);
