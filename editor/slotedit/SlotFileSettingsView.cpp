/*
 * Runs the slot edit panel: setModel builds and wires the children once, showSlot records the slot
 * index and a kit stamp shared with the list, overlap view and wave editor, and refreshFromSlot
 * mirrors the slot into the switches, name and rows. Every change that reaches the slot first
 * takes a ModelAtRest check against that stamp, so nothing is written while a load runs or after
 * it has replaced the kit. Adding files reads the slot's room and byte budget under one check,
 * decodes with the model free, then checks again before appending inside the slot's critical
 * bracket. Selecting a row feeds SlotEditMaths::decidePreview, and the add and export buttons work
 * through the editor's asynchronous file chooser.
 */
#include "editor/slotedit/SlotFileSettingsView.h"

#include "editor/browser/SlotFileOperations.h"
#include "editor/window/EditorBase.h"
#include "editor/window/EditorFileChooser.h"
#include "editor/slotedit/SlotEditArt.h"
#include "editor/slotedit/SlotEditMaths.h"
#include "processor/VQWaveformManager.h"
#include "toolkit/VQAlertQueue.h"
#include "toolkit/VQTooltip.h"

namespace
{
// Used for the title, the VOLUME knob text, the name editor's focus outline and its selection
// highlight.
const juce::Colour gold { 0xffd4b679u };

// Null when the component has no editor base or that base has no alert queue.
VQAlertQueue* alertsOf (juce::Component* editor)
{
    auto* base = editorBaseOf (editor);
    return base != nullptr ? base->getAlerts() : nullptr;
}

// With no alert queue the message is dropped.
void alert (juce::Component* editor, const juce::String& title, const juce::String& message)
{
    if (auto* alerts = alertsOf (editor))
        alerts->alert (title, message);
}

// The import title is shared by a failed decode in addFiles and by an empty import plan in
// addAudioFiles; the export title by both export failures.
const char* const importIssueTitle = "**Import file issue**";
const char* const exportFailedTitle = "**Export failed**";
const char* const importIssueMessage = "One or several audio files could not be loaded.";
}

SlotFileSettingsView::SlotFileSettingsView() = default;

SlotFileSettingsView::~SlotFileSettingsView()
{
    clear();
}

// Also null before setModel has given the panel a model.
SlotRecord* SlotFileSettingsView::currentSlot() const
{
    // While a load runs the slot is being replaced: no switch, name or added file reaches it.
    return model != nullptr && ! modelLoading (editor) ? model->getSlot (slotIndex) : nullptr;
}

// All four switches share one pair of on and off images; each is made a visible child here.
void SlotFileSettingsView::setupSwitch (VQSwitchButton& s, juce::Image on, juce::Image off)
{
    s.setup (on, off, false, nullptr);
    addAndMakeVisible (s);
}

