/*
 * Shared base of the effect panels: it takes the effect's type code and host parameters at
 * construction, builds the derived panel's controls when buildEditor is called, lays them out and
 * renders the cached art on each resize, and passes control gestures and values to the host
 * parameters while showing a value tooltip. EffectAccess is a scope object that takes the host's
 * effect lock when there is one, wraps it in a hostcalls scope and records whether the effect may
 * be touched. paint draws repaints that lie inside the rounded edge from an opaque copy of the
 * cache.
 */
#include "effect_editors/VQMixerEffectEditor.h"

#include <cmath>
#include <utility>

#include "base/HostCalls.h"
#include "dsp/VQMixerEffect.h"
#include "effect_editors/VQEffectPanelHost.h"
#include "dsp/DynamicAudioParameterFloat.h"
#include "toolkit/AssetArchive.h"
#include "toolkit/VQFormatters.h"
#include "toolkit/VQTooltip.h"

VQMixerEffectEditor::VQMixerEffectEditor (VQMixerEffect* effectToEdit) : effect (effectToEdit)
{
    layerDelegate = this;
    fillColour = juce::Colour (0x00000000u);

    if (effect != nullptr)
    {
        effectType = effect->getTypeCode();
        // Fills every slot of hostParameters from the effect by index.
        for (int k = 0; k < (int) hostParameters.size(); ++k)
            hostParameters[(size_t) k] = effect->getParameter (k);
    }

    // A virtual call made in a constructor resolves to the class being built, so this sets 400 x
    // 200; derived constructors resize afterwards.
    const auto size = VQMixerEffectEditor::getEditorSize();
    setSize (size.x, size.y);
}

VQMixerEffectEditor::~VQMixerEffectEditor() = default;

void VQMixerEffectEditor::buildEditor()
{
    // Controls are built before built turns true, so resized never lays out controls that have not
    // been set up.
    buildControls();
    built = true;
    // The panel has its size from construction, so the popup's setBounds may not lay it out.
    resized();
    refreshParameterComponents (*this);
}

juce::Point<int> VQMixerEffectEditor::getEditorSize() const
{
    return { 400, 200 };
}

juce::String VQMixerEffectEditor::getAssetPath (const juce::String& file) const
{
    return assetFolder + "/" + file;
}

bool VQMixerEffectEditor::isEffectUsable()
{
    // Once the effect is marked gone, or there is none, nothing may touch it.
    if (effectGone || effect == nullptr)
        return false;
    if (panelHost == nullptr)
        return true;
    // With a host, the effect is usable only while no processor state is loading and the host
    // still holds this effect as current.
    return ! panelHost->isProcessorLoading() && panelHost->isEffectCurrent (effect);
}

VQMixerEffectEditor::EffectAccess::EffectAccess (juce::CriticalSection* lockToHold, VQMixerEffectEditor& panel)
    : lock (lockToHold)
{
    // A state load takes the insert lock: what the panel tells the host while it holds the lock
    // is told once it has let go of it.
    if (lock != nullptr)
    {
        hostcalls::enterScope();
        lock->enter();
    }
    // Usability is decided after the lock is taken, so it reflects the state under that lock.
    usable = panel.isEffectUsable();
}

VQMixerEffectEditor::EffectAccess::EffectAccess (EffectAccess&& other) noexcept
    : lock (std::exchange (other.lock, nullptr)), usable (other.usable)
{
}

VQMixerEffectEditor::EffectAccess::~EffectAccess()
{
    if (lock != nullptr)
    {
        // Release runs in the reverse order of acquisition: the lock first, then the hostcalls
        // scope.
        lock->exit();
        hostcalls::leaveScope();
    }
}

VQMixerEffectEditor::EffectAccess VQMixerEffectEditor::accessEffect()
{
    // Without a host, or once the effect is gone, no lock is taken, and the access only carries
    // isEffectUsable.
    return EffectAccess (panelHost != nullptr && ! effectGone ? panelHost->getEffectLock() : nullptr, *this);
}

