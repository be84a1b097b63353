#pragma once

#include "toolkit/VQKnobs.h"

// How an effect panel's knob looks. Every panel knob is the same drawing with its own numbers:
// a value arc and the rotated knob image in paint, a track arc (and sometimes a small ring
// marking the centre) in the cached background.
struct FXKnobLook
{
    // Where the value arc starts: at the bottom of the travel, at twelve o'clock (it grows
    // either way from the centre), or symmetric about twelve o'clock for a width control
    // (nothing at the middle, the full travel at either end, red below the middle, green above).
    enum class ArcStart { bottom, top, width };

    // Value arc, component pixels: radii (w - arcInset) / 2 and (h - arcInset) / 2.
    float arcInset;
    juce::Colour arcColour;
    float arcThickness;
    ArcStart arcStart;
    // The knob image's centred square, component pixels.
    float imageSize;
    // Track arc in the layer (twice the component's pixels): radii w - trackInset and
    // h - trackInset for a knob of w x h component pixels, which is the value arc's geometry
    // when trackInset equals arcInset. Its thickness is in layer pixels too.
    float trackInset;
    juce::Colour trackColour;
    float trackThickness;
    // The ring above the knob's centre; transparent for none.
    juce::Colour markColour { 0x00000000u };
};

// The value arc's angles for a look at value t (0..1) and rotation range r.
juce::Range<float> fxKnobArcAngles (const FXKnobLook& look, float t, float r) noexcept;

// paint of a look-driven knob: value arc, then the rotated image.
void paintFXKnob (juce::Graphics& g, VQImageKnob& knob, const FXKnobLook& look);
// Its background: track arc and centre mark in layer pixels.
void drawFXKnobTrack (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin,
                      float rotationRange, const FXKnobLook& look);

template <class KnobBase>
class FXKnob : public KnobBase
{
public:
    explicit FXKnob (const FXKnobLook& knobLook) : look (knobLook) {}

    void paint (juce::Graphics& g) override { paintFXKnob (g, *this, look); }
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override
    {
        drawFXKnobTrack (g, bounds, origin, this->rotationRange, look);
    }

    FXKnobLook look;
};