void SlotFileSettingsView::setModel (VQWaveformManager* newModel, Delegate* newDelegate, juce::Component* editorComponent)
{
    model = newModel;
    delegate = newDelegate;
    editor = editorComponent;
    // The lambdas read `editor` when called, so they must only run after the assignment above.
    auto image = [this] (const char* name) { return editorImage (editor, name); };
    auto font = [this] (const char* name, float height, float kerning) { return editorFont (editor, name, height, kerning); };

    plateImage = image ("Popups/p_bg.png");
    // The background layer paints through this panel's paintBackground.
    layerDelegate = this;
    // The panel art has rounded, see-through corners: no fill may show behind them.
    fillColour = juce::Colours::transparentBlack;
    titleFont = font ("Fonts/RobotoCondensed-Regular.ttf", 14.0f, -0.01f);
    captionFont = font ("Fonts/Fredoka-Medium.ttf", 11.5f, 0.08f);

    closeButton.setImages (image ("Popups/p_btn_big_discardx_gold_default.png"), 11.0f, 11.0f,
                           image ("Popups/p_btn_big_discardx_gold_mousedown.png"));
    // The panel does not hide itself; the delegate decides what closing means.
    closeButton.onClick = [this] (VQButton*)
    {
        if (delegate != nullptr)
            delegate->closeRequested();
    };
    addAndMakeVisible (closeButton);

    const auto on = image ("Slot_Edit_View/se_btn_on_default.png");
    const auto off = image ("Slot_Edit_View/se_btn_off_default.png");
    setupSwitch (previewSwitch, on, off);
    // Any toggle stops a running preview; turning it on starts nothing until the next row is
    // selected.
    previewSwitch.onChange = [this] (VQSwitchButton*, bool)
    {
        if (auto* base = editorBaseOf (editor))
            base->stopPreview();
    };
    for (auto* s : { &normalizeSwitch, &monoSwitch, &swapSwitch })
    {
        setupSwitch (*s, on, off);
        // Each switch reports itself, so slotSwitchChanged can tell which slot flag to write.
        s->onChange = [this] (VQSwitchButton* which, bool isOn) { slotSwitchChanged (*which, isOn); };
    }

    nameLabel.setEditable (true, false, false);
    nameLabel.setFont (font ("Fonts/Inter-Medium.ttf", 16.0f, 0.06f));
    nameLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    nameLabel.setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    nameLabel.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameLabel.setColour (juce::TextEditor::highlightColourId, gold.withAlpha (0.4f));
    nameLabel.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameLabel.setColour (juce::TextEditor::focusedOutlineColourId, gold);
    // Each committed edit renames the slot and tells the delegate; an edit made during a load or
    // for a replaced kit is ignored.
    nameLabel.onTextChange = [this]
    {
        const ModelAtRest rest (editor, shownKit);
        auto* slot = rest ? currentSlot() : nullptr;
        if (slot == nullptr)
            return;
        const auto name = nameLabel.getText();
        slot->setName (name);
        if (delegate != nullptr)
            delegate->slotRenamed (slotIndex, name);
    };
    addAndMakeVisible (nameLabel);

    // No slot until the panel shows one: the editor builds this panel while a load may be
    // refilling the slots on its own thread.
    sampleList.setModel (editor, this, nullptr);
    addAndMakeVisible (sampleList);
    overlapView.setModel (model, editor);
    waveEditor.setup (editor, this);
    addAndMakeVisible (overlapView);
    addAndMakeVisible (waveEditor);

    addButton.setImages (image ("Slot_Edit_View/se_btn_add_audio_default.png"), 106.0f, 19.0f,
                         image ("Slot_Edit_View/se_btn_add_audio_mousedown.png"));
    addButton.onClick = [this] (VQButton*) { addAudioFiles(); };
    saveButton.setImages (image ("Slot_Edit_View/se_btn_save_default.png"), 106.0f, 19.0f,
                          image ("Slot_Edit_View/se_btn_save_mousedown.png"));
    saveButton.onClick = [this] (VQButton*)
    {
        if (delegate != nullptr)
            delegate->saveSlotRequested (slotIndex);
    };
    exportButton.setImages (image ("Slot_Edit_View/se_btn_export_slot_default.png"), 106.0f, 19.0f,
                            image ("Slot_Edit_View/se_btn_export_slot_mousedown.png"));
    exportButton.onClick = [this] (VQButton*) { exportSlotFile(); };
    for (auto* b : { &addButton, &saveButton, &exportButton })
        addAndMakeVisible (*b);

    // Index 0 is the only parameter: the delegate calls below ignore the index and use
    // previewVolume.
    volumeKnob.setup (0, image ("TriggerSettings/t_btn_smallknob.png"), this);
    VQTextStyle style (gold, 18.0f, font ("Fonts/RobotoCondensed-Regular.ttf", 18.0f, 0.06f));
    // Text on the pressed or selected knob turns near-black.
    style.selectedTextColour = style.pressedTextColour = juce::Colour (0xff020202u);
    style = style.withPlacement (2).withOffset (0.0f, -3.0f);
    volumeKnob.setBackgroundContent ({}, "VOLUME", style);
    // The knob starts at the panel's own previewVolume, 0.5 unless turned; this value is never
    // written to the slot.
    volumeKnob.setValueAndRepaint (previewVolume);
    addAndMakeVisible (volumeKnob);
}

