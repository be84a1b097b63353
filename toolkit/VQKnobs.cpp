/*
 * Defines parameter knobs and sliders that each hold a normalised value from 0 to 1. The value
 * changes through drags, the wheel and double-clicks, and every change is reported through the
 * inherited notify and gesture calls. Painting turns the value into a rotation angle, for knobs,
 * or a handle position, for sliders. A default drawing is used when no image is set. The
 * wheel-pass-through knob briefly hands wheel events to whatever lies below it. The slot knobs and
 * the bus slider add value arcs and also draw background decorations at a given origin.
 */
#include "toolkit/VQKnobs.h"

// Scales by the target's width alone, so the image is assumed to be square: a 100px image in a
// 50px target gives s = 0.5.
void drawImageRotated (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> target,
                       float opacity, float angle)
{
    g.setOpacity (opacity);
    if (! image.isValid() || g.isClipEmpty())
        return;

    const auto iw = (float) image.getWidth(), ih = (float) image.getHeight();
    const auto s = target.getWidth() / iw;
    // Rotation happens about the image centre in image pixels, before scaling, so the centre needs
    // no rescaling. The final translation puts the top-left corner at the target.
    const auto t = juce::AffineTransform::rotation (angle, iw / 2, ih / 2)
                       .scaled (s)
                       .translated (target.getX(), target.getY());
    g.drawImageTransformed (image, t);
}

namespace
{
    float dragDistance (float delta, const juce::MouseEvent& e)
    {
        // Holding Alt moves the control a tenth as far, for fine adjustment.
        return e.mods.isAltDown() ? delta * 0.1f : delta;
    }

    juce::Path centredArc (float cx, float cy, float rx, float ry, float from, float to)
    {
        juce::Path p;
        // Angles are in radians, measured clockwise from 12 o'clock.
        p.addCentredArc (cx, cy, rx, ry, 0.0f, from, to, true);
        return p;
    }

    // The grey track behind both slot knobs, in layer pixels.
    void drawSlotKnobTrack (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin, float range)
    {
        // The track is inset 4px on each side. A 48x48 area gives rx = ry = 20, centred at origin
        // + 24.
        const auto rx = (bounds.getWidth() - 8) / 2, ry = (bounds.getHeight() - 8) / 2;
        g.setColour (juce::Colour (0xff424f4fu));
        g.strokePath (centredArc (origin.x + 4 + rx, origin.y + 4 + ry, rx, ry, -range, range), juce::PathStrokeType (3.0f));
    }

    // The value arc over a slot knob, in logical pixels.
    void drawSlotKnobArc (juce::Graphics& g, const juce::Component& c, float from, float to, juce::Colour colour)
    {
        const auto w = (float) c.getWidth(), h = (float) c.getHeight();
        g.setColour (colour);
        // The arc sits 2px inside the component's edges.
        g.strokePath (centredArc (w / 2, h / 2, (w - 4) / 2, (h - 4) / 2, from, to), juce::PathStrokeType (1.5f));
    }
}

//==============================================================================
void VQImageKnob::setup (int index, juce::Image newKnobImage, VQParameterDelegate* d)
{
    parameterIndex = index;
    knobImage = newKnobImage;
    delegate = d;
}

float VQImageKnob::angleForValue (float v)
{
    // Maps 0..1 linearly onto -rotationRange..+rotationRange. With a range of 2.5, a value of 0
    // gives -2.5, 0.5 gives 0 and 1 gives 2.5.
    return rotationRange * 2 * v - rotationRange;
}

void VQImageKnob::drawDefaultKnob (juce::Graphics& g, float a)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0xa0222222u));
    g.fillEllipse (0, 0, w, h);

    // sin sets x and cos sets y, so a = 0 puts the dot at the bottom and a = pi puts it at the
    // top. With w = 40, rx = 15 and the dot's left edge runs from 2.5 to 32.5, which keeps the 5px
    // dot inside the disc.
    const auto rx = w / 2 - 5, ry = h / 2 - 5;
    g.setColour (juce::Colour (0xfff0f0f0u));
    g.fillEllipse (rx * std::sin (a) + rx + 2.5f, ry * std::cos (a) + ry + 2.5f, 5, 5);
}

