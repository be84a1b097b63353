#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A container deriving from this hosts the tooltips shown for controls inside it.
class VQTooltipParent
{
public:
    virtual ~VQTooltipParent() = default;
};

// The value bubble next to a dragged control. One instance per editor, re-parented to the
// host of whichever control it is shown for; fades in and out on its own 16 ms timer.
// Message thread only.
class VQTooltip : public juce::Component,
                  private juce::Timer
{
public:
    VQTooltip();

    virtual void paintBackground (juce::Graphics& g);
    virtual int getTextWidth (juce::String s);
    virtual void paintText (juce::Graphics& g);
    // Waits delaySeconds before fading in, unless the tooltip is still (partly) visible.
    virtual void showAfter (float delaySeconds, juce::Component* target, int width, int height, int placement,
                            float gap, juce::Point<float> offset, int justification);
    virtual void showAt (juce::Component* target, int width, int height, int placement, float gap,
                         juce::Point<float> offset, int justification);
    // As showAfter, at a box already placed in host's own coordinates (then kept inside host): for
    // a view that stands the tip beside a part of itself, such as one key of a keyboard.
    void showAfterIn (float delaySeconds, juce::Component* host, juce::Rectangle<int> box, int justification);

    void setText (juce::String newText);
    void hide();

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    using juce::Timer::isTimerRunning;

    int countdownTicks = 0;
    float borderThickness = 0.5f;
    bool showing = false;
    juce::String text;
    juce::Colour textColour { 0xa0000000u };
    juce::Colour backgroundColour { 0xd0ffffe0u };
    juce::Colour borderColour { 0xa0000000u };
    juce::Font font;
    float fadeLevel = 0.0f;
    float fadeStep = 0.1f;
    float cornerSize = 2.0f;
    int justification = juce::Justification::centred;

private:
    void placeIn (juce::Component& host, juce::Rectangle<int> box);
};

// Spinning ring shown while a state loads. Its ring image is generated on layout.
class VQActivityIndicator : public juce::Component,
                            private juce::Timer
{
public:
    VQActivityIndicator() = default;

    virtual juce::Colour getColour() { return colour; }
    // Takes effect at the next layout.
    virtual void setColour (juce::Colour c) { colour = c; }
    virtual void start() { startTimer (16); }
    virtual void stop() { stopTimer(); }
    virtual juce::Rectangle<int> getSpinnerBounds() { return { 5, 5, getWidth() - 10, getHeight() - 10 }; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    using juce::Timer::isTimerRunning;

    // A three-quarter ring of thickness t in an s by s image, opaque black.
    static juce::Image makeSpinnerRing (int s, float t);
    // An s by s angular fade from transparent to colour.
    static juce::Image makeConicGradient (int s, juce::Colour colour);

    float angle = 0.0f;
    juce::Image spinnerImage;
    juce::Colour colour { 0xff39464du };

private:
    juce::Image buildSpinnerImage();
};