namespace
{
    bool isOpaqueWithin (const juce::Image& image, juce::Rectangle<int> area)
    {
        // An RGB image has no alpha channel, so every pixel is opaque.
        if (image.getFormat() == juce::Image::RGB)
            return true;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        // Any pixel in the area with less than full alpha disqualifies the whole image.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (pixels.getPixelColour (x, y).getAlpha() != 0xff)
                    return false;
        return true;
    }
}

void VQMixerEffectEditor::paint (juce::Graphics& g)
{
    // Inside the panel's rounded edge the art is opaque: a repaint that lies there (a display's
    // timer) copies an opaque twin of the cache instead of blending it. Missing art leaves it
    // transparent: blend as before.
    const auto* art = prepareForPaint (g);
    // Holds only when the whole clip lies inside the panel shrunk by opaqueEdge.
    const bool insideEdge = art != nullptr && art->isValid()
                         && getLocalBounds().reduced (opaqueEdge).contains (g.getClipBounds());
    // The opaque copy is rebuilt once for each render count, that is, after each re-render of the
    // cache.
    if (insideEdge && opaqueLayerRender != getRenderCount())
    {
        // The inner area is scaled to cache pixels, rounded outward and clipped to the image, so
        // the pixel scan stays in bounds.
        const auto inner = (getLocalBounds().reduced (opaqueEdge).toFloat() * getCacheScale()).getSmallestIntegerContainer()
                               .getIntersection (art->getBounds());
        // Left invalid when any inner pixel is translucent; repaints then fall back to paintLayer.
        opaqueLayer = isOpaqueWithin (*art, inner) ? art->convertedToFormat (juce::Image::RGB) : juce::Image();
        opaqueLayerRender = getRenderCount();
    }

    if (insideEdge && opaqueLayer.isValid())
        drawAtCacheScale (g, opaqueLayer);
    else
        paintLayer (g, (float) getWidth(), (float) getHeight());
}

void VQMixerEffectEditor::resized()
{
    // Before buildEditor there are no controls to place and no art to render.
    if (! built)
        return;
    layoutControls();
    render (*this, (float) getWidth(), (float) getHeight());
    repaint();
}

void VQMixerEffectEditor::paintBackground (juce::Graphics& g, float width, float height)
{
    if (backgroundImage.isValid())
    {
        drawPanelArt (g, backgroundImage, width, height);
        return;
    }
    // A panel without art of its own: a plain area that shows it is there.
    g.setColour (juce::Colour (0xffffff00u));
    g.fillRect (0.0f, 0.0f, width, height);
}

