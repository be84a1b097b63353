#include "editor/window/FennickAudioProcessorEditor.h"

#include "editor/window/EditorShared.h"
#include "editor/window/ImportPlanning.h"
#include "editor/mixer/MixerView.h"
#include "editor/browser/SlotFileOperations.h"
#include "editor/strip/SlotModelEdits.h"
#include "effect_editors/VQMixerEffectEditor.h"
#include "processor/FennickAudioProcessor.h"
#include "processor/PathProvider.h"
#include "toolkit/VQParameterComponent.h"

#include <algorithm>
#include <utility>

namespace
{
const juce::Colour dimColour (0x7f000000u);
const juce::Colour panelColour (0xff202020u);
const juce::Colour goldText (0xffd4b679u);

constexpr const char* noSlotsTitle = "**No slots available**";
constexpr const char* noSlotsMessage = "Maximum numbers of slots reached.";
constexpr const char* importIssueTitle = "**Import file issue**";
}

namespace
{
LoadAlert alertForType (int type, int value, const juce::String& text)
{
    switch (type)
    {
        case ErrorRecord::damagedState:
            if (text.isNotEmpty())
                return { PresetManagerController::damagedTitle, PresetManagerController::damagedMessage (text) };
            return { "**Damaged state**", "The state or preset is damaged, or it is not a Tindrel state. The kit stays as it was." };
        case ErrorRecord::newerState:
            return { "**Version mismatch**",
                     "The state or preset file has a higher version number than supported. Update the plugin to resolve." };
        case 2:
            return { "**Version mismatch**",
                     "The slot file has a higher version number than supported. Update the plugin to resolve." };
        case 4:
            return { "**Load slot issue**", "One or several slots could not be properly loaded." };
        case ErrorRecord::importFileIssue:
            if (value == SampleRecord::importShortened)
                return { "**Truncated**", "One or several files were shortened." };
            return { "**Import file issue**", "One or several audio files could not be loaded." };
        default:
            return { "**Error**", "Something has gone terribly wrong. Try updating the plugin or contact support." };
    }
}
}

LoadAlert loadErrorAlert (const ErrorRecord& first)
{
    auto alert = alertForType (first.type, first.value, first.text);
    // The user has to find the file: its name ends the message.
    if (first.text.isNotEmpty() && first.type != ErrorRecord::damagedState)
        alert.message << "\n\n"
                      << literalDialogText (juce::File::isAbsolutePath (first.text) ? juce::File (first.text).getFileName() : first.text);
    return alert;
}

int previewCursorFrame (bool playing, bool previewsShownSample, bool holdsSample, int trimStart, double position)
{
    if (! playing || ! previewsShownSample)
        return -1;
    return holdsSample ? trimStart + (int) position : 0;
}

