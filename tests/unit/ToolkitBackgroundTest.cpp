/*
 * Tests the toolkit's background drawing: the pixel operations of VQDynamicImage, where a
 * background element places its label, and how a VQBackgroundLayer caches static art. The layer
 * views here render into their cache on each layout and paint by copying it. The tests check which
 * child elements reach a layer's cache, the fallback image shown before the first render, and that
 * a render matches a plain reference drawing pixel for pixel. They also check when the cache
 * buffer is reused, and that a paint at any zoom is a one-to-one copy of a cache made at that
 * zoom. paintAt and ZoomedWindow drive paints at a chosen scale.
 */
#include <gtest/gtest.h>

#include "support/ImageDrawSpy.h"
#include "toolkit/VQBackground.h"

namespace
{
// An element whose static art is its own bounds filled with one colour.
class SolidElement : public juce::Component, public VQBackgroundElement
{
public:
    // Keeps the ARGB colour it is built with, which drawBackgroundImage fills with.
    explicit SolidElement (juce::uint32 argb) : colour (argb) {}

    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override
    {
        g.setColour (juce::Colour (colour));
        // Fills a rectangle of the element's size at the origin the layer passes in, not at the
        // element's own position.
        g.fillRect (bounds.withPosition (origin));
    }

    juce::uint32 colour;
};

class LayerView : public juce::Component, public VQBackgroundLayer
{
public:
    // The black fill makes any cache pixel that no element covers read 0xff000000 in the checks.
    LayerView() { fillColour = juce::Colours::black; }
    // Renders the cache on every layout, so setBounds or setSize alone is enough to make one.
    void resized() override { render (*this, (float) getWidth(), (float) getHeight()); }
    void paint (juce::Graphics& g) override { paintLayer (g, (float) getWidth(), (float) getHeight()); }
};

// A view that keeps its layer as a member, as the editor and its panels do.
class MemberLayerView : public juce::Component
{
public:
    // Renders on layout and paints the same way as LayerView, but the view itself is not a layer.
    void resized() override { layer.render (*this, (float) getWidth(), (float) getHeight()); }
    void paint (juce::Graphics& g) override { layer.paintLayer (g, (float) getWidth(), (float) getHeight()); }

    VQBackgroundLayer layer;
};

juce::uint32 argbAt (const juce::Image& img, int x, int y)
{
    return img.getPixelAt (x, y).getARGB();
}

// A paint at `zoom`, which leaves the layers below at that scale.
void paintAt (juce::Component& view, float zoom)
{
    // The snapshot image is thrown away; the call matters only for the paint it makes at that
    // scale.
    view.createComponentSnapshot (view.getLocalBounds(), true, zoom);
}
}

TEST (DynamicImage, FadeSubtractsAndClampsAtZero)
{
    VQDynamicImage img (4, 2);
    img.setPixel (1, 1, 0x050f0f0fu);
    img.setPixel (2, 1, 0xff808080u);
    // Subtracts 10 from alpha and 20 from each colour channel, stopping at 0. 0xff808080 becomes
    // 0xf56c6c6c (0xff - 10 = 0xf5, 0x80 - 20 = 0x6c), while 0x050f0f0f goes to 0 because 0x05 <
    // 10 and 0x0f < 20.
    img.fade (10, 20);
    EXPECT_EQ (img.getPixel (1, 1), 0u);
    EXPECT_EQ (img.getPixel (2, 1), 0xf56c6c6cu);
}

TEST (DynamicImage, PixelWritesClampToTheBufferAndSkipEmptyImages)
{
    VQDynamicImage img (4, 3);
    img.setColour (0x80ff0000u);
    // Out-of-range coordinates clamp to the last pixel, (3, 2). The colour is stored
    // premultiplied, so red 0xff at alpha 0x80 becomes 0x80.
    img.drawPixel (100, 100);
    EXPECT_EQ (img.getPixel (3, 2), 0x80800000u) << "premultiplied and clamped to the last pixel";

    // Negative coordinates clamp to (0, 0).
    img.setPixel (-5, -7, 0xff010203u);
    EXPECT_EQ (img.getPixel (0, 0), 0xff010203u);

    // On a 0 x 0 image every call does nothing and reads return 0.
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
    // The label box is as wide as the text and five pixels taller than the style's height.
    const float bh = e.style.height + 5.0f;
    const juce::Rectangle<float> bounds (0, 0, 40, 20);
    const juce::Point<float> o (100, 50);

    struct Case { int placement; float x, y; };
    // Expected corners for a 40 x 20 element at origin (100, 50), before the offset. Placements 0
    // and 2 centre the box above and below, 1 and 3 put it right and left at mid height, and 4 to
    // 7 put it above or below, aligned to the left or right edge. 8 centres it on the element, and
    // 9 leaves it at (0, 0).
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
        // Every placement adds the style offset of (1, 2) on top.
        EXPECT_FLOAT_EQ (r.getX(), c.x + 1) << "placement " << c.placement;
        EXPECT_FLOAT_EQ (r.getY(), c.y + 2) << "placement " << c.placement;
        EXPECT_FLOAT_EQ (r.getWidth(), tw);
        EXPECT_FLOAT_EQ (r.getHeight(), bh);
    }

    e.labelText = {};
    // With no text there is no label box, whatever the placement.
    EXPECT_TRUE (e.getLabelBounds (bounds, o).isEmpty());
}

