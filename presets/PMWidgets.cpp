/*
 * Draws the preset browser's image buttons and list rows and handles their mouse input. A button
 * reports to its delegate only when it is pressed and released inside itself while enabled. Rows
 * report clicks and bin clicks to their PMList through PMListItemDelegate, and the list passes
 * them on to its own delegate, tagged with its listId. PMScrollableList sizes the list to at least
 * fill the view and scrolls it vertically, with ScrollerLookAndFeel drawing the bar.
 */
#include "presets/PMWidgets.h"

//==============================================================================
void PMSimpleButton::setImages (juce::Image normal, juce::Image pressedLook, juce::Image disabled, Delegate* d,
                                float width, float height)
{
    // Nothing is repainted here; new images appear at the button's next repaint.
    normalImage = std::move (normal);
    pressedImage = std::move (pressedLook);
    disabledImage = std::move (disabled);
    delegate = d;
    imageWidth = width;
    imageHeight = height;
}

void PMSimpleButton::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

bool PMSimpleButton::setButtonEnabled (bool shouldBeEnabled)
{
    if (buttonEnabled == shouldBeEnabled)
        return false;
    buttonEnabled = shouldBeEnabled;
    // Clearing pressed means a button disabled and then re-enabled during a press does not fire on
    // the release, because mouseUp needs pressed.
    if (! buttonEnabled)
        pressed = false;
    repaint();
    return true;
}

void PMSimpleButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    if (normalImage.isValid())
    {
        // With a positive size the image is centred: an 18 x 18 bin in a 20 x 24 slot gets 1 pixel
        // at each side and 3 above and below.
        const auto target = (imageWidth <= 0.0f || imageHeight <= 0.0f)
                                ? bounds
                                : bounds.withSizeKeepingCentre (imageWidth, imageHeight);
        // Disabled takes precedence over pressed, so a disabled button never shows its pressed
        // image.
        const auto& image = ! buttonEnabled ? disabledImage : pressed ? pressedImage : normalImage;
        g.drawImage (image, target);
        return;
    }
    // Without a normal image the button falls back to drawing its text on black.
    g.fillAll (juce::Colours::black);
    g.setColour (buttonEnabled ? juce::Colours::white : juce::Colour (0xff808080));
    g.setFont (14.0f);
    g.drawText (text, bounds, juce::Justification::centred, true);
}

void PMSimpleButton::mouseDown (const juce::MouseEvent&)
{
    if (! buttonEnabled)
        return;
    pressed = true;
    repaint();
}

void PMSimpleButton::mouseUp (const juce::MouseEvent& e)
{
    if (! buttonEnabled || ! pressed)
        return;
    pressed = false;
    // The delegate may hide or delete this button's owner: nothing of this button is touched
    // after the call unless it still exists.
    juce::Component::SafePointer<PMSimpleButton> self (this);
    // A release outside the button cancels the click, but the button still un-presses.
    if (getLocalBounds().contains (e.getPosition()) && delegate != nullptr)
        delegate->buttonClicked (this);
    if (self != nullptr)
        repaint();
}

//==============================================================================
PMList::Item::Item (const juce::String& t, int row, bool canDelete, bool isSelectedRow,
                    PMListItemDelegate* d, const juce::Font& listFont)
    : font (listFont.withHeight (13.0f)), delegate (d), text (t), rowNumber (row), deletable (canDelete),
      selected (isSelectedRow)
{
    // Rows that cannot be deleted get no delete button child at all, and paint and resized skip
    // its strip.
    if (deletable)
    {
        showBin();
        addAndMakeVisible (deleteButton);
    }
}

void PMList::Item::showBin()
{
    // The bin's muted red would vanish on the grey of a selected row: there it is a light rose.
    const auto bin = pmImage (selected ? PMImage::binOnSelectedRow : PMImage::bin);
    // The disabled image is the same bin, so an unexpected disable would still show one.
    deleteButton.setImages (bin, pmImage (PMImage::binPressed), bin, this, 18.0f, 18.0f);
}

void PMList::Item::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    if (deletable)
        showBin();
    repaint();
}

