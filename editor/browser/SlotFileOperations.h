#pragma once

#include "editor/window/ImportTypes.h"
#include "processor/VQWaveformManager.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class EditorBase;
class VQWaveformManager;
class VQAlertQueue;

// The slot file operations behind the slot file browsers: where a slot is saved, whether a file
// may be written or deleted, and how chosen files fill an existing slot. Names and paths come from
// foreign slot files and from typing, so every target is checked to lie inside the user slot
// folder before anything is written. Message thread only.
namespace SlotFileOperations
{
// The folder a save goes to: a selected folder itself, a selected file's folder, else the folder
// the last column shows, else the root.
juce::File saveFolder (const juce::File* selected, const juce::String& lastColumnFolder, const juce::String& root);

// The folder's child named by the typed text, made a legal file name; an empty file when nothing
// legal is left. No extension is added here.
juce::File saveTarget (const juce::File& folder, const juce::String& typedName);

// ".slot" appended unless the path already ends with it (in any letter case).
juce::String withSlotExtension (const juce::String& path);

// True when the file lies strictly below the folder (at any depth); "..", links of the text kind
// and other roots do not count.
bool isInsideFolder (const juce::File& file, const juce::File& folder);

// The checked file a save of `path` writes: the extension rule applied, then refused (an empty
// file) unless it lies inside the user slot folder.
juce::File checkedSaveFile (const juce::String& path, const juce::File& userFolder);

// Saves the slot under the file (through a temporary file renamed over an old one), names the
// slot after the file and binds it to it as a user slot file. On failure the old file and the
// slot's name stay and an alert says so.
bool saveSlot (SlotRecord& slot, const juce::File& file, VQAlertQueue& alerts);

// The save of a slot to the path its save browser chose. A path that does not end in ".slot"
// gets it; a target outside the user folder is refused with an alert. An existing file is only
// replaced after "Yes" to the overwrite question; "Cancel" leaves file, slot and browser as they
// are. After a successful write hideBrowser runs, then saved with the slot's new name; a failed
// write is alerted and the browser stays open. The slot is looked up again when the answer comes,
// since a state load may have replaced it; `alive` (null: always) is asked first, and when it
// says no, nothing is written and `refused` (null: nothing) runs instead.
void exportSlot (VQWaveformManager& store, int slotIndex, const juce::String& path, const juce::File& userFolder,
                 VQAlertQueue& alerts, std::function<bool()> alive, std::function<void()> hideBrowser,
                 std::function<void (const juce::String&)> saved, std::function<void()> refused = {});

// Asks whether to delete the slot file; on "Yes" deletes it and calls onDeleted, or alerts
// "Unable to delete file." when it is gone, not a slot file or cannot be deleted. The answer may
// come after the caller is gone: `alive` is asked first (null: always alive).
void askAndDelete (VQAlertQueue& alerts, const juce::File& file, std::function<bool()> alive,
                   std::function<void()> onDeleted);

// How filling an existing slot with audio files went.
struct FillResult
{
    int imported = 0;
    bool someFailed = false;
    bool shortened = false;
};

// Imports the plan's first group into the slot, replacing its samples and naming it after the
// plan; every file is decoded before the slot changes, and a slot none of whose files could be
// read keeps what it held. The slot's voices stop inside the change.
FillResult fillSlot (SlotRecord& slot, const ImportPlan& plan);

// The alerts that end a fill: unreadable files, then shortened ones.
void alertFillResult (const FillResult& result, VQAlertQueue& alerts);

// Where the load browser of a card opens: a slot from a factory slot file on the factory tab with
// that file picked; a slot from anywhere else on the user tab with nothing picked; an empty or
// missing slot on the tab it had, nothing picked.
struct BrowserOpening
{
    bool setTab = false;
    bool factoryTab = false;
    juce::String path;
};
BrowserOpening openingFor (const SlotRecord* slot);

// A slot file that did not load; for one over the sample memory left, what it needed and what was
// left for it when it was tried.
struct RefusedSlotFile
{
    juce::String path;
    SlotRecord::BudgetShortfall shortfall {};
};

// The alert for slot files that did not load for one reason, naming the reason (a newer version,
// audio beyond the sample memory left, a damaged file, a file that is no slot file, or one that
// could not be opened) and, below it, the files by name as they are, the first few of a long list.
// Over the memory left, the alert for one file says what it needs and what is left, in MB; one for
// several gives each file its own need, since what was left changed as the files between them
// loaded. Empty for a loaded file. Title and message are dialog markup.
struct RefusalAlert
{
    juce::String title, message;
};
RefusalAlert refusalAlert (SlotRecord::SlotFileLoad outcome, const std::vector<RefusedSlotFile>& files);

// The message of the alert for a slot file that could not be written.
juce::String notWrittenMessage (const juce::File& file);

// A byte count as decimal megabytes with one decimal, "412.3 MB", rounded up or down as asked:
// a need rounded up and a remainder rounded down never read as if the need fitted.
juce::String megabytesText (uint64_t bytes, bool roundUp);

// Reads a picked slot file into the slot and binds the slot to it (true). A file that does not
// load (not an absolute path, unopenable, damaged, too large for the sample memory left, or of a
// newer version) leaves the slot exactly as it was and is alerted with its reason (false).
bool loadIntoSlot (SlotRecord& slot, const juce::String& path, int pathKind, VQAlertQueue& alerts);

// The answer of the "Import" chooser for an existing slot: the first slot file among the paths
// goes to openSlotFile and audio files beside it are ignored; otherwise the audio files fill the
// slot, with the alerts of the fill. Nothing importable is an "Import file issue".
void importIntoSlot (EditorBase& editor, SlotRecord& slot, const juce::StringArray& paths,
                     const std::function<void (const juce::String&)>& openSlotFile);

// Asks the editor's chooser for files to import ("Import": audio and slot files) and imports the
// answer into slot `slotIndex` of the store as importIntoSlot does, then calls done, which also
// runs when the user cancels. The slot is looked up when the answer comes; `alive` (null: always)
// is asked first, and nothing runs when it says no. An answer that comes once a state load has
// replaced the slot asked for (it runs, or began since the question) imports nothing and is told.
void chooseAndImport (EditorBase& editor, VQWaveformManager& store, int slotIndex, std::function<bool()> alive,
                      std::function<void (const juce::String&)> openSlotFile, std::function<void()> done);
}
