/*
 * Shows one slot's sample list and turns mouse gestures on it into changes of the slot's samples.
 * WaveformListEditor builds a WaveformListItem row for each entry of the slot's samples and stacks
 * the rows rowHeight apart in a content component inside a gold-barred viewport. Each row reports
 * its drags, releases, clicks and close-button presses back to the list, which acts as its
 * delegate. The list reorders, removes or replaces records inside the slot's critical bracket and
 * then rebuilds all rows, so a row pointer taken before a change is dangling after it. A 33 ms
 * timer auto-scrolls while a row is dragged and lights the rows whose sample ids the editor base
 * reports as played.
 */
#include "editor/slotedit/WaveformListEditor.h"

#include "editor/slotedit/SlotEditArt.h"
#include "editor/window/EditorFileChooser.h"
#include "editor/window/EditorShared.h"
#include "editor/slotedit/SlotEditMaths.h"
#include "processor/VQWaveformManager.h"
#include "toolkit/VQAlertQueue.h"
#include "toolkit/VQTooltip.h"

namespace
{
// Gold draws the list frame and the scroll bar; green fills a selected row and lights the play
// light.
const juce::Colour gold { 0xffd4b679u };
const juce::Colour green { 0xff9dc197u };

// Hides the editor's shared tooltip when there is one. The row calls this on exit and on press, so
// a tip that is shown or pending does not stay up.
void fadeTooltip (juce::Component* editor)
{
    if (auto* base = editorBaseOf (editor))
        if (auto* tip = base->getTooltip())
            tip->hide();
}

// Posts the import failure alert after a file chosen for a missing sample fails to load. It does
// nothing when there is no editor base or no alert queue.
void alertImportIssue (juce::Component* editor)
{
    if (auto* base = editorBaseOf (editor))
        if (auto* alerts = base->getAlerts())
            alerts->alert ("**Import file issue**", "One or several audio files could not be loaded.");
}
}

//==============================================================================
void WaveformListItem::setup (Delegate* d, SampleRecord* s, juce::Component* editorComponent, const WaveformRowArt& rowArt)
{
    // The art is kept by pointer, so the list's WaveformRowArt must outlive every row that setup
    // binds to it.
    delegate = d;
    sample = s;
    editor = editorComponent;
    art = &rowArt;
    // Starting unselected gives the close button its images at once; rebuild then applies the
    // selection it remembered.
    applySelection (false);
    closeButton.onClick = [this] (VQButton*)
    {
        // The row (and the record) may be gone when the call arrives: keep the list by safe
        // pointer and the sample by id, and let the list look it up again.
        auto* list = dynamic_cast<juce::Component*> (delegate);
        // Without a list component or a record there is no id to send, so the press is dropped.
        if (list == nullptr || sample == nullptr)
            return;
        juce::Component::SafePointer<juce::Component> safeList (list);
        auto* rowDelegate = delegate;
        const auto id = sample->id;
        // Deferred so that the click handler returns before removeItem can rebuild the list, which
        // deletes this row and its button.
        juce::MessageManager::callAsync ([safeList, rowDelegate, id]
        {
            if (safeList != nullptr)
                rowDelegate->removeItem (id);
        });
    };
    addAndMakeVisible (closeButton);
}

void WaveformListItem::applySelection (bool isSelected)
{
    selected = isSelected;
    if (art != nullptr)
    {
        // A selected row swaps the two close images, so the button's normal and pressed looks are
        // inverted on the green fill.
        closeButton.setImages (selected ? art->closeImageB : art->closeImageA, 8.0f, 8.0f,
                               selected ? art->closeImageA : art->closeImageB);
    }
    repaint();
}

void WaveformListItem::flash()
{
    // A new flash restarts at full level even in the middle of a fade, and the 16 ms timer drives
    // the fade from there.
    flashLevel = 1.0f;
    startTimer (16);
    repaint();
}

