#include <benchmark/benchmark.h>

#include "editor/FennickAudioProcessorEditor.h"
#include "editor/MixerView.h"
#include "editor/SamplerWidgetMaths.h"
#include "editor/SamplerWidgets.h"
#include "processor/FennickAudioProcessor.h"
#include "processor/PathProvider.h"
#include "support/ProcessorFixtures.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

namespace
{
// A private data root with the asset archive and the factory content, made once per run.
bool prepareDataRoot()
{
    static const bool ready = []
    {
        tindrel::test::TempDataRoot::installForProcess();
        const auto product = PathProvider::getMakerFolder().getChildFile ("Tindrel");
        const auto archive = product.getChildFile ("appdata").getChildFile ("Assets.vqa");
        archive.getParentDirectory().createDirectory();
        if (! juce::File (TINDREL_BUILT_ASSET_ARCHIVE).copyFileTo (archive))
            return false;
        const auto scratch = tindrel::test::TempDataRoot::root().getChildFile ("bench-waves");
        return factory::writeFactoryContent (product, scratch).wasOk();
    }();
    return ready;
}

// A processor with the demo kit and every further slot filled too: 15 slots in use.
std::unique_ptr<FennickAudioProcessor> makeFullProcessor()
{
    auto p = std::make_unique<FennickAudioProcessor>();
    factory::waitForLoad (*p);
    const auto preset = PathProvider::getMakerFolder().getChildFile ("Tindrel").getChildFile (factory::presetFolderName)
                            .getChildFile (factory::demoPresetPath);
    if (auto state = PresetStore::loadPresetFile (preset))
    {
        p->restoreProcessorState (state->getData(), (int) state->getSize(), true);
        factory::waitForLoad (*p);
    }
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
// the main pair; each repaints only when its shown level changed.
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
        auto* m = meters[i];
        const float level = samplerwidgets::meterLevelAfterTick (m->levelDb, peak);
        if (level == m->levelDb)
            return;
        m->levelDb = level;
        m->repaint();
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
