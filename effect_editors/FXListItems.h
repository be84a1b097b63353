#pragma once

#include "toolkit/VQList.h"

// A list row drawn as a lit button: the active image and a green text while selected, the idle
// image and a quiet text otherwise. The distortion's types and the room's rooms use it.
class FXLitListItem : public VQListItem
{
public:
    FXLitListItem (juce::String rowText, VQListItemStyle rowStyle, juce::Colour idleText, float rowImageHeight);

    void paint (juce::Graphics& g) override;

    // The text colour the row paints with in its current state.
    juce::Colour currentTextColour() const;

    juce::Image activeImage, idleImage;
    juce::Colour idleTextColour;
    float imageHeight;
};

// A distortion type row (93 x 18 art, grey text when idle).
class FXDistLiteItem : public FXLitListItem
{
public:
    FXDistLiteItem (juce::String rowText, VQListItemStyle rowStyle)
        : FXLitListItem (std::move (rowText), std::move (rowStyle), juce::Colour (0xff7f7f7fu), 18.0f) {}
};

// A room row (93 x 19 art, lilac-grey text when idle).
class FXRoomListItem : public FXLitListItem
{
public:
    FXRoomListItem (juce::String rowText, VQListItemStyle rowStyle)
        : FXLitListItem (std::move (rowText), std::move (rowStyle), juce::Colour (0xff918d98u), 19.0f) {}
};

// Sets up a list that is a fixed part of a panel, not a popup (no plate, no fill of its own,
// columns of rows 16 apart and lines 10 apart), and fills it with one lit row per name.
template <class Row>
void buildLitList (VQList& list, juce::Component& panel, VQList::Delegate* delegate, int columns, float rowHeight,
                   const juce::StringArray& names, juce::Font font, float rowImageSize, juce::Image active, juce::Image idle)
{
    VQListStyle style ({}, rowHeight, juce::Colour (0x00000000u), VQScrollBarLook::standard());
    style.columns = columns;
    style.columnGap = 16.0f;
    style.rowGap = 10.0f;
    list.setStyle (style, &panel, delegate);
    list.centreColour = juce::Colour (0x00000000u);

    const VQListItemStyle rowStyle (VQTextStyle (juce::Colour (0xffffffffu), font.getHeight(), font), {},
                                    rowImageSize, rowImageSize, 0.0f);
    for (const auto& name : names)
    {
        auto* row = new Row (name, rowStyle);
        row->activeImage = active;
        row->idleImage = idle;
        list.addItem (row);
    }
    list.updateContent();
}
