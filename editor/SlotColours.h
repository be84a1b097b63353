#pragma once

#include <juce_graphics/juce_graphics.h>

// Every slot has a colour of its own, drawn by the router and the choke editor, and a dot
// image of that colour in the asset archive, drawn by the cards, panels and router.
namespace slotcolours
{
inline constexpr juce::uint32 table[15] = {
    0xff17c486, 0xff38d7fb, 0xff6372fd, 0xffa056ff, 0xffb47800, 0xffebdc55, 0xffeebcef, 0xfff49964,
    0xfffd7a68, 0xff4c92d2, 0xff98f2e7, 0xffaef356, 0xffdd6363, 0xffe57ace, 0xfff3c316
};

inline juce::Colour colourOf (int slot) { return juce::Colour (table[(slot % 15 + 15) % 15]); }
}

// "Mainview/m_bg_color17C486.png" for slot 0.
inline juce::String slotColourImageName (int slot)
{
    const auto rgb = (int) (slotcolours::colourOf (slot).getARGB() & 0xffffffu);
    return "Mainview/m_bg_color" + juce::String::toHexString (rgb).paddedLeft ('0', 6).toUpperCase() + ".png";
}
