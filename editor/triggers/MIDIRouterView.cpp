#include "editor/triggers/MIDIRouterView.h"

#include "editor/window/EditorBase.h"
#include "editor/window/EditorShared.h"
#include "editor/strip/SlotModelEdits.h"
#include "processor/VQWaveformManager.h"
#include "toolkit/AssetArchive.h"
#include "toolkit/VQAlertQueue.h"
#include "toolkit/VQTooltip.h"

#include <cmath>

namespace
{
const juce::Colour keyColour (0xffecc57au);
// The editor's art under the keys.
const juce::Colour keyboardBackground (0xff171a1cu);
constexpr float r = routerkeys::keyRadius;

const char* const octaveImageNames[11] = {
    "Mainview/m_bg_C0.png", "Mainview/m_bg_C0.png", "Mainview/m_bg_C1.png", "Mainview/m_bg_C2.png",
    "Mainview/m_bg_C3.png", "Mainview/m_bg_C4.png", "Mainview/m_bg_C5.png", "Mainview/m_bg_C6.png",
    "Mainview/m_bg_C7.png", "Mainview/m_bg_C8.png", "Mainview/m_bg_C9.png"
};

juce::Rectangle<float> innerCircle (juce::Point<float> c) { return { c.x - r + 0.5f, c.y - r + 0.5f, 2.0f * r - 1.0f, 2.0f * r - 1.0f }; }
juce::Rectangle<float> outerCircle (juce::Point<float> c) { return { c.x - r - 1.0f, c.y - r - 1.0f, 2.0f * r + 2.0f, 2.0f * r + 2.0f }; }
}