TEST (BackgroundLayer, RendersVisibleElementsAtThePaintScaleAndStopsAtNestedLayers)
{
    LayerView view;
    SolidElement shown (0xffff0000u), hidden (0xff00ff00u), inHiddenBox (0xff0000ffu), inNested (0xffffff00u),
                 inBox (0xff00ffffu), inMemberLayer (0xffff00ffu);
    juce::Component hiddenBox, box;
    LayerView nested;
    MemberLayerView memberLayer;

    view.addAndMakeVisible (shown);
    view.addChildComponent (hidden);
    view.addChildComponent (hiddenBox);
    hiddenBox.addAndMakeVisible (inHiddenBox);
    view.addAndMakeVisible (nested);
    nested.addAndMakeVisible (inNested);
    view.addAndMakeVisible (box);
    box.addAndMakeVisible (inBox);
    view.addAndMakeVisible (memberLayer);
    memberLayer.addAndMakeVisible (inMemberLayer);

    shown.setBounds (2, 3, 4, 4);
    hidden.setBounds (10, 0, 4, 4);
    hiddenBox.setBounds (20, 0, 10, 10);
    inHiddenBox.setBounds (0, 0, 4, 4);
    inNested.setBounds (1, 1, 4, 4);
    nested.setBounds (30, 0, 10, 10);
    inBox.setBounds (1, 1, 4, 4);
    box.setBounds (2, 10, 8, 8);
    inMemberLayer.setBounds (1, 1, 4, 4);
    memberLayer.setBounds (40, 10, 10, 10);
    // The view is 50 x 20, so at scale 2 its cache is 100 x 40 and each child's rectangle doubles.
    view.setBounds (0, 0, 50, 20);
    paintAt (view, 2.0f);

    const auto& cache = view.getCache()->getImage();
    ASSERT_EQ (cache.getWidth(), 100);
    ASSERT_EQ (cache.getHeight(), 40);
    // shown, at (2, 3) with size 4, covers cache pixels 4..11 by 6..13: (11, 13) is its last red
    // pixel and (12, 14) is fill.
    EXPECT_EQ (argbAt (cache, 4, 6), 0xffff0000u);
    EXPECT_EQ (argbAt (cache, 11, 13), 0xffff0000u);
    EXPECT_EQ (argbAt (cache, 12, 14), 0xff000000u);
    // hidden, at view x 10, would start at cache x 20, and hiddenBox, at x 20, would start at
    // cache x 40.
    EXPECT_EQ (argbAt (cache, 21, 1), 0xff000000u) << "hidden control";
    EXPECT_EQ (argbAt (cache, 41, 1), 0xff000000u) << "control in a hidden container";
    // inNested sits at view x 31, which is cache x 62; the nested layer keeps it out of the outer
    // cache and holds it in its own.
    EXPECT_EQ (argbAt (cache, 63, 3), 0xff000000u) << "control of a nested layer";
    EXPECT_EQ (argbAt (nested.getCache()->getImage(), 3, 3), 0xffffff00u);
    // inBox reaches view (3, 11), which is cache (6, 22) onwards, through a plain container.
    EXPECT_EQ (argbAt (cache, 7, 25), 0xff00ffffu) << "control in a plain container";
    // inMemberLayer, at view (41, 11), would be cache (82, 22); it is left out of the outer cache
    // and found in the member layer's own cache.
    EXPECT_NE (argbAt (cache, 83, 23), 0xffff00ffu) << "control of a view that keeps its layer as a member";
    EXPECT_EQ (argbAt (memberLayer.layer.getCache()->getImage(), 3, 3), 0xffff00ffu);
}

