#include "editor/browser/SlotFileOperations.h"

#include "editor/window/EditorBase.h"
#include "editor/window/EditorFileChooser.h"
#include "editor/window/EditorShared.h"
#include "editor/strip/SlotManager.h"
#include "processor/PresetStore.h"
#include "processor/VQWaveformManager.h"
#include "toolkit/VQAlertQueue.h"
#include "toolkit/VQDialogParts.h"

#include <memory>
#include <vector>

namespace SlotFileOperations
{
namespace
{
const juce::String slotExtension { ".slot" };
const juce::String importIssueTitle { "**Import file issue**" };
const juce::String importIssueMessage { "One or several audio files could not be loaded." };
}

juce::File saveFolder (const juce::File* selected, const juce::String& lastColumnFolder, const juce::String& root)
{
    if (selected != nullptr && *selected != juce::File())
        return selected->isDirectory() ? *selected : selected->getParentDirectory();
    if (juce::File::isAbsolutePath (lastColumnFolder))
        return juce::File (lastColumnFolder);
    return juce::File::isAbsolutePath (root) ? juce::File (root) : juce::File();
}

juce::File saveTarget (const juce::File& folder, const juce::String& typedName)
{
    const auto legal = PresetStore::legalPresetName (typedName);
    if (legal.isEmpty() || folder == juce::File())
        return {};
    return folder.getChildFile (legal);
}

juce::String withSlotExtension (const juce::String& path)
{
    return path.endsWithIgnoreCase (slotExtension) ? path : path + slotExtension;
}

bool isInsideFolder (const juce::File& file, const juce::File& folder)
{
    if (file == juce::File() || folder == juce::File())
        return false;
    // "." and ".." pieces would pass a comparison of the text yet lead elsewhere.
    const auto pieces = juce::StringArray::fromTokens (file.getFullPathName(), juce::File::getSeparatorString(), {});
    if (pieces.contains (".") || pieces.contains (".."))
        return false;
    return file.isAChildOf (folder);
}

juce::File checkedSaveFile (const juce::String& path, const juce::File& userFolder)
{
    if (! juce::File::isAbsolutePath (path))
        return {};
    const juce::File file (withSlotExtension (path));
    return isInsideFolder (file, userFolder) ? file : juce::File();
}

juce::String notWrittenMessage (const juce::File& file)
{
    return "\"" + literalDialogText (file.getFileName()) + "\" could not be written.";
}

SlotSave saveSlot (juce::Component* editor, uint32_t kit, VQWaveformManager& store, int slotIndex, const juce::File& file,
                   int32_t type, bool takeNameFromFile, juce::String* newName)
{
    // The slot as the user sees it, copied out whole: a slot's audio may take seconds to write.
    juce::MemoryBlock bytes;
    juce::String name;
    {
        const ModelAtRest rest (editor, kit);
        if (! rest)
            return SlotSave::kitReplaced;
        const auto* slot = store.getSlot (slotIndex);
        if (slot == nullptr)
            return SlotSave::noSlot;
        name = takeNameFromFile ? file.getFileNameWithoutExtension() : slot->name;
        bytes = slot->slotFileBytes (name);
    }
    if (newName != nullptr)
        *newName = name;

    if (! SlotRecord::writeSlotFileBytes (file, bytes))
        return SlotSave::notWritten;

    // A load that began since has replaced the slot the file was written from. The file holds
    // that slot as the user saw it when they saved, which is what they asked for; the slot at its
    // place now is another kit's, which the file does not hold, so it is not bound to it.
    const ModelAtRest rest (editor, kit);
    auto* slot = rest ? store.getSlot (slotIndex) : nullptr;
    if (slot == nullptr)
        return SlotSave::written;
    slot->bindToSlotFile (file, type, name);
    return SlotSave::saved;
}

void exportSlot (juce::Component* editor, uint32_t kit, VQWaveformManager& store, int slotIndex, const juce::String& path,
                 const juce::File& userFolder, VQAlertQueue& alerts, std::function<bool()> alive,
                 std::function<void()> hideBrowser, std::function<void (const juce::String&)> saved,
                 std::function<void()> refused)
{
    const auto file = checkedSaveFile (path, userFolder);
    if (file == juce::File())
    {
        alerts.alert ("**Slot not saved**", "A slot file can only be saved under a name in the user slot folder.");
        return;
    }

    auto write = [editor, kit, &store, slotIndex, file, hideBrowser, saved, refused] (VQAlertQueue& queue)
    {
        juce::String name;
        const auto outcome = saveSlot (editor, kit, store, slotIndex, file, SlotPathUser, true, &name);
        if (outcome == SlotSave::kitReplaced && refused)
            refused();
        if (outcome == SlotSave::notWritten)
            queue.alert ("**Slot not saved**", notWrittenMessage (file));
        if (outcome != SlotSave::saved && outcome != SlotSave::written)
            return;
        if (hideBrowser)
            hideBrowser();
        // Only the slot that took the name shows it.
        if (saved && outcome == SlotSave::saved)
            saved (name);
    };

    if (! file.existsAsFile())
    {
        write (alerts);
        return;
    }

    juce::WeakReference<VQAlertQueue> queue (&alerts);
    alerts.ask ("**File exist**", "The file already exist. Would you like to overwrite?", overwriteFileOptions(),
                [queue, write, alive = std::move (alive), refused = std::move (refused)] (int answer)
                {
                    if (answer != 0)
                        return;
                    if (alive && ! alive())
                    {
                        if (refused)
                            refused();
                        return;
                    }
                    if (auto* q = queue.get())
                        write (*q);
                });
}

void askAndDelete (VQAlertQueue& alerts, const juce::File& file, std::function<bool()> alive,
                   std::function<void()> onDeleted)
{
    // The queue outlives every answer it delivers; the views that asked may not.
    juce::WeakReference<VQAlertQueue> queue (&alerts);
    alerts.ask ("**Delete slot**", "This will delete the file permanently. Are you sure?", deleteFileOptions(),
                [queue, file, alive = std::move (alive), onDeleted = std::move (onDeleted)] (int answer)
                {
                    if (answer != 0 || (alive && ! alive()))
                        return;
                    // Only slot files are ever deleted from here, whatever path arrives.
                    const bool deleted = file.existsAsFile() && file.hasFileExtension ("slot") && file.deleteFile();
                    if (! deleted)
                    {
                        if (auto* q = queue.get())
                            q->alert ("**Error**", "Unable to delete file.");
                        return;
                    }
                    if (onDeleted)
                        onDeleted();
                });
}

FillResult fillSlot (juce::Component* editor, uint32_t kit, VQWaveformManager& store, int slotIndex, const ImportPlan& plan,
                     const juce::String& refusedTitle)
{
    FillResult result;
    if (plan.groups.empty())
        return result;

    StoreBudget budget;
    {
        const ModelAtRest rest (editor, kit, refusedTitle);
        if (! rest)
        {
            result.kitReplaced = true;
            return result;
        }
        if (const auto* slot = store.getSlot (slotIndex))
            budget = slot->importBudget();
    }

    // Decoding takes its time and needs neither the model nor a lock; the slot changes only once
    // all is decoded.
    std::vector<std::unique_ptr<SampleRecord>> decoded;
    uint64_t decodedBytes = 0;
    for (const auto& path : plan.groups.front())
    {
        auto record = std::make_unique<SampleRecord>();
        int error = 0;
        if ((int) decoded.size() >= SlotRecord::maxSamples || ! juce::File::isAbsolutePath (path)
            || ! record->importFile (juce::URL (juce::File (path)), error, true, 0, budget.after (decodedBytes)))
        {
            result.someFailed = true;
            continue;
        }
        result.shortened = result.shortened || error == 2;
        decodedBytes += record->header.payloadBytes;
        decoded.push_back (std::move (record));
    }

    result.imported = (int) decoded.size();
    if (decoded.empty())
        return result;

    // The new list is made up front and the old one freed after the bracket: freeing a long
    // slot takes milliseconds the audio thread need not wait for.
    juce::OwnedArray<SampleRecord> incoming;
    incoming.ensureStorageAllocated ((int) decoded.size());
    for (auto& record : decoded)
        incoming.add (record.release());
    const auto name = plan.names.empty() ? juce::String ("Unnamed") : plan.names.front();
    juce::OwnedArray<SampleRecord> removed;

    const ModelAtRest rest (editor, kit, refusedTitle);
    auto* slot = rest ? store.getSlot (slotIndex) : nullptr;
    if (slot == nullptr)
    {
        result = {};
        result.kitReplaced = ! rest;
        return result;
    }
    auto* critical = slot->criticalDelegate;
    if (critical != nullptr)
    {
        critical->beginCriticalChange();
        critical->stopVoicesOfSlot (slot->slotIndex);
    }
    slot->clearInto (removed);
    slot->samples.swapWith (incoming);
    slot->setName (name);
    if (critical != nullptr)
        critical->endCriticalChange();
    store.refreshSlotOrder (slotIndex);
    return result;
}

void alertFillResult (const FillResult& result, VQAlertQueue& alerts)
{
    if (result.someFailed || result.imported == 0)
        alerts.alert (importIssueTitle, importIssueMessage);
    if (result.shortened)
        alerts.alert ("**Truncated**", "One or several files were shortened.");
}

BrowserOpening openingFor (const SlotRecord* slot)
{
    BrowserOpening opening;
    if (slot == nullptr || ! slot->hasSamples())
        return opening;
    opening.setTab = true;
    opening.factoryTab = slot->pathType == SlotPathFactory;
    if (opening.factoryTab)
        opening.path = slot->path;
    return opening;
}

juce::String megabytesText (uint64_t bytes, bool roundUp)
{
    constexpr uint64_t tenth = 100000;
    const uint64_t tenths = bytes / tenth + (roundUp && bytes % tenth != 0 ? 1 : 0);
    return juce::String ((juce::int64) (tenths / 10)) + "." + juce::String ((int) (tenths % 10)) + " MB";
}

namespace
{
// A drop may hold any number of files that fail alike, with names up to the file system's
// longest: the alert names a few, each shortened in the middle, and stays a size that fits.
constexpr int namedFilesAtMost = 4;
constexpr int longestShownName = 64;

juce::String shownFileName (const juce::String& path)
{
    const auto name = juce::File::createFileWithoutCheckingPath (path).getFileName();
    if (name.length() <= longestShownName)
        return name;
    const int tail = 20; // keeps the extension and whatever tells similar names apart
    return name.substring (0, longestShownName - tail - 3) + "..." + name.substring (name.length() - tail);
}

// The title, and the reason that begins the message.
RefusalAlert reasonFor (SlotRecord::SlotFileLoad outcome, const std::vector<RefusedSlotFile>& files)
{
    using Load = SlotRecord::SlotFileLoad;
    switch (outcome)
    {
        case Load::loaded:
            return {};
        case Load::newer:
            return { "**Version mismatch**",
                     "The slot file has a higher version number than supported. Update the plugin to resolve." };
        case Load::overBudget:
        {
            if (files.size() == 1)
                return { importIssueTitle, "The slot file needs " + megabytesText (files.front().shortfall.neededBytes, true)
                                               + " of sample memory, but only "
                                               + megabytesText (files.front().shortfall.leftBytes, false) + " are left." };
            // Each file met what the ones before it left, so one "left" figure would be true of
            // one file only; what each needs is its own. What is left only shrinks during an
            // import, so each still needs more than is left.
            return { importIssueTitle, "These slot files need more sample memory than is left." };
        }
        case Load::damaged:
            return { importIssueTitle, "The slot file is damaged: it is cut short or corrupt." };
        case Load::foreign:
            // No version could start this file: an update would not read it either.
            return { importIssueTitle, "The file is not a Tindrel slot file, or it is damaged." };
        case Load::refused:
            break;
    }
    return { importIssueTitle, "The slot file could not be opened." };
}
}

RefusalAlert refusalAlert (SlotRecord::SlotFileLoad outcome, const std::vector<RefusedSlotFile>& files)
{
    auto alert = reasonFor (outcome, files);
    if (alert.title.isEmpty() || files.empty())
        return alert;
    const bool eachNeed = outcome == SlotRecord::SlotFileLoad::overBudget && files.size() > 1;
    // The user has to find the file: its name ends the message, as in a load's alerts.
    alert.message << "\n";
    for (size_t i = 0; i < juce::jmin (files.size(), (size_t) namedFilesAtMost); ++i)
    {
        alert.message << "\n" << literalDialogText (shownFileName (files[i].path));
        if (eachNeed)
            alert.message << ": " << megabytesText (files[i].shortfall.neededBytes, true);
    }
    if (files.size() > (size_t) namedFilesAtMost)
        alert.message << "\nand " << (int) (files.size() - (size_t) namedFilesAtMost) << " more";
    return alert;
}

SlotRecord::SlotFileAside readPickedSlotFile (const juce::String& path, int pathKind, uint64_t storeBytesLeft)
{
    if (! juce::File::isAbsolutePath (path))
        return {};
    return SlotRecord::readSlotFileAside (juce::File (path), juce::jlimit (0, 2, pathKind), storeBytesLeft);
}

Pick loadIntoSlot (juce::Component* editor, uint32_t kit, VQWaveformManager& store, int slotIndex, const juce::String& path,
                   int pathKind, VQAlertQueue& alerts, const std::function<void (bool loaded)>& inHold)
{
    uint64_t budget = 0;
    {
        const ModelAtRest rest (editor, kit);
        if (! rest)
            return Pick::kitReplaced;
        const auto* slot = store.getSlot (slotIndex);
        if (slot == nullptr)
            return Pick::noSlot;
        budget = slot->slotFileBudget();
    }

    auto read = readPickedSlotFile (path, pathKind, budget);
    const bool loads = read.outcome == SlotRecord::SlotFileLoad::loaded;
    if (! loads)
    {
        // The file's own fault, whatever kit is loaded now: the slot was never to change.
        const auto alert = refusalAlert (read.outcome, { { path, read.shortfall } });
        alerts.alert (alert.title, alert.message);
    }

    const ModelAtRest rest (editor, kit);
    auto* slot = rest ? store.getSlot (slotIndex) : nullptr;
    if (slot == nullptr)
        return loads ? Pick::kitReplaced : Pick::refused;
    if (loads)
        slot->takeSlotFile (read);
    if (inHold)
        inHold (loads);
    return loads ? Pick::loaded : Pick::refused;
}

bool importIntoSlot (EditorBase& editor, uint32_t kit, VQWaveformManager& store, int slotIndex, const juce::StringArray& paths,
                     const std::function<void (const juce::String&)>& openSlotFile)
{
    const auto plan = editor.planImport (paths, importOneNewSlot);
    if (! plan.slotFiles.empty())
    {
        if (openSlotFile)
            openSlotFile (plan.slotFiles.front());
        return true;
    }
    auto* alerts = editor.getAlerts();
    if (plan.groups.empty())
    {
        if (alerts != nullptr)
            alerts->alert (importIssueTitle, importIssueMessage);
        return true;
    }
    const auto result = fillSlot (dynamic_cast<juce::Component*> (&editor), kit, store, slotIndex, plan, filesNotImportedTitle);
    if (result.kitReplaced)
        return false;
    if (alerts != nullptr)
        alertFillResult (result, *alerts);
    return true;
}

void chooseAndImport (EditorBase& editor, VQWaveformManager& store, int slotIndex, std::function<bool()> alive,
                      std::function<void (const juce::String&)> openSlotFile, std::function<void()> done)
{
    auto* chooser = editor.getFileChooser();
    if (chooser == nullptr)
    {
        if (done)
            done();
        return;
    }
    auto* component = dynamic_cast<juce::Component*> (&editor);
    chooser->chooseFilesToOpen (choosertitles::importFiles, importFilePatterns(),
                                [&editor, &store, slotIndex, alive = std::move (alive), openSlotFile = std::move (openSlotFile),
                                 done = std::move (done), component, stamp = kitStamp (component)] (const juce::StringArray& paths)
                                {
                                    if (alive && ! alive())
                                        return;
                                    // The slot asked for went with a load that has begun since,
                                    // before the files went in or while they did: the user is
                                    // told, and the browser the files were for goes with its kit.
                                    if (kitReplaced (component, stamp))
                                    {
                                        if (! paths.isEmpty())
                                            tellKitReplaced (component, filesNotImportedTitle);
                                    }
                                    else if (! paths.isEmpty())
                                    {
                                        importIntoSlot (editor, stamp, store, slotIndex, paths, openSlotFile);
                                    }
                                    if (done)
                                        done();
                                });
}
}

