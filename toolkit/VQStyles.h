#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VQListButton;

// Font, colours by state, placement and offset of a label or of a list row's text.
// Copied by value; fonts and images are shared by JUCE's reference counting.
struct VQTextStyle
{
    VQTextStyle (juce::Colour colour, float height, const juce::Font& font);

    VQTextStyle withOffset (float x, float y) const;
    VQTextStyle withPlacement (int code) const;

    // The style's height wins over whatever height the new font carries.
    void setTypeface (const juce::Font& newFont);

    // Keeps the requested height exactly even where JUCE limits the font's own height
    // (0.1 .. 10000): label boxes are laid out from the stored value.
    void setHeight (float newHeight);

    int placement = 2;
    juce::Colour textColour;
    juce::Colour selectedTextColour;
    juce::Colour pressedTextColour;
    juce::Colour backgroundColour { 0x00000000u };
    juce::Colour selectedBackgroundColour { 0x00000000u };
    juce::Colour pressedBackgroundColour { 0x00000000u };
    float cornerSize = 3.0f;
    juce::Point<float> offset;
    juce::Font font;
    float height = 0.0f;
};

// Text and icon layout of a VQListButton.
struct VQLabelStyle
{
    VQLabelStyle (juce::Colour textColour, juce::Colour pressedTextColour, juce::Font font,
                  int justification, juce::Point<float> textInsets, float imageHeightRatio,
                  juce::Point<float> imageOffset);

    float imageHeightRatio;
    bool showLabel = true;
    juce::Colour textColour;
    juce::Colour pressedTextColour;
    juce::Point<float> textInsets;
    juce::Font font;
    int justification;
    bool showImage = false;
    int imageAlignment = 2;     // 0 left, 1 right, 2 centred
    juce::Point<float> imageOffset;
};

// Look of one list row: a text style plus an optional icon.
struct VQListItemStyle
{
    VQListItemStyle (VQTextStyle textStyle, juce::Image image, float imageWidth, float imageHeight,
                     float imageMargin);

    juce::Image image;
    VQTextStyle textStyle;
    int imageOnRight = 1;
    float imageMargin;
    float imageWidth;
    float imageHeight;
};

// Colours and sizes of the slim list scroll bar.
struct VQScrollBarLook
{
    juce::Colour background;
    juce::Colour trackColour;
    juce::Colour thumbColour;
    float thickness;
    float corner;
    float trackWidth;       // fraction of the bar's width covered by the track

    // The one look every list of the program uses.
    static VQScrollBarLook standard();
};

// Look and layout of a whole list popup.
struct VQListStyle
{
    VQListStyle (juce::Image plateImage, float rowHeight, juce::Colour dimColour, const VQScrollBarLook& look);

    juce::Image plateImage;
    int columns = 1;
    float rowHeight;
    float columnGap = 0.0f;
    float rowGap = 0.0f;
    bool scrollable = false;
    juce::Colour dimColour;
    VQListButton* opener = nullptr;
    juce::Colour scrollBarBackground;
    juce::Colour scrollBarTrackColour;
    juce::Colour scrollBarThumbColour;
    float scrollBarThickness;
    float scrollBarCorner;
    float scrollBarTrackWidth;
};
