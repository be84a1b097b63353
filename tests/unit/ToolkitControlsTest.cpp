/*
 * Tests the toolkit's input controls with synthetic mouse events and a recording delegate whose
 * log lines name each call. For knobs and sliders it checks gesture order, drag and wheel
 * arithmetic, angles, handle position and default drawing; it also checks the slot knob's wheel
 * pass-through. For buttons, switches and checkboxes it checks where a release counts as a click,
 * how inactive controls fade, and that the delegate is called before the callback. Image rotation
 * and the bus slider's range marks are checked as well. A disabled parent makes a control ignore
 * presses but still report enter and exit.
 */
#include <gtest/gtest.h>

#include "support/RecordingDelegate.h"
#include "support/SyntheticMouse.h"
#include "toolkit/VQButtons.h"
#include "toolkit/VQKnobs.h"

using tindrel::test::alt;
using tindrel::test::ctrl;
using tindrel::test::mouseAt;
using tindrel::test::RecordingDelegate;
using tindrel::test::wheel;
using Log = std::vector<std::string>;

namespace
{
// Every control of the gesture table, made the same way: bound to index 3, 40 x 40, value 0.5.
template <typename Control>
std::unique_ptr<Control> bound (RecordingDelegate& d)
{
    auto c = std::make_unique<Control>();
    c->setDelegate (&d);
    c->setParameterIndex (3);
    c->setSize (40, 40);
    c->setValueAndRepaint (0.5f);
    // The delegate default of 0.25 is the value a double-click should restore.
    d.defaults[3] = 0.25f;
    return c;
}

template <typename Control>
void runGestureTable (bool enabled)
{
    RecordingDelegate d;
    auto c = bound<Control> (d);
    juce::Component parent;
    parent.addAndMakeVisible (*c);
    // Enabling is set on the parent, and the control follows it.
    parent.setEnabled (enabled);

    c->mouseEnter (mouseAt (*c, 5, 5));
    c->mouseExit (mouseAt (*c, 5, 5));
    EXPECT_EQ (d.take(), (Log { "entered 3", "exited 3" })) << "enter and exit reach the delegate even when disabled";

    // A press at (10, 10), dragged 10 px up and released, then a double-click and a wheel step.
    c->mouseDown (mouseAt (*c, 10, 10));
    c->mouseDrag (mouseAt (*c, 10, 0));
    c->mouseUp (mouseAt (*c, 10, 0));
    c->mouseDoubleClick (mouseAt (*c, 10, 0));
    c->mouseWheelMove (mouseAt (*c, 10, 0), wheel (0.1f));

    if (! enabled)
    {
        EXPECT_TRUE (d.take().empty());
        EXPECT_FLOAT_EQ (c->getValue(), 0.5f);
        return;
    }

    const auto log = d.take();
    // When enabled, the drag gesture gives three lines, the double-click four and the wheel one,
    // eight in all.
    ASSERT_EQ (log.size(), 8u);
    EXPECT_EQ (log[0], "began 3");
    // Only the prefix is checked here; the drag's value is covered by the drag arithmetic below.
    EXPECT_EQ (log[1].substr (0, 10), "changed 3 ");
    EXPECT_EQ (log[2], "ended 3");
    EXPECT_EQ ((Log { log.begin() + 3, log.end() - 1 }),
               (Log { "default 3", "began 3", "changed 3 0.2500", "ended 3" }));
    // The wheel starts from the default of 0.25: 0.1 of wheel at 0.2 per unit adds 0.02.
    EXPECT_EQ (log[7], "changed 3 0.2700") << "the wheel reports without a gesture";
}
}

TEST (KnobAndSlider, GestureProtocolTable)
{
    for (bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        runGestureTable<VQImageKnob> (enabled);
        runGestureTable<VQSlider> (enabled);
    }
}

