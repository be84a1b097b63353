// Draws the editor's art and packs it with the fonts into the asset archive.
//
//   tindrel_make_assets <output folder> <repo fonts folder> <inter folder> <roboto folder>
//   tindrel_make_assets --dialog-frame <png>   (the frame image embedded in the plug-in)
//   tindrel_make_assets --preset-browser <repo fonts folder> <output folder>
//                                              (the preset browser's embedded images)
//
// Writes <output folder>/Assets.vqa and the fonts' licence texts beside it. Every image is drawn
// at twice the size at which the editor draws it. One visual language throughout: graphite panels
// lit from above, hairline highlights, warm gold accents and teal for "on".

#include "resources/AssetManifest.h"
#include "toolkit/AssetArchive.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
using namespace assets;

namespace palette
{
const juce::Colour base { 0xff171a1c };
const juce::Colour panelTop { 0xff2a2f33 };
const juce::Colour panelBottom { 0xff1d2124 };
const juce::Colour raised { 0xff353b40 };
const juce::Colour raisedDark { 0xff262b2f };
const juce::Colour edge { 0xff0d0f10 };
const juce::Colour highlight { 0x30ffffff };
const juce::Colour text { 0xffe9e6d6 };
const juce::Colour dimText { 0xff8a9096 };
const juce::Colour gold { 0xffd4b679 };
const juce::Colour teal { 0xff2fc6a5 };
const juce::Colour warning { 0xffe0a43a };
}

juce::Font labelFont;

juce::Font fontOfHeight (float height) { return labelFont.withHeight (height); }

// Largest height (up to 72 % of the box) at which the text still fits, at least 6 px.
float fittedHeight (const juce::String& text, juce::Rectangle<float> area)
{
    float height = area.getHeight() * 0.72f;
    while (height > 6.0f && fontOfHeight (height).getStringWidthFloat (text) > area.getWidth() * 0.88f)
        height -= 0.5f;
    return height;
}

// Buttons of one size that sit side by side as a row of tabs set their texts in one size: the
// size at which the longest of them fits.
const char* const tabRows[] = { "Filebrowser/btn_load-model_" };

float rowTextHeight (const ImageEntry& e, juce::Rectangle<float> area)
{
    float height = fittedHeight (e.label, area);
    for (const auto* row : tabRows)
        if (e.name.startsWith (row))
            for (const auto& other : imageEntries())
                if (other.name.startsWith (row))
                    height = juce::jmin (height, fittedHeight (other.label, area));
    return height;
}

void fitText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour,
              float height = 0.0f)
{
    if (height <= 0.0f)
        height = fittedHeight (text, area);
    g.setColour (colour);
    g.setFont (fontOfHeight (height));
    g.drawText (text, area, juce::Justification::centred, false);
}

// A short caption that fills its box: its ink takes `capShare` of the box's height (less when the
// text would not fit its width) and is centred on itself rather than on the font's line, so small
// boxes such as "BUS 1" (33 x 10) give the letters every pixel of their height.
void fitCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour,
                 float capShare = 0.8f)
{
    juce::GlyphArrangement glyphs;
    juce::Rectangle<float> box;
    for (float height = area.getHeight() * 2.0f; height > 6.0f; height -= 0.5f)
    {
        glyphs.clear();
        glyphs.addLineOfText (fontOfHeight (height), text, 0, 0);
        juce::Path ink;
        glyphs.createPath (ink);
        box = ink.getBounds();
        if (box.getHeight() <= area.getHeight() * capShare && box.getWidth() <= area.getWidth() * 0.94f)
            break;
    }
    glyphs.moveRangeOfGlyphs (0, -1, area.getCentreX() - box.getCentreX(), area.getCentreY() - box.getCentreY());
    g.setColour (colour);
    glyphs.draw (g);
}

