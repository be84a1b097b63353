#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <utility>
#include <vector>

// The value-to-geometry mappings of the sampler widgets, kept apart from the drawing so that
// they can be checked on their own. v is always a control's normalised value 0..1.
namespace samplerwidgets
{
constexpr float knobRange = 2.3561945f;         // the image knobs turn 135 degrees either way

// Height from the top of the main meter for a level in dB: +6 dB and above reach the top,
// -54 dB the bottom.
inline float masterMeterY (float levelDb, float height)
{
    return juce::jmin (0.0f, levelDb - 6.0f) / -60.0f * height;
}

// One text of the main meter's dB scale: the level it names and the height from the meter's top
// at which the meter lights that level, where the text's digits are centred.
struct MeterScaleMark
{
    const char* text;
    float levelDb;
    float y;
};

// The main meter's scale for a meter of the given height: every 6 dB from +6 down, each placed by
// the meter's own rule. "-inf" is left out: the meter's floor is -54 dB, so silence lights nothing
// that -54 dB does not, and its place by the rule would lie far below the meter.
inline std::vector<MeterScaleMark> masterMeterScale (float height)
{
    static constexpr std::pair<const char*, float> texts[] = {
        { "6", 6.0f },     { "0", 0.0f },     { "-6", -6.0f },   { "-12", -12.0f }, { "-18", -18.0f }, { "-24", -24.0f },
        { "-30", -30.0f }, { "-36", -36.0f }, { "-42", -42.0f }, { "-48", -48.0f }, { "-54", -54.0f }, { "-inf", -100.0f },
    };
    std::vector<MeterScaleMark> marks;
    for (const auto& [text, db] : texts)
    {
        const auto y = masterMeterY (db, height);
        if (y >= 0.0f && y <= height)
            marks.push_back ({ text, db, y });
    }
    return marks;
}

// The sample lookup curve's exponent: 0.25 at 0, 1 at 0.5, 4 at 1.
inline float curveExponent (float v)
{
    return v > 0.5f ? 6.0f * v - 2.0f : 1.5f * v + 0.25f;
}

// A font for a text that must stay whole in a fixed box: the given font, made smaller in half-pixel
// steps until every text is as wide as the box at most and the font no taller than the box.
inline juce::Font fontFittingBox (juce::Font font, std::initializer_list<const char*> texts, juce::Rectangle<float> box)
{
    const auto fits = [&] (const juce::Font& f)
    {
        for (const auto* t : texts)
            if (f.getStringWidthFloat (t) > box.getWidth())
                return false;
        return f.getHeight() <= box.getHeight();
    };
    while (! fits (font) && font.getHeight() > 4.0f)
        font = font.withHeight (font.getHeight() - 0.5f);
    return font;
}

// The ink of a digit set in the font, relative to its baseline (the top is negative).
inline juce::Rectangle<float> digitInk (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "0", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds();
}

// The font's height at which its digits stand digitHeight tall: typefaces differ in how much of
// a font's height their digits take, so it is measured on a digit.
inline juce::Font fontWithDigitHeight (juce::Font font, float digitHeight)
{
    constexpr float probeHeight = 100.0f;
    const auto measured = digitInk (font.withHeight (probeHeight)).getHeight();
    return measured > 0.0f ? font.withHeight (probeHeight * digitHeight / measured) : font.withHeight (digitHeight);
}

// The pitch knob shows whole semitones: the value snapped to 24 steps, halves rounding up.
inline float pitchSnap (float v)
{
    return std::floor (24.0f * v + 0.5f) / 24.0f;
}

// The envelope time knobs: 0 .. 15 s with the fourth power of the value.
inline float timeKnobSeconds (float v)
{
    return 15.0f * v * v * v * v;
}

// The choke knob is a disc whose radius grows with the value, up to 0.44 of the width.
inline float chokeRadius (float v, float width)
{
    return 0.44f * v * width;
}

// A knob's angle from twelve o'clock, clockwise.
inline float knobAngle (float v, float range = knobRange)
{
    return 2.0f * range * v - range;
}

// The y of a scale mark of a vertical fader (layer-independent): m is the mark's position 0..1
// in the parameter's range, trackHeight the fader's height minus its handle's.
inline float faderMarkY (float m, float trackHeight, float handleHeight)
{
    return (1.0f - m) * (trackHeight + 1.0f) + handleHeight / 2.0f - 2.0f;
}

// The thumb of the editor's scroll bars inside a bar of the given length.
inline juce::Rectangle<float> scrollThumb (bool vertical, float x, float y, float width, float height,
                                           int thumbStart, int thumbSize)
{
    if (vertical)
    {
        const float k = (height - 3.0f) / height;
        return { x + 3.5f, y * k + 1.0f + (float) thumbStart, 2.0f, (float) thumbSize * k };
    }
    const float k = (width - 4.0f) / width;
    return { x * k + 1.0f + (float) thumbStart, y + 3.5f, (float) thumbSize * k, 2.0f };
}
}
