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

namespace
{
// A view with every kind of static art: fill, background image, a delegate-painted plate with a
// gradient and a frame, and labelled elements with images.
class ArtView : public juce::Component, public VQBackgroundLayer, public VQBackground::Delegate
{
public:
    ArtView()
    {
        layerDelegate = this;
        for (int i = 0; i < 3; ++i)
        {
            auto* e = elements.add (new SolidElement (0xff10a0f0u - (juce::uint32) i * 0x200000u));
            e->setBackgroundContent ({}, "Label " + juce::String (i), VQTextStyle (juce::Colours::white, 18.0f, juce::Font()));
            addAndMakeVisible (e);
            e->setBounds (10 + i * 40, 12, 20, 16);
        }
    }

    void paintBackground (juce::Graphics& g, float w, float h) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x80405060u), 0, 0, juce::Colours::black, 0, h, false));
        g.fillRoundedRectangle (4, 4, w - 8, h - 8, 6);
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle (4, 4, w - 8, h - 8, 6, 1);
    }

    // The layer's output as a plain rendering: a transparent image, the fill, the stretched
    // background image, the delegate at scale 2, then every element drawn into it.
    juce::Image referenceRender()
    {
        const float w = (float) getWidth(), h = (float) getHeight();
        VQDynamicImage reference ((int) (2 * w), (int) (2 * h));
        {
            juce::Graphics g (reference.getImage());
            g.fillAll (fillColour);
            if (backgroundImage.isValid())
                g.drawImage (backgroundImage, { 0.0f, 0.0f, 2 * w, 2 * h }, juce::RectanglePlacement::stretchToFit);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            paintBackground (g, w, h);
        }
        for (auto* e : elements)
            e->renderIntoLayer (*e, 2.0f * (float) e->getX(), 2.0f * (float) e->getY(), reference);
        return reference.getImage().createCopy();
    }

    juce::OwnedArray<SolidElement> elements;
};

// Transparent corners, a translucent band and opaque art, as real art has.
juce::Image makeArt (juce::Image::PixelFormat format, int w, int h)
{
    juce::Image art (format, w, h, true);
    juce::Graphics g (art);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc08040u), 0, 0, juce::Colour (0xff2040a0u), (float) w, (float) h, false));
    g.fillEllipse (art.getBounds().toFloat());
    g.setColour (juce::Colour (0x6000ff80u));
    g.fillRect (0, h / 3, w, h / 6);
    return art;
}

int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            different += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;
    return different;
}
}

TEST (BackgroundLayer, RenderMatchesAPlainRenderingForEveryBaseAndOnReRender)
{
    struct Case { const char* name; juce::uint32 fill; int artFormat; int artScale; };
    const Case cases[] = {
        { "opaque fill",                      0xff202830u, -1, 0 },
        { "translucent fill",                 0x80ff2000u, -1, 0 },
        { "transparent fill",                 0x00000000u, -1, 0 },
        { "art at cache size",                0xff202830u, juce::Image::ARGB, 2 },
        { "art at cache size, translucent fill", 0x40ffffffu, juce::Image::ARGB, 2 },
        { "opaque art at cache size",         0xff202830u, juce::Image::RGB, 2 },
        { "art stretched from view size",     0xff202830u, juce::Image::ARGB, 1 },
    };

    for (const auto& c : cases)
    {
        ArtView view;
        view.fillColour = juce::Colour (c.fill);
        if (c.artFormat >= 0)
            view.backgroundImage = makeArt ((juce::Image::PixelFormat) c.artFormat, 150 * c.artScale, 40 * c.artScale);
        view.setBounds (0, 0, 150, 40);
        view.render (view, 150.0f, 40.0f);
        EXPECT_EQ (countDifferentPixels (view.getCache()->getImage(), view.referenceRender()), 0) << c.name;

        // Whatever the previous cache held, a re-render at the same size leaves no trace of it.
        view.getCache()->getImage().clear ({ 0, 0, 300, 80 }, juce::Colour (0x7f00ff00u));
        view.render (view, 150.0f, 40.0f);
        EXPECT_EQ (countDifferentPixels (view.getCache()->getImage(), view.referenceRender()), 0) << c.name << ", re-rendered";
    }
}

TEST (BackgroundLayer, ReRenderReusesItsBufferOnlyWhenNothingElseSharesIt)
{
    ArtView view;
    view.fillColour = juce::Colours::black;
    view.setBounds (0, 0, 60, 30);
    view.render (view, 60.0f, 30.0f);
    const auto* pixels = view.getCache()->getImage().getPixelData();

    view.render (view, 60.0f, 30.0f);
    EXPECT_EQ (view.getCache()->getImage().getPixelData(), pixels) << "same size: same buffer";

    // Someone keeps the picture: the next render must not paint over their copy.
    const auto kept = view.getCache()->getImage();
    const auto keptBefore = kept.createCopy();
    view.fillColour = juce::Colours::red;
    view.render (view, 60.0f, 30.0f);
    EXPECT_NE (view.getCache()->getImage().getPixelData(), kept.getPixelData());
    EXPECT_EQ (countDifferentPixels (kept, keptBefore), 0);
    EXPECT_EQ (view.getCache()->getImage().getPixelAt (1, 1).getARGB(), 0xffff0000u);

    view.setBounds (0, 0, 61, 30);
    view.render (view, 61.0f, 30.0f);
    EXPECT_EQ (view.getCache()->getImage().getWidth(), 122) << "a new size gets a new buffer";
    EXPECT_EQ (countDifferentPixels (view.getCache()->getImage(), view.referenceRender()), 0);
}
