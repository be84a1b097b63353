#pragma once

#include "editor/window/ImportTypes.h"
#include "processor/TriggerMap.h"
#include "processor/VQSamplerGlobals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class AssetArchive;
class EditorFileChooser;
class SampleRecord;
class VQAlertQueue;
class VQDialog;
class VQSampler;
class VQTooltip;

// The editor's services to every view below it. Views keep the editor only as a juce::Component
// pointer and reach these through editorBaseOf. The editor window is the only implementer.
// Message thread only.
class EditorBase
{
public:
    virtual ~EditorBase() = default;

    virtual AssetArchive* getAssets() = 0;
    virtual void refreshSlots() = 0;

    // Import of dropped or chosen files (see ImportTypes.h). performImport fills free slots of the
    // kit that `kit` was taken on: the kitStamp the route took where it began (a drop, a question,
    // a chooser), so that files meant for one kit never land in the kit a load put in its place.
    // It takes its own holds of the model (ModelAtRest) around what it reads and changes there,
    // and decodes and reads the files with the model free between them, so that a load on the
    // host's thread never waits for a file: callers must not hold the model around it. When a
    // load runs, or has replaced that kit, before the import is done, status is importKitReplaced
    // and nothing is listed: the route keeps its files for the load's end, or tells the user, as
    // it does for files that arrive during a load.
    virtual bool canImportFiles (const juce::StringArray& files, int mode) = 0;
    virtual ImportPlan planImport (const juce::StringArray& files, int mode) = 0;
    virtual std::vector<int> performImport (ImportPlan plan, int& status, uint32_t kit) = 0;

    // The trigger clipboard lives in the processor, so it outlives the window.
    virtual TriggerRecord* copyTrigger (const TriggerRecord& record) = 0;
    virtual bool hasCopiedTrigger() = 0;
    // The copied trigger on the single key `note` of the kit `kit` was taken on, with a new id;
    // nothing when the clipboard is empty or a load has replaced that kit.
    virtual void pasteTrigger (int note, uint32_t kit) = 0;

    virtual VQSamplerGlobals::ErrorManager* getErrorManager() = 0;
    // The editor's copy of the per-note activity (velocity of the latest note-on since the
    // previous tick, 0 for none), 128 entries.
    virtual const int32_t* getNoteActivity() = 0;
    virtual TriggerMap* getTriggerMap() = 0;

    // The shared message dialog. Show nothing on it directly: every alert and question goes
    // through getAlerts, so that none is lost or garbled.
    virtual VQDialog* getDialog() = 0;
    virtual VQAlertQueue* getAlerts() = 0;
    // The asynchronous file chooser every view asks for files with.
    virtual EditorFileChooser* getFileChooser() = 0;

    // The sample preview voice.
    virtual void startPreview (SampleRecord* sample, float gain, bool mono, bool swapChannels) = 0;
    virtual SampleRecord* getPreviewSample() = 0;
    virtual void stopPreview() = 0;
    virtual bool isPreviewing() = 0;
    virtual int getPreviewPosition() = 0;

    // Alt and Shift as the last timer tick saw them.
    virtual bool isAltDown() = 0;
    virtual bool isShiftDown() = 0;

    virtual void setRouterHighlightSlot (int slot) = 0;
    // A slot card's title is dragged or dropped; the point is in the editor's coordinates.
    virtual void slotCardDragged (int slot, juce::Point<int> point) = 0;
    virtual void slotCardDropped (int slot, juce::Point<int> point) = 0;

    virtual VQTooltip* getTooltip() = 0;
    virtual void setBrowserTab (int tab) = 0;
    virtual int getBrowserTab() = 0;
    // Shows the trigger settings panel in place of the slot strip, or the slot strip again.
    virtual void showTriggerSettings (bool show, juce::Component* panel) = 0;

    virtual VQSampler* getSampler() = 0;
    // The ids of the samples the audio thread started since the last clear; count is set.
    virtual const std::atomic<int64_t>* getPlayedSamples (int& count) = 0;
    virtual void clearPlayedSamples() = 0;
    virtual bool isLoading() = 0;
    // Runs `edit` at once when no state load runs and the views show the kit in the model;
    // otherwise keeps it until the load has ended and the views show the loaded kit, then runs it. Edits still kept when the editor closes
    // are not run: the next editor of the instance says so.
    virtual void afterLoad (std::function<void()> edit) = 0;
    // Holds the model at rest until the matching releaseModel: no state load runs, and none can
    // begin (a load on the host's thread waits) or end meanwhile. False, holding nothing, while a
    // load runs. Holds nest. Take them through ModelAtRest.
    virtual bool holdModelAtRest() = 0;
    virtual void releaseModel() = 0;
    // Counts the state loads that began in the processor (refused ones do not replace the kit and
    // do not count).
    virtual uint32_t getLoadsBegun() = 0;
    // That count as it was for the kit the views show: it falls behind getLoadsBegun from a load's
    // start until the editor has heard of its end and shown the loaded kit.
    virtual uint32_t getShownKit() = 0;
    // The kit shown where the press of the mouse button still held began; between presses, the
    // kit shown. A button acts at its release and a drag ends at it: the news of a load may come
    // while the button is held, and the views under it then show another kit.
    virtual uint32_t getGestureKit() = 0;
    virtual void setAuditionSlot (int slot) = 0;
};

