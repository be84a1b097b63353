#pragma once

#include "dsp/MixerEngine.h"
#include "editor/window/SamplerWidgets.h"
#include "editor/slotedit/ChokeEditor.h"
#include "editor/strip/SlotCard.h"
#include "editor/browser/SlotFileBrowser.h"
#include "editor/slotedit/SlotFileSettingsView.h"
#include "editor/strip/SlotStripMaths.h"
#include "processor/TriggerMap.h"
#include "processor/VQWaveformManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

class SlotManager;

// The scrolling area in the middle of the editor that shows the slot cards. It takes audio and
// slot files dropped from the desktop and imports them into new slots, and while the wheel
// scrolls it keeps clicks away from the cards, so a card under a moving pointer is not pressed by
// accident. Message thread only.
class ScrolledSlotManager : public juce::Viewport,
                            public juce::FileDragAndDropTarget,
                            private juce::Timer
{
public:
    // Implemented by the editor.
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        // The set of used slots changed; the strip refreshes and scrolls to the bottom.
        virtual void slotsChanged (const std::vector<int>& slots) = 0;
        // The listed slots were just filled by an import into the kit `kit` was taken on; each gets
        // a trigger, unless a load has replaced that kit since.
        virtual void slotsCreated (const std::vector<int>& slots, uint32_t kit) = 0;
    };

    // The frame shown over the strip while files are dragged over it.
    class DropOverlay : public juce::Component
    {
    public:
        DropOverlay() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics& g) override;
    };

    ScrolledSlotManager();
    ~ScrolledSlotManager() override;

    // The editor's part of building the strip: the viewed manager (which the editor owns and
    // destroys first), the editor and its delegate.
    void setup (SlotManager* manager, juce::Component* editorComponent, Delegate* stripDelegate);

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The answer to the import question: 0 automatic, 1 one slot per file, 2 all in one slot,
    // 3 cancel.
    void importChoiceMade (const juce::StringArray& files, int option);

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void timerCallback() override;

    bool isOverlayShown() const { return overlay.getParentComponent() == this; }
    bool isBlockingClicks() const noexcept { return wheelTimerRunning; }
    const DropOverlay& getOverlay() const noexcept { return overlay; }

    // The clock the wheel blocking reads, in milliseconds; tests step it themselves.
    std::function<juce::int64()> now = [] { return juce::Time::currentTimeMillis(); };

private:
    // Through the editor's afterLoad, which hands over to importNow.
    void importFiles (const juce::StringArray& files, int mode);
    void importNow (const juce::StringArray& files, int mode);
    void hideOverlay();
    void setChildrenClickable (bool clickable);

    DropOverlay overlay;
    SamplerScrollerLookAndFeel scrollerLookAndFeel;
    juce::int64 lastWheelTime = 0;
    bool wheelTimerRunning = false;
    SlotManager* slotManager = nullptr;
    juce::Component* editor = nullptr;
    Delegate* delegate = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScrolledSlotManager)
};

// A place for one more slot: a click opens the slot file browser for a new slot.
class EmptySlot : public juce::Component
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void emptySlotClicked (EmptySlot* placeholder) = 0;
    };

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    Delegate* delegate = nullptr;
    bool pressed = false;
    juce::Image image;
};

