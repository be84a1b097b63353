/*
 * Draws the sampler editor's shared controls on top of toolkit widgets, whose value and mouse
 * handling stay in the base classes. Art that does not move with the value goes into
 * drawBackgroundImage, which draws into the owner's 2x layer through WidgetPixels so the
 * coordinates stay in widget pixels. paint draws only what follows the value, such as handles,
 * value arcs and rotated knob images. The anonymous helpers supply the palette, stretched image
 * drawing with an opacity, 1.5 px arcs and the small knob face, and SamplerWidgetMaths supplies
 * the value-to-position maths. MasterMeters keeps clipHold as state shared by paint, getLook and
 * mouseDown.
 */
#include "editor/window/SamplerWidgets.h"

#include "editor/window/SamplerWidgetMaths.h"
#include "toolkit/AssetArchive.h"
#include "toolkit/VQFormatters.h"

using namespace samplerwidgets;

namespace
{
// Palette shared by the widgets below; stripCaptionInk is the one colour given an alpha below
// full, at 85 %.
const juce::Colour artGrey (0xff6a6f6cu);
const juce::Colour scaleLabelGrey (0xffaab0acu);
const juce::Colour gold (0xffd4b679u);
const juce::Colour yellowArc (0xffffd15bu);
const juce::Colour lightArc (0xffd7d2bcu);
const juce::Colour green (0xffb6eeb6u);
const juce::Colour stripCaptionInk = juce::Colour (0xffe9e6d6u).withAlpha (0.85f);

// Background art is drawn into the owner's 2x layer; this lets it draw in the widget's pixels.
struct WidgetPixels
{
    // Members initialise in declaration order, so saved captures the state before the transform is
    // added, and its destructor at the end of the scope removes the scale and translation again.
    WidgetPixels (juce::Graphics& graphics, juce::Point<float> origin) : g (graphics), saved (graphics)
    {
        // A widget point p lands at 2p + origin in the layer; for example, with origin (40, 10),
        // the widget point (5, 3) lands at (50, 16).
        g.addTransform (juce::AffineTransform::scale (2.0f).translated (origin));
    }

    juce::Graphics& g;
    juce::Graphics::ScopedSaveState saved;
};

// An invalid image draws nothing, so art that failed to load is skipped. Opacity is reset to 1
// afterwards so later fills on the same Graphics are not faded.
void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float opacity = 1.0f)
{
    if (! image.isValid())
        return;
    g.setOpacity (opacity);
    g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
    g.setOpacity (1.0f);
}

// Angles are in radians, clockwise from twelve o'clock as juce::Path::addCentredArc takes them,
// and every arc drawn here is a 1.5 px stroke.
void strokeArc (juce::Graphics& g, juce::Colour colour, float cx, float cy, float rx, float ry, float from, float to)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, rx, ry, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (1.5f));
}

// The handle of a horizontal slider at the value, its top at y.
juce::Rectangle<float> horizontalHandle (const VQSlider& s, float v, float y)
{
    // The left edge moves over width minus handleWidth, so v 0 is flush left and v 1 flush right;
    // with width 100, handleWidth 10 and v 0.5, x is 45.
    return { ((float) s.getWidth() - s.handleWidth) * v, y, s.handleWidth, s.handleHeight };
}

// Ring and disc behind the small knobs of the trigger settings and the slot edit panel.
void drawSmallKnobFace (juce::Graphics& g, float h)
{
    // The ring is inset 2 px so the stroke stays inside the h x h square. The disc is filled in
    // the artGrey that strokeArc left set, at 18 px and centred at (h/2, h/2).
    strokeArc (g, artGrey, h / 2, h / 2, h / 2 - 2, h / 2 - 2, -knobRange, knobRange);
    g.fillEllipse (h / 2 - 9, h / 2 - 9, 18, 18);
}

// Draws the value arc from the start of the sweep to the value's angle over the grey ring, then
// the knob image turned by that same angle inside the 18 px disc.
void drawSmallKnobValue (juce::Graphics& g, const VQImageKnob& knob, float v)
{
    const auto h = (float) knob.getHeight();
    const auto a = knobAngle (v, knob.rotationRange);
    strokeArc (g, lightArc, h / 2, h / 2, h / 2 - 2, h / 2 - 2, -knob.rotationRange, a);
    if (knob.knobImage.isValid())
        drawImageRotated (g, knob.knobImage, { h / 2 - 9, h / 2 - 9, 18, 18 }, 1.0f, a);
}

