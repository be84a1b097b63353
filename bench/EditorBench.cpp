#include <benchmark/benchmark.h>

#include "bench/EditorBenchData.h"
#include "editor/window/FennickAudioProcessorEditor.h"
#include "editor/mixer/MixerView.h"
#include "editor/window/SamplerWidgets.h"
#include "processor/FennickAudioProcessor.h"
#include "processor/PathProvider.h"
#include "support/ProcessorFixtures.h"
#include "support/RepaintRecorder.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

#include <numeric>

namespace
{
bool prepareDataRoot()
{
    return bench::prepareEditorDataRoot (TINDREL_BUILT_ASSET_ARCHIVE);
}

// A processor with the demo kit and every further slot filled too: 15 slots in use.
std::unique_ptr<FennickAudioProcessor> makeFullProcessor()
{
    auto p = bench::makeDemoKitProcessor();
    auto& slots = p->getWaveformManager();
    const auto waves = tindrel::test::TempDataRoot::root().getChildFile ("bench-dc");
    for (int s = 0; s < slots.getNumSlots(); ++s)
        if (! slots.getSlot (s)->hasSamples())
        {
            tindrel::test::loadDcSample (*p, waves, s, 60 + s, 4000);
            slots.refreshSlotOrder (s);
        }
    p->prepareToPlay (44100.0, 512);
    return p;
}

// The mixer column's meters as the mixer view will hold them: one pair per slot, two per bus,
// the main pair; each repaints only when its lit segments changed.
struct MeterColumn : juce::Component, EditorMeterView
{
    MeterColumn()
    {
        for (int i = 0; i < 2 * 15 + 4 + 2; ++i)
        {
            auto* m = meters.add (new SlotMeters());
            m->setup (12, false, 4.0f, {}, {}, {}, {});
            m->setBounds (i * 5, 0, 4, 60);
            addAndMakeVisible (m);
        }
        setSize (200, 60);
    }

    void show (int i, float peak)
    {
        if (meters[i]->showPeak (peak))
            ++repaints;
    }

    void updateMeters (const MixerEngine::MeterReadings& peaks) override
    {
        int i = 0;
        for (const auto& pair : peaks.channels)
            for (float v : pair)
                show (i++, v);
        for (const auto& pair : peaks.buses)
            for (float v : pair)
                show (i++, v);
        for (float v : peaks.main)
            show (i++, v);
    }
    void resetMeters() override {}

    juce::OwnedArray<SlotMeters> meters;
    int64_t repaints = 0;
};

// A window on a processor with 15 slots in use, its meters going to a meter column.
struct TickRig
{
    TickRig() : processor (makeFullProcessor()), editor (*processor) { editor.setMeterView (&column); }

    void report (benchmark::State& state) const
    {
        state.counters["repaints/tick"] = benchmark::Counter ((double) column.repaints / (double) state.iterations());
    }

