/*
 * Builds a popup list of picking rows. Each VQListItem paints its own fill, text and icon and
 * reports a click to its delegate. VQList owns the rows, lays them out in a grid, either inside a
 * VQScrollableListView or in a plain content component, and keeps at most one row selected. Setup
 * runs setStyle, then addItem for each row, then updateContent, and layout follows in resized. A
 * click flows from VQListItem::mouseUp to VQList::itemClicked, then to selectRows, which updates
 * the opener button, and on to the list's delegate.
 */
#include "toolkit/VQList.h"

//==============================================================================
VQListItem::VQListItem (juce::String t, VQListItemStyle s, int id)
    : style (std::move (s)), text (std::move (t)), itemId (id)
{
}

const juce::Image* VQListItem::getImage() const
{
    // The pointer points into this row's own style, so it lives only as long as the row. Null
    // means no icon is painted and the text gets the full width.
    return style.image.isValid() ? &style.image : nullptr;
}

void VQListItem::mouseDown (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    // The parent is the content component, which moves inside the viewport as the list scrolls.
    // Its Y at press time is compared in mouseUp to tell a drag from a click.
    pressParentY = getParentComponent() != nullptr ? getParentComponent()->getY() : 0;
    pressed = true;
    repaint();
}

void VQListItem::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    pressed = false;
    const auto p = e.position;
    // The release arrives here even when the pointer left the row, so the click counts only if it
    // ends inside the local bounds.
    const bool inside = p.x >= 0 && p.y >= 0 && p.x < (float) getWidth() && p.y < (float) getHeight();
    const int parentY = getParentComponent() != nullptr ? getParentComponent()->getY() : 0;
    // A press that scrolled the list by 2 pixels or more was a drag, not a click.
    const bool scrolled = std::abs (parentY - pressParentY) >= 2;

    // Clicking the row that is already selected reports nothing and only repaints.
    if (inside && ! selected && ! scrolled && delegate != nullptr)
        delegate->itemClicked (this);
    repaint();
}

void VQListItem::paintRowBackground (juce::Graphics& g)
{
    const auto& ts = style.textStyle;
    // Selected wins over pressed, which wins over the normal colour.
    g.setColour (selected ? ts.selectedBackgroundColour : (pressed ? ts.pressedBackgroundColour : ts.backgroundColour));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), ts.cornerSize);
}

bool VQListItem::isDisabledLook() const
{
    const bool parentDisabled = getParentComponent() != nullptr && ! getParentComponent()->isEnabled();
    return ! isEnabled() || parentDisabled;
}

void VQListItem::paint (juce::Graphics& g)
{
    const auto& ts = style.textStyle;
    const auto w = (float) getWidth(), h = (float) getHeight();

    paintRowBackground (g);

    const auto* icon = getImage();
    if (text.isNotEmpty())
    {
        auto colour = selected ? ts.selectedTextColour : (pressed ? ts.pressedTextColour : ts.textColour);
        if (isDisabledLook())
            colour = colour.withAlpha ((juce::uint8) 102);

        // An icon takes its width plus margin from the text box, and shifts the text only when the
        // icon sits on the left. For example, with width 200, offset 3, an icon of 10 and a margin
        // of 10, the text is 177 wide at x 23 with the icon on the left, or at x 3 with it on the
        // right.
        float x = ts.offset.x, width = w - ts.offset.x;
        if (icon != nullptr)
        {
            width -= style.imageWidth + style.imageMargin;
            if (! style.imageOnRight)
                x += style.imageWidth + style.imageMargin;
        }

        // Placement 1 is right, 3 is left, and any other value is centred.
        const auto just = ts.placement == 1 ? juce::Justification::centredRight
                        : ts.placement == 3 ? juce::Justification::centredLeft
                                            : juce::Justification::centred;
        g.setColour (colour);
        g.setFont (ts.font);
        g.drawText (text, juce::Rectangle<float> (x, 0.0f, width, h), just, true);
    }

    if (icon != nullptr)
    {
        // The icon is centred vertically and kept imageMargin from its side.
        const auto x = style.imageOnRight ? w - style.imageMargin - style.imageWidth : style.imageMargin;
        g.drawImage (*icon, { x, h / 2 - style.imageHeight / 2, style.imageWidth, style.imageHeight },
                     juce::RectanglePlacement::stretchToFit);
    }
}

