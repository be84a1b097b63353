/*
 * Draws the effect panels' look-driven knobs. fxKnobArcAngles turns a 0..1 value into the value
 * arc's angles, and paintFXKnob strokes that arc and then rotates the knob image by the same
 * angle. drawFXKnobTrack puts the full-travel track and the optional ring into the cached
 * background layer.
 */
#include "effect_editors/FXKnobs.h"

juce::Range<float> fxKnobArcAngles (const FXKnobLook& look, float t, float r) noexcept
{
    // Maps t 0..1 onto -r..r: with r = 2.4, t = 0.75 gives 1.2.
    const auto angle = 2 * r * t - r;
    switch (look.arcStart)
    {
        case FXKnobLook::ArcStart::top: return { juce::jmin (0.0f, angle), juce::jmax (0.0f, angle) };
        case FXKnobLook::ArcStart::width:
        {
            // t = 0.5 gives a = 0, an empty range; t = 0 or 1 gives the full -r..r; t = 0.75 gives
            // a = r / 2.
            const auto a = r * (1 - 2 * juce::jmin (t, 1 - t));
            return { -a, a };
        }
        case FXKnobLook::ArcStart::bottom:
        default: return { -r, angle };
    }
}

namespace
{
    void strokeArc (juce::Graphics& g, float cx, float cy, float rx, float ry, juce::Range<float> angles, float thickness)
    {
        // An empty range draws nothing, as at the width look's middle or the bottom look's t = 0.
        if (angles.isEmpty())
            return;
        juce::Path arc;
        arc.addCentredArc (cx, cy, rx, ry, 0.0f, angles.getStart(), angles.getEnd(), true);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void paintFXKnob (juce::Graphics& g, VQImageKnob& knob, const FXKnobLook& look)
{
    const auto w = (float) knob.getWidth(), h = (float) knob.getHeight();
    const auto t = knob.getValue();
    const auto r = knob.rotationRange;

    if ((w - look.arcInset) / 2 > 0)
    {
        auto colour = look.arcColour;
        // A width look ignores arcColour and picks one of two fixed colours by which side of the
        // middle t is on.
        if (look.arcStart == FXKnobLook::ArcStart::width)
            colour = juce::Colour (t < 0.5f ? 0xfff26d5bu : 0xff90ed90u);
        g.setColour (colour);
        strokeArc (g, w / 2, h / 2, (w - look.arcInset) / 2, (h - look.arcInset) / 2,
                   fxKnobArcAngles (look, t, r), look.arcThickness);
    }

    const auto s = look.imageSize;
    drawImageRotated (g, knob.knobImage, { w / 2 - s / 2, h / 2 - s / 2, s, s }, 1.0f, 2 * r * t - r);
    g.setOpacity (1.0f);
}

void drawFXKnobTrack (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin,
                      float rotationRange, const FXKnobLook& look)
{
    // bounds carries the knob's doubled size; its position is the origin.
    const auto w = bounds.getWidth() / 2, h = bounds.getHeight() / 2;
    if (w - look.trackInset > 0)
    {
        g.setColour (look.trackColour);
        strokeArc (g, origin.x + w, origin.y + h, w - look.trackInset, h - look.trackInset,
                   { -rotationRange, rotationRange }, look.trackThickness);
    }

    if (! look.markColour.isTransparent())
    {
        g.setColour (look.markColour);
        g.drawEllipse (origin.x + w - 3.5f, origin.y - 14.0f, 7.0f, 7.0f, 1.0f);
    }
}