    std::unique_ptr<FennickAudioProcessor> processor;
    FennickAudioProcessorEditor editor;
    MeterColumn column;
};

void BM_EditorOpenToFirstPaint (benchmark::State& state)
{
    if (! prepareDataRoot())
    {
        state.SkipWithError ("no data root");
        return;
    }
    auto processor = makeFullProcessor();
    for (auto _ : state)
    {
        FennickAudioProcessorEditor editor (*processor);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (BM_EditorOpenToFirstPaint)->Unit (benchmark::kMillisecond);

// One editor tick while all 15 slots play: the audio runs outside the timing.
void BM_EditorTickAllMetersMoving (benchmark::State& state)
{
    if (! prepareDataRoot())
    {
        state.SkipWithError ("no data root");
        return;
    }
    TickRig rig;
    juce::AudioBuffer<float> buffer (18, 512);
    int block = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        juce::MidiBuffer midi;
        if (block++ % 8 == 0)
            for (const auto& trigger : rig.processor->getTriggerMap().getTriggers())
                midi.addEvent (juce::MidiMessage::noteOn (1, trigger.lowNote, (juce::uint8) 100), 0);
        rig.processor->processBlock (buffer, midi);
        state.ResumeTiming();

        rig.editor.timerCallback();
    }
    rig.report (state);
}
BENCHMARK (BM_EditorTickAllMetersMoving)->Unit (benchmark::kMicrosecond);

// The window at rest as a host shows it: silent blocks, the real mixer column, each tick's
// repaints painted as a display would paint them. Counters: the area the tick asked to repaint,
// in all and without the MIDI router's strip; at rest both are 0.
void BM_EditorAtRestTickAndRepaint (benchmark::State& state)
{
    if (! prepareDataRoot())
    {
        state.SkipWithError ("no data root");
        return;
    }
    auto processor = makeFullProcessor();
    FennickAudioProcessorEditor editor (*processor);
    juce::AudioBuffer<float> buffer (18, 512);
    const auto silentBlock = [&]
    {
        juce::MidiBuffer midi;
        buffer.clear();
        processor->processBlock (buffer, midi);
    };
    for (int i = 0; i < 200; ++i)
    {
        silentBlock();
        editor.timerCallback();
    }

    const auto area = [] (const juce::RectangleList<int>& list)
    {
        double sum = 0;
        for (auto& r : list)
            sum += (double) r.getWidth() * (double) r.getHeight();
        return sum;
    };
    juce::Image screen (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    double pixels = 0, pixelsOutsideRouter = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        silentBlock();
        auto recorder = std::make_unique<tindrel::test::RepaintRecorder> (editor);
        recorder->clear();
        state.ResumeTiming();

        editor.timerCallback();

        state.PauseTiming();
        const auto regions = recorder->asList();
        recorder.reset();
        auto outsideRouter = regions;
        outsideRouter.subtract (editor.getRouterViewport().getBounds());
        pixels += area (regions);
        pixelsOutsideRouter += area (outsideRouter);
        state.ResumeTiming();

        if (! regions.isEmpty())
        {
            juce::Graphics g (screen);
            g.reduceClipRegion (regions);
            editor.paintEntireComponent (g, false);
        }
    }
    state.counters["px/tick"] = benchmark::Counter (pixels / (double) state.iterations());
    state.counters["px/tick outside router"] = benchmark::Counter (pixelsOutsideRouter / (double) state.iterations());
}
BENCHMARK (BM_EditorAtRestTickAndRepaint)->Unit (benchmark::kMicrosecond);

// The same tick with silence: no meter changes, so none may repaint.
void BM_EditorTickSilent (benchmark::State& state)
{
    if (! prepareDataRoot())
    {
        state.SkipWithError ("no data root");
        return;
    }
    TickRig rig;
    for (int i = 0; i < 200; ++i)
        rig.editor.timerCallback(); // every meter settles at the floor
    rig.column.repaints = 0;
    for (auto _ : state)
        rig.editor.timerCallback();
    rig.report (state);
}
BENCHMARK (BM_EditorTickSilent)->Unit (benchmark::kMicrosecond);
// The router with a trigger on every key, slots 0..14 in turn, and the settings panel open on
// the trigger of key 60.
struct RouterRig : TickRig
{
    RouterRig()
    {
        auto& map = processor->getTriggerMap();
        for (int note = 0; note < 128; ++note)
        {
            TriggerRecord t {};
            t.setDefaults (takeNextTriggerId(), note % 15, note);
            map.addTrigger (t, true);
        }
        editor.getMidiRouter().openTriggerSettings (map.getTriggerForNote (60)->id);
    }

    // Every slot shown once: from then on each slot's compact card is at hand.
    void showEverySlotOnce()
    {
        auto& map = processor->getTriggerMap();
        for (int n = 0; n < 15; ++n)
            editor.getMidiRouter().settings.selectTrigger (map.getTriggerForNote (n), map.getTriggerForNote (n)->slot);
    }

    // Shows the trigger of the next key, round the keyboard.
    void showNextTrigger()
    {
        auto* t = processor->getTriggerMap().getTriggerForNote (nextNote++ % 128);
        editor.getMidiRouter().settings.selectTrigger (t, t->slot);
    }

    int nextNote = 0;
};

// Draws the router into an image with these keys lit, clipped to an area of it (all of it when
// empty).
void paintRouter (benchmark::State& state, const std::vector<int>& lit, juce::Rectangle<int> clip = {})
{
    if (! prepareDataRoot())
    {
        state.SkipWithError ("no data root");
        return;
    }
    RouterRig rig;
    auto& router = rig.editor.getMidiRouter();
    for (const int note : lit)
        router.noteGlow[(size_t) note] = 1.0f;
    juce::Image image (juce::Image::ARGB, router.getWidth(), router.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        if (! clip.isEmpty())
            g.reduceClipRegion (clip);
        router.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (14, 27));
    }
}

// The router drawn into an image with every key lit.
void BM_RouterPaintAllKeysGlowing (benchmark::State& state)
{
    std::vector<int> every (128);
    std::iota (every.begin(), every.end(), 0);
    paintRouter (state, every);
}
BENCHMARK (BM_RouterPaintAllKeysGlowing)->Unit (benchmark::kMicrosecond);

// The same with no key lit: the keyboard and the 128 trigger dots alone.
void BM_RouterPaintTriggersOnly (benchmark::State& state) { paintRouter (state, {}); }
BENCHMARK (BM_RouterPaintTriggersOnly)->Unit (benchmark::kMicrosecond);

// The router drawn for one lit key, as a tick hands it to the host: only that key's area.
void BM_RouterPaintOneKey (benchmark::State& state) { paintRouter (state, { 60 }, routerkeys::keyArea (60)); }
BENCHMARK (BM_RouterPaintOneKey)->Unit (benchmark::kMicrosecond);

// A whole editor tick and the router's share of the area it hands to repaint (what the host then
// paints), 15 slots in use: at rest (0), and with one key played every twelfth tick (1).
void BM_EditorTickRouterRepaint (benchmark::State& state)
{
    if (! prepareDataRoot())
    {
        state.SkipWithError ("no data root");
        return;
    }
    TickRig rig;
    tindrel::test::RepaintRecorder recorder (rig.editor);
    const auto keys = rig.editor.getRouterViewport().getBounds();
    const bool playing = state.range (0) != 0;
    for (int i = 0; i < 3; ++i)
        rig.editor.timerCallback();
    int64_t tick = 0, pixels = 0;
    for (auto _ : state)
    {
        if (playing && tick % 12 == 0)
            rig.processor->noteActivity[38].store (100);
        ++tick;
        recorder.clear();
        rig.editor.timerCallback();
        juce::RectangleList<int> area;
        for (const auto& r : recorder.getRegions())
            area.add (r.getIntersection (keys));
        for (const auto& r : area)
            pixels += (int64_t) r.getWidth() * r.getHeight();
    }
    state.counters["router px/tick"] = benchmark::Counter ((double) pixels / (double) state.iterations());
}
BENCHMARK (BM_EditorTickRouterRepaint)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The router's tick with the panel open and no notes played (the panel's voice scan included).
void BM_RouterTick (benchmark::State& state)
{
    if (! prepareDataRoot())
    {
        state.SkipWithError ("no data root");
        return;
    }
    RouterRig rig;
    auto& router = rig.editor.getMidiRouter();
    std::vector<float> peaks (30, 0.0f);
    for (auto _ : state)
        router.tick (peaks.data(), 15, true);
}
BENCHMARK (BM_RouterTick)->Unit (benchmark::kMicrosecond);