void VQImageKnob::mouseEnter (const juce::MouseEvent&)
{
    notifyMouseEntered();
    repaint();
}

void VQImageKnob::mouseExit (const juce::MouseEvent&)
{
    notifyMouseExited();
    repaint();
}

void VQImageKnob::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    // The drag works on deltas between events rather than on the distance from the press, so each
    // event moves the value by its own step.
    lastMouse = e.getPosition();
    beginGesture();
}

void VQImageKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // Example: dragSensitivity 1, height 40, dragging up 30px gives dy = -30. The divisor is
    // jmax(60, 40) = 60, so the value rises by 0.5, or by 0.05 with Alt held. The 60px floor keeps
    // small knobs from jumping.
    const auto dy = dragDistance ((e.position.y - (float) lastMouse.y) * dragSensitivity, e);
    lastMouse = e.getPosition();
    // Screen y grows downward, so subtracting makes an upward drag raise the value.
    value = juce::jlimit (0.0f, 1.0f, value - dy / (float) juce::jmax (60, getHeight()));
    notifyValueChanged();
    repaint();
}

void VQImageKnob::mouseUp (const juce::MouseEvent&)
{
    if (isEnabled())
        endGesture();
}

void VQImageKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    // Repaints only when resetToDefault returns true.
    if (isEnabled() && resetToDefault())
        repaint();
}

void VQImageKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
        return;
    nudgeByWheel (wheel, e.mods.isAltDown());
    repaint();
}

void VQImageKnob::paint (juce::Graphics& g)
{
    const auto angle = angleForValue (value);
    if (knobImage.isValid())
        drawImageRotated (g, knobImage, getLocalBounds().toFloat(), 1.0f, angle);
    else
        drawDefaultKnob (g, juce::MathConstants<float>::pi - angle);
}

void VQImageKnob::setValue (float newValue, bool repaintNow)
{
    // An unchanged value skips the repaint.
    if (newValue == value)
        return;
    value = newValue;
    if (repaintNow)
        repaint();
}

void VQImageKnob::setValueAndRepaint (float newValue)
{
    setValue (newValue, true);
}

void VQImageKnob::setValueFromHost (int, float newValue)
{
    setValue (newValue, true);
}

//==============================================================================
VQSlider::VQSlider()
{
    // Sliders start at the middle of their range.
    value = 0.5f;
}

void VQSlider::setup (int index, VQParameterDelegate* d, juce::Image handle, int handleW, int handleH,
                      bool isHorizontal, juce::Image track, float thickness)
{
    parameterIndex = index;
    delegate = d;
    handleImage = handle;
    handleWidth = (float) handleW;
    handleHeight = (float) handleH;
    horizontal = isHorizontal;
    // An invalid track image leaves the earlier track and hasTrack as they were.
    if (track.isValid())
    {
        hasTrack = true;
        trackImage = track;
        // The thickness is truncated to whole pixels: 3.7 becomes 3.
        trackThickness = (float) (int) thickness;
    }
}

void VQSlider::setHandleImage (juce::Image handle, int width, int height)
{
    handleImage = handle;
    handleWidth = (float) width;
    handleHeight = (float) height;
}

void VQSlider::setTrackImage (juce::Image track, int thickness)
{
    trackImage = track;
    trackThickness = (float) thickness;
    hasTrack = true;
}

juce::Rectangle<float> VQSlider::getHandleBounds() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (horizontal)
        return { (w - handleWidth) * value, h / 2 - handleHeight / 2, handleWidth, handleHeight };
    // Vertical sliders are inverted, so 1 is at the top. Example: h = 100, handleHeight 20 and
    // value 0.25 give y = 0.75 * 80 = 60. The handle always stays inside the component.
    return { w / 2 - handleWidth / 2, (1 - value) * (h - handleHeight), handleWidth, handleHeight };
}

