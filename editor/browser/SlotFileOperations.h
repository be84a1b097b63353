#pragma once

#include "editor/window/ImportTypes.h"
#include "processor/VQWaveformManager.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class EditorBase;
class VQWaveformManager;
class VQAlertQueue;
namespace juce { class Component; }

// The slot file operations behind the slot file browsers: where a slot is saved, whether a file
// may be written or deleted, and how chosen files fill an existing slot. Names and paths come from
// foreign slot files and from typing, so every target is checked to lie inside the user slot
// folder before anything is written. Message thread only.
//
// The operations that read or write files do so with the model free, between holds of it
// (ModelAtRest, through the editor component they are given; none for a store outside an
// editor): what the model gives is copied out in one hold, what it takes is handed over in the
// next, and only while the kit is still the one the caller's stamp (kitStamp) was taken on.
// Callers must not hold the model around them.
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

// How a save of a slot went.
enum class SlotSave
{
    saved,       // written, and the slot bound to the file
    written,     // written from the slot as the user saw it, but a load replaced the kit since
    notWritten,  // the write failed: the old file and the slot stay as they were
    kitReplaced, // a load runs, or replaced the kit, before the slot was read: nothing written
    noSlot,      // the store has no such slot
};

// Saves slot `slotIndex` of the store under the file (through a temporary file renamed over an
// old one) and binds the slot to it with `type`, named after the file with takeNameFromFile: the
// slot is serialized in one hold of the model, the file written outside it, and the slot bound in
// a second hold. `newName` (when given) gets the name the slot was saved under.
SlotSave saveSlot (juce::Component* editor, uint32_t kit, VQWaveformManager& store, int slotIndex, const juce::File& file,
                   int32_t type, bool takeNameFromFile, juce::String* newName = nullptr);

// The save of a slot to the path its save browser chose, as a user slot file named after the
// file. A path that does not end in ".slot" gets it; a target outside the user folder is refused
// with an alert. An existing file is only replaced after "Yes" to the overwrite question;
// "Cancel" leaves file, slot and browser as they are. After a successful write hideBrowser runs,
// then saved with the slot's new name; a failed write is alerted and the browser stays open. The
// slot is looked up again when the answer comes, since a state load may have replaced it;
// `alive` (null: always) is asked first, and when it says no, or the kit is no longer the one
// `kit` was taken on, nothing is written and `refused` (null: nothing) runs instead.
void exportSlot (juce::Component* editor, uint32_t kit, VQWaveformManager& store, int slotIndex, const juce::String& path,
                 const juce::File& userFolder, VQAlertQueue& alerts, std::function<bool()> alive,
                 std::function<void()> hideBrowser, std::function<void (const juce::String&)> saved,
                 std::function<void()> refused = {});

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
    bool kitReplaced = false; // nothing imported: a load runs, or replaced the kit
};

// Imports the plan's first group into slot `slotIndex` of the store, replacing its samples and
// naming it after the plan, and lists the slot in the slot order; every file is decoded before
// the slot changes, and a slot none of whose files could be read keeps what it held. The slot's
// voices stop inside the change. The files are decoded between two holds of the model: the first
// reads what the store has left, the second moves them in. When the kit is no longer the one
// `kit` was taken on, nothing is imported and the user is told under `refusedTitle` (when given).
FillResult fillSlot (juce::Component* editor, uint32_t kit, VQWaveformManager& store, int slotIndex, const ImportPlan& plan,
                     const juce::String& refusedTitle = {});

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

// A picked slot file of the folder `pathKind` (0 factory, 1 user, 2 anywhere) read aside for a
// slot that has `storeBytesLeft` left for it (see SlotRecord::readSlotFileAside). The path comes
// from a browser, a file list or a plan: one that is not absolute is refused before anything is
// opened, like a file that cannot be opened as a slot file (a pipe, a folder, a link where none
// may be). Touches no model.
SlotRecord::SlotFileAside readPickedSlotFile (const juce::String& path, int pathKind, uint64_t storeBytesLeft);

// How a picked slot file went into a slot.
enum class Pick
{
    loaded,
    refused,     // the file does not load; its reason was alerted
    kitReplaced, // a load runs, or replaced the kit, before the file went in: nothing done or told
    noSlot,      // the store has no such slot
};

// Reads a picked slot file into slot `slotIndex` of the store and binds the slot to it (loaded).
// A file that does not load (not an absolute path, unopenable, damaged, too large for the sample
// memory left, or of a newer version) leaves the slot exactly as it was and is alerted with its
// reason (refused). The file is read between two holds of the model: the first reads what the
// store has left for it, the second swaps it in. `inHold` (may be null) runs inside the second
// hold, once the file went in or was refused, for the caller's own work on the model after a pick.
Pick loadIntoSlot (juce::Component* editor, uint32_t kit, VQWaveformManager& store, int slotIndex, const juce::String& path,
                   int pathKind, VQAlertQueue& alerts, const std::function<void (bool loaded)>& inHold = {});

// The answer of the "Import" chooser for slot `slotIndex` of the store: the first slot file among
// the paths goes to openSlotFile and audio files beside it are ignored; otherwise the audio files
// fill the slot, with the alerts of the fill. Nothing importable is an "Import file issue". False
// when a load replaced the kit `kit` was taken on before the files went in; the user was told.
bool importIntoSlot (EditorBase& editor, uint32_t kit, VQWaveformManager& store, int slotIndex, const juce::StringArray& paths,
                     const std::function<void (const juce::String&)>& openSlotFile);

// Asks the editor's chooser for files to import ("Import": audio and slot files) and imports the
// answer into slot `slotIndex` of the store as importIntoSlot does, then calls done, which also
// runs when the user cancels. The slot is looked up when the answer comes; `alive` (null: always)
// is asked first, and nothing runs when it says no. An answer that comes once a state load has
// replaced the slot asked for (it runs, or began since the question) imports nothing and is told.
void chooseAndImport (EditorBase& editor, VQWaveformManager& store, int slotIndex, std::function<bool()> alive,
                      std::function<void (const juce::String&)> openSlotFile, std::function<void()> done);
}