// Writes 0 or 1 into the slot's flag, then rebuilds the wave editor's overview, since that editor
// reads the switches through isNormalizeOn, isMonoOn and isSwapOn.
void SlotFileSettingsView::slotSwitchChanged (VQSwitchButton& s, bool on)
{
    // The shown sample goes with its slot when a load runs; the load's end closes the panel.
    const ModelAtRest rest (editor, shownKit);
    if (! rest)
        return;
    if (auto* slot = currentSlot())
    {
        const int32_t flag = on ? 1 : 0;
        if (&s == &normalizeSwitch)
            slot->normalize = flag;
        else if (&s == &monoSwitch)
            slot->mono = flag;
        else if (&s == &swapSwitch)
            slot->swapChannels = flag;
    }
    // The overview is rebuilt only while a sample is shown; it is rebuilt even when no slot was
    // found.
    if (waveEditor.getSample() != nullptr)
    {
        waveEditor.rebuildOverview();
        waveEditor.repaint();
    }
}

// The stamp must be taken before the children receive it and before refreshFromSlot reads the
// slot, so that every later check compares against the kit this opening saw.
void SlotFileSettingsView::showSlot (int slot, juce::Image colourDot)
{
    // The owner opens the panel at rest: the stamp is the kit's the slot is read from.
    slotIndex = slot;
    shownKit = kitStamp (editor);
    overlapView.slotIndex = slot;
    overlapView.kit = sampleList.kit = waveEditor.kit = shownKit;
    slotColourDot = colourDot;
    overlapView.refresh();
    // The layout is set before the rows are rebuilt.
    resized();
    refreshFromSlot();
}

void SlotFileSettingsView::refreshFromSlot()
{
    const ModelAtRest rest (editor, shownKit);
    if (! rest)
        return;
    auto* slot = currentSlot();
    // With no slot all three switches show off and the name is empty.
    normalizeSwitch.on = slot != nullptr && slot->normalize > 0;
    monoSwitch.on = slot != nullptr && slot->mono > 0;
    swapSwitch.on = slot != nullptr && slot->swapChannels > 0;
    for (auto* s : { &normalizeSwitch, &monoSwitch, &swapSwitch })
        s->repaint();
    nameLabel.setText (slot != nullptr ? slot->name : juce::String(), juce::dontSendNotification);
    sampleList.setSlot (slot);
    sampleList.rebuild();
    // Every refresh clears the shown sample: the user picks a row again to see its range.
    waveEditor.setSample (nullptr, nullptr);
}

void SlotFileSettingsView::releaseSlot()
{
    // The sample is cleared before the list drops its slot, so the wave editor never holds a
    // record the list no longer shows.
    waveEditor.setSample (nullptr, nullptr);
    sampleList.setSlot (nullptr);
    sampleList.rebuild();
}

//==============================================================================
void SlotFileSettingsView::sampleSelected (SampleRecord* sample, bool noPreview)
{
    VQSamplerGlobals::CriticalDelegate* critical = nullptr;
    if (sample != nullptr)
    {
        // A pick on the list of a slot a load has replaced shows nothing and plays nothing.
        const ModelAtRest rest (editor, shownKit);
        if (! rest)
            return;
        auto* slot = currentSlot();
        critical = slot != nullptr ? slot->criticalDelegate : nullptr;
    }
    // The sample is one the list holds, which no load writes (a load sets a kit's records aside
    // whole): it is decoded outside the hold, so a load on the host's thread waits for none of it.
    waveEditor.setSample (sample, critical);
    auto* base = editorBaseOf (editor);
    if (base == nullptr || sample == nullptr)
        return;

    // The preview names its sample to the processor, whose next load clears that name.
    const ModelAtRest rest (editor, shownKit);
    if (! rest)
        return;
    // Pointers are compared: with the switch on, picking the sample that is already playing stops
    // it and starts nothing, while picking another stops it and starts the new one. With VOLUME
    // 0.5, NORMALIZE on and a normalise gain of 2.0 the new sample plays at 1.0.
    auto* playing = base->isPreviewing() ? base->getPreviewSample() : nullptr;
    const auto decision = SlotEditMaths::decidePreview (noPreview, previewSwitch.on, sample == playing, previewVolume,
                                                        normalizeSwitch.on, sample->normalizeGain);
    if (decision.stop)
        base->stopPreview();
    if (decision.start)
        base->startPreview (sample, decision.gain, monoSwitch.on, swapSwitch.on);
}

