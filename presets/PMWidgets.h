#pragma once

#include "presets/PMResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The preset browser's own small widgets: an image button, a list of text rows with optional
// delete buttons, and the scroll view around such a list. They keep no model state: the browser
// fills and clears them. Message thread only.

// An image button with its own enabled flag (separate from the component's enablement): a
// disabled button shows its disabled image and ignores the mouse.
class PMSimpleButton : public juce::Component
{
public:
    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual void buttonClicked (PMSimpleButton* button) = 0;
    };

    PMSimpleButton() = default;

    // An image size of 0 x 0 draws the image over the whole button.
    void setImages (juce::Image normal, juce::Image pressed, juce::Image disabled, Delegate* delegate,
                    float imageWidth, float imageHeight);
    void setText (const juce::String& newText);

    // Repaints when the flag changes; true when it did.
    bool setButtonEnabled (bool shouldBeEnabled);
    bool isButtonEnabled() const noexcept { return buttonEnabled; }
    bool isPressed() const noexcept { return pressed; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    juce::String text;
    juce::Image normalImage, pressedImage, disabledImage;
    float imageWidth = 0.0f, imageHeight = 0.0f;
    Delegate* delegate = nullptr;
    bool buttonEnabled = true;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMSimpleButton)
};

// What a row reports to its list.
struct PMListItemDelegate
{
    virtual ~PMListItemDelegate() = default;
    virtual void itemClicked (int row) = 0;
    virtual void itemDeleteClicked (int row) = 0;
};

// A column of 24-pixel text rows. An empty list paints "[EMPTY]".
class PMList : public juce::Component,
               public PMListItemDelegate
{
public:
    static constexpr int rowHeight = 24;

    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual void rowSelected (int listId, int row) = 0;
        virtual void deleteRequested (int listId, int row) = 0;
    };

    // One row: its text, its row number and, for deletable rows, a delete button at its right end.
    class Item : public juce::Component,
                 private PMSimpleButton::Delegate
    {
    public:
        Item (const juce::String& text, int rowNumber, bool deletable, bool selected,
              PMListItemDelegate* delegate, const juce::Font& listFont);

        int getRowNumber() const noexcept { return rowNumber; }
        const juce::String& getText() const noexcept { return text; }
        bool isDeletable() const noexcept { return deletable; }
        bool isSelected() const noexcept { return selected; }
        // Repaints when the flag changes.
        void setSelected (bool shouldBeSelected);
        PMSimpleButton& getDeleteButton() noexcept { return deleteButton; }

        void paint (juce::Graphics&) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

    private:
        void buttonClicked (PMSimpleButton*) override;
        int parentY() const;
        // Gives the delete button the bin for the row's selection.
        void showBin();

        juce::Font font;
        int pressPosition = 0;
        bool pressed = false;
        PMListItemDelegate* delegate;
        PMSimpleButton deleteButton;
        juce::String text;
        int rowNumber;
        bool deletable;
        bool selected;
    };

    PMList (Delegate* delegate, int listId);
    ~PMList() override;

    // Takes ownership; the row becomes a visible child.
    void addItem (std::unique_ptr<Item> item);
    void clear();
    // Selects the row with that row number (-1: none), repainting the rows that change.
    void setSelectedRow (int row);

    int getNumRows() const noexcept { return (int) rows.size(); }
    Item* getRow (int i) const { return juce::isPositiveAndBelow (i, getNumRows()) ? rows[(size_t) i].get() : nullptr; }
    const juce::Font& getFont() const noexcept { return font; }
    int getListId() const noexcept { return listId; }

    void paint (juce::Graphics&) override;
    void resized() override;

    // PMListItemDelegate: the rows report here.
    void itemClicked (int row) override;
    void itemDeleteClicked (int row) override;

private:
    juce::SharedResourcePointer<PMFonts> fonts;
    juce::Font font;
    int listId;
    Delegate* delegate;
    std::vector<std::unique_ptr<Item>> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMList)
};

// Thin rounded scroll bars: a dark track and a light thumb.
class ScrollerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                        int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;
};

// The scroll view of one PMList (not owned): vertical scrolling only.
class PMScrollableList : public juce::Viewport
{
public:
    PMScrollableList() = default;
    ~PMScrollableList() override;

    void setList (PMList* list);
    // Sizes the list to the view's width less the scroll bar's room and at least the view's
    // height less 5; keeps the scroll position or goes back to the top.
    void updateContentSize (bool keepPosition);

    void resized() override;

private:
    PMList* list = nullptr;
    ScrollerLookAndFeel look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMScrollableList)
};
