#include "editor/mixer/MixerView.h"

#include "base/HostCalls.h"
#include "dsp/DynamicAudioParameterFloat.h"
#include "dsp/EffectFactory.h"
#include "editor/window/EditorBase.h"
#include "editor/window/SamplerWidgetMaths.h"
#include "editor/strip/SlotCard.h"
#include "effect_editors/VQMixerEffectEditor.h"
#include "processor/VQWaveformManager.h"
#include "toolkit/AssetArchive.h"
#include "toolkit/VQFormatters.h"
#include "toolkit/VQTooltip.h"

namespace
{
// The strips' meters: 23 round segments drawn in the meter's own colours.
constexpr int meterSegments = 23;
constexpr float meterSegmentSize = 2.2f;
// Below this a meter counts as dark.
constexpr float litThreshold = -99.99f;
// The main meters' dB scale at 100 %: the height of its digits and its distance from the meters.
constexpr float meterScaleDigitHeight = 8.0f;
constexpr float meterScaleGap = 3.0f;

void setUpMeter (juce::Component& owner, VQMeters& meter)
{
    meter.setup (meterSegments, false, meterSegmentSize, {}, {}, {}, {});
    meter.levelDb = -100.0f;
    owner.addAndMakeVisible (meter);
}

juce::Font archiveFont (juce::Component* editor, const char* name, float height, float kerning)
{
    if (auto* assets = assetsOf (editor))
        return loadArchiveFontSized (*assets, name, height, kerning);
    return juce::Font (height).withExtraKerningFactor (kerning);
}
}

bool darkenMeter (VQMeters& meter)
{
    if (meter.levelDb <= litThreshold)
        return false;
    meter.setLevel (-100.0f);
    return true;
}

//==============================================================================
juce::Image MixerStrip::loadImage (const char* name) const
{
    auto* assets = assetsOf (editor);
    return assets != nullptr ? loadArchiveImage (*assets, name) : juce::Image();
}

void MixerStrip::buildStrip (InsertLocation where, int ownerIndex, MixerEngine* m, juce::Component* e, EffectDelegate* d,
                             DynamicAudioParameterFloat* level, VQSlider& slider, const char* handleName, int handleW,
                             int handleH, juce::Colour labelColour, juce::Point<float> labelOffset)
{
    location = where;
    owner = ownerIndex;
    mixer = m;
    editor = e;
    effectDelegate = d;
    levelParameter = level;

    slider.setup (0, this, loadImage (handleName), handleW, handleH, false, {}, 0.0f);
    auto caption = VQTextStyle (labelColour, 24.0f, archiveFont (editor, "Fonts/Fredoka-Medium.ttf", 24.0f, 0.06f))
                       .withPlacement (2)
                       .withOffset (labelOffset.x, labelOffset.y);
    slider.setBackgroundContent ({}, "LEVEL", caption);
    slider.setValue (getValue (0), false);
    addAndMakeVisible (slider);

    insertButtons.build (editor, this);
    addAndMakeVisible (insertButtons);
}

void MixerStrip::refresh()
{
    for (int i = 0; i < MixerEngine::numInsertsPerStrip; ++i)
    {
        insertButtons.setInsertType (i, mixer != nullptr ? (int) mixer->getInsertTypeCode (location, owner, i) : -1);
        const bool bypassed = mixer != nullptr && mixer->isInsertBypassed (location, owner, i);
        insertButtons.paramChanged (bypassed ? 1 : 0, i);
    }
}

void MixerStrip::parameterValueChanged (VQParameterComponent*, int index, float value)
{
    if (levelParameter == nullptr)
        return;
    hostcalls::setValue (*levelParameter, value);
    if (auto* base = editorBaseOf (editor))
        base->getTooltip()->setText (getParameterText (index));
}

void MixerStrip::parameterGestureBegan (VQParameterComponent* control, int index)
{
    if (levelParameter != nullptr)
        hostcalls::beginGesture (*levelParameter);
    if (auto* base = editorBaseOf (editor))
    {
        base->getTooltip()->showAt (control, 50, 20, 0, 0.0f, tooltipOffset, juce::Justification::centred);
        base->getTooltip()->setText (getParameterText (index));
    }
}

void MixerStrip::parameterGestureEnded (VQParameterComponent*, int)
{
    if (levelParameter != nullptr)
        hostcalls::endGesture (*levelParameter);
    if (auto* base = editorBaseOf (editor))
        base->getTooltip()->hide();
}