void SlotFileSettingsView::filesAdded (std::vector<juce::String> paths)
{
    // Dropped on the list of the slot the panel shows.
    addFiles (paths, shownKit);
}

// The running preview is stopped before any decoding, whether or not the files are later added.
void SlotFileSettingsView::addFiles (const std::vector<juce::String>& paths, uint32_t kit)
{
    auto* base = editorBaseOf (editor);
    if (base != nullptr)
        base->stopPreview();

    // Files for a slot a load is replacing, or has replaced, are told; the slot's room and what
    // the store has left are read as it is, and the files decoded with the model free.
    int room = 0;
    StoreBudget budget;
    {
        const ModelAtRest rest (editor, kit, paths.empty() ? juce::String() : juce::String (filesNotImportedTitle));
        const auto* slot = rest ? currentSlot() : nullptr;
        if (slot == nullptr)
            return;
        // A slot cannot save more samples than this; the rest would vanish on reload.
        room = SlotRecord::maxSamples - slot->samples.size();
        budget = slot->importBudget();
    }

    std::vector<std::unique_ptr<SampleRecord>> imported;
    uint64_t importedBytes = 0;
    bool failed = false, shortened = false;
    for (const auto& path : paths)
    {
        if ((int) imported.size() >= room)
        {
            failed = true;
            break;
        }
        auto record = std::make_unique<SampleRecord>();
        int status = 0;
        // Each file gets the budget left after the bytes already decoded in this call, so the
        // files together stay within what the store had left.
        if (record->importFile (juce::URL (juce::File (path)), status, true, 0, budget.after (importedBytes)))
        {
            // A status of 2 marks a file that was imported shortened; it is still added.
            shortened = shortened || status == 2;
            importedBytes += record->header.payloadBytes;
            imported.push_back (std::move (record));
        }
        else
        {
            // A failed record is cleared and freed at the end of the iteration; the loop goes on
            // with the next path.
            record->reset();
            failed = true;
        }
    }

    // A load may have started or finished while decoding ran; then the decoded records are freed
    // with `imported` and nothing is added.
    const ModelAtRest rest (editor, kit, filesNotImportedTitle);
    auto* slot = rest ? currentSlot() : nullptr;
    if (slot == nullptr)
        return;
    if (! imported.empty())
    {
        // Only the append is bracketed, since the audio thread may be reading the list while it
        // grows.
        auto* critical = slot->criticalDelegate;
        if (critical != nullptr)
            critical->beginCriticalChange();
        // Storage is reserved first, so the array grows at most once inside the bracket.
        slot->samples.ensureStorageAllocated (slot->samples.size() + (int) imported.size());
        // Ownership moves from the unique pointers to the slot's array.
        for (auto& record : imported)
            slot->samples.add (record.release());
        if (critical != nullptr)
            critical->endCriticalChange();
    }

    if (failed)
        alert (editor, importIssueTitle, importIssueMessage);
    if (shortened)
        alert (editor, "**Truncated**", "One or several files were shortened.");

    slot->pathType = 2;
    sampleList.rebuild();
    overlapView.refresh();
    // The model is told after the rows are rebuilt.
    if (model != nullptr)
        model->refreshSlotOrder (slotIndex);
}