void VQMixerEffectEditor::drawPanelArt (juce::Graphics& g, const juce::Image& art, float width, float height)
{
    // Invalid art draws nothing.
    if (art.isValid())
        g.drawImage (art, { 0.0f, 0.0f, width, height }, juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
DynamicAudioParameterFloat* VQMixerEffectEditor::getHostParameter (int k) const
{
    // An out-of-range index gives null, and each caller in this file treats null as no parameter.
    return juce::isPositiveAndBelow (k, (int) hostParameters.size()) ? hostParameters[(size_t) k] : nullptr;
}

void VQMixerEffectEditor::parameterValueChanged (VQParameterComponent*, int k, float value)
{
    if (auto* p = getHostParameter (k))
    {
        hostcalls::setValue (*p, value);
    }
    // The text is refreshed after the value is set, so the tooltip shows the new value.
    if (valueTooltip != nullptr)
        valueTooltip->setText (getParameterText (k));
}

void VQMixerEffectEditor::parameterGestureBegan (VQParameterComponent* control, int k)
{
    if (valueTooltip != nullptr)
    {
        valueTooltip->showAt (control, getTooltipWidth (k), 20, 0, 10.0f, getTooltipOffset (k),
                              juce::Justification::centred);
        valueTooltip->setText (getParameterText (k));
    }
    // The host gesture begins after the tooltip appears; parameterGestureEnded ends the gesture
    // before hiding the tooltip.
    if (auto* p = getHostParameter (k))
        hostcalls::beginGesture (*p);
}

void VQMixerEffectEditor::parameterGestureEnded (VQParameterComponent*, int k)
{
    if (auto* p = getHostParameter (k))
        hostcalls::endGesture (*p);
    if (valueTooltip != nullptr)
        valueTooltip->hide();
}

juce::String VQMixerEffectEditor::getParameterText (int k)
{
    // The default text is the normalised value as a percent.
    return formatPercent (normalisedValue (k), false);
}

juce::String VQMixerEffectEditor::getParameterName (int k)
{
    auto* p = getHostParameter (k);
    return p != nullptr ? p->getName (48) : juce::String();
}

float VQMixerEffectEditor::getDefaultValue (int k)
{
    auto* p = getHostParameter (k);
    return p != nullptr ? p->getDefaultValue() : 0.0f;
}

float VQMixerEffectEditor::getValue (int k)
{
    auto* p = getHostParameter (k);
    return p != nullptr ? p->getValue() : 0.0f;
}

int VQMixerEffectEditor::getTooltipWidth (int) const
{
    return 60;
}

juce::Point<float> VQMixerEffectEditor::getTooltipOffset (int) const
{
    return {};
}

//==============================================================================
float VQMixerEffectEditor::normalisedValue (int k) const
{
    auto* p = getHostParameter (k);
    // Clamped to 0..1, whatever value the parameter reports.
    return p != nullptr ? juce::jlimit (0.0f, 1.0f, p->getValue()) : 0.0f;
}

float VQMixerEffectEditor::plainValue (int k) const
{
    auto* p = getHostParameter (k);
    if (p == nullptr)
        return 0.0f;
    const auto range = p->getRange();
    // For a linear 0..10 range with an interval of 1, a normalised 0.57 gives 5.7, which snaps to
    // 6.
    return range.snapToLegalValue (range.convertFrom0to1 (normalisedValue (k)));
}

void VQMixerEffectEditor::setParameterFromPick (int k, float normalised)
{
    if (auto* p = getHostParameter (k))
    {
        hostcalls::setValue (*p, normalised);
    }
}

juce::Image VQMixerEffectEditor::loadImage (const juce::String& file) const
{
    // Without an archive the image is invalid, and the drawing code above skips invalid images.
    if (assets == nullptr)
        return {};
    return loadArchiveImage (*assets, getAssetPath (file).toRawUTF8());
}

juce::Font VQMixerEffectEditor::loadFont (const char* name, float height, float extraKerning) const
{
    if (assets == nullptr)
        return juce::Font (height).withExtraKerningFactor (extraKerning);
    return loadArchiveFontSized (*assets, name, height, extraKerning);
}

VQTextStyle VQMixerEffectEditor::makeLabelStyle (juce::Colour colour, const char* fontName, float extraKerning,
                                                 float fontHeight, float styleHeight, int placement,
                                                 juce::Point<float> offset) const
{
    // Starts from a fixed base style, then overrides its colour, typeface, height, placement and
    // offset.
    VQTextStyle style (juce::Colour (0xff020202u), 18.0f, juce::Font());
    style.textColour = colour;
    style.setTypeface (loadFont (fontName, fontHeight, extraKerning));
    style.setHeight (styleHeight);
    style.placement = placement;
    style.offset = offset;
    return style;
}

void VQMixerEffectEditor::addKnob (VQImageKnob& knob, int k, juce::Image image, const juce::String& label,
                                   const VQTextStyle& style)
{
    knob.setup (k, image, this);
    knob.setBackgroundContent ({}, label, style);
    addAndMakeVisible (knob);
}
