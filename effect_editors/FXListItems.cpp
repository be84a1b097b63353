/*
 * Paints a lit list row: the image for its selection state, stretched into a centred box 93 pixels
 * wide, then its text in the colour that currentTextColour chooses.
 */
#include "effect_editors/FXListItems.h"

FXLitListItem::FXLitListItem (juce::String t, VQListItemStyle s, juce::Colour idle, float imageH)
    : VQListItem (std::move (t), std::move (s), -1), idleTextColour (idle), imageHeight (imageH)
{
}

juce::Colour FXLitListItem::currentTextColour() const
{
    // Selected or pressed wins over a disabled row or a disabled parent.
    if (selected || pressed)
        return juce::Colour (0xff98eb86u);
    const bool parentDisabled = getParentComponent() != nullptr && ! getParentComponent()->isEnabled();
    // A disabled row dims the style's text colour, not idleTextColour.
    if (! isEnabled() || parentDisabled)
        return style.textStyle.textColour.withAlpha ((juce::uint8) 0x66);
    return idleTextColour;
}

void FXLitListItem::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto& image = selected ? activeImage : idleImage;
    if (image.isValid())
        g.drawImage (image, { w / 2 - 46.5f, h / 2 - imageHeight / 2, 93.0f, imageHeight }, juce::RectanglePlacement::stretchToFit);

    if (text.isEmpty())
        return;
    const auto& ts = style.textStyle;
    // Placement 1 is right, 3 is left and anything else is centred; the text box starts offset.x
    // in, and offset.y plays no part.
    const auto just = ts.placement == 1 ? juce::Justification::centredRight
                    : ts.placement == 3 ? juce::Justification::centredLeft
                                        : juce::Justification::centred;
    g.setColour (currentTextColour());
    g.setFont (ts.font);
    g.drawText (text, juce::Rectangle<float> (ts.offset.x, 0.0f, w - ts.offset.x, h), just, true);
}