//==============================================================================
FennickAudioProcessorEditor::FennickAudioProcessorEditor (FennickAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      assets (PathProvider::resolveSharedPath ("Tindrel", "appdata/Assets.vqa")),
      processorRef (&p),
      fileChooser (std::make_unique<NativeFileChooser>())
{
    background.fillColour = juce::Colour (0xff7f7f7fu);

    tooltip.setInterceptsMouseClicks (false, false);
    tooltip.setAlpha (0.0f);
    tooltip.borderColour = juce::Colour (0xa0000000u);
    tooltip.fadeStep = 0.1f;
    tooltip.justification = juce::Justification::centred;

    backgroundImage = loadArchiveImage (assets, "Mainview/m_bg.png");
    // The layer stretches it over the window; where the cache is the art's size (at 200 %) it
    // goes in with the layer's fill, in one pass.
    background.backgroundImage = backgroundImage;
    makerImage = loadArchiveImage (assets, "Mainview/m_bg_vastru.png");
    logoImage = loadArchiveImage (assets, "Mainview/m_bg_logo.png");

    tooltip.font = loadArchiveFontSized (assets, "Fonts/Inter-Medium.ttf", 12.5f, 0.0f);
    tooltip.borderThickness = 1.0f;
    tooltip.cornerSize = 1.0f;
    tooltip.textColour = juce::Colour (0xff030303u);
    tooltip.backgroundColour = juce::Colour (0xfae0e0d0u);

    noteActivity.fill (0);
    for (auto& n : p.noteActivity)
        n.store (0, std::memory_order_relaxed);

    alertDialog.attach (this, {}, &alerts, dimColour, panelColour);
    busyDialog.attach (this, {}, nullptr, dimColour, panelColour);
    // The busy state ends with the load, not with a click beside it.
    busyDialog.setKeepOpenOnPlateClick();
    activityIndicator.setColour (juce::Colour (0xff39464du));

    background.layerDelegate = this;

    // Building the views reads nothing of the model, which a load may be changing on another
    // thread: the first refresh, below, fills them once the model is at rest. The mixer column
    // comes first: it makes the slot cards that the strip shows.
    mixerView = std::make_unique<MixerView>();
    mixerView->setModel (&p.getMixer(), &p.getWaveformManager(), this);
    addAndMakeVisible (*mixerView);
    setMeterView (mixerView.get());

    slotManager.setModel (&p.getWaveformManager(), this, this, &p.getTriggerMap(), &p.getMixer());
    slotStrip.setup (&slotManager, this, this);
    addAndMakeVisible (slotStrip);

    slotFileBrowser.attach (this, {}, nullptr, dimColour, panelColour);
    slotFileBrowser.setup (this, false);

    newSlotButton.setImages (loadArchiveImage (assets, "Mainview/m_btn_newslot.png"), 103.0f, 21.0f);
    newSlotButton.onClick = [this] (VQButton*) { openNewSlotBrowser(); };
    addAndMakeVisible (newSlotButton);

    memoryUsageView.font = loadArchiveFontSized (assets, "Fonts/Inter-Medium.ttf", 9.5f, -0.01f);
    memoryUsageView.colour = goldText;
    addChildComponent (memoryUsageView);

    // The trigger settings panel's own card opens its inserts in the mixer view's popup.
    midiRouter.setModel (&p.getTriggerMap(), &p.getWaveformManager(), &slotManager, &p.getMixer(), mixerView.get(), this);
    midiRouter.clearSlot = [this] (int slot) { slotManager.clearSlot (slot); };
    routerViewport.setLookAndFeel (&routerScrollLook);
    routerViewport.setScrollBarsShown (false, true);
    routerViewport.setScrollBarThickness (14);
    routerViewport.setViewedComponent (&midiRouter, false);
    addAndMakeVisible (routerViewport);
    routerNoteAt = [this] (juce::Point<int> point)
    {
        const auto local = midiRouter.getLocalPoint (this, point.toFloat());
        return midiRouter.noteAt (local.x, local.y);
    };

    followMidiSwitch.setup (loadArchiveImage (assets, "TriggerSettings/t_btn_midifollow_on.png"),
                            loadArchiveImage (assets, "TriggerSettings/t_btn_midifollow_off.png"),
                            p.followMidi.load(), this);
    followMidiSwitch.onChange = [this] (VQSwitchButton*, bool on) { processorRef->followMidi.store (on); };
    addAndMakeVisible (followMidiSwitch);
    followMidiSwitch.setVisible (false);

    presetManager = std::make_unique<PresetManagerController> (*this, p.getPresetStore(), presetBarStyle (assets), *this);
    addAndMakeVisible (presetManager->getBar());

    windowZoom.build (this, &p.getSettings().getProperties(), &assets);
    addAndMakeVisible (windowZoom.zoomButton);
    const float storedScale = windowZoom.loadStoredScale();
    if (! juce::approximatelyEqual (storedScale, windowZoom.currentScale))
    {
        windowZoom.currentScale = storedScale;
        if (windowZoom.applyScale)
            windowZoom.applyScale (storedScale);
    }

    setSize (1024, 575);

    // The callback shows the busy dialog when a load runs, and otherwise the kit and the alerts
    // of the last load, the corrupt-slot warning included: it is shown there, once.
    addMouseListener (&pressWatcher, true);
    p.addChangeListener (this);
    changeListenerCallback (nullptr);
    startTimer (16);
}

FennickAudioProcessorEditor::~FennickAudioProcessorEditor()
{
    stopTimer();
    removeMouseListener (&pressWatcher);
    // The kept edits are this window's views at work (new slots with their cards, keys and
    // panels): they cannot run without it, and run when the window opens again they would change
    // a kit the user may have saved or moved on from since. So they go, and the next window
    // says so.
    if (! editsAfterLoad.empty())
        processorRef->editsLostWithEditor = true;
    editsAfterLoad.clear();
    processorRef->removeChangeListener (this);
    // What a load took out while this editor had not yet heard of it is freed once it is gone.
    processorRef->releaseRetiredModelLater();
    routerViewport.setLookAndFeel (nullptr);
    busyDialog.dismiss();
    alerts.clearPending();
    alertDialog.dismiss();
    tooltip.hide();
    if (auto* p = tooltip.getParentComponent())
        p->removeChildComponent (&tooltip);
}

//==============================================================================
void FennickAudioProcessorEditor::paint (juce::Graphics& g)
{
    background.paintLayer (g, (float) getWidth(), (float) getHeight());
}

void FennickAudioProcessorEditor::resized()
{
    slotStrip.setBounds (0, 24, 829, 492);
    mixerView->setBounds (830, 24, 194, 492);
    routerViewport.setBounds (7, 520, 1010, 55);
    // Only its size: the viewport owns its place, and a new layout (a host sizing the window at a
    // zoom) must not scroll the keys back to the start.
    midiRouter.setSize ((int) routerkeys::keyboardWidth, (int) routerkeys::keyboardHeight);
    presetManager->getBar().setBounds (PresetManagerView::barBounds());
    presetManager->getView().setBounds (PresetManagerView::panelBounds (getWidth()));
    followMidiSwitch.setBounds (702, 5, 23, 14);
    newSlotButton.setBounds (223, 0, 103, 21);
    memoryUsageView.setBounds (906, 0, 110, 22);
    windowZoom.zoomButton.setBounds (6, 3, 18, 18);
    const int listMargin = 5;
    windowZoom.zoomList.setBounds (6, 20, 80,
                                   (int) ((float) windowZoom.labels.size() * windowZoom.zoomList.style.rowHeight
                                          + 2.0f * (float) listMargin));

    background.render (*this, (float) getWidth(), (float) getHeight());
}

void FennickAudioProcessorEditor::paintBackground (juce::Graphics& g, float width, float height)
{
    const auto draw = [&g] (const juce::Image& image, juce::Rectangle<float> area)
    {
        if (image.isValid())
            g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
    };
    // The window's art itself is the layer's background image, stretched over the whole layer.
    juce::ignoreUnused (width, height);
    draw (makerImage, { 926.0f, 4.0f, 42.0f, 8.0f });
    draw (logoImage, { 24.0f, 0.0f, 109.0f, 24.0f });

    g.setFont (memoryUsageView.font);
    g.setColour (goldText);
    g.drawText ("v" + juce::String (JucePlugin_VersionString), juce::Rectangle<float> (989.0f, 3.0f, 27.0f, 10.0f),
                juce::Justification::topRight, true);
}

//==============================================================================
void FennickAudioProcessorEditor::timerCallback()
{
    readModelAtRest ([this] { tick(); });
}

bool FennickAudioProcessorEditor::readModelAtRest (const std::function<void()>& read)
{
    return ! isLoading() && processorRef->readModelAtRest (read);
}

void FennickAudioProcessorEditor::tick()
{
    auto& p = *processorRef;
    const auto mods = readModifiers();
    altDown = mods.isAltDown();
    shiftDown = mods.isShiftDown();

    sampleMemoryReadout();

    for (size_t n = 0; n < noteActivity.size(); ++n)
        noteActivity[n] = p.noteActivity[n].exchange (0, std::memory_order_relaxed);

    refreshParameterComponents (*this);

    // Reading the peaks also zeroes them, so a mixer without a view does not pile them up.
    const auto peaks = p.getMixer().readAndResetMeters();
    if (meterView != nullptr)
    {
        // The slot edit popup covers the mixer: its meters rest meanwhile.
        if (slotManager.getEditPopup().isShown())
            meterView->resetMeters();
        else
            meterView->updateMeters (peaks);
    }

    // A record belongs to one slot, so the same record is the same sample of the same slot.
    auto& wave = slotManager.getSlotEditView().waveEditor;
    const auto* held = p.previewVoice.sample;
    const bool previewsShown = p.previewSource != nullptr && p.previewSource == wave.getSample();
    previewCursor = previewCursorFrame (p.previewVoice.isActive(), previewsShown, held != nullptr,
                                        held != nullptr ? held->startFrame : 0, p.previewVoice.position);
    // The waveform view repaints only when its cursor moves.
    wave.setPreviewPosition (previewCursor);

    midiRouter.tick (peaks.channels.empty() ? nullptr : peaks.channels.front().data(), (int) peaks.channels.size(),
                     p.followMidi.load());
}

void FennickAudioProcessorEditor::sampleMemoryReadout()
{
    auto& slots = processorRef->getWaveformManager();
    uint32_t bytes = 0;
    for (const auto index : slots.slotOrder)
        if (auto* slot = slots.getSlot (index))
            for (const auto* sample : slot->samples)
                if (sample != nullptr)
                    bytes += sample->header.payloadBytes;

    memoryUsageView.setBytes (bytes);
    memoryUsageView.setVisible (altDown && shiftDown);
}

void FennickAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The views re-read the model with no load able to start or end meanwhile: a load on the
    // host's thread, or the loader finishing, could otherwise change it under them.
    bool corruptSlots = false;
    const bool atRest = readModelAtRest ([this, &corruptSlots]
    {
        // A refused state changed nothing: the views, their scroll positions and open panels
        // stay, and only the refusal is told.
        const auto loads = processorRef->getAcceptedLoadCount();
        if (! refreshDue && loads == loadsShown)
            return;
        refreshDue = false;
        loadsShown = loads;

        busyDialog.dismiss();
        routerViewport.setViewPosition (370, 0);
        closeModelViews();
        processorRef->releaseRetiredModel();
        mixerView->refresh();
        slotManager.refresh (true, false, true);
        if (presetManager != nullptr)
            presetManager->showCurrentCategory();
        corruptSlots = processorRef->hasCorruptSlots();
    });

    if (! atRest)
    {
        refreshDue = true;
        closeModelViews();
        processorRef->releaseRetiredModel();
        busyDialog.clear();
        busyDialog.showWithIndicator ("Opening Preset", "", &activityIndicator, {}, [] (int) {});
        return;
    }
    showLoadAlerts (corruptSlots);
    runEditsKeptForTheLoad();
}