TEST (BackgroundLayer, PaintUsesFallbackUntilFirstRender)
{
    LayerView view;
    view.setSize (10, 10);
    view.clear();                       // back to the state before the first layout

    // With neither a cache nor a fallback, the paint leaves the snapshot transparent.
    auto snapshot = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (5, 5).getAlpha(), 0) << "no cache, no fallback: nothing drawn";

    view.fallbackImage = juce::Image (juce::Image::ARGB, 4, 4, true);
    view.fallbackImage.clear (view.fallbackImage.getBounds(), juce::Colours::red);
    snapshot = view.createComponentSnapshot (view.getLocalBounds());
    // The 4 x 4 red fallback reaches pixel (5, 5) of the 10 x 10 view, so it is drawn larger than
    // its own size.
    EXPECT_EQ (snapshot.getPixelAt (5, 5).getARGB(), 0xffff0000u);

    view.resized();
    snapshot = view.createComponentSnapshot (view.getLocalBounds());
    // Once rendered, the black cache takes the place of the fallback.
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
        // Lets the layer call this view's paintBackground to draw the plate.
        layerDelegate = this;
        for (int i = 0; i < 3; ++i)
        {
            // Three elements with distinct colours, each with white 18-point label text and an
            // empty first argument, placed at x 10, 50 and 90, y 12, size 20 x 16.
            auto* e = elements.add (new SolidElement (0xff10a0f0u - (juce::uint32) i * 0x200000u));
            e->setBackgroundContent ({}, "Label " + juce::String (i), VQTextStyle (juce::Colours::white, 18.0f, juce::Font()));
            addAndMakeVisible (e);
            e->setBounds (10 + i * 40, 12, 20, 16);
        }
    }

    void resized() override { render (*this, (float) getWidth(), (float) getHeight()); }
    void paint (juce::Graphics& g) override { paintLayer (g, (float) getWidth(), (float) getHeight()); }

    void paintBackground (juce::Graphics& g, float w, float h) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x80405060u), 0, 0, juce::Colours::black, 0, h, false));
        g.fillRoundedRectangle (4, 4, w - 8, h - 8, 6);
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle (4, 4, w - 8, h - 8, 6, 1);
    }

    // The layer's output at a scale as a plain rendering: a transparent image, the fill, the
    // background image stretched over it, the delegate at that scale, then every element drawn
    // into it in layer units (half the scale).
    juce::Image referenceRender (float scale)
    {
        const float w = (float) getWidth(), h = (float) getHeight();
        // Sized by rounding scale times the view size, as the cache is: 150 x 40 at 1.5 gives 225
        // x 60.
        VQDynamicImage reference (juce::roundToInt (scale * w), juce::roundToInt (scale * h));
        {
            juce::Graphics g (reference.getImage());
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.fillAll (fillColour);
            if (backgroundImage.isValid())
                g.drawImage (backgroundImage, reference.getImage().getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
            // The scale is applied only after the fill and the background image, which are drawn
            // in device pixels.
            g.addTransform (juce::AffineTransform::scale (scale));
            paintBackground (g, w, h);
        }
        for (auto* e : elements)
            e->renderIntoLayer (*e, 2.0f * (float) e->getX(), 2.0f * (float) e->getY(), reference, scale / 2.0f);
        // Returns a copy that does not depend on the local image.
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
    // Returns -1 for different sizes, so a size mismatch fails an expectation of 0 instead of
    // being compared.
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
    // artFormat -1 means no background image. artScale 2 makes the art 300 x 80, the cache size at
    // scale 2, and artScale 1 makes it 150 x 40, to be stretched.
    const Case cases[] = {
        { "opaque fill",                      0xff202830u, -1, 0 },
        { "translucent fill",                 0x80ff2000u, -1, 0 },
        { "transparent fill",                 0x00000000u, -1, 0 },
        { "art at cache size",                0xff202830u, juce::Image::ARGB, 2 },
        { "art at cache size, translucent fill", 0x40ffffffu, juce::Image::ARGB, 2 },
        { "opaque art at cache size",         0xff202830u, juce::Image::RGB, 2 },
        { "art stretched from view size",     0xff202830u, juce::Image::ARGB, 1 },
    };

    // At 2 art made at twice the size goes in one to one; at other scales it is resampled.
    for (const auto& c : cases)
        for (float scale : { 2.0f, 1.0f, 1.5f })
        {
            ArtView view;
            view.fillColour = juce::Colour (c.fill);
            if (c.artFormat >= 0)
                view.backgroundImage = makeArt ((juce::Image::PixelFormat) c.artFormat, 150 * c.artScale, 40 * c.artScale);
            view.setBounds (0, 0, 150, 40);
            // The paint sets the scale that the explicit render below then uses.
            paintAt (view, scale);
            view.render (view, 150.0f, 40.0f);
            EXPECT_EQ (countDifferentPixels (view.getCache()->getImage(), view.referenceRender (scale)), 0) << c.name << " at " << scale;

            // Whatever the previous cache held, a re-render at the same size leaves no trace of it.
            view.getCache()->getImage().clear (view.getCache()->getImage().getBounds(), juce::Colour (0x7f00ff00u));
            view.render (view, 150.0f, 40.0f);
            EXPECT_EQ (countDifferentPixels (view.getCache()->getImage(), view.referenceRender (scale)), 0)
                << c.name << " at " << scale << ", re-rendered";
        }
}

TEST (BackgroundLayer, ReRenderReusesItsBufferOnlyWhenNothingElseSharesIt)
{
    ArtView view;
    view.fillColour = juce::Colours::black;
    view.setBounds (0, 0, 60, 30);
    paintAt (view, 2.0f);
    view.render (view, 60.0f, 30.0f);
    const auto* pixels = view.getCache()->getImage().getPixelData();

    view.render (view, 60.0f, 30.0f);
    EXPECT_EQ (view.getCache()->getImage().getPixelData(), pixels) << "same size: same buffer";

    // Someone keeps the picture: the next render must not paint over their copy.
    const auto kept = view.getCache()->getImage();
    // Copies of a juce::Image share pixel data, so kept points at the cache buffer until a render
    // replaces it.
    const auto keptBefore = kept.createCopy();
    view.fillColour = juce::Colours::red;
    view.render (view, 60.0f, 30.0f);
    // The render moved to a new buffer: kept is unchanged, and the new buffer shows the red fill.
    EXPECT_NE (view.getCache()->getImage().getPixelData(), kept.getPixelData());
    EXPECT_EQ (countDifferentPixels (kept, keptBefore), 0);
    EXPECT_EQ (view.getCache()->getImage().getPixelAt (1, 1).getARGB(), 0xffff0000u);

    // 61 pixels wide at scale 2 needs 122 pixels.
    view.setBounds (0, 0, 61, 30);
    view.render (view, 61.0f, 30.0f);
    EXPECT_EQ (view.getCache()->getImage().getWidth(), 122) << "a new size gets a new buffer";
    EXPECT_EQ (countDifferentPixels (view.getCache()->getImage(), view.referenceRender (2.0f)), 0);
}

namespace
{
// The layered view inside a window's content, at a position that falls between device pixels
// at most zooms.
struct ZoomedWindow
{
    ZoomedWindow()
    {
        content.addAndMakeVisible (view);
        content.setBounds (0, 0, 200, 80);
        // The content is 200 x 80 with the view at (7, 13). At zoom 1.25 the view's origin is
        // (8.75, 16.25) and at 1.5 it is (10.5, 19.5); only zooms 1 and 2 land on whole pixels.
        view.setBounds (7, 13, 150, 40);
    }

    // Paints the content as a window's peer does at `zoom`, all of it or only the device pixels
    // of `region`, and returns the images drawn.
    std::vector<tindrel::test::ImageDrawSpy::Draw> paint (float zoom, juce::Rectangle<int> region = {})
    {
        const juce::Rectangle<int> all (juce::roundToInt (200 * zoom), juce::roundToInt (80 * zoom));
        // The window image is kept across paints at the same zoom, so a partial paint leaves the
        // rest of an earlier whole paint in place.
        if (window.getBounds() != all)
            window = juce::Image (juce::Image::ARGB, all.getWidth(), all.getHeight(), true);
        if (region.isEmpty())
            region = content.getLocalBounds();
        // The region in device pixels, rounded outwards and clipped to the window. Part (101, 31,
        // 33, 15) at 1.25 spans 126.25..167.5 by 38.75..57.5 and becomes 126..168 by 38..58.
        const auto device = (region.toFloat() * zoom).getSmallestIntegerContainer().getIntersection (all);
        // Only that device area is cleared before painting.
        window.clear (device);
        // The spy draws into the window, clipped to the device area, and records each image drawn.
        tindrel::test::ImageDrawSpy spy (window, device);
        {
            juce::Graphics g (spy);
            g.addTransform (juce::AffineTransform::scale (zoom));
            content.paintEntireComponent (g, true);
        }
        return spy.draws;
    }

    juce::Component content;
    ArtView view;
    juce::Image window;
};
}

TEST (BackgroundLayer, APaintCopiesTheCachePixelForPixelAtEveryZoom)
{
    for (float zoom : { 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f })
    {
        ZoomedWindow window;
        window.paint (zoom);                    // the first paint at a zoom may render the cache
        const auto draws = window.paint (zoom);
        // Exactly one image is drawn, and it is the cache buffer itself.
        ASSERT_EQ (draws.size(), 1u) << zoom;
        const auto& draw = draws.front();
        EXPECT_EQ (draw.image.getPixelData(), window.view.getCache()->getImage().getPixelData()) << zoom;
        // At zoom 1.5, for example, the cache is 225 x 60.
        EXPECT_EQ (draw.image.getBounds(), juce::Rectangle<int> (juce::roundToInt (150 * zoom), juce::roundToInt (40 * zoom)))
            << "the cache is made at the zoom it is shown at: " << zoom;
        EXPECT_TRUE (draw.isPixelCopy()) << zoom;

        if (zoom == 1.0f || zoom == 2.0f)
        {
            // The view's origin is a whole device pixel: the copy lands exactly on it.
            EXPECT_TRUE (draw.isWholePixelMove()) << zoom;
            EXPECT_EQ (draw.transform.getTranslationX(), 7 * zoom);
            EXPECT_EQ (draw.transform.getTranslationY(), 13 * zoom);
        }
    }
}

TEST (BackgroundLayer, ARepaintOfAPartShowsWhatTheWholePaintShowedThere)
{
    for (float zoom : { 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f })
    {
        ZoomedWindow window;
        window.paint (zoom);
        const auto whole = window.window.createCopy();
        // Small parts at every offset from the view's origin within a few pixels, and a larger one.
        std::vector<juce::Rectangle<int>> parts { { 101, 31, 33, 15 } };
        // Over the 16 offsets, (offset * 7) % 16 takes each value from 0 to 15 once, because 7 and
        // 16 share no factor, so every x and y offset within 16 view pixels is tried.
        for (int offset = 0; offset < 16; ++offset)
            parts.push_back ({ 7 + offset, 13 + (offset * 7) % 16, 3, 3 });
        for (const auto& part : parts)
        {
            window.paint (zoom, part);
            // The comparison covers the same rounded-out device area that the partial paint
            // covered.
            const auto device = (part.toFloat() * zoom).getSmallestIntegerContainer();
            int different = 0;
            for (int y = device.getY(); y < device.getBottom(); ++y)
                for (int x = device.getX(); x < device.getRight(); ++x)
                    different += window.window.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (different, 0) << "zoom " << zoom << ", part " << part.toString();
        }
    }
}

TEST (BackgroundLayer, RendersAgainOnlyWhenThePaintScaleChanges)
{
    ArtView view;
    view.setBounds (0, 0, 50, 20);
    paintAt (view, 2.0f);
    ASSERT_EQ (view.getCache()->getImage().getBounds(), juce::Rectangle<int> (100, 40));

    // A mark in the cache survives a paint that copies it and goes with a render.
    const juce::uint32 mark = 0xff123456u;
    // Writes straight into the cache; only a render would overwrite it.
    view.getCache()->setPixel (0, 0, mark);
    paintAt (view, 2.0f);
    EXPECT_EQ (view.getCache()->getPixel (0, 0), mark) << "the same scale again: no render";

    // Scale 1 renders a 50 x 20 cache, which no longer holds the mark.
    paintAt (view, 1.0f);
    EXPECT_EQ (view.getCache()->getImage().getBounds(), juce::Rectangle<int> (50, 20));
    EXPECT_NE (view.getCache()->getPixel (0, 0), mark);

    // A new layout renders at the scale the view was last shown at.
    view.setBounds (0, 0, 60, 20);
    // 60 x 20 at the last paint's scale of 1.
    EXPECT_EQ (view.getCache()->getImage().getBounds(), juce::Rectangle<int> (60, 20));
}

TEST (BackgroundLayer, ALayoutBeforeTheFirstPaintRendersAtTheZoomAbove)
{
    // A host zooms an editor by its transform: the views inside are laid out before any paint.
    juce::Component editor;
    ArtView view;
    editor.addAndMakeVisible (view);
    editor.setTransform (juce::AffineTransform::scale (1.5f));
    view.setBounds (0, 0, 40, 20);
    // 1.5 times 40 x 20 is 60 x 30, taken from the parent's transform with no paint yet made.
    EXPECT_EQ (view.getCache()->getImage().getBounds(), juce::Rectangle<int> (60, 30));
}