void WaveformListItem::timerCallback()
{
    // Each tick steps the level through SlotEditMaths. Once it reaches zero or below, it is
    // clamped to exactly 0 and the timer stops, so paint no longer draws the light.
    flashLevel = SlotEditMaths::nextFlashLevel (flashLevel);
    if (flashLevel <= 0.0f)
    {
        flashLevel = 0.0f;
        stopTimer();
    }
    repaint();
}

juce::String WaveformListItem::getRowText() const
{
    // A row with no record shows empty text.
    return sample != nullptr ? SlotEditMaths::sampleRowText (sample->name) : juce::String();
}

void WaveformListItem::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const bool hasAudio = sample != nullptr && sample->hasAudio();

    // The green fill marks only a selected sample that has audio. A selected row with no audio
    // keeps the dark background, but its text still turns black.
    if (selected && hasAudio)
    {
        g.setColour (green);
        g.fillRect (juce::Rectangle<float> (1.0f, 1.0f, W - 2.0f, H - 2.0f));
    }
    // The name box starts 40 px narrower than the row, leaving room for the close button; for W =
    // 200 it spans x 19 to 179. A sample without audio draws the warning icon and gets a box 12 px
    // wider.
    float textWidth = W - 40.0f;
    if (! hasAudio)
    {
        if (art != nullptr)
            g.drawImage (art->warningImage, juce::Rectangle<float> (W - 49.0f, H / 2.0f - 8.0f, 17.0f, 16.0f),
                         juce::RectanglePlacement::stretchToFit);
        textWidth += 12.0f;
    }

    g.setColour (selected ? juce::Colours::black : juce::Colours::white);
    if (art != nullptr)
        g.setFont (art->font);
    g.drawText (getRowText(), juce::Rectangle<float> (19.0f, 0.0f, textWidth, H), juce::Justification::centredLeft, true);

    // The yellow lines show where a dragged row would land: markerAbove draws on the top pixel row
    // and markerBelow on the bottom one, both set by itemDragged.
    g.setColour (juce::Colour (0xffffff00u));
    if (markerAbove)
        g.drawHorizontalLine (0, 0.0f, W);
    if (markerBelow)
        g.drawHorizontalLine ((int) H - 1, 0.0f, W);

    // The dark socket of the play light is always drawn; the flash is laid over it half a pixel
    // higher.
    g.setColour (juce::Colour (0xff121e1fu));
    g.fillEllipse (6.0f, H / 2.0f - 3.5f, 7.0f, 7.0f);
    if (flashLevel > 0.0f)
    {
        // A level of 1.0 or more gives full alpha; below that the level is scaled and rounded, so
        // 0.25 gives 64.
        const auto alpha = flashLevel >= 1.0f ? (juce::uint8) 255 : (juce::uint8) juce::roundToInt (flashLevel * 255.0f);
        // The light is white on the green fill of a selected row and green otherwise.
        g.setColour ((selected ? juce::Colours::white : green).withAlpha (alpha));
        g.fillEllipse (6.0f, H / 2.0f - 4.0f, 7.0f, 7.0f);
    }
}

// The close button is 20 by 20, placed 28 px in from the right edge and 3 px down from the top.
void WaveformListItem::resized() { closeButton.setBounds (getWidth() - 28, 3, 20, 20); }

void WaveformListItem::mouseEnter (const juce::MouseEvent&)
{
    auto* base = editorBaseOf (editor);
    auto* tip = base != nullptr ? base->getTooltip() : nullptr;
    if (tip == nullptr)
        return;
    const auto text = getRowText();
    tip->setText (text);
    // The tip appears after half a second and is sized to the text width plus 10 px.
    tip->showAfter (0.5f, this, tip->getTextWidth (text) + 10, 20, 1, 0.0f, { -5.0f, 0.0f }, juce::Justification::centred);
}

void WaveformListItem::mouseExit (const juce::MouseEvent&) { fadeTooltip (editor); }

void WaveformListItem::mouseDown (const juce::MouseEvent& e)
{
    fadeTooltip (editor);
    // Positions are taken in the parent's (the content's) coordinates, so they stay valid while
    // the row itself moves under the mouse.
    const auto p = e.getEventRelativeTo (getParentComponent() != nullptr ? getParentComponent() : this).position;
    lastPosition = p;
    // Brought to the front so that, while dragged, the row paints over its neighbours.
    toFront (true);
    // grabOffset keeps the same point of the row under the mouse while dragging. A row at y 50
    // pressed at 62 gives -12, and a drag to 100 then puts its top at 88.
    grabOffset = getY() - (int) p.y;
}