juce::String MixerStrip::getParameterText (int)
{
    if (levelParameter == nullptr)
        return {};
    const auto db = levelParameter->getNormalisableRange().convertFrom0to1 (juce::jlimit (0.0f, 1.0f, levelParameter->getValue()));
    // The bottom of the fader (-96 dB) is silence.
    return formatDecibels (db, -95.9999f);
}

juce::String MixerStrip::getParameterName (int)
{
    return "Level";
}

float MixerStrip::getDefaultValue (int)
{
    return levelParameter != nullptr ? levelParameter->getDefaultValue() : 0.0f;
}

float MixerStrip::getValue (int)
{
    return levelParameter != nullptr ? levelParameter->getValue() : 0.0f;
}

void MixerStrip::openEffectEditor (int insert, int, int, int, EffectContainer::ParamDelegate* buttons)
{
    insertrow::openEditor (mixer, effectDelegate, location, owner, insert, buttons);
}

void MixerStrip::setInsertBypassed (int insert, bool bypassed, uint32_t kit)
{
    insertrow::setBypassed (editor, kit, mixer, location, owner, insert, bypassed);
}

void MixerStrip::setInsertEffect (int insert, EffectTypeCode code, uint32_t kit)
{
    if (mixer == nullptr)
        return;
    insertrow::setEffect (editor, kit, mixer, location, owner, insert, code);
    refresh();
}

//==============================================================================
void MixerBus::build (int busIndexToShow, MixerEngine* m, juce::Component* e, EffectDelegate* d)
{
    editor = e;
    backgroundImage = loadImage ("Mainview/m_bg_bus.png");
    labelImage = loadImage (busIndexToShow == 0 ? "Mainview/m_lbl_bus1.png" : "Mainview/m_lbl_bus2.png");
    busIndex = busIndexToShow;

    setUpMeter (*this, meterLeft);
    setUpMeter (*this, meterRight);

    tooltipOffset = { 0.0f, 10.0f };
    levelSlider.rangeParameter = m != nullptr ? m->getBusLevelParameter (busIndex) : nullptr;
    buildStrip (insertOnBus, busIndex, m, e, d, m != nullptr ? m->getBusLevelParameter (busIndex) : nullptr, levelSlider,
                "Mainview/m_btn_bus-slider.png", 62, 62, juce::Colour (0xff0f2c25u), { 4.0f, -40.0f });
    refresh();
}

void MixerBus::updateMeters (float leftPeak, float rightPeak)
{
    meterLeft.showPeak (leftPeak);
    meterRight.showPeak (rightPeak);
}

void MixerBus::resetMeters()
{
    darkenMeter (meterLeft);
    darkenMeter (meterRight);
}

void MixerBus::resized()
{
    const int w = getWidth();
    insertButtons.setBounds (1, 27, 88, 48);
    levelSlider.setBounds (10, 68, 60, 176);
    meterLeft.setBounds (w - 15, 130, 3, 83);
    meterRight.setBounds (w - 11, 130, 3, 83);
}