void FennickAudioProcessorEditor::afterLoad (std::function<void()> edit)
{
    if (edit == nullptr)
        return;
    if (showsTheKit())
        edit();
    else
        editsAfterLoad.push_back (std::move (edit));
}

bool FennickAudioProcessorEditor::showsTheKit()
{
    // A load that has ended, but whose news has not come yet, counts as running: the views still
    // show the kit it replaced, and the news runs what was kept.
    return ! isLoading() && getLoadsBegun() == loadsShown;
}

uint32_t FennickAudioProcessorEditor::getLoadsBegun() { return processorRef->getAcceptedLoadCount(); }
uint32_t FennickAudioProcessorEditor::getShownKit() { return loadsShown; }

uint32_t FennickAudioProcessorEditor::getGestureKit()
{
    // The watcher hears of a press, and of its release, after the component pressed does: while
    // that component handles either, the watcher still holds the press before. A press whose
    // release it never heard (its component left the window) is not the source's last one.
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    if (pressWatcher.held && source.getLastMouseDownTime() == pressWatcher.pressTime)
        return pressWatcher.kit;
    return loadsShown;
}
bool FennickAudioProcessorEditor::holdModelAtRest() { return ! isLoading() && processorRef->holdModelAtRest(); }
void FennickAudioProcessorEditor::releaseModel() { processorRef->releaseModel(); }