TEST (KnobAndSlider, DragArithmetic)
{
    struct Case { const char* what; bool slider, horizontal; int w, h; float dx, dy; juce::ModifierKeys mods; float expected; };
    // On a 40-high knob, 10 px down lowers the value by 4.5/60 = 0.075, and on a 200-high knob by
    // 4.5/200; Alt takes a tenth of that. Sliders move by the drag over their length, 10/100 = 0.1
    // vertically and 10/200 = 0.05 horizontally, with a 30-high slider counted as 60. Down lowers,
    // right raises, and 200 px up clamps at 1.
    const Case cases[] = {
        { "knob 40 high",           false, false, 40, 40,  0, 10, {},  0.5f - 4.5f / 60 },
        { "knob 40 high, Alt",      false, false, 40, 40,  0, 10, alt, 0.5f - 0.45f / 60 },
        { "knob 200 high",          false, false, 40, 200, 0, 10, {},  0.5f - 4.5f / 200 },
        { "knob upwards clamps",    false, false, 40, 40,  0, -200, {}, 1.0f },
        { "vertical slider",        true,  false, 20, 100, 0, 10, {},  0.4f },
        { "vertical slider short",  true,  false, 20, 30,  0, 10, {},  0.5f - 10.0f / 60 },
        { "horizontal slider",      true,  true,  200, 20, 10, 0, {},  0.55f },
        { "horizontal slider, Alt", true,  true,  200, 20, 10, 0, alt, 0.505f },
    };

    for (const auto& c : cases)
    {
        RecordingDelegate d;
        std::unique_ptr<VQParameterComponent> control;
        if (c.slider)
        {
            auto s = std::make_unique<VQSlider>();
            s->setup (1, &d, {}, 20, 10, c.horizontal, {}, 0);
            control = std::move (s);
        }
        else
        {
            auto k = std::make_unique<VQImageKnob>();
            k->setup (1, {}, &d);
            control = std::move (k);
        }
        control->setSize (c.w, c.h);
        control->setValueAndRepaint (0.5f);
        control->mouseDown (mouseAt (*control, 10, 10, c.mods));
        control->mouseDrag (mouseAt (*control, 10 + c.dx, 10 + c.dy, c.mods));
        EXPECT_NEAR (control->getValue(), c.expected, 1e-6f) << c.what;
        // The delegate receives the same value that the control shows.
        EXPECT_NEAR (d.lastValue, c.expected, 1e-6f) << c.what;
    }
}

TEST (KnobAndSlider, WheelStepsAndClamping)
{
    struct Case { float start, deltaY; juce::ModifierKeys mods; float expected; };
    // Wheel steps are 0.2 per unit of deltaY, or 0.02 with Alt: 0.5 - 0.2 = 0.3 and 0.95 + 0.01 =
    // 0.96, while 0.95 + 0.1 and 0.1 - 0.2 clamp at 1 and 0.
    const Case cases[] = {
        { 0.95f, 0.5f,  {},  1.0f },
        { 0.95f, 0.5f,  alt, 0.96f },
        { 0.5f,  -1.0f, {},  0.3f },
        { 0.1f,  -1.0f, {},  0.0f },
    };
    for (const auto& c : cases)
    {
        VQImageKnob knob;
        knob.setValueAndRepaint (c.start);
        knob.mouseWheelMove (mouseAt (knob, 0, 0, c.mods), wheel (c.deltaY));
        EXPECT_NEAR (knob.getValue(), c.expected, 1e-6f);
    }
}

TEST (KnobAndSlider, DoubleClickWithoutDelegateDoesNothing)
{
    VQImageKnob knob;
    knob.setValueAndRepaint (0.7f);
    // With no delegate there is no default to return to, so the value stays.
    knob.mouseDoubleClick (mouseAt (knob, 1, 1));
    EXPECT_FLOAT_EQ (knob.getValue(), 0.7f);
}

TEST (KnobAndSlider, GeometryOfImageAngleAndHandle)
{
    VQImageKnob knob;
    // The knob turns from -3π/4 at 0 through 0 at 0.5 to +3π/4 at 1, 270 degrees in all.
    EXPECT_FLOAT_EQ (knob.angleForValue (0.0f), -2.3561945f);
    EXPECT_FLOAT_EQ (knob.angleForValue (0.5f), 0.0f);
    EXPECT_FLOAT_EQ (knob.angleForValue (1.0f), 2.3561945f);

    VQSlider slider;
    slider.setup (0, nullptr, {}, 20, 10, true, {}, 0);
    slider.setSize (100, 30);
    for (float v : { 0.0f, 0.25f, 1.0f })
    {
        slider.setValueAndRepaint (v);
        // The handle's x runs over 80 of the 100 pixels: 0, 20 and 80 for values 0, 0.25 and 1.
        EXPECT_FLOAT_EQ (slider.getHandleBounds().getX(), 80 * v);
    }
}

