#include <benchmark/benchmark.h>

#include "bench/EditorBenchData.h"
#include "editor/window/FennickAudioProcessorEditor.h"
#include "support/RepaintRecorder.h"

#include <memory>

// One editor tick as the window sees it: the tick, then the painting of every region it handed
// to repaint(), done the way the window's peer does it (the regions at the window's pixel scale,
// cleared, and the whole editor painted through a context clipped to them and scaled by the
// zoom). Range 0: the zoom in percent; range 1: 0 for the demo kit at rest, 1 for the demo kit
// playing a kick and a snare in turn, one every 400 ms (the audio runs outside the timing, a 60th
// of a second per tick). Counters: device pixels and regions painted per tick.
//
// The figures move with the machine's load: compare medians, e.g.
//     build/bench/tindrel_bench --benchmark_filter=EditorTickPainted --benchmark_repetitions=5
//         --benchmark_report_aggregates_only=true
namespace
{
constexpr double sampleRate = 44100.0;
constexpr int ticksPerSecond = 60;
constexpr int samplesPerTick = 735;                 // sampleRate / ticksPerSecond
constexpr int ticksBetweenHits = 24;                // 400 ms
constexpr int kickNote = 36, snareNote = 37;        // the demo kit's map

struct PaintedTickRig
{
    explicit PaintedTickRig (float zoom)
        : processor (bench::makeDemoKitProcessor()),
          editor (*processor),
          scale (zoom),
          window (juce::Image::ARGB, juce::roundToInt (1024.0f * zoom), juce::roundToInt (575.0f * zoom), true,
                  juce::SoftwareImageType()),
          audio (18, samplesPerTick)
    {
        processor->prepareToPlay (sampleRate, samplesPerTick);
        recorder = std::make_unique<tindrel::test::RepaintRecorder> (editor);
        paint (editor.getLocalBounds());        // the window's first frame
    }

    ~PaintedTickRig() { recorder.reset(); }

    // The audio thread's share of one tick, with the groove's next hit when it is due.
    void playTick (bool groove)
    {
        juce::MidiBuffer midi;
        if (groove && tick % ticksBetweenHits == 0)
            midi.addEvent (juce::MidiMessage::noteOn (10, (tick / ticksBetweenHits) % 2 == 0 ? kickNote : snareNote,
                                                      (juce::uint8) 110), 0);
        ++tick;
        processor->processBlock (audio, midi);
    }

    void tickAndPaint()
    {
        editor.timerCallback();
        const auto regions = recorder->asList();
        recorder->clear();
        paint (regions);
    }

    void paint (const juce::RectangleList<int>& regions)
    {
        juce::RectangleList<int> device;
        for (const auto& r : regions)
            device.add ((r.toFloat() * scale).getSmallestIntegerContainer().getIntersection (window.getBounds()));
        if (device.isEmpty())
            return;

        for (const auto& r : device)
            window.clear (r);
        juce::LowLevelGraphicsSoftwareRenderer context (window, {}, device);
        juce::Graphics g (context);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);

        for (const auto& r : device)
            paintedPixels += (double) r.getWidth() * r.getHeight();
        paintedRegions += (double) device.getNumRectangles();
    }

    std::unique_ptr<FennickAudioProcessor> processor;
    FennickAudioProcessorEditor editor;
    float scale;
    juce::Image window;
    juce::AudioBuffer<float> audio;
    std::unique_ptr<tindrel::test::RepaintRecorder> recorder;
    int tick = 0;
    double paintedPixels = 0, paintedRegions = 0;
};

void BM_EditorTickPainted (benchmark::State& state)
{
    if (! bench::prepareEditorDataRoot (TINDREL_BUILT_ASSET_ARCHIVE))
    {
        state.SkipWithError ("no data root");
        return;
    }
    const bool groove = state.range (1) != 0;
    PaintedTickRig rig ((float) state.range (0) / 100.0f);

    // Long enough for the meters to settle and for a few hits to have played.
    for (int i = 0; i < 4 * ticksPerSecond; ++i)
    {
        rig.playTick (groove);
        rig.tickAndPaint();
    }
    rig.paintedPixels = rig.paintedRegions = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        rig.playTick (groove);
        state.ResumeTiming();
        rig.tickAndPaint();
    }

    const auto ticks = (double) state.iterations();
    state.counters["px/tick"] = rig.paintedPixels / ticks;
    state.counters["regions/tick"] = rig.paintedRegions / ticks;
}
BENCHMARK (BM_EditorTickPainted)
    ->ArgsProduct ({ { 100, 200 }, { 0, 1 } })
    ->ArgNames ({ "zoom", "playing" })
    ->Unit (benchmark::kMicrosecond);
}
