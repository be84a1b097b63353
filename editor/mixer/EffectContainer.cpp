#include "editor/mixer/EffectContainer.h"

#include "dsp/MixerEngine.h"
#include "editor/window/EditorBase.h"
#include "processor/VQWaveformManager.h"
#include "toolkit/AssetArchive.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The panel sits inside a frame: a margin either side, the title bar above, a bottom edge.
constexpr int sideMargin = 18, titleBar = 45, bottomEdge = 18;

// The two controls of the title bar, at its left and right ends.
juce::Rectangle<int> bypassSwitchArea() { return { 5, 1, 30, 30 }; }
juce::Rectangle<int> closeButtonArea (int popupWidth) { return { popupWidth - 20, 8, 12, 12 }; }
}

EffectPopupGeometry effectPopupGeometry (juce::Point<int> panelSize, juce::Point<int> windowSize)
{
    const int w = panelSize.x + 2 * sideMargin;
    const int h = panelSize.y + titleBar + bottomEdge;
    // Truncated, not rounded: a half pixel goes to the left and top.
    const int x = (int) ((double) windowSize.x * 0.5 - (double) w * 0.5);
    const int y = (int) ((double) windowSize.y * 0.5 - (double) h * 0.5);
    return { { x, y, w, h },
             { sideMargin, titleBar, panelSize.x, panelSize.y },
             bypassSwitchArea(),
             closeButtonArea (w) };
}

namespace
{
juce::Rectangle<float> effectPopupTitleBox (int popupWidth)
{
    const auto left = (float) bypassSwitchArea().getRight() + effectPopupTitleClearance;
    const auto right = (float) closeButtonArea (popupWidth).getX() - effectPopupTitleClearance;
    return { left, 7.0f, juce::jmax (0.0f, right - left), 20.0f };
}
}

int effectPopupTitleReach (const juce::Font& font, int popupWidth)
{
    // Every letter moves the pen by at least the font's extra kerning (no letter moves the next
    // one back). When that kerning is a 128th of the height or more, as in the popup's font, the
    // letter after this many begins a whole step past the box, clear of any rounding, and nothing
    // from it on can fit: the reach changes no answer. But a letter may move the pen by nothing
    // at all (a zero-width space, a combining accent, a letter neither the font nor its fallback
    // has), and then placing letters until one begins past the box never stops: an endless title
    // would "fit" and be read to its end each time the popup opens or the zoom changes. So every
    // letter is counted as moving the pen by at least a 128th of the height, and a title longer
    // than that allows is cut even if it would measure inside the box. Readable text never comes
    // near it: the narrowest letters (an apostrophe, an i) are a seventh to a fifth of the height
    // wide in the popup's font, room for some twenty accents or joiners on each.
    const auto scale = (double) font.getHeight() * (double) font.getHorizontalScale();
    const auto step = scale * juce::jmax ((double) font.getExtraKerningFactor(), 1.0 / 128.0);
    const auto room = (double) effectPopupTitleBox (popupWidth).getWidth();
    const auto letters = step > 0.0 ? std::floor (room / step) + 2.0 : (double) std::numeric_limits<int>::max();
    return (int) juce::jmin (letters, (double) std::numeric_limits<int>::max() - 1.0);
}