// Text is rendered into a transparent 100 x 20 image with a 21 px font and ends in an ellipsis if
// too long; RoundRobinSwitchButton stretches it into a 50 x 10 box, so the label is drawn at twice
// its screen size.
juce::Image renderLabel (const juce::String& text, juce::Colour colour, const juce::Font& font)
{
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    g.setFont (font.withHeight (21.0f));
    g.setColour (colour);
    g.drawText (text, juce::Rectangle<float> (0, 0, 100, 20), juce::Justification::centredLeft, true);
    return image;
}
}

//==============================================================================
void SlotMeters::drawSegment (juce::Graphics& g, juce::Rectangle<float> area, int kind)
{
    // kind is clamped to 0..3 before indexing, so any kind above 3 draws with the fourth,
    // translucent entry and any kind below 0 with the first.
    static const juce::uint32 colours[] { 0xff55dd55u, 0xffaaee55u, 0xffff5555u, 0x90202020u };
    g.setColour (juce::Colour (colours[juce::jlimit (0, 3, kind)]));
    g.fillEllipse (area);
}

VQMeters::Look MasterMeters::getLook() const
{
    const auto h = (float) getHeight();
    const float yLevel = masterMeterY (levelDb, h);
    const float topZone = 6.0f * h / 66.0f;
    int lit = 0;
    bool hasTopRow = false;
    // Walks the same 4 px rows as paint, from the bottom up. For h 66, the rows are at y 66, 62 …
    // 2 (17 rows) and topZone is 6, so only the row at y 2 is in the top zone; a row counts as lit
    // unless it lies above yLevel.
    for (float y = h; y >= 0.0f; y -= 4.0f)
    {
        lit += y < yLevel ? 0 : 1;
        hasTopRow = hasTopRow || y < topZone;
    }
    // paint raises the hold to the level whenever a row lies in the top zone.
    const float hold = hasTopRow ? juce::jmax (clipHold, levelDb) : clipHold;
    // A hold at or below 0 is reported as 0, matching paint, which draws the hold bar only when
    // clipHold is above 0.
    return { lit, hold > 0.0f ? hold : 0.0f };
}

void MasterMeters::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float level = levelDb;
    const float yLevel = masterMeterY (level, h);
    const float topZone = 6.0f * h / 66.0f;

    // paint also updates clipHold: whenever a row lies in the top zone, the hold rises to the
    // current level, so the hold is only as recent as the last paint. Lit rows in the top zone are
    // red and the rest white; unlit rows are a faint 1.5 px bar set 0.25 px down.
    for (float y = h; y >= 0.0f; y -= 4.0f)
    {
        const bool top = y < topZone;
        if (top)
            clipHold = juce::jmax (clipHold, level);
        if (y < yLevel)
        {
            g.setColour (juce::Colour (0x2f000000u));
            g.fillRect (0.0f, y + 0.25f, w, 1.5f);
        }
        else
        {
            g.setColour (juce::Colour (top ? 0xffff0000u : 0xffffffffu));
            g.fillRect (0.0f, y, w, 2.0f);
        }
    }

    // The hold bar goes at the row position of the held level, over the rows already drawn.
    if (clipHold > 0.0f)
    {
        g.setColour (juce::Colour (0xffff0000u));
        g.fillRect (0.0f, masterMeterY (clipHold, h), w, 2.0f);
    }
}

void MasterMeters::mouseDown (const juce::MouseEvent&)
{
    // Clearing the hold takes effect on the repaint, but that paint raises it again at once if the
    // current level is still above 0.
    clipHold = 0.0f;
    repaint();
}

//==============================================================================
void EnvelopeSwitch::setEnabled (bool shouldBeEnabled)
{
    // A disabled switch also stops clicks on itself and its children, so it cannot be toggled;
    // paint then shows only the disabled image.
    enabled = shouldBeEnabled;
    setInterceptsMouseClicks (enabled, enabled);
    repaint();
}

