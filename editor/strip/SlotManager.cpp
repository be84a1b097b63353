#include "editor/strip/SlotManager.h"

#include "editor/window/EditorBase.h"
#include "editor/window/EditorShared.h"
#include "editor/slotedit/SlotEditMaths.h"
#include "editor/strip/SlotModelEdits.h"
#include "toolkit/AssetArchive.h"
#include "toolkit/VQAlertQueue.h"

namespace
{
constexpr int wheelTimerMs = 33;
constexpr int wheelQuietMs = 400;
constexpr int importQuestionWidth = 220;

void alertForStatus (VQAlertQueue& alerts, int status)
{
    if (status == importNoFreeSlot)
        alerts.alert ("**No slots available**", "Maximum numbers of slots reached.");
    else if (status == importSomeFilesFailed)
        alerts.alert ("**Import file issue**", "One or several audio files could not be loaded.");
}
}

//==============================================================================
void ScrolledSlotManager::DropOverlay::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colour (0x1affffffu));
    g.fillRoundedRectangle (area, 2.0f);
    g.setColour (juce::Colours::white);
    g.drawRoundedRectangle (area, 2.0f, 2.0f);
}

ScrolledSlotManager::ScrolledSlotManager()
{
    setScrollBarsShown (true, false);
    setScrollBarThickness (14);
    getVerticalScrollBar().setAutoHide (false);
    setLookAndFeel (&scrollerLookAndFeel);
}

ScrolledSlotManager::~ScrolledSlotManager()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void ScrolledSlotManager::setup (SlotManager* manager, juce::Component* editorComponent, Delegate* stripDelegate)
{
    slotManager = manager;
    editor = editorComponent;
    delegate = stripDelegate;
    // The editor destroys the manager before the strip, so the viewport never deletes it.
    setViewedComponent (manager, false);
}

bool ScrolledSlotManager::isInterestedInFileDrag (const juce::StringArray& files)
{
    auto* base = editorBaseOf (editor);
    return base != nullptr && base->canImportFiles (files, importAutomatic);
}

void ScrolledSlotManager::fileDragEnter (const juce::StringArray&, int, int)
{
    overlay.setBounds (5, 0, getWidth() - 24, getHeight());
    addAndMakeVisible (overlay);
    repaint();
}

void ScrolledSlotManager::fileDragExit (const juce::StringArray&)
{
    hideOverlay();
}

void ScrolledSlotManager::filesDropped (const juce::StringArray& files, int, int)
{
    auto* base = editorBaseOf (editor);
    if (base == nullptr)
    {
        hideOverlay();
        return;
    }

    if (files.size() == 1 || base->isAltDown())
    {
        importFiles (files, importAutomatic);
        return;
    }

    // The overlay stays until the answer, so it is plain which drop the question is about. The
    // files are for new slots, which a load does not take away: the question outlasts a load,
    // and its answer waits for the load's end.
    juce::Component::SafePointer<ScrolledSlotManager> safe (this);
    base->getAlerts()->ask ("**Import**", "How would you like to\nimport the files dropped?", importQuestionOptions(),
                            [safe, files] (int option)
                            {
                                if (auto* strip = safe.getComponent())
                                    strip->importChoiceMade (files, option);
                            },
                            importQuestionWidth, true);
}

void ScrolledSlotManager::importChoiceMade (const juce::StringArray& files, int option)
{
    static constexpr int modes[] = { importAutomatic, importSlotPerFile, importOneNewSlot };
    if (! juce::isPositiveAndBelow (option, (int) std::size (modes)))
    {
        hideOverlay();
        return;
    }
    importFiles (files, modes[option]);
}

void ScrolledSlotManager::importFiles (const juce::StringArray& files, int mode)
{
    auto* base = editorBaseOf (editor);
    hideOverlay();
    if (base == nullptr)
        return;

    // The files go into new slots: a drop, or the answer about one, that comes while a load
    // runs waits for its end and fills free slots of the loaded kit.
    juce::Component::SafePointer<ScrolledSlotManager> safe (this);
    base->afterLoad ([safe, files, mode]
                     {
                         if (auto* strip = safe.getComponent())
                             strip->importNow (files, mode);
                     });
}

