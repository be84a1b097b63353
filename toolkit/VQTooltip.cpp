/*
 * A fading value bubble and a spinning load indicator, each driven by its own 16 ms timer. The
 * tooltip re-parents itself into a host chosen from the target's ancestors, places its box beside
 * the target and keeps it inside the host. On each tick, countdownTicks first runs down the delay;
 * fadeLevel then rises while showing and falls after hide(), and alpha follows it. The indicator
 * builds its ring image whenever it is resized and only rotates and repaints on each tick.
 */
#include "toolkit/VQTooltip.h"

VQTooltip::VQTooltip()
{
    // Starts fully transparent; only the timer's fade raises the alpha.
    setAlpha (0.0f);
    // Clicks pass through to the controls underneath.
    setInterceptsMouseClicks (false, false);
}

void VQTooltip::paint (juce::Graphics& g)
{
    paintBackground (g);
    paintText (g);
}

void VQTooltip::paintBackground (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (cornerSize > 0.0f)
    {
        const auto b = borderThickness;
        g.setColour (borderColour);
        // The outer radius grows by half the border so the border ring follows the inner corner
        // evenly.
        g.fillRoundedRectangle (0, 0, w, h, b / 2 + cornerSize);
        g.setColour (backgroundColour);
        // The inner face is inset by the border on every side; jmax keeps its size from going
        // negative when the tooltip is smaller than two borders.
        g.fillRoundedRectangle (b, b, juce::jmax (0.0f, w - 2 * b), juce::jmax (0.0f, h - 2 * b), cornerSize);
    }
    else
    {
        // Without rounding the border is always one pixel, whatever borderThickness holds.
        g.fillAll (backgroundColour);
        g.setColour (borderColour);
        g.drawRect (getLocalBounds(), 1);
    }
}

void VQTooltip::paintText (juce::Graphics& g)
{
    g.setColour (textColour);
    g.setFont (font);
    // The final true draws an ellipsis when the text is wider than the box.
    g.drawText (text, getLocalBounds(), juce::Justification (justification), true);
}

int VQTooltip::getTextWidth (juce::String s)
{
    // Rounded up so that a box sized from this width does not clip a fractional last glyph.
    return (int) std::ceil (font.getStringWidthFloat (s));
}

void VQTooltip::setText (juce::String newText)
{
    text = newText;
    repaint();
}

void VQTooltip::hide()
{
    // The timer keeps running while the tooltip is visible, so the next tick starts the fade-out
    // at once.
    countdownTicks = 0;
    showing = false;
    // Hidden before it faded in (during its delay): nothing is left to fade out.
    if (fadeLevel <= 0.0f)
        stopTimer();
}

void VQTooltip::showAfter (float delaySeconds, juce::Component* target, int width, int height, int placement,
                           float gap, juce::Point<float> offset, int just)
{
    // The delay is counted in ticks of 60 per second, e.g. 0.5 s gives 30 ticks. A tooltip that is
    // still partly visible moves to its new target without any delay.
    countdownTicks = fadeLevel > 0.0f ? 0 : (int) (delaySeconds * 60.0f);
    showAt (target, width, height, placement, gap, offset, just);
}

