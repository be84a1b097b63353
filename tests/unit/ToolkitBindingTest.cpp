/*
 * Tests how parameter controls follow a delegate's model values: what syncFromDelegate returns,
 * when it repaints and reports changes, which controls refreshParameterComponents visits, the
 * answers of the default VQParameterDelegate, and how VQTextStyle keeps its stored height apart
 * from the font's limits.
 */
#include <gtest/gtest.h>

#include "support/RecordingDelegate.h"
#include "toolkit/VQParameterComponent.h"
#include "toolkit/VQStyles.h"

using tindrel::test::RecordingDelegate;

namespace
{
class CountingControl : public VQParameterComponent
{
public:
    // Counts each call before passing it on, so a test can tell whether a sync repainted.
    void setValueAndRepaint (float v) override { ++repaints; VQParameterComponent::setValueAndRepaint (v); }
    int repaints = 0;
};
}

TEST (ParameterBinding, SyncFromDelegateReportsOnlyRealChanges)
{
    struct Case { float stored, model; bool notify; bool changed; int changeCalls; };
    // When the stored and model values are the same there is no change. When they differ, the
    // control takes the model value and repaints once, and the delegate is told of the change only
    // when notify is set.
    const Case cases[] = {
        { 0.25f, 0.25f, true,  false, 0 },
        { 0.25f, 0.75f, false, true,  0 },
        { 0.25f, 0.75f, true,  true,  1 },
    };

    for (const auto& c : cases)
    {
        RecordingDelegate d;
        CountingControl control;
        control.setValue (c.stored, false);
        control.setDelegate (&d);
        control.setParameterIndex (4);
        d.values[4] = c.model;

        EXPECT_EQ (control.syncFromDelegate (c.notify), c.changed);
        EXPECT_FLOAT_EQ (control.getValue(), c.model);
        EXPECT_EQ (control.repaints, c.changed ? 1 : 0);
        EXPECT_EQ ((int) d.log.size(), c.changeCalls);
    }
}

TEST (ParameterBinding, ControlWithoutDelegateDoesNotSync)
{
    CountingControl control;
    control.setParameterIndex (1);
    EXPECT_FALSE (control.syncFromDelegate (true));
    EXPECT_EQ (control.repaints, 0);
}

TEST (ParameterBinding, RefreshVisitsBoundControlsOnlyAndNotTheirChildren)
{
    RecordingDelegate d;
    d.values = { { 0, 0.1f }, { 1, 0.2f }, { 2, 0.3f } };

    juce::Component root, container;
    CountingControl bound, unbound, outer, inner;
    bound.setDelegate (&d);   bound.setParameterIndex (0);
    unbound.setDelegate (&d);                      // index stays -1
    outer.setDelegate (&d);   outer.setParameterIndex (1);
    inner.setDelegate (&d);   inner.setParameterIndex (2);

    root.addChildComponent (container);
    container.addChildComponent (bound);
    container.addChildComponent (unbound);
    root.addChildComponent (outer);
    outer.addChildComponent (inner);

    // bound is reached through a plain container and outer directly. inner lies under outer,
    // itself a bound control, so it is not visited and keeps 0.
    refreshParameterComponents (root);

    EXPECT_FLOAT_EQ (bound.getValue(), 0.1f);
    EXPECT_FLOAT_EQ (unbound.getValue(), 0.0f);
    EXPECT_FLOAT_EQ (outer.getValue(), 0.2f);
    EXPECT_FLOAT_EQ (inner.getValue(), 0.0f);
    EXPECT_TRUE (d.log.empty()) << "a refresh never notifies";
}

TEST (ParameterBinding, DefaultDelegateAnswers)
{
    VQParameterDelegate d;
    EXPECT_EQ (d.getParameterText (7), "strVal");
    EXPECT_EQ (d.getParameterName (0), "PAR0");
    EXPECT_EQ (d.getParameterName (12), "PAR12");
    EXPECT_EQ (d.getDefaultValue (3), 0.0f);
    EXPECT_EQ (d.getValue (3), 0.0f);
}

TEST (TextStyle, StoredHeightWinsOverFontLimitsAndTypefaces)
{
    // The style height of 14 wins over the font's own 30, and still does after setTypeface.
    VQTextStyle s (juce::Colours::white, 14.0f, juce::Font (30.0f));
    EXPECT_FLOAT_EQ (s.font.getHeight(), 14.0f);

    s.setTypeface (juce::Font (30.0f));
    EXPECT_FLOAT_EQ (s.font.getHeight(), 14.0f);

    // The stored height stays at 0.01 while the font is held to at least 0.1; at 20000 the font is
    // held to 10000.
    s.setHeight (0.01f);
    EXPECT_FLOAT_EQ (s.height, 0.01f);
    EXPECT_FLOAT_EQ (s.font.getHeight(), 0.1f);

    s.setHeight (20000.0f);
    EXPECT_FLOAT_EQ (s.font.getHeight(), 10000.0f);

    // withOffset and withPlacement return changed copies; s keeps placement 2 and a zero offset.
    const auto moved = s.withOffset (3, 4).withPlacement (7);
    EXPECT_EQ (moved.placement, 7);
    EXPECT_EQ (moved.offset, juce::Point<float> (3, 4));
    EXPECT_EQ (s.placement, 2);
    EXPECT_EQ (s.offset, juce::Point<float>());
}