//==============================================================================
// The slot manager's two browsers: loading into, importing into and saving the slot that a card
// or the slot edit panel last named.

void SlotManager::closeBrowsers()
{
    for (auto* browser : { openBrowser.get(), saveBrowser.get() })
        if (browser != nullptr)
            browser->hide();
}

bool SlotManager::openSlotBrowser (int slot)
{
    // The browser opens where the slot came from, read on the kit the card showed.
    const auto kit = gestureKit (editor);
    SlotFileOperations::BrowserOpening opening;
    {
        const ModelAtRest rest (editor, kit);
        if (! rest)
            return false;
        opening = SlotFileOperations::openingFor (slots != nullptr ? slots->getSlot (slot) : nullptr);
    }
    selectedSlot = slot;
    browsedKit = kit;
    if (openBrowser == nullptr || editor == nullptr)
        return true;

    if (opening.setTab)
        openBrowser->setTab (opening.factoryTab);
    openBrowser->selectPath (opening.path);
    openBrowser->setBounds (SlotFileBrowser::centredBounds (*editor));
    openBrowser->newSlotMode = false;
    openBrowser->show();
    openBrowser->refreshRoot();
    openBrowser->getFileBrowser().refresh();
    return true;
}

void SlotManager::saveSlotRequested (int slot)
{
    const auto kit = gestureKit (editor);
    juce::String name;
    {
        const ModelAtRest rest (editor, kit);
        if (! rest)
            return;
        if (const auto* record = slots != nullptr ? slots->getSlot (slot) : nullptr)
            name = record->name;
    }
    selectedSlot = slot;
    browsedKit = kit;
    if (saveBrowser == nullptr || editor == nullptr)
        return;

    saveBrowser->setBounds (SlotFileBrowser::centredBounds (*editor));
    // The name may come from a foreign slot file: it is offered only as a legal file name.
    saveBrowser->setNameText (SlotRecord::userSlotFileFor (name).getFileName());
    saveBrowser->setTab (false);
    saveBrowser->newSlotMode = false;
    saveBrowser->show();
    saveBrowser->refreshRoot();
    saveBrowser->getFileBrowser().refresh();
}