void bevelledBox (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour top, juce::Colour bottom)
{
    g.setGradientFill (juce::ColourGradient (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);
    g.setColour (palette::edge);
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
    g.setColour (palette::highlight);
    g.drawLine (r.getX() + corner, r.getY() + 1.5f, r.getRight() - corner, r.getY() + 1.5f, 1.0f);
}

juce::Colour tintFor (Look look, juce::Colour colour)
{
    switch (look)
    {
        case Look::pressed:  return colour.darker (0.35f);
        case Look::disabled: return colour.withMultipliedAlpha (0.35f);
        case Look::off:      return colour.darker (0.15f);
        case Look::on:
        case Look::normal:   break;
    }
    return colour;
}

// Panels on which the editor sets a title in dark ink get a light band for it.
bool hasLightTitle (const ImageEntry& e) { return e.name == "TriggerSettings/t_bg_slot-strip.png"; }

// Buttons whose owner draws their text (the output choice shows the chosen output's name).
bool ownerDrawsText (const ImageEntry& e) { return e.name.startsWith ("Mainview/m_btn_outs_"); }

// The insert slot behind an effect's name. The name is set in black over it, so both looks are
// light plates: a cool grey when the slot is empty or bypassed, a warm lit face with a teal rim
// at its foot while the effect runs. The editor squeezes the image to 88 x 24 (a quarter of its
// width, half its height), so every horizontal measure here is doubled against the vertical.
void drawInsertPanel (juce::Graphics& g, juce::Rectangle<float> r, bool lit)
{
    const float sy = r.getHeight() / 24.0f, sx = r.getWidth() / 88.0f;
    const auto plate = r.reduced (sx, sy);
    juce::Path shape;
    shape.addRoundedRectangle (plate.getX(), plate.getY(), plate.getWidth(), plate.getHeight(), 3.0f * sx, 3.0f * sy,
                               true, true, true, true);
    const auto top = lit ? juce::Colour (0xffeeead9) : juce::Colour (0xffa7abae);
    const auto bottom = lit ? juce::Colour (0xffd9d3bb) : juce::Colour (0xff8f9397);
    g.setGradientFill (juce::ColourGradient (top, 0, plate.getY(), bottom, 0, plate.getBottom(), false));
    g.fillPath (shape);
    if (lit)
    {
        g.setColour (palette::teal);
        g.fillRect (plate.withTop (plate.getBottom() - 2.0f * sy).reduced (4.0f * sx, 0));
    }
    g.setColour (palette::edge);
    g.strokePath (shape, juce::PathStrokeType (sy));
}

void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, const ImageEntry& e)
{
    const float s = r.getHeight() / (float) e.height;
    const float corner = juce::jmin (8.0f * s, r.getHeight() * 0.25f);
    bevelledBox (g, r, corner, palette::panelTop, palette::panelBottom);

    const auto look = lookOf (e.name);
    if (e.label == "EMPTY" || e.label == "VACANT")
    {
        g.setColour (palette::dimText.withAlpha (0.6f));
        const float dash[] = { 6.0f * s, 4.0f * s };
        juce::Path outline;
        outline.addRoundedRectangle (r.reduced (6.0f * s), corner);
        juce::Path dashed;
        juce::PathStrokeType (1.5f * s).createDashedStroke (dashed, outline, dash, 2);
        g.fillPath (dashed);
        // Only a place that a click fills promises it.
        if (e.label == "EMPTY")
            fitCaption (g, "+", r.withSizeKeepingCentre (r.getWidth() * 0.3f, 24.0f * s), palette::dimText, 0.75f);
        return;
    }

    if (e.label == "FX")
    {
        drawInsertPanel (g, r, look == Look::on);
        return;
    }
    if (e.height <= 30) // a strip: a lamp shows its state
    {
        const auto lamp = juce::Rectangle<float> (6.0f * s, 6.0f * s).withCentre ({ r.getRight() - 10.0f * s, r.getCentreY() });
        g.setColour (look == Look::on ? palette::teal : palette::raisedDark);
        g.fillEllipse (lamp);
        return;
    }

    // Header band with the panel's name, and a faint grid of the 8-pixel layout.
    const float header = juce::jmin (22.0f * s, r.getHeight() * 0.12f);
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.fillRect (r.withHeight (header).reduced (corner, 0));
    if (hasLightTitle (e))
    {
        // The owner sets its title in dark ink on this band (the card of the trigger settings).
        juce::Path band;
        const auto plate = r.reduced (2.0f * s).withHeight (26.0f * s);
        band.addRoundedRectangle (plate.getX(), plate.getY(), plate.getWidth(), plate.getHeight(), corner * 0.75f,
                                  corner * 0.75f, true, true, false, false);
        g.setGradientFill (juce::ColourGradient (palette::text, 0, plate.getY(), palette::text.darker (0.1f), 0,
                                                 plate.getBottom(), false));
        g.fillPath (band);
    }
    g.setColour (juce::Colours::white.withAlpha (0.025f));
    for (float x = r.getX() + 8.0f * s; x < r.getRight(); x += 16.0f * s)
        g.drawVerticalLine ((int) x, r.getY() + header, r.getBottom() - corner);
    if (e.label.isNotEmpty())
    {
        g.setColour (palette::gold.withAlpha (0.8f));
        g.setFont (fontOfHeight (10.0f * s));
        g.drawText (e.label, r.withHeight (header).reduced (12.0f * s, 0), juce::Justification::centredLeft, false);
    }
}

// A mixer strip: the plain panel, with a light band at its foot for the dark "LEVEL" caption.
void drawStripPanel (juce::Graphics& g, juce::Rectangle<float> r, const ImageEntry& e)
{
    const float s = r.getHeight() / (float) e.height;
    drawPanel (g, r, { e.name, e.width, e.height, Art::panel, {} });
    const auto band = r.withTop (r.getBottom() - 28.0f * s).reduced (4.0f * s, 0).withTrimmedBottom (4.0f * s);
    const auto tint = juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) e.label.getHexValue32()));
    g.setGradientFill (juce::ColourGradient (tint.brighter (0.1f), 0, band.getY(), tint.darker (0.15f), 0, band.getBottom(), false));
    g.fillRoundedRectangle (band, 4.0f * s);
}

