#include "toolkit/VQBackground.h"

#include <cmath>

//==============================================================================
VQDynamicImage::VQDynamicImage (int w, int h)
    : filter (std::make_unique<DefaultPixelFilter>()),
      width (juce::jmax (0, w)), height (juce::jmax (0, h))
{
    if (width > 0 && height > 0)
    {
        image = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        reopenBitmap();
    }
}

VQDynamicImage::VQDynamicImage (juce::Image pixels)
    : filter (std::make_unique<DefaultPixelFilter>())
{
    if (pixels.isValid())
    {
        image = pixels.convertedToFormat (juce::Image::ARGB);
        width = image.getWidth();
        height = image.getHeight();
        reopenBitmap();
    }
}

VQDynamicImage::~VQDynamicImage() = default;

void VQDynamicImage::reopenBitmap()
{
    bitmap.reset();
    if (image.isValid())
        bitmap = std::make_unique<juce::Image::BitmapData> (image, juce::Image::BitmapData::readWrite);
}

juce::uint32* VQDynamicImage::wordAt (int x, int y) const
{
    // Clamped on both sides: a stray coordinate lands on the border, never outside the buffer.
    x = juce::jlimit (0, width - 1, x);
    y = juce::jlimit (0, height - 1, y);
    return reinterpret_cast<juce::uint32*> (bitmap->getPixelPointer (x, y));
}

void VQDynamicImage::clear()
{
    if (bitmap == nullptr)
        return;
    for (int y = 0; y < height; ++y)
        std::memset (bitmap->getLinePointer (y), 0, (size_t) width * 4);
}

void VQDynamicImage::fade (int alphaStep, int colourStep)
{
    if (bitmap == nullptr)
        return;

    auto sub = [] (juce::uint32 word, int shift, int step) -> juce::uint32
    {
        const int v = juce::jmax (0, (int) ((word >> shift) & 0xffu) - step);
        return (juce::uint32) v << shift;
    };

    for (int y = 0; y < height; ++y)
    {
        auto* line = reinterpret_cast<juce::uint32*> (bitmap->getLinePointer (y));
        for (int x = 0; x < width; ++x)
        {
            const auto p = line[x];
            line[x] = sub (p, 24, alphaStep) | sub (p, 16, colourStep) | sub (p, 8, colourStep) | sub (p, 0, colourStep);
        }
    }
}

void VQDynamicImage::setFilter (VQPixelFilter* newFilter)
{
    filter.reset (newFilter);
}

void VQDynamicImage::setColour (juce::uint32 argb)
{
    colour = argb;
    const auto a = argb >> 24;
    auto channel = [a] (juce::uint32 c) { return (c * a / 255u) & 0xffu; };
    premultipliedColour = (a << 24) | (channel ((argb >> 16) & 0xffu) << 16)
                        | (channel ((argb >> 8) & 0xffu) << 8) | channel (argb & 0xffu);
}

void VQDynamicImage::drawPixel (int x, int y)
{
    setPixel (x, y, premultipliedColour);
}

void VQDynamicImage::setPixel (int x, int y, juce::uint32 pixel)
{
    if (bitmap == nullptr || filter == nullptr)
        return;
    filter->filterPixel (wordAt (x, y), pixel);
}

juce::uint32 VQDynamicImage::getPixel (int x, int y)
{
    return bitmap == nullptr ? 0u : *wordAt (x, y);
}

//==============================================================================
VQBackgroundElement::VQBackgroundElement()
    : style (juce::Colour (0xff020202u), 18.0f, juce::Font())
{
}

void VQBackgroundElement::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    if (! image.isValid())
        return;

    const auto left = bounds.getWidth() / 2 - imageWidth / 2 + origin.x + imageOffset.x;
    const auto top = bounds.getHeight() / 2 - imageHeight / 2 + origin.y + imageOffset.y;
    g.drawImage (image, { left, top, imageWidth, imageHeight }, juce::RectanglePlacement::stretchToFit);
}