// The editor behind a view's stored editor component; null for any other component.
EditorBase* editorBaseOf (juce::Component* editor);
// The asset archive of that editor; null when the component is not the editor.
AssetArchive* assetsOf (juce::Component* editor);
// Whether a state load runs in that editor's processor; false when the component is not the
// editor. A load replaces every slot, trigger and insert, and the views go on showing the kit it
// replaces until its end (they hear of its start only through a change message, which may come
// after a click, a drop or a chooser's or an alert's answer): an edit of slots, samples,
// triggers, the slot order or inserts that a view would make meanwhile is refused and changes
// nothing.
bool modelLoading (juce::Component* editor);

// Every edit of the model on the message thread happens inside one of these, so that no load, on
// whatever thread, begins, runs or ends meanwhile: it holds the model at rest for its scope
// (EditorBase::holdModelAtRest), and says false, holding nothing, while a load runs. It takes the
// stamp of the kit the user's gesture began on (kitStamp where a press, a drop or a click came,
// a list's or a question's stamp for its pick or answer), and says false too when that kit is no
// longer the one in the model: a load may have replaced it and ended before the editor heard of
// it, and an edit meant for the kit the views showed must not land in the one that replaced it.
// Given a title, it tells the user so (see refusedForReplacedKit). Slow work (reading and
// decoding files, writing them) stays outside: it works on copies, and only what the model takes
// or gives is handed over inside. A view with no editor above it (a view tested alone) has no
// load to meet and always holds.
class ModelAtRest
{
public:
    ModelAtRest (juce::Component* editor, uint32_t kit, const juce::String& refusedTitle = {});
    ~ModelAtRest();

    explicit operator bool() const noexcept { return atRest; }

    ModelAtRest (const ModelAtRest&) = delete;
    ModelAtRest& operator= (const ModelAtRest&) = delete;

private:
    friend class ModelRead;
    explicit ModelAtRest (juce::Component* editor);

    EditorBase* base = nullptr;
    bool held = false, atRest = false;
};

// A read of the model for what a view paints, hovers over or ticks: the same hold, with no kit's
// stamp, as a read changes nothing whichever kit it finds. Only reads go through one of these;
// whatever edits the model, or opens a panel or list to edit it, takes a ModelAtRest.
class ModelRead
{
public:
    explicit ModelRead (juce::Component* editor) : hold (editor) {}
    explicit operator bool() const noexcept { return (bool) hold; }

private:
    ModelAtRest hold;
};

// What a view asks for on the kit it shows (a click, a drag, a browser's pick or save, a question's
// answer, a file chooser's answer) may arrive after a load replaced that kit, even once it has
// ended and before the editor has heard of it. kitStamp is the stamp of the kit the views show:
// the one the editor last heard of, which stays until the news of a load has reached every view.
// The view takes it where the user's action begins, and acts only while kitReplaced says no: no
// load runs and none has begun since that kit.
uint32_t kitStamp (juce::Component* editor);
// The stamp an action taken at a mouse button's release carries: the kit shown where the press
// began (see EditorBase::getGestureKit).
uint32_t gestureKit (juce::Component* editor);
bool kitReplaced (juce::Component* editor, uint32_t stamp);
// Tells the user that what they asked for on a kit a load replaced was not done; `title` names
// the action ("**Slot not saved**"). The message is about the load, so the load's end keeps it.
void tellKitReplaced (juce::Component* editor, const juce::String& title);
// An answer's gate: when a load has replaced the kit since `stamp`, tells the user that `title`'s
// action was not done and says true; says false, telling nothing, while the kit is the one asked on.
bool refusedForReplacedKit (juce::Component* editor, uint32_t stamp, const juce::String& title);
// Its message, and the titles that more than one view uses.
inline constexpr const char* kitReplacedMessage = "A preset was opened meanwhile and replaced the kit. Nothing was changed.";
inline constexpr const char* filesNotImportedTitle = "**Files not imported**";
inline constexpr const char* slotNotRemovedTitle = "**Slot not removed**";

// A load closes what was open for the kit it replaces. What held an action of the user's not yet
// done (a list or menu waiting for a pick, a browser, a question, a name being typed) is told in
// one message: its title, and the message naming each as the user knows it ("SAVE SLOT", "the
// effect list", questionName's) in the order given.
inline constexpr const char* closedByLoadTitle = "**Nothing was changed**";
juce::String closedByLoadMessage (const juce::StringArray& closed);
// A question, named by its title as asked (dialog markup): the question "Remove slot".
juce::String questionName (const juce::String& title);

// A list (a VQList) whose pick is for the kit shown when it opened: each show takes the stamp of
// the window it opens over, for the pick's refusedForReplacedKit.
template <typename List>
class KitStamped : public List
{
public:
    void show() override
    {
        openedKit = kitStamp (this->parent);
        List::show();
    }
    uint32_t getOpenedKit() const noexcept { return openedKit; }

private:
    uint32_t openedKit = 0;
};