void drawEditorBackground (juce::Graphics& g, juce::Rectangle<float> r, float s)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1f2326), 0, 0, palette::base, 0, r.getBottom(), false));
    g.fillRect (r);
    // Top bar for the logo, presets and zoom; a hairline under it.
    const auto bar = r.withHeight (24.0f * s);
    g.setGradientFill (juce::ColourGradient (palette::raised, 0, 0, palette::raisedDark, 0, bar.getBottom(), false));
    g.fillRect (bar);
    g.setColour (palette::edge);
    g.fillRect (bar.withY (bar.getBottom() - s).withHeight (s));
    g.setColour (juce::Colours::white.withAlpha (0.02f));
    for (float y = bar.getBottom() + 12.0f * s; y < r.getBottom(); y += 24.0f * s)
        g.drawHorizontalLine ((int) y, r.getX(), r.getRight());
}

void drawKnob (juce::Graphics& g, juce::Rectangle<float> r, float s)
{
    const auto body = r.reduced (r.getWidth() * 0.12f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (body.translated (0, 1.5f * s).expanded (s));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a5157), body.getCentreX(), body.getY(),
                                             juce::Colour (0xff1e2225), body.getCentreX(), body.getBottom(), false));
    g.fillEllipse (body);
    g.setColour (palette::edge);
    g.drawEllipse (body.reduced (0.5f), 1.0f);
    g.setColour (palette::highlight);
    g.drawEllipse (body.reduced (1.5f * s), 0.75f * s);
    // Pointer straight up: the knob is rotated by its value around the image centre.
    const float w = juce::jmax (1.5f * s, body.getWidth() * 0.06f);
    g.setColour (palette::gold);
    g.fillRoundedRectangle (juce::Rectangle<float> (w, body.getHeight() * 0.32f)
                                .withCentre ({ body.getCentreX(), body.getY() + body.getHeight() * 0.2f }), w * 0.5f);
}

void drawTriangle (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& pointsTo, juce::Colour colour)
{
    juce::Path p;
    const auto a = r.reduced (r.getWidth() * 0.08f, r.getHeight() * 0.08f);
    if (pointsTo == "up")
        p.addTriangle (a.getX(), a.getBottom(), a.getRight(), a.getBottom(), a.getCentreX(), a.getY());
    else if (pointsTo == "left")
        p.addTriangle (a.getRight(), a.getY(), a.getRight(), a.getBottom(), a.getX(), a.getCentreY());
    else if (pointsTo == "right")
        p.addTriangle (a.getX(), a.getY(), a.getX(), a.getBottom(), a.getRight(), a.getCentreY());
    else
        p.addTriangle (a.getX(), a.getY(), a.getRight(), a.getY(), a.getCentreX(), a.getBottom());
    g.setColour (colour);
    g.fillPath (p);
}

