#pragma once

#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "toolkit/VQBackground.h"
#include "toolkit/VQParameterComponent.h"

// Draws image rotated by angle about its centre, scaled to target's width. Leaves the opacity
// set on g for whatever is drawn next.
void drawImageRotated (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> target,
                       float opacity, float angle);

// Rotary knob drawn from one image turned by the value (0 at -3/4 pi, 0.5 straight up).
// Message thread only.
class VQImageKnob : public VQParameterComponent,
                    public VQBackgroundElement
{
public:
    VQImageKnob() = default;

    void setup (int index, juce::Image image, VQParameterDelegate* d);

    virtual float angleForValue (float v);
    virtual void drawDefaultKnob (juce::Graphics& g, float angle);
    virtual float getRotationRange() { return rotationRange; }
    virtual void setRotationRange (float r) { rotationRange = r; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics& g) override;

    void setValue (float newValue, bool repaintNow) override;
    void setValueAndRepaint (float newValue) override;
    void setValueFromHost (int index, float newValue) override;

    juce::Image knobImage;
    juce::Point<int> lastMouse;
    float rotationRange = 2.3561945f;
    float dragSensitivity = 0.45f;
};

// Linear fader with an optional track image and a handle image.
class VQSlider : public VQParameterComponent,
                 public VQBackgroundElement
{
public:
    VQSlider();

    void setup (int index, VQParameterDelegate* d, juce::Image handle, int handleW, int handleH,
                bool isHorizontal, juce::Image track, float thickness);
    void setHandleImage (juce::Image handle, int width, int height);
    void setTrackImage (juce::Image track, int thickness);

    virtual void drawDefaultSlider (juce::Graphics& g);

    // Where the handle is drawn for the current value (logical pixels).
    juce::Rectangle<float> getHandleBounds() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    // Also called directly by views that forward wheel events to a slider.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics& g) override;

    void setValueAndRepaint (float newValue) override;
    void setValueFromHost (int index, float newValue) override;

    juce::Point<int> lastMouse;
    juce::Image handleImage;
    bool horizontal = false;
    float handleHeight = 0.0f, handleWidth = 0.0f;
    bool hasTrack = false;
    juce::Image trackImage;
    float trackThickness = 0.0f;
    juce::Colour defaultColour { 0xff333333u };
};

// Knobs inside scrolling slot cards: without Ctrl the wheel may pass through to the scroller
// for 100 ms instead of turning the knob.
class WheelPassThroughKnob : public VQImageKnob
{
public:
    ~WheelPassThroughKnob() override;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // Ends the pass-through window: the knob takes clicks and wheel moves again.
    void endWheelPassThrough();

    bool wheelToKnob = true;
    bool wheelPassThrough = false;

protected:
    // Runs fn after 100 ms on the message thread; tests replace it to drive the window.
    virtual void scheduleWheelPassThroughEnd (std::function<void()> fn);
};

class SlotBigKnob : public WheelPassThroughKnob
{
public:
    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;
};

class SlotSmallKnob : public WheelPassThroughKnob
{
public:
    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;
    // The caption its background art draws beside it ("1" and "2" on the send knobs).
    void setLabel (juce::Font font, juce::String text) { letterFont = font; letter = text; }

    juce::Font letterFont;
    juce::String letter { "X" };
};

// Fader with a dB scale read from its host parameter's range.
class BusSlider : public VQSlider
{
public:
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

    juce::RangedAudioParameter* rangeParameter = nullptr;
};