bool SlotManager::browsedKitReplaced (const juce::String& title)
{
    if (! refusedForReplacedKit (editor, browsedKit, title))
        return false;
    closeBrowsers();
    return true;
}

void SlotManager::slotFileChosen (const juce::String& path, int pathKind)
{
    pickIntoSelectedSlot (path, pathKind, "**Slot not loaded**");
}

void SlotManager::pickIntoSelectedSlot (const juce::String& path, int pathKind, const juce::String& notLoadedTitle)
{
    auto* base = editorBaseOf (editor);
    if (base == nullptr || base->getAlerts() == nullptr || slots == nullptr || browsedKitReplaced (notLoadedTitle))
        return;

    using SlotFileOperations::Pick;
    const int slot = selectedSlot;
    const auto picked = SlotFileOperations::loadIntoSlot (editor, browsedKit, *slots, slot, path, pathKind, *base->getAlerts(),
                                                          [this, slot] (bool)
                                                          {
                                                              slots->refreshSlotOrder (slot);
                                                              refresh (false, true, false);
                                                          });
    if (picked == Pick::noSlot)
        return;
    // The file was read as a load began: the slot it was for went with the kit.
    if (picked == Pick::kitReplaced)
    {
        browsedKitReplaced (notLoadedTitle);
        return;
    }
    // A refused file stays unpicked, so that it can be picked again.
    if (picked == Pick::refused && openBrowser != nullptr)
        openBrowser->clearFileSelection();
    if (openBrowser != nullptr)
        openBrowser->hide();
}