void drawIcon (juce::Graphics& g, juce::Rectangle<float> r, const ImageEntry& e, float s)
{
    const auto look = lookOf (e.name);
    const auto ink = tintFor (look, e.label == "closegold" ? palette::gold : palette::text);
    const auto a = r.reduced (r.getWidth() * 0.22f);
    const float stroke = juce::jmax (1.2f * s, r.getWidth() * 0.08f);
    juce::Path p;

    if (e.label == "close" || e.label == "closegold" || e.label == "delete")
    {
        if (e.label == "delete")
        {
            g.setColour (tintFor (look, juce::Colour (0xff3a2a2a)));
            g.fillEllipse (r.reduced (r.getWidth() * 0.12f));
        }
        const auto x = e.label == "delete" ? a.reduced (a.getWidth() * 0.15f) : a;
        p.startNewSubPath (x.getTopLeft());
        p.lineTo (x.getBottomRight());
        p.startNewSubPath (x.getTopRight());
        p.lineTo (x.getBottomLeft());
        g.setColour (e.label == "delete" ? tintFor (look, juce::Colour (0xffe06a5a)) : ink);
        g.strokePath (p, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    if (e.label == "left" || e.label == "right")
    {
        // The preset bar's arrows are shown at 6 x 9: nothing but the arrow, in the bar's gold.
        drawTriangle (g, r.reduced (r.getWidth() * 0.04f), e.label, tintFor (look, palette::gold));
        return;
    }

    bevelledBox (g, r.reduced (0.5f * s), 3.0f * s, tintFor (look, palette::raised), tintFor (look, palette::raisedDark));
    if (e.label == "down")
        drawTriangle (g, a.reduced (a.getWidth() * 0.1f), e.label, ink);
    else if (e.label == "play")
        drawTriangle (g, a.reduced (a.getWidth() * 0.08f), "right", palette::gold);
    else if (e.label == "zoom")
    {
        const auto lens = a.withTrimmedRight (a.getWidth() * 0.3f).withTrimmedBottom (a.getHeight() * 0.3f);
        g.setColour (ink);
        g.drawEllipse (lens, stroke * 0.8f);
        g.drawLine (lens.getRight() - stroke * 0.5f, lens.getBottom() - stroke * 0.5f, a.getRight(), a.getBottom(), stroke);
    }
    else if (e.label == "power")
    {
        g.setColour (ink);
        p.addCentredArc (a.getCentreX(), a.getCentreY(), a.getWidth() * 0.42f, a.getWidth() * 0.42f, 0,
                         0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
        g.strokePath (p, juce::PathStrokeType (stroke * 0.8f));
        g.drawLine (a.getCentreX(), a.getY() - stroke * 0.3f, a.getCentreX(), a.getCentreY(), stroke * 0.8f);
    }
    else if (e.label == "warning")
    {
        drawTriangle (g, a.expanded (a.getWidth() * 0.1f), "up", palette::warning);
        g.setColour (palette::base);
        g.fillRect (juce::Rectangle<float> (stroke * 0.6f, a.getHeight() * 0.35f).withCentre (a.getCentre()));
    }
    else // copy, paste: two sheets
    {
        g.setColour (ink);
        const auto sheet = a.withSizeKeepingCentre (a.getWidth() * 0.7f, a.getHeight() * 0.8f);
        g.drawRoundedRectangle (sheet.translated (-a.getWidth() * 0.12f, -a.getHeight() * 0.08f), s, stroke * 0.6f);
        g.fillRoundedRectangle (sheet.translated (a.getWidth() * 0.12f, a.getHeight() * 0.08f), s);
    }
}

void drawButton (juce::Graphics& g, juce::Rectangle<float> r, const ImageEntry& e, float s)
{
    const auto look = lookOf (e.name);
    const bool lit = look == Look::on || e.label == "ON";
    const auto fillTop = lit ? palette::teal.brighter (0.1f) : palette::raised;
    const auto fillBottom = lit ? palette::teal.darker (0.35f) : palette::raisedDark;
    const float corner = juce::jmin (r.getHeight() * 0.5f, 4.0f * s);
    bevelledBox (g, r.reduced (0.5f * s), corner, tintFor (look, fillTop), tintFor (look, fillBottom));
    const auto ink = lit ? palette::base : (look == Look::pressed ? palette::gold : palette::text);
    if (! ownerDrawsText (e))
        fitText (g, e.label, r, tintFor (look == Look::pressed ? Look::normal : look, ink), rowTextHeight (e, r));
}

void drawImage (juce::Graphics& g, const ImageEntry& e, juce::Rectangle<float> r)
{
    const float s = r.getWidth() / (float) e.width;
    const auto look = lookOf (e.name);
    switch (e.art)
    {
        case Art::editorBackground: drawEditorBackground (g, r, s); break;
        case Art::panel: drawPanel (g, r, e); break;
        case Art::stripPanel: drawStripPanel (g, r, e); break;
        case Art::fxPanel:
        {
            const float corner = 8.0f * s;
            bevelledBox (g, r, corner, palette::panelTop, palette::panelBottom);
            g.setColour (juce::Colours::white.withAlpha (0.025f));
            for (float x = r.getX() + 8.0f * s; x < r.getRight(); x += 16.0f * s)
                g.drawVerticalLine ((int) x, r.getY() + corner, r.getBottom() - corner);
            break;
        }
        case Art::logo:
            fitText (g, e.label, r, e.label == "TINDREL" ? palette::gold : palette::dimText);
            break;
        case Art::button: drawButton (g, r, e, s); break;
        case Art::iconButton: drawIcon (g, r, e, s); break;
        case Art::knob: drawKnob (g, r, s); break;
        case Art::sliderHandle:
        {
            // The mixer faders' frames are far larger than their caps: the cap sits in the middle
            // of a clear frame, so the scale beside the fader stays readable.
            const auto body = e.label == "cap" ? r.withSizeKeepingCentre (r.getWidth() * 0.6f, r.getHeight() * 0.3f)
                                               : r.reduced (r.getWidth() * 0.06f, r.getHeight() * 0.06f);
            bevelledBox (g, body, juce::jmin (body.getWidth(), body.getHeight()) * 0.2f, juce::Colour (0xff4d545a), palette::raisedDark);
            g.setColour (palette::gold);
            if (body.getWidth() >= body.getHeight())
                g.fillRect (juce::Rectangle<float> (body.getWidth() * 0.7f, juce::jmax (s, body.getHeight() * 0.12f)).withCentre (body.getCentre()));
            else
                g.fillRect (juce::Rectangle<float> (juce::jmax (s, body.getWidth() * 0.12f), body.getHeight() * 0.7f).withCentre (body.getCentre()));
            break;
        }
        case Art::triangleHandle: drawTriangle (g, r, e.label, tintFor (look, palette::gold)); break;
        case Art::track:
        {
            const bool vertical = e.height > e.width;
            const auto groove = vertical ? r.withSizeKeepingCentre (juce::jmax (2.0f * s, r.getWidth() * 0.2f), r.getHeight())
                                         : r.withSizeKeepingCentre (r.getWidth(), juce::jmax (2.0f * s, r.getHeight() * 0.3f));
            g.setColour (palette::edge);
            g.fillRoundedRectangle (groove, juce::jmin (groove.getWidth(), groove.getHeight()) * 0.5f);
            g.setColour (palette::highlight);
            g.drawRoundedRectangle (groove.expanded (0.5f), juce::jmin (groove.getWidth(), groove.getHeight()) * 0.5f, 0.5f * s);
            break;
        }
        case Art::switchTrack:
        case Art::switchFrame:
        {
            const auto pill = r.reduced (s);
            const float radius = juce::jmin (pill.getWidth(), pill.getHeight()) * 0.5f;
            g.setColour (e.art == Art::switchFrame ? juce::Colours::transparentBlack : palette::edge);
            g.fillRoundedRectangle (pill, radius);
            g.setColour (palette::dimText.withAlpha (0.6f));
            g.drawRoundedRectangle (pill, radius, s);
            break;
        }
        case Art::switchKnob:
        {
            const auto body = r.reduced (s);
            g.setGradientFill (juce::ColourGradient (palette::text, 0, body.getY(), palette::dimText, 0, body.getBottom(), false));
            g.fillRoundedRectangle (body, juce::jmin (body.getWidth(), body.getHeight()) * 0.5f);
            break;
        }
        case Art::dot:
        {
            const auto colour = juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) e.label.getHexValue32()));
            const auto body = r.reduced (r.getWidth() * 0.1f);
            g.setColour (tintFor (look, colour));
            g.fillEllipse (body);
            g.setColour (juce::Colours::white.withAlpha (0.35f));
            g.fillEllipse (body.withSizeKeepingCentre (body.getWidth() * 0.4f, body.getHeight() * 0.4f)
                               .translated (-body.getWidth() * 0.15f, -body.getHeight() * 0.15f));
            break;
        }
        case Art::textLabel: fitCaption (g, e.label, r, palette::text.withAlpha (0.85f)); break;
        case Art::region:
        {
            if (e.label == "lightup")
            {
                // A played key's halo, in white: the router tints it with the trigger's colour. It
                // is wider than high and fades out 9 px above and below the key's centre, before
                // the keyboard's edges, and is strongest just outside the key's ring, in the gaps
                // beside it; the rings and labels are drawn over it.
                const auto centre = r.getCentre();
                const float rx = r.getWidth() / 2.0f;
                const auto white = juce::Colours::white;
                juce::ColourGradient glow (white.withAlpha (0.95f), centre.x, centre.y, white.withAlpha (0.0f),
                                           centre.x + rx, centre.y, true);
                glow.addColour (0.55, white.withAlpha (0.95f));
                glow.addColour (0.8, white.withAlpha (0.45f));
                juce::Graphics::ScopedSaveState state (g);
                g.addTransform (juce::AffineTransform::scale (1.0f, 9.0f / 15.0f, centre.x, centre.y));
                g.setGradientFill (glow);
                g.fillEllipse (r);
                break;
            }
            const auto colour = e.label == "gold" ? palette::gold : juce::Colours::black;
            g.setColour (colour.withAlpha (0.35f));
            g.fillRect (r);
            g.setColour (colour.withAlpha (0.5f));
            for (float x = -r.getHeight(); x < r.getWidth(); x += 8.0f * s)
                g.drawLine (x, r.getBottom(), x + r.getHeight(), r.getY(), 1.5f * s);
            break;
        }
        case Art::overlay:
        {
            g.setColour (palette::text.withAlpha (0.06f));
            for (int i = 1; i < 4; ++i)
                g.drawHorizontalLine ((int) (r.getY() + r.getHeight() * (float) i / 4.0f), r.getX(), r.getRight());
            g.setColour (palette::edge.withAlpha (0.8f));
            g.drawRoundedRectangle (r.reduced (s), 4.0f * s, 1.5f * s);
            break;
        }
        case Art::brackets:
        {
            g.setColour (palette::dimText.withAlpha (0.7f));
            if (e.label == "under")
            {
                // A line across the whole image, one pixel in from each end, and a tick rising
                // from each end; whole pixels at the size shown, so the line stays one line.
                const float line = r.getY() + 8.0f * s, tickTop = r.getY() + s;
                g.fillRect (juce::Rectangle<float> (r.getX() + s, line, r.getWidth() - 2.0f * s, s));
                for (const float x : { r.getX() + s, r.getRight() - 2.0f * s })
                    g.fillRect (juce::Rectangle<float> (x, tickTop, s, line + s - tickTop));
                break;
            }
            const auto a = r.reduced (s);
            const float arm = juce::jmin (a.getWidth(), a.getHeight()) * 0.25f;
            juce::Path p;
            p.startNewSubPath (a.getX() + arm, a.getY()); p.lineTo (a.getX(), a.getY()); p.lineTo (a.getX(), a.getBottom()); p.lineTo (a.getX() + arm, a.getBottom());
            p.startNewSubPath (a.getRight() - arm, a.getY()); p.lineTo (a.getRight(), a.getY()); p.lineTo (a.getRight(), a.getBottom()); p.lineTo (a.getRight() - arm, a.getBottom());
            g.strokePath (p, juce::PathStrokeType (s));
            break;
        }
        case Art::listRow:
        {
            // The effect lists' lit row keeps a dark face, so that its green text reads, and its
            // rim glows; a pressed menu row lights up in gold, a disabled one is dimmed.
            const bool lit = look == Look::on;
            const bool active = lit || look == Look::pressed;
            g.setColour (lit ? juce::Colour (0xff1f3326)
                             : look == Look::pressed ? palette::gold.withAlpha (0.9f)
                             : look == Look::disabled ? palette::raisedDark.withAlpha (0.5f) : palette::raisedDark);
            g.fillRoundedRectangle (r.reduced (s), 3.0f * s);
            g.setColour (active ? juce::Colour (0xff5fbf6a) : palette::edge);
            g.drawRoundedRectangle (r.reduced (s), 3.0f * s, active ? 1.5f * s : s);
            break;
        }
        case Art::textWindow:
        {
            const auto box = r.reduced (0.5f * s);
            g.setGradientFill (juce::ColourGradient (palette::text, 0, box.getY(), palette::text.darker (0.12f), 0, box.getBottom(), false));
            g.fillRoundedRectangle (box, 3.0f * s);
            g.setColour (palette::edge);
            g.drawRoundedRectangle (box.reduced (0.5f * s), 3.0f * s, s);
            break;
        }
        case Art::dropArrow:
            drawTriangle (g, juce::Rectangle<float> (8.0f * s, 6.0f * s).withCentre (r.getCentre()), "down", palette::raisedDark);
            break;
        case Art::noteBox:
        {
            bevelledBox (g, r.reduced (0.5f * s), 3.0f * s, palette::raisedDark, palette::base);
            if (e.label == "plain")
                break;
            const float h = r.getHeight() * 0.25f;
            drawTriangle (g, juce::Rectangle<float> (h * 1.4f, h).withCentre ({ r.getRight() - r.getHeight() * 0.45f, r.getCentreY() }),
                          "down", palette::gold);
            break;
        }
    }
}