// Only a slot left with no samples makes the model refresh its slot order; other changes only
// refresh the overlap view.
void SlotFileSettingsView::samplesChanged (SlotRecord* slot)
{
    overlapView.refresh();
    if (slot != nullptr && slot->samples.isEmpty() && model != nullptr)
        model->refreshSlotOrder (slotIndex);
}

// Keeps the wave editor from pointing at the removed record; another shown sample stays shown.
void SlotFileSettingsView::sampleRemoved (SampleRecord* sample)
{
    if (waveEditor.getSample() == sample)
        waveEditor.setSample (nullptr, nullptr);
}

//==============================================================================
void SlotFileSettingsView::addAudioFiles()
{
    auto* base = editorBaseOf (editor);
    auto* chooser = base != nullptr ? base->getFileChooser() : nullptr;
    if (chooser == nullptr)
        return;
    juce::Component::SafePointer<SlotFileSettingsView> safeThis (this);
    chooser->chooseFilesToOpen (choosertitles::addAudioFiles, withUpperCasePatterns ("*.wav;*.aif;*.aiff;*.mp3;*.m4a"),
                                [safeThis, kit = kitStamp (editor)] (const juce::StringArray& paths)
    {
        if (safeThis == nullptr || paths.isEmpty())
            return;
        // The files were for a slot of the kit a load has replaced since.
        if (refusedForReplacedKit (safeThis->editor, kit, filesNotImportedTitle))
            return;
        auto* b = editorBaseOf (safeThis->editor);
        if (b == nullptr)
            return;
        // Only the first group of the plan is imported into this slot; an empty plan or an empty
        // first group is reported as an import issue.
        const auto plan = b->planImport (paths, importIntoExistingSlot);
        if (plan.groups.empty() || plan.groups.front().empty())
            alert (safeThis->editor, importIssueTitle, importIssueMessage);
        else
            safeThis->addFiles (plan.groups.front(), kit);
    });
}

// The slot index and kit stamp are copied when the dialog opens, so a reply writes the slot that
// was shown then, or reports that its kit was replaced.
void SlotFileSettingsView::exportSlotFile()
{
    auto* base = editorBaseOf (editor);
    auto* chooser = base != nullptr ? base->getFileChooser() : nullptr;
    if (chooser == nullptr)
        return;
    juce::Component::SafePointer<SlotFileSettingsView> safeThis (this);
    const int slot = slotIndex;
    chooser->chooseFileToSave (choosertitles::exportSlotFile, withUpperCasePatterns ("*.slot"),
                               [safeThis, slot, kit = kitStamp (editor)] (const juce::String& path)
    {
        if (safeThis == nullptr || path.isEmpty() || safeThis->model == nullptr)
            return;
        // Written beside the target and renamed over it: a failed write keeps the old file, and
        // the slot stays bound to what it was bound to.
        using SlotFileOperations::SlotSave;
        const juce::File file (path);
        // A chosen directory counts as not written and saveSlot is never called for it.
        const auto saved = file.isDirectory() ? SlotSave::notWritten
                                              : SlotFileOperations::saveSlot (safeThis->editor, kit, *safeThis->model, slot, file,
                                                                              SlotPathAbsolute, false);
        // The slot to export went with a load: the slot now at its place is another one.
        if (saved == SlotSave::kitReplaced)
            tellKitReplaced (safeThis->editor, exportFailedTitle);
        else if (saved == SlotSave::notWritten)
            alert (safeThis->editor, exportFailedTitle, "The slot file could not be written.");
    });
}

//==============================================================================
void SlotFileSettingsView::showVolumeText()
{
    if (auto* base = editorBaseOf (editor))
        if (auto* tip = base->getTooltip())
            tip->setText (SlotEditMaths::volumeText (previewVolume));
}

void SlotFileSettingsView::parameterValueChanged (VQParameterComponent*, int, float value)
{
    // Values outside 0..1 are clamped, and the tooltip follows every change during a drag.
    previewVolume = juce::jlimit (0.0f, 1.0f, value);
    showVolumeText();
}

