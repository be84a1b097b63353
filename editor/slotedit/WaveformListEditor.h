#pragma once

#include "toolkit/VQButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

class SampleRecord;
class SlotRecord;

// The art every row of a sample list draws, decoded once per list: a rebuild makes a row per
// sample and must not decode the same PNGs again for each.
struct WaveformRowArt
{
    juce::Image closeImageA, closeImageB, warningImage;
    juce::Font font;
};

// One sample of the slot's sample list: play light, name, warning icon for a sample whose audio
// is missing, remove button. Dragging it reorders the list. Message thread only.
class WaveformListItem : public juce::Component,
                         private juce::Timer
{
public:
    // The list. Positions are in the coordinates of the rows' parent.
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual bool itemDragged (WaveformListItem* item, juce::Point<float> position) = 0;
        virtual bool itemReleased (WaveformListItem* item, juce::Point<float> position) = 0;
        // By id: the request arrives asynchronously, when the record may be long gone.
        virtual void removeItem (int64_t sampleId) = 0;
        virtual void itemClicked (SampleRecord* sample, bool wasDragged) = 0;
    };

    void setup (Delegate* delegate, SampleRecord* sample, juce::Component* editor, const WaveformRowArt& art);
    void applySelection (bool isSelected);

    // Lights the play light at full strength; it fades over 20 ticks of 16 ms.
    void flash();
    void timerCallback() override;
    using juce::Timer::isTimerRunning;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    SampleRecord* getSample() const noexcept { return sample; }
    juce::String getRowText() const;

    float flashLevel = 0.0f;
    VQButton closeButton;
    bool dragging = false;
    juce::Point<float> lastPosition;
    int grabOffset = 0;
    bool markerAbove = false, markerBelow = false;
    bool selected = false;

private:
    juce::Component* editor = nullptr;
    const WaveformRowArt* art = nullptr;
    SampleRecord* sample = nullptr;
    Delegate* delegate = nullptr;
};

// The list's scrolling viewport with the gold scroll bar.
class ScrollableWaveformListEditor : public juce::Viewport
{
public:
    class LAF : public juce::LookAndFeel_V4
    {
    public:
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                            int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    };

    ~ScrollableWaveformListEditor() override;

    LAF laf;
};

// The slot's sample list (its round-robin order): selection, reordering by dragging, removal
// with a question, reloading of a sample whose audio is missing, dropping of audio files, and a
// light on each row when the audio thread plays its sample.
//
// Every change of the slot's sample list is made inside the slot's critical bracket with the
// slot's voices stopped. Message thread only.
class WaveformListEditor : public juce::Component,
                           public WaveformListItem::Delegate,
                           public juce::FileDragAndDropTarget,
                           private juce::Timer
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void sampleSelected (SampleRecord* sample, bool noPreview) = 0;
        virtual void filesAdded (std::vector<juce::String> paths) = 0;
        virtual void samplesChanged (SlotRecord* slot) = 0;
        virtual void sampleRemoved (SampleRecord* sample) = 0;
    };

    WaveformListEditor();
    ~WaveformListEditor() override;

    void setModel (juce::Component* editor, Delegate* delegate, SlotRecord* slot);
    void setSlot (SlotRecord* newSlot) { slot = newSlot; }
    SlotRecord* getSlot() const noexcept { return slot; }

    void rebuild();
    void select (SampleRecord* sample);
    // No row selected and the list scrolled to its top, as a freshly opened panel shows it.
    void resetView();
    void performRemove (SampleRecord* sample);
    // The slot's sample with that id; null when the slot no longer holds it.
    SampleRecord* findSample (int64_t sampleId) const;

    // WaveformListItem::Delegate
    bool itemDragged (WaveformListItem* item, juce::Point<float> position) override;
    bool itemReleased (WaveformListItem* item, juce::Point<float> position) override;
    void removeItem (int64_t sampleId) override;
    void itemClicked (SampleRecord* sample, bool wasDragged) override;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The 33 ms tick: auto-scroll while a row is dragged, then the play lights.
    void timerCallback() override;
    // Lights the rows of the samples the audio thread started since the last call.
    void pollPlayedSamples();

    const std::vector<std::unique_ptr<WaveformListItem>>& getItems() const noexcept { return items; }
    juce::Component& getContent() noexcept { return content; }
    ScrollableWaveformListEditor& getViewport() noexcept { return viewport; }

    bool dragging = false;
    juce::Point<float> dragPosition;
    bool dragOver = false;
    bool askBeforeRemove = true;
    int dropIndex = -1;
    int rowHeight = 25;
    // The kit the list's slot belongs to, set by the panel when it opens: a reorder that comes
    // once a load has replaced that kit changes nothing.
    uint32_t kit = 0;

private:
    void layoutRows();
    int rowWidth() const;
    int indexOf (SampleRecord* sample) const;
    // Puts `fresh` in the place of the sample with that id and selects it; the new record, or
    // null when the slot no longer holds that sample.
    SampleRecord* replaceSample (int64_t oldId, std::unique_ptr<SampleRecord> fresh);

    juce::Component* editor = nullptr;
    Delegate* delegate = nullptr;
    SlotRecord* slot = nullptr;
    // Rows point at the art and sit in the content: they go first.
    WaveformRowArt art;
    juce::Component content;
    ScrollableWaveformListEditor viewport;
    std::vector<std::unique_ptr<WaveformListItem>> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformListEditor)
};
