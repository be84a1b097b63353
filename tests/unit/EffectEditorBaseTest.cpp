/*
 * Tests the behaviour every mixer effect panel shares: asset paths, the plain panel's size and
 * fill, a knob drag and its tooltip, the values controls show once built, the guard in timer
 * ticks, a panel that outlives its effect, and partial repaints of a display. Each test builds an
 * EffectPanelFixture for an effect type code and makes a panel on that effect, usually with a fake
 * delegate that counts its reads. It then calls fx.build with an art folder and drives the panel
 * directly through mouse events, timerCallback or paintPanel. The fixture's fake tooltip and a
 * RecordingParameterListener record what the panel did, and the test checks those records
 * afterwards.
 */
#include <gtest/gtest.h>

#include "effect_editors/VQMFXEQEditor.h"
#include "effect_editors/VQMFXGateEditor.h"
#include "support/EffectPanelFixture.h"
#include "support/FakeEffectDelegates.h"
#include "support/SyntheticMouse.h"

using namespace tindrel::test;

TEST (EffectEditorBase, AssetPathJoinsTheFolderAndTheFile)
{
    // The panel is made without an effect, and getAssetPath still works. With the folder left as
    // built, the result starts with a slash, so the join always puts one separator between the
    // folder and the file.
    VQMixerEffectEditor panel (nullptr);
    EXPECT_EQ (panel.getAssetPath ("knob.png"), "/knob.png");
    panel.assetFolder = "FX/Distortion";
    EXPECT_EQ (panel.getAssetPath ("knob.png"), "FX/Distortion/knob.png");
}

TEST (EffectEditorBase, PlainPanelIsAYellowAreaWithoutControls)
{
    EffectPanelFixture fx ("eq01");
    VQMixerEffectEditor panel (fx.effect.get());
    // The size is asked before build, so it does not depend on the layout that build does.
    EXPECT_EQ (panel.getEditorSize(), juce::Point<int> (400, 200));
    fx.build (panel, "None");
    // Building with the folder "None" leaves the panel with no child controls at all.
    EXPECT_EQ (panel.getNumChildComponents(), 0);
    const auto image = paintPanel (panel);
    // (200, 100) is the centre of the 400 x 200 area.
    EXPECT_EQ (image.getPixelAt (200, 100), juce::Colour (0xffffff00u));
}

TEST (EffectEditorBase, OneDragIsOneGestureWithItsValuesAndTheTooltipFollows)
{
    EffectPanelFixture fx ("eq01");
    FakeEQDelegate eq;
    VQMFXEQEditor panel (fx.effect.get(), &eq);
    // The third argument of build chooses whether art is loaded; false keeps these checks free of
    // images.
    fx.build (panel, "EQ", false);

    RecordingParameterListener listener;
    fx.parameter (1).addListener (&listener);
    auto& knob = panel.knobs[1];

    // The press alone opens the tooltip on this knob with its size, placement and gap, showing the
    // starting value's text before anything moves.
    knob.mouseDown (mouseAt (knob, 18, 18));
    EXPECT_TRUE (fx.tooltip.showing);
    EXPECT_EQ (fx.tooltip.shownFor, &knob);
    EXPECT_EQ (fx.tooltip.shownWidth, 60);
    EXPECT_EQ (fx.tooltip.shownHeight, 20);
    EXPECT_EQ (fx.tooltip.shownPlacement, 0);
    EXPECT_EQ (fx.tooltip.shownGap, 10.0f);
    EXPECT_EQ (fx.tooltip.text, "0.00 dB");

    // Two drags move the mouse up by 10 pixels each, which raises the value, so the text leaves
    // "0.00 dB" and the value ends above 0.5.
    knob.mouseDrag (mouseAt (knob, 18, 8));
    knob.mouseDrag (mouseAt (knob, 18, -2));
    // While dragging, the tooltip text is the same text that getParameterText gives for the new
    // value.
    EXPECT_EQ (fx.tooltip.text, panel.getParameterText (1));
    EXPECT_NE (fx.tooltip.text, "0.00 dB");
    knob.mouseUp (mouseAt (knob, 18, -2));
    // The listener is removed before the checks so that later calls add no events.
    fx.parameter (1).removeListener (&listener);

    // One begin, one value per drag and one end make four events; the press itself sets no value.
    ASSERT_EQ (listener.events.size(), 4u);
    EXPECT_EQ (listener.events.front(), "begin");
    EXPECT_EQ (listener.events[1].rfind ("value", 0), 0u);
    EXPECT_EQ (listener.events[2].rfind ("value", 0), 0u);
    EXPECT_EQ (listener.events.back(), "end");
    EXPECT_GT (fx.parameter (1).getValue(), 0.5f);
    EXPECT_FALSE (fx.tooltip.showing);
}