void WaveformListItem::mouseDrag (const juce::MouseEvent& e)
{
    // Vertical travel under 6 px still counts as a click, not a drag.
    if (std::abs (e.getDistanceFromDragStartY()) < 6 || delegate == nullptr)
        return;
    const auto p = e.getEventRelativeTo (getParentComponent() != nullptr ? getParentComponent() : this).position;
    // The list decides whether the point is a valid drop. Once it accepts one, the row is
    // dragging. While it refuses and no drag has begun, only the position is noted. A refusal
    // after a drag has begun still moves the row.
    if (delegate->itemDragged (this, p))
        dragging = true;
    else if (! dragging)
    {
        lastPosition = p;
        return;
    }
    if (dragging)
    {
        // While dragged, the row is half transparent and follows the mouse only vertically.
        setAlpha (0.5f);
        setBounds (getX(), grabOffset + (int) p.y, getWidth(), getHeight());
        lastPosition = p;
    }
}

void WaveformListItem::mouseUp (const juce::MouseEvent& e)
{
    if (delegate == nullptr)
        return;
    const auto p = e.getEventRelativeTo (getParentComponent() != nullptr ? getParentComponent() : this).position;
    // A click may rebuild the list (a chooser that answers at once), deleting this row.
    juce::Component::SafePointer<WaveformListItem> self (this);
    // Only a release within the row's width counts as a click; the list gets the record and
    // whether the row was dragged.
    if (0.0f < p.x && p.x < (float) getWidth())
        delegate->itemClicked (sample, dragging);
    if (self == nullptr)
        return;
    if (dragging)
    {
        // Opacity is restored before the release call, because that call deletes the row.
        setAlpha (1.0f);
        // The list rebuilds, which deletes this row: nothing may touch it afterwards.
        delegate->itemReleased (this, p);
        return;
    }
    dragging = false;
}

//==============================================================================
void ScrollableWaveformListEditor::LAF::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int, int, int width, int height,
                                                        bool, int thumbStart, int thumbSize, bool, bool)
{
    // Draws a 1 px gold frame around the whole track. The thumb is inset 2.5 px at the sides, its
    // start and size are scaled by (h - 4) / h, and it is shifted down 2 px so it stays inside the
    // frame. For h = 104, a thumb at 52 of size 52 is drawn from 52 to 102. A zero height gives a
    // zero-height thumb.
    const float w = (float) width, h = (float) height;
    g.setColour (gold);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 1.0f);
    const float k = h > 0.0f ? (h - 4.0f) / h : 0.0f;
    g.fillRect (juce::Rectangle<float> (2.5f, (float) thumbStart * k + 2.0f, w - 5.0f, (float) thumbSize * k));
}

ScrollableWaveformListEditor::~ScrollableWaveformListEditor()
{
    // laf is destroyed before the Viewport base and its scroll bar, so the bar must stop referring
    // to it first.
    getVerticalScrollBar().setLookAndFeel (nullptr);
}

//==============================================================================
WaveformListEditor::WaveformListEditor() = default;

WaveformListEditor::~WaveformListEditor()
{
    // The timer stops first so no tick runs against rows that are being torn down.
    stopTimer();
    items.clear();
    viewport.setViewedComponent (nullptr, false);
}