// Follow-MIDI at its worst: a new trigger shown every tick.
void BM_RouterTickFollowingANewNote (benchmark::State& state)
{
    if (! prepareDataRoot())
    {
        state.SkipWithError ("no data root");
        return;
    }
    RouterRig rig;
    rig.processor->followMidi.store (true);
    rig.showEverySlotOnce();
    int note = 0;
    for (auto _ : state)
    {
        rig.processor->noteActivity[(size_t) (note++ % 128)].store (100);
        rig.editor.timerCallback();
    }
}
BENCHMARK (BM_RouterTickFollowingANewNote)->Unit (benchmark::kMicrosecond);

// Showing a trigger in the panel (slot list and every control rebuilt).
void BM_SelectTrigger (benchmark::State& state)
{
    if (! prepareDataRoot())
    {
        state.SkipWithError ("no data root");
        return;
    }
    RouterRig rig;
    rig.showEverySlotOnce();
    for (auto _ : state)
        rig.showNextTrigger();
}
BENCHMARK (BM_SelectTrigger)->Unit (benchmark::kMicrosecond);

// The first showing of a slot's trigger, which builds the slot's compact card.
void BM_SelectTriggerBuildingItsCard (benchmark::State& state)
{
    if (! prepareDataRoot())
    {
        state.SkipWithError ("no data root");
        return;
    }
    RouterRig rig;
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.editor.getMidiRouter().settings.spareCards.clear();
        state.ResumeTiming();
        rig.showNextTrigger();
    }
}
BENCHMARK (BM_SelectTriggerBuildingItsCard)->Unit (benchmark::kMicrosecond);

// The mixer view's share of one tick: 15 cards, two buses and the main strip, every meter
// moving (each tick's peaks differ from the last).
void BM_MixerViewTickMetersMoving (benchmark::State& state)
{
    if (! prepareDataRoot())
    {
        state.SkipWithError ("no data root");
        return;
    }
    auto processor = makeFullProcessor();
    FennickAudioProcessorEditor editor (*processor);
    auto& view = editor.getMixerView();

    MixerEngine::MeterReadings peaks;
    peaks.channels.resize ((size_t) processor->getMixer().getNumChannels());
    int tick = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const float swing = (float) (tick++ % 16) / 16.0f;
        for (size_t c = 0; c < peaks.channels.size(); ++c)
            peaks.channels[c] = { swing * (float) (c + 1) / 16.0f, 1.0f - swing };
        peaks.buses = { { { swing, 0.5f * swing }, { 1.0f - swing, swing } } };
        peaks.main = { 1.1f * swing, swing };
        state.ResumeTiming();

        view.updateMeters (peaks);
    }
}
BENCHMARK (BM_MixerViewTickMetersMoving)->Unit (benchmark::kMicrosecond);
}