bool isOpaque (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            if (data.getPixelColour (x, y).getAlpha() != 0xff)
                return false;
    return true;
}

// Opaque art goes without an alpha channel: a quarter less to inflate when the editor opens.
juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (isOpaque (image) ? image.convertedToFormat (juce::Image::RGB) : image, out);
    return out.getMemoryBlock();
}

// The dialog's frame: a light card with rounded corners and a soft shadow below and to the right,
// 164 x 148 pixels at twice the logical size. Its nine slices are cut at 64, 96, 64 and 80 pixels
// (left, right, top, bottom), so the card's corners and the shadow stay unstretched.
juce::Image drawDialogFrame()
{
    juce::Image image (juce::Image::ARGB, 164, 148, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> card (16.0f, 16.0f, 164.0f - 16.0f - 64.0f, 148.0f - 16.0f - 64.0f);
    juce::Path shape;
    shape.addRoundedRectangle (card, 24.0f);
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 36, { 8, 14 }).drawForPath (g, shape);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff4f2e6), 0, card.getY(), juce::Colour (0xffe3e0d0), 0, card.getBottom(), false));
    g.fillPath (shape);
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.drawLine (card.getX() + 24.0f, card.getY() + 1.5f, card.getRight() - 24.0f, card.getY() + 1.5f, 2.0f);
    g.setColour (juce::Colour (0x40000000));
    g.strokePath (shape, juce::PathStrokeType (1.5f));
    return image;
}