void FennickAudioProcessorEditor::runEditsKeptForTheLoad()
{
    // An edit may start a load of its own; those after it wait for that one.
    while (! editsAfterLoad.empty() && showsTheKit())
    {
        auto edit = std::move (editsAfterLoad.front());
        editsAfterLoad.erase (editsAfterLoad.begin());
        edit();
    }
}

void FennickAudioProcessorEditor::closeModelViews()
{
    // What was open with an action of the user's not yet done: a list or menu waiting for a pick,
    // a browser, a question. The user is told of them in one message, which, modal over the
    // window, also takes the click that was meant for them.
    juce::StringArray unfinished;
    const auto closed = [&unfinished] (const juce::String& what) { unfinished.addIfNotAlreadyThere (what); };

    // Lists open as popups of the window (inserts, outputs, a key's menu, the trigger's slot) or
    // of the effect panel, the zoom list aside: it is about the window, not the kit. A popup list
    // has its plate behind it while open; a list that is part of a panel has none. First, as the
    // panels closed below do not hide the lists they opened.
    const auto closeLists = [this, &closed] (juce::Component& parent, const juce::String& unnamed)
    {
        const auto children = parent.getChildren();
        for (auto* child : children)
            if (auto* list = dynamic_cast<VQList*> (child);
                list != nullptr && list != &windowZoom.zoomList && list->isShown() && list->plate.getParentComponent() != nullptr)
            {
                closed (list->getName().isNotEmpty() ? list->getName() : unnamed);
                list->hide();
            }
    };
    closeLists (*this, "a list");
    if (mixerView != nullptr)
    {
        if (auto* panel = mixerView->getOpenEditor())
            closeLists (*panel, "the effect panel's list");
        // The effect popup first: a load replaces every insert, and the panel reads its effect.
        mixerView->closeEffectEditor();
    }
    slotManager.getEditPopup().hide();
    slotManager.getChokePopup().hide();
    if (triggerSettingsPanel != nullptr)
        showTriggerSettings (false, triggerSettingsPanel.getComponent());
    midiRouter.closeTriggerSettings();
    // A pick, a save or an answer that still comes (it was on its way) is refused by the kit's
    // stamp its view took.
    for (auto* browser : { &slotFileBrowser, slotManager.getOpenBrowser(), slotManager.getSaveBrowser() })
        if (browser != nullptr && browser->isShown())
            closed (browser->getTitleText());
    slotFileBrowser.hide();
    slotManager.closeBrowsers();
    // The file chooser the user opened from one of them, or from a panel: its answer would be
    // for the kit replaced.
    if (const auto title = fileChooser.closeOpen(); title.isNotEmpty())
        closed (VQAnswerGate::fileChooserName (title));
    if (presetManager != nullptr)
        for (const auto& name : presetManager->closeForLoad())
            closed (name);
    for (const auto& title : alerts.withdraw())
        closed (questionName (title));

    if (! unfinished.isEmpty())
        alerts.alert (closedByLoadTitle, closedByLoadMessage (unfinished));
}