EffectPopupTitleFit fitEffectPopupTitle (const juce::String& title, const juce::Font& font, int popupWidth)
{
    const auto box = effectPopupTitleBox (popupWidth);
    const auto room = box.getWidth();
    const auto fits = [&] (const juce::String& text) { return font.getStringWidthFloat (text) <= room; };

    // A slot's name read from a file can be any length, but only its start can be shown: the
    // title is read no further than its reach and one letter beyond, and a title that goes on
    // past its reach is cut (see effectPopupTitleReach), so the cost follows the box, not the
    // name. (juce::String counts letters by walking its UTF-8, so neither length() nor a
    // measure of the whole title is taken.)
    const auto reach = effectPopupTitleReach (font, popupWidth);
    int letterCount = 0;
    for (auto t = title.getCharPointer(); letterCount <= reach && ! t.isEmpty(); ++t)
        ++letterCount;
    if (letterCount <= reach && fits (title))
        return { box, title };

    // The longest start of the title that fits with the ellipsis, without a space or a stop
    // before it. The starts are not each measured from the beginning: one pass gives where every
    // letter begins, and a start with the ellipsis is as wide as where its last letter begins
    // plus that letter followed by the ellipsis (the letter's kerning is against the first dot,
    // not the next letter). Letters are placed only until one begins past the box, the span
    // growing fourfold from a line's worth: no letter moves the next one back, so nothing after
    // that can fit. The start found is still measured whole before it is taken, so no rounding
    // between the two sums can put a text wider than the box.
    const juce::String ellipsis ("..."), stops (" ,;:-");
    juce::Array<int> glyphs;
    juce::Array<float> letterX;
    std::vector<juce::juce_wchar> letters;
    for (int span = juce::jmin (64, letterCount);; span = (int) juce::jmin ((juce::int64) letterCount, (juce::int64) span * 4))
    {
        const auto start = title.substring (0, span);
        glyphs.clearQuick();
        letterX.clearQuick();
        font.getGlyphPositions (start, glyphs, letterX);
        letters.clear();
        for (auto t = start.getCharPointer(); ! t.isEmpty();)
            letters.push_back (t.getAndAdvance());
        if (span >= letterCount || letterX[(int) letters.size() - 1] > room)
            break;
    }
    // The font gives one glyph per letter; should it not, the title is cut to "..." alone.
    const auto placed = letterX.size() == (int) letters.size() + 1 ? (int) letters.size() : 0;
    for (int kept = juce::jmin (placed, letterCount - 1); kept > 0; --kept)
    {
        const auto last = letters[(size_t) kept - 1];
        if (letterX[kept - 1] > room || stops.containsChar (last)
            || letterX[kept - 1] + font.getStringWidthFloat (juce::String::charToString (last) + ellipsis) > room)
            continue;
        const auto cut = title.substring (0, kept) + ellipsis;
        if (fits (cut))
            return { box, cut };
    }
    return { box, fits (ellipsis) ? ellipsis : juce::String() };
}

juce::String insertPlaceName (int locationType, int ownerIndex, const juce::String& slotName)
{
    switch (locationType)
    {
        case insertOnChannel: return slotName.toUpperCase();
        case insertOnBus:     return "BUS " + juce::String (ownerIndex + 1);
        default:              return "MAIN OUT";
    }
}

juce::String effectPopupTitle (const juce::String& effectName, const juce::String& placeName)
{
    return effectName.toUpperCase() + " - " + placeName;
}

juce::String effectAssetFolder (EffectTypeCode code)
{
    struct Entry
    {
        EffectTypeCode code;
        const char* folder;
    };
    static constexpr Entry folders[] = {
        { makeEffectTypeCode ("eq01"), "EQ" },         { makeEffectTypeCode ("dist"), "Distortion" },
        { makeEffectTypeCode ("tubr"), "Finalizer" },  { makeEffectTypeCode ("comp"), "Compressor" },
        { makeEffectTypeCode ("gate"), "Gate" },       { makeEffectTypeCode ("sprd"), "StereoSpread" },
        { makeEffectTypeCode ("bcrs"), "Bitcrusher" }, { makeEffectTypeCode ("rvrb"), "Reverb" },
        { makeEffectTypeCode ("dly1"), "Delay" },      { makeEffectTypeCode ("room"), "Room" },
    };
    for (const auto& entry : folders)
        if (entry.code == code)
            return entry.folder;
    return "unknown";
}

//==============================================================================
EffectContainer::~EffectContainer()
{
    // The owner deletes the panel in popupClosed; a popup destroyed while showing does not call it.
    if (getParentComponent() != nullptr)
        getParentComponent()->removeChildComponent (this);
}