// The preset browser's own art, embedded in the plug-in rather than taken from the archive. Every
// image is drawn at twice its shown size; the labels are set in the browser's own face.
struct PresetArt
{
    const char* file;
    int width, height; // pixels
    const char* kind;  // "button", "caption", "frame", "bin"
    const char* label;
    juce::uint32 colour;
    const char* icon;  // "plus", "check", "in", "out" or ""
    Look look;
};

const std::vector<PresetArt>& presetArt()
{
    static const std::vector<PresetArt> list = [] {
        std::vector<PresetArt> v;
        const juce::uint32 green = 0xff3f9a5a, blue = 0xff3d78b8, red = 0xffb8443d, yellow = 0xffd1a934;
        const auto button = [&v] (const char* base, int w, const char* label, juce::uint32 colour, const char* icon, bool withDisabled)
        {
            v.push_back ({ base, w, 48, "button", label, colour, icon, Look::normal });
            v.push_back ({ base, w, 48, "button", label, colour, icon, Look::pressed });
            if (withDisabled)
                v.push_back ({ base, w, 48, "button", label, colour, icon, Look::disabled });
        };
        button ("pm_save_as", 144, "Save as...", green, "plus", false);
        button ("pm_save", 106, "Save", green, "check", true);
        button ("pm_import", 120, "Load...", blue, "in", false);
        button ("pm_export", 136, "Export...", red, "out", false);
        button ("pm_cancel", 96, "Cancel", red, "", false);
        button ("pm_saveas_save", 112, "Save", green, "", true);
        button ("pm_overwrite", 112, "Overwrite", yellow, "", false);
        button ("pm_delete", 96, "Delete", green, "", false);
        v.push_back ({ "pm_caption_category", 82, 14, "caption", "CATEGORY", 0, "", Look::normal });
        v.push_back ({ "pm_caption_preset", 60, 14, "caption", "PRESET", 0, "", Look::normal });
        v.push_back ({ "pm_caption_preset_name", 106, 14, "caption", "PRESET NAME", 0, "", Look::normal });
        for (const char* piece : { "tl", "t", "tr", "r", "br", "b", "bl", "l", "c" })
            v.push_back ({ piece, 32, 32, "frame", piece, 0, "", Look::normal });
        // The delete icons stand at about 4 : 1 on the rows behind them: the muted red on the dark
        // list, the light rose on the grey of a selected row.
        v.push_back ({ "pm_bin", 36, 36, "bin", "", 0xffc4706a, "", Look::normal });
        v.push_back ({ "pm_bin_pressed", 36, 36, "bin", "", 0xffff4a3a, "", Look::pressed });
        v.push_back ({ "pm_bin_selected", 36, 36, "bin", "", 0xffffa49a, "", Look::normal });
        return v;
    }();
    return list;
}