void MixerBus::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    // bounds carries the strip's size, origin its place in the layer.
    const auto x0 = origin.x, y0 = origin.y;
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, bounds.withPosition (origin), juce::RectanglePlacement::stretchToFit);
    if (labelImage.isValid())
        g.drawImage (labelImage, { x0 + 16.0f, y0 + 12.0f, busIndex == 0 ? 66.0f : 70.0f, 20.0f },
                     juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
void MainBus::build (MixerEngine* m, juce::Component* e, EffectDelegate* d)
{
    editor = e;
    backgroundImage = loadImage ("Mainview/m_bg_output.png");
    labelImage = loadImage ("Mainview/m_lbl_output.png");

    setUpMeter (*this, meterLeft);
    setUpMeter (*this, meterRight);

    valueFont = archiveFont (editor, "Fonts/Inter-Medium.ttf", 12.0f, 0.03f);
    levelSlider.font = valueFont;
    levelSlider.hostParameter = m != nullptr ? m->getMainLevelParameter() : nullptr;
    tooltipOffset = { 0.0f, 4.0f };
    buildStrip (insertOnMain, 0, m, e, d, m != nullptr ? m->getMainLevelParameter() : nullptr, levelSlider,
                "Mainview/m_btn_output-slider.png", 82, 85, juce::Colour (0xff483716u), { 4.0f, -49.0f });

    resetButton.setImages (loadImage ("Mainview/m_btn_reset_default.png"), 30.0f, 12.0f,
                           loadImage ("Mainview/m_btn_reset_mousedown.png"));
    resetButton.onClick = [this] (VQButton*) { clearClipHold(); };
    addAndMakeVisible (resetButton);

    refresh();
}

void MainBus::refresh()
{
    MixerStrip::refresh();
    clearClipHold();
}

void MainBus::clearClipHold()
{
    // Meters at rest are not repainted by the tick, so a cleared hold redraws here.
    for (auto* meter : { &meterLeft, &meterRight })
        if (meter->clipHold != 0.0f)
        {
            meter->clipHold = 0.0f;
            meter->repaint();
        }
}

void MainBus::updateMeters (float leftPeak, float rightPeak)
{
    meterLeft.showPeak (leftPeak);
    meterRight.showPeak (rightPeak);
}

void MainBus::resized()
{
    const int w = getWidth();
    insertButtons.setBounds (1, 27, 88, 48);
    // The fader reaches 6 px below the strip.
    levelSlider.setBounds (18, 230, 60, 268);
    resetButton.setBounds (56, 218, 30, 12);
    meterLeft.setBounds ((int) ((float) w * 0.5f - 15.0f), 85, 16, 125);
    meterRight.setBounds ((int) ((float) w * 0.5f + 6.0f), 85, 16, 125);
}

void MainBus::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    const auto x0 = origin.x, y0 = origin.y;
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, bounds.withPosition (origin), juce::RectanglePlacement::stretchToFit);
    if (labelImage.isValid())
        g.drawImage (labelImage, { x0 + 16.0f, y0 + 12.0f, 106.0f, 20.0f }, juce::RectanglePlacement::stretchToFit);

    // The dB scale beside the meters, one mark every 6 dB, each where the meters light its level.
    // Its digits stand meterScaleDigitHeight tall, centred on that height, in the gold of the
    // readouts: the art's small dark gold could not be read on the dark strip. The marks end
    // meterScaleGap short of the left meter and reach left towards the strip's edge as far as
    // their texts need.
    const auto marks = samplerwidgets::masterMeterScale ((float) meterLeft.getHeight());
    const auto right = 2.0f * ((float) meterLeft.getX() - meterScaleGap);
    auto font = samplerwidgets::fontWithDigitHeight (valueFont, 2.0f * meterScaleDigitHeight);
    for (const auto& mark : marks)
        font = samplerwidgets::fontFittingBox (font, { mark.text }, { 0.0f, 0.0f, right - 4.0f, font.getHeight() });
    const auto ink = samplerwidgets::digitInk (font);
    g.setColour (juce::Colour (0xffd4b679u));
    for (const auto& mark : marks)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, mark.text, 0.0f, 0.0f);
        const auto advance = glyphs.getBoundingBox (0, -1, true).getRight();
        const auto centre = y0 + 2.0f * ((float) meterLeft.getY() + mark.y);
        glyphs.moveRangeOfGlyphs (0, -1, x0 + right - advance, centre - ink.getCentreY());
        glyphs.draw (g);
    }
}

//==============================================================================
MixerView::MixerView() = default;

MixerView::~MixerView()
{
    slotCards.clear();
    // The panel goes before the popup it sits in and before the effect it edits.
    if (openEditor != nullptr)
    {
        effectContainer.removeChildComponent (openEditor.get());
        openEditor.reset();
    }
    effectContainer.popupDelegate = nullptr;
    effectContainer.hide();
}

void MixerView::setModel (MixerEngine* mixerEngine, VQWaveformManager* slotStore, juce::Component* editorWindow)
{
    mixer = mixerEngine;
    slots = slotStore;
    editor = editorWindow;
    multiOutputSeen = mixer != nullptr && mixer->isMultiOutput();

    const int count = slots != nullptr ? slots->getNumSlots() : 0;
    slotCards.reserve ((size_t) count);
    // Untitled: a load may be renaming the slots on its own thread. The editor's first refresh,
    // made once no load runs, names the cards.
    for (int i = 0; i < count; ++i)
        slotCards.push_back (std::make_unique<SlotCard> (i, slots, mixer, juce::String(), editor, this));

    bus1.build (0, mixer, editor, this);
    addAndMakeVisible (bus1);
    bus2.build (1, mixer, editor, this);
    addAndMakeVisible (bus2);
    mainBus.build (mixer, editor, this);
    addAndMakeVisible (mainBus);

    effectContainer.attach (editor, {}, this, juce::Colour (0xa0000000u), juce::Colour (0xff202020u));
    effectContainer.setup (editor, mixer, slots);
    if (auto* assets = assetsOf (editor))
        effectContainer.backgroundImage = loadArchiveImage (*assets, "Popups/p_bg.png");
}

SlotCard* MixerView::getSlotCard (int slot) const
{
    return juce::isPositiveAndBelow (slot, (int) slotCards.size()) ? slotCards[(size_t) slot].get() : nullptr;
}