void VQSlider::drawDefaultSlider (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (defaultColour);
    // The 2px line runs between the handle's centre positions at each end of its travel.
    if (horizontal)
        g.fillRect (handleWidth / 2, h / 2 - 1, w - handleWidth, 2.0f);
    else
        g.fillRect (w / 2 - 1, handleHeight / 2, 2.0f, h - handleHeight);
    g.fillRoundedRectangle (getHandleBounds(), 3.0f);
}

void VQSlider::paint (juce::Graphics& g)
{
    // Without a handle image the track image is ignored as well.
    if (! handleImage.isValid())
    {
        drawDefaultSlider (g);
        return;
    }

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto t = trackThickness;
    if (hasTrack)
    {
        const auto track = horizontal ? juce::Rectangle<float> (handleWidth / 2, h / 2 - t / 2, w - handleWidth, t)
                                      : juce::Rectangle<float> (w / 2 - t / 2, handleHeight / 2, t, h - handleHeight);
        g.drawImage (trackImage, track, juce::RectanglePlacement::stretchToFit);
    }
    g.drawImage (handleImage, getHandleBounds(), juce::RectanglePlacement::stretchToFit);
}

void VQSlider::mouseEnter (const juce::MouseEvent&)
{
    notifyMouseEntered();
    repaint();
}

void VQSlider::mouseExit (const juce::MouseEvent&)
{
    notifyMouseExited();
    repaint();
}

void VQSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    lastMouse = e.getPosition();
    beginGesture();
}

void VQSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // A rightward or upward drag raises the value. The distance is divided by at least 60px, so
    // 30px on a short slider moves the value by 0.5.
    if (horizontal)
        value += dragDistance (e.position.x - (float) lastMouse.x, e) / (float) juce::jmax (60, getWidth());
    else
        value -= dragDistance (e.position.y - (float) lastMouse.y, e) / (float) juce::jmax (60, getHeight());

    lastMouse = e.getPosition();
    // The value is clamped only after the move, so an overshoot pins it at 0 or 1.
    value = juce::jlimit (0.0f, 1.0f, value);
    notifyValueChanged();
    repaint();
}

void VQSlider::mouseUp (const juce::MouseEvent&)
{
    if (isEnabled())
        endGesture();
}

void VQSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled() && resetToDefault())
        repaint();
}

void VQSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
        return;
    nudgeByWheel (wheel, e.mods.isAltDown());
    repaint();
}

void VQSlider::setValueAndRepaint (float newValue)
{
    // Unlike the knob, this always repaints, even when the value is unchanged.
    value = newValue;
    repaint();
}

void VQSlider::setValueFromHost (int, float newValue)
{
    setValueAndRepaint (newValue);
}

//==============================================================================
WheelPassThroughKnob::~WheelPassThroughKnob() = default;

void WheelPassThroughKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Ctrl, or wheelToKnob, makes the wheel turn the knob. Otherwise the knob stops taking mouse
    // events for 100 ms so that later wheel events reach the component behind it; the first event
    // is dropped.
    if (wheelToKnob || e.mods.isCtrlDown())
    {
        VQImageKnob::mouseWheelMove (e, wheel);
        return;
    }

    // Events that arrive during an active pass-through are ignored, so only one delayed end is
    // ever pending.
    if (wheelPassThrough)
        return;

    // Let the scrolling container below take the wheel for a moment.
    wheelPassThrough = true;
    setInterceptsMouseClicks (false, false);
    // The knob may be deleted within the delay; the SafePointer then reads null and the callback
    // does nothing.
    juce::Component::SafePointer<WheelPassThroughKnob> safe (this);
    scheduleWheelPassThroughEnd ([safe]
    {
        if (auto* knob = safe.getComponent())
            knob->endWheelPassThrough();
    });
}