void EnvelopeSwitch::paint (juce::Graphics& g)
{
    // Images are drawn at half their pixel size and centred; for example, a 40 x 30 image in a 50
    // x 50 switch goes to (15, 17.5, 20, 15).
    const auto halfSize = [this] (const juce::Image& img)
    {
        const auto iw = (float) img.getWidth(), ih = (float) img.getHeight();
        return juce::Rectangle<float> ((float) getWidth() / 2 - iw / 4, (float) getHeight() / 2 - ih / 4, iw / 2, ih / 2);
    };

    if (! enabled)
    {
        drawStretched (g, disabledImage, halfSize (disabledImage));
        return;
    }
    // Without a pressed image, a press shows the on or off image at 80 % opacity instead.
    const bool showPressed = pressed && pressedImage.isValid();
    const auto& img = showPressed ? pressedImage : (on ? onImage : offImage);
    drawStretched (g, img, halfSize (img), pressed && ! pressedImage.isValid() ? 0.8f : 1.0f);
}

//==============================================================================
void RoundRobinSwitchButton::setup (juce::Image newSwitchImage, juce::Image newFrameImage, juce::Font newFont)
{
    // The four labels are rendered only here, and paint just stretches them, so a new font or
    // colour needs setup to be called again.
    switchImage = newSwitchImage;
    frameImage = newFrameImage;
    font = newFont;
    sequentialGreenImage = renderLabel ("SEQUENTIAL", green, font);
    sequentialGoldImage = renderLabel ("SEQUENTIAL", gold, font);
    randomGreenImage = renderLabel ("RANDOM", green, font);
    randomGoldImage = renderLabel ("RANDOM", gold, font);
}

void RoundRobinSwitchButton::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const juce::Rectangle<float> upper (3, 2.5f, 6, 6), lower (3, 16.5f, 6, 6);
    drawStretched (g, frameImage, { 0, 0, 11.5f, 25 });
    // When on, SEQUENTIAL is gold, RANDOM is green and the switch image sits in the lower 6 x 6
    // slot; when off, all three swap. While pressed, a half-opaque copy previews the other slot.
    drawStretched (g, on ? sequentialGoldImage : sequentialGreenImage, { w - 50, 1, 50, 10 });
    drawStretched (g, on ? randomGreenImage : randomGoldImage, { w - 50, 15, 50, 10 });
    drawStretched (g, switchImage, on ? lower : upper);
    if (pressed)
        drawStretched (g, switchImage, on ? upper : lower, 0.5f);
}

//==============================================================================
void SlotListButton::paint (juce::Graphics& g)
{
    VQButton::paint (g);
    const auto& in = labelStyle.textInsets;
    // The label box starts at x 0 instead of at the left inset and is widened by in.x; only the
    // top and height honour the vertical inset.
    paintLabelAndIcon (g, { 0.0f, in.y, (float) getWidth() + in.x, (float) getHeight() - in.y }, 1.0f);
}

void OutputsListView::paintBackground (juce::Graphics& g, float width, float height)
{
    g.setColour (juce::Colour (0xff444f4fu));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 2.0f);
}

PopupListItem::PopupListItem (AssetArchive& assets, juce::String rowText, VQListItemStyle rowStyle, int id)
    : VQListItem (std::move (rowText), std::move (rowStyle), id)
{
    // Each row loads its own three images from the archive; paintRowBackground chooses the
    // disabled image first, then the pressed one, then the normal one.
    disabledImage = loadArchiveImage (assets, "Popups/p_btn_paste_inactive.png");
    pressedImage = loadArchiveImage (assets, "Popups/p_btn_copy_mousedown.png");
    normalImage = loadArchiveImage (assets, "Popups/p_btn_copy_default.png");
}

void PopupListItem::paintRowBackground (juce::Graphics& g)
{
    const auto& image = isDisabledLook() ? disabledImage : (pressed ? pressedImage : normalImage);
    drawStretched (g, image, getLocalBounds().toFloat());
}

//==============================================================================
void RoundRobinSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The track runs from half a handle in on each side, so its ends meet the handle's centre at
    // values 0 and 1; its height is trackThickness from the top.
    if (hasTrack)
        drawStretched (g, trackImage, { handleWidth / 2, 0, w - handleWidth, trackThickness });
    // The handle's top is at mid-height, so it hangs below the widget's centre line.
    drawStretched (g, handleImage, horizontalHandle (*this, value, h / 2));
}

