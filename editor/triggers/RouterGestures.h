#pragma once

#include "processor/TriggerMap.h"

#include <juce_graphics/juce_graphics.h>

// The router's 128 keys: a piano in two rows, black keys above, white keys below, 20 pixels
// per white key and 140 per octave.
namespace routerkeys
{
constexpr float keyRadius = 7.0f;
constexpr float keyGap = 6.0f;
constexpr float octaveWidth = 140.0f;
constexpr float keyboardWidth = 1507.0f;
constexpr float keyboardHeight = 38.0f;

bool isBlackKey (int note);
juce::Point<float> noteCentre (int note);
// The key within keyRadius of the point, or -1; the place after the last key counts as 127.
int noteAt (juce::Point<float> p);

// A played key's halo is drawn in a square this far from its centre each way; its art fades out
// 9 pixels above and below the centre, so that the keyboard's edges never cut it.
constexpr float glowRadius = 15.0f;
// Inside this radius a played key flashes, fading over half a pixel; a black key's ring begins
// just outside.
constexpr float flashRadius = 6.75f;
// The whole pixels around a key's flash.
juce::Rectangle<int> flashBox (int note);
// How strongly a key with this glow (1 as it is struck, fading to 0) is lit: fully for the first
// half of its fade, so that keys struck in quick succession stay plainly lit.
float glowStrength (float glow);

// Relative luminance of an opaque colour, and the contrast of two luminances (1 to 21).
float luminance (juce::Colour c);
float contrast (float luminanceA, float luminanceB);
// Everything drawn for a key: its light, its ring and its trigger, with a pixel for smoothing.
juce::Rectangle<int> keyArea (int note);

// Where the key's tooltip stands in the editor: centred over the key as it is shown (the router's
// origin in the editor carries the scroll), its foot gap pixels above the rings of the top row,
// and kept inside the editor's area.
juce::Rectangle<int> tooltipBounds (int note, juce::Point<int> routerOrigin, int width, int height, float gap,
                                    juce::Rectangle<int> editorArea);
}

// What a press and release on the router does to the triggers, over a real trigger map so that
// the outcomes are checked without a window. Every list change runs inside the map's processing
// gate. Message thread only.
class RouterGestures
{
public:
    enum class Outcome
    {
        cancel,     // released above or below the keys
        click,      // released on its own key, on no key, or without dragging a trigger
        none,       // dropped inside the dragged trigger's own range
        move,
        swap,
        copy
    };

    struct Release
    {
        int pressedNote = -1;       // key under the press; the dragged trigger is found there
        int releaseNote = -1;       // key under the release point
        bool dragMoved = false;     // a trigger was dragged onto another key during the gesture
        bool outside = false;       // released above or below the router
        bool alt = false;
    };

    struct Result
    {
        Outcome outcome = Outcome::click;
        int triggerId = -1;         // moved or copied trigger; for a click the trigger on the key
    };

    explicit RouterGestures (TriggerMap& m) : map (m) {}

    // The outcome of a release, carried out.
    Result release (const Release& r);

    // The trigger on sourceNote moved to start at targetNote, keeping its width up to key 127;
    // the triggers it now overlaps are trimmed or split. Returns its id, -1 when there is none.
    int moveTrigger (int sourceNote, int targetNote);
    // The key ranges of the triggers on the two notes exchanged; false when one is missing.
    bool swapTriggers (int noteA, int noteB);
    // A copy of the trigger on sourceNote, with a new id, on the single key targetNote. Returns
    // the copy's id, -1 when there is nothing to copy.
    int copyTrigger (int sourceNote, int targetNote);

private:
    TriggerMap& map;
};