TEST (KnobAndSlider, DefaultKnobDotTurnsWithTheValue)
{
    // Without an image the knob draws a dark disc with a light dot: top centre at 0.5, lower
    // left at 0 and lower right at 1.
    auto dotCentre = [] (float v)
    {
        VQImageKnob knob;
        knob.setSize (60, 60);
        knob.setValueAndRepaint (v);
        const auto snap = knob.createComponentSnapshot (knob.getLocalBounds());
        juce::Point<float> sum; int n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                if (snap.getPixelAt (x, y).getBrightness() > 0.8f) { sum += { (float) x, (float) y }; ++n; }
        return n > 0 ? sum / (float) n : juce::Point<float> (-1, -1);
    };

    const auto top = dotCentre (0.5f), low = dotCentre (0.0f), high = dotCentre (1.0f);
    EXPECT_NEAR (top.x, 30.0f, 1.5f);
    EXPECT_LT (top.y, 12.0f);
    EXPECT_LT (low.x, 20.0f);
    EXPECT_GT (low.y, 40.0f);
    EXPECT_GT (high.x, 40.0f);
    EXPECT_GT (high.y, 40.0f);
}

namespace
{
class ManualPassThroughKnob : public SlotBigKnob
{
public:
    // Holds the callback the knob schedules to end pass-through, so the test can run it when it
    // chooses.
    std::function<void()> pending;
protected:
    void scheduleWheelPassThroughEnd (std::function<void()> fn) override { pending = std::move (fn); }
};
}

TEST (SlotKnob, WheelPassesThroughForAMomentUnlessCtrlIsHeld)
{
    auto knob = std::make_unique<ManualPassThroughKnob>();
    knob->wheelToKnob = false;
    knob->setValueAndRepaint (0.5f);

    // With Ctrl held, the wheel moves the knob even though wheelToKnob is off: 0.5 * 0.2 lifts 0.5
    // to 0.6.
    knob->mouseWheelMove (mouseAt (*knob, 1, 1, ctrl), wheel (0.5f));
    EXPECT_FLOAT_EQ (knob->getValue(), 0.6f);
    EXPECT_FALSE (knob->wheelPassThrough);

    // Without Ctrl the value stays, pass-through starts, and the knob stops intercepting mouse
    // clicks for itself.
    knob->mouseWheelMove (mouseAt (*knob, 1, 1), wheel (0.5f));
    EXPECT_FLOAT_EQ (knob->getValue(), 0.6f);
    EXPECT_TRUE (knob->wheelPassThrough);
    bool self = true, children = true;
    knob->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);

    auto end = knob->pending;
    // Running the scheduled end turns pass-through off and clicks back on.
    end();
    EXPECT_FALSE (knob->wheelPassThrough);
    knob->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);

    // The window's end may come after the knob is gone.
    knob->mouseWheelMove (mouseAt (*knob, 1, 1), wheel (0.5f));
    end = knob->pending;
    knob.reset();
    // The end callback runs after the knob is destroyed; the test passes only if that call returns
    // normally.
    end();
}

//==============================================================================
namespace
{
// Writes delegate calls into the same log as the callbacks, so their order shows which came first.
struct ClickLog : VQButton::Delegate, VQSwitchButton::Delegate
{
    void buttonClicked (VQButton*) override { log.push_back ("delegate"); }
    void switchChanged (VQSwitchButton*, bool on) override { log.push_back (on ? "delegate on" : "delegate off"); }
    Log log;
};
}

TEST (Buttons, ClickNeedsReleaseInsideEdgesIncluded)
{
    struct Case { float x, y; bool clicks; };
    // On a 40 x 20 button, a release at (40, 20) or (0, 0) still clicks, so both edges count; x 41
    // or y -1 does not.
    const Case cases[] = { { 20, 10, true }, { 40, 20, true }, { 0, 0, true }, { 41, 10, false }, { 10, -1, false } };
    for (const auto& c : cases)
    {
        ClickLog log;
        VQButton b;
        b.setSize (40, 20);
        b.delegate = &log;
        b.onClick = [&log] (VQButton*) { log.log.push_back ("callback"); };
        b.mouseDown (mouseAt (b, 5, 5));
        EXPECT_TRUE (b.pressed);
        b.mouseUp (mouseAt (b, c.x, c.y));
        EXPECT_FALSE (b.pressed);
        // A click calls the delegate first, then onClick.
        EXPECT_EQ (log.log, c.clicks ? (Log { "delegate", "callback" }) : Log {}) << c.x << ", " << c.y;
    }
}