void MiniSlider::drawBackgroundImage (juce::Graphics& layer, juce::Rectangle<float>, juce::Point<float> origin)
{
    // Static art in widget pixels: a baseline 7 px above the bottom spans handle centre to handle
    // centre, and centreMark adds a vertical line with a small circle at the top.
    WidgetPixels px (layer, origin);
    auto& g = px.g;
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (artGrey);
    if (centreMark)
    {
        g.drawLine (w / 2, h - 18, w / 2, h - 5, 0.5f);
        g.drawEllipse (w / 2 - 1.75f, 0, 3.5f, 3.5f, 0.5f);
    }
    g.fillRect (handleWidth / 2, h - 7, w - handleWidth, 1.0f);
}

void MiniSlider::paint (juce::Graphics& g)
{
    // The handle's top sits handleHeight + 8 px above the bottom, which puts its bottom edge 8 px
    // up, just above the baseline drawn 7 px up.
    drawStretched (g, handleImage, horizontalHandle (*this, value, (float) getHeight() - handleHeight - 8));
}

void CurveSlider::drawBackgroundImage (juce::Graphics& layer, juce::Rectangle<float>, juce::Point<float> origin)
{
    WidgetPixels px (layer, origin);
    auto& g = px.g;
    // c is the baseline's y; paint uses the same c as the curve's floor. The grey centre line
    // rises from c to half that height.
    const auto w = (float) getWidth(), c = (float) getHeight() - handleHeight - 8;
    g.setColour (artGrey);
    g.drawLine (w / 2, c / 2, w / 2, c, 0.5f);
    g.fillRect (handleWidth / 2, c, w - handleWidth, 1.0f);
}

void CurveSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto c = h - handleHeight - 8;
    const auto span = w - handleWidth;
    // Each pixel column i gets y = (1 - (i / span)^e) * c, so the curve starts on the baseline at
    // the left and rises to the top at the right. With e 2, the midpoint has y 0.75c, a quarter of
    // the way up; with e 1, the curve is a straight diagonal.
    const auto e = curveExponent (value);
    // span is truncated to whole columns. A width no larger than handleWidth gives n of 0 or less,
    // which skips the curve but still draws the handle. The last point is at i = n - 1, just short
    // of the right end.
    const int n = (int) span;
    if (n > 0)
    {
        juce::Path curve;
        for (int i = 0; i < n; ++i)
        {
            const juce::Point<float> p (handleWidth / 2 + (float) i, (1.0f - std::pow ((float) i / span, e)) * c);
            if (i == 0)
                curve.startNewSubPath (p);
            else
                curve.lineTo (p);
        }
        g.setColour (gold);
        g.strokePath (curve, juce::PathStrokeType (1.0f));
    }
    drawStretched (g, handleImage, horizontalHandle (*this, value, h - handleHeight - 6));
}

void RandomSlider::drawBackgroundImage (juce::Graphics& layer, juce::Rectangle<float>, juce::Point<float> origin)
{
    WidgetPixels px (layer, origin);
    px.g.setColour (juce::Colour (0x2f000000u));
    px.g.fillRect (handleWidth / 2, (float) getHeight() / 2 - 0.5f, (float) getWidth() - handleWidth, 1.0f);
}

void RandomSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colours::black);
    g.fillRect (handleWidth / 2, h / 2 - 0.5f, w - handleWidth, 1.0f);
    // The handle is centred vertically on the 1 px line drawn just above.
    drawStretched (g, handleImage, horizontalHandle (*this, value, h / 2 - handleHeight / 2));
}

//==============================================================================
void SlotSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Vertical fader: value 1 puts the handle at the top and 0 at the bottom, over h -
    // handleHeight; with h 200, handleHeight 20 and value 0.75, its top is at 45.
    drawStretched (g, handleImage, { w / 2 - handleWidth / 2, (1 - value) * (h - handleHeight), handleWidth, handleHeight });
}

void SlotSlider::drawBackgroundImage (juce::Graphics& layer, juce::Rectangle<float>, juce::Point<float> origin)
{
    WidgetPixels px (layer, origin);
    auto& g = px.g;
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colours::black);
    // The track covers only the range the handle's centre travels, half a handle in from each end.
    g.fillRect (w / 2 - 0.5f, handleHeight / 2, 1.0f, h - handleHeight);
    // Without its parameter the fader has no 0 dB to mark.
    if (hostParameter == nullptr)
        return;
    const auto u = hostParameter->getNormalisableRange().convertTo0to1 (0.0f);
    // 0 dB goes through the parameter's own range and is placed where the handle's centre would
    // be; with h 200, handleHeight 20 and u 0.75, y is 180 × 0.25 + 10 = 55.
    const auto y = (h - handleHeight) * (1 - u) + handleHeight / 2;
    g.setColour (juce::Colour (0x4c000000u));
    g.drawLine (w / 2 - 15, y, w / 2 - 5, y, 0.5f);
    g.drawLine (w / 2 + 5, y, w / 2 + 15, y, 0.5f);
}

