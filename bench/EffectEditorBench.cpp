#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

#include "dsp/EffectFactory.h"
#include "dsp/VQMixerEffect.h"
#include "effect_editors/VQMFXCompressorEditor.h"
#include "effect_editors/VQMFXEQEditor.h"
#include "effect_editors/VQMFXGateEditor.h"
#include "effect_editors/VQMFXTuberonEditor.h"
#include "effect_editors/VQMixerEffectEditor.h"
#include "support/InsertTestProcessor.h"
#include "toolkit/AssetArchive.h"

// One frame of an open effect panel painted into a software image at the editor's zoom (range
// 0: 1 or 2), with its built art. Range 1 = 0: what a timer tick repaints, the panel clipped to
// the live displays (what the display asks to be painted); 1: the whole panel, as when the
// popup opens. Target: a tick's frame under 1 ms at 1x.
namespace
{
// Prepares the panel's displays and returns the rectangles its timer repaints.
using Prepare = std::function<juce::RectangleList<int> (VQMixerEffectEditor&, VQMixerEffect&)>;

void paintFrames (benchmark::State& state, EffectTypeCode code, const char* folder, const Prepare& prepare)
{
    juce::ScopedJuceInitialiser_GUI gui;
    tindrel::test::InsertTestProcessor host;
    auto effect = createInsertEffect (code, host.insertBlock ("Ch 1 Ins 1 "), 48000.0, 256, insertOnChannel);
    std::unique_ptr<VQMixerEffectEditor> panel (effect->createEditor());
    AssetArchive archive { juce::File (TINDREL_BUILT_ASSET_ARCHIVE) };
    panel->assets = archive.isOpen() ? &archive : nullptr;
    panel->assetFolder = juce::String ("FX/") + folder;
    panel->buildEditor();
    const auto size = panel->getEditorSize();
    panel->setBounds (0, 0, size.x, size.y);
    const auto dirty = prepare (*panel, *effect);
    const bool wholePanel = state.range (1) != 0;

    const auto scale = (float) state.range (0);
    juce::Image frame (juce::Image::ARGB, (int) ((float) size.x * scale), (int) ((float) size.y * scale), true,
                       juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (! wholePanel)
            g.reduceClipRegion (dirty);
        panel->paintEntireComponent (g, true);
    }
    state.counters["art"] = archive.isOpen() ? 1 : 0;
}

// A second of loud, decaying noise bursts through the effect, so its displays have something
// to show.
void feed (VQMixerEffect& effect)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::Random random (7);
    for (int block = 0; block < 188; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, (random.nextFloat() * 2 - 1) * std::exp (-(float) ((block * 256 + i) % 12000) / 3000.0f));
        effect.process (256, buffer, 120.0);
    }
}

void BM_PaintEqPanel (benchmark::State& state)
{
    paintFrames (state, makeEffectTypeCode ("eq01"), "EQ", [] (VQMixerEffectEditor& panel, VQMixerEffect& effect)
    {
        for (int k : { 1, 4, 7, 10 })
            effect.getParameter (k)->setValue (k == 4 ? 0.9f : 0.3f);
        feed (effect);
        return juce::RectangleList<int> (dynamic_cast<VQMFXEQEditor&> (panel).responseView.getBounds());
    });
}

void BM_PaintCompressorPanel (benchmark::State& state)
{
    paintFrames (state, makeEffectTypeCode ("comp"), "Compressor", [] (VQMixerEffectEditor& panel, VQMixerEffect& effect)
    {
        effect.getParameter (0)->setValue (0.4f);
        auto& comp = dynamic_cast<VQMFXCompressorEditor&> (panel);
        for (int tick = 0; tick < 174; ++tick)
        {
            feed (effect);
            comp.timerCallback();
        }
        juce::RectangleList<int> dirty (comp.timeline.getBounds());
        dirty.add (comp.outputMeterLeft.getBounds());
        dirty.add (comp.outputMeterRight.getBounds());
        return dirty;
    });
}

void BM_PaintFinalizerPanel (benchmark::State& state)
{
    paintFrames (state, makeEffectTypeCode ("tubr"), "Finalizer", [] (VQMixerEffectEditor& panel, VQMixerEffect& effect)
    {
        effect.getParameter (1)->setValue (0.6f);
        feed (effect);
        auto& finalizer = dynamic_cast<VQMFXTuberonEditor&> (panel);
        finalizer.timerCallback();
        juce::RectangleList<int> dirty (finalizer.inputMeter.getBounds());
        dirty.add (finalizer.outputMeterLeft.getBounds());
        dirty.add (finalizer.outputMeterRight.getBounds());
        return dirty;
    });
}

void BM_PaintGatePanel (benchmark::State& state)
{
    paintFrames (state, makeEffectTypeCode ("gate"), "Gate", [] (VQMixerEffectEditor& panel, VQMixerEffect& effect)
    {
        feed (effect);
        auto& gate = dynamic_cast<VQMFXGateEditor&> (panel);
        gate.timerCallback();
        juce::RectangleList<int> dirty (gate.levelMeter.getBounds());
        dirty.add (VQMFXGateEditor::lampArea);
        return dirty;
    });
}
}

BENCHMARK (BM_PaintEqPanel)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintCompressorPanel)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintFinalizerPanel)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintGatePanel)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

namespace
{
// The EQ's curve alone (the response view without the panel under it): the part of a tick's
// frame that the display's own drawing costs.
void BM_PaintEqCurveOnly (benchmark::State& state)
{
    paintFrames (state, makeEffectTypeCode ("eq01"), "EQ", [] (VQMixerEffectEditor& panel, VQMixerEffect& effect)
    {
        for (int k : { 1, 4, 7, 10 })
            effect.getParameter (k)->setValue (k == 4 ? 0.9f : 0.3f);
        feed (effect);
        auto& view = dynamic_cast<VQMFXEQEditor&> (panel).responseView;
        // Only the view is painted: hide everything else.
        for (auto* child : panel.getChildren())
            child->setVisible (child == &view);
        panel.fallbackImage = {};
        panel.clear();
        return juce::RectangleList<int> (view.getBounds());
    });
}
}
BENCHMARK (BM_PaintEqCurveOnly)->ArgsProduct ({ { 1, 2 }, { 0 } })->Unit (benchmark::kMicrosecond);

namespace
{
// What opening an insert's panel holds the mixer's insert lock for: the panel's construction
// alone (members and the effect's parameters; its art is built once the lock is let go). A state
// load on the host's thread waits this long at most. Range 0: the type's place in the mixer's
// code list.
void BM_PanelConstructionUnderTheInsertLock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    tindrel::test::InsertTestProcessor host;
    const auto code = effectTypeCodes[(size_t) state.range (0)];
    auto effect = createInsertEffect (code, host.insertBlock ("Ch 1 Ins 1 "), 48000.0, 256, insertOnChannel);
    for (auto _ : state)
    {
        std::unique_ptr<VQMixerEffectEditor> panel (effect->createEditor());
        benchmark::DoNotOptimize (panel.get());
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
    state.SetLabel (VQEffectTypeName (code).toStdString());
}
}
BENCHMARK (BM_PanelConstructionUnderTheInsertLock)->DenseRange (0, 9)->Unit (benchmark::kMicrosecond);
