/*
 * Constructors and copy-with helpers for the style structs. VQTextStyle stores its own height
 * beside its font, and every path that changes either one (construction, setTypeface, setHeight)
 * ends in setHeight, so the font follows the stored value. VQListStyle copies a VQScrollBarLook
 * field by field into its own scroll-bar members, so later edits to the look do not reach a style
 * already built.
 */
#include "toolkit/VQStyles.h"

VQTextStyle::VQTextStyle (juce::Colour colour, float h, const juce::Font& f)
    : textColour (colour), selectedTextColour (colour), pressedTextColour (colour), font (f), height (h)
{
    // height is already h, but the font passed in keeps its own height until this call pushes h
    // into it.
    setHeight (h);
}

VQTextStyle VQTextStyle::withOffset (float x, float y) const
{
    // Works on a copy and leaves the original unchanged, so calls chain, e.g. style.withOffset (0,
    // 1).withPlacement (0).
    auto copy = *this;
    copy.offset = { x, y };
    return copy;
}

VQTextStyle VQTextStyle::withPlacement (int code) const
{
    auto copy = *this;
    copy.placement = code;
    return copy;
}

void VQTextStyle::setTypeface (const juce::Font& newFont)
{
    font = newFont;
    // Without this the new font's own height would replace the stored one.
    setHeight (height);
}

void VQTextStyle::setHeight (float newHeight)
{
    height = newHeight;
    font.setHeight (newHeight);   // limits and skips an unchanged height itself
}

VQLabelStyle::VQLabelStyle (juce::Colour text, juce::Colour pressedText, juce::Font f, int just,
                            juce::Point<float> insets, float ratio, juce::Point<float> imageOff)
    : imageHeightRatio (ratio), textColour (text), pressedTextColour (pressedText), textInsets (insets),
      font (f), justification (just), imageOffset (imageOff)
{
}

VQListItemStyle::VQListItemStyle (VQTextStyle ts, juce::Image img, float w, float h, float margin)
    : image (img), textStyle (ts), imageMargin (margin), imageWidth (w), imageHeight (h)
{
}

VQScrollBarLook VQScrollBarLook::standard()
{
    // Aggregate order is background, track, thumb, thickness 5, corner 3 and a trackWidth of 1, so
    // the track spans the bar's whole width.
    return { juce::Colour (0x00000000u), juce::Colour (0xa0202020u), juce::Colour (0xa0ffffffu), 5.0f, 3.0f, 1.0f };
}

VQListStyle::VQListStyle (juce::Image plate, float rowH, juce::Colour dim, const VQScrollBarLook& look)
    : plateImage (plate), rowHeight (rowH), dimColour (dim),
      scrollBarBackground (look.background), scrollBarTrackColour (look.trackColour),
      scrollBarThumbColour (look.thumbColour), scrollBarThickness (look.thickness),
      scrollBarCorner (look.corner), scrollBarTrackWidth (look.trackWidth)
{
}