TEST (EffectEditorBase, ControlsShowTheParametersAsSoonAsBuilt)
{
    EffectPanelFixture fx ("eq01");
    // This parameter is automated before the panel exists, so the knob must take its value during
    // build rather than on a later timer tick.
    fx.automate (4, 0.8f);
    FakeEQDelegate eq;
    VQMFXEQEditor panel (fx.effect.get(), &eq);
    fx.build (panel, "EQ", false);
    EXPECT_FLOAT_EQ (panel.knobs[4].getValue(), 0.8f);
    EXPECT_FLOAT_EQ (panel.knobs[0].getValue(), fx.parameter (0).getValue());
}

TEST (EffectEditorBase, TimersLeaveAnEffectAloneWhileLoadingOrOnceReplaced)
{
    EffectPanelFixture fx ("gate");
    FakeGateDelegate gate;
    // The host reports whether a load is under way and which effect the mixer holds now; the panel
    // asks it before each read of the delegate.
    FakePanelHost host;
    host.current = fx.effect.get();
    VQMFXGateEditor panel (fx.effect.get(), &gate);
    panel.panelHost = &host;
    fx.build (panel, "Gate", false);

    // The read count is cleared because build may already have read the delegate.
    gate.reads = 0;
    host.loading = true;
    panel.timerCallback();
    EXPECT_EQ (gate.reads, 0);

    host.loading = false;
    host.current = nullptr;   // the mixer holds another effect there now
    panel.timerCallback();
    EXPECT_EQ (gate.reads, 0);

    host.current = fx.effect.get();
    // Reads happen only when the host is not loading and still holds this panel's effect.
    panel.timerCallback();
    EXPECT_GT (gate.reads, 0);

    gate.reads = 0;
    // After effectWillBeDeleted, ticks read nothing, even though the host still points at the
    // effect.
    panel.effectWillBeDeleted();
    panel.timerCallback();
    EXPECT_EQ (gate.reads, 0);
}

TEST (EffectEditorBase, APanelOutlivingItsEffectStillRefreshesAndPaints)
{
    EffectPanelFixture fx ("eq01");
    fx.automate (4, 1.0f);
    // createEditor gives the panel with the effect's real delegate rather than a fake.
    std::unique_ptr<VQMixerEffectEditor> editor (fx.effect->createEditor());
    auto& panel = dynamic_cast<VQMFXEQEditor&> (*editor);
    fx.build (panel, "EQ", false);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // One block of audio gives the effect a real response to draw: a +12 dB boost from parameter
    // 4.
    fx.effect->process (64, buffer, 120.0);

    // The popup is told first, then the mixer deletes the effect; the panel's controls read
    // the processor's parameters, which stay.
    panel.effectWillBeDeleted();
    fx.effect.reset();
    // The host's parameters belong to the processor and survive the effect's reset.
    fx.host.parameter (7).setValueNotifyingHost (0.25f);
    refreshParameterComponents (panel);
    EXPECT_FLOAT_EQ (panel.knobs[7].getValue(), 0.25f);
    // A tick after the effect is gone must not touch it.
    panel.timerCallback();
    const auto image = paintPanel (panel.responseView);
    const int mid = panel.responseView.getHeight() / 2;
    // No row above the 0 dB line is painted at x = 200, so the +12 dB boost is no longer drawn
    // once the effect is gone.
    for (int y = 0; y < mid - 2; ++y)
        EXPECT_EQ (image.getPixelAt (200, y).getAlpha(), 0) << y;
}

TEST (EffectEditorBase, RepaintsOfADisplayShowTheSameArtAsAWholePaint)
{
    for (bool withArt : { true, false })
    {
        EffectPanelFixture fx ("eq01");
        FakeEQDelegate eq;
        VQMFXEQEditor panel (fx.effect.get(), &eq);
        fx.build (panel, "EQ", withArt);

        for (float scale : { 1.0f, 2.0f })
        {
            const auto whole = paintPanel (panel, scale);
            // A transparent image of the same size takes the partial paint, so anything outside
            // the clip stays empty.
            juce::Image tick (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true, juce::SoftwareImageType());
            {
                juce::Graphics g (tick);
                g.addTransform (juce::AffineTransform::scale (scale));
                // The clip is the display's bounds in panel coordinates under the scale transform,
                // like a repaint of that area alone.
                g.reduceClipRegion (panel.responseView.getBounds());
                panel.paintEntireComponent (g, true);
            }
            for (auto p : { juce::Point<int> (50, 50), juce::Point<int> (300, 100), juce::Point<int> (20, 140) })
            {
                // Points are given at scale 1 and scaled to image pixels: (300, 100) at scale 2
                // reads pixel (600, 200).
                const auto at = (p.toFloat() * scale).toInt();
                EXPECT_EQ (tick.getPixelAt (at.x, at.y), whole.getPixelAt (at.x, at.y))
                    << "art " << withArt << " scale " << scale << " at " << p.toString();
            }
            if (! withArt)
            {
                // Without art, nothing opaque is painted at this point of the display, even in the
                // partial paint.
                EXPECT_EQ (tick.getPixelAt ((int) (50 * scale), (int) (50 * scale)).getAlpha(), 0);
            }
        }
    }
}
