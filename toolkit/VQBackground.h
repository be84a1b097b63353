#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "toolkit/VQStyles.h"

// Decides how a pixel lands in a VQDynamicImage (plain store, blend, ...).
class VQPixelFilter
{
public:
    virtual ~VQPixelFilter() = default;
    virtual void filterPixel (juce::uint32* destination, juce::uint32 pixel) = 0;
};

class DefaultPixelFilter : public VQPixelFilter
{
public:
    void filterPixel (juce::uint32* destination, juce::uint32 pixel) override { *destination = pixel; }
};

// An ARGB pixel buffer with direct word access. Pixels are JUCE's premultiplied ARGB words.
// A 0 x 0 buffer holds no image; every pixel operation on it does nothing.
class VQDynamicImage
{
public:
    VQDynamicImage (int width, int height);
    // Adopts an existing ARGB image's pixels as they are (a layer recycling its buffer);
    // any other format is converted to ARGB.
    explicit VQDynamicImage (juce::Image pixels);
    virtual ~VQDynamicImage();

    virtual void clear();
    virtual void fade (int alphaStep, int colourStep);
    virtual void setFilter (VQPixelFilter* newFilter);
    virtual void setColour (juce::uint32 argb);
    virtual void drawPixel (int x, int y);
    virtual void setPixel (int x, int y, juce::uint32 pixel);
    virtual juce::uint32 getPixel (int x, int y);

    // Drawing through a juce::Graphics may swap the pixel storage; re-open the word view.
    void reopenBitmap();

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    juce::Image& getImage() noexcept { return image; }
    bool isEmpty() const noexcept { return bitmap == nullptr; }

private:
    juce::uint32* wordAt (int x, int y) const;

    std::unique_ptr<VQPixelFilter> filter;
    juce::uint32 colour = 0xffffffffu;
    juce::uint32 premultipliedColour = 0;
    int width = 0, height = 0;
    juce::Image image;
    std::unique_ptr<juce::Image::BitmapData> bitmap;

    JUCE_DECLARE_NON_COPYABLE (VQDynamicImage)
};

namespace VQBackground
{
    // Paints the base of a layer's cache. g is already scaled to the cache's pixels: draw in the
    // view's units.
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void paintBackground (juce::Graphics& g, float width, float height) = 0;
    };
}

// Mixed into a control (as its second base): its static image and label, drawn once into the
// cache of the nearest enclosing VQBackgroundLayer. Bounds, origins and label heights are in layer
// units, twice the view's pixels, whatever the scale the cache is made at.
class VQBackgroundElement
{
public:
    VQBackgroundElement();
    virtual ~VQBackgroundElement() = default;

    virtual void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin);
    virtual void drawLabel (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin);
    virtual void drawBackgroundExtras() {}
    // Draws the image and the label into the layer's cache: (x, y) is the control's origin in layer
    // units, pixelsPerUnit the cache's pixels per layer unit (half its pixels per view pixel).
    virtual void renderIntoLayer (juce::Component& control, float x, float y, VQDynamicImage& target,
                                  float pixelsPerUnit = 1.0f);
    virtual juce::Rectangle<float> getLabelBounds (juce::Rectangle<float> bounds, juce::Point<float> origin);
    virtual void setBackgroundContent (juce::Image newImage, juce::String label, VQTextStyle newStyle);
    virtual void setBackgroundImage (juce::Image newImage);

    VQTextStyle style;
    juce::Image image;
    juce::String labelText;
    juce::Point<float> imageOffset;
    float imageWidth = 0.0f, imageHeight = 0.0f;
};

// The cached static art of a view, drawn once at the pixel scale the view is shown at (the zoom
// times the display's density) and copied pixel for pixel by every paint, so a repaint costs a
// copy and never a resampling. A layout renders it at the scale of the view's last paint (before
// the first, at the scale its window will show it at); a paint at another scale renders it again
// first, so only a zoom or display change costs a render. Message thread only.
class VQBackgroundLayer
{
public:
    VQBackgroundLayer() = default;
    virtual ~VQBackgroundLayer();

    // Owners call this from resized() with their own size.
    void render (juce::Component& owner, float width, float height);
    // Owners call this from their destructor.
    void clear();
    // What every owner's paint() does: the cache (or the fallback, stretched) drawn over the view.
    void paintLayer (juce::Graphics& g, float width, float height);

    // For owners that draw a copy of the cache themselves: the cache made for g's pixel scale
    // (rendered again when it was made for another), null before the first render.
    const juce::Image* prepareForPaint (juce::Graphics& g);
    // Draws an image of the cache's size and scale over the view; at the cache's scale it is a
    // plain copy of its pixels.
    void drawAtCacheScale (juce::Graphics& g, const juce::Image& image) const;

    VQDynamicImage* getCache() const noexcept { return cache.get(); }
    // The cache's pixels per view pixel.
    float getCacheScale() const noexcept { return cacheScale; }
    // Counts the renders: a copy made of the cache is stale once it moved.
    int getRenderCount() const noexcept { return renderCount; }

    // The pixel scale a paint of the view will report, as far as its place tells: the transforms
    // above it, the desktop's zoom and, once it is on screen, the display's density.
    static float estimatePixelScale (const juce::Component& view);

    VQBackground::Delegate* layerDelegate = nullptr;
    juce::Colour fillColour { 0xff7f7f7fu };
    juce::Image backgroundImage;
    juce::Image fallbackImage;

private:
    void renderAt (float scale);
    juce::Image takeRecyclableImage (int width, int height);
    void paintBase();
    void renderChildren (juce::Component& parent, juce::Point<int> offset);

    std::unique_ptr<VQDynamicImage> cache;
    juce::Image* cachedImage = nullptr;
    juce::Component::SafePointer<juce::Component> owner;
    float ownerWidth = 0.0f, ownerHeight = 0.0f;
    float cacheScale = 2.0f;
    float lastPaintScale = 0.0f;        // 0 until the first paint
    int renderCount = 0;
};

// The plain dimming component behind modal popups; a click on it is reported to the delegate.
class VQPlateView : public juce::Component
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void plateClicked (VQPlateView*) = 0;
    };

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    Delegate* delegate = nullptr;
    juce::Colour colour;
};