void FennickAudioProcessorEditor::showLoadAlerts (bool corruptSlots)
{
    auto& p = *processorRef;
    // One alert for each load and each refusal, in the order their news came: the first record
    // of a load names what went wrong first.
    std::vector<uint32_t> told;
    for (const auto& record : p.takeErrors())
    {
        if (std::find (told.begin(), told.end(), record.event) != told.end())
            continue;
        told.push_back (record.event);
        const auto alert = loadErrorAlert (record);
        alerts.alert (alert.title, alert.message);
    }
    // The warning is about the kit now loaded: the next load withdraws it.
    if (corruptSlots)
        alerts.alert ("**Warning**", "The current plugin state contains corrupt slot(s).", false);
    if (std::exchange (p.editsLostWithEditor, false))
        alerts.alert (filesNotImportedTitle, "The window was closed while a preset was opening: the files dropped "
                                          "or chosen for new slots meanwhile were not imported.");
}

//==============================================================================
void FennickAudioProcessorEditor::refreshSlots()
{
    slotManager.refresh (false, false, true);
}

void FennickAudioProcessorEditor::slotsChanged (const std::vector<int>&)
{
    slotManager.refresh (false, true, true);
}

SlotCard* FennickAudioProcessorEditor::getSlotCard (int slot)
{
    return mixerView->getSlotCard (slot);
}

void FennickAudioProcessorEditor::repaintRouter()
{
    midiRouter.repaint();
}

bool FennickAudioProcessorEditor::canImportFiles (const juce::StringArray& files, int mode)
{
    return ImportPlanning::canImportFiles (files, mode, ImportPlanning::isReadableAudioFile, ImportPlanning::isOpenableSlotFile);
}

ImportPlan FennickAudioProcessorEditor::planImport (const juce::StringArray& files, int mode)
{
    return ImportPlanning::planImport (files, mode, ImportPlanning::isReadableAudioFile, ImportPlanning::isOpenableSlotFile);
}

int FennickAudioProcessorEditor::firstFreeSlot() const
{
    auto& store = processorRef->getWaveformManager();
    for (int i = 0; i < store.getNumSlots(); ++i)
        if (auto* slot = store.getSlot (i); slot != nullptr && ! slot->hasSamples())
            return i;
    return -1;
}

std::vector<int> FennickAudioProcessorEditor::performImport (ImportPlan plan, int& status, uint32_t kit)
{
    status = importOk;
    std::vector<int> filled;
    auto& store = processorRef->getWaveformManager();

    // Each slot is filled in two holds of the model, with its files read between them: the first
    // finds the slot and what the store has left, the second moves in what was read. A load that
    // comes between them replaces the kit: what went into it before goes with it.
    const auto replaced = [&status, &filled]
    {
        status = importKitReplaced;
        filled.clear();
        return filled;
    };

    for (size_t g = 0; g < plan.groups.size(); ++g)
    {
        int index = -1;
        StoreBudget budget;
        {
            const ModelAtRest rest (this, kit);
            if (! rest)
                return replaced();
            index = firstFreeSlot();
            if (index >= 0)
                budget = store.getSlot (index)->importBudget();
        }
        if (index < 0)
        {
            status = importNoFreeSlot;
            return filled;
        }
        filled.push_back (index);

        // Decoding takes its time, so it fills a list of our own first; the list moves in at once.
        juce::OwnedArray<SampleRecord> decoded;
        uint64_t decodedBytes = 0;
        bool someFailed = false;
        for (const auto& path : plan.groups[g])
        {
            // A plan is a value any caller may build: a path that is not an absolute file fails
            // like an unreadable one instead of reaching juce::File.
            auto record = std::make_unique<SampleRecord>();
            int error = 0;
            if (decoded.size() >= SlotRecord::maxSamples || ! juce::File::isAbsolutePath (path)
                || ! record->importFile (juce::URL (juce::File (path)), error, true, 0, budget.after (decodedBytes)))
            {
                someFailed = true;
                continue;
            }
            decodedBytes += record->header.payloadBytes;
            decoded.add (record.release());
        }

        const ModelAtRest rest (this, kit);
        if (! rest)
            return replaced();
        if (someFailed)
            status = importSomeFilesFailed;
        slotedits::fillSlot (store, index, decoded, g < plan.names.size() ? plan.names[g] : juce::String ("Unnamed"));
        store.refreshSlotOrder (index);
    }

    // A slot file that does not load leaves its slot free (the next one is tried there) and is
    // no failed audio file: each reason is alerted once, naming its files, after all slot files
    // were tried.
    struct Refusal
    {
        SlotRecord::SlotFileLoad reason;
        std::vector<SlotFileOperations::RefusedSlotFile> files;
    };
    std::vector<Refusal> refusals;
    for (const auto& path : plan.slotFiles)
    {
        int index = -1;
        uint64_t budget = 0;
        {
            const ModelAtRest rest (this, kit);
            if (! rest)
                return replaced();
            index = firstFreeSlot();
            if (index >= 0)
                budget = store.getSlot (index)->slotFileBudget();
        }
        if (index < 0)
        {
            status = importNoFreeSlot;
            break;
        }
        filled.push_back (index);

        auto read = SlotFileOperations::readPickedSlotFile (path, SlotPathAbsolute, budget);
        if (read.outcome == SlotRecord::SlotFileLoad::loaded)
        {
            const ModelAtRest rest (this, kit);
            if (! rest)
                return replaced();
            store.getSlot (index)->takeSlotFile (read);
            store.refreshSlotOrder (index);
            continue;
        }
        const auto loaded = read.outcome;
        const auto same = std::find_if (refusals.begin(), refusals.end(), [loaded] (const Refusal& r) { return r.reason == loaded; });
        if (same == refusals.end())
            refusals.push_back ({ loaded, { { path, read.shortfall } } });
        else if (std::none_of (same->files.begin(), same->files.end(), [&path] (const auto& f) { return f.path == path; }))
            same->files.push_back ({ path, read.shortfall });
    }

    for (const auto& refusal : refusals)
    {
        const auto alert = SlotFileOperations::refusalAlert (refusal.reason, refusal.files);
        alerts.alert (alert.title, alert.message);
    }
    return filled;
}

