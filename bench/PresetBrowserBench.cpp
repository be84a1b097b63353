#include <benchmark/benchmark.h>

#include "PresetBenchFolders.h"
#include "presets/PresetManagerController.h"

namespace
{
// The editor's side without a processor: a state block of a typical preset's size.
struct PlainProvider : PresetManagerController::PresetDataProvider
{
    PlainProvider() { host.setSize (1024, 575); }
    std::unique_ptr<juce::MemoryBlock> getState() override { return std::make_unique<juce::MemoryBlock> (5000, true); }
    bool setState (const void*, size_t, const juce::String&) override { return true; }
    juce::Component* getHostComponent() override { return &host; }
    juce::Component* getDialogueComponent() override { return &host; }
    juce::Component host;
};

struct NoAlerts : PresetAlertSink
{
    void showPresetAlert (const juce::String&, const juce::String&) override {}
};

struct NoChooser : PresetFileChooser
{
    void chooseFileToOpen (const juce::String&, const juce::String&, Callback) override {}
    void chooseFileToSave (const juce::String&, const juce::String&, Callback) override {}
};

// 1,000 presets in 20 categories; the current preset in the middle of the tenth.
struct Browser
{
    Browser() : folders (20, 50, 5 * 1024), store ("Factory Presets", "User Presets")
    {
        store.selectPreset (9, 25);
    }

    std::unique_ptr<PresetManagerController> make()
    {
        auto c = std::make_unique<PresetManagerController> (provider, store, PMRevealButton::Style(), alerts,
                                                            std::make_unique<NoChooser>());
        c->getView().setBounds (PresetManagerView::panelBounds (1024));
        c->showCurrentCategory();
        return c;
    }

    bench::PresetFolders folders;
    PresetStore store;
    PlainProvider provider;
    NoAlerts alerts;
};

void paintHost (juce::Component& host)
{
    juce::Image image (juce::Image::ARGB, host.getWidth(), host.getHeight(), true);
    juce::Graphics g (image);
    host.paintEntireComponent (g, false);
    benchmark::DoNotOptimize (image.getPixelAt (500, 300));
}

// From the click on the bar to the first painted frame, the view already built with the editor.
void BM_PresetBrowserOpenToFirstPaint (benchmark::State& state)
{
    Browser b;
    auto controller = b.make();
    for (auto _ : state)
    {
        controller->getView().openBrowser();
        paintHost (b.provider.host);
        state.PauseTiming();
        controller->getView().backgroundClicked();
        state.ResumeTiming();
    }
    state.counters["rows"] = controller->getView().getPresetList().getNumRows() + controller->getView().getCategoryList().getNumRows();
}
BENCHMARK (BM_PresetBrowserOpenToFirstPaint)->Unit (benchmark::kMillisecond);

// The whole road when the editor opens: building the view (category and preset lists from the
// store), opening it and painting the first frame.
void BM_PresetBrowserBuildOpenAndPaint (benchmark::State& state)
{
    Browser b;
    for (auto _ : state)
    {
        auto controller = b.make();
        controller->getView().openBrowser();
        paintHost (b.provider.host);
        state.PauseTiming();
        controller.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_PresetBrowserBuildOpenAndPaint)->Unit (benchmark::kMillisecond);

// Switching to another category: the preset list rebuilt and painted.
void BM_PresetBrowserSwitchCategory (benchmark::State& state)
{
    Browser b;
    auto controller = b.make();
    controller->getView().openBrowser();
    int c = 0;
    for (auto _ : state)
    {
        controller->getView().rowSelected (PresetManagerView::categoryListId, c);
        c = (c + 1) % 20;
        paintHost (b.provider.host);
    }
}
BENCHMARK (BM_PresetBrowserSwitchCategory)->Unit (benchmark::kMillisecond);
}