void ScrolledSlotManager::importNow (const juce::StringArray& files, int mode)
{
    auto* base = editorBaseOf (editor);
    if (base == nullptr)
        return;

    int status = importOk;
    const auto kit = kitStamp (editor);
    const auto created = base->performImport (base->planImport (files, mode), status, kit);
    // A load met the import: the files wait for its end, as a drop during a load does.
    if (status == importKitReplaced)
    {
        importFiles (files, mode);
        return;
    }
    // The queue shows an alert only once the question before it has closed.
    alertForStatus (*base->getAlerts(), status);

    // A load that came after the import took its slots with the kit: the loaded one gets no
    // triggers for them.
    const ModelAtRest rest (editor, kit);
    if (rest && delegate != nullptr)
    {
        delegate->slotsChanged (created);
        delegate->slotsCreated (created, kit);
    }
}

void ScrolledSlotManager::hideOverlay()
{
    removeChildComponent (&overlay);
    repaint();
}

void ScrolledSlotManager::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::Viewport::mouseWheelMove (e, wheel);

    setChildrenClickable (false);
    lastWheelTime = now();
    if (! wheelTimerRunning)
    {
        startTimer (wheelTimerMs);
        wheelTimerRunning = true;
    }
}

void ScrolledSlotManager::timerCallback()
{
    if (now() - lastWheelTime <= wheelQuietMs)
        return;
    stopTimer();
    setChildrenClickable (true);
    wheelTimerRunning = false;
}

void ScrolledSlotManager::setChildrenClickable (bool clickable)
{
    if (slotManager == nullptr)
        return;
    for (auto* child : slotManager->getChildren())
        child->setInterceptsMouseClicks (clickable, clickable);
}

//==============================================================================
void EmptySlot::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void EmptySlot::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    const auto p = e.getPosition();
    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight() && delegate != nullptr)
        delegate->emptySlotClicked (this);
    repaint();
}

