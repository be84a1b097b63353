#include <gtest/gtest.h>

#include "toolkit/VQBackground.h"

namespace
{
// An element whose static art is its own bounds filled with one colour.
class SolidElement : public juce::Component, public VQBackgroundElement
{
public:
    explicit SolidElement (juce::uint32 argb) : colour (argb) {}

    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override
    {
        g.setColour (juce::Colour (colour));
        g.fillRect (bounds.withPosition (origin));
    }

    juce::uint32 colour;
};

class LayerView : public juce::Component, public VQBackgroundLayer
{
public:
    LayerView() { fillColour = juce::Colours::black; }
    void resized() override { render (*this, (float) getWidth(), (float) getHeight()); }
    void paint (juce::Graphics& g) override { paintLayer (g, (float) getWidth(), (float) getHeight()); }
};

juce::uint32 argbAt (const juce::Image& img, int x, int y)
{
    return img.getPixelAt (x, y).getARGB();
}
}

TEST (DynamicImage, FadeSubtractsAndClampsAtZero)
{
    VQDynamicImage img (4, 2);
    img.setPixel (1, 1, 0x050f0f0fu);
    img.setPixel (2, 1, 0xff808080u);
    img.fade (10, 20);
    EXPECT_EQ (img.getPixel (1, 1), 0u);
    EXPECT_EQ (img.getPixel (2, 1), 0xf56c6c6cu);
}

TEST (DynamicImage, PixelWritesClampToTheBufferAndSkipEmptyImages)
{
    VQDynamicImage img (4, 3);
    img.setColour (0x80ff0000u);
    img.drawPixel (100, 100);
    EXPECT_EQ (img.getPixel (3, 2), 0x80800000u) << "premultiplied and clamped to the last pixel";

    img.setPixel (-5, -7, 0xff010203u);
    EXPECT_EQ (img.getPixel (0, 0), 0xff010203u);

    VQDynamicImage empty (0, 0);
    empty.drawPixel (0, 0);
    empty.setPixel (3, 3, 0xffffffffu);
    empty.fade (1, 1);
    empty.clear();
    EXPECT_EQ (empty.getPixel (0, 0), 0u);
    EXPECT_TRUE (empty.isEmpty());
}

TEST (BackgroundElement, LabelBoxPlacementTable)
{
    VQBackgroundElement e;
    e.labelText = "Gain";
    e.style.offset = { 1.0f, 2.0f };
    const auto tw = e.style.font.getStringWidthFloat ("Gain");
    const float bh = e.style.height + 5.0f;
    const juce::Rectangle<float> bounds (0, 0, 40, 20);
    const juce::Point<float> o (100, 50);

    struct Case { int placement; float x, y; };
    const Case cases[] = {
        { 0, 20 + 100 - tw / 2, 50 - bh },
        { 1, 40 + 100,          10 + 50 - bh / 2 },
        { 2, 20 + 100 - tw / 2, 20 + 50 },
        { 3, 100 - tw,          10 + 50 - bh / 2 },
        { 4, 100,               50 - bh },
        { 5, 140 - tw,          50 - bh },
        { 6, 100,               70 },
        { 7, 140 - tw,          70 },
        { 8, 120 - tw / 2,      60 - bh / 2 },
        { 9, 0,                 0 },
    };
    for (const auto& c : cases)
    {
        e.style.placement = c.placement;
        const auto r = e.getLabelBounds (bounds, o);
        EXPECT_FLOAT_EQ (r.getX(), c.x + 1) << "placement " << c.placement;
        EXPECT_FLOAT_EQ (r.getY(), c.y + 2) << "placement " << c.placement;
        EXPECT_FLOAT_EQ (r.getWidth(), tw);
        EXPECT_FLOAT_EQ (r.getHeight(), bh);
    }

    e.labelText = {};
    EXPECT_TRUE (e.getLabelBounds (bounds, o).isEmpty());
}

TEST (BackgroundLayer, RendersVisibleElementsAtTwiceTheSizeAndStopsAtNestedLayers)
{
    LayerView view;
    SolidElement shown (0xffff0000u), hidden (0xff00ff00u), inHiddenBox (0xff0000ffu), inNested (0xffffff00u);
    juce::Component hiddenBox;
    LayerView nested;

    view.addAndMakeVisible (shown);
    view.addChildComponent (hidden);
    view.addChildComponent (hiddenBox);
    hiddenBox.addAndMakeVisible (inHiddenBox);
    view.addAndMakeVisible (nested);
    nested.addAndMakeVisible (inNested);

    shown.setBounds (2, 3, 4, 4);
    hidden.setBounds (10, 0, 4, 4);
    hiddenBox.setBounds (20, 0, 10, 10);
    inHiddenBox.setBounds (0, 0, 4, 4);
    inNested.setBounds (1, 1, 4, 4);
    nested.setBounds (30, 0, 10, 10);
    view.setBounds (0, 0, 50, 20);

    const auto& cache = view.getCache()->getImage();
    ASSERT_EQ (cache.getWidth(), 100);
    ASSERT_EQ (cache.getHeight(), 40);
    EXPECT_EQ (argbAt (cache, 4, 6), 0xffff0000u);
    EXPECT_EQ (argbAt (cache, 11, 13), 0xffff0000u);
    EXPECT_EQ (argbAt (cache, 12, 14), 0xff000000u);
    EXPECT_EQ (argbAt (cache, 21, 1), 0xff000000u) << "hidden control";
    EXPECT_EQ (argbAt (cache, 41, 1), 0xff000000u) << "control in a hidden container";
    EXPECT_EQ (argbAt (cache, 63, 3), 0xff000000u) << "control of a nested layer";
    EXPECT_EQ (argbAt (nested.getCache()->getImage(), 3, 3), 0xffffff00u);
}

TEST (BackgroundLayer, PaintUsesFallbackUntilFirstRender)
{
    LayerView view;
    view.setSize (10, 10);
    view.clear();                       // back to the state before the first layout

    auto snapshot = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (5, 5).getAlpha(), 0) << "no cache, no fallback: nothing drawn";

    view.fallbackImage = juce::Image (juce::Image::ARGB, 4, 4, true);
    view.fallbackImage.clear (view.fallbackImage.getBounds(), juce::Colours::red);
    snapshot = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (5, 5).getARGB(), 0xffff0000u);

    view.resized();
    snapshot = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (5, 5).getARGB(), 0xff000000u);
}
