/*
 * Implements the toolkit's image-drawn push buttons, a two-state switch and the on/off parameter
 * controls built on that switch. Each control sets its pressed flag on mouse down and clears it on
 * mouse up; a release inside the bounds then notifies the delegate first and the std::function
 * callback second. Each paint picks an image from the pressed, active and on flags, or falls back
 * to plain default drawing when the needed images are invalid. VQCheckbox owns a VQSwitchButton
 * and is its delegate, so a toggle becomes a begin, change, end gesture on one parameter index.
 * OnOffParam hides that switch, forwards mouse events to it and draws a track and knob from the
 * stored value.
 */
#include "toolkit/VQButtons.h"

namespace
{
    // Edges count as inside: a release exactly on the right or bottom edge still clicks.
    bool releasedInside (const juce::Component& c, const juce::MouseEvent& e)
    {
        const auto p = e.position;
        // With a 40-pixel-wide control, a release at x = 40 clicks but one at x = 40.5 does not.
        return p.x >= 0 && p.y >= 0 && p.x <= (float) c.getWidth() && p.y <= (float) c.getHeight();
    }
}

//==============================================================================
void VQButton::setImages (juce::Image normal, float width, float height, juce::Image active_)
{
    normalImage = normal;
    imageWidth = width;
    imageHeight = height;
    // Only the delegate is cleared; onClick stays attached and still fires.
    delegate = nullptr;
    // An invalid active image leaves both activeImage and hasActiveImage as they were, so an
    // earlier pressed image survives.
    if (active_.isValid())
        setActiveImage (active_);
}

void VQButton::setActiveImage (juce::Image img)
{
    activeImage = img;
    // paint and currentImage test this flag, not the image's validity, to choose between the
    // pressed image and 0.8 opacity dimming.
    hasActiveImage = true;
}

void VQButton::mouseDown (const juce::MouseEvent&)
{
    // Both JUCE's enabled state and the button's own active flag must be on; otherwise pressed
    // stays false and no click can follow.
    if (! isEnabled() || ! active)
        return;
    pressed = true;
    repaint();
}

void VQButton::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! active)
        return;

    pressed = false;
    if (releasedInside (*this, e) && isEnabled())
    {
        if (delegate != nullptr)
            delegate->buttonClicked (this);
        if (onClick)
            onClick (this);
    }
    repaint();
}

const juce::Image& VQButton::currentImage() const
{
    // An inactive button without a disabled image falls through to the normal image, which paint
    // then draws at 0.3 opacity.
    if (! active && disabledImage.isValid())
        return disabledImage;
    if (pressed && hasActiveImage)
        return activeImage;
    return normalImage;
}

juce::Rectangle<float> VQButton::imageArea() const
{
    // Centres the image at its own size, not the component's: a 60 x 30 button with a 40 x 20
    // image draws it at (10, 5, 40, 20).
    return { (float) getWidth() / 2 - imageWidth / 2, (float) getHeight() / 2 - imageHeight / 2, imageWidth, imageHeight };
}

void VQButton::paint (juce::Graphics& g)
{
    if (! normalImage.isValid())
    {
        drawDefaultButton (g);
        return;
    }

    // Pressed without a pressed image dims to 0.8; inactive without a disabled image dims further
    // to 0.3, overriding the press.
    float opacity = (pressed && ! hasActiveImage) ? 0.8f : 1.0f;
    if (! active && ! disabledImage.isValid())
        opacity = 0.3f;

    g.setOpacity (opacity);
    g.drawImage (currentImage(), imageArea(), juce::RectanglePlacement::stretchToFit);
}

void VQButton::drawDefaultButton (juce::Graphics& g)
{
    // The pressed plate is lighter (alpha 0x80 against 0xa0).
    g.setColour (juce::Colour (pressed ? 0x80222222u : 0xa0222222u));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    if (showDefaultText)
    {
        g.setColour (juce::Colour (pressed ? 0xf0f0f0f0u : 0xf0ffffffu));
        g.drawText ("Button", getLocalBounds(), juce::Justification::centred, false);
    }
}