void FennickAudioProcessorEditor::slotsCreated (const std::vector<int>& slots, uint32_t kit)
{
    if (slots.empty())
        return;
    const ModelAtRest rest (this, kit);
    if (! rest)
        return;

    constexpr int firstNote = 36, lastNote = 126;
    auto& store = processorRef->getWaveformManager();
    auto& triggers = processorRef->getTriggerMap();

    // An import lists a slot once per group or slot file it tried there, and a group that failed
    // leaves its slot empty for the next one: a slot gets one trigger however often it is listed,
    // and an empty one gets none.
    std::vector<int> wanting;
    for (const int slot : slots)
    {
        const auto* record = store.getSlot (slot);
        if (record != nullptr && record->hasSamples() && std::find (wanting.begin(), wanting.end(), slot) == wanting.end())
            wanting.push_back (slot);
    }

    int created = 0;
    for (const int slot : wanting)
    {
        for (int note = firstNote; note <= lastNote; ++note)
        {
            if (triggers.getTriggerForNote (note) == nullptr)
            {
                addTriggerForSlot (slot, note, kit);
                ++created;
                break;
            }
        }
    }
    midiRouter.repaint();

    if (! wanting.empty() && created == 0)
        alerts.alert ("**Can't create trigger**", "The MIDI Layout is full.");
}

TriggerRecord* FennickAudioProcessorEditor::copyTrigger (const TriggerRecord& record)
{
    processorRef->triggerClipboard = record;
    processorRef->triggerClipboardFilled = true;
    return &processorRef->triggerClipboard;
}

bool FennickAudioProcessorEditor::hasCopiedTrigger()
{
    return processorRef->triggerClipboardFilled;
}

void FennickAudioProcessorEditor::pasteTrigger (int note, uint32_t kit)
{
    auto& p = *processorRef;
    if (! p.triggerClipboardFilled || ! juce::isPositiveAndBelow (note, 128))
        return;
    const ModelAtRest rest (this, kit);
    if (! rest)
        return;

    // The clipboard keeps the key it was last pasted on.
    p.triggerClipboard.lowNote = p.triggerClipboard.highNote = note;
    auto pasted = p.triggerClipboard;
    pasted.id = takeNextTriggerId();
    p.getTriggerMap().addTrigger (pasted, true);
}

int FennickAudioProcessorEditor::addTriggerForSlot (int slot, int note, uint32_t kit)
{
    const ModelAtRest rest (this, kit);
    if (! rest)
        return -1;
    TriggerRecord record {};
    record.setDefaults (takeNextTriggerId(), slot, note);
    processorRef->getTriggerMap().addTrigger (record, true);
    return record.id;
}

VQSamplerGlobals::ErrorManager* FennickAudioProcessorEditor::getErrorManager()
{
    return processorRef != nullptr ? &processorRef->getErrorManager() : nullptr;
}

