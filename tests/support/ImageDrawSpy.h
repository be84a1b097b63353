#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace tindrel::test
{
// A graphics context that paints like JUCE's software renderer (it forwards every call to one)
// and records every image drawn with the transform that reaches the pixels: the caller's
// transform followed by everything the context accumulated. The accumulation mirrors the
// renderer's own (JUCE 7's RenderingHelpers::TranslationOrTransform: whole-pixel moves stay an
// integer offset until a scale arrives), so the recorded transforms are the ones the renderer
// decides its drawing path by. Transparency layers are treated as saved states.
class ImageDrawSpy : public juce::LowLevelGraphicsContext
{
public:
    struct Draw
    {
        juce::Image image;
        juce::AffineTransform transform;
        juce::Graphics::ResamplingQuality quality;

        // JUCE copies the image's pixels (no resampling) when the transform is a move within
        // its tolerance: at low quality any move (rounded to whole pixels), else one whose
        // fraction is under an eighth of a pixel.
        bool isPixelCopy() const
        {
            const auto& t = transform;
            if (std::abs (t.mat01) >= 0.002f || std::abs (t.mat10) >= 0.002f
                || std::abs (t.mat00 - 1.0f) >= 0.002f || std::abs (t.mat11 - 1.0f) >= 0.002f)
                return false;
            const auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
            return quality == juce::Graphics::lowResamplingQuality || ((tx | ty) & 224) == 0;
        }

        // A move by whole pixels exactly, the transform the plain copy is made for.
        bool isWholePixelMove() const
        {
            return transform.isOnlyTranslation()
                && transform.getTranslationX() == std::round (transform.getTranslationX())
                && transform.getTranslationY() == std::round (transform.getTranslationY());
        }
    };

    explicit ImageDrawSpy (const juce::Image& target) : renderer (target) {}
    // Paints only inside deviceClip, in the target's pixels, as a window repainting those regions.
    ImageDrawSpy (const juce::Image& target, const juce::RectangleList<int>& deviceClip) : renderer (target, {}, deviceClip) {}

    std::vector<Draw> draws;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override
    {
        renderer.setOrigin (o);
        auto& s = states.back();
        if (s.onlyTranslated)
            s.offset += o;
        else
            s.complex = juce::AffineTransform::translation (o).followedBy (s.complex);
    }
    void addTransform (const juce::AffineTransform& t) override
    {
        renderer.addTransform (t);
        auto& s = states.back();
        if (s.onlyTranslated && t.isOnlyTranslation())
        {
            const auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
            if (((tx | ty) & 0xf8) == 0)
            {
                s.offset += juce::Point<int> (tx >> 8, ty >> 8);
                return;
            }
        }
        s.complex = s.with (t);
        s.onlyTranslated = false;
    }
    float getPhysicalPixelScaleFactor() override { return renderer.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return renderer.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return renderer.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { renderer.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { renderer.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { renderer.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return renderer.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return renderer.getClipBounds(); }
    bool isClipEmpty() const override { return renderer.isClipEmpty(); }
    void saveState() override
    {
        renderer.saveState();
        states.push_back (states.back());
    }
    void restoreState() override
    {
        renderer.restoreState();
        if (states.size() > 1)
            states.pop_back();
    }
    void beginTransparencyLayer (float opacity) override
    {
        renderer.beginTransparencyLayer (opacity);
        states.push_back (states.back());
    }
    void endTransparencyLayer() override
    {
        renderer.endTransparencyLayer();
        if (states.size() > 1)
            states.pop_back();
    }
    void setFill (const juce::FillType& f) override { renderer.setFill (f); }
    void setOpacity (float o) override { renderer.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override
    {
        renderer.setInterpolationQuality (q);
        states.back().quality = q;
    }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { renderer.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { renderer.fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& r) override { renderer.fillRectList (r); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { renderer.fillPath (p, t); }
    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        draws.push_back ({ image, states.back().with (t), states.back().quality });
        renderer.drawImage (image, t);
    }
    void drawLine (const juce::Line<float>& l) override { renderer.drawLine (l); }
    void setFont (const juce::Font& f) override { renderer.setFont (f); }
    const juce::Font& getFont() override { return renderer.getFont(); }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override { renderer.drawGlyph (glyph, t); }

private:
    struct State
    {
        juce::AffineTransform with (const juce::AffineTransform& t) const
        {
            return onlyTranslated ? t.translated (offset) : t.followedBy (complex);
        }

        juce::AffineTransform complex;
        juce::Point<int> offset;
        bool onlyTranslated = true;
        juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality;
    };

    juce::LowLevelGraphicsSoftwareRenderer renderer;
    std::vector<State> states { State() };
};
}