void MasterSlider::drawBackgroundImage (juce::Graphics& layer, juce::Rectangle<float>, juce::Point<float> origin)
{
    WidgetPixels px (layer, origin);
    auto& g = px.g;
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colours::black);
    // The master track is 2 px wide and reaches 3.5 px above half a handle, so it is longer than
    // SlotSlider's.
    g.fillRect (w / 2 - 0.5f, handleHeight / 2 - 3.5f, 2.0f, h - handleHeight + 4);
    if (hostParameter == nullptr)
        return;

    static const std::pair<float, const char*> marks[] {
        { 6.0f, "6" }, { 3.0f, "3" }, { 0.0f, "0" }, { -3.0f, "-3" }, { -6.0f, "-6" }, { -12.0f, "-12" },
        { -18.0f, "-18" }, { -24.0f, "-24" }, { -36.0f, "-36" }, { -48.0f, "-48" }, { -96.0f, "-inf" },
    };
    const auto& range = hostParameter->getNormalisableRange();
    g.setFont (font.withHeight (9.0f));
    // The strips are dark: the scale takes the light ink of their captions.
    g.setColour (stripCaptionInk);
    for (const auto& [db, text] : marks)
    {
        // Each mark is clamped into the parameter's range first, so marks beyond either end stack
        // at that end rather than being dropped.
        const auto m = range.convertTo0to1 (juce::jlimit (range.start, range.end, db));
        // y is rounded down to a half widget pixel, which is one whole layer pixel at 2x; for
        // example, 37.8 becomes floor(75.6) / 2 = 37.5.
        const auto y = std::floor (2.0f * faderMarkY (m, h - handleHeight, handleHeight)) / 2.0f;
        // A tick one layer pixel thick lies crisp on a single row when centred in it, not on the
        // edge between two.
        const auto tickY = y + 0.25f;
        g.drawLine (w / 2 - 22, tickY, w / 2 - 4, tickY, 0.5f);
        g.drawLine (w / 2 + 4, tickY, w / 2 + 22, tickY, 0.5f);
        // Labels are right-justified in a 25 px box that ends 25 px left of centre, left of the
        // left tick, and centred vertically on y.
        g.drawText (text, juce::Rectangle<float> (w / 2 - 50, y - 4.5f, 25, 9), juce::Justification::centredRight, false);
    }
}

//==============================================================================
void ChokeKnob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // chokeRadius derives the radius from the value and the width. A radius of 0 or less draws
    // nothing, so the lowest values leave the knob blank.
    const auto r = chokeRadius (value, w);
    if (r <= 0.0f)
        return;
    g.setColour (juce::Colour (0xff9dc197u));
    g.fillEllipse (w / 2 - r + 0.5f, h / 2 - r + 0.5f, 2 * r, 2 * r);
}

void PreviewKnob::drawBackgroundImage (juce::Graphics& layer, juce::Rectangle<float>, juce::Point<float> origin)
{
    WidgetPixels px (layer, origin);
    // The face is laid out from the height alone, in an h x h square at the widget's left.
    drawSmallKnobFace (px.g, (float) getHeight());
}

void PreviewKnob::paint (juce::Graphics& g)
{
    drawSmallKnobValue (g, *this, value);
}

void TriggerSettingsTimeKnob::setActive (bool shouldBeActive)
{
    // An inactive knob also ignores clicks, and paint shows "n/a" in grey with no arc or image.
    active = shouldBeActive;
    setInterceptsMouseClicks (active, active);
    repaint();
}

void TriggerSettingsTimeKnob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The text box sits right of the h x h knob square with a 6 px gap, is 12 px tall and ends 4
    // px above the bottom.
    const juce::Rectangle<float> textBox (h + 6, h - 16, w - h - 6, 12);
    g.setFont (font);
    if (! active)
    {
        g.setColour (artGrey);
        g.drawText ("n/a", textBox, juce::Justification::topLeft, true);
        return;
    }
    drawSmallKnobValue (g, *this, value);
    g.setColour (gold);
    g.drawText (formatSeconds (timeKnobSeconds (value)), textBox, juce::Justification::topLeft, true);
}