// Decodes the row art once and shares it with every row; the art must be loaded before rebuild,
// which hands each row a pointer to it. Then sets up the viewport, builds the rows and starts the
// 33 ms tick.
void WaveformListEditor::setModel (juce::Component* editorComponent, Delegate* d, SlotRecord* s)
{
    editor = editorComponent;
    delegate = d;
    slot = s;
    art.closeImageA = editorImage (editor, "Mainview/m_btn_close_mousedown.png");
    art.closeImageB = editorImage (editor, "Mainview/m_btn_close_default.png");
    art.warningImage = editorImage (editor, "Popups/m_bg_warning.png");
    art.font = editorFont (editor, "Fonts/Inter-Medium.ttf", 13.0f, 0.01f);

    // Only a vertical bar, 8 px wide, placed on the left, and kept visible because auto-hide is
    // off.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (8);
    viewport.setScrollBarPosition (false, true);
    viewport.getVerticalScrollBar().setAutoHide (false);
    viewport.setViewedComponent (&content, false);
    viewport.getVerticalScrollBar().setLookAndFeel (&viewport.laf);
    addAndMakeVisible (viewport);
    rebuild();
    startTimer (33);
}

int WaveformListEditor::indexOf (SampleRecord* sample) const
{
    // Returns -1 for a null slot or sample, or for a record that the slot does not list.
    return slot != nullptr && sample != nullptr ? slot->samples.indexOf (sample) : -1;
}

SampleRecord* WaveformListEditor::findSample (int64_t sampleId) const
{
    if (slot == nullptr)
        return nullptr;
    // A linear search by id that skips null entries; the first match wins.
    for (auto* s : slot->samples)
        if (s != nullptr && s->id == sampleId)
            return s;
    return nullptr;
}

void WaveformListEditor::rebuild()
{
    // The selection survives a rebuild by record pointer: the last selected row's record is
    // selected again if the slot still lists it.
    SampleRecord* remembered = nullptr;
    for (auto& row : items)
        if (row->selected)
            remembered = row->getSample();

    // All old rows are destroyed here.
    items.clear();
    if (slot != nullptr)
    {
        items.reserve ((size_t) slot->samples.size());
        for (auto* sample : slot->samples)
        {
            auto row = std::make_unique<WaveformListItem>();
            row->setup (this, sample, editor, art);
            // A null entry still gets a row, which shows as missing audio, but it is never
            // selected.
            row->applySelection (sample != nullptr && sample == remembered);
            content.addAndMakeVisible (*row);
            items.push_back (std::move (row));
        }
    }
    // The content's position is the scroll offset. layoutRows moves the content to 0,0, so the
    // offset is put back afterwards to keep the view where it was.
    const auto topLeft = content.getPosition();
    layoutRows();
    content.setTopLeftPosition (topLeft);
}

void WaveformListEditor::layoutRows()
{
    // Skipped before the list has a size; resized runs it again later.
    if (getWidth() == 0 || getHeight() == 0)
        return;
    // The rows fill what the scroll bar on the left leaves, so their right ends stay in view.
    const int width = rowWidth();
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->setBounds (0, (int) i * rowHeight, width, rowHeight);
    // The content is at least as tall as the list. In a 200 px list, 3 rows of 25 give 200, while
    // 12 rows give 300 and scroll.
    content.setBounds (0, 0, width, juce::jmax ((int) items.size() * rowHeight, getHeight()));
}

int WaveformListEditor::rowWidth() const
{
    // Clamped at 0 for a list narrower than the scroll bar.
    return juce::jmax (0, getWidth() - viewport.getScrollBarThickness());
}

void WaveformListEditor::select (SampleRecord* sample)
{
    // Selects only the rows that show this record; passing null clears every row.
    for (auto& row : items)
        row->applySelection (row->getSample() == sample);
}

void WaveformListEditor::resetView()
{
    select (nullptr);
    viewport.setViewPosition (0, 0);
}