// The content of the strip: the cards of the used slots in the user's slot order, then
// placeholders. The cards belong to the mixer view; the manager only shows, places and
// retitles them, and answers their requests that concern the slot as a whole (clear, remove,
// reorder). Message thread only.
class SlotManager : public juce::Component,
                    public SlotCard::ManagerDelegate,
                    public EmptySlot::Delegate,
                    public SlotFileSettingsView::Delegate,
                    public VQPopupView::Delegate,
                    public ChokeEditor::Delegate,
                    public SlotFileBrowser::Delegate
{
public:
    // Implemented by the editor.
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        // The card of slot 0..14.
        virtual SlotCard* getSlotCard (int slot) = 0;
        virtual void repaintRouter() = 0;
        virtual void openNewSlotBrowser() = 0;
    };

    SlotManager() = default;
    ~SlotManager() override;

    // Once, after the cards exist: none of the pointers is owned.
    void setModel (VQWaveformManager* slotStore, Delegate* managerDelegate, juce::Component* editorComponent,
                   TriggerMap* triggerMap, MixerEngine* mixerEngine);

    // Shows the cards of the slots in the slot order (retitled) and resets any slot whose samples
    // are all gone.
    void refresh (bool scrollToTop, bool scrollToBottom, bool applyBounds);
    void layoutCards (bool resize, bool scrollToTop, bool scrollToBottom, bool applyBounds);

    // A card's title is dragged (point in this manager's coordinates) or released.
    void cardDragged (int slot, juce::Point<int> point);
    void endCardDrag (int slot);

    void clearSlot (int slot);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // SlotCard::ManagerDelegate
    bool openSlotBrowser (int slot) override;
    void openSlotEdit (int slot) override;
    void openChokeEditor (int slot) override;
    void removeSlot (int slot, bool withTriggers, uint32_t kit) override;
    void highlightSlotInRouter (bool on, int slot) override;

    // SlotFileSettingsView::Delegate: the slot edit panel renames its slot, asks to save it or
    // to close.
    void slotRenamed (int slot, juce::String name) override;
    void saveSlotRequested (int slot) override;
    void closeRequested() override;

    // VQPopupView::Delegate: the slot edit popup closed.
    void popupClosed (VQPopupView* popup) override;

    // ChokeEditor::Delegate
    void chokeEditorClosed() override;

    // The slot edit panel and the choke editor with their popups, for the editor and tests.
    SlotFileSettingsView& getSlotEditView() noexcept { return slotEditView; }
    VQPopupView& getEditPopup() noexcept { return editPopup; }
    ChokeEditor& getChokeEditor() noexcept { return chokeEditor; }
    VQPopupView& getChokePopup() noexcept { return chokePopup; }

    // Hides both browsers: a state load replaced the slot they were opened for.
    void closeBrowsers();

    // SlotFileBrowser::Delegate of both browsers: each acts on the slot the last request named,
    // and only while the kit they were opened on is loaded; otherwise the user is told.
    void slotFileChosen (const juce::String& path, int pathKind) override;
    void importRequested() override;
    void exportRequested (const juce::String& path) override;
    void deleteRequested (const juce::File& file) override;
    void browserTabChanged (int tab) override;

    // EmptySlot::Delegate
    void emptySlotClicked (EmptySlot*) override;

    // For the editor and tests.
    int getDropTargetPosition() const noexcept { return dropTargetPosition; }
    bool isDropBefore() const noexcept { return dropBefore; }
    EmptySlot& getPlaceholder (int i) { return placeholders[(size_t) i]; }
    SlotCard* getCard (int slot) const { return juce::isPositiveAndBelow (slot, slotstrip::maxCards) ? cards[(size_t) slot] : nullptr; }
    SlotFileBrowser* getOpenBrowser() const noexcept { return openBrowser.get(); }
    SlotFileBrowser* getSaveBrowser() const noexcept { return saveBrowser.get(); }
    int getSelectedSlot() const noexcept { return selectedSlot; }

private:
    // The order positions that show a card: entries of the slot order that name a card.
    std::vector<int> currentOrder() const;
    // The slot order as the last refresh found it. Layout, paint and a drag's feedback read only
    // this: while a load runs the store's order is being rebuilt on the loader's thread.
    std::vector<int> shownOrder;
    std::vector<juce::Rectangle<int>> currentCardBounds (const std::vector<int>& order) const;
    // When a load has replaced the kit the browsers were opened on: closes them, tells the user
    // that `title`'s action was not done, and says true.
    bool browsedKitReplaced (const juce::String& title);
    // A slot file picked, or imported, into the selected slot; a load that replaced the kit is
    // told under `notLoadedTitle`, the title of the route that picked it.
    void pickIntoSelectedSlot (const juce::String& path, int pathKind, const juce::String& notLoadedTitle);

    int dragSourcePosition = -1, dropTargetPosition = -1;
    uint32_t cardsKit = 0;          // the kit the cards were laid out for (see refresh)
    bool dropBefore = false;
    juce::Point<int> lastDragPoint;
    int selectedSlot = -1;
    uint32_t browsedKit = 0;   // the kit stamp of the browsers' slot
    std::array<EmptySlot, slotstrip::numPlaceholders> placeholders;
    std::array<SlotCard*, slotstrip::maxCards> cards {};
    VQPopupView chokePopup;
    ChokeEditor chokeEditor;
    VQPopupView editPopup;
    SlotFileSettingsView slotEditView;

    juce::Component* editor = nullptr;
    TriggerMap* triggers = nullptr;
    MixerEngine* mixer = nullptr;
    VQWaveformManager* slots = nullptr;
    Delegate* delegate = nullptr;
    // Loading into and saving the selected slot; built by setModel, attached to the editor.
    std::unique_ptr<SlotFileBrowser> openBrowser, saveBrowser;

    JUCE_DECLARE_NON_COPYABLE (SlotManager)
};
