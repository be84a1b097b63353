/*
 * Places the router's 128 notes on a two-row keyboard and finds the note under a point, gives the
 * pixel boxes repainted around a key and where its tooltip stands, and carries out what a press
 * and release does to the trigger map. RouterGestures::release picks the outcome from the pressed
 * and released notes, then calls moveTrigger, swapTriggers or copyTrigger, each of which finds its
 * triggers on the map by note; move and swap hold the map's processing gate while they change it.
 */
#include "editor/triggers/RouterGestures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace routerkeys
{
namespace
{
// Pitch-class columns in white-key steps: a black key sits half a step past its left neighbour,
// and a step is 2 * keyRadius + keyGap = 20 pixels.
constexpr float keyColumn[12] = { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f, 5.5f, 6.0f };
constexpr bool black[12] = { false, true, false, true, false, false, true, false, true, false, true, false };

juce::Point<float> centreOf (int note)
{
    // Example: note 61 gives c = 1 and octave 5, so x = 20 * 0.5 + 700 + 14 = 724 and, being
    // black, y = 3 + 7 = 10; a white key's y is 27.
    const int c = note % 12, octave = note / 12;
    const float x = (2.0f * keyRadius + keyGap) * keyColumn[c] + (float) octave * octaveWidth + keyRadius + 7.0f;
    const float y = black[c] ? keyGap / 2.0f + keyRadius : keyGap / 2.0f + 3.0f * keyRadius + keyGap / 2.0f;
    return { x, y };
}
}

// The note >= 0 test keeps a negative remainder from indexing the table.
bool isBlackKey (int note) { return note >= 0 && black[note % 12]; }

juce::Point<float> noteCentre (int note)
{
    // Out-of-range notes are drawn on key 0 or 127.
    return centreOf (juce::jlimit (0, 127, note));
}

juce::Rectangle<int> keyArea (int note)
{
    const auto c = noteCentre (note);
    // With glowRadius 15 the reach is 16, so the box is 32 pixels square before rounding outward.
    const float reach = juce::jmax (glowRadius, keyRadius + 1.0f) + 1.0f;
    return juce::Rectangle<float> (c.x - reach, c.y - reach, 2.0f * reach, 2.0f * reach).getSmallestIntegerContainer();
}

juce::Rectangle<int> flashBox (int note)
{
    const auto c = noteCentre (note);
    const float reach = keyRadius + 2.0f;
    return juce::Rectangle<float> (c.x - reach, c.y - reach, 2.0f * reach, 2.0f * reach).getSmallestIntegerContainer();
}

float glowStrength (float glow)
{
    // Any glow of 0.5 or more lights fully; 0.25 gives 0.5.
    return juce::jlimit (0.0f, 1.0f, glow * 2.0f);
}

float luminance (juce::Colour c)
{
    // sRGB-to-linear values for every 8-bit channel, built once on the first call.
    static const auto table = []
    {
        std::array<float, 256> t {};
        for (size_t i = 0; i < t.size(); ++i)
        {
            const float v = (float) i / 255.0f;
            t[i] = v <= 0.04045f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return 0.2126f * table[c.getRed()] + 0.7152f * table[c.getGreen()] + 0.0722f * table[c.getBlue()];
}

float contrast (float a, float b)
{
    // White (1) against black (0) gives 1.05 / 0.05 = 21; equal luminances give 1.
    return (juce::jmax (a, b) + 0.05f) / (juce::jmin (a, b) + 0.05f);
}

juce::Rectangle<int> tooltipBounds (int note, juce::Point<int> routerOrigin, int width, int height, float gap,
                                    juce::Rectangle<int> editorArea)
{
    const auto c = noteCentre (note) + routerOrigin.toFloat();
    // Above the top row's rings for a white key too: lower, it would hide the black keys beside it.
    const float ringTop = (float) routerOrigin.y + noteCentre (1).y - keyRadius - 1.0f;
    // Adding 0.5 before the floor rounds to the nearest pixel.
    auto x = (int) std::floor (c.x - (float) width / 2.0f + 0.5f);
    auto y = (int) std::floor (ringTop - gap - (float) height + 0.5f);
    // Right edge first, so that a box wider than the area keeps its left edge in view.
    x = juce::jmax (editorArea.getX(), juce::jmin (x, editorArea.getRight() - width));
    y = juce::jmax (editorArea.getY(), juce::jmin (y, editorArea.getBottom() - height));
    return { x, y, width, height };
}

int noteAt (juce::Point<float> p)
{
    if (! std::isfinite (p.x) || ! std::isfinite (p.y) || p.x < -keyRadius || p.x > keyboardWidth + keyRadius)
        return -1;
    // Only the 12 keys of the octave under the point are tried; the keys of an octave sit within
    // its 140 pixels. Past key 127, notes 128 to 131 still match and are reported as 127.
    const int base = (int) std::floor (p.x / octaveWidth) * 12;
    for (int n = base; n < base + 12; ++n)
    {
        // Points left of x = 0 give base -12; every note there is skipped, so they find no key.
        if (n < 0)
            continue;
        if (centreOf (n).getDistanceFrom (p) <= keyRadius)
            return std::min (n, 127);
    }
    return -1;
}
}

//==============================================================================
RouterGestures::Result RouterGestures::release (const Release& r)
{
    const int n = r.releaseNote;
    if (n != r.pressedNote && r.outside)
        return { Outcome::cancel, -1 };

    // The map changes only when a trigger was dragged onto a different valid key; anything else
    // falls through to a click.
    if (n != r.pressedNote && r.dragMoved && juce::isPositiveAndBelow (n, 128))
    {
        const auto* source = map.getTriggerForNote (r.pressedNote);
        const auto* target = map.getTriggerForNote (n);
        if (source == nullptr)
            return { Outcome::none, -1 };
        if (target == source)
            return { Outcome::none, source->id };
        if (target != nullptr)
        {
            const int id = source->id;
            swapTriggers (r.pressedNote, n);
            return { Outcome::swap, id };
        }
        // An empty target key takes a copy with alt held and the trigger itself otherwise.
        if (r.alt)
            return { Outcome::copy, copyTrigger (r.pressedNote, n) };
        return { Outcome::move, moveTrigger (r.pressedNote, n) };
    }

    const auto* t = map.getTriggerForNote (n);
    return { Outcome::click, t != nullptr ? t->id : -1 };
}

int RouterGestures::moveTrigger (int sourceNote, int targetNote)
{
    const auto* source = map.getTriggerForNote (sourceNote);
    if (source == nullptr || ! juce::isPositiveAndBelow (targetNote, 128))
        return -1;

    // The record is copied before its removal moves the list under it.
    TriggerRecord moved = *source;
    // Example: a trigger on 40..43 moved to 126 keeps width 3 but ends at 127, covering 126..127.
    const int width = moved.highNote - moved.lowNote;
    moved.lowNote = targetNote;
    moved.highNote = std::min (targetNote + width, 127);

    // One hold of the gate spans both the removal and the re-adding.
    const ProcessingGate::Scope scope (map.getProcessingGate());
    map.removeTrigger (moved.id, false);
    map.addTrigger (moved, false);
    return moved.id;
}

bool RouterGestures::swapTriggers (int noteA, int noteB)
{
    auto* a = map.getTriggerForNote (noteA);
    auto* b = map.getTriggerForNote (noteB);
    if (a == nullptr || b == nullptr || a == b)
        return false;

    const ProcessingGate::Scope scope (map.getProcessingGate());
    std::swap (a->lowNote, b->lowNote);
    std::swap (a->highNote, b->highNote);
    // Lookups by note follow the new ranges only after this rebuild.
    map.rebuildNoteTable();
    return true;
}

int RouterGestures::copyTrigger (int sourceNote, int targetNote)
{
    const auto* source = map.getTriggerForNote (sourceNote);
    if (source == nullptr || ! juce::isPositiveAndBelow (targetNote, 128))
        return -1;

    TriggerRecord copy = *source;
    // A fresh id keeps the copy distinct from its source.
    copy.id = takeNextTriggerId();
    copy.lowNote = copy.highNote = targetNote;
    map.addTrigger (copy, true);
    return copy.id;
}