static juce::Justification justificationForPlacement (int placement)
{
    switch (placement)
    {
        case 0: return juce::Justification::centredBottom;
        case 1: return juce::Justification::centredLeft;
        case 2: return juce::Justification::centredTop;
        case 3: return juce::Justification::centredRight;
        case 4: return juce::Justification::bottomLeft;
        case 5: return juce::Justification::bottomRight;
        case 6: return juce::Justification::topLeft;
        case 7: return juce::Justification::topRight;
        default: return juce::Justification::centred;
    }
}

void VQBackgroundElement::drawLabel (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    if (labelText.isEmpty())
        return;

    // Label heights are given in layer units, so the font is used as it stands.
    g.setFont (style.font);
    g.setColour (style.textColour);
    g.drawText (labelText, getLabelBounds (bounds, origin), justificationForPlacement (style.placement), true);
}

void VQBackgroundElement::renderIntoLayer (juce::Component& control, float x, float y, VQDynamicImage& target,
                                           float pixelsPerUnit)
{
    if (! target.getImage().isValid())
        return;

    juce::Graphics g (target.getImage());
    if (pixelsPerUnit != 1.0f)
        g.addTransform (juce::AffineTransform::scale (pixelsPerUnit));
    // Art is made at twice the view's size: below that it is resampled here, once per render.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto bounds = control.getBounds().toFloat() * 2.0f;
    const juce::Point<float> origin (x, y);
    drawBackgroundImage (g, bounds, origin);
    drawLabel (g, bounds, origin);
}

juce::Rectangle<float> VQBackgroundElement::getLabelBounds (juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    if (labelText.isEmpty())
        return {};

    const auto tw = style.font.getStringWidthFloat (labelText);
    const auto bh = style.height + 5.0f;
    const auto w = bounds.getWidth(), h = bounds.getHeight();
    const auto ox = origin.x, oy = origin.y;

    float x = 0, y = 0;
    switch (style.placement)
    {
        case 0: x = w / 2 + ox - tw / 2; y = oy - bh;          break;
        case 1: x = w + ox;              y = h / 2 + oy - bh / 2; break;
        case 2: x = w / 2 + ox - tw / 2; y = h + oy;           break;
        case 3: x = ox - tw;             y = h / 2 + oy - bh / 2; break;
        case 4: x = ox;                  y = oy - bh;          break;
        case 5: x = w + ox - tw;         y = oy - bh;          break;
        case 6: x = ox;                  y = h + oy;           break;
        case 7: x = w + ox - tw;         y = h + oy;           break;
        case 8: x = w / 2 + ox - tw / 2; y = h / 2 + oy - bh / 2; break;
        default: break;
    }
    return { x + style.offset.x, y + style.offset.y, tw, bh };
}

void VQBackgroundElement::setBackgroundContent (juce::Image newImage, juce::String label, VQTextStyle newStyle)
{
    setBackgroundImage (newImage);
    labelText = label;
    style = newStyle;
}

void VQBackgroundElement::setBackgroundImage (juce::Image newImage)
{
    image = newImage;
    imageWidth = image.isValid() ? (float) image.getWidth() : 0.0f;
    imageHeight = image.isValid() ? (float) image.getHeight() : 0.0f;
}

//==============================================================================
VQBackgroundLayer::~VQBackgroundLayer()
{
    clear();
}

namespace
{
// Beyond this the cache's memory grows faster than the sharpness: the paint then scales it.
constexpr float maxCacheScale = 4.0f;
constexpr float minCacheScale = 0.25f;

float cacheScaleFor (float pixelScale)
{
    return juce::jlimit (minCacheScale, maxCacheScale, pixelScale);
}

// Scales a paint can tell apart: JUCE copies an image whose transform keeps within 0.2 % of a move.
bool isSameScale (float a, float b)
{
    return std::abs (a - b) <= 0.001f * b;
}

// Marks a component that owns a layer, as a base or as a member: an enclosing layer stops there.
const juce::Identifier layerOwnerMark ("VQBackgroundLayerOwner");
}

