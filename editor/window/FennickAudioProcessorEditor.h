#pragma once

#include "dsp/MixerEngine.h"
#include "editor/window/EditorBase.h"
#include "editor/window/EditorFileChooser.h"
#include "editor/triggers/MIDIRouterView.h"
#include "editor/window/MemoryUsageView.h"
#include "editor/browser/SlotFileBrowser.h"
#include "editor/strip/SlotManager.h"
#include "presets/PresetManagerController.h"
#include "processor/ErrorRecord.h"
#include "toolkit/AssetArchive.h"
#include "toolkit/VQAlertQueue.h"
#include "toolkit/VQBackground.h"
#include "toolkit/VQButtons.h"
#include "toolkit/VQDialog.h"
#include "toolkit/VQTooltip.h"
#include "toolkit/VQWindowZoom.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class FennickAudioProcessor;
class MixerView;

// The alert that ends a load with errors, chosen by the type of the first error record; the
// message names the file the record names, as it is. Title and message are dialog markup.
struct LoadAlert
{
    juce::String title, message;
};
LoadAlert loadErrorAlert (const ErrorRecord& first);

// The frame of the waveform's preview cursor: the previewed sample's trim start plus the voice's
// position while a preview of the sample the waveform shows plays; -1 while none plays or the
// preview is of another sample, whose frames mean nothing on this one.
int previewCursorFrame (bool playing, bool previewsShownSample, bool holdsSample, int trimStart, double position);

// Where the mixer column's meters go each tick. The mixer view implements it and registers
// itself with setMeterView; until then the tick only drains the mixer's peaks.
class EditorMeterView
{
public:
    virtual ~EditorMeterView() = default;
    virtual void updateMeters (const MixerEngine::MeterReadings& peaks) = 0;
    // While a popup covers the mixer its meters rest at the floor.
    virtual void resetMeters() = 0;
};