void EffectContainer::setup (juce::Component* editorWindow, MixerEngine* mixerEngine, VQWaveformManager* slotStore)
{
    editor = editorWindow;
    mixer = mixerEngine;
    slots = slotStore;

    auto* assets = assetsOf (editor);
    const auto image = [assets] (const char* name) { return assets != nullptr ? loadArchiveImage (*assets, name) : juce::Image(); };

    // The running effect shows the filter-on picture, a bypassed one the filter-off picture.
    bypassSwitch.setup (image ("TriggerSettings/t_btn_filter_off.png"), image ("TriggerSettings/t_btn_filter_on.png"), false, nullptr);
    addAndMakeVisible (bypassSwitch);

    closeButton.setImages (image ("Popups/p_btn_big_discardx_gold_default.png"), 11.0f, 11.0f,
                           image ("Popups/p_btn_big_discardx_gold_mousedown.png"));
    closeButton.onClick = [this] (VQButton*) { hide(); };
    addAndMakeVisible (closeButton);

    titleFont = assets != nullptr ? loadArchiveFontSized (*assets, "Fonts/RobotoCondensed-Regular.ttf", 13.0f, 0.01f)
                                  : juce::Font (13.0f).withExtraKerningFactor (0.01f);
}

void EffectContainer::configure (int location, juce::String effectName, int owner, int insert, ParamDelegate* asking,
                                 uint32_t generation)
{
    locationType = location;
    ownerIndex = owner;
    insertIndex = insert;
    buttons = asking;

    effectTitleName = std::move (effectName);
    slotTitleName = {};
    if (location == insertOnChannel && slots != nullptr)
        if (const auto* slot = slots->getSlot (owner))
            slotTitleName = slot->name;

    bypassSwitch.on = mixer != nullptr && mixer->isInsertBypassed ((InsertLocation) location, owner, insert);
    bypassSwitch.repaint();

    bypassSwitch.onChange = [this] (VQSwitchButton*, bool bypassed)
    {
        if (const ModelAtRest rest (editor, openedKit); rest && mixer != nullptr)
            mixer->setInsertBypassed ((InsertLocation) locationType, ownerIndex, insertIndex, bypassed);
        // The row under the popup shows the same state at once, without waiting for a refresh.
        if (buttons != nullptr)
            buttons->paramChanged (bypassed ? 1 : 0, insertIndex);
    };

    openedGeneration = generation;
    openedKit = kitStamp (editor);
}

void EffectContainer::paintBackground (juce::Graphics& g, float width, float height)
{
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, { 0.0f, 0.0f, width, height }, juce::RectanglePlacement::stretchToFit);

    // A slot's name can be any length and the art is drawn again at each open and each zoom:
    // only as much of the name as the fit reads is put in capitals and joined, which leaves the
    // fit's answer as it is for the whole title.
    const auto popupWidth = juce::roundToInt (width);
    const auto reach = effectPopupTitleReach (titleFont, popupWidth);
    const auto title = effectPopupTitle (effectTitleName, insertPlaceName (locationType, ownerIndex, slotTitleName.substring (0, reach)));
    const auto fit = fitEffectPopupTitle (title, titleFont, popupWidth);
    g.setColour (juce::Colour (0xffd4b679u));
    g.setFont (titleFont);
    g.drawText (fit.text, fit.box, juce::Justification::centred, false);
}

juce::String EffectContainer::getTitle() const
{
    return effectPopupTitle (effectTitleName, insertPlaceName (locationType, ownerIndex, slotTitleName));
}

//==============================================================================
bool EffectContainer::isProcessorLoading()
{
    auto* base = editorBaseOf (editor);
    return base != nullptr && base->isLoading();
}

bool EffectContainer::isEffectCurrent (const VQMixerEffect* candidate)
{
    if (mixer == nullptr || candidate == nullptr)
        return false;
    const juce::ScopedLock hold (mixer->getInsertLock());
    return mixer->getInsertGeneration() == openedGeneration
        && mixer->getInsertEffect ((InsertLocation) locationType, ownerIndex, insertIndex) == candidate;
}

juce::CriticalSection* EffectContainer::getEffectLock()
{
    return mixer != nullptr ? &mixer->getInsertLock() : nullptr;
}