void MixerView::updateMeters (const MixerEngine::MeterReadings& peaks)
{
    if (effectContainer.isShown())
    {
        // Under the dimmed window the slot meters would flicker behind the popup: keep them dark.
        for (auto& card : slotCards)
        {
            darkenMeter (card->meterLeft);
            darkenMeter (card->meterRight);
        }
    }
    else
    {
        for (size_t i = 0; i < slotCards.size() && i < peaks.channels.size(); ++i)
            slotCards[i]->setMeterLevels (peaks.channels[i][0], peaks.channels[i][1]);
    }

    bus1.updateMeters (peaks.buses[0][0], peaks.buses[0][1]);
    bus2.updateMeters (peaks.buses[1][0], peaks.buses[1][1]);
    mainBus.updateMeters (peaks.main[0], peaks.main[1]);

    // A card's output choice depends on whether the host enabled the further outputs.
    if (mixer != nullptr && mixer->isMultiOutput() != multiOutputSeen)
    {
        multiOutputSeen = mixer->isMultiOutput();
        for (auto& card : slotCards)
            card->update();
    }
    metersReset = false;
}

void MixerView::resetMeters()
{
    if (metersReset)
        return;
    for (auto& card : slotCards)
    {
        darkenMeter (card->meterLeft);
        darkenMeter (card->meterRight);
    }
    bus1.resetMeters();
    bus2.resetMeters();
    darkenMeter (mainBus.meterLeft);
    darkenMeter (mainBus.meterRight);
    repaint();
    metersReset = true;
}

void MixerView::refresh()
{
    closeEffectEditor();
    for (int i = 0; i < (int) slotCards.size(); ++i)
    {
        const auto* record = slots != nullptr ? slots->getSlot (i) : nullptr;
        slotCards[(size_t) i]->setTitle (record != nullptr ? record->name : juce::String());
        slotCards[(size_t) i]->update();
    }
    bus1.refresh();
    bus2.refresh();
    mainBus.refresh();
}

void MixerView::closeEffectEditor()
{
    if (openEditor != nullptr)
        effectContainer.hide();
}

void MixerView::showEffectEditor (VQMixerEffectEditor* panel, int locationType, int ownerIndex, int insertIndex,
                                  EffectContainer::ParamDelegate* buttons, uint32_t insertGeneration)
{
    if (panel == nullptr)
        return;
    auto* base = editorBaseOf (editor);
    // A state load on the host's thread may have freed the effect by now: only what the panel
    // took from it while it was built is read here.
    const auto code = panel->getEffectType();
    {
        // The popup's title names the slot, which a load renames: the panel opens only at rest on
        // the kit shown, and one asked for while a load runs goes (its effect goes with the load).
        const ModelAtRest rest (editor, gestureKit (editor));
        if (! rest)
        {
            std::unique_ptr<VQMixerEffectEditor> refused (panel);
            return;
        }
        // A second panel never stacks on the first: the popup is modal, but code may still ask.
        closeEffectEditor();
        openEditor.reset (panel);
        effectContainer.configure (locationType, VQEffectTypeName (code), ownerIndex, insertIndex, buttons, insertGeneration);
    }

    panel->valueTooltip = base != nullptr ? base->getTooltip() : nullptr;
    panel->assets = base != nullptr ? base->getAssets() : nullptr;
    panel->assetFolder = "FX/" + effectAssetFolder (code);
    panel->panelHost = &effectContainer;

    const auto size = panel->getEditorSize();
    const auto window = editor != nullptr ? juce::Point<int> (editor->getWidth(), editor->getHeight()) : juce::Point<int>();
    const auto geometry = effectPopupGeometry (size, window);
    effectContainer.setBounds (geometry.popup);

    panel->buildEditor();
    panel->setBounds (geometry.panel);
    effectContainer.getBypassSwitch().setBounds (geometry.bypassSwitch);
    effectContainer.getCloseButton().setBounds (geometry.closeButton);

    effectContainer.addAndMakeVisible (*panel);
    effectContainer.show();
}

void MixerView::popupClosed (VQPopupView*)
{
    if (openEditor == nullptr)
        return;
    effectContainer.removeChildComponent (openEditor.get());
    openEditor.reset();
}

void MixerView::resized()
{
    bus1.setBounds (0, 0, 90, 243);
    bus2.setBounds (0, 249, 90, 243);
    mainBus.setBounds (96, 0, 90, 492);
    // An open popup keeps the place it was given when it opened.
    if (! effectContainer.isShown())
        effectContainer.setBounds (10, 10, 600, 600);
}