void WheelPassThroughKnob::endWheelPassThrough()
{
    setInterceptsMouseClicks (true, true);
    wheelPassThrough = false;
}

void WheelPassThroughKnob::scheduleWheelPassThroughEnd (std::function<void()> fn)
{
    juce::Timer::callAfterDelay (100, std::move (fn));
}

//==============================================================================
void SlotBigKnob::paint (juce::Graphics& g)
{
    // The arc starts at 0, straight up, so it grows clockwise above 0.5 and counter-clockwise
    // below it. The knob image is fixed at 44x44 and centred.
    drawSlotKnobArc (g, *this, 0.0f, angleForValue (value), juce::Colour (0xffffd15bu));
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (knobImage.isValid())
        drawImageRotated (g, knobImage, { w / 2 - 22, h / 2 - 22, 44, 44 }, 1.0f, angleForValue (value));
    else
        drawDefaultKnob (g, juce::MathConstants<float>::pi - angleForValue (value));
}

void SlotBigKnob::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    drawSlotKnobTrack (g, bounds, origin, rotationRange);
    // The small ring above the knob marks its centre position.
    g.setColour (juce::Colour (0xa0424f4fu));
    // The 7px ring sits 14px above the area and is centred horizontally.
    g.drawEllipse (bounds.getWidth() / 2 + origin.x - 3.5f, origin.y - 14, 7, 7, 1.0f);
}

void SlotSmallKnob::paint (juce::Graphics& g)
{
    // The arc grows from the minimum position, -rotationRange. The image is fixed at 24x24.
    drawSlotKnobArc (g, *this, -rotationRange, angleForValue (value), juce::Colour (0xffa6eba6u));
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (knobImage.isValid())
        drawImageRotated (g, knobImage, { w / 2 - 12, h / 2 - 12, 24, 24 }, 1.0f, angleForValue (value));
    else
        drawDefaultKnob (g, juce::MathConstants<float>::pi - angleForValue (value));
}

void SlotSmallKnob::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    drawSlotKnobTrack (g, bounds, origin, rotationRange);
    g.setColour (juce::Colour (0xffa6eba6u));
    g.setFont (letterFont.withHeight (19.0f));
    // The letter sits 10px to the left of the area's right edge and 10px above its top.
    g.drawText (letter, juce::Rectangle<float> (bounds.getWidth() + origin.x - 10, origin.y - 10, 25, 25),
                juce::Justification::topLeft, true);
}

//==============================================================================
void BusSlider::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    const auto w = bounds.getWidth(), h = bounds.getHeight();
    const auto hh2 = 2 * handleHeight;
    g.setColour (juce::Colours::black);
    // The groove leaves one handle height clear at each end.
    g.fillRect (w / 2 + origin.x - 1, origin.y + hh2 / 2, 4.0f, h - hh2);

    // Without a range parameter, only the groove is drawn.
    if (rangeParameter == nullptr)
        return;

    const auto& range = rangeParameter->getNormalisableRange();
    for (float db : { 6.0f, 0.0f, -6.0f, -12.0f, -24.0f, -36.0f, -48.0f, -96.0f })
    {
        // Marks outside the parameter's range are clamped onto its ends.
        const auto m = range.convertTo0to1 (juce::jlimit (range.start, range.end, db));
        // Truncating to whole pixels keeps the 1px ticks sharp. Example: h = 200, handleHeight 10
        // gives hh2 = 20, so m = 1 lands at origin.y + 12 and m = 0 at origin.y + 188.
        const auto y = (float) (int) ((1 - m) * (h - hh2 - 4) + origin.y + hh2 / 2 + 2);
        // The 0 dB tick gets the darker colour.
        g.setColour (juce::Colour (db == 0.0f ? 0xff404040u : 0xff758d75u));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (w / 2 + origin.x - 44, y, w / 2 + origin.x - 8, y + 1));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (w / 2 + origin.x + 8, y, w / 2 + origin.x + 44, y + 1));
    }
}