// The plug-in window. It lives only while the host shows it; the model stays in the processor.
// Static art sits in a cached background layer at the window's pixel scale; the processor is
// polled every 16 ms; state loads announce themselves by change messages (busy dialog at the
// start, refresh and alerts at the end). Every view reaches the model and the shared dialog,
// tooltip and archive through EditorBase. Message thread only.
//
// Views of later changes (slot strip, mixer column, MIDI router, slot file browser, preset bar)
// plug in where the comments below say so.
class FennickAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public VQBackground::Delegate,
                                    public VQTooltipParent,
                                    private juce::ChangeListener,
                                    public SlotFileBrowser::Delegate,
                                    public EditorBase,
                                    private juce::Timer,
                                    public VQSwitchButton::Delegate,
                                    public PresetManagerController::PresetDataProvider,
                                    public PresetAlertSink,
                                    public ScrolledSlotManager::Delegate,
                                    public SlotManager::Delegate
{
public:
    explicit FennickAudioProcessorEditor (FennickAudioProcessor&);
    ~FennickAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void paintBackground (juce::Graphics& g, float width, float height) override;

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    // EditorBase
    AssetArchive* getAssets() override { return &assets; }
    void refreshSlots() override;
    bool canImportFiles (const juce::StringArray& files, int mode) override;
    ImportPlan planImport (const juce::StringArray& files, int mode) override;
    // Callers must not hold the model around it: it holds it itself, around its reads and
    // changes of the model, and reads the files with the model free (see EditorBase).
    std::vector<int> performImport (ImportPlan plan, int& status, uint32_t kit) override;
    TriggerRecord* copyTrigger (const TriggerRecord& record) override;
    bool hasCopiedTrigger() override;
    void pasteTrigger (int note, uint32_t kit) override;
    VQSamplerGlobals::ErrorManager* getErrorManager() override;
    const int32_t* getNoteActivity() override { return noteActivity.data(); }
    TriggerMap* getTriggerMap() override;
    VQDialog* getDialog() override { return &alertDialog; }
    VQAlertQueue* getAlerts() override { return &alerts; }
    EditorFileChooser* getFileChooser() override { return &fileChooser; }
    void startPreview (SampleRecord* sample, float gain, bool mono, bool swapChannels) override;
    SampleRecord* getPreviewSample() override;
    void stopPreview() override;
    bool isPreviewing() override;
    int getPreviewPosition() override;
    bool isAltDown() override { return altDown; }
    bool isShiftDown() override { return shiftDown; }
    void setRouterHighlightSlot (int slot) override;
    void slotCardDragged (int slot, juce::Point<int> point) override;
    void slotCardDropped (int slot, juce::Point<int> point) override;
    VQTooltip* getTooltip() override { return &tooltip; }
    void setBrowserTab (int tab) override { browserTab = (uint8_t) (tab & 0xff); }
    int getBrowserTab() override { return browserTab; }
    void showTriggerSettings (bool show, juce::Component* panel) override;
    VQSampler* getSampler() override;
    const std::atomic<int64_t>* getPlayedSamples (int& count) override;
    void clearPlayedSamples() override;
    bool isLoading() override;
    void afterLoad (std::function<void()> edit) override;
    uint32_t getLoadsBegun() override;
    uint32_t getShownKit() override;
    uint32_t getGestureKit() override;
    bool holdModelAtRest() override;
    void releaseModel() override;
    void setAuditionSlot (int slot) override;

    //==============================================================================
    // SlotFileBrowser::Delegate (the editor's browser opens files for new slots)
    void slotFileChosen (const juce::String& path, int pathKind) override;
    void importRequested() override;
    void deleteRequested (const juce::File& file) override;
    void browserTabChanged (int tab) override { setBrowserTab (tab); }

    //==============================================================================
    // PresetManagerController::PresetDataProvider: the processor's state in its preset form. The
    // browser closes itself after a load; the hashes are not needed here.
    std::unique_ptr<juce::MemoryBlock> getState() override;
    bool setState (const void* data, size_t size, const juce::String& name) override;
    juce::Component* getHostComponent() override { return this; }
    juce::Component* getDialogueComponent() override { return this; }
    // The kit stamp and the answer's gate every view uses (kitStamp, refusedForReplacedKit).
    uint32_t getKitStamp() override;
    bool refuseForReplacedKit (uint32_t stamp, const juce::String& title) override;

    // PresetAlertSink: the preset manager's messages join the editor's one queue. They report what
    // happened to preset files: a load keeps them, as every report.
    void showPresetAlert (const juce::String& title, const juce::String& message) override { alerts.alert (title, message); }

    //==============================================================================
    // VQSwitchButton::Delegate: the follow-MIDI switch explains itself on hover.
    void switchChanged (VQSwitchButton*, bool) override {}
    void switchHoverBegan (VQSwitchButton*) override;
    void switchHoverEnded (VQSwitchButton*) override;

    //==============================================================================
    // The slot strip's and the new-slot button's way to a new slot: the editor's browser, centred,
    // on the remembered tab.
    void openNewSlotBrowser() override;
    // Gives each filled slot of the list one single-key trigger on the lowest free note from 36
    // (a slot listed twice or left empty gets none more); alerts when none of them found a free
    // note. Holds the model itself; nothing while a load runs.
    void slotsCreated (const std::vector<int>& slots, uint32_t kit) override;
    // ScrolledSlotManager::Delegate: an import changed the used slots.
    void slotsChanged (const std::vector<int>& slots) override;

    // SlotManager::Delegate
    SlotCard* getSlotCard (int slot) override;
    void repaintRouter() override;
    // Adds a single-key trigger for `slot` on `note` with a new id; returns that id. Holds the
    // model itself; while a load runs, or once one has replaced the kit `kit` was taken on, it
    // adds none and returns -1.
    int addTriggerForSlot (int slot, int note, uint32_t kit);

    // Seams for the views of later changes.
    void setMeterView (EditorMeterView* view) { meterView = view; }
    // The MIDI router answers which key lies under a point of the editor (-1 for none).
    std::function<int (juce::Point<int>)> routerNoteAt = [] (juce::Point<int>) { return -1; };
    int getRouterHighlightSlot() const noexcept { return routerHighlightSlot; }
    // The waveform view shows this frame as the preview cursor (-1: none).
    int getPreviewCursor() const noexcept { return previewCursor; }
    // Tests answer file requests themselves.
    void setFileChooser (std::unique_ptr<EditorFileChooser> chooser) { fileChooser.setChooser (std::move (chooser)); }

    // The modifier keys; tests set them to drive the tick.
    std::function<juce::ModifierKeys()> readModifiers = [] { return juce::ModifierKeys::getCurrentModifiersRealtime(); };

    // For tests and the layout.
    MemoryUsageView& getMemoryUsageView() noexcept { return memoryUsageView; }
    VQDialog& getBusyDialog() noexcept { return busyDialog; }
    VQSwitchButton& getFollowMidiSwitch() noexcept { return followMidiSwitch; }
    VQButton& getNewSlotButton() noexcept { return newSlotButton; }
    SlotFileBrowser& getSlotFileBrowser() noexcept { return slotFileBrowser; }
    VQWindowZoom& getWindowZoom() noexcept { return windowZoom; }
    VQBackgroundLayer& getBackground() noexcept { return background; }
    ScrolledSlotManager& getSlotStrip() noexcept { return slotStrip; }
    SlotManager& getSlotManager() noexcept { return slotManager; }
    PresetManagerController& getPresetManager() noexcept { return *presetManager; }
    MixerView& getMixerView() noexcept { return *mixerView; }
    MIDIRouterView& getMidiRouter() noexcept { return midiRouter; }
    ScrolledMIDIRouterView& getRouterViewport() noexcept { return routerViewport; }

private:
    // The alert of each load's and refusal's first error record, then, for a kit just shown with
    // a sample that has no audio, the corrupt-slot warning.
    void showLoadAlerts (bool corruptSlots);
    // Runs `read` only while no load runs, and with none able to start or end until it returns
    // (FennickAudioProcessor::readModelAtRest); false, having run nothing, otherwise.
    bool readModelAtRest (const std::function<void()>& read);
    // The 16 ms tick's work, with the model at rest.
    void tick();
    // The start of a load deletes inserts, triggers and slots: nothing may keep pointing at them,
    // and nothing opened for the kit it replaces (lists, menus, panels, browsers, the preset
    // browser, questions, the warning about its slots) may act on or speak of the kit that
    // follows. What held an unfinished action is told (closedByLoadMessage).
    void closeModelViews();
    // The answer of the browser's "Import" chooser: the files in one new slot, with its trigger.
    // Like every route to new slots, it keeps its files for the end of a load that it meets.
    void importIntoNewSlot (const juce::StringArray& paths, uint32_t kit);
    // The first slot without samples, -1 for none. With the model held.
    int firstFreeSlot() const;
    // The edits kept by afterLoad, in the order they came.
    void runEditsKeptForTheLoad();
    // No load runs, and the views show the kit in the model.
    bool showsTheKit();
    void sampleMemoryReadout();

    // Members in this order: their destruction runs backwards, the views before what they use.
    MemoryUsageView memoryUsageView;
    uint8_t browserTab = 1;
    std::array<int32_t, 128> noteActivity {};
    bool altDown = false, shiftDown = false;
    AssetArchive assets;
    VQBackgroundLayer background;
    std::unique_ptr<PresetManagerController> presetManager;
    VQTooltip tooltip;
    juce::Image backgroundImage, makerImage, logoImage;
    // The mixer column owns the slot cards. Declared before the strip, so the cards outlive the
    // manager that shows them.
    std::unique_ptr<MixerView> mixerView;
    ScrolledSlotManager slotStrip;
    SlotManager slotManager;   // destroyed before the strip that views it
    VQSwitchButton followMidiSwitch;
    VQButton newSlotButton;
    SlotFileBrowser slotFileBrowser { &assets };
    VQDialog alertDialog;
    VQAlertQueue alerts { alertDialog };
    VQDialog busyDialog;
    VQActivityIndicator activityIndicator;
    SamplerScrollerLookAndFeel routerScrollLook;
    ScrolledMIDIRouterView routerViewport;
    MIDIRouterView midiRouter;
    VQWindowZoom windowZoom;
    FennickAudioProcessor* processorRef = nullptr;

    ClosableFileChooser fileChooser;
    EditorMeterView* meterView = nullptr;
    juce::Component::SafePointer<juce::Component> triggerSettingsPanel;
    int routerHighlightSlot = -1;
    int previewCursor = -1;
    // The views show the model as the load counted here left it; a load start seen since makes
    // the next change message refresh them whatever the count says.
    uint32_t loadsShown = 0;
    bool refreshDue = true;
    // Where the press of the mouse button held now began: the kit shown then, and the press's time,
    // which tells it from a press whose release this window never saw (its component went).
    struct PressWatcher : juce::MouseListener
    {
        explicit PressWatcher (FennickAudioProcessorEditor& e) : editor (e) {}
        void mouseDown (const juce::MouseEvent& e) override
        {
            kit = editor.loadsShown;
            pressTime = e.mouseDownTime;
            held = true;
        }
        void mouseUp (const juce::MouseEvent&) override { held = false; }
        FennickAudioProcessorEditor& editor;
        uint32_t kit = 0;
        juce::Time pressTime;
        bool held = false;
    } pressWatcher { *this };
    std::vector<std::function<void()>> editsAfterLoad;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FennickAudioProcessorEditor)
};