//==============================================================================
void VQTextButton::drawDefaultButton (juce::Graphics& g)
{
    g.setFont (font);
    g.setColour (juce::Colour (pressed ? 0x7f000000u : 0xff000000u));
    // The text box is shifted half a pixel down.
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.5f, (float) getWidth(), (float) getHeight()),
                juce::Justification::centred, false);
}

void FXTextButton::paint (juce::Graphics& g)
{
    if (! normalImage.isValid())
    {
        drawDefaultButton (g);
        return;
    }

    // Opacity is reset so the image is always opaque, whatever state g carries in.
    g.setOpacity (1.0f);
    g.drawImage (currentImage(), imageArea(), juce::RectanglePlacement::stretchToFit);

    // Only the icon fades while pressed; opacity goes back to 1 before the text.
    if (pressed)
        g.setOpacity (0.5f);
    if (icon.isValid())
        g.drawImage (icon, { (float) getWidth() - 18.0f, 0.0f, 17.0f, 18.0f }, juce::RectanglePlacement::stretchToFit);

    g.setOpacity (1.0f);
    g.setFont (font);
    g.setColour (juce::Colour (pressed ? 0xff404040u : 0xff000000u));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
VQListButton::VQListButton()
    : labelStyle (juce::Colour (0xfff0f0f0u), juce::Colour (0xffffffffu), juce::Font (12.0f),
                  juce::Justification::centred, {}, 0.8f, {})
{
    // Without images the button shows only the plate; the label comes from paintLabelAndIcon.
    showDefaultText = false;
}

void VQListButton::setText (juce::String t)
{
    text = t;
    // A hidden label is not drawn, so changing its text needs no repaint.
    if (labelStyle.showLabel)
        repaint();
}

void VQListButton::paint (juce::Graphics& g)
{
    VQButton::paint (g);
    const auto& in = labelStyle.textInsets;
    // The insets move the box's left and top edges while its right and bottom edges stay on the
    // component's.
    paintLabelAndIcon (g, { in.x, in.y, (float) getWidth() - in.x, (float) getHeight() - in.y }, 0.0f);
}

void VQListButton::paintLabelAndIcon (juce::Graphics& g, juce::Rectangle<float> textBox, float rightIconDrop)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (labelStyle.showLabel)
    {
        // A disabled button's label fades with its image.
        const auto colour = pressed ? labelStyle.pressedTextColour : labelStyle.textColour;
        // An inactive button that has a disabled image keeps full label colour, since that image
        // shows the state.
        g.setColour (active || disabledImage.isValid() ? colour : colour.withMultipliedAlpha (0.3f));
        g.setFont (labelStyle.font);
        g.drawText (text, textBox, juce::Justification (labelStyle.justification), true);
    }

    // The iconHeight check keeps the aspect-ratio division below from dividing by zero.
    if (labelStyle.showImage && icon != nullptr && icon->isValid() && iconHeight > 0)
    {
        const auto drawnH = h * labelStyle.imageHeightRatio;
        // Example: h = 30 and ratio 0.8 give drawnH = 24; a 40 x 20 icon then gets drawnW = 48.
        const auto drawnW = (float) iconWidth / (float) iconHeight * drawnH;
        auto y = h / 2 - drawnH / 2 + labelStyle.imageOffset.y;
        float x = w / 2 - drawnW / 2 + labelStyle.imageOffset.x;
        // Alignment 0 places the icon at imageOffset.x from the left, 1 against the right edge,
        // any other value centred.
        if (labelStyle.imageAlignment == 0)
            x = labelStyle.imageOffset.x;
        else if (labelStyle.imageAlignment == 1)
        {
            x = w - drawnW + labelStyle.imageOffset.x;
            y += rightIconDrop;
        }
        g.drawImage (*icon, { x, y, drawnW, drawnH }, juce::RectanglePlacement::stretchToFit);
    }
}