TriggerMap* FennickAudioProcessorEditor::getTriggerMap() { return &processorRef->getTriggerMap(); }
VQSampler* FennickAudioProcessorEditor::getSampler() { return &processorRef->getSampler(); }
bool FennickAudioProcessorEditor::isLoading() { return processorRef->isLoading(); }
void FennickAudioProcessorEditor::setAuditionSlot (int slot) { processorRef->auditionSlot.store (slot); }

void FennickAudioProcessorEditor::startPreview (SampleRecord* sample, float gain, bool mono, bool swapChannels)
{
    processorRef->startSamplePreview (sample, gain, mono, swapChannels);
}

SampleRecord* FennickAudioProcessorEditor::getPreviewSample()
{
    return processorRef->previewVoice.isActive() ? processorRef->previewSource : nullptr;
}

void FennickAudioProcessorEditor::stopPreview() { processorRef->stopSamplePreview(); }
bool FennickAudioProcessorEditor::isPreviewing() { return processorRef->previewVoice.isActive(); }

int FennickAudioProcessorEditor::getPreviewPosition()
{
    const auto& voice = processorRef->previewVoice;
    return voice.sample != nullptr ? voice.sample->startFrame + (int) voice.position : 0;
}

const std::atomic<int64_t>* FennickAudioProcessorEditor::getPlayedSamples (int& count)
{
    count = juce::jlimit (0, (int) processorRef->playedSamples.size(), (int) processorRef->playedSampleCount.load());
    return processorRef->playedSamples.data();
}

void FennickAudioProcessorEditor::clearPlayedSamples() { processorRef->playedSampleCount.store (0); }

void FennickAudioProcessorEditor::setRouterHighlightSlot (int slot)
{
    routerHighlightSlot = slot;
    midiRouter.setHighlightSlot (slot);
}

void FennickAudioProcessorEditor::slotCardDragged (int slot, juce::Point<int> point)
{
    midiRouter.setCardDragNote (routerNoteAt (point));
    slotManager.cardDragged (slot, slotManager.getLocalPoint (this, point));
}

void FennickAudioProcessorEditor::slotCardDropped (int slot, juce::Point<int> point)
{
    midiRouter.cardDragNote = -1;
    const int note = routerNoteAt (point);
    if (juce::isPositiveAndBelow (note, 128))
    {
        // The new trigger and its panel, whole before any load begins; none while one runs, or
        // once one has replaced the kit whose card was dragged.
        if (const auto kit = gestureKit (this); const ModelAtRest rest { this, kit })
        {
            midiRouter.droppedAt (midiRouter.getLocalPoint (this, point.toFloat()));
            midiRouter.openTriggerSettings (addTriggerForSlot (slot, note, kit));
        }
    }
    midiRouter.repaint();
    slotManager.endCardDrag (slot);
}

void FennickAudioProcessorEditor::showTriggerSettings (bool show, juce::Component* panel)
{
    if (show)
    {
        followMidiSwitch.setVisible (true);
        slotStrip.setVisible (false);
        if (panel != nullptr)
        {
            addAndMakeVisible (panel);
            triggerSettingsPanel = panel;
        }
        return;
    }

    followMidiSwitch.setVisible (false);
    slotStrip.setVisible (true);
    if (panel != nullptr)
        removeChildComponent (panel);
    triggerSettingsPanel = nullptr;
    midiRouter.settings.selectTrigger (nullptr, -1);
    midiRouter.selectedTriggerId = -1;
    midiRouter.repaint();
    // The panel's own card may have changed the slot's inserts.
    for (int slot = 0; slot < VQWaveformManager::defaultNumSlots; ++slot)
        if (auto* card = getSlotCard (slot); card != nullptr && card->mixer != nullptr)
            card->update();
}

//==============================================================================
void FennickAudioProcessorEditor::openNewSlotBrowser()
{
    slotFileBrowser.setBounds (SlotFileBrowser::centredBounds (*this));
    slotFileBrowser.setTab (browserTab != 0);
    slotFileBrowser.newSlotMode = true;
    slotFileBrowser.show();
    slotFileBrowser.refreshRoot();
    slotFileBrowser.getFileBrowser().refresh();
}

