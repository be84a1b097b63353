#include <benchmark/benchmark.h>

#include "editor/slotedit/AudioWaveEditor.h"
#include "editor/slotedit/SlotEditMaths.h"
#include "editor/slotedit/WaveformListEditor.h"
#include "processor/VQWaveformManager.h"
#include "support/EditorTestSupport.h"
#include "support/SampleFixtures.h"
#include "support/SyntheticMouse.h"
#include "support/TempDataRoot.h"
#include "toolkit/AssetArchive.h"

#include <cmath>

namespace
{
// 30 s of stereo at 44.1 kHz, the longest sample an import keeps: a decaying tone, so the
// codec's block widths vary as in a real hit.
const SampleRecord& longSample()
{
    static const auto sample = tindrel::test::makeSample (30 * 44100, 2, 44100.0, [] (int j, int c)
    {
        return std::sin ((float) j * (c == 0 ? 0.031f : 0.047f)) * std::exp (-(float) j / 300000.0f);
    });
    return *sample;
}

void BM_SampleToAudioBuffer (benchmark::State& state)
{
    const auto& sample = longSample();
    for (auto _ : state)
    {
        auto audio = sample.toAudioBuffer();
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) sample.header.frameCount);
}
BENCHMARK (BM_SampleToAudioBuffer)->Unit (benchmark::kMillisecond);

// One wheel step at a window of 1/range(0) of the sample, over the panel's 582 lane pixels.
void BM_ComputePeaksPerZoomStep (benchmark::State& state)
{
    static const auto audio = longSample().toAudioBuffer();
    const float width = 1.0f / (float) state.range (0);
    const SlotEditMaths::ViewWindow view { 0.5f - width / 2, 0.5f + width / 2 };
    std::vector<float> lane0, lane1;
    for (auto _ : state)
    {
        SlotEditMaths::computePeaks (audio, view.start, view.end, 582.0f, {}, lane0, lane1);
        benchmark::DoNotOptimize (lane0.data());
    }
}
BENCHMARK (BM_ComputePeaksPerZoomStep)->Arg (1)->Arg (10)->Arg (100)->Arg (500)->Unit (benchmark::kMicrosecond);

// A drag event on a trim marker of the 30 s sample: the range maths, the seek of the moved
// position and the store. A drag must stay far below 5 ms per event.
void BM_TrimDragEvent (benchmark::State& state)
{
    auto sample = tindrel::test::makeSample (30 * 44100, 2, 44100.0, [] (int j, int) { return std::sin ((float) j * 0.01f) * 0.5f; });
    AudioWaveEditor wave;
    wave.setSize (594, 140);
    wave.setSample (sample.get(), nullptr);
    const float y = wave.lanesTop() + 5.0f;
    const float x0 = wave.trimEndX();
    wave.mouseDown (tindrel::test::mouseAt (wave, x0, y));
    float x = x0;
    float step = -3.0f;
    for (auto _ : state)
    {
        x += step;
        if (x < 100.0f || x > x0)
            step = -step;
        wave.mouseDrag (tindrel::test::mouseAt (wave, x, y));
    }
    benchmark::DoNotOptimize (sample->endPosition.bitPosition);
    wave.setSample (nullptr, nullptr);
}
BENCHMARK (BM_TrimDragEvent)->Unit (benchmark::kMicrosecond);

// The editor's asset archive for the list's row art; one editor for all rebuild runs.
struct ListRig
{
    ListRig()
    {
        tindrel::test::TempDataRoot::installForProcess();
        tindrel::test::installAssetArchive (juce::File (TINDREL_BUILT_ASSET_ARCHIVE));
        processor = std::make_unique<FennickAudioProcessor>();
        editor = std::make_unique<FennickAudioProcessorEditor> (*processor);
    }
    std::unique_ptr<FennickAudioProcessor> processor;
    std::unique_ptr<FennickAudioProcessorEditor> editor;
};

ListRig& listRig()
{
    static ListRig rig;
    return rig;
}

void BM_SampleListRebuild (benchmark::State& state)
{
    auto& rig = listRig();
    SlotRecord slot (0, nullptr, nullptr);
    for (int i = 0; i < state.range (0); ++i)
    {
        auto s = tindrel::test::makeSample (64, 1, 44100.0, [] (int, int) { return 0.1f; });
        s->name = "Kick+" + juce::String (i) + ".wav";
        slot.samples.add (s.release());
    }
    WaveformListEditor list;
    list.setSize (240, 236);
    list.setModel (rig.editor.get(), nullptr, &slot);
    for (auto _ : state)
    {
        list.rebuild();
        benchmark::DoNotOptimize (list.getItems().data());
    }
    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_SampleListRebuild)->Arg (8)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);

// What every row would pay on each rebuild if it decoded its own art instead of sharing the list's.
void BM_SampleRowArtDecode (benchmark::State& state)
{
    auto& assets = *listRig().editor->getAssets();
    for (auto _ : state)
    {
        auto a = loadArchiveImage (assets, "Mainview/m_btn_close_mousedown.png");
        auto b = loadArchiveImage (assets, "Mainview/m_btn_close_default.png");
        auto w = loadArchiveImage (assets, "Popups/m_bg_warning.png");
        auto f = loadArchiveFontSized (assets, "Fonts/Inter-Medium.ttf", 13.0f, 0.01f);
        benchmark::DoNotOptimize (a.getWidth() + b.getWidth() + w.getWidth());
        benchmark::DoNotOptimize (f.getHeight());
    }
}
BENCHMARK (BM_SampleRowArtDecode)->Unit (benchmark::kMicrosecond);
}