//==============================================================================
void VQSwitchButton::setup (juce::Image onImg, juce::Image offImg, bool isOn, Delegate* d)
{
    onImage = onImg;
    offImage = offImg;
    on = isOn;
    delegate = d;
    // Clearing pressed keeps a switch reconfigured during a press from showing pressed.
    pressed = false;
}

void VQSwitchButton::mouseEnter (const juce::MouseEvent&)
{
    if (delegate != nullptr)
        delegate->switchHoverBegan (this);
}

void VQSwitchButton::mouseExit (const juce::MouseEvent&)
{
    if (delegate != nullptr)
        delegate->switchHoverEnded (this);
}

void VQSwitchButton::mouseDown (const juce::MouseEvent&)
{
    // Unlike VQButton, a switch ignores its enabled state and reacts to every press.
    pressed = true;
    repaint();
}

void VQSwitchButton::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    if (releasedInside (*this, e))
    {
        // The state flips before either listener runs, so both see the new value.
        on = ! on;
        if (delegate != nullptr)
            delegate->switchChanged (this, on);
        if (onChange)
            onChange (this, on);
    }
    repaint();
}

void VQSwitchButton::paint (juce::Graphics& g)
{
    if (! onImage.isValid() || ! offImage.isValid())
    {
        drawDefaultSwitch (g);
        return;
    }

    const bool showPressed = pressed && pressedImage.isValid();
    g.setOpacity (pressed && ! pressedImage.isValid() ? 0.8f : 1.0f);
    // The pressed image wins whenever it is valid, whatever the on state.
    const auto& img = showPressed ? pressedImage : (on ? onImage : offImage);
    const auto w = (float) img.getWidth(), h = (float) img.getHeight();
    // Images are drawn at half their pixel size, centred: a 60 x 40 image fills 30 x 20.
    g.drawImage (img, { (float) getWidth() / 2 - w / 4, (float) getHeight() / 2 - h / 4, w / 2, h / 2 },
                 juce::RectanglePlacement::stretchToFit);
}