void VQTooltip::showAt (juce::Component* target, int w, int h, int placement, float gap,
                        juce::Point<float> offset, int just)
{
    justification = just;
    showing = true;

    if (target != nullptr)
    {
        // The host is the nearest VQTooltipParent above the target, else the child of the
        // top-level component that contains it; sum holds the target's position in the host.
        auto* topLevel = target->getTopLevelComponent();
        juce::Component* q = target;
        juce::Component* host = nullptr;
        juce::Point<int> sum;
        // Each pass either picks a host or climbs one level, so the walk ends at the latest at the
        // top.
        while (host == nullptr)
        {
            sum += q->getPosition();
            auto* p = q->getParentComponent();
            if (p != nullptr && dynamic_cast<VQTooltipParent*> (p) != nullptr)
                host = p;
            else if (p == nullptr || p == topLevel)
                host = q;
            else
                q = p;
        }

        // Worked example: a 40 x 20 target at sum (110, 70) with no offset gives cx 130 and cy 80.
        // A 60 x 16 tip with gap 4 placed above (case 0) lands at x 100, y 80 - 10 - 4 - 16 = 50.
        const auto cx = (float) sum.x + (float) target->getWidth() / 2 + offset.x;
        const auto cy = (float) sum.y + (float) target->getHeight() / 2 + offset.y;
        const auto tw = (float) target->getWidth() / 2, th = (float) target->getHeight() / 2;
        const auto fw = (float) w, fh = (float) h;
        const auto centredX = cx - fw / 2, centredY = cy - fh / 2;
        const auto above = cy - th - gap - fh, below = cy + th + gap;
        const auto leftOf = cx - tw - gap - fw, rightOf = cx + tw + gap;

        float x = centredX, y = centredY;
        // Codes 0-3 are above, right, below and left; 4-7 are the diagonal corners; any other code
        // centres the tip on the target.
        switch (placement)
        {
            case 0: x = centredX; y = above;    break;
            case 1: x = rightOf;  y = centredY; break;
            case 2: x = centredX; y = below;    break;
            case 3: x = leftOf;   y = centredY; break;
            case 4: x = leftOf;   y = above;    break;
            case 5: x = rightOf;  y = above;    break;
            case 6: x = leftOf;   y = below;    break;
            case 7: x = rightOf;  y = below;    break;
            default: break;
        }

        placeIn (*host, { (int) x, (int) y, w, h });
    }

    // With a null target the position is left as it was and only the fade is restarted.
    startTimer (16);
}

void VQTooltip::showAfterIn (float delaySeconds, juce::Component* host, juce::Rectangle<int> box, int just)
{
    countdownTicks = fadeLevel > 0.0f ? 0 : (int) (delaySeconds * 60.0f);
    justification = just;
    showing = true;
    if (host != nullptr)
        placeIn (*host, box);
    startTimer (16);
}

void VQTooltip::placeIn (juce::Component& host, juce::Rectangle<int> box)
{
    // Detaches from the previous host first, so the single instance moves instead of staying
    // behind there.
    if (auto* p = getParentComponent())
        p->removeChildComponent (this);
    setVisible (true);
    host.addAndMakeVisible (this);
    // Raised above the host's other children without taking keyboard focus.
    toFront (false);

    // Clamped at 0 first, then pulled back so the far edge stays inside the host. E.g. host 200
    // wide, box x 170 and width 60 gives left 140; a box wider than the host keeps its right edge
    // and loses its left.
    int left = juce::jmax (0, box.getX()), top = juce::jmax (0, box.getY());
    if (left + box.getWidth() > host.getWidth())
        left = host.getWidth() - box.getWidth();
    if (top + box.getHeight() > host.getHeight())
        top = host.getHeight() - box.getHeight();
    setBounds (left, top, box.getWidth(), box.getHeight());
}

void VQTooltip::timerCallback()
{
    // During the delay the alpha stays as it is.
    if (countdownTicks > 0)
    {
        --countdownTicks;
        return;
    }

    if (showing)
    {
        // The level may climb to 1.5 while alpha is capped at 1, so after hide() the first five
        // 0.1 steps keep the tip fully opaque before it visibly fades.
        fadeLevel = juce::jmin (1.5f, fadeLevel + fadeStep);
    }
    else
    {
        if (fadeLevel <= 0.0f)
        {
            stopTimer();
            return;
        }
        fadeLevel = juce::jmax (0.0f, fadeLevel - fadeStep);
    }

    setAlpha (juce::jmin (fadeLevel, 1.0f));
    // Stops once the fade-out reaches zero.
    if (fadeLevel == 0.0f)
        stopTimer();
}

