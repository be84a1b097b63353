#pragma once

#include "editor/window/EditorBase.h"
#include "toolkit/VQButtons.h"
#include "toolkit/VQKnobs.h"
#include "toolkit/VQList.h"
#include "toolkit/VQMeters.h"

class AssetArchive;

// The small controls the sampler's views share: skins of the toolkit's widgets that keep their
// base's value and mouse handling and replace the drawing. What does not move with the value is
// background art, drawn once into the owner's cached layer. Message thread only.

// Meter of the slot cards and send buses: the toolkit meter with translucent unlit segments.
class SlotMeters : public VQMeters
{
public:
    void drawSegment (juce::Graphics& g, juce::Rectangle<float> area, int kind) override;
};

// The main output's meter: rows of bars, red above 0 dB, with a hold bar that marks the highest
// level above 0 dB until a click on the meter (or the main strip) resets it.
class MasterMeters : public VQMeters
{
public:
    // The rows lit at the level, and the hold bar as the next paint will draw it.
    Look getLook() const override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;

    float clipHold = 0.0f;
};

// Envelope on/off switch of the trigger settings; while disabled it shows only its disabled
// image and ignores the mouse.
class EnvelopeSwitch : public VQSwitchButton
{
public:
    void setEnabled (bool shouldBeEnabled);
    void setDisabledImage (juce::Image newImage) { disabledImage = newImage; }
    bool isSwitchEnabled() const noexcept { return enabled; }

    void paint (juce::Graphics& g) override;

private:
    bool enabled = true;
    juce::Image disabledImage;
};

// Round robin / random switch with its two labels rendered once at setup.
class RoundRobinSwitchButton : public VQSwitchButton
{
public:
    void setup (juce::Image switchImage, juce::Image frameImage, juce::Font font);
    void paint (juce::Graphics& g) override;

    juce::Image switchImage, frameImage;
    juce::Image sequentialGreenImage, sequentialGoldImage, randomGreenImage, randomGoldImage;
    juce::Font font;
};

// The slot choice button of the trigger settings: its label box starts at the left edge.
class SlotListButton : public VQListButton
{
public:
    void paint (juce::Graphics& g) override;
};

// The output choice list of the slot cards and the router's menu: a plain rounded plate.
class OutputsListView : public KitStamped<VQList>
{
public:
    void paintBackground (juce::Graphics& g, float width, float height) override;
};

// A row of the router's menu drawn on row images.
class PopupListItem : public VQListItem
{
public:
    PopupListItem (AssetArchive& assets, juce::String rowText, VQListItemStyle rowStyle, int id);

    void paintRowBackground (juce::Graphics& g) override;

    juce::Image normalImage, pressedImage, disabledImage;
};

// Horizontal slider of the round-robin box; the track height is the thickness given at setup.
class RoundRobinSlider : public VQSlider
{
public:
    void paint (juce::Graphics& g) override;
};

// Small horizontal slider of the trigger settings, optionally with a centre mark.
class MiniSlider : public VQSlider
{
public:
    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

    bool centreMark = false;
};

// The sample lookup curve: its handle sets the exponent and the curve shows it.
class CurveSlider : public VQSlider
{
public:
    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;
};

// A humanize amount.
class RandomSlider : public VQSlider
{
public:
    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;
};

// A slot card's level fader, with a tick at 0 dB of its host parameter.
class SlotSlider : public VQSlider
{
public:
    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

    juce::RangedAudioParameter* hostParameter = nullptr;
};

// The main level fader with its dB scale.
class MasterSlider : public SlotSlider
{
public:
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

    juce::Font font;
};

// Choke amount: a green disc that grows with the value.
class ChokeKnob : public VQImageKnob
{
public:
    void paint (juce::Graphics& g) override;
};

// The preview gain knob of the slot edit panel.
class PreviewKnob : public VQImageKnob
{
public:
    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;
};

// An envelope time knob with its time beside it, 0 .. 15 s; "n/a" while inactive.
class TriggerSettingsTimeKnob : public PreviewKnob
{
public:
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }
    void setFont (juce::Font f) { font = f; }

    void paint (juce::Graphics& g) override;

private:
    bool active = true;
    juce::Font font;
};

// The trigger's pitch in whole semitones, -12 .. +12.
class TriggerSettingsPitch : public VQImageKnob
{
public:
    void setFont (juce::Font f) { font = f; }

    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

private:
    juce::Font font;
};

// The big knobs of the trigger settings; GAIN and FREQUENCY show a larger face.
class TriggerSettingsBigKnob : public VQImageKnob
{
public:
    void clearSmallFace() { smallFace = false; }
    bool hasSmallFace() const noexcept { return smallFace; }

    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

private:
    bool smallFace = true;
};

// White outlined scroll bars of the slot strip and the router.
class SamplerScrollerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
};