//==============================================================================
void MIDIRouterView::Dragged::paint (juce::Graphics& g)
{
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
MIDIRouterView::MIDIRouterView() = default;

MIDIRouterView::~MIDIRouterView()
{
    if (auto* p = dragImage.getParentComponent())
        p->removeChildComponent (&dragImage);
    if (auto* p = settings.getParentComponent())
        p->removeChildComponent (&settings);
}

void MIDIRouterView::setModel (TriggerMap* triggers, VQWaveformManager* slots, SlotCard::ManagerDelegate* slotManager,
                               MixerEngine* mixerEngine, EffectDelegate* effects, juce::Component* editorComponent)
{
    slotCardManager = slotManager;
    triggerMap = triggers;
    waveformManager = slots;
    editor = editorComponent;
    settings.build (this, slots, mixerEngine, effects, slotManager, editorComponent);

    if (auto* assets = assetsOf (editor))
    {
        for (size_t i = 0; i < octaveImages.size(); ++i)
            octaveImages[i] = loadArchiveImage (*assets, octaveImageNames[i]);
        warningDarkImage = loadArchiveImage (*assets, "Mainview/m_bg_region_warning_dark.png");
        warningGoldImage = loadArchiveImage (*assets, "Mainview/m_bg_region_warning_gold.png");
        lightupImage = loadArchiveImage (*assets, "Mainview/m_bg_region_lightup.png");
        if (lightupImage.isValid())
        {
            const int side = (int) (2.0f * routerkeys::glowRadius);
            lightupImageAt1x = lightupImage.rescaled (side, side, juce::Graphics::highResamplingQuality);
        }
        menuFont = loadArchiveFontSized (*assets, "Fonts/RobotoCondensed-Medium.ttf", 13.0f, 0.06f);
    }
    noteGlow.fill (0.0f);

    auto style = GenericList::defaultStyle();
    menu.setStyle (style, editor, this);
    // How a load that closes it names it to the user.
    menu.setName ("the key menu");
    menu.cornerWidth = menu.cornerHeight = 5.0f;
}

//==============================================================================
bool MIDIRouterView::slotHasSamples (int slot) const
{
    const auto* record = (waveformManager != nullptr && slot >= 0) ? waveformManager->getSlot (slot) : nullptr;
    return record != nullptr && record->hasSamples();
}

TriggerRecord* MIDIRouterView::findTrigger (int id) const
{
    if (triggerMap == nullptr || id < 0)
        return nullptr;
    for (auto& t : triggerMap->getTriggers())
        if (t.id == id)
            return &t;
    return nullptr;
}

int MIDIRouterView::noteAt (float x, float y) const
{
    if (auto* parent = getParentComponent())
    {
        const float px = x + (float) getX();
        if (px < 0.0f || px >= (float) parent->getWidth())
            return -1;
    }
    return routerkeys::noteAt ({ x, y });
}

void MIDIRouterView::showTrigger (TriggerRecord* t)
{
    selectedTriggerId = t != nullptr ? t->id : -1;
    settings.selectTrigger (t, t != nullptr ? t->loadSlot() : -1);
}

void MIDIRouterView::openTriggerSettings (int triggerId)
{
    // A panel to edit the trigger with: only on the kit the keys showed where the gesture began.
    const ModelAtRest rest (editor, gestureKit (editor));
    auto* t = rest ? findTrigger (triggerId) : nullptr;
    if (t == nullptr)
        return;
    endTooltip();
    if (auto* base = editorBaseOf (editor))
        base->showTriggerSettings (true, &settings);
    showTrigger (t);
    repaint();
}

void MIDIRouterView::closeTriggerSettings()
{
    // Also how the editor clears the router before a load's alerts: no tip stays over them.
    if (hoverNote >= 0)
        hideTooltip();
    settings.selectTrigger (nullptr, -1);
    if (auto* base = editorBaseOf (editor))
        base->showTriggerSettings (false, &settings);
    else if (auto* p = settings.getParentComponent())
        p->removeChildComponent (&settings);
    highlightSlot = -1;
    selectedTriggerId = -1;
    repaint();
}

void MIDIRouterView::reselectShownTrigger()
{
    if (settings.getParentComponent() == nullptr || settings.getTrigger() == nullptr)
        return;
    // A load that runs closes the panel at its end.
    const ModelRead rest (editor);
    if (! rest)
        return;
    if (auto* t = findTrigger (selectedTriggerId))
        showTrigger (t);
    else
        closeTriggerSettings();
}

//==============================================================================
void MIDIRouterView::tick (const float* channelPeaks, int numChannels, bool followMidi)
{
    auto* base = editorBaseOf (editor);
    const int32_t* activity = base != nullptr ? base->getNoteActivity() : nullptr;
    const auto before = keyLooks();

    for (size_t n = 0; n < noteGlow.size(); ++n)
    {
        noteGlow[n] = juce::jmax (0.0f, noteGlow[n] - 0.1f);
        if (activity != nullptr && activity[n] > 0)
            noteGlow[n] = 1.0f;
    }
    blinkPhase = std::fmod (blinkPhase + 0.05f, 1.0f);

    if (settings.getParentComponent() != nullptr)
    {
        settings.tick (channelPeaks, numChannels);
        const bool follow = followMidi || (base != nullptr && base->isShiftDown());
        if (follow && activity != nullptr && triggerMap != nullptr)
        {
            // Only the highest played note's trigger is shown in the end: build the panel once.
            TriggerRecord* last = nullptr;
            for (int n = 0; n < 128; ++n)
                if (activity[n] > 0)
                    if (auto* t = triggerMap->getTriggerForNote (n); t != nullptr && t->id != selectedTriggerId)
                        last = t;
            if (last != nullptr)
                showTrigger (last);
        }
    }

    // Only the keys whose picture changed: in this tick, or since the last one by an edit that
    // did not repaint them.
    const auto after = keyLooks();
    for (size_t n = 0; n < after.size(); ++n)
        if (after[n] != before[n] || after[n] != tickedLooks[n])
            repaint (routerkeys::keyArea ((int) n));
    tickedLooks = after;
}

bool MIDIRouterView::KeyLook::operator== (const KeyLook& o) const
{
    return glow == o.glow && hasTrigger == o.hasTrigger && slot == o.slot && empty == o.empty && dragged == o.dragged
           && selected == o.selected && highlighted == o.highlighted && highlightAlpha == o.highlightAlpha
           && dropRing == o.dropRing && dropFill == o.dropFill;
}

void MIDIRouterView::readShownKeys()
{
    const ModelRead rest (editor);
    if (! rest || triggerMap == nullptr)
        return;
    std::array<ShownKey, 128> keys {};
    for (const auto& t : triggerMap->getTriggers())
    {
        if (! juce::isPositiveAndBelow ((int) t.lowNote, 128))
            continue;
        auto& key = keys[(size_t) t.lowNote];
        key.lowId = t.id;
        key.lowSlot = t.loadSlot();
        key.lowEmpty = key.lowSlot < 0 || ! slotHasSamples (key.lowSlot);
    }
    for (int n = 0; n < 128; ++n)
    {
        if (const auto* t = triggerMap->getTriggerForNote (n))
        {
            auto& key = keys[(size_t) n];
            key.coverId = t->id;
            key.coverSlot = t->loadSlot();
            key.coverLow = t->lowNote;
        }
    }
    shownKeys = keys;
}

MIDIRouterView::KeyLooks MIDIRouterView::keyLooks()
{
    KeyLooks looks;
    for (size_t n = 0; n < looks.size(); ++n)
        looks[n].glow = (juce::uint8) juce::jlimit (0, 255, (int) std::round (255.0f * noteGlow[n]));
    if (triggerMap == nullptr)
        return looks;

    readShownKeys();
    const auto keyOf = [this] (int n) -> const ShownKey* { return juce::isPositiveAndBelow (n, 128) ? &shownKeys[(size_t) n] : nullptr; };
    const auto* dragSource = dragMoved ? keyOf (dragSourceNote) : nullptr;
    const int draggedId = dragSource != nullptr ? dragSource->coverId : -1;
    const auto blinkAlpha = (juce::uint8) juce::jlimit (0, 255, (int) std::round (255.0f * blinkPhase));
    for (size_t n = 0; n < looks.size(); ++n)
    {
        const auto& key = shownKeys[n];
        if (key.lowId < 0)
            continue;
        auto& look = looks[n];
        look.hasTrigger = true;
        look.slot = key.lowSlot;
        look.empty = key.lowEmpty;
        look.dragged = draggedId >= 0 && key.lowId == draggedId;
        look.selected = key.lowId == selectedTriggerId;
        // An empty trigger has no inner ring to blink.
        look.highlighted = ! look.empty && highlightSlot >= 0 && highlightSlot == look.slot;
        look.highlightAlpha = look.highlighted ? blinkAlpha : 0;
    }

    const auto freeKey = [&keyOf] (int n) { const auto* key = keyOf (n); return key != nullptr && key->coverId < 0; };
    if (dragMoved && dragTargetNote != dragSourceNote && freeKey (dragTargetNote))
        looks[(size_t) dragTargetNote].dropRing = true;
    if (fileDragActive && juce::isPositiveAndBelow (fileDropNote, 128))
    {
        const auto& key = shownKeys[(size_t) fileDropNote];
        const int n = key.coverId >= 0 ? key.coverLow : fileDropNote;
        if (juce::isPositiveAndBelow (n, 128))
            looks[(size_t) n].dropFill = true;
    }
    if (freeKey (cardDragNote))
        looks[(size_t) cardDragNote].dropFill = true;
    return looks;
}

void MIDIRouterView::setHighlightSlot (int slot)
{
    const auto before = keyLooks();
    highlightSlot = slot;
    repaintChangedKeys (before);
}

void MIDIRouterView::setCardDragNote (int note)
{
    const auto before = keyLooks();
    cardDragNote = note;
    repaintChangedKeys (before);
}

void MIDIRouterView::repaintChangedKeys (const KeyLooks& before)
{
    const auto after = keyLooks();
    for (size_t n = 0; n < after.size(); ++n)
        if (after[n] != before[n])
            repaint (routerkeys::keyArea ((int) n));
}

//==============================================================================
void MIDIRouterView::resized()
{
    if (getParentComponent() == nullptr)
        return;
    settings.setBounds (8, 24, 819, 493);

    const int w = getWidth(), h = getHeight();
    keyboardImage = juce::Image (juce::Image::ARGB, juce::jmax (1, 2 * w), juce::jmax (1, 2 * h), true);
    juce::Graphics g (keyboardImage);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    g.setColour (keyColour);
    for (int n = 0; n < 128; ++n)
    {
        const auto area = outerCircle (routerkeys::noteCentre (n));
        if (routerkeys::isBlackKey (n))
            g.drawEllipse (area.reduced (0.5f), 1.0f);
        else
            g.fillEllipse (area);
    }
    for (int i = 1; i <= 10; ++i)
        if (octaveImages[(size_t) i].isValid())
            g.drawImage (octaveImages[(size_t) i], { 140.0f * (float) i - 3.0f, 4.0f, 15.0f, 16.0f },
                         juce::RectanglePlacement::stretchToFit);
    keyboardImageAt1x = keyboardImage.rescaled (juce::jmax (1, w), juce::jmax (1, h), juce::Graphics::highResamplingQuality);
}

const juce::Image& MIDIRouterView::triggerDot (int slot, bool at1x)
{
    const auto index = (size_t) (((slot % 15) + 15) % 15);
    auto& dot = triggerDots[index];
    if (dot.isNull())
    {
        const juce::Point<float> c (r + 1.0f, r + 1.0f);
        dot = juce::Image (juce::Image::ARGB, (int) (4.0f * r + 4.0f), (int) (4.0f * r + 4.0f), true);
        juce::Graphics g (dot);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.setColour (slotColour (slot));
        g.fillEllipse (innerCircle (c));
        g.setColour (juce::Colours::black);
        g.drawEllipse (innerCircle (c), 1.0f);
        g.setColour (keyColour);
        g.drawEllipse (outerCircle (c), 1.0f);
        triggerDotsAt1x[index] = dot.rescaled (dot.getWidth() / 2, dot.getHeight() / 2, juce::Graphics::highResamplingQuality);
    }
    return at1x ? triggerDotsAt1x[index] : dot;
}

void MIDIRouterView::paint (juce::Graphics& g)
{
    // At 100 % the pictures drawn at 1x go on as plain copies; any other scale stretches the 2x ones.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const bool atUnitScale = std::abs (scale - 1.0f) < 0.001f;
    const auto looks = keyLooks();

    // A played key's light, in the colour of the trigger it struck: a soft halo under the keys'
    // art, so that the rings of the keys around it and the octave labels stay as they are.
    std::array<float, 128> strength {};
    std::array<juce::Colour, 128> lightColour;
    for (int n = 0; n < 128; ++n)
    {
        strength[(size_t) n] = routerkeys::glowStrength ((float) looks[(size_t) n].glow / 255.0f);
        if (strength[(size_t) n] <= 0.0f || ! g.clipRegionIntersects (routerkeys::keyArea (n)))
        {
            strength[(size_t) n] = 0.0f;
            continue;
        }
        // keyLooks read the keys just now, or kept what it read last while a load runs.
        const auto& key = shownKeys[(size_t) n];
        lightColour[(size_t) n] = key.coverId >= 0 && key.coverSlot >= 0 ? slotColour (key.coverSlot) : keyColour;
        if (! lightupImage.isValid())
            continue;
        const auto c = routerkeys::noteCentre (n);
        const auto reach = routerkeys::glowRadius;
        // The art gives the halo's shape; the trigger gives its colour.
        g.setColour (lightColour[(size_t) n].withMultipliedAlpha (strength[(size_t) n]));
        if (atUnitScale && lightupImageAt1x.isValid())
            g.drawImageAt (lightupImageAt1x, (int) (c.x - reach), (int) (c.y - reach), true);
        else
            g.drawImage (lightupImage, { c.x - reach, c.y - reach, 2.0f * reach, 2.0f * reach },
                         juce::RectanglePlacement::stretchToFit, true);
    }
    // Images below are drawn at the current opacity.
    g.setOpacity (1.0f);

    if (atUnitScale && keyboardImageAt1x.isValid())
        g.drawImageAt (keyboardImageAt1x, 0, 0);
    else if (keyboardImage.isValid())
        g.drawImage (keyboardImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    for (int n = 0; n < 128; ++n)
        if (looks[(size_t) n].hasTrigger && g.clipRegionIntersects (routerkeys::keyArea (n)))
            paintTrigger (g, n, looks[(size_t) n], atUnitScale);

    for (int n = 0; n < 128; ++n)
        if (strength[(size_t) n] > 0.0f)
            paintKeyFlash (g, n, looks[(size_t) n], strength[(size_t) n], lightColour[(size_t) n], scale, atUnitScale);

    g.setColour (juce::Colour (0xffffff00u));
    for (int n = 0; n < 128; ++n)
    {
        const auto c = routerkeys::noteCentre (n);
        if (looks[(size_t) n].dropRing)
            g.drawEllipse (outerCircle (c), 1.0f);
        if (looks[(size_t) n].dropFill)
            g.fillEllipse (innerCircle (c));
    }
}

void MIDIRouterView::paintTrigger (juce::Graphics& g, int note, const KeyLook& look, bool atUnitScale)
{
    const auto c = routerkeys::noteCentre (note);
    const int slot = look.slot;
    if (! look.empty && ! look.dragged && ! look.highlighted)
    {
        if (atUnitScale)
            g.drawImageAt (triggerDot (slot, true), (int) outerCircle (c).getX(), (int) outerCircle (c).getY());
        else
            g.drawImage (triggerDot (slot, false), outerCircle (c), juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        if (slot >= 0)
        {
            g.setColour (slotColour (slot).withAlpha (look.dragged ? (juce::uint8) 0x66 : (juce::uint8) 0xff));
            g.fillEllipse (innerCircle (c));
        }
        if (! look.empty)
        {
            g.setColour (look.highlighted ? juce::Colours::white.withAlpha (look.highlightAlpha) : juce::Colours::black);
            g.drawEllipse (innerCircle (c), 1.0f);
        }
        g.setColour (keyColour);
        g.drawEllipse (outerCircle (c), 1.0f);
    }

    if (look.selected)
    {
        g.setColour (juce::Colours::white);
        if (! look.empty)
            g.fillEllipse (c.x - 2.5f, c.y - 2.5f, 5.0f, 5.0f);
        g.drawEllipse (outerCircle (c), 1.0f);
    }
    if (look.empty)
    {
        const auto& warning = routerkeys::isBlackKey (note) ? warningGoldImage : warningDarkImage;
        if (warning.isValid())
            g.drawImage (warning, { c.x - 1.0f, c.y - 5.0f, 2.0f, 10.0f }, juce::RectanglePlacement::stretchToFit);
    }
}

void MIDIRouterView::paintKeyFlash (juce::Graphics& g, int note, const KeyLook& look, float strength,
                                    juce::Colour colour, float scale, bool atUnitScale)
{
    // The key inside its ring as it looks at rest, at the scale it is shown at...
    const auto c = routerkeys::noteCentre (note);
    const auto box = routerkeys::flashBox (note);
    const int side = juce::jmax (1, (int) std::ceil ((float) box.getWidth() * scale));
    juce::Image picture (juce::Image::ARGB, side, side, true);
    {
        juce::Graphics pg (picture);
        pg.fillAll (keyboardBackground);
        pg.addTransform (juce::AffineTransform::translation ((float) -box.getX(), (float) -box.getY()).scaled (scale));
        if (atUnitScale && keyboardImageAt1x.isValid())
            pg.drawImageAt (keyboardImageAt1x, 0, 0);
        else if (keyboardImage.isValid())
            pg.drawImage (keyboardImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        if (look.hasTrigger)
            paintTrigger (pg, note, look, atUnitScale);
    }

    // ...turned pixel by pixel to a light tint or a deep shade of the light's colour, whichever
    // stands further from it. A light trigger colour cannot be outshone by a lighter one, so its
    // dot goes deep and its black rim light: every colour reads as struck. The key's ring outside
    // stays as it is; a key without a trigger lights in a middle tone, which its gold ring still
    // stands out from.
    const auto tint = look.hasTrigger && look.slot >= 0 ? colour.interpolatedWith (juce::Colours::white, 0.8f)
                                                        : keyboardBackground.interpolatedWith (colour, 0.45f);
    const float tintY = routerkeys::luminance (tint);
    // The shade keeps as much of the colour as it can while it stands out from the colour itself.
    const float colourY = routerkeys::luminance (colour);
    auto shade = colour;
    for (float t = 0.3f; t < 1.0f; t += 0.05f)
    {
        shade = colour.interpolatedWith (juce::Colours::black, t);
        if (routerkeys::contrast (routerkeys::luminance (shade), colourY) >= 4.5f)
            break;
    }
    const float shadeY = routerkeys::luminance (shade);
    {
        juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const juce::Point<float> at ((float) box.getX() + ((float) x + 0.5f) / scale,
                                             (float) box.getY() + ((float) y + 0.5f) / scale);
                const float inside = juce::jlimit (0.0f, 1.0f, (routerkeys::flashRadius - at.getDistanceFrom (c)) * 2.0f + 0.5f);
                if (inside <= 0.0f)
                {
                    pixels.setPixelColour (x, y, juce::Colours::transparentBlack);
                    continue;
                }
                const float restY = routerkeys::luminance (pixels.getPixelColour (x, y));
                const bool light = routerkeys::contrast (tintY, restY) >= routerkeys::contrast (shadeY, restY);
                pixels.setPixelColour (x, y, (light ? tint : shade).withAlpha (inside));
            }
    }

    g.setOpacity (strength);
    if (atUnitScale)
        g.drawImageAt (picture, box.getX(), box.getY());
    else
        g.drawImage (picture, box.toFloat(), juce::RectanglePlacement::stretchToFit);
    g.setOpacity (1.0f);
}

//==============================================================================
void MIDIRouterView::mouseMove (const juce::MouseEvent& e)
{
    auto* base = editorBaseOf (editor);
    auto* tip = base != nullptr ? base->getTooltip() : nullptr;
    notePointer (e.position);
    const int n = noteAt (e.position.x, e.position.y);
    if (quietNote >= 0)
    {
        if (n == quietNote)
            return;
        quietNote = -1;
    }
    // While a state loads, the loader's thread fills the triggers and the slots' names: the tip
    // that names them waits until the load has ended.
    const ModelRead rest (editor);
    const auto* t = triggerMap != nullptr && rest ? triggerMap->getTriggerForNote (n) : nullptr;
    if (n == -1 || t == nullptr)
    {
        hoverNote = -1;
        if (tip != nullptr)
            tip->hide();
        return;
    }
    if (n == hoverNote)
        return;

    hoverNote = n;
    const int slot = t->loadSlot();
    const auto* record = (slot >= 0 && waveformManager != nullptr) ? waveformManager->getSlot (slot) : nullptr;
    const juce::String text = (record != nullptr ? record->name : juce::String ("Unassigned")) + " | " + getNoteName (t->lowNote);
    if (tip != nullptr && editor != nullptr)
    {
        // Placed over the key where the viewport shows it, in the editor that hosts the tip.
        const int width = tip->getTextWidth (text) + 10;
        const auto box = routerkeys::tooltipBounds (n, editor->getLocalPoint (this, juce::Point<int>()), width, 20, 10.0f,
                                                    editor->getLocalBounds());
        tip->showAfterIn (0.5f, editor, box, juce::Justification::centred);
        tip->setText (text);
    }
}

void MIDIRouterView::mouseExit (const juce::MouseEvent& e)
{
    // Left for a view laid over the keys, the pointer is still where it was: the tip stays away
    // when that view goes. Really gone, it may come back to the same key for a new tip.
    if (getLocalBounds().toFloat().contains (e.position))
    {
        notePointer (e.position);
        endTooltip();
        return;
    }
    pointerKnown = false;
    quietNote = -1;
    if (hoverNote >= 0)
        hideTooltip();
}

void MIDIRouterView::moved()
{
    // Scrolled: the tip would stand beside another key, and the key now under the pointer was
    // not hovered.
    if (hoverNote >= 0 || pointerKnown)
        endTooltip();
}

void MIDIRouterView::hideTooltip()
{
    hoverNote = -1;
    if (auto* base = editorBaseOf (editor); base != nullptr && base->getTooltip() != nullptr)
        base->getTooltip()->hide();
}

void MIDIRouterView::endTooltip()
{
    // The shared tip is this router's while it hovers a key or the pointer is over the keys.
    if (hoverNote >= 0 || pointerKnown)
        hideTooltip();
    const auto pointer = pointerInParent - getPosition().toFloat();
    quietNote = pointerKnown ? noteAt (pointer.x, pointer.y) : -1;
}

void MIDIRouterView::notePointer (juce::Point<float> point)
{
    pointerInParent = point + getPosition().toFloat();
    pointerKnown = true;
}

void MIDIRouterView::droppedAt (juce::Point<float> point)
{
    notePointer (point);
    endTooltip();
}

void MIDIRouterView::mouseDown (const juce::MouseEvent& e)
{
    notePointer (e.position);
    endTooltip();

    const int n = noteAt (e.position.x, e.position.y);
    pressedNote = menuNote = dragSourceNote = dragTargetNote = n;
    dragMoved = false;
    dragImageShown = false;
    pressPoint = e.position;
    pressedWithMenuButton = e.mods.isPopupMenu();

    // A press while a load runs, or on keys of a kit a load has replaced, picks up no trigger and
    // opens no menu: the load replaces the triggers, and its news is about to show the new ones.
    // The release ends the gesture on the kit it began on.
    pressedKit = kitStamp (editor);
    int pressedSlot = -1;
    {
        const ModelAtRest rest (editor, pressedKit);
        const auto* t = triggerMap != nullptr && rest ? triggerMap->getTriggerForNote (n) : nullptr;
        pressedSlot = t != nullptr ? t->loadSlot() : -1;
        if (rest && e.mods.isPopupMenu() && n != -1 && editor != nullptr)
            openMenu (n, editor->getLocalPoint (this, e.position).roundToInt());
    }
    // The picture is decoded outside the hold.
    if (pressedSlot >= 0)
    {
        if (auto* assets = assetsOf (editor))
            dragImage.image = loadArchiveImage (*assets, slotColourImageName (pressedSlot).toRawUTF8());
        dragImageOffset = getNoteCentre (n) - juce::Point<float> (5.0f, 5.0f) - e.position;
    }
    repaint();
}

void MIDIRouterView::openMenu (int note, juce::Point<int> p)
{
    menu.clear();
    auto* assets = assetsOf (editor);
    auto* base = editorBaseOf (editor);
    if (assets == nullptr)
        return;

    VQTextStyle text (juce::Colours::white, 13.0f, menuFont);
    text.placement = 3;
    text.offset = { 4.0f, 0.0f };
    text.selectedTextColour = text.pressedTextColour = juce::Colours::white;
    const VQListItemStyle rowStyle (text, {}, 10.0f, 10.0f, 0.0f);

    if (triggerMap != nullptr && triggerMap->getTriggerForNote (note) != nullptr)
    {
        menu.addItem (new PopupListItem (*assets, "Copy", rowStyle, 2));
        menu.addItem (new PopupListItem (*assets, "Clear", rowStyle, 1));
    }
    else
    {
        menu.addItem (new PopupListItem (*assets, "New", rowStyle, 0));
        auto* paste = new PopupListItem (*assets, "Paste", rowStyle, 3);
        paste->setEnabled (base != nullptr && base->hasCopiedTrigger());
        menu.addItem (paste);
    }
    menu.updateContent();
    const int h = (int) ((float) menu.getNumItems() * menu.style.rowHeight + 2.0f * menu.cornerWidth + 5.0f);
    menu.setBounds (p.x, p.y - h, 66, h);
    menu.show();
}

void MIDIRouterView::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        dragMoved = false;
        return;
    }
    const auto before = keyLooks();
    const int n = noteAt (e.position.x, e.position.y);
    dragTargetNote = n;
    // The keys as keyLooks read them just now (or last, while a load runs): the release looks
    // again at rest.
    if (triggerMap != nullptr && juce::isPositiveAndBelow (dragSourceNote, 128) && shownKeys[(size_t) dragSourceNote].coverId >= 0
        && n != -1)
    {
        if (n != dragSourceNote)
            dragMoved = true;
        if (e.position.getDistanceFrom (pressPoint) > 5.0f)
            dragImageShown = true;
    }

    if (dragImageShown && editor != nullptr)
    {
        if (dragImage.getParentComponent() == nullptr)
            editor->addAndMakeVisible (dragImage);
        const auto at = editor->getLocalPoint (this, e.position) + dragImageOffset;
        dragImage.setBounds (juce::Rectangle<float> (at.x, at.y, 12.0f, 12.0f).toNearestInt());
    }
    repaintChangedKeys (before);
}

void MIDIRouterView::mouseUp (const juce::MouseEvent& e)
{
    dragImageShown = false;
    if (auto* p = dragImage.getParentComponent())
        p->removeChildComponent (&dragImage);

    // The release ends the press's gesture: no tip on the key under it either.
    notePointer (e.position);
    endTooltip();

    auto* base = editorBaseOf (editor);
    const int n = noteAt (e.position.x, e.position.y);
    const bool settingsOpen = settings.getParentComponent() != nullptr;

    RouterGestures::Release release;
    release.pressedNote = pressedNote;
    release.releaseNote = n;
    release.dragMoved = dragMoved;
    release.outside = e.position.y < 0.0f || e.position.y > (float) getHeight();
    release.alt = base != nullptr && base->isAltDown();

    // A press that ends while a load runs, or once one has replaced the kit it began on, does
    // nothing: the load has replaced the triggers it began on, and the settings panel would read
    // slots that are being rebuilt. Otherwise the gesture and what it opens run whole before a
    // load can begin.
    const ModelAtRest rest (editor, pressedKit);
    const bool refused = ! rest;
    const auto result = triggerMap != nullptr && ! refused ? RouterGestures (*triggerMap).release (release)
                                                           : RouterGestures::Result { refused ? RouterGestures::Outcome::cancel
                                                                                              : RouterGestures::Outcome::click, -1 };
    pressedNote = -1;
    dragMoved = false;

    using Outcome = RouterGestures::Outcome;
    switch (result.outcome)
    {
        case Outcome::cancel:
        case Outcome::none:
            break;
        case Outcome::swap:
            // The ranges changed in place; the shown trigger's note may have.
            reselectShownTrigger();
            break;
        case Outcome::move:
            menuNote = n;
            [[fallthrough]];
        case Outcome::copy:
            if (settingsOpen)
                showTrigger (findTrigger (result.triggerId));
            break;
        case Outcome::click:
        {
            menuNote = n;
            if (pressedWithMenuButton || e.mods.isPopupMenu())
                break;
            auto* t = findTrigger (result.triggerId);
            if (t != nullptr && t->id != selectedTriggerId)
            {
                if (base != nullptr)
                    base->showTriggerSettings (true, &settings);
                showTrigger (t);
            }
            else
            {
                closeTriggerSettings();
            }
            break;
        }
    }
    repaint();
}

//==============================================================================
void MIDIRouterView::listItemSelected (VQList*, VQListItem* item)
{
    // No pick waits for a load: the load replaces the key's trigger, and its end closes the menu.
    const int id = item != nullptr ? item->itemId : -1;
    auto* base = editorBaseOf (editor);
    const auto kit = menu.getOpenedKit();
    const ModelAtRest rest (editor, kit);
    if (! rest)
    {
        menu.hide();
        return;
    }
    const auto* onKey = triggerMap != nullptr ? triggerMap->getTriggerForNote (menuNote) : nullptr;

    switch (id)
    {
        case 0:
            if (triggerMap != nullptr && juce::isPositiveAndBelow (menuNote, 128))
            {
                TriggerRecord record {};
                record.setDefaults (takeNextTriggerId(), -1, menuNote);
                triggerMap->addTrigger (record, true);
                if (base != nullptr)
                    base->showTriggerSettings (true, &settings);
                showTrigger (triggerMap->getTriggerForNote (menuNote));
            }
            break;
        case 1:
            menu.hide();
            clearTriggerOnMenuNote (kit);
            return;
        case 2:
            if (onKey != nullptr && base != nullptr)
                base->copyTrigger (*onKey);
            break;
        case 3:
            if (base != nullptr && juce::isPositiveAndBelow (menuNote, 128))
            {
                base->pasteTrigger (menuNote, kit);
                reselectShownTrigger();
            }
            repaint();
            break;
        default:
            break;
    }
    menu.hide();
    repaint();
}

void MIDIRouterView::clearTriggerOnMenuNote (uint32_t kit)
{
    const ModelAtRest rest (editor, kit);
    if (! rest)
        return;
    const auto* t = triggerMap != nullptr ? triggerMap->getTriggerForNote (menuNote) : nullptr;
    if (t == nullptr)
        return;

    const int slot = t->loadSlot();
    int sharing = 0;
    for (const auto& other : triggerMap->getTriggers())
        if (other.loadSlot() == slot)
            ++sharing;

    auto* base = editorBaseOf (editor);
    if (slot < 0 || sharing != 1)
    {
        removeMenuNoteTrigger (kit);
        return;
    }
    if (base != nullptr && ! base->isAltDown() && base->getAlerts() != nullptr)
    {
        juce::Component::SafePointer<MIDIRouterView> safe (this);
        base->getAlerts()->ask ("**Remove slot**",
                                "This is the last trigger mapped to the slot. Would you like to remove the slot as well?",
                                removeSlotOptions(),
                                [safe, slot, kit] (int answer)
                                {
                                    // The slot asked about; the trigger is whatever is on the key by
                                    // now, none when the key has lost it. Both went with a load
                                    // that replaced the kit since.
                                    auto* router = safe.getComponent();
                                    if (router == nullptr)
                                        return;
                                    if (const ModelAtRest answered (router->editor, kit, slotNotRemovedTitle); answered)
                                        router->removeSlotThenTrigger (answer == 0 ? slot : -1, kit);
                                },
                                128);
        return;
    }
    removeSlotThenTrigger (slot, kit);
}

void MIDIRouterView::removeSlotThenTrigger (int slot, uint32_t kit)
{
    // Also the answer to the question about the slot, which may come during a load.
    const ModelAtRest rest (editor, kit);
    if (! rest)
        return;
    if (slot >= 0 && triggerMap != nullptr)
    {
        if (clearSlot)
            clearSlot (slot);
        else if (waveformManager != nullptr)
            slotedits::clearSlot (*waveformManager, settings.mixer, slot);
        triggerMap->unassignEmptySlotTriggers();
        repaint();
        if (auto* base = editorBaseOf (editor))
            base->refreshSlots();
    }
    removeMenuNoteTrigger (kit);
}

void MIDIRouterView::removeMenuNoteTrigger (uint32_t kit)
{
    const ModelAtRest rest (editor, kit);
    if (! rest)
        return;
    const auto* t = triggerMap != nullptr ? triggerMap->getTriggerForNote (menuNote) : nullptr;
    if (t == nullptr)
        return;
    const int id = t->id;
    if (id == selectedTriggerId)
        closeTriggerSettings();
    triggerMap->removeTrigger (id, true);
    reselectShownTrigger();
    repaint();
}

//==============================================================================
bool MIDIRouterView::isInterestedInFileDrag (const juce::StringArray& files)
{
    auto* base = editorBaseOf (editor);
    return base != nullptr && base->canImportFiles (files, importOneNewSlot);
}

void MIDIRouterView::fileDragEnter (const juce::StringArray&, int x, int y)
{
    const auto before = keyLooks();
    fileDragActive = true;
    fileDropNote = noteAt ((float) x, (float) y);
    repaintChangedKeys (before);
}

void MIDIRouterView::fileDragMove (const juce::StringArray&, int x, int y)
{
    const auto before = keyLooks();
    fileDropNote = noteAt ((float) x, (float) y);
    repaintChangedKeys (before);
}

void MIDIRouterView::fileDragExit (const juce::StringArray&)
{
    const auto before = keyLooks();
    fileDragActive = false;
    repaintChangedKeys (before);
}

void MIDIRouterView::filesDropped (const juce::StringArray& files, int x, int y)
{
    fileDragActive = false;
    fileDropNote = noteAt ((float) x, (float) y);
    droppedAt ({ (float) x, (float) y });
    repaint();
    if (fileDropNote != -1)
        dropFilesOn (files, fileDropNote);
}

void MIDIRouterView::dropFilesOn (const juce::StringArray& files, int note)
{
    auto* base = editorBaseOf (editor);
    if (base == nullptr || triggerMap == nullptr)
        return;
    // The files make a new slot, which the loaded kit can take as well: a drop while a load runs
    // waits for its end, and then meets the key as the loaded kit has it.
    juce::Component::SafePointer<MIDIRouterView> safe (this);
    const auto waitForTheLoad = [&]
    {
        base->afterLoad ([safe, files, note]
                         {
                             if (auto* router = safe.getComponent())
                                 router->dropFilesOn (files, note);
                         });
    };
    if (base->isLoading())
    {
        waitForTheLoad();
        return;
    }

    int id = -1;
    const auto kit = kitStamp (editor);
    {
        const ModelAtRest rest (editor, kit);
        if (! rest)
        {
            // A load began on the host's thread since the look above, or has replaced the kit the
            // keys show: the news of its end runs the drop again on the loaded kit.
            waitForTheLoad();
            return;
        }
        if (const auto* t = triggerMap->getTriggerForNote (note))
            id = t->id;
    }
    // The import reads and decodes the files, and holds the model only for what it puts in.
    if (id < 0)
    {
        importOnto (files, note, kit);
        return;
    }

    if (base->getAlerts() == nullptr)
        return;
    base->getAlerts()->ask ("**Replace trigger**", "Would you like to replace the trigger with a new slot?",
                            replaceTriggerOptions(),
                            [safe, id, files, note, kit] (int answer)
                            {
                                auto* router = safe.getComponent();
                                if (router == nullptr || answer != 0 || router->triggerMap == nullptr)
                                    return;
                                // The trigger asked about went with a load.
                                if (refusedForReplacedKit (router->editor, kit, "**Trigger not replaced**"))
                                    return;
                                router->importOnto (files, note, kit, id);
                            },
                            128);
}

void MIDIRouterView::importOnto (const juce::StringArray& files, int note, uint32_t kit, int replacedTriggerId)
{
    auto* base = editorBaseOf (editor);
    if (base == nullptr || triggerMap == nullptr || ! juce::isPositiveAndBelow (note, 128))
        return;

    // Its slot and the key's trigger are the kit's the files were dropped on.
    int status = importOk;
    const auto slots = base->performImport (base->planImport (files, importOneNewSlot), status, kit);
    // A load met the import before its files went in. The answer about the key's trigger is told,
    // as when the load comes first; a drop on a free key waits for the load's end and meets the
    // key as the loaded kit has it.
    if (status == importKitReplaced)
    {
        if (replacedTriggerId >= 0)
        {
            tellKitReplaced (editor, "**Trigger not replaced**");
            return;
        }
        juce::Component::SafePointer<MIDIRouterView> safe (this);
        base->afterLoad ([safe, files, note]
                         {
                             if (auto* router = safe.getComponent())
                                 router->dropFilesOn (files, note);
                         });
        return;
    }
    auto* alerts = base->getAlerts();
    if (status == importNoFreeSlot)
    {
        if (alerts != nullptr)
            alerts->alert ("**No slots available**", "Maximum numbers of slots reached.");
        return;
    }
    if (status == importSomeFilesFailed && alerts != nullptr)
        alerts->alert ("**Import file issue**", "One or several audio files could not be loaded.");

    // A load that replaced the kit since the drop took the key's trigger with it; the import says
    // what became of its files.
    const ModelAtRest rest (editor, kit);
    if (! rest)
    {
        base->refreshSlots();
        return;
    }
    if (slots.empty() || ! slotHasSamples (slots.front()))
    {
        base->refreshSlots();
        return;
    }
    // Only a new slot replaces the key's trigger: a drop that makes none keeps it.
    if (replacedTriggerId >= 0)
    {
        triggerMap->removeTrigger (replacedTriggerId, true);
        reselectShownTrigger();
    }
    TriggerRecord record {};
    record.setDefaults (takeNextTriggerId(), slots.front(), note);
    triggerMap->addTrigger (record, true);
    base->showTriggerSettings (true, &settings);
    showTrigger (findTrigger (record.id));
    base->refreshSlots();
    repaint();
}