//==============================================================================
void VQActivityIndicator::timerCallback()
{
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    // At 0.1 rad per 16 ms tick, one turn takes about 63 ticks, roughly a second; the loop keeps
    // the angle within one turn.
    angle += 0.1f;
    while (angle > twoPi)
        angle -= twoPi;
    repaint();
}

void VQActivityIndicator::paint (juce::Graphics& g)
{
    // The image is empty when the component is too small to hold a ring, and then nothing is
    // drawn.
    if (spinnerImage.isValid())
        g.drawImageTransformed (spinnerImage,
                                juce::AffineTransform::rotation (angle, (float) getWidth() / 2, (float) getHeight() / 2));
}

void VQActivityIndicator::resized()
{
    // Rebuilt here because the ring's size depends on the bounds; a new colour shows up only from
    // this point on.
    spinnerImage = buildSpinnerImage();
}

juce::Image VQActivityIndicator::makeSpinnerRing (int s, float t)
{
    juce::Image ring (juce::Image::ARGB, s, s, true);
    // c is the radius of the stroke's centreline, chosen so a stroke of width t fits in the
    // s-pixel square. Example: s 40 and t 9 give c 15.5 about the centre (20, 20). If s is at most
    // t, the image stays blank.
    const auto c = ((float) s - t) / 2;
    if (c > 0)
    {
        // The rounded caps reach t/2 past each end, which at radius c is an angle of (t/2)/c =
        // t/(s - t) = d. Trimming d from both ends keeps the visible ring, caps included, at three
        // quarters of a turn.
        const auto d = t / ((float) s - t);
        constexpr auto pi = juce::MathConstants<float>::pi;
        juce::Path arc;
        arc.addCentredArc (c + t / 2, c + t / 2, c, c, 0.0f, d - pi, pi / 2 - d, true);
        juce::Graphics g (ring);
        g.setColour (juce::Colours::black);
        g.strokePath (arc, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    }
    return ring;
}

juce::Image VQActivityIndicator::makeConicGradient (int s, juce::Colour c)
{
    juce::Image img (juce::Image::ARGB, s, s, true);
    // A linear gradient from transparent to the colour, used only to fill its lookup table of n
    // pixels.
    const juce::ColourGradient gradient (juce::Colours::transparentBlack, 0, 0, c, (float) s, 0, false);
    juce::HeapBlock<juce::PixelARGB> table;
    const int n = gradient.createLookupTable ({}, table);

    constexpr auto pi = juce::MathConstants<double>::pi;
    juce::Image::BitmapData data (img, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x)
        {
            // u is the pixel's angle about the centre, shifted, scaled by a full turn and clamped
            // to 0..1; it picks the nearest of the n table entries.
            const auto u = juce::jlimit (0.0, 1.0, (std::atan2 (y - s / 2.0, x - s / 2.0) + pi / 2 + pi) / (2 * pi));
            // The gradient's table already holds premultiplied pixels.
            *reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y)) = table[juce::roundToInt (u * (n - 1))];
        }
    return img;
}

juce::Image VQActivityIndicator::buildSpinnerImage()
{
    // A 5-pixel margin on each side, matching getSpinnerBounds. E.g. a 50 x 40 component gives s =
    // 30.
    const int s = juce::jmin (getWidth(), getHeight()) - 10;
    if (s <= 0)
        return {};

    juce::Image img (juce::Image::ARGB, getWidth(), getHeight(), true);
    const auto ring = makeSpinnerRing (s, 9.0f);
    {
        juce::Graphics g (img);
        // The ring's alpha becomes the clip, shifted to the margin, so only ring pixels of the
        // gradient are painted.
        g.reduceClipRegion (ring, juce::AffineTransform::translation (5.0f, 5.0f));
        // Mirrored so the fade runs the way the ring turns.
        g.drawImageTransformed (makeConicGradient (s, colour),
                                juce::AffineTransform (-1.0f, 0.0f, 5.0f + (float) s, 0.0f, 1.0f, 5.0f));
    }
    // The image covers the whole component, so paint rotates it about the component's centre.
    return img;
}