void SlotManager::importRequested()
{
    auto* base = editorBaseOf (editor);
    if (base == nullptr || slots == nullptr || selectedSlot < 0 || browsedKitReplaced (filesNotImportedTitle))
        return;

    juce::Component::SafePointer<SlotManager> safe (this);
    const int slot = selectedSlot;
    SlotFileOperations::chooseAndImport (
        *base, *slots, slot, [safe] { return safe != nullptr; },
        [safe] (const juce::String& path) { safe->pickIntoSelectedSlot (path, SlotPathAbsolute, filesNotImportedTitle); },
        [safe, slot]
        {
            // After a load that replaced the kit, the strip shows the loaded one at the load's end.
            if (const ModelAtRest rest (safe->editor, safe->browsedKit); rest)
            {
                safe->slots->refreshSlotOrder (slot);
                safe->refresh (false, true, true);
            }
            safe->openBrowser->hide();
        });
}

void SlotManager::exportRequested (const juce::String& path)
{
    auto* base = editorBaseOf (editor);
    if (base == nullptr || base->getAlerts() == nullptr || slots == nullptr || saveBrowser == nullptr || selectedSlot < 0)
        return;

    constexpr const char* notSavedTitle = "**Slot not saved**";
    if (browsedKitReplaced (notSavedTitle))
        return;
    juce::Component::SafePointer<SlotManager> safe (this);
    const int slot = selectedSlot;
    // The slot is saved, and bound to its file, only while the kit the browser was opened on is
    // loaded, when the question about an existing file is answered too: the slot of the kit that
    // replaced it is another one, which would go over the file.
    const auto kit = browsedKit;
    SlotFileOperations::exportSlot (editor, kit, *slots, slot, path, juce::File (saveBrowser->getUserFolder()), *base->getAlerts(),
                                    [safe, kit] { return safe != nullptr && ! kitReplaced (safe->editor, kit); },
                                    [safe] { safe->saveBrowser->hide(); },
                                    [safe, slot] (const juce::String& name)
                                    {
                                        safe->slotRenamed (slot, name);
                                        if (safe->slotEditView.getSlotIndex() == slot)
                                            safe->slotEditView.nameLabel.setText (name, juce::dontSendNotification);
                                    },
                                    [safe, notSavedTitle]
                                    {
                                        if (safe != nullptr)
                                            safe->browsedKitReplaced (notSavedTitle);
                                    });
}

void SlotManager::deleteRequested (const juce::File& file)
{
    auto* base = editorBaseOf (editor);
    if (base == nullptr || base->getAlerts() == nullptr)
        return;

    juce::Component::SafePointer<SlotManager> safe (this);
    SlotFileOperations::askAndDelete (*base->getAlerts(), file, [safe] { return safe != nullptr; },
                                      [safe] { safe->openBrowser->getFileBrowser().refresh(); });
}

void SlotManager::browserTabChanged (int tab)
{
    if (auto* base = editorBaseOf (editor))
        base->setBrowserTab (tab);
}