//==============================================================================
void VQScrollableListView::LAF::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                               bool, int thumbStart, int thumbSize, bool, bool)
{
    // The track is a centred strip trackWidth of the bar wide, and the thumb fills the full width.
    // Both end 2 pixels short. For example, a bar 8 wide with trackWidth 0.25 draws the track 2
    // wide at x + 3.
    const auto w = (float) width, h = (float) height;
    g.setColour (trackColour);
    g.fillRoundedRectangle ((float) x + w / 2 - w * trackWidth / 2, (float) y, w * trackWidth, h - 2, corner);
    g.setColour (thumbColour);
    g.fillRoundedRectangle ((float) x, (float) (y + thumbStart), w, (float) thumbSize - 2, corner);
}

VQScrollableListView::VQScrollableListView()
{
    // Only the vertical scroll bar is shown.
    setScrollBarsShown (true, false);
}

VQScrollableListView::~VQScrollableListView()
{
    // The bars and the viewport drop laf here, so none of them still refers to it when the laf
    // member is destroyed after this body.
    getVerticalScrollBar().setLookAndFeel (nullptr);
    getHorizontalScrollBar().setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
VQList::VQList()
    : style ({}, 20.0f, juce::Colour (0x4f000000u), VQScrollBarLook::standard())
{
}

VQList::~VQList()
{
    // The content is a member and is not deleted. The rows come off it before the OwnedArray
    // deletes them.
    scrollView.setViewedComponent (nullptr, false);
    content.removeAllChildren();
}

void VQList::setStyle (const VQListStyle& newStyle, juce::Component* parentView, Delegate* d)
{
    style = newStyle;
    // There is no popup delegate. Closing is reported to listDelegate through the hide override.
    attach (parentView, style.plateImage, nullptr, style.dimColour, juce::Colour (0xff202020u));
    listDelegate = d;

    // This makes a click on the opener reach buttonClicked, which shows the list.
    if (style.opener != nullptr)
        style.opener->delegate = this;

    if (style.scrollable)
    {
        scrollView.setScrollBarThickness ((int) style.scrollBarThickness);
        // false: the viewport does not own the content.
        scrollView.setViewedComponent (&content, false);
        scrollView.laf.corner = style.scrollBarCorner;
        scrollView.laf.thumbColour = style.scrollBarThumbColour;
        scrollView.laf.trackColour = style.scrollBarTrackColour;
        scrollView.laf.trackWidth = style.scrollBarTrackWidth;
        scrollView.setLookAndFeel (&scrollView.laf);
        scrollView.getVerticalScrollBar().setColour (juce::ScrollBar::backgroundColourId, style.scrollBarBackground);
        addAndMakeVisible (scrollView);
    }
    else
    {
        addAndMakeVisible (content);
    }
}

void VQList::addItem (VQListItem* item)
{
    // The index is the row's position when added and is the key selectRows matches on. The list
    // takes ownership of the row.
    item->index = items.size();
    item->delegate = this;
    items.add (item);
}

void VQList::updateContent()
{
    // Rows appear only once this runs after they are added.
    for (auto* item : items)
        content.addAndMakeVisible (item);
}

void VQList::clear()
{
    // The rows are detached from content before the array deletes them.
    content.removeAllChildren();
    items.clear();
    // The opener's icon may point into a row that is gone now.
    if (style.opener != nullptr)
        style.opener->icon = nullptr;
}

int VQList::layoutRows (int rowsWidth, int firstRowY)
{
    // Rows wrap on the column count: summing float column widths drifts and can leave the
    // last column on the first line (six columns in 100 pixels never reach 100).
    const int columns = juce::jmax (1, style.columns);
    // For example, 100 pixels, 6 columns and no gap give 16.67 per column, so column 5 starts at
    // 83.3 and is placed at (83, width 16).
    const float columnWidth = ((float) rowsWidth - (float) (columns - 1) * style.columnGap) / (float) columns;
    const int rowH = (int) style.rowHeight;
    const float lineStep = (float) rowH + style.rowGap;

    for (int i = 0; i < items.size(); ++i)
    {
        // Column is i % columns and line is i / columns, so rows fill left to right, then down.
        const auto x = (float) (i % columns) * (columnWidth + style.columnGap);
        const auto y = (float) firstRowY + (float) (i / columns) * lineStep;
        items[i]->setBounds ((int) x, (int) y, (int) columnWidth, rowH);
    }

    // With no rows, the bottom is firstRowY itself.
    if (items.isEmpty())
        return firstRowY;
    // This is a rounded-up division: 7 rows in 3 columns make 3 lines, so the bottom is firstRowY
    // + 2 * lineStep + rowH.
    const int lines = (items.size() + columns - 1) / columns;
    return (int) ((float) firstRowY + (float) (lines - 1) * lineStep + (float) rowH);
}

void VQList::layoutList (int firstRowY)
{
    // The frame corners inset everything on all sides.
    const int inset = (int) cornerWidth;
    int rowsWidth = getWidth() - 2 * inset;
    const juce::Rectangle<int> inner (inset, inset, getWidth() - 2 * inset, getHeight() - 2 * inset);

    if (style.scrollable)
    {
        scrollView.setBounds (inner);
        // Room is kept for the scroll bar plus 4 pixels.
        rowsWidth = (int) ((float) rowsWidth - (style.scrollBarThickness + 4));
    }
    else
    {
        content.setBounds (inner);
    }

    const int bottom = layoutRows (rowsWidth, firstRowY);
    if (style.scrollable)
        content.setBounds (0, 0, rowsWidth, bottom);

    VQPopupView::resized();
}

void VQList::resized()
{
    layoutList (0);
}

void VQList::buttonClicked (VQButton*)
{
    show();
}

void VQList::itemClicked (VQListItem* row)
{
    // selectItem is virtual, so a GenericList selects without copying the icon.
    selectItem (row->index);
    if (listDelegate != nullptr)
        listDelegate->listItemSelected (this, row);
}

void VQList::selectRows (int index, bool copyIcon)
{
    VQListItem* chosen = nullptr;
    for (auto* row : items)
    {
        // Only the row whose index matches is selected. An index that matches no row clears every
        // row and leaves the opener as it was.
        row->selected = row->index == index;
        if (row->selected)
            chosen = row;
        row->repaint();
    }

    auto* opener = style.opener;
    if (chosen == nullptr || opener == nullptr)
        return;

    opener->setText (chosen->openerText.isNotEmpty() ? chosen->openerText : chosen->text);
    // The opener keeps a pointer into the row's style, and clear() resets it.
    if (copyIcon)
        if (const auto* img = chosen->getImage())
        {
            opener->icon = img;
            opener->iconWidth = (int) chosen->style.imageWidth;
            opener->iconHeight = (int) chosen->style.imageHeight;
            if (opener->labelStyle.showImage)
                opener->repaint();
        }
}

void VQList::selectItem (int index)
{
    selectRows (index, true);
}

void VQList::hide()
{
    // listClosed is called even when the base hide found the popup not showing.
    VQPopupView::hide();
    if (listDelegate != nullptr)
        listDelegate->listClosed (this);
}

//==============================================================================
VQListStyle GenericList::defaultStyle()
{
    // The dim colour is fully transparent, so the plate behind the popup does not darken the view.
    VQListStyle s ({}, 20.0f, juce::Colour (0x00000000u), VQScrollBarLook::standard());
    s.rowGap = 3.0f;
    return s;
}

VQListItemStyle GenericList::makeItemStyle (const VQFontSource& fonts)
{
    // Without a font source, the default font is used.
    auto font = fonts ? fonts ("Fonts/Inter-Medium.ttf") : juce::Font();
    VQTextStyle ts (juce::Colour (0xffffffffu), 14.0f, font.withExtraKerningFactor (0.06f));
    ts.placement = 3;
    ts.selectedTextColour = ts.pressedTextColour = juce::Colour (0xff000000u);
    ts.selectedBackgroundColour = ts.pressedBackgroundColour = juce::Colour (0xff87b98bu);
    ts.cornerSize = 0.0f;
    ts.offset = { 3.0f, 0.0f };
    return VQListItemStyle (ts, {}, 10.0f, 10.0f, 0.0f);
}

void GenericList::applyStyle (const VQListStyle& newStyle, juce::Component* parentView, Delegate* d)
{
    setStyle (newStyle, parentView, d);
    // This must follow setStyle, whose attach sets the centre colour and corner sizes. A
    // cornerWidth of 0 lets the rows span the full width.
    centreColour = juce::Colour (0xff233334u);
    cornerWidth = 0.0f;
    cornerHeight = 15.0f;
}

void GenericList::resized()
{
    // Rows start 10 pixels below the top.
    layoutList (10);
}

void GenericList::selectItem (int index)
{
    // Only the opener's text changes; its icon is left as it was.
    selectRows (index, false);
}
