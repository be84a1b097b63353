#pragma once

#include "editor/triggers/RangeSettingsView.h"
#include "editor/triggers/RouterGestures.h"
#include "editor/window/SamplerWidgets.h"

#include <array>
#include <functional>

class MixerEngine;
class VQWaveformManager;

// The 128-key trigger keyboard under the slot strip: every trigger is a dot in its slot's colour
// on the key of its low note. A click opens the trigger's settings (a second click closes them),
// a drag moves, swaps or (with Alt) copies a trigger, the right button opens a menu (New, Paste /
// Copy, Clear), dropped audio files become a slot with a trigger on the key, and played notes
// light up. Message thread only.
class MIDIRouterView : public juce::Component,
                       public RangeSettingsView::Delegate,
                       public VQList::Delegate,
                       public juce::FileDragAndDropTarget
{
public:
    // The picture of a trigger being dragged; never takes the mouse.
    class Dragged : public juce::Component
    {
    public:
        Dragged() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics& g) override;
        juce::Image image;
    };

    MIDIRouterView();
    ~MIDIRouterView() override;

    // slotManager, mixerEngine and effects serve the settings panel's compact slot card.
    void setModel (TriggerMap* triggers, VQWaveformManager* slots, SlotCard::ManagerDelegate* slotManager,
                   MixerEngine* mixerEngine, EffectDelegate* effects, juce::Component* editorComponent);
    // Every editor tick: glow and blink advance; with the panel showing, it follows played notes
    // when followMidi is set or Shift is held.
    void tick (const float* channelPeaks, int numChannels, bool followMidi);
    // The key under a point of the router, or -1; keys scrolled out of the viewport are not hit.
    int noteAt (float x, float y) const;
    juce::Point<float> getNoteCentre (int note) const { return routerkeys::noteCentre (note); }
    void closeTriggerSettings();
    // Shows the panel on the trigger with this id (the editor's card drop, a new trigger).
    void openTriggerSettings (int triggerId);
    // After the trigger list changed under the panel: the shown trigger again, or the panel
    // closed when it is gone.
    void reselectShownTrigger();
    // The editor's writes of highlightSlot and cardDragNote; each repaints only the keys it changes.
    void setHighlightSlot (int slot);
    void setCardDragNote (int note);
    // Something was dropped at this point of the router (a slot card): the key's tip stays away
    // until the pointer is over another key.
    void droppedAt (juce::Point<float> point);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;

    void triggerSettingsChanged() override { repaint(); }
    void listItemSelected (VQList*, VQListItem* item) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // How "Clear" empties a slot when asked to; the editor gives the slot strip's way. Without
    // it the slot is emptied in the model directly.
    std::function<void (int slot)> clearSlot;

    juce::Image keyboardImage;
    std::array<juce::Image, 11> octaveImages;
    juce::Image warningDarkImage, warningGoldImage, lightupImage;
    std::array<float, 128> noteGlow {};
    float blinkPhase = 1.0f;
    int pressedNote = -1;
    uint32_t pressedKit = 0;        // the kit the press began on
    bool dragMoved = false;
    int dragSourceNote = -1, dragTargetNote = -1;
    bool fileDragActive = false;
    int cardDragNote = -1;
    int fileDropNote = -1;
    RangeSettingsView settings;
    int highlightSlot = -1;
    int selectedTriggerId = -1;
    int menuNote = -1;
    int hoverNote = -1;
    SlotCard::ManagerDelegate* slotCardManager = nullptr;
    TriggerMap* triggerMap = nullptr;
    VQWaveformManager* waveformManager = nullptr;
    juce::Component* editor = nullptr;
    OutputsListView menu;
    Dragged dragImage;
    juce::Point<float> dragImageOffset;
    bool dragImageShown = false;

private:
    // What one key shows: its light, the dot of the trigger whose low key it is, and the yellow
    // marks of a drop. The tick repaints a key only when this changes.
    struct KeyLook
    {
        juce::uint8 glow = 0;               // the light's opacity
        bool hasTrigger = false;
        int slot = -1;
        bool empty = false, dragged = false, selected = false;
        bool highlighted = false;           // the dot's inner ring blinks white
        juce::uint8 highlightAlpha = 0;
        bool dropRing = false, dropFill = false;

        bool operator== (const KeyLook& other) const;
        bool operator!= (const KeyLook& other) const { return ! (*this == other); }
    };
    using KeyLooks = std::array<KeyLook, 128>;

    // What the keys show of the model: the trigger whose low key each is, and the trigger whose
    // range covers it. Read at rest (a load on the host's thread writes the trigger list and the
    // note table); a paint or a gesture's feedback that finds a load running shows what was
    // read last.
    struct ShownKey
    {
        int lowId = -1, lowSlot = -1;
        bool lowEmpty = false;
        int coverId = -1, coverSlot = -1, coverLow = -1;
    };
    // Reads shownKeys anew when the model is at rest; leaves it as it was while a load runs.
    void readShownKeys();
    KeyLooks keyLooks();
    // Repaints the keys whose look differs from before.
    void repaintChangedKeys (const KeyLooks& before);
    void paintTrigger (juce::Graphics& g, int note, const KeyLook& look, bool atUnitScale);
    // A played key inside its ring, at the light's strength.
    void paintKeyFlash (juce::Graphics& g, int note, const KeyLook& look, float strength, juce::Colour colour,
                        float scale, bool atUnitScale);
    void hideTooltip();
    // A press, a drop, a scroll or a view opening: the tip goes, and stays away from the key under
    // the pointer until the pointer is over another key. JUCE sends a mouse move at the same place
    // when a view appears or goes; it must not bring the tip back.
    void endTooltip();
    void notePointer (juce::Point<float> point);

    bool slotHasSamples (int slot) const;
    TriggerRecord* findTrigger (int id) const;
    void showTrigger (TriggerRecord* t);
    void openMenu (int note, juce::Point<int> editorPoint);
    void clearTriggerOnMenuNote (uint32_t kit);
    // Empties the slot (none for -1), then removes the trigger on menuNote.
    void removeSlotThenTrigger (int slot, uint32_t kit);
    void removeMenuNoteTrigger (uint32_t kit);
    // The files become a new slot with a trigger on `note`, in the kit `kit` (its kitStamp) was
    // taken on; the trigger replacedTriggerId (-1: none) goes only once that slot holds samples.
    void importOnto (const juce::StringArray& files, int note, uint32_t kit, int replacedTriggerId = -1);
    // Files dropped on key `note`: a new slot on a free key, the question about the key's trigger
    // on a used one.
    void dropFilesOn (const juce::StringArray& files, int note);

    // A used slot's trigger as it usually looks (fill, black rim, key ring), drawn once at
    // twice its size: most of the router's painting is these.
    const juce::Image& triggerDot (int slot, bool at1x);
    std::array<juce::Image, 15> triggerDots, triggerDotsAt1x;
    juce::Image keyboardImageAt1x, lightupImageAt1x;

    // The looks left by the last tick.
    KeyLooks tickedLooks;
    std::array<ShownKey, 128> shownKeys {};
    juce::Point<float> pressPoint;
    // The last pointer position seen, in the parent's coordinates so that it survives a scroll.
    juce::Point<float> pointerInParent;
    bool pointerKnown = false;
    // The key whose tip stays away, -1 for none.
    int quietNote = -1;
    bool pressedWithMenuButton = false;
    juce::Font menuFont;

    JUCE_DECLARE_NON_COPYABLE (MIDIRouterView)
};

// The editor's horizontal scroller around the router.
class ScrolledMIDIRouterView : public juce::Viewport
{
};