void FennickAudioProcessorEditor::slotFileChosen (const juce::String& path, int pathKind)
{
    slotFileBrowser.hide();
    // The file is for a new slot, which the loaded kit can take as well: a pick that meets a load
    // waits for its end, and is made then in the loaded kit.
    const auto keepForTheLoad = [this, path, pathKind] { afterLoad ([this, path, pathKind] { slotFileChosen (path, pathKind); }); };
    const auto kit = kitStamp (this);
    int freeSlot = -1;
    bool atRest = false;
    {
        const ModelAtRest rest (this, kit);
        atRest = (bool) rest;
        if (rest)
            freeSlot = firstFreeSlot();
    }
    if (! atRest)
    {
        keepForTheLoad();
        return;
    }

    // A refused pick leaves no file picked, so the same file can be picked again once the user
    // has made room or mended it.
    if (freeSlot < 0)
    {
        slotFileBrowser.clearFileSelection();
        alerts.alert (noSlotsTitle, noSlotsMessage);
        return;
    }

    auto& slots = processorRef->getWaveformManager();
    const auto picked = SlotFileOperations::loadIntoSlot (this, kit, slots, freeSlot, path, pathKind, alerts,
                                                          [this, &slots, freeSlot, kit] (bool loaded)
                                                          {
                                                              if (! loaded)
                                                                  return;
                                                              midiRouter.closeTriggerSettings();
                                                              slots.refreshSlotOrder (freeSlot);
                                                              slotManager.refresh (false, true, true);
                                                              slotsCreated ({ freeSlot }, kit);
                                                          });
    if (picked == SlotFileOperations::Pick::kitReplaced)
        keepForTheLoad();
    else if (picked == SlotFileOperations::Pick::refused)
        slotFileBrowser.clearFileSelection();
}

void FennickAudioProcessorEditor::importRequested()
{
    juce::Component::SafePointer<FennickAudioProcessorEditor> safe (this);
    fileChooser.chooseFilesToOpen (choosertitles::importFiles, importFilePatterns(), [safe, kit = kitStamp (this)] (const juce::StringArray& paths)
    {
        if (auto* editor = safe.getComponent(); editor != nullptr && ! paths.isEmpty())
            editor->importIntoNewSlot (paths, kit);
    });
}

void FennickAudioProcessorEditor::importIntoNewSlot (const juce::StringArray& paths, uint32_t kit)
{
    // The chooser was opened over the kit shown: the user picked files for it, under the browser
    // they opened on it. Once a load has replaced that kit, before the files went in or while
    // they did, nothing is imported, and the browser goes with the kit it was opened on.
    const auto refused = [this]
    {
        tellKitReplaced (this, filesNotImportedTitle);
        slotFileBrowser.hide();
    };
    if (kitReplaced (this, kit))
    {
        refused();
        return;
    }
    int status = importOk;
    const auto filled = performImport (planImport (paths, importOneNewSlot), status, kit);
    if (status == importKitReplaced)
    {
        refused();
        return;
    }
    if (status == importNoFreeSlot)
    {
        alerts.alert (noSlotsTitle, noSlotsMessage);
    }
    else
    {
        if (filled.empty())
            alerts.alert (importIssueTitle, "Unknown error.");
        if (status == importSomeFilesFailed)
            alerts.alert (importIssueTitle, "One or several audio files could not be loaded.");
    }
    // A load that came after the import took its slot with the kit: the loaded one gets no trigger
    // for it.
    if (const ModelAtRest rest (this, kit); rest)
    {
        slotManager.refresh (false, true, true);
        slotsCreated (filled, kit);
    }
    slotFileBrowser.hide();
}

void FennickAudioProcessorEditor::deleteRequested (const juce::File& file)
{
    juce::Component::SafePointer<FennickAudioProcessorEditor> safe (this);
    SlotFileOperations::askAndDelete (alerts, file, [safe] { return safe != nullptr; },
                                      [safe] { safe->slotFileBrowser.getFileBrowser().refresh(); });
}

//==============================================================================
std::unique_ptr<juce::MemoryBlock> FennickAudioProcessorEditor::getState()
{
    auto block = std::make_unique<juce::MemoryBlock>();
    processorRef->writeProcessorState (*block, true);
    return block;
}

uint32_t FennickAudioProcessorEditor::getKitStamp() { return kitStamp (this); }

bool FennickAudioProcessorEditor::refuseForReplacedKit (uint32_t stamp, const juce::String& title)
{
    return refusedForReplacedKit (this, stamp, title);
}

bool FennickAudioProcessorEditor::setState (const void* data, size_t size, const juce::String& name)
{
    return size <= (size_t) std::numeric_limits<int>::max()
        && processorRef->restoreProcessorState (data, (int) size, true, name);
}

//==============================================================================
void FennickAudioProcessorEditor::switchHoverBegan (VQSwitchButton* button)
{
    if (button != &followMidiSwitch)
        return;
    tooltip.showAfter (0.5f, &followMidiSwitch, 170, 20, 1, 10.0f, {}, juce::Justification::centred);
    tooltip.setText ("Trigger Settings follows MIDI");
}

void FennickAudioProcessorEditor::switchHoverEnded (VQSwitchButton* button)
{
    if (button == &followMidiSwitch)
        tooltip.hide();
}