TEST (Buttons, InactiveButtonIgnoresPressesAndPaintsFaded)
{
    juce::Image img (juce::Image::ARGB, 20, 20, true);
    img.clear (img.getBounds(), juce::Colours::white);

    VQButton b;
    b.setSize (20, 20);
    b.setImages (img, 20, 20);
    int clicks = 0;
    b.onClick = [&clicks] (VQButton*) { ++clicks; };
    b.active = false;

    // While inactive, the click neither fires onClick nor leaves the button pressed.
    tindrel::test::click (b, 5, 5);
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (b.pressed);
    const auto snap = b.createComponentSnapshot (b.getLocalBounds());
    // The white image paints at about 30% alpha, 0.3 * 255 = 76.5, within 2.
    EXPECT_NEAR (snap.getPixelAt (10, 10).getAlpha(), 0.3f * 255, 2);
}

TEST (Buttons, AnInactiveListButtonFadesItsLabelWithItsImage)
{
    // A see-through image: whatever is painted is the label.
    VQListButton b;
    b.setSize (60, 20);
    // The image is fully transparent, so any alpha in the snapshot comes from the text.
    b.setImages (juce::Image (juce::Image::ARGB, 60, 20, true), 60, 20);
    b.setLabelStyle (VQLabelStyle (juce::Colours::white, juce::Colours::white, juce::Font (14.0f),
                                   juce::Justification::centred, {}, 1.0f, {}));
    b.setText ("MAIN OUT");
    const auto strongest = [&b]
    {
        const auto snap = b.createComponentSnapshot (b.getLocalBounds());
        int alpha = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x)
                alpha = juce::jmax (alpha, (int) snap.getPixelAt (x, y).getAlpha());
        return alpha;
    };
    EXPECT_GT (strongest(), 0xf0);
    b.active = false;
    // Active text reaches nearly full alpha; when inactive, its strongest pixel drops to about 0.3
    // * 255.
    EXPECT_NEAR (strongest(), 0.3f * 255, 3);
}

TEST (Buttons, SwitchTogglesAndReportsDelegateBeforeCallback)
{
    ClickLog log;
    VQSwitchButton s;
    s.setSize (30, 30);
    s.setup ({}, {}, false, &log);
    s.onChange = [&log] (VQSwitchButton*, bool on) { log.log.push_back (on ? "callback on" : "callback off"); };

    // Two clicks turn the switch on and then off. The third press is released at x 50, outside the
    // 30-wide switch, so it does not toggle.
    tindrel::test::click (s, 5, 5);
    tindrel::test::click (s, 5, 5);
    s.mouseDown (mouseAt (s, 5, 5));
    s.mouseUp (mouseAt (s, 50, 5));
    EXPECT_FALSE (s.on);
    EXPECT_FALSE (s.pressed);
    EXPECT_EQ (log.log, (Log { "delegate on", "callback on", "delegate off", "callback off" }));
}

TEST (Checkbox, TogglesAreGesturesWithZeroAndOne)
{
    RecordingDelegate d;
    VQCheckbox box;
    box.setSize (20, 20);
    box.setup (5, &d, {}, {}, {});
    juce::Component parent;
    parent.addAndMakeVisible (box);

    box.mouseEnter (mouseAt (box, 1, 1));
    // Clicks land on the inner toggle, and each makes a full gesture on index 5, writing 1 and
    // then 0.
    tindrel::test::click (box.toggle, 5, 5);
    tindrel::test::click (box.toggle, 5, 5);
    box.mouseExit (mouseAt (box, 1, 1));
    EXPECT_EQ (d.take(), (Log { "entered 5", "began 5", "changed 5 1.0000", "ended 5",
                                "began 5", "changed 5 0.0000", "ended 5", "exited 5" }));

    // With the parent disabled, only the enter report still comes through.
    parent.setEnabled (false);
    box.mouseEnter (mouseAt (box, 1, 1));
    EXPECT_EQ (d.take(), (Log { "entered 5" }));
}

TEST (Checkbox, ValueSettersAndToggleState)
{
    RecordingDelegate d;
    d.values[2] = 1.0f;
    VQCheckbox box;
    box.setup (2, &d, {}, {}, {});
    EXPECT_TRUE (box.toggle.on) << "setup reads the model";
    EXPECT_FLOAT_EQ (box.getValue(), 0.0f) << "the value follows at the next refresh";

    // setValue with false sets the value without touching toggle.on, while setValueAndRepaint with
    // 0.7 turns the toggle on.
    box.toggle.on = false;
    box.setValue (0.7f, false);
    EXPECT_FLOAT_EQ (box.getValue(), 0.7f);
    EXPECT_FALSE (box.toggle.on);

    VQCheckbox other;
    other.setValueAndRepaint (0.7f);
    EXPECT_TRUE (other.toggle.on);
}

