#pragma once

#include <functional>

#include "toolkit/VQButtons.h"
#include "toolkit/VQPopupView.h"
#include "toolkit/VQStyles.h"

// One row of a VQList.
class VQListItem : public juce::Component
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void itemClicked (VQListItem*) = 0;
    };

    VQListItem (juce::String text, VQListItemStyle style, int itemId);

    virtual const juce::Image* getImage() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    // The row's fill under its text and icon; skins replace it.
    virtual void paintRowBackground (juce::Graphics& g);
    // Disabled itself or inside a disabled parent: dimmed text, no picking.
    bool isDisabledLook() const;

    VQListItemStyle style;
    juce::String text;
    juce::String openerText;        // shown in the opener instead of text when not empty
    int itemId;
    bool selected = false;
    bool pressed = false;
    int index = -1;
    int pressParentY = 0;
    Delegate* delegate = nullptr;
};

// A viewport around the rows with a slim custom scroll bar.
class VQScrollableListView : public juce::Viewport
{
public:
    class LAF : public juce::LookAndFeel_V4
    {
    public:
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                            bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                            bool isMouseOver, bool isMouseDown) override;

        float corner = 3.0f;
        juce::Colour thumbColour, trackColour;
        float trackWidth = 1.0f;
    };

    VQScrollableListView();
    ~VQScrollableListView() override;

    LAF laf;
};

// A popup holding a grid of rows, optionally scrolling. Picking a row selects it, copies its
// text and icon into the opener and tells the delegate. Message thread only.
class VQList : public VQPopupView,
               public VQButton::Delegate,
               public VQListItem::Delegate
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void listItemSelected (VQList*, VQListItem*) = 0;
        virtual void listClosed (VQList*) {}
    };

    VQList();
    ~VQList() override;

    void setStyle (const VQListStyle& newStyle, juce::Component* parentView, Delegate* d);
    void addItem (VQListItem* item);
    void updateContent();
    void clear();

    // Shows a choice without telling the delegate; an index of no row clears the selection.
    virtual void selectItem (int index);

    void hide() override;
    void resized() override;
    void buttonClicked (VQButton*) override;
    void itemClicked (VQListItem*) override;

    int getNumItems() const { return items.size(); }
    VQListItem* getItem (int i) const { return items[i]; }

    VQListStyle style;
    Delegate* listDelegate = nullptr;
    juce::Component content;
    VQScrollableListView scrollView;

protected:
    // Places the content (or the scroll view), the rows below firstRowY and the frame.
    void layoutList (int firstRowY);
    // Lays the rows out in a grid from firstRowY down; returns the bottom of the last row.
    int layoutRows (int rowsWidth, int firstRowY);
    void selectRows (int index, bool copyIcon);

    juce::OwnedArray<VQListItem> items;
};

// Looks up a font by its archive entry name ("Fonts/Inter-Medium.ttf"); the asset archive
// supplies it. An empty function (or a missing entry answered by the default font) is fine.
using VQFontSource = std::function<juce::Font (const juce::String& entryName)>;

// The list with the toolkit's standard dark look.
class GenericList : public VQList
{
public:
    static VQListStyle defaultStyle();
    static VQListItemStyle makeItemStyle (const VQFontSource& fonts);

    void applyStyle (const VQListStyle& newStyle, juce::Component* parentView, Delegate* d);

    void resized() override;
    void selectItem (int index) override;
};