void PMList::Item::paint (juce::Graphics& g)
{
    if (selected)
        g.fillAll (juce::Colour (0xff555555));
    g.setColour (juce::Colours::white);
    g.setFont (font);
    auto area = getLocalBounds().withTrimmedLeft (5);
    // These 20 pixels match the delete button's width in resized, so the text is clipped before
    // the bin.
    if (deletable)
        area.removeFromRight (20);
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

void PMList::Item::resized()
{
    if (deletable)
        deleteButton.setBounds (getWidth() - 20, 0, 20, getHeight());
}

int PMList::Item::parentY() const
{
    const auto* parent = getParentComponent();
    return parent != nullptr ? parent->getY() : 0;
}

void PMList::Item::mouseDown (const juce::MouseEvent&)
{
    // The parent is the list, which the viewport moves as it scrolls, so its y records the scroll
    // position at the press.
    pressPosition = parentY();
    pressed = true;
    repaint();
}

void PMList::Item::mouseUp (const juce::MouseEvent& e)
{
    if (! pressed)
        return;
    pressed = false;
    // A press that turned into a scroll of the list is not a click.
    const bool scrolled = std::abs (parentY() - pressPosition) >= 2;
    // The delegate may clear the list, which deletes this row before the repaint.
    juce::Component::SafePointer<Item> self (this);
    // A click on the row that is already selected reports nothing.
    if (getLocalBounds().contains (e.getPosition()) && ! selected && ! scrolled && delegate != nullptr)
        delegate->itemClicked (rowNumber);
    if (self != nullptr)
        repaint();
}

void PMList::Item::buttonClicked (PMSimpleButton*)
{
    if (delegate != nullptr)
        delegate->itemDeleteClicked (rowNumber);
}

//==============================================================================
PMList::PMList (Delegate* d, int id)
    : font (fonts->semiBold (14.0f)), listId (id), delegate (d)
{
}

PMList::~PMList()
{
    clear();
}

void PMList::addItem (std::unique_ptr<Item> item)
{
    if (item == nullptr)
        return;
    addAndMakeVisible (*item);
    // Rows get no bounds here; they are laid out only in resized.
    rows.push_back (std::move (item));
}

void PMList::clear()
{
    for (auto& row : rows)
        removeChildComponent (row.get());
    rows.clear();
    repaint();
}

void PMList::setSelectedRow (int row)
{
    // Rows are matched by their stored row number, not their position, and -1 matches none of
    // them.
    for (auto& item : rows)
        item->setSelected (item->getRowNumber() == row);
}

void PMList::paint (juce::Graphics& g)
{
    // A list with any rows paints nothing itself; the rows cover it.
    if (! rows.empty())
        return;
    g.setColour (juce::Colour (0xff202020));
    g.setFont (font);
    g.drawText ("[EMPTY]", getLocalBounds(), juce::Justification::centred, false);
}

void PMList::resized()
{
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, (int) i * rowHeight, getWidth(), rowHeight);
    repaint();
}

void PMList::itemClicked (int row)
{
    // The selection is updated before the delegate is told, so a delegate that reads the rows sees
    // the new selection.
    setSelectedRow (row);
    if (delegate != nullptr)
        delegate->rowSelected (listId, row);
}

void PMList::itemDeleteClicked (int row)
{
    if (delegate != nullptr)
        delegate->deleteRequested (listId, row);
}

//==============================================================================
void ScrollerLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int, int, int width, int height,
                                         bool, int thumbStart, int thumbSize, bool, bool)
{
    g.setColour (juce::Colour (0xff4e4e4e));
    // Both the track and the thumb are drawn 2 pixels shorter than their extent, leaving a gap at
    // their ends.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) (height - 2), 2.0f);
    g.setColour (juce::Colour (0xffcccccc));
    g.fillRoundedRectangle (0.0f, (float) thumbStart, (float) width, (float) (thumbSize - 2), 2.0f);
}

//==============================================================================
PMScrollableList::~PMScrollableList()
{
    // Detaches the unowned list without deleting it, and drops the look-and-feel pointer before
    // the member look is destroyed.
    setViewedComponent (nullptr, false);
    setLookAndFeel (nullptr);
}

void PMScrollableList::setList (PMList* newList)
{
    setScrollBarsShown (true, false, false, false);
    setScrollBarThickness (4);
    list = newList;
    setViewedComponent (newList, false);
    setLookAndFeel (&look);
    auto& bar = getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff4e4e4e));
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xffcccccc));
}

void PMScrollableList::updateContentSize (bool keepPosition)
{
    if (list == nullptr)
        return;
    const int remembered = getViewPositionY();
    const int parentHeight = list->getParentComponent() != nullptr ? list->getParentComponent()->getHeight() : getHeight();
    // The width leaves 8 pixels for the bar. For a view 200 pixels high, 3 rows give max(195, 72)
    // = 195 and no scrolling, while 10 rows give 240, which scrolls.
    list->setBounds (0, 0, getWidth() - 8, juce::jmax (parentHeight - 5, list->getNumRows() * PMList::rowHeight));
    // The position is read before the list is resized, because resizing can move the view.
    setViewPosition (0, keepPosition ? remembered : 0);
}

void PMScrollableList::resized()
{
    // The base class updates the view for its new size before the list is sized to that width.
    juce::Viewport::resized();
    updateContentSize (false);
}