TEST (Checkbox, OnOffParamTogglesThroughItsHiddenSwitch)
{
    RecordingDelegate d;
    OnOffParam p;
    p.setSize (80, 20);
    p.setup (1, &d, {}, {}, {});
    p.setValueAndRepaint (0.5f);
    // The knob area for on starts past x 40 of the 80-wide control.
    EXPECT_GT (p.knobArea (p.getValue() >= 0.5f).getX(), 40.0f) << "0.5 counts as on";

    bool self = true, children = true;
    // The inner switch does not take clicks; the OnOffParam handles them itself.
    p.toggle.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);

    p.mouseDown (mouseAt (p, 10, 10));
    EXPECT_TRUE (p.pressed);
    p.mouseUp (mouseAt (p, 10, 10));
    EXPECT_FALSE (p.pressed);
    EXPECT_EQ (d.take(), (Log { "began 1", "changed 1 0.0000", "ended 1" })) << "shown on, so a click turns it off";
}

//==============================================================================
#include "support/ParameterTestProcessor.h"

TEST (KnobAndSlider, ImageRotatesAboutItsCentreAndScalesToTheTargetWidth)
{
    juce::Image img (juce::Image::ARGB, 20, 20, true);
    // The top half is red and the bottom half blue.
    img.clear ({ 0, 0, 20, 10 }, juce::Colours::red);
    img.clear ({ 0, 10, 20, 10 }, juce::Colours::blue);

    for (const auto& [angle, top] : std::vector<std::pair<float, juce::Colour>> {
             { 0.0f, juce::Colours::red }, { juce::MathConstants<float>::pi, juce::Colours::blue } })
    {
        juce::Image canvas (juce::Image::ARGB, 60, 60, true);
        {
            juce::Graphics g (canvas);
            // Drawn into the 40 x 40 target at (10, 10): (30, 15) is near its top centre and (30,
            // 5) lies above it.
            drawImageRotated (g, img, { 10, 10, 40, 40 }, 1.0f, angle);
        }
        // At angle 0 the top stays red; at π the image is upside down, so blue is on top.
        EXPECT_EQ (canvas.getPixelAt (30, 15), top);
        EXPECT_EQ (canvas.getPixelAt (30, 5).getAlpha(), 0) << "nothing outside the target";
        EXPECT_NE (canvas.getPixelAt (30, 45), top);
    }
}

TEST (KnobAndSlider, BusSliderScaleFollowsTheParameterRange)
{
    tindrel::test::ParameterTestProcessor proc;    // gain: -96 .. 6 dB, linear
    BusSlider slider;
    slider.handleHeight = 10;
    // The layer is twice the slider's 100 x 100 bounds, the size that drawBackgroundImage is asked
    // to fill.
    VQDynamicImage layer (200, 200);
    slider.setBounds (0, 0, 100, 100);

    auto render = [&]
    {
        layer.clear();
        juce::Graphics g (layer.getImage());
        slider.drawBackgroundImage (g, { 0, 0, 200, 200 }, {});
    };

    render();
    EXPECT_EQ (layer.getImage().getPixelAt (100, 100), juce::Colours::black) << "the fader slot";
    EXPECT_EQ (layer.getImage().getPixelAt (70, 22).getAlpha(), 0) << "no marks without a range";

    slider.rangeParameter = proc.gain;
    render();
    // y = (int) ((1 - m) * (200 - 20 - 4) + 10 + 2): 12 for +6 dB, 22 for 0 dB.
    EXPECT_EQ (layer.getImage().getPixelAt (70, 12), juce::Colour (0xff758d75u));
    // For 0 dB, m = 96 / 102 on the linear -96..6 range, so (1 - m) * 176 = 10.35 and y = (int)
    // 22.35 = 22.
    EXPECT_EQ (layer.getImage().getPixelAt (70, 22), juce::Colour (0xff404040u));
    EXPECT_EQ (layer.getImage().getPixelAt (130, 22), juce::Colour (0xff404040u));
    // Marks are at x 70 and 130, but x 55 stays transparent.
    EXPECT_EQ (layer.getImage().getPixelAt (100 - 45, 22).getAlpha(), 0);
}