float VQBackgroundLayer::estimatePixelScale (const juce::Component& view)
{
    juce::AffineTransform transform;
    const juce::Component* top = &view;
    for (auto* c = &view; c != nullptr; c = c->getParentComponent())
    {
        transform = transform.followedBy (c->getTransform());
        top = c;
    }
    // A top level that is not on the desktop yet (an editor being built) will be shown at the
    // desktop's zoom too.
    auto scale = std::sqrt (std::abs (transform.getDeterminant())) * top->getDesktopScaleFactor();
    if (auto* peer = top->getPeer())
        scale *= (float) peer->getPlatformScaleFactor();
    return scale;
}

void VQBackgroundLayer::render (juce::Component& newOwner, float width, float height)
{
    owner = &newOwner;
    newOwner.getProperties().set (layerOwnerMark, true);
    ownerWidth = width;
    ownerHeight = height;
    renderAt (lastPaintScale > 0.0f ? lastPaintScale : estimatePixelScale (newOwner));
}

void VQBackgroundLayer::renderAt (float pixelScale)
{
    cacheScale = cacheScaleFor (pixelScale);
    ++renderCount;
    const float width = ownerWidth, height = ownerHeight;
    const int w = juce::roundToInt (width * cacheScale), h = juce::roundToInt (height * cacheScale);
    auto recycled = takeRecyclableImage (w, h);

    cachedImage = nullptr;
    cache.reset();
    if (recycled.isValid())
        cache = std::make_unique<VQDynamicImage> (std::move (recycled));
    else if (w > 0 && h > 0)
        // Left uncleared: paintBase writes every pixel, as the transparent clear and the fill would.
        cache = std::make_unique<VQDynamicImage> (juce::Image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType()));
    else
        cache = std::make_unique<VQDynamicImage> (w, h);

    if (cache->getImage().isValid())
    {
        paintBase();

        if (layerDelegate != nullptr)
        {
            juce::Graphics g (cache->getImage());
            g.addTransform (juce::AffineTransform::scale (cacheScale));
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            layerDelegate->paintBackground (g, width, height);
        }

        if (owner != nullptr)
            renderChildren (*owner, {});
    }

    cache->reopenBitmap();
    cachedImage = &cache->getImage();
}

juce::Image VQBackgroundLayer::takeRecyclableImage (int width, int height)
{
    // A re-render at the same size paints into the previous buffer: a fresh 9 MB image per
    // layout costs page faults and a clear that paintBase makes pointless. Only when nobody
    // else shares the pixels, so a copy someone kept never changes under them.
    if (cache == nullptr || cache->getWidth() != width || cache->getHeight() != height)
        return {};
    auto& image = cache->getImage();
    if (! image.isValid() || image.getReferenceCount() != 1 || image.getFormat() != juce::Image::ARGB)
        return {};
    return image;
}