juce::String presetArtFileName (const PresetArt& a)
{
    const juce::String kind (a.kind);
    if (kind == "frame")
        return "pm_frame_" + juce::String (a.label) + ".png";
    juce::String base (a.file);
    if (kind == "button")
        return base + (a.look == Look::pressed ? "_pressed" : a.look == Look::disabled ? "_disabled" : "") + ".png";
    return base + ".png";
}

void drawPresetIcon (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& icon, juce::Colour ink)
{
    const float stroke = r.getWidth() * 0.14f;
    juce::Path p;
    if (icon == "plus")
    {
        p.startNewSubPath (r.getCentreX(), r.getY()); p.lineTo (r.getCentreX(), r.getBottom());
        p.startNewSubPath (r.getX(), r.getCentreY()); p.lineTo (r.getRight(), r.getCentreY());
    }
    else if (icon == "check")
    {
        p.startNewSubPath (r.getX(), r.getCentreY());
        p.lineTo (r.getX() + r.getWidth() * 0.38f, r.getBottom() - r.getHeight() * 0.15f);
        p.lineTo (r.getRight(), r.getY() + r.getHeight() * 0.15f);
    }
    else // "in" and "out": an open box with an arrow entering or leaving it from above
    {
        p.startNewSubPath (r.getX(), r.getCentreY());
        p.lineTo (r.getX(), r.getBottom()); p.lineTo (r.getRight(), r.getBottom()); p.lineTo (r.getRight(), r.getCentreY());
        const float x = r.getCentreX();
        const float top = r.getY(), tip = r.getBottom() - r.getHeight() * 0.3f;
        const float from = icon == "in" ? top : tip, to = icon == "in" ? tip : top;
        const float head = r.getWidth() * 0.28f * (to > from ? 1.0f : -1.0f);
        p.startNewSubPath (x, from); p.lineTo (x, to);
        p.startNewSubPath (x - std::abs (head), to - head); p.lineTo (x, to); p.lineTo (x + std::abs (head), to - head);
    }
    g.setColour (ink);
    g.strokePath (p, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Image drawPresetArt (const PresetArt& a, const juce::Font& font)
{
    juce::Image image (juce::Image::ARGB, a.width, a.height, true);
    juce::Graphics g (image);
    const auto r = image.getBounds().toFloat();
    const juce::String kind (a.kind);

    if (kind == "button")
    {
        // A pill in the button's colour, a darker pill while pressed, plain grey without a label
        // when disabled.
        auto colour = juce::Colour (a.colour);
        if (a.look == Look::pressed)
            colour = colour.darker (0.45f);
        if (a.look == Look::disabled)
            colour = juce::Colour (0xff4a4d50);
        const auto body = r.reduced (2.0f, 3.0f);
        g.setGradientFill (juce::ColourGradient (colour.brighter (0.12f), 0, body.getY(), colour.darker (0.18f), 0, body.getBottom(), false));
        g.fillRoundedRectangle (body, 8.0f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawRoundedRectangle (body.reduced (0.5f), 8.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (a.look == Look::pressed ? 0.05f : 0.22f));
        g.drawLine (body.getX() + 8.0f, body.getY() + 1.5f, body.getRight() - 8.0f, body.getY() + 1.5f, 1.5f);

        const juce::String icon (a.icon);
        const auto ink = a.look == Look::disabled ? juce::Colour (0xff7d8084)
                                                  : juce::Colours::white.withAlpha (a.look == Look::pressed ? 0.75f : 1.0f);
        auto content = body.reduced (12.0f, 0);
        if (icon.isNotEmpty())
        {
            const auto iconBox = content.removeFromLeft (20.0f).withSizeKeepingCentre (18.0f, 18.0f);
            drawPresetIcon (g, iconBox, icon, ink);
            content.removeFromLeft (6.0f);
        }
        if (a.look != Look::disabled)
        {
            g.setColour (ink);
            g.setFont (font.withHeight (22.0f));
            g.drawText (a.label, content.translated (0, 1.5f), icon.isNotEmpty() ? juce::Justification::centredLeft
                                                                                    : juce::Justification::centred, false);
        }
        return image;
    }
    if (kind == "caption")
    {
        g.setColour (juce::Colour (0xffa8a8a8));
        g.setFont (font.withHeight (17.0f).withExtraKerningFactor (0.08f));
        g.drawText (a.label, r.translated (0, 1.0f), juce::Justification::centredLeft, false);
        return image;
    }
    if (kind == "bin")
    {
        const auto ink = juce::Colour (a.colour);
        const auto box = r.reduced (9.0f, 7.0f);
        g.setColour (ink);
        g.fillRoundedRectangle (box.getX() - 2.0f, box.getY(), box.getWidth() + 4.0f, 2.5f, 1.0f);  // lid
        g.fillRect (box.getCentreX() - 3.0f, box.getY() - 2.5f, 6.0f, 2.5f);                          // handle
        juce::Path can;
        const float top = box.getY() + 4.5f;
        can.startNewSubPath (box.getX() + 1.0f, top);
        can.lineTo (box.getRight() - 1.0f, top);
        can.lineTo (box.getRight() - 3.0f, box.getBottom());
        can.lineTo (box.getX() + 3.0f, box.getBottom());
        can.closeSubPath();
        g.strokePath (can, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
        for (float x : { -4.0f, 0.0f, 4.0f })
            g.drawLine (box.getCentreX() + x, top + 4.0f, box.getCentreX() + x * 0.8f, box.getBottom() - 4.0f, 1.8f);
        return image;
    }

    // The panel frame: a dark plate whose edge is a soft shadow, cut into nine 32-pixel pieces of
    // one 96 x 96 drawing (corners unstretched, edges and centre stretched by the view).
    juce::Image whole (juce::Image::ARGB, 96, 96, true);
    {
        juce::Graphics w (whole);
        juce::Path plate;
        plate.addRoundedRectangle (juce::Rectangle<float> (22.0f, 22.0f, 52.0f, 52.0f), 6.0f);
        juce::DropShadow (juce::Colours::black.withAlpha (0.8f), 22, { 0, 2 }).drawForPath (w, plate);
        w.setColour (juce::Colour (0xff1e1e1e));
        w.fillPath (plate);
        w.setColour (juce::Colours::white.withAlpha (0.07f));
        w.strokePath (plate, juce::PathStrokeType (1.5f));
    }
    const juce::String piece (a.label);
    const int col = piece.contains ("l") ? 0 : piece.contains ("r") ? 2 : 1;
    const int row = piece.startsWith ("t") ? 0 : piece.startsWith ("b") ? 2 : 1;
    g.drawImageAt (whole.getClippedImage ({ col * 32, row * 32, 32, 32 }), 0, 0);
    return image;
}

int writePresetArt (const juce::File& repoFonts, const juce::File& output)
{
    juce::MemoryBlock fontData;
    if (! repoFonts.getChildFile ("Overpass-SemiBold.ttf").loadFileAsData (fontData) || fontData.isEmpty())
        return 1;
    const juce::Font font (juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize()));
    output.createDirectory();
    for (const auto& a : presetArt())
    {
        const auto png = pngOf (drawPresetArt (a, font));
        if (! output.getChildFile (presetArtFileName (a)).replaceWithData (png.getData(), png.getSize()))
            return 1;
    }
    std::printf ("%d preset browser images\n", (int) presetArt().size());
    return 0;
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "tindrel_make_assets: %s\n", message.toRawUTF8());
    return 1;
}
}

int main (int argc, char** argv)
{
    if (argc == 3 && juce::String (argv[1]) == "--dialog-frame")
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto png = pngOf (drawDialogFrame());
        return juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).replaceWithData (png.getData(), png.getSize()) ? 0 : 1;
    }
    if (argc == 4 && juce::String (argv[1]) == "--preset-browser")
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        return writePresetArt (cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]));
    }
    if (argc != 5)
        return fail ("usage: tindrel_make_assets <output folder> <repo fonts> <inter folder> <roboto folder>");

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File repoFonts (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File interFolder (argv[3]);
    const juce::File robotoFolder (argv[4]);

    AssetArchiveWriter writer;
    for (const auto& font : fontEntries())
    {
        const juce::String source (font.sourceFolder);
        const auto folder = source == "debian-inter" ? interFolder : source == "debian-roboto" ? robotoFolder : repoFonts;
        juce::MemoryBlock bytes;
        if (! folder.getChildFile (font.file).loadFileAsData (bytes) || bytes.isEmpty())
            return fail ("missing font " + folder.getChildFile (font.file).getFullPathName());
        writer.add (font.name, bytes);
        if (juce::String (font.name) == "Fonts/Inter-Medium.ttf")
            labelFont = juce::Font (juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize()));
    }

    for (const auto& entry : imageEntries())
    {
        juce::Image image (juce::Image::ARGB, entry.width * 2, entry.height * 2, true);
        {
            juce::Graphics g (image);
            drawImage (g, entry, image.getBounds().toFloat());
        }
        if (! writer.add (entry.name, pngOf (image)))
            return fail ("name does not fit the archive: " + entry.name);
    }

    if (! writer.writeTo (output.getChildFile ("Assets.vqa")))
        return fail ("cannot write " + output.getChildFile ("Assets.vqa").getFullPathName());

    // Licence texts travel with the fonts.
    const struct { juce::File from; const char* to; } licences[] = {
        { juce::File ("/usr/share/doc/fonts-inter/copyright"), "Inter-LICENSE.txt" },
        { juce::File ("/usr/share/doc/fonts-roboto-unhinted/copyright"), "RobotoCondensed-LICENSE.txt" },
        { repoFonts.getChildFile ("Fredoka-OFL.txt"), "Fredoka-LICENSE.txt" },
    };
    for (const auto& licence : licences)
        if (! licence.from.copyFileTo (output.getChildFile (licence.to)))
            return fail ("cannot copy licence " + licence.from.getFullPathName());

    std::printf ("Assets.vqa: %d entries\n", writer.getNumEntries());
    return 0;
}