void VQSwitchButton::drawDefaultSwitch (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xa0222222u));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    g.setColour (juce::Colour (pressed ? 0xf0f0f0f0u : 0xf0ffffffu));
    g.drawText (on ? "On" : "Off", getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
VQCheckbox::VQCheckbox()
{
    value = 0.0f;
}

void VQCheckbox::setup (int index, VQParameterDelegate* d, juce::Image onImage, juce::Image offImage, juce::Image pressedImage)
{
    // The checkbox's own value stays as it is: the next refresh brings it in line.
    toggle.on = d != nullptr && d->getValue (index) >= 0.5f;
    toggle.onImage = onImage;
    toggle.offImage = offImage;
    toggle.pressedImage = pressedImage;
    // Making the checkbox the switch's delegate routes every toggle through switchChanged.
    toggle.delegate = this;
    toggle.pressed = false;
    addAndMakeVisible (toggle);
    parameterIndex = index;
    delegate = d;
}

void VQCheckbox::mouseEnter (const juce::MouseEvent&)
{
    if (delegate != nullptr)
        delegate->parameterMouseEntered (this, parameterIndex);
}

void VQCheckbox::mouseExit (const juce::MouseEvent&)
{
    if (delegate != nullptr)
        delegate->parameterMouseExited (this, parameterIndex);
}

void VQCheckbox::resized()
{
    // The switch covers the whole checkbox so it takes the clicks, and its local coordinates match
    // the checkbox's.
    toggle.setBounds (getLocalBounds());
}

void VQCheckbox::switchChanged (VQSwitchButton*, bool on)
{
    const float newValue = on ? 1.0f : 0.0f;
    if (delegate != nullptr)
    {
        // The delegate sees begin, change, end in that order, with the change always inside the
        // gesture.
        delegate->parameterGestureBegan (this, parameterIndex);
        delegate->parameterValueChanged (this, parameterIndex, newValue);
    }
    if (newValue != value)
        value = newValue;
    if (delegate != nullptr)
        delegate->parameterGestureEnded (this, parameterIndex);
}

void VQCheckbox::showValueOnToggle()
{
    toggle.on = value >= 0.5f;
    toggle.repaint();
}

void VQCheckbox::setValue (float newValue, bool repaintNow)
{
    if (newValue == value)
        return;
    value = newValue;
    // With repaintNow false the switch keeps its old state until a later showValueOnToggle.
    if (repaintNow)
        showValueOnToggle();
}

void VQCheckbox::setValueAndRepaint (float newValue)
{
    if (newValue == value)
        return;
    value = newValue;
    showValueOnToggle();
}

void VQCheckbox::setValueFromHost (int, float newValue)
{
    // The index is ignored: the checkbox serves only its own parameterIndex.
    setValueAndRepaint (newValue);
}

//==============================================================================
OnOffParam::OnOffParam()
{
    // The invisible switch only keeps the state; the control itself takes the mouse.
    toggle.setAlpha (0.0f);
    toggle.setInterceptsMouseClicks (false, false);
}

void OnOffParam::setImages (juce::Image track, juce::Image knob, juce::Font font)
{
    trackImage = track;
    knobImage = knob;
    captionFont = font;
}

void OnOffParam::mouseDown (const juce::MouseEvent& e)
{
    // Calling the switch directly works because its bounds equal this control's, so e's position
    // means the same to both; its mouseUp toggles and, through switchChanged, sets value.
    toggle.mouseDown (e);
    pressed = true;
    repaint();
}

void OnOffParam::mouseUp (const juce::MouseEvent& e)
{
    toggle.mouseUp (e);
    pressed = false;
    repaint();
}

juce::Rectangle<float> OnOffParam::knobArea (bool onSide) const
{
    // The knob's centre sits 10 left or right of the control's centre: in a 40-wide control the on
    // knob starts at x = 26, the off knob at 6.
    const auto cx = (float) getWidth() / 2 - 4.0f + (onSide ? 10.0f : -10.0f);
    return { cx, (float) getHeight() / 2 - 4.0f, 8.0f, 8.0f };
}

void OnOffParam::paint (juce::Graphics& g)
{
    // A 31 x 13 track, centred; the 6.5 corner radius is half its height, giving round ends.
    const juce::Rectangle<float> track ((float) getWidth() / 2 - 15.5f, (float) getHeight() / 2 - 6.5f, 31.0f, 13.0f);
    const bool isOn = value >= 0.5f;

    auto drawKnob = [&] (juce::Rectangle<float> area)
    {
        if (knobImage.isValid())
            g.drawImage (knobImage, area, juce::RectanglePlacement::stretchToFit);
        else
        {
            g.setColour (juce::Colour (0xfff0f0f0u));
            g.fillEllipse (area);
        }
    };

    if (trackImage.isValid())
        g.drawImage (trackImage, track, juce::RectanglePlacement::stretchToFit);
    else
    {
        g.setColour (juce::Colour (0xa0222222u));
        g.fillRoundedRectangle (track, 6.5f);
    }

    drawKnob (knobArea (isOn));
    // While pressed, a half-opacity knob previews where the value will move.
    if (pressed)
    {
        g.setOpacity (0.5f);
        drawKnob (knobArea (! isOn));
        g.setOpacity (1.0f);
    }
}

void OnOffParam::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    // These captions go into the background layer's cache, so sizes are in layer units, twice the
    // view's pixels.
    g.setFont (captionFont.withHeight (19.0f));
    g.setColour (juce::Colour (0xffe0e0e0u));
    g.drawText (offCaption, juce::Rectangle<float> (origin.x, origin.y - 1, 34, bounds.getHeight()),
                juce::Justification::centredRight, false);
    // The on caption's box starts 36 units before the right edge, mirroring the off caption's box
    // at the left.
    g.drawText (onCaption, juce::Rectangle<float> (bounds.getWidth() + origin.x - 36, origin.y - 1, 34, bounds.getHeight()),
                juce::Justification::centredLeft, false);
}