void SlotFileSettingsView::parameterGestureBegan (VQParameterComponent* component, int)
{
    // The tooltip opens at the knob, 52 by 20 pixels, and is given its text right away so it never
    // shows stale text.
    if (auto* base = editorBaseOf (editor))
        if (auto* tip = base->getTooltip())
            tip->showAt (component, 52, 20, 0, 5.0f, {}, juce::Justification::centred);
    showVolumeText();
}

// Hides the tooltip when the drag ends; previewVolume keeps the last value.
void SlotFileSettingsView::parameterGestureEnded (VQParameterComponent*, int)
{
    if (auto* base = editorBaseOf (editor))
        if (auto* tip = base->getTooltip())
            tip->hide();
}

//==============================================================================
void SlotFileSettingsView::paintBackground (juce::Graphics& g, float width, float height)
{
    // The plate is stretched to any size; the captions below use fixed positions that match
    // resized, such as NORMALIZE, whose 85-pixel box at 643 centres on 685.5, under the switch at
    // 662 that is 46 wide and centred on 685.
    g.drawImage (plateImage, juce::Rectangle<float> (0.0f, 0.0f, width, height), juce::RectanglePlacement::stretchToFit);

    g.setColour (gold);
    g.setFont (titleFont);
    g.drawText ("SLOT EDIT", juce::Rectangle<float> (width / 2.0f - 50.0f, 14.0f, 100.0f, 20.0f), juce::Justification::centred, false);

    g.setColour (juce::Colours::white);
    g.setFont (captionFont);
    g.drawText ("NORMALIZE", juce::Rectangle<float> (643.0f, 85.0f, 85.0f, 13.0f), juce::Justification::centred, false);
    g.drawText ("MONO", juce::Rectangle<float> (728.0f, 85.0f, 85.0f, 13.0f), juce::Justification::centred, false);
    g.drawText ("SWAP L/R", juce::Rectangle<float> (813.0f, 85.0f, 85.0f, 13.0f), juce::Justification::centred, false);
    g.drawText ("PREVIEW", juce::Rectangle<float> (376.0f, 282.0f, 100.0f, 13.0f), juce::Justification::centredLeft, false);
    g.drawText ("ROUND ROBIN", juce::Rectangle<float> (314.0f, 62.0f, 160.0f, 48.0f), juce::Justification::centredLeft, false);

    g.setColour (gold);
    g.drawHorizontalLine (287, 275.0f, 297.0f);
    // The 12-pixel colour dot gets a gold 1.5-pixel ring drawn one pixel outside it.
    g.drawImage (slotColourDot, juce::Rectangle<float> (33.0f, 34.0f, 12.0f, 12.0f), juce::RectanglePlacement::stretchToFit);
    g.drawEllipse (juce::Rectangle<float> (32.0f, 33.0f, 14.0f, 14.0f), 1.5f);
}

void SlotFileSettingsView::paint (juce::Graphics& g)
{
    // Drawing goes through the layer, which calls paintBackground.
    paintLayer (g, (float) getWidth(), (float) getHeight());
}

void SlotFileSettingsView::resized()
{
    // A fixed layout for the panel's size; only the close button follows the width, staying 20
    // pixels from the right edge.
    nameLabel.setBounds (48, 29, 350, 22);
    sampleList.setBounds (35, 62, 240, 236);
    overlapView.setBounds (296, 62, 303, 48);
    normalizeSwitch.setBounds (662, 55, 46, 28);
    monoSwitch.setBounds (747, 55, 46, 28);
    swapSwitch.setBounds (832, 55, 46, 28);
    waveEditor.setBounds (290, 122, 594, 140);
    previewSwitch.setBounds (288, 274, 46, 28);
    volumeKnob.setBounds (335, 274, 32, 32);
    addButton.setBounds (539, 278, 106, 19);
    saveButton.setBounds (656, 278, 106, 19);
    exportButton.setBounds (773, 278, 106, 19);
    closeButton.setBounds (getWidth() - 20, 8, 12, 12);
    // Called after the children are placed, at the panel's current size.
    render (*this, (float) getWidth(), (float) getHeight());
}