void EmptySlot::paint (juce::Graphics& g)
{
    g.setOpacity (pressed ? 0.5f : 1.0f);
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
SlotManager::~SlotManager()
{
    // The cards belong to the mixer view and may outlive this manager.
    for (auto* card : cards)
        if (card != nullptr && card->getParentComponent() == this)
            removeChildComponent (card);
}

void SlotManager::setModel (VQWaveformManager* slotStore, Delegate* managerDelegate, juce::Component* editorComponent,
                            TriggerMap* triggerMap, MixerEngine* mixerEngine)
{
    const auto placeholderImage = assetsOf (editorComponent) != nullptr
                                      ? loadArchiveImage (*assetsOf (editorComponent), "Mainview/m_bg_emptyslot.png")
                                      : juce::Image();
    for (auto& placeholder : placeholders)
    {
        placeholder.image = placeholderImage;
        placeholder.delegate = this;
        addAndMakeVisible (placeholder);
    }

    if (editorComponent != nullptr)
    {
        openBrowser = std::make_unique<SlotFileBrowser> (assetsOf (editorComponent));
        saveBrowser = std::make_unique<SlotFileBrowser> (assetsOf (editorComponent));
        for (auto* browser : { openBrowser.get(), saveBrowser.get() })
            browser->attach (editorComponent, {}, nullptr, juce::Colour (0x7f000000u), juce::Colour (0xff202020u));
        openBrowser->setup (this, false);
        saveBrowser->setup (this, true);
    }

    slots = slotStore;
    delegate = managerDelegate;
    editor = editorComponent;
    triggers = triggerMap;
    mixer = mixerEngine;

    for (int slot = 0; slot < slotstrip::maxCards; ++slot)
    {
        cards[(size_t) slot] = delegate != nullptr ? delegate->getSlotCard (slot) : nullptr;
        if (auto* card = cards[(size_t) slot])
            card->managerDelegate = this;
    }

    refresh (true, false, true);

    // Both panels draw their own art over the whole popup, corners included: the popups
    // themselves stay clear.
    chokeEditor.setModel (slots, editor, this);
    chokePopup.attach (editor, {}, nullptr, juce::Colour (0x7f000000u), juce::Colours::transparentBlack);
    chokeEditor.setVisible (true);
    chokePopup.addAndMakeVisible (chokeEditor);

    slotEditView.setModel (slots, this, editor);
    editPopup.attach (editor, {}, this, juce::Colour (0x7f000000u), juce::Colours::transparentBlack);
    slotEditView.setVisible (true);
    editPopup.addAndMakeVisible (slotEditView);
}

std::vector<int> SlotManager::currentOrder() const
{
    std::vector<int> order;
    if (slots != nullptr)
        for (const auto slot : slots->slotOrder)
            order.push_back (slot);
    return order;
}

std::vector<juce::Rectangle<int>> SlotManager::currentCardBounds (const std::vector<int>& order) const
{
    std::vector<juce::Rectangle<int>> bounds;
    for (const auto slot : order)
        bounds.push_back (getCard (slot) != nullptr ? getCard (slot)->getBounds() : juce::Rectangle<int>());
    return bounds;
}

void SlotManager::refresh (bool scrollToTop, bool scrollToBottom, bool applyBounds)
{
    // A load's end refreshes the strip on the kit it loaded; meanwhile the slots are being rebuilt,
    // and until the editor has heard of that end the cards stay on the kit they show.
    if (getParentComponent() == nullptr || slots == nullptr)
        return;
    const auto kit = kitStamp (editor);
    const ModelAtRest rest (editor, kit);
    if (! rest)
        return;
    // The cards were laid out for this kit, or for the one a load replaced: that one's empty
    // slots are none of the loaded kit's business, which is shown as it came.
    const bool sameKit = cardsKit == kit;
    cardsKit = kit;

    for (int slot = 0; slot < slotstrip::maxCards; ++slot)
    {
        auto* card = cards[(size_t) slot];
        if (card == nullptr || card->getParentComponent() != this)
            continue;
        // A slot whose samples were all removed elsewhere goes back to its initial state.
        if (auto* record = slots->getSlot (slot); sameKit && record != nullptr && ! record->hasSamples())
            clearSlot (slot);
        removeChildComponent (card);
    }

    shownOrder = currentOrder();
    for (const auto slot : shownOrder)
    {
        auto* card = getCard (slot);
        auto* record = slots->getSlot (slot);
        if (card == nullptr || record == nullptr)
            continue;
        card->setTitle (record->name);
        addAndMakeVisible (card);
    }

    layoutCards (true, scrollToTop, scrollToBottom, applyBounds);
}

void SlotManager::layoutCards (bool resize, bool scrollToTop, bool scrollToBottom, bool applyBounds)
{
    const auto& order = shownOrder;
    const auto grid = slotstrip::layoutGrid ((int) order.size());

    if ((resize || scrollToBottom) && getParentComponent() != nullptr && applyBounds)
    {
        const int y = slotstrip::scrolledTop (getY(), grid.contentHeight, scrollToTop, scrollToBottom);
        setBounds (0, y, getParentWidth(), grid.contentHeight);
    }

    if (getWidth() < 5)
        return;

    for (size_t i = 0; i < order.size() && i < grid.cards.size(); ++i)
    {
        if (auto* card = getCard (order[i]))
        {
            card->setBounds ({ grid.cards[i].x, grid.cards[i].y, slotstrip::cardWidth, slotstrip::cardHeight });
            card->resized();
        }
    }

    for (size_t p = 0; p < placeholders.size(); ++p)
    {
        auto& placeholder = placeholders[p];
        placeholder.setVisible (grid.placeholderShown[p]);
        if (grid.placeholderShown[p])
            placeholder.setBounds (grid.placeholders[p].x, grid.placeholders[p].y, slotstrip::cardWidth, slotstrip::cardHeight);
    }
}

void SlotManager::cardDragged (int slot, juce::Point<int> point)
{
    const auto drop = slotstrip::findDropTarget (shownOrder, currentCardBounds (shownOrder), slot, point);
    lastDragPoint = point;
    dragSourcePosition = drop.source;
    dropTargetPosition = drop.target;
    dropBefore = drop.before;

    if (auto* card = getCard (slot))
        card->setAlpha (dropTargetPosition >= 0 ? 0.5f : 1.0f);
    repaint();
}

void SlotManager::endCardDrag (int slot)
{
    if (auto* card = getCard (slot))
        card->setAlpha (1.0f);

    // The drag ends on the kit it began on, or nowhere.
    const ModelAtRest rest (editor, gestureKit (editor));
    if (dropTargetPosition >= 0 && slots != nullptr && rest)
    {
        // The order may have been replaced since the last move (a host can load a state mid-drag):
        // the target is found again on the order and cards as they are now.
        const auto order = currentOrder();
        const auto drop = slotstrip::findDropTarget (order, currentCardBounds (order), slot, lastDragPoint);
        const auto reordered = slotstrip::reorderedSlots (order, slot, drop.source, drop.target, drop.before);
        if (reordered != order)
        {
            slots->slotOrder.clearQuick();
            for (const auto s : reordered)
                slots->slotOrder.add (s);
            shownOrder = reordered;
            layoutCards (false, false, false, true);
        }
    }
    dropTargetPosition = -1;
    dragSourcePosition = -1;
    repaint();
}

void SlotManager::clearSlot (int slot)
{
    if (slots != nullptr)
        slotedits::clearSlot (*slots, mixer, slot);
}

void SlotManager::paint (juce::Graphics& g)
{
    if (! juce::isPositiveAndBelow (dropTargetPosition, (int) shownOrder.size()))
        return;
    auto* card = getCard (shownOrder[(size_t) dropTargetPosition]);
    if (card == nullptr)
        return;

    const auto b = card->getBounds();
    const int x = dropBefore ? b.getX() - 4 : b.getRight() + 2;
    g.setColour (juce::Colour (0xffffff00u));
    g.fillRect (x, b.getY() + 10, 2, b.getHeight() - 20);
}

void SlotManager::resized()
{
    if (getParentComponent() == nullptr)
        return;
    slotEditView.setBounds (0, 0, 920, 330);
    if (editor != nullptr)
        editPopup.setBounds (editor->getWidth() / 2 - 460, editor->getHeight() / 2 - 165, 920, 330);
    layoutCards (false, false, false, true);
}

//==============================================================================

void SlotManager::openSlotEdit (int slot)
{
    if (modelLoading (editor))
        return;
    auto* assets = assetsOf (editor);
    const auto dot = assets != nullptr ? loadArchiveImage (*assets, slotColourImageName (slot).toRawUTF8()) : juce::Image();
    const ModelAtRest rest (editor, gestureKit (editor));
    if (! rest)
        return;
    slotEditView.sampleList.resetView();
    auto* base = editorBaseOf (editor);
    if (base != nullptr)
        base->stopPreview();
    slotEditView.showSlot (slot, dot);
    if (base != nullptr)
        base->clearPlayedSamples();
    editPopup.show();
}

void SlotManager::openChokeEditor (int slot)
{
    const ModelAtRest rest (editor, gestureKit (editor));
    if (! rest)
        return;
    const int n = slots != nullptr ? slots->slotOrder.size() : 0;
    const int width = SlotEditMaths::chokePanelWidth (n);
    chokeEditor.setBounds (0, 0, width, 290);
    if (editor != nullptr)
        chokePopup.setBounds (editor->getWidth() / 2 - width / 2, editor->getHeight() / 2 - 145, width, 290);
    chokeEditor.chokingSlot = slot;
    chokeEditor.refresh();
    chokePopup.show();
}

void SlotManager::slotRenamed (int slot, juce::String name)
{
    if (auto* card = getCard (slot))
        card->setTitle (name);
}

void SlotManager::closeRequested() { editPopup.hide(); }

void SlotManager::popupClosed (VQPopupView* popup)
{
    if (popup != &editPopup)
        return;
    auto* base = editorBaseOf (editor);
    if (base != nullptr)
        base->stopPreview();
    // Closed by the start of a load, the model is being replaced, and closed by the news of a
    // load's end, it is another kit: leave it alone.
    if (const ModelAtRest rest (editor, slotEditView.getShownKit()); rest)
    {
        if (triggers != nullptr)
            triggers->unassignEmptySlotTriggers();
        refresh (false, false, true);
    }
    slotEditView.releaseSlot();
}

void SlotManager::chokeEditorClosed() { chokePopup.hide(); }

// openSlotBrowser, saveSlotRequested and the slot file browsers' delegate: SlotFileOperations.cpp.

void SlotManager::removeSlot (int slot, bool withTriggers, uint32_t kit)
{
    // Also an answer to the question about the slot's triggers, which may come during a load.
    const ModelAtRest rest (editor, kit);
    if (! rest)
        return;
    clearSlot (slot);
    if (triggers != nullptr)
    {
        if (withTriggers)
            slotedits::removeSlotTriggers (*triggers, slot);
        else
            triggers->unassignEmptySlotTriggers();
    }
    if (delegate != nullptr)
        delegate->repaintRouter();
    refresh (false, false, true);
}

void SlotManager::highlightSlotInRouter (bool on, int slot)
{
    if (auto* base = editorBaseOf (editor))
        base->setRouterHighlightSlot (on ? slot : -1);
}

void SlotManager::emptySlotClicked (EmptySlot*)
{
    if (delegate != nullptr)
        delegate->openNewSlotBrowser();
}