void TriggerSettingsPitch::drawBackgroundImage (juce::Graphics& layer, juce::Rectangle<float>, juce::Point<float> origin)
{
    WidgetPixels px (layer, origin);
    auto& g = px.g;
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (artGrey);
    const auto radius = w / 2 - 2;
    // 25 dots, one per semitone from -12 to +12, in steps of rotationRange / 12. k 12 is angle 0,
    // straight up; since angles run clockwise from the top, x uses sin and y uses -cos.
    for (int k = 0; k <= 24; ++k)
    {
        const auto a = -rotationRange + (float) k * rotationRange / 12.0f;
        const auto cx = w / 2 + radius * std::sin (a), cy = h / 2 - radius * std::cos (a);
        g.fillEllipse (cx - 1.25f, cy - 1.25f, 2.5f, 2.5f);
    }
    // The scale's boxes are 25 x 10: the value font is far too tall for them. The labels are
    // lighter than the dots: in the dots' grey they read at about 2.5 : 1 on the panel.
    g.setColour (scaleLabelGrey);
    // Labels are drawn outside the widget's bounds: the low box starts 23 px left of it, the high
    // box 2 px inside the right edge, and "0" sits above the top at y -13.
    const juce::Rectangle<float> low (-23, (w + h) / 2 - 16, 25, 10), high (w - 2, (w + h) / 2 - 16, 25, 10);
    g.setFont (fontFittingBox (font, { "-12", "+12", "0" }, low));
    g.drawText ("0", juce::Rectangle<float> (w / 2 - 10, -13, 20, 10), juce::Justification::centredTop, false);
    g.drawText ("-12", low, juce::Justification::topRight, false);
    g.drawText ("+12", high, juce::Justification::topLeft, false);
}

void TriggerSettingsPitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // pitchSnap is applied before the angle. The arc starts at angle 0, the centre dot, and runs
    // left or right to the value, unlike the other knobs, whose arc starts at -rotationRange.
    const auto a = knobAngle (pitchSnap (value), rotationRange);
    strokeArc (g, yellowArc, w / 2, h / 2, w / 2 - 2, h / 2 - 2, 0.0f, a);
    if (knobImage.isValid())
        drawImageRotated (g, knobImage, { w / 2 - 22, h / 2 - 22, 44, 44 }, 1.0f, a);
}

void TriggerSettingsBigKnob::drawBackgroundImage (juce::Graphics& layer, juce::Rectangle<float>, juce::Point<float> origin)
{
    WidgetPixels px (layer, origin);
    auto& g = px.g;
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The grey ring covers the full sweep; the 44 px disc is drawn only after clearSmallFace.
    strokeArc (g, artGrey, w / 2, h / 2, w / 2 - 2, h / 2 - 2, -rotationRange, rotationRange);
    if (! smallFace)
        g.fillEllipse (w / 2 - 22, h / 2 - 22, 44, 44);
}

void TriggerSettingsBigKnob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto a = knobAngle (value, rotationRange);
    strokeArc (g, yellowArc, w / 2, h / 2, w / 2 - 2, h / 2 - 2, -rotationRange, a);
    // A 38 px face by default and 44 px after clearSmallFace, which matches the disc the
    // background draws in that case.
    const float face = smallFace ? 38.0f : 44.0f;
    if (knobImage.isValid())
        drawImageRotated (g, knobImage, { w / 2 - face / 2, h / 2 - face / 2, face, face }, 1.0f, a);
}

//==============================================================================
void SamplerScrollerLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                                bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    g.setColour (juce::Colours::white);
    // The outline is inset 2 px on the leading side and made 9 px shorter across the bar; the
    // thumb rectangle from scrollThumb is filled in the same white with 2 px corners.
    if (vertical)
        g.drawRoundedRectangle (fx + 2, fy, fw - 9, fh, 3.0f, 1.0f);
    else
        g.drawRoundedRectangle (fx, fy + 2, fw, fh - 9, 3.0f, 1.0f);
    g.fillRoundedRectangle (scrollThumb (vertical, fx, fy, fw, fh, thumbStart, thumbSize), 2.0f);
}
