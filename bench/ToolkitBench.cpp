#include <benchmark/benchmark.h>

#include "toolkit/VQBackground.h"
#include "toolkit/VQKnobs.h"

namespace
{
struct ConstantDelegate : VQParameterDelegate
{
    float getValue (int index) override { return (float) (index % 100) * 0.01f + flip; }
    float flip = 0.0f;
};

// A view tree like an editor's: 500 components in nested panels, 200 of them bound knobs.
struct Tree
{
    Tree()
    {
        int bound = 0, made = 0;
        for (int p = 0; p < 20; ++p)
        {
            auto* panel = panels.add (new juce::Component());
            root.addAndMakeVisible (panel);
            ++made;
            for (int i = 0; i < 24 && made < 500; ++i, ++made)
            {
                if (bound < 200 && i % 2 == 0)
                {
                    auto* k = knobs.add (new VQImageKnob());
                    k->setup (bound++, {}, &delegate);
                    panel->addAndMakeVisible (k);
                }
                else
                {
                    auto* c = plain.add (new juce::Component());
                    panel->addAndMakeVisible (c);
                }
            }
        }
    }

    ConstantDelegate delegate;
    juce::Component root;
    juce::OwnedArray<VQImageKnob> knobs;
    juce::OwnedArray<juce::Component> plain;
    juce::OwnedArray<juce::Component> panels;
};

void BM_RefreshParameterComponents (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Tree tree;
    for (auto _ : state)
    {
        // Every other round the model moved, so each control really updates.
        tree.delegate.flip = tree.delegate.flip == 0.0f ? 0.001f : 0.0f;
        refreshParameterComponents (tree.root);
    }
    state.counters["controls"] = (double) tree.knobs.size();
}
BENCHMARK (BM_RefreshParameterComponents)->Unit (benchmark::kMicrosecond);

struct LabelledKnob : juce::Component, VQBackgroundElement {};

struct LayerOwner : juce::Component, VQBackgroundLayer, VQBackground::Delegate
{
    LayerOwner()
    {
        layerDelegate = this;
        for (int i = 0; i < 40; ++i)
        {
            auto* k = knobs.add (new SlotBigKnob());
            k->setBackgroundContent ({}, "Knob " + juce::String (i), VQTextStyle (juce::Colours::white, 18.0f, juce::Font()));
            addAndMakeVisible (k);
            k->setBounds (20 + (i % 10) * 100, 40 + (i / 10) * 130, 50, 50);
        }
    }

    void paintBackground (juce::Graphics& g, float w, float h) override
    {
        if (gradient)
            g.setGradientFill (juce::ColourGradient (juce::Colours::darkgrey, 0, 0, juce::Colours::black, 0, h, false));
        else
            g.setColour (juce::Colours::darkgrey);
        g.fillRoundedRectangle (4, 4, w - 8, h - 8, 8);
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle (4, 4, w - 8, h - 8, 8, 1);
    }

    bool gradient = true;

    juce::OwnedArray<SlotBigKnob> knobs;
};

// Paints the owner once at a zoom: from then on its layer renders at that scale.
void showAt (LayerOwner& owner, float zoom)
{
    juce::Image window (juce::Image::ARGB, juce::roundToInt (1024 * zoom), juce::roundToInt (575 * zoom), true);
    juce::Graphics g (window);
    g.addTransform (juce::AffineTransform::scale (zoom));
    owner.paintLayer (g, 1024.0f, 575.0f);
}

// Range 0 = 0: a view that paints its whole backdrop with a gradient (the slow path of JUCE's
// software renderer); 1: a view whose backdrop is art (an image made at twice the view's size)
// with a frame drawn over it, as most views are. Range 1: the zoom the view is shown at, so the
// cache's scale (at 2 the art goes in one to one, at 1 it is resampled to half its size).
void BM_RenderBackgroundLayer (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LayerOwner owner;
    if (state.range (0) == 1)
    {
        owner.gradient = false;
        owner.backgroundImage = juce::Image (juce::Image::ARGB, 2048, 1150, true);
        juce::Graphics g (owner.backgroundImage);
        g.setGradientFill (juce::ColourGradient (juce::Colours::darkgrey, 0, 0, juce::Colours::black, 0, 1150, false));
        g.fillAll();
    }
    owner.setBounds (0, 0, 1024, 575);
    showAt (owner, (float) state.range (1));
    for (auto _ : state)
    {
        owner.render (owner, 1024.0f, 575.0f);
        benchmark::DoNotOptimize (owner.getCache());
    }
}
BENCHMARK (BM_RenderBackgroundLayer)->ArgsProduct ({ { 0, 1 }, { 1, 2 } })->Unit (benchmark::kMillisecond);
}

namespace
{
// What a full repaint of a layered view costs: the cache, made at the desktop's scale (1 or 2),
// copied onto the window's backing image.
void BM_PaintBackgroundLayer (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LayerOwner owner;
    owner.setBounds (0, 0, 1024, 575);
    owner.render (owner, 1024.0f, 575.0f);
    showAt (owner, (float) state.range (0));

    const auto scale = (int) state.range (0);
    juce::Image window (juce::Image::RGB, 1024 * scale, 575 * scale, true);
    for (auto _ : state)
    {
        juce::Graphics g (window);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        owner.paintLayer (g, 1024.0f, 575.0f);
        benchmark::DoNotOptimize (window.getPixelData());
    }
}
BENCHMARK (BM_PaintBackgroundLayer)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
}