void WaveformListEditor::paint (juce::Graphics& g)
{
    // The outline turns yellow while audio files hover over the list.
    g.setColour (dragOver ? juce::Colour (0xffffff00u) : gold);
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void WaveformListEditor::resized()
{
    // The viewport is inset 1 px at top and bottom so it does not hide the frame.
    viewport.setBounds (0, 1, getWidth(), getHeight() - 2);
    content.setBounds (0, 0, rowWidth(), juce::jmax ((int) items.size() * rowHeight, getHeight()));
    layoutRows();
}

//==============================================================================
bool WaveformListEditor::itemDragged (WaveformListItem* item, juce::Point<float> p)
{
    // Set on every call, even a refused one, so the timer keeps auto-scrolling. A refused point
    // leaves dragPosition unchanged and clears the drop index.
    dragging = true;
    // A point outside the list's width, a missing slot or a running load refuses the drag.
    if (p.x < 0.0f || p.x >= (float) getWidth() || slot == nullptr || modelLoading (editor))
    {
        dropIndex = -1;
        return false;
    }
    const int n = slot->samples.size();
    const int i = indexOf (item->getSample());
    // The drop boundary comes from y, the row height, the row count and the dragged row's own
    // index.
    dropIndex = SlotEditMaths::dropIndexFor (p.y, rowHeight, n, i);

    for (size_t r = 0; r < items.size(); ++r)
    {
        auto& row = *items[r];
        // The row at the boundary shows a line on its top, unless it is the dragged row itself.
        row.markerAbove = (int) r == dropIndex && &row != item;
        row.markerBelow = false;
    }
    // A boundary just below the dragged row, when that row is not the last one, leaves the row
    // where it is, so that line is hidden.
    if (dropIndex == i + 1 && i != n - 1 && juce::isPositiveAndBelow (dropIndex, (int) items.size()))
        items[(size_t) dropIndex]->markerAbove = false;
    // Boundary n lies below the last row and is drawn on that row's bottom edge.
    if (dropIndex == n && ! items.empty())
        items.back()->markerBelow = true;
    for (auto& row : items)
        row->repaint();

    // p is in content coordinates; it is stored in the list's coordinates for the timer's
    // auto-scroll.
    dragPosition = getLocalPoint (&content, p);
    return true;
}

bool WaveformListEditor::itemReleased (WaveformListItem* item, juce::Point<float> p)
{
    // Cleared first, so the auto-scroll stops even when the release returns early.
    dragging = false;
    // During a load the list's slot is being replaced; the load's end closes the panel.
    const ModelAtRest rest (editor, kit);
    if (! rest)
    {
        dropIndex = -1;
        return false;
    }
    // A release outside the list's width moves nothing; rebuild returns the dragged row from where
    // the mouse left it to its place.
    if (p.x < 0.0f || p.x >= (float) getWidth() || slot == nullptr)
    {
        dropIndex = -1;
        rebuild();
        return false;
    }

    // The boundary comes from the release point itself: a drag that went out sideways and came
    // back left no valid boundary behind.
    const int n = slot->samples.size();
    const int i = indexOf (item->getSample());
    dropIndex = SlotEditMaths::dropIndexFor (p.y, rowHeight, n, i);
    // A negative destination means the drop changes nothing; only the rebuild and the notice
    // follow.
    const int destination = SlotEditMaths::reorderDestination (i, dropIndex, n);
    if (destination >= 0)
    {
        auto* critical = slot->criticalDelegate;
        if (critical != nullptr)
        {
            critical->beginCriticalChange();
            critical->stopVoicesOfSlot (slot->slotIndex);
        }
        slot->samples.move (i, destination);
        if (critical != nullptr)
            critical->endCriticalChange();
    }

    dropIndex = -1;
    // The content's bounds, scroll offset included, are kept across the rebuild so the view does
    // not jump after a reorder.
    const auto bounds = content.getBounds();
    rebuild();
    content.setBounds (bounds);
    if (delegate != nullptr)
        delegate->samplesChanged (slot);
    // Returns false whether or not anything moved; the row does not use the result.
    return false;
}

void WaveformListEditor::removeItem (int64_t sampleId)
{
    // Ignored while a load runs, or once the id is no longer in the slot, for example after a
    // second press on the same close button.
    if (modelLoading (editor) || findSample (sampleId) == nullptr)
        return;

    auto* base = editorBaseOf (editor);
    // Without the question (turned off, or no alert queue), the sample is removed at once.
    if (! askBeforeRemove || base == nullptr || base->getAlerts() == nullptr)
    {
        // Only on the kit the list showed where the click began.
        if (const ModelAtRest rest (editor, gestureKit (editor)); rest)
            performRemove (findSample (sampleId));
        return;
    }

    juce::Component::SafePointer<WaveformListEditor> safeThis (this);
    // The answer arrives later, so the list is held by safe pointer, the sample by id and the kit
    // by stamp. Answer 2 cancels, 1 removes and stops asking from then on, 0 removes, and any
    // other answer does nothing.
    base->getAlerts()->ask ("**Remove sound**", "Are you sure?", removeSoundOptions(),
                            [safeThis, sampleId, kit = kitStamp (editor)] (int answer)
    {
        if (safeThis == nullptr || answer == 2)
            return;
        if (answer == 1)
            safeThis->askBeforeRemove = false;
        if (answer != 0 && answer != 1)
            return;
        // The sound asked about went with a load that replaced the kit since.
        if (const ModelAtRest rest (safeThis->editor, kit, "**Sound not removed**"); rest)
            safeThis->performRemove (safeThis->findSample (sampleId));
    }, 200);
}

// Tells the delegate and stops the preview before the record is freed, then takes it out under the
// bracket, rebuilds and reports the change. A record the slot does not list still gets both
// notices and a rebuild.
void WaveformListEditor::performRemove (SampleRecord* sample)
{
    if (sample == nullptr || slot == nullptr)
        return;
    if (delegate != nullptr)
        delegate->sampleRemoved (sample);
    if (auto* base = editorBaseOf (editor))
        base->stopPreview();

    const int index = indexOf (sample);
    if (index >= 0)
    {
        auto* critical = slot->criticalDelegate;
        if (critical != nullptr)
        {
            critical->beginCriticalChange();
            critical->stopVoicesOfSlot (slot->slotIndex);
        }
        // Taken out inside the bracket, freed after it: the audio thread is kept waiting only for
        // the list change itself.
        std::unique_ptr<SampleRecord> removed (slot->samples.removeAndReturn (index));
        if (critical != nullptr)
            critical->endCriticalChange();
        // The record's own reset runs before the unique_ptr frees it at the end of the scope.
        removed->reset();
    }
    rebuild();
    if (delegate != nullptr)
        delegate->samplesChanged (slot);
}

void WaveformListEditor::itemClicked (SampleRecord* sample, bool wasDragged)
{
    if (sample == nullptr || modelLoading (editor))
        return;
    // A sample with audio is selected and handed on; wasDragged goes to the delegate as its
    // noPreview flag.
    if (sample->hasAudio())
    {
        select (sample);
        if (delegate != nullptr)
            delegate->sampleSelected (sample, wasDragged);
        return;
    }

    // A row whose sample has no audio opens the file chooser to load a replacement into that
    // place.
    auto* base = editorBaseOf (editor);
    auto* chooser = base != nullptr ? base->getFileChooser() : nullptr;
    if (chooser == nullptr)
        return;
    juce::Component::SafePointer<WaveformListEditor> safeThis (this);
    const auto id = sample->id;
    // The chooser offers the listed extensions in both cases, but only the first chosen path is
    // used.
    chooser->chooseFilesToOpen (choosertitles::importFiles, withUpperCasePatterns ("*.wav;*.aif;*.aiff;*.mp3;*.m4a"),
                                [safeThis, id, wasDragged, kit = kitStamp (editor)] (const juce::StringArray& paths)
    {
        if (safeThis == nullptr || paths.isEmpty())
            return;
        // The record it replaces holds no audio, so the store's budget is all there is to ask.
        StoreBudget budget;
        {
            // A load that has begun since replaced the slot the missing sample was in.
            const ModelAtRest rest (safeThis->editor, kit, filesNotImportedTitle);
            if (! rest)
                return;
            if (auto* slot = safeThis->getSlot())
                budget = slot->importBudget();
        }
        // The missing sample is read into a record of its own, with the model free; the audio
        // thread may be looking at the old one until the swap.
        auto fresh = std::make_unique<SampleRecord>();
        int status = 0;
        // The import runs outside any model hold, into the fresh record. On failure the record is
        // reset, an alert is posted and the list is left as it was.
        if (! fresh->importFile (juce::URL (juce::File (paths[0])), status, true, 0, budget))
        {
            fresh->reset();
            alertImportIssue (safeThis->editor);
            return;
        }
        if (safeThis == nullptr)
            return;
        SampleRecord* record = nullptr;
        {
            const ModelAtRest rest (safeThis->editor, kit, filesNotImportedTitle);
            if (! rest)
                return;
            // The swap happens under a second hold, against the same kit stamp as the first.
            record = safeThis->replaceSample (id, std::move (fresh));
        }
        // Shown and previewed once the hold is over: the panel decodes its waveform with the
        // model free.
        if (record != nullptr && safeThis->delegate != nullptr)
            safeThis->delegate->sampleSelected (record, wasDragged);
    });
}

// Puts fresh at the old record's index. The array is told not to delete the old record, so the
// delegate hears of it after the bracket before it is freed. Then rebuilds the rows and selects
// the new record.
SampleRecord* WaveformListEditor::replaceSample (int64_t oldId, std::unique_ptr<SampleRecord> fresh)
{
    auto* old = findSample (oldId);
    if (old == nullptr || slot == nullptr)
        return nullptr;
    const int index = indexOf (old);
    auto* critical = slot->criticalDelegate;
    if (critical != nullptr)
    {
        critical->beginCriticalChange();
        critical->stopVoicesOfSlot (slot->slotIndex);
    }
    auto* record = fresh.release();
    slot->samples.set (index, record, false);
    if (critical != nullptr)
        critical->endCriticalChange();
    if (delegate != nullptr)
        delegate->sampleRemoved (old);
    // The old record's own reset runs first, then its memory is released.
    std::unique_ptr<SampleRecord> gone (old);
    gone->reset();
    gone.reset();

    rebuild();
    select (record);
    return record;
}

//==============================================================================
bool WaveformListEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    auto* base = editorBaseOf (editor);
    // Only file sets that the editor base can import into an existing slot light up the list.
    return base != nullptr && base->canImportFiles (files, importIntoExistingSlot);
}

void WaveformListEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void WaveformListEditor::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void WaveformListEditor::filesDropped (const juce::StringArray& files, int, int)
{
    dragOver = false;
    auto* base = editorBaseOf (editor);
    if (base != nullptr && delegate != nullptr)
    {
        const auto plan = base->planImport (files, importIntoExistingSlot);
        // Only the plan's first group is passed on; an empty plan or an empty first group adds
        // nothing.
        if (! plan.groups.empty() && ! plan.groups.front().empty())
            delegate->filesAdded (std::vector<juce::String> (plan.groups.front().begin(), plan.groups.front().end()));
    }
    repaint();
}

//==============================================================================
void WaveformListEditor::timerCallback()
{
    auto* base = editorBaseOf (editor);
    // Nothing happens while the list is hidden or a load runs.
    if (! isShowing() || base == nullptr || base->isLoading())
        return;
    if (dragging)
    {
        const auto inViewport = viewport.getLocalPoint (this, dragPosition).toInt();
        // Scrolls when the drag point is within 2 px of an edge, by up to 15 px per tick.
        viewport.autoScroll (inViewport.x, inViewport.y, 2, 15);
    }
    pollPlayedSamples();
}

void WaveformListEditor::pollPlayedSamples()
{
    auto* base = editorBaseOf (editor);
    if (base == nullptr)
        return;
    int count = 0;
    const auto* played = base->getPlayedSamples (count);
    if (count <= 0 || played == nullptr)
        return;
    int64_t ids[128];
    // At most 128 ids are copied out before the shared list is cleared, so any ids past 128 in one
    // poll light nothing.
    const int n = juce::jmin (count, 128);
    for (int i = 0; i < n; ++i)
        ids[i] = played[i].load (std::memory_order_relaxed);
    base->clearPlayedSamples();

    for (auto& row : items)
    {
        auto* sample = row->getSample();
        if (sample == nullptr)
            continue;
        // A row flashes once per poll, however many times its id appears.
        for (int i = 0; i < n; ++i)
            if (ids[i] == sample->id)
            {
                row->flash();
                break;
            }
    }
}