void VQBackgroundLayer::paintBase()
{
    auto& target = cache->getImage();
    const auto fill = fillColour.getPixelARGB();

    // A background image exactly the cache's size is drawn untransformed; blending it over the
    // fill here, in one pass, gives the same pixels as filling and then drawing it, at a third of
    // the cost (opaque art pixels are copied, not blended).
    const auto format = backgroundImage.getFormat();
    const bool oneToOne = backgroundImage.isValid()
                       && (format == juce::Image::ARGB || format == juce::Image::RGB)
                       && backgroundImage.getBounds() == target.getBounds();

    {
        juce::Image::BitmapData dest (target, juce::Image::BitmapData::writeOnly);
        const int w = target.getWidth();

        if (oneToOne)
        {
            const juce::Image::BitmapData source (backgroundImage, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < target.getHeight(); ++y)
            {
                auto* d = reinterpret_cast<juce::PixelARGB*> (dest.getLinePointer (y));
                const auto* s = source.getLinePointer (y);

                if (format == juce::Image::RGB)
                {
                    for (int x = 0; x < w; ++x, s += source.pixelStride)
                        d[x].set (*reinterpret_cast<const juce::PixelRGB*> (s));
                    continue;
                }

                const auto* p = reinterpret_cast<const juce::PixelARGB*> (s);
                for (int x = 0; x < w; ++x)
                {
                    if (p[x].getAlpha() == 0xff)
                    {
                        d[x] = p[x];
                    }
                    else
                    {
                        auto blended = fill;
                        blended.blend (p[x]);
                        d[x] = blended;
                    }
                }
            }
            return;
        }

        // Filling a transparent image with the fill colour leaves exactly its premultiplied word in
        // every pixel, whatever its alpha: write that word directly, the old content does not matter.
        const auto word = fill.getNativeARGB();
        for (int y = 0; y < target.getHeight(); ++y)
            std::fill_n (reinterpret_cast<juce::uint32*> (dest.getLinePointer (y)), w, word);
    }

    if (backgroundImage.isValid())
    {
        juce::Graphics g (target);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (backgroundImage, target.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
}

void VQBackgroundLayer::renderChildren (juce::Component& parent, juce::Point<int> offset)
{
    const auto children = parent.getChildren();
    for (auto* child : children)
    {
        const auto pos = offset + child->getPosition();
        if (auto* element = dynamic_cast<VQBackgroundElement*> (child); element != nullptr && child->isVisible())
            element->renderIntoLayer (*child, 2.0f * (float) pos.x, 2.0f * (float) pos.y, *cache, cacheScale / 2.0f);

        // A nested layer paints its own controls (an open panel's would otherwise stay behind in
        // this cache once it closes); a hidden container hides everything below it.
        if (dynamic_cast<VQBackgroundLayer*> (child) != nullptr || child->getProperties().contains (layerOwnerMark)
            || ! child->isVisible())
            continue;

        renderChildren (*child, pos);
    }
}

void VQBackgroundLayer::clear()
{
    cachedImage = nullptr;
    cache.reset();
    owner = nullptr;
}

const juce::Image* VQBackgroundLayer::prepareForPaint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (scale > 0.0f && std::isfinite (scale))
    {
        lastPaintScale = scale;
        if (cache != nullptr && owner != nullptr && ! isSameScale (cacheScaleFor (scale), cacheScale))
            renderAt (scale);
    }
    return cachedImage;
}

void VQBackgroundLayer::drawAtCacheScale (juce::Graphics& g, const juce::Image& image) const
{
    if (! image.isValid())
        return;

    // Only the part under the clip: JUCE masks a drawn image by the clip over its whole area, row
    // by row, which for a small repaint costs more than the copy itself. The part's offset must
    // divide by the scale exactly, or a repaint could round to another pixel than the whole
    // paint did: at a power of two it does.
    auto area = image.getBounds();
    if (int exponent = 0; std::frexp (cacheScale, &exponent) == 0.5f)
        area = (g.getClipBounds().toFloat() * cacheScale).getSmallestIntegerContainer().getIntersection (area);
    if (area.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    // At the cache's own scale what is left of the transform is a move, which JUCE draws as a
    // copy of the pixels. At zooms like 125 % a view's origin can fall between device pixels: low
    // quality makes that a copy to the nearest pixel too, instead of a resampling.
    if (isSameScale (g.getInternalContext().getPhysicalPixelScaleFactor(), cacheScale))
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (area == image.getBounds() ? image : image.getClippedImage (area),
                            juce::AffineTransform::translation ((float) area.getX(), (float) area.getY())
                                .scaled (1.0f / cacheScale));
}

void VQBackgroundLayer::paintLayer (juce::Graphics& g, float width, float height)
{
    if (const auto* art = prepareForPaint (g))
    {
        drawAtCacheScale (g, *art);
        return;
    }
    if (fallbackImage.isValid())
        g.drawImage (fallbackImage, { 0.0f, 0.0f, width, height }, juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
void VQPlateView::mouseDown (const juce::MouseEvent&)
{
    if (delegate != nullptr)
        delegate->plateClicked (this);
}

void VQPlateView::paint (juce::Graphics& g)
{
    g.fillAll (colour);
}
