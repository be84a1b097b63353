/*
 * Binds a knob and a checkbox to a test processor's parameters through VQHostParameterDelegate. It
 * checks that mouse edits reach the parameters inside host gestures and that a double click
 * restores the default. It also checks that changes made by the host and parameter names reach the
 * controls.
 */
#include <gtest/gtest.h>

#include "support/ParameterTestProcessor.h"
#include "support/SyntheticMouse.h"
#include "toolkit/VQButtons.h"
#include "toolkit/VQHostParameterDelegate.h"
#include "toolkit/VQKnobs.h"

using tindrel::test::mouseAt;

namespace
{
// Counts value changes, gesture starts and gesture ends as a parameter reports them.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? began : ended)++; }
    int changes = 0, began = 0, ended = 0;
};
}

TEST (HostParameterBinding, EditsReachTheParameterInsideHostGestures)
{
    tindrel::test::ParameterTestProcessor proc;
    VQHostParameterDelegate d;
    juce::Component view;
    VQImageKnob knob;
    VQCheckbox box;
    knob.setup (d.add (proc.mix), {}, &d);
    box.setup (d.add (proc.bypass), &d, {}, {}, {});
    knob.setSize (40, 40);
    box.setSize (20, 20);
    view.addAndMakeVisible (knob);
    view.addAndMakeVisible (box);

    GestureCounter counter;
    proc.mix->addListener (&counter);

    refreshParameterComponents (view);
    EXPECT_FLOAT_EQ (knob.getValue(), 0.25f);

    knob.mouseDown (mouseAt (knob, 10, 10));
    knob.mouseDrag (mouseAt (knob, 10, -30));
    knob.mouseUp (mouseAt (knob, 10, -30));
    // The 40-pixel upward drag is expected to add 40 * 0.45 / 60 = 0.3, which moves mix from 0.25
    // to 0.55. One begin and one end mean the whole drag is a single gesture.
    EXPECT_NEAR (proc.mix->get(), 0.25f + 40 * 0.45f / 60, 1e-5f);
    EXPECT_EQ (counter.began, 1);
    EXPECT_EQ (counter.ended, 1);

    knob.mouseDoubleClick (mouseAt (knob, 10, 10));
    EXPECT_FLOAT_EQ (proc.mix->get(), 0.25f) << "double click restores the parameter's default";

    tindrel::test::click (box.toggle, 5, 5);
    EXPECT_TRUE (proc.bypass->get());

    // A change from the host shows at the next refresh.
    *proc.mix = 0.9f;
    refreshParameterComponents (view);
    EXPECT_FLOAT_EQ (knob.getValue(), 0.9f);
    EXPECT_EQ (d.getParameterName (0), "Mix");
    EXPECT_EQ (d.getParameterName (7), "PAR7") << "an index with no parameter falls back";

    proc.mix->removeListener (&counter);
}
