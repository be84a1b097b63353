#pragma once

#include <functional>

#include "toolkit/VQBackground.h"
#include "toolkit/VQParameterComponent.h"
#include "toolkit/VQStyles.h"

// Push button drawn from normal, pressed and disabled images, with a plain look without them.
class VQButton : public juce::Component,
                 public VQBackgroundElement
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void buttonClicked (VQButton*) = 0;
    };

    VQButton() = default;

    // Also detaches the delegate: a list that opens from this button attaches itself afterwards.
    void setImages (juce::Image normal, float width, float height, juce::Image active = {});
    void setActiveImage (juce::Image active);

    virtual void drawDefaultButton (juce::Graphics& g);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    std::function<void (VQButton*)> onClick;
    float imageWidth = 0.0f, imageHeight = 0.0f;
    juce::Image normalImage;
    juce::Image activeImage;
    juce::Image disabledImage;
    bool hasActiveImage = false;
    Delegate* delegate = nullptr;
    bool showDefaultText = true;
    bool active = true;         // button-level switch: ignores the mouse and looks disabled while false
    bool pressed = false;

protected:
    // Disabled image while inactive, pressed image while pressed, else the normal one.
    const juce::Image& currentImage() const;
    juce::Rectangle<float> imageArea() const;
};

class VQTextButton : public VQButton
{
public:
    void setFont (juce::Font f) { font = f; }
    void setText (juce::String t) { text = t; repaint(); }

    void drawDefaultButton (juce::Graphics& g) override;

    juce::Font font;
    juce::String text { "ButtonX" };
};

// The effect editors' text button: image, icon and text.
class FXTextButton : public VQTextButton
{
public:
    void paint (juce::Graphics& g) override;

    juce::Image icon;
};

// A button showing a label and an icon; the usual opener of a VQList.
class VQListButton : public VQButton
{
public:
    VQListButton();

    void setLabelStyle (const VQLabelStyle& s) { labelStyle = s; }
    void setText (juce::String t);

    void paint (juce::Graphics& g) override;
    // The label in textBox, then the icon; a right-aligned icon sits rightIconDrop lower.
    void paintLabelAndIcon (juce::Graphics& g, juce::Rectangle<float> textBox, float rightIconDrop);

    VQLabelStyle labelStyle;
    juce::String text;
    const juce::Image* icon = nullptr;    // owned by the selected list row
    int iconWidth = 0, iconHeight = 0;
};

// Two-state image switch.
class VQSwitchButton : public juce::Component,
                       public VQBackgroundElement
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void switchChanged (VQSwitchButton*, bool on) = 0;
        virtual void switchHoverBegan (VQSwitchButton*) {}
        virtual void switchHoverEnded (VQSwitchButton*) {}
    };

    void setup (juce::Image onImg, juce::Image offImg, bool isOn, Delegate* d);

    virtual void drawDefaultSwitch (juce::Graphics& g);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    std::function<void (VQSwitchButton*, bool)> onChange;
    bool on = false;
    bool pressed = false;
    juce::Image onImage, offImage, pressedImage;
    Delegate* delegate = nullptr;
};

// A bound on/off control: turns its switch's toggles into gestures with the values 0 and 1.
class VQCheckbox : public VQParameterComponent,
                   public VQBackgroundElement,
                   public VQSwitchButton::Delegate
{
public:
    VQCheckbox();

    void setup (int index, VQParameterDelegate* d, juce::Image onImage, juce::Image offImage, juce::Image pressedImage);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void resized() override;
    void setValue (float newValue, bool repaintNow) override;
    void setValueAndRepaint (float newValue) override;
    void setValueFromHost (int index, float newValue) override;
    void switchChanged (VQSwitchButton*, bool on) override;

    VQSwitchButton toggle;

protected:
    void showValueOnToggle();
};

// Checkbox with its own look: a small knob sliding on a track between "off" and "on" captions.
class OnOffParam : public VQCheckbox
{
public:
    OnOffParam();

    void setImages (juce::Image track, juce::Image knob, juce::Font font);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

    // Where the knob sits for a value (or its preview at the other side).
    juce::Rectangle<float> knobArea (bool onSide) const;

    juce::String offCaption { "off" };
    juce::String onCaption { "on" };
    juce::Image trackImage, knobImage;
    juce::Font captionFont;
    bool pressed = false;
};
