/*
 * Shows and edits the settings of one selected trigger in a panel, together with a small
 * two-handle velocity range strip. `RangeSettingsView` builds its knobs, sliders, switches,
 * envelope views and slot list once in `build`; `selectTrigger` then points it at a
 * `TriggerRecord`, and `refreshControls` copies that record into the controls through `readBack`.
 * Edits flow back through `writeSetting`, `writeSwitch`, the envelope handlers and
 * `velocityRangeChanged`, each of which first checks `ModelAtRest` against `shownKit` and then
 * tells the delegate. `tick` is called repeatedly from outside to feed the meters and envelope
 * playheads. Static art and captions are drawn into a cached background layer, which `resized` and
 * `applyEnablement` re-render.
 */
#include "editor/triggers/RangeSettingsView.h"

#include "editor/window/EditorBase.h"
#include "editor/window/EditorShared.h"
#include "editor/triggers/TriggerSettingsMaths.h"
#include "processor/VQSampler.h"
#include "processor/VQWaveformManager.h"
#include "toolkit/AssetArchive.h"
#include "toolkit/VQFormatters.h"
#include "toolkit/VQTooltip.h"

#include <algorithm>
#include <cmath>

namespace maths = triggermaths;

namespace
{
// Accent colour shared by the panel outline, the divider lines, the velocity range marks and
// several caption styles.
const juce::Colour gold (0xffd4b679u);

// Returns null when the component has no editor base, so every caller checks the tooltip before
// using it.
VQTooltip* tooltipOf (juce::Component* editor)
{
    auto* base = editorBaseOf (editor);
    return base != nullptr ? base->getTooltip() : nullptr;
}
}

//==============================================================================
void VelocityRangeComponent::setup (AssetArchive* archive, Delegate* d)
{
    // Both pointers are stored without ownership; the delegate may be null, and each notification
    // below checks for that.
    assets = archive;
    delegate = d;
}

// A press picks which handle the drag will move and opens the delegate's tooltip before any value
// changes.
void VelocityRangeComponent::mouseDown (const juce::MouseEvent& e)
{
    // Span is the usable width between the two insets, so a handle value of 0 to 1 maps across it.
    const float span = (float) getWidth() - 2.0f * inset;
    const float x = e.position.x;
    // Picks the handle whose position (span times its value) is nearer to the press; ties go to
    // the high handle (2). With span 90, low 0.2 (18) and high 0.8 (72), a press at x 30 is 12
    // from low and 42 from high, so it chooses 1, the low handle.
    dragHandle = std::abs (x - span * high) > std::abs (x - span * low) ? 1 : 2;
    if (delegate != nullptr)
        delegate->velocityRangePressed (this);
    lastMousePosition = e.position;
    repaint();
}

// Drags move only the handle chosen on press, by the horizontal mouse motion since the last event,
// as a fraction of the span.
void VelocityRangeComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (dragHandle == 0)
        return;
    // The span is floored at 1 so that a zero-width component cannot divide by zero.
    const float span = juce::jmax (1.0f, (float) getWidth() - 2.0f * inset);
    // Moving right makes d negative, and the value rises because d is subtracted below. With a
    // span of 90, a 9 px drag right gives d = -0.1, so low 0.2 becomes 0.3.
    float d = (lastMousePosition.x - e.position.x) / span;
    // Holding Alt scales the step to a tenth for fine adjustment.
    if (e.mods.isAltDown())
        d *= 0.1f;
    // The position is stored per event so each step is relative to the previous one, not to the
    // press point.
    lastMousePosition = e.position;

    // Low is clamped to [0, high - 0.007] and high to [low + 0.007, 1], so the handles never cross
    // and always keep at least 0.007 between them.
    if (dragHandle == 1)
        low = juce::jmax (0.0f, juce::jmin (low - d, high - 0.007f));
    else
        high = juce::jmin (1.0f, juce::jmax (high - d, low + 0.007f));

    if (delegate != nullptr)
        delegate->velocityRangeChanged (this);
    repaint();
}

// Release closes the tooltip and clears the handle, so later drag events without a press do
// nothing.
void VelocityRangeComponent::mouseUp (const juce::MouseEvent&)
{
    if (delegate != nullptr)
        delegate->velocityRangeReleased();
    dragHandle = 0;
    repaint();
}

// A double-click resets to the full range 0 to 1 and reports it like an ordinary drag.
void VelocityRangeComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    low = 0.0f;
    high = 1.0f;
    if (delegate != nullptr)
        delegate->velocityRangeChanged (this);
    repaint();
}

void VelocityRangeComponent::paint (juce::Graphics& g)
{
    const float span = (float) getWidth() - 2.0f * inset;
    // Integer division puts the line on a whole pixel row; a height of 25 gives 12.
    const float cy = (float) (getHeight() / 2);
    // A black baseline spans the full inset width; gold ticks 10 px tall mark each handle, and a
    // gold segment joins them over the selected range.
    g.setColour (juce::Colours::black);
    g.drawLine (inset, cy, (float) getWidth() - inset, cy);
    g.setColour (gold);
    const float xl = inset + span * low, xh = inset + span * high;
    g.drawLine (xl, cy - 5.0f, xl, cy + 5.0f);
    g.drawLine (xh, cy - 5.0f, xh, cy + 5.0f);
    g.drawLine (xl, cy, xh, cy);
}

//==============================================================================
RangeSettingsView::RangeSettingsView()
{
    // `defaults` is a trigger record holding default settings; `getDefaultValue` reads it through
    // `readBack`.
    defaults.setDefaults (0, 0, 0);
}

RangeSettingsView::~RangeSettingsView()
{
    // Clears the cached background layer before the members it may still reference are destroyed.
    background.clear();
}

// Loads a font from the asset archive. Without an archive, it falls back to the default typeface
// at the same height and kerning.
juce::Font RangeSettingsView::fontOf (const char* name, float height, float kerning)
{
    auto* assets = assetsOf (editor);
    if (assets == nullptr)
        return juce::Font (height).withExtraKerningFactor (kerning);
    return loadArchiveFontSized (*assets, name, height, kerning);
}

// One-time setup: stores the collaborators, builds styles and images, configures every control,
// adds them as children, binds the switches and finally fills everything from the current trigger.
void RangeSettingsView::build (Delegate* d, VQWaveformManager* slots, MixerEngine* mixerEngine, EffectDelegate* effects,
                               SlotCard::ManagerDelegate* slotManager, juce::Component* editorComponent)
{
    // The defaults are reset here as well as in the constructor, so the envelope defaults below
    // read fresh values.
    defaults.setDefaults (0, 0, 0);
    background.fillColour = juce::Colour (0x00000000u);
    // The background layer calls back into `paintBackground` on this view whenever it is rendered.
    background.layerDelegate = this;
    delegate = d;
    waveformManager = slots;
    mixer = mixerEngine;
    effectDelegate = effects;
    slotCardManager = slotManager;
    editor = editorComponent;

    auto* assets = assetsOf (editor);
    // Missing assets yield empty images instead of failing, so the panel still builds without an
    // archive.
    const auto image = [assets] (const char* name) { return assets != nullptr ? loadArchiveImage (*assets, name) : juce::Image(); };

    const auto fredoka = fontOf ("Fonts/Fredoka-Medium.ttf", 24.0f, 0.06f);
    const auto roboto = [this] (float h, float k) { return fontOf ("Fonts/RobotoCondensed-Regular.ttf", h, k); };
    const VQTextStyle styleA = VQTextStyle (juce::Colour (0xffdbd8c2u), 24.0f, fredoka).withPlacement (2);
    const VQTextStyle styleAWhite = VQTextStyle (juce::Colours::white, 24.0f, fredoka).withPlacement (2);
    const VQTextStyle styleAGold = VQTextStyle (gold, 24.0f, fredoka).withPlacement (2);
    const VQTextStyle styleB = VQTextStyle (juce::Colour (0xffeaeaeau), 22.0f, roboto (22.0f, 0.04f)).withPlacement (1);
    const VQTextStyle styleBGold = VQTextStyle (gold, 22.0f, roboto (22.0f, 0.04f)).withPlacement (1);
    const VQTextStyle styleC = VQTextStyle (gold, 21.0f, roboto (21.0f, 0.02f)).withPlacement (1);
    // Styles B and C sit 2 layer pixels lower than their placement puts them.
    const auto offsetBC = [] (const VQTextStyle& s, float x, float y) { return s.withOffset (x, 2.0f + y); };

    closeButton.setImages (image ("Popups/p_btn_big_discardx_gold_default.png"), 11.0f, 11.0f);
    closeButton.setActiveImage (image ("Popups/p_btn_big_discardx_gold_mousedown.png"));
    // The close button asks the editor base to hide this panel; it does nothing when there is no
    // editor base.
    closeButton.onClick = [this] (VQButton*)
    {
        if (auto* base = editorBaseOf (editor))
            base->showTriggerSettings (false, this);
    };

    noteLabel.setFont (fontOf ("Fonts/Inter-Medium.ttf", 13.5f, 0.02f));
    noteLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    noteLabel.setJustificationType (juce::Justification::centred);
    // The note label ignores mouse clicks, so they reach whatever lies beneath it.
    noteLabel.setInterceptsMouseClicks (false, false);

    const auto onImage = image ("Slot_Edit_View/se_btn_on_default.png");
    const auto offImage = image ("Slot_Edit_View/se_btn_off_default.png");
    const auto disabledImage = image ("TriggerSettings/t_btn_onoff_disabled.png");

    pitchKnob.setup (pitchIndex, image ("TriggerSettings/t_btn_big_knob.png"), this);
    pitchKnob.setFont (fontOf ("Fonts/Inter-Medium.ttf", 20.0f, 0.01f));
    pitchKnob.setBackgroundContent ({}, "PITCH", styleAWhite);

    const auto downArrow = image ("TriggerSettings/t_btn_slider_down-arrow.png");
    const auto upArrow = image ("TriggerSettings/t_btn_slider_up-arrow.png");
    fineSlider.setup (fineTune, this, downArrow, 11, 9, true, {}, 0.0f);
    fineSlider.centreMark = true;
    fineSlider.setBackgroundContent ({}, "FINETUNE", offsetBC (styleC.withPlacement (2), 0.0f, -2.0f));

    const auto timeFont = fontOf ("Fonts/Inter-Medium.ttf", 10.0f, 0.02f);
    const auto knobImage = image ("TriggerSettings/t_btn_smallknob.png");
    // Gives the three knobs consecutive parameter indices starting at `firstIndex`, in the order
    // attack, hold, decay. The index enum must keep each envelope's three time indices adjacent
    // and in that order.
    const auto setupTimeKnobs = [&] (std::array<TriggerSettingsTimeKnob*, 3> knobs, int firstIndex)
    {
        const char* labels[] = { "ATTACK", "HOLD", "DECAY" };
        for (int i = 0; i < 3; ++i)
        {
            knobs[(size_t) i]->setup (firstIndex + i, knobImage, this);
            knobs[(size_t) i]->setFont (timeFont);
            knobs[(size_t) i]->setBackgroundContent ({}, labels[i], styleA.withPlacement (1).withOffset (-84.0f, -12.0f));
        }
    };
    // Each envelope switch shares the on and off art and gets its own image for the disabled
    // state, which `applyEnablement` uses for the filter envelope switch.
    const auto setupEnvelopeSwitch = [&] (EnvelopeSwitch& s)
    {
        s.setup (onImage, offImage, false, nullptr);
        s.setDisabledImage (disabledImage);
        s.setBackgroundContent ({}, "ENVELOPE", styleA.withPlacement (1));
    };

    setupEnvelopeSwitch (pitchEnvelopeSwitch);
    setupTimeKnobs ({ &pitchAttackKnob, &pitchHoldKnob, &pitchDecayKnob }, pitchAttack);

    reverseSwitch.setup (onImage, offImage, false, nullptr);
    reverseSwitch.setBackgroundContent ({}, "REVERSE", offsetBC (styleB, 0.0f, 1.0f));

    gainKnob.setup (gainIndex, image ("TriggerSettings/t_btn_big_knob.png"), this);
    gainKnob.clearSmallFace();
    gainKnob.setBackgroundContent ({}, "GAIN", styleAWhite);
    setupEnvelopeSwitch (gainEnvelopeSwitch);
    setupTimeKnobs ({ &gainAttackKnob, &gainHoldKnob, &gainDecayKnob }, gainAttack);

    velocitySwitch.setup (onImage, offImage, false, nullptr);
    velocitySwitch.setBackgroundContent ({}, "VELOCITY", offsetBC (styleBGold, -2.0f, 0.0f));
    velocityCurveSlider.setup (velocityCurve, this, upArrow, 11, 9, true, {}, 0.0f);
    velocityCurveSlider.setBackgroundContent ({}, "CURVE", offsetBC (styleC, 0.0f, 3.0f));

    filterSwitch.setup (image ("TriggerSettings/t_btn_filter_on.png"), image ("TriggerSettings/t_btn_filter_off.png"), false, nullptr);
    cutoffKnob.setup (cutoff, image ("TriggerSettings/t_btn_big_knob.png"), this);
    cutoffKnob.clearSmallFace();
    cutoffKnob.setBackgroundContent ({}, "FREQUENCY", styleAWhite);
    qSlider.setup (filterQ, this, downArrow, 11, 9, true, {}, 0.0f);
    qSlider.setBackgroundContent ({}, "Q FACTOR", offsetBC (styleC.withPlacement (2), 0.0f, -2.0f));
    setupEnvelopeSwitch (filterEnvelopeSwitch);
    setupTimeKnobs ({ &filterAttackKnob, &filterHoldKnob, &filterDecayKnob }, filterAttack);

    lookupCurveSlider.setup (lookupCurve, this, upArrow, 11, 9, true, {}, 0.0f);
    lookupCurveSlider.setBackgroundContent ({}, "SAMPLE LOOKUP CURVE", offsetBC (styleC.withPlacement (2), 0.0f, -2.0f));
    velocityRange.setup (assets, this);
    velocityRange.setBackgroundContent ({}, "RANGE", offsetBC (styleC.withPlacement (2), 0.0f, -4.0f));

    const auto handle = image ("TriggerSettings/t_slider_handle.png");
    // Slider, caption and index are matched by array position; `humanizeIndices` must stay in the
    // same order as this table.
    const std::pair<RandomSlider*, const char*> humanize[] = {
        { &humanizeGainSlider, "GAIN" }, { &humanizePitchSlider, "PITCH" },
        { &humanizeFilterSlider, "FILTER" }, { &humanizeTimeSlider, "TIME" }
    };
    const int humanizeIndices[] = { humanizeGain, humanizePitch, humanizeFilter, humanizeTime };
    for (size_t i = 0; i < 4; ++i)
    {
        humanize[i].first->setup (humanizeIndices[i], this, handle, 10, 24, true, {}, 0.0f);
        humanize[i].first->setBackgroundContent ({}, humanize[i].second, styleA);
    }
    scaleKnob.setup (humanizeScale, image ("TriggerSettings/t_btn_overall_knob.png"), this);
    scaleKnob.setBackgroundContent ({}, "SCALE", styleAGold.withOffset (0.0f, -2.0f));

    dropdownArrowImage = image ("TriggerSettings/t_btn_sample_dropdown_arrow.png");
    slotButton.setImages (juce::Image (juce::Image::ARGB, 5, 5, true), 5.0f, 5.0f);
    VQLabelStyle label (juce::Colours::white, juce::Colours::white.withAlpha ((juce::uint8) 0x80),
                        fontOf ("Fonts/Inter-Medium.ttf", 14.0f, 0.02f),
                        juce::Justification::centredRight, { -20.0f, 0.0f }, 0.25f, { -3.0f, 0.0f });
    label.showImage = true;
    label.imageAlignment = 1;
    slotButton.setLabelStyle (label);
    slotButton.icon = &dropdownArrowImage;
    slotButton.iconWidth = 9;
    slotButton.iconHeight = 7;

    rowFont = fontOf ("Fonts/Inter-Medium.ttf", 14.0f, 0.0f);
    auto listStyle = GenericList::defaultStyle();
    listStyle.opener = &slotButton;
    slotList.applyStyle (listStyle, editor, this);
    // How a load that closes it names it to the user.
    slotList.setName ("the slot list");
    slotList.cornerWidth = 0.0f;
    slotList.cornerHeight = 15.0f;

    // Adds every control in one pass. Adding order sets stacking, so the slot button added last
    // sits on top; the mini card is added later, in `selectTrigger`.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &noteLabel, &gainEnvelopeView, &pitchEnvelopeView, &filterEnvelopeView, &closeButton, &pitchKnob, &fineSlider,
             &pitchEnvelopeSwitch, &pitchAttackKnob, &pitchHoldKnob, &pitchDecayKnob, &reverseSwitch, &gainKnob,
             &gainEnvelopeSwitch, &gainAttackKnob, &gainHoldKnob, &gainDecayKnob, &velocitySwitch, &velocityCurveSlider,
             &filterSwitch, &cutoffKnob, &qSlider, &filterEnvelopeSwitch, &filterAttackKnob, &filterHoldKnob,
             &filterDecayKnob, &lookupCurveSlider, &velocityRange, &humanizeGainSlider, &humanizePitchSlider,
             &humanizeFilterSlider, &humanizeTimeSlider, &scaleKnob, &slotButton })
        addAndMakeVisible (c);

    // Each envelope view draws from a playhead vector owned by this view; `tick` refills those
    // vectors.
    gainEnvelopeView.setup (assets, this, false, false, false, true, &gainPlayheads);
    pitchEnvelopeView.setup (assets, this, true, true, false, true, &pitchPlayheads);
    filterEnvelopeView.setup (assets, this, false, true, true, false, &filterPlayheads);
    // The gain envelope's start, hold and end levels are fixed at 0, 1 and 0; only its two curves
    // come from the defaults record.
    gainEnvelopeView.startDefault = 0.0f;
    gainEnvelopeView.holdDefault = 1.0f;
    gainEnvelopeView.endDefault = 0.0f;
    gainEnvelopeView.attackCurveDefault = defaults.gainAttackCurve;
    gainEnvelopeView.decayCurveDefault = defaults.gainDecayCurve;
    // Pitch levels default to the midpoint 0.5 with flat curves (1.0), matching the 0.5 hold
    // passed in `refreshControls`.
    pitchEnvelopeView.startDefault = pitchEnvelopeView.holdDefault = pitchEnvelopeView.endDefault = 0.5f;
    pitchEnvelopeView.attackCurveDefault = pitchEnvelopeView.decayCurveDefault = 1.0f;
    // Filter defaults are stored in hertz and converted to the 0 to 1 control scale by
    // `cutoffValue`.
    filterEnvelopeView.startDefault = maths::cutoffValue (defaults.filterStart);
    filterEnvelopeView.holdDefault = maths::cutoffValue (defaults.filterCutoff);
    filterEnvelopeView.endDefault = maths::cutoffValue (defaults.filterEnd);
    filterEnvelopeView.attackCurveDefault = filterEnvelopeView.decayCurveDefault = 1.0f;

    // Each switch writes its flag and then what that flag enables.
    const auto bindSwitch = [this] (VQSwitchButton& s, int32_t TriggerRecord::*field)
    {
        // Each switch captures a pointer to its own int32 field in `TriggerRecord`, so one
        // `writeSwitch` serves all six.
        s.onChange = [this, field] (VQSwitchButton*, bool on) { writeSwitch (field, on); };
    };
    bindSwitch (reverseSwitch, &TriggerRecord::reverse);
    bindSwitch (velocitySwitch, &TriggerRecord::velocityToGain);
    bindSwitch (gainEnvelopeSwitch, &TriggerRecord::gainEnvelopeOn);
    bindSwitch (pitchEnvelopeSwitch, &TriggerRecord::pitchEnvelopeOn);
    bindSwitch (filterSwitch, &TriggerRecord::filterOn);
    bindSwitch (filterEnvelopeSwitch, &TriggerRecord::filterEnvelopeOn);

    // Fills the controls from `trigger`; this does nothing until `selectTrigger` has set one.
    refreshControls();
}

void RangeSettingsView::writeSwitch (int32_t TriggerRecord::*field, bool on)
{
    // The panel's edits wait for no load: one replaces the trigger list, and its end closes the panel.
    const ModelAtRest rest (editor, shownKit);
    // When the model is not at rest on the kit that was shown, the edit is dropped before anything
    // is stored or reported.
    if (! rest)
        return;
    // The flag is stored as 1 or 0. Enablement and the delegate update run even when no trigger is
    // set.
    if (trigger != nullptr)
        TriggerRecord::storeField (trigger->*field, (int32_t) (on ? 1 : 0));
    applyEnablement();
    if (delegate != nullptr)
        delegate->triggerSettingsChanged();
}

// Derives each section's active state from the five switch states, then greys out envelopes and
// time knobs and hides controls whose feature is off.
void RangeSettingsView::applyEnablement()
{
    // The switches' current `on` fields are the input, so `refreshControls` must set them before
    // it calls this.
    const auto e = maths::enablement (gainEnvelopeSwitch.on, pitchEnvelopeSwitch.on, filterEnvelopeSwitch.on, filterSwitch.on,
                                   velocitySwitch.on);
    gainEnvelopeView.setActive (e.gainEnvelope);
    for (auto* k : { &gainAttackKnob, &gainHoldKnob, &gainDecayKnob })
        k->setActive (e.gainEnvelope);
    pitchEnvelopeView.setActive (e.pitchEnvelope);
    for (auto* k : { &pitchAttackKnob, &pitchHoldKnob, &pitchDecayKnob })
        k->setActive (e.pitchEnvelope);
    filterEnvelopeView.setActive (e.filterEnvelope);
    for (auto* k : { &filterAttackKnob, &filterHoldKnob, &filterDecayKnob })
        k->setActive (e.filterEnvelope);
    // The filter envelope switch itself can be disabled, for example depending on the filter
    // switch, as `enablement` decides.
    filterEnvelopeSwitch.setEnabled (e.filterEnvelopeSwitch);

    // A hidden control's ring, track and caption live in the cached background: redraw it, or
    // the art of the hidden controls stays behind without them.
    bool shownChanged = false;
    // Records whether any visibility actually changed, so the background is re-rendered only when
    // needed.
    const auto show = [&shownChanged] (juce::Component& c, bool visible)
    {
        shownChanged = shownChanged || c.isVisible() != visible;
        c.setVisible (visible);
    };
    show (cutoffKnob, e.filterControls);
    show (qSlider, e.filterControls);
    show (humanizeFilterSlider, e.filterControls);
    show (velocityCurveSlider, e.velocityCurve);
    // Before the first layout the width is 0; `resized` renders the background then, so it is
    // skipped here.
    if (shownChanged && getWidth() > 0)
    {
        background.render (*this, (float) getWidth(), (float) getHeight());
        repaint();
    }
}

//==============================================================================
void RangeSettingsView::selectTrigger (TriggerRecord* t, int slot)
{
    // A trigger is shown only at rest, on the kit the keys show; closing the panel reads nothing
    // and works under a load.
    const auto kit = kitStamp (editor);
    // The kit stamp is taken now and compared against the model; a non-null trigger is stored with
    // the kit it was shown on.
    const ModelAtRest rest (editor, kit);
    if (t != nullptr && ! rest)
        return;
    if (t != nullptr)
        shownKit = kit;
    // The slot record is looked up only at rest and for a valid slot index; otherwise it stays
    // null and the slot counts as unassigned.
    const auto* record = (rest && waveformManager != nullptr && slot >= 0) ? waveformManager->getSlot (slot) : nullptr;
    // A slot with a record but no samples is also treated as unassigned.
    slotUnassigned = slot < 0 || record == nullptr || ! record->hasSamples();

    // The current card is parked in `spareCards` under its own slot instead of being deleted, so
    // returning to that slot reuses it. Parking overwrites any card already stored for that slot.
    if (miniCard != nullptr)
    {
        removeChildComponent (miniCard.get());
        const int cardSlot = miniCard->getSlot();
        spareCards[cardSlot] = std::move (miniCard);
    }

    // Closing the panel (null trigger) and an unassigned slot both show "Unassigned" and no card.
    if (t == nullptr || slotUnassigned)
    {
        slotButton.setText ("Unassigned");
    }
    else
    {
        if (auto spare = spareCards.find (slot); spare != spareCards.end())
        {
            miniCard = std::move (spare->second);
            spareCards.erase (spare);
            // The slot may have been renamed, refilled or re-routed since the card was shown.
            miniCard->setTitle (record->name);
            miniCard->update();
        }
        else
        {
            // Without a spare card for this slot, a new card is built in trigger-settings mode.
            miniCard = std::make_unique<SlotCard> (slot, waveformManager, mixer, record->name, editor, effectDelegate);
            miniCard->setTriggerSettingsMode();
        }
        // Both delegates are set again on every show, whether the card was reused or new.
        miniCard->managerDelegate = slotCardManager;
        miniCard->updateDelegate = this;
        addAndMakeVisible (*miniCard);
        // The card fills a 90 px strip that ends 3 px from the right edge, over the strip image
        // drawn in `paintBackground`.
        miniCard->setBounds (getWidth() - 93, 0, 90, getHeight());
    }

    // The trigger is assigned last, so `refreshControls` reads the new record; for a null trigger
    // it returns early and the controls keep their old values.
    trigger = t;
    refreshControls();
}

// Copies the shown trigger into every control: note label, slot list, switches, parameter
// controls, velocity range and envelope views. It then reapplies enablement.
void RangeSettingsView::refreshControls()
{
    if (trigger == nullptr)
        return;
    const TriggerRecord& t = *trigger;

    noteLabel.setText (getNoteName (t.lowNote), juce::dontSendNotification);

    // The list is rebuilt from scratch on every refresh, following the manager's `slotOrder`;
    // `listedSlots` keeps the slot ids in that order to map list positions back to slots.
    slotList.clear();
    listedSlots.clear();
    if (waveformManager != nullptr)
        for (const int s : waveformManager->slotOrder)
            listedSlots.push_back (s);
    auto* assets = assetsOf (editor);
    const VQFontSource fonts = [this] (const juce::String&) { return rowFont; };
    for (const int s : listedSlots)
    {
        const auto* record = waveformManager->getSlot (s);
        if (record == nullptr)
            continue;
        auto style = GenericList::makeItemStyle (fonts);
        // Each slot's colour dot image is loaded once and then cached in `slotDots` by slot id.
        auto dot = slotDots.find (s);
        if (dot == slotDots.end())
            dot = slotDots.emplace (s, assets != nullptr ? loadArchiveImage (*assets, slotColourImageName (s).toRawUTF8())
                                                         : juce::Image()).first;
        style.image = dot->second;
        style.imageWidth = style.imageHeight = 12.0f;
        style.imageMargin = 15.0f;
        // The row's item id is the slot id, which `listItemSelected` stores back into the trigger.
        slotList.addItem (new VQListItem (record->name, style, s));
    }
    slotList.updateContent();
    // Clearing the list let go of the opener's icon (it may point into a row); the arrow is ours.
    slotButton.icon = &dropdownArrowImage;
    layoutSlotList();

    // Switch states are assigned directly and repainted, without going through `onChange`, so
    // refreshing does not write back into the record.
    reverseSwitch.on = t.reverse != 0;
    velocitySwitch.on = t.velocityToGain != 0;
    gainEnvelopeSwitch.on = t.gainEnvelopeOn != 0;
    filterSwitch.on = t.filterOn != 0;
    pitchEnvelopeSwitch.on = t.pitchEnvelopeOn != 0;
    filterEnvelopeSwitch.on = t.filterEnvelopeOn != 0;
    for (auto* s : { &reverseSwitch, &velocitySwitch, &filterSwitch })
        s->repaint();
    for (auto* s : { &gainEnvelopeSwitch, &pitchEnvelopeSwitch, &filterEnvelopeSwitch })
        s->repaint();

    // Every parameter control is set from `readBack` on the stored record, so all of them show the
    // 0 to 1 control scale.
    for (auto* c : std::initializer_list<VQParameterComponent*> {
             &pitchKnob, &fineSlider, &humanizePitchSlider, &pitchAttackKnob, &pitchHoldKnob, &pitchDecayKnob,
             &lookupCurveSlider, &gainKnob, &humanizeGainSlider, &velocityCurveSlider, &gainAttackKnob, &gainHoldKnob,
             &gainDecayKnob, &cutoffKnob, &humanizeFilterSlider, &qSlider, &filterAttackKnob, &filterHoldKnob,
             &filterDecayKnob, &humanizeTimeSlider, &scaleKnob })
        c->setValueAndRepaint (readBack (t, c->getParameterIndex()));

    velocityRange.low = juce::jlimit (0.0f, 1.0f, t.velocityRangeMin);
    // High is lifted to at least the stored minimum before clamping; a stored min of 0.6 and max
    // of 0.4 shows as 0.6 to 0.6.
    velocityRange.high = juce::jlimit (0.0f, 1.0f, juce::jmax (t.velocityRangeMin, t.velocityRangeMax));
    velocityRange.repaint();

    // The gain envelope always shows levels 0, 1, 0 with only the stored curves; pitch levels go
    // through `envelopeRatioValue`, and filter levels go through `cutoffValue`, with the cutoff as
    // the hold level.
    gainEnvelopeView.setValues (0.0f, t.gainAttackCurve, 1.0f, 0.0f, t.gainDecayCurve);
    pitchEnvelopeView.setValues (maths::envelopeRatioValue (t.pitchStart), t.pitchAttackCurve, 0.5f,
                                 maths::envelopeRatioValue (t.pitchEnd), t.pitchDecayCurve);
    filterEnvelopeView.setValues (maths::cutoffValue (t.filterStart), 1.0f, maths::cutoffValue (t.filterCutoff),
                                  maths::cutoffValue (t.filterEnd), 1.0f);

    // A trigger without a slot (negative) leaves the list selection unchanged. A slot not found in
    // `listedSlots` selects -1.
    if (t.slot >= 0)
    {
        const auto found = std::find (listedSlots.begin(), listedSlots.end(), (int) t.slot);
        slotList.selectItem (found != listedSlots.end() ? (int) (found - listedSlots.begin()) : -1);
    }

    applyEnablement();
    repaint();
}

// Sizes the dropdown list to fit all rows at a fixed place in the panel. It does nothing until the
// view has a parent.
void RangeSettingsView::layoutSlotList()
{
    if (getParentComponent() == nullptr)
        return;
    const auto& s = slotList.style;
    // Height is (row height + gap) × rows + 2 × corner width + 20. With 20 + 2 px rows and 8 items
    // and corner width 0, that is 176 + 0 + 20 = 196.
    const int h = (int) ((s.rowHeight + s.rowGap) * (float) slotList.getNumItems() + 2.0f * slotList.cornerWidth + 20.0f);
    slotList.setBounds (580, 50, 190, h);
}

// Called repeatedly from outside: updates the card's meter, rebuilds the three playhead lists from
// the sampler's live voices, and refreshes the note label.
void RangeSettingsView::tick (const float* channelPeaks, int numChannels)
{
    // The card's own slot, not the trigger's: the trigger may have lost its slot (-1) since
    // the card was built.
    if (miniCard != nullptr && channelPeaks != nullptr && juce::isPositiveAndBelow (miniCard->getSlot(), numChannels))
        miniCard->setMeterLevels (channelPeaks[2 * miniCard->getSlot()], channelPeaks[2 * miniCard->getSlot() + 1]);

    // Playheads are cleared on every tick, so they vanish as soon as no voice matches or the
    // sampler is unavailable.
    gainPlayheads.clear();
    pitchPlayheads.clear();
    filterPlayheads.clear();

    auto* base = editorBaseOf (editor);
    auto* sampler = base != nullptr ? base->getSampler() : nullptr;
    if (trigger != nullptr && sampler != nullptr)
    {
        const int slot = trigger->loadSlot();
        const int note = trigger->lowNote;
        // The rate is floored at 1 to avoid dividing by zero. 22050 samples rendered at 44100 Hz
        // gives an elapsed time of 0.5 s.
        const float rate = juce::jmax (1.0f, sampler->getSampleRate());
        for (auto* voice : sampler->getActiveVoices())
        {
            // Only voices playing this trigger's slot and low note count; several matching voices
            // add several playheads.
            if (voice == nullptr || voice->slot != slot || voice->note != note)
                continue;
            const float elapsed = (float) juce::jmax (0, voice->samplesRendered) / rate;
            const auto add = [elapsed] (VQSamplerEnvelope* env, std::vector<EnvelopePlayhead>& list)
            {
                if (env == nullptr)
                    return;
                float a = 0.0f, h = 0.0f, d = 0.0f;
                env->getStages (a, h, d);
                // An envelope that leaves the attack negative after `getStages` adds no playhead.
                if (a >= 0.0f)
                    list.push_back ({ elapsed, a, h, d });
            };
            add (voice->gainEnvelope, gainPlayheads);
            add (voice->pitchEnvelope, pitchPlayheads);
            add (voice->filterEnvelope, filterPlayheads);
        }
    }

    // The views are told to follow their playheads even when the lists are empty.
    gainEnvelopeView.followPlayheads();
    pitchEnvelopeView.followPlayheads();
    filterEnvelopeView.followPlayheads();

    if (trigger != nullptr)
    {
        const auto name = getNoteName (trigger->lowNote);
        // The label is set only when the name changes, avoiding a repaint every tick.
        if (noteLabel.getText() != name)
            noteLabel.setText (name, juce::dontSendNotification);
    }
}

//==============================================================================
juce::String RangeSettingsView::getVelocityRangeText() const
{
    return maths::velocityRangeText (velocityRange.low, velocityRange.high);
}

// Handle numbering across the envelope views: 1 is the attack curve, 2 the decay curve, 3 the
// start level, 4 the hold level, 5 the end level. Any handle that the given view does not edit
// shows "n/a".
juce::String RangeSettingsView::getEnvelopeHandleText (int handle, EnvelopeView* view)
{
    if (trigger == nullptr)
        return "n/a";
    const auto& t = *trigger;
    // A curve value is shown as a percentage through `curveAmount`.
    const auto curveText = [] (float c) { return formatPercent (maths::curveAmount (c), false); };

    if (view == &gainEnvelopeView)
    {
        if (handle == 1) return curveText (t.gainAttackCurve);
        if (handle == 2) return curveText (t.gainDecayCurve);
    }
    else if (view == &pitchEnvelopeView)
    {
        if (handle == 1) return curveText (t.pitchAttackCurve);
        if (handle == 2) return curveText (t.pitchDecayCurve);
        // Pitch start and end are shown in cents; filter levels are shown as frequencies.
        if (handle == 3) return formatCents (t.pitchStart);
        if (handle == 5) return formatCents (t.pitchEnd);
    }
    else if (view == &filterEnvelopeView)
    {
        if (handle == 3) return formatFrequency (t.filterStart);
        if (handle == 4) return formatFrequency (t.filterCutoff);
        if (handle == 5) return formatFrequency (t.filterEnd);
    }
    return "n/a";
}

//==============================================================================
float RangeSettingsView::readBack (const TriggerRecord& t, int index) const
{
    switch (index)
    {
        case humanizeGain: return t.randomGain;
        case humanizePitch: return t.randomPitch;
        case humanizeTime: return t.randomStart;
        case humanizeFilter: return t.randomFilter;
        case humanizeScale: return t.humanizeAmount;
        // Both curve controls store a curve value and show its inverse through `uncurve`.
        case lookupCurve: return maths::uncurve (t.velocityCurve);
        case gainIndex: return t.gain;
        case velocityCurve: return maths::uncurve (t.velocityGainCurve);
        case gainAttack: return maths::secondsValue (t.gainAttack);
        case gainHold: return maths::secondsValue (t.gainHold);
        case gainDecay: return maths::secondsValue (t.gainDecay);
        case pitchAttack: return maths::secondsValue (t.pitchAttack);
        case pitchHold: return maths::secondsValue (t.pitchHold);
        case pitchDecay: return maths::secondsValue (t.pitchDecay);
        case filterAttack: return maths::secondsValue (t.filterAttack);
        case filterHold: return maths::secondsValue (t.filterHold);
        case filterDecay: return maths::secondsValue (t.filterDecay);
        case cutoff: return maths::cutoffValue (t.filterCutoff);
        case filterQ: return maths::filterQValue (t.filterQ);
        // Fine tune and the pitch knob both read the single `pitch` field, each taking its own
        // part of it.
        case fineTune: return maths::fineValue (t.pitch);
        case pitchIndex: return maths::pitchKnobValue (t.pitch);
        default: return 0.0f;
    }
}

// Inverse of `readBack`: converts a control value to the stored unit and writes it into the shown
// trigger. Nothing is written without a trigger, and unknown indices are ignored.
void RangeSettingsView::writeSetting (int index, float v)
{
    if (trigger == nullptr)
        return;
    auto& t = *trigger;
    const auto put = [] (float& field, float value) { TriggerRecord::storeField (field, value); };

    switch (index)
    {
        case humanizeGain: put (t.randomGain, v); break;
        case humanizePitch: put (t.randomPitch, v); break;
        case humanizeTime: put (t.randomStart, v); break;
        case humanizeFilter: put (t.randomFilter, v); break;
        case humanizeScale: put (t.humanizeAmount, v); break;
        case lookupCurve: put (t.velocityCurve, maths::curve (v)); break;
        case gainIndex: put (t.gain, v); break;
        case velocityCurve: put (t.velocityGainCurve, maths::curve (v)); break;
        case gainAttack: put (t.gainAttack, maths::seconds (v)); break;
        case gainHold: put (t.gainHold, maths::seconds (v)); break;
        case gainDecay: put (t.gainDecay, maths::seconds (v)); break;
        case pitchAttack: put (t.pitchAttack, maths::seconds (v)); break;
        case pitchHold: put (t.pitchHold, maths::seconds (v)); break;
        case pitchDecay: put (t.pitchDecay, maths::seconds (v)); break;
        case filterAttack: put (t.filterAttack, maths::seconds (v)); break;
        case filterHold: put (t.filterHold, maths::seconds (v)); break;
        case filterDecay: put (t.filterDecay, maths::seconds (v)); break;
        case cutoff: put (t.filterCutoff, maths::cutoffHz (v)); break;
        case filterQ: put (t.filterQ, maths::filterQ (v)); break;
        // Pitch is one stored ratio built from both controls: a fine-tune change is combined with
        // the knob's current value, and a knob change with the fine slider's value.
        case fineTune: put (t.pitch, maths::pitchRatio (pitchKnob.getValue(), v)); break;
        case pitchIndex: put (t.pitch, maths::pitchRatio (v, fineSlider.getValue())); break;
        default: break;
    }
}

// Writes the value, keeps the filter envelope's hold level in step with the cutoff knob, refreshes
// the tooltip and notifies the delegate. All of this is skipped when not at rest.
void RangeSettingsView::parameterValueChanged (VQParameterComponent*, int index, float value)
{
    const ModelAtRest rest (editor, shownKit);
    if (! rest)
        return;
    writeSetting (index, value);
    if (index == cutoff)
    {
        filterEnvelopeView.holdLevel = value;
        filterEnvelopeView.repaint();
    }
    if (auto* tip = tooltipOf (editor))
        tip->setText (getParameterText (index));
    if (delegate != nullptr)
        delegate->triggerSettingsChanged();
}

// Records the control being dragged for `getValue`, and shows a sized tooltip for every control
// except the nine envelope time knobs.
void RangeSettingsView::parameterGestureBegan (VQParameterComponent* control, int index)
{
    gestureControl = control;
    // Envelope time indices from `gainAttack` to `filterDecay` show no tooltip; `getParameterText`
    // gives "n/a" for them.
    if (index >= gainAttack && index <= filterDecay)
        return;
    static constexpr int widths[numIndices] = { 46, 46, 46, 46, 46, 55, 53, 55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 61, 70, 53, 59 };
    // Tooltip width comes from a per-index table; indices outside it fall back to 46.
    const int width = juce::isPositiveAndBelow (index, (int) numIndices) ? widths[index] : 46;
    if (auto* tip = tooltipOf (editor))
    {
        tip->showAt (control, width, 20, 0, 10.0f, {}, juce::Justification::centred);
        tip->setText (getParameterText (index));
    }
}

void RangeSettingsView::parameterGestureEnded (VQParameterComponent*, int)
{
    gestureControl = nullptr;
    if (auto* tip = tooltipOf (editor))
        tip->hide();
}

// Builds the tooltip text for a parameter from the stored record in display units, not from the 0
// to 1 control value.
juce::String RangeSettingsView::getParameterText (int index)
{
    if (trigger == nullptr)
        return "n/a";
    const auto& t = *trigger;
    switch (index)
    {
        case humanizeGain: return formatPercent (t.randomGain, false);
        case humanizePitch: return formatPercent (t.randomPitch, false);
        case humanizeTime: return formatPercent (t.randomStart, false);
        case humanizeFilter: return formatPercent (t.randomFilter, false);
        case humanizeScale: return formatPercent (t.humanizeAmount, false);
        case lookupCurve:
        // The curve controls show their 0 to 1 position as -100% to +100%: a position of 0.75
        // gives 2 × 0.75 - 1 = 0.5.
        case velocityCurve: return formatPercent (2.0f * readBack (t, index) - 1.0f, false);
        case gainIndex: return formatGainLinear (t.gain);
        case cutoff: return formatFrequency (t.filterCutoff);
        // Q is shown in dB per octave, with -99.99 passed to the formatter as its floor.
        case filterQ: return formatDecibels (t.filterQ, -99.99f) + "/oct";
        case fineTune: return maths::centsText (readBack (t, index));
        case pitchIndex: return maths::semitonesText (readBack (t, index));
        default: return "n/a";
    }
}

// The two curve controls, fine tune and the pitch knob default to their midpoint, 0.5; every other
// control reads its default from the defaults record.
float RangeSettingsView::getDefaultValue (int index)
{
    if (index == lookupCurve || index == velocityCurve || index == fineTune || index == pitchIndex)
        return 0.5f;
    return readBack (defaults, index);
}

float RangeSettingsView::getValue (int index)
{
    // The editor's tick pulls every control's value from here. A control being dragged keeps
    // its own: the pitch controls read back a snapped and recombined value, which would pull the
    // knob away under the mouse every tick.
    if (gestureControl != nullptr && gestureControl->getParameterIndex() == index)
        return gestureControl->getValue();
    if (trigger == nullptr)
        return 0.0f;
    return readBack (*trigger, index);
}

//==============================================================================
void RangeSettingsView::listItemSelected (VQList*, VQListItem* item)
{
    // Selecting while not at rest only closes the list and stores nothing.
    const ModelAtRest rest (editor, shownKit);
    if (! rest)
    {
        slotList.hide();
        return;
    }
    // The item id is a slot id (see `refreshControls`).
    if (trigger != nullptr && item != nullptr)
        trigger->storeSlot (item->itemId);
    slotList.hide();
    // Rebuilding right away would clear the list whose callback is still running, so the reselect
    // is posted for later.
    reselectLater();
    if (delegate != nullptr)
        delegate->triggerSettingsChanged();
}

void RangeSettingsView::slotCardUpdated (juce::String)
{
    // The card that reports this is the one a rebuild deletes.
    reselectLater();
    repaint();
}

// Posts a reselect of the current trigger to the message thread, keyed by the trigger's id rather
// than its pointer.
void RangeSettingsView::reselectLater()
{
    const int id = trigger != nullptr ? trigger->id : -1;
    // The safe pointer becomes null if the view is deleted before the posted call runs.
    juce::Component::SafePointer<RangeSettingsView> safe (this);
    juce::MessageManager::callAsync ([safe, id]
    {
        // The record may have moved or gone since; only the same trigger, still shown, is rebuilt,
        // and only on the kit it was shown on.
        auto* view = safe.getComponent();
        if (view == nullptr || view->trigger == nullptr || view->trigger->id != id)
            return;
        const ModelAtRest rest (view->editor, view->shownKit);
        if (! rest)
            return;
        // Reselecting rebuilds the card and refreshes every control from the trigger's current
        // slot.
        view->selectTrigger (view->trigger, view->trigger->loadSlot());
    });
}

void RangeSettingsView::envelopeHandlePressed (int handle, EnvelopeView* view)
{
    // Horizontal tooltip offsets by handle number, from 0 to 5; the handle is clamped into that
    // range before the lookup.
    static constexpr float dx[] = { 0.0f, -128.0f, 130.0f, -212.0f, 0.0f, 214.0f };
    // Pitch start and end show cents and use a wider tooltip (80) than the other handles (61).
    const int width = (view == &pitchEnvelopeView && (handle == 3 || handle == 5)) ? 80 : 61;
    if (auto* tip = tooltipOf (editor))
    {
        tip->showAt (view, width, 20, 0, 5.0f, { dx[juce::jlimit (0, 5, handle)], 0.0f }, juce::Justification::centred);
        tip->setText (getEnvelopeHandleText (handle, view));
    }
}

void RangeSettingsView::envelopeHandleReleased()
{
    if (auto* tip = tooltipOf (editor))
        tip->hide();
}

// Stores a dragged envelope handle into the trigger, using the same handle numbering as
// `getEnvelopeHandleText`. The tooltip and delegate are updated even without a trigger.
void RangeSettingsView::envelopeHandleMoved (int handle, EnvelopeView* view, float value)
{
    const ModelAtRest rest (editor, shownKit);
    if (! rest)
        return;
    if (trigger != nullptr)
    {
        auto& t = *trigger;
        const auto put = [] (float& field, float v) { TriggerRecord::storeField (field, v); };
        if (view == &gainEnvelopeView)
        {
            if (handle == 1) put (t.gainAttackCurve, value);
            if (handle == 2) put (t.gainDecayCurve, value);
        }
        else if (view == &pitchEnvelopeView)
        {
            if (handle == 1) put (t.pitchAttackCurve, value);
            if (handle == 2) put (t.pitchDecayCurve, value);
            // Pitch levels are converted by `envelopeRatio`, and filter levels by `cutoffHz`,
            // before they are stored.
            if (handle == 3) put (t.pitchStart, maths::envelopeRatio (value));
            if (handle == 5) put (t.pitchEnd, maths::envelopeRatio (value));
        }
        else if (view == &filterEnvelopeView)
        {
            if (handle == 3) put (t.filterStart, maths::cutoffHz (value));
            if (handle == 5) put (t.filterEnd, maths::cutoffHz (value));
            if (handle == 4)
            {
                put (t.filterCutoff, maths::cutoffHz (value));
                // The hold handle is the cutoff, so the cutoff knob is moved with it;
                // `parameterValueChanged` does the reverse.
                cutoffKnob.setValueAndRepaint (value);
            }
        }
    }
    if (auto* tip = tooltipOf (editor))
        tip->setText (getEnvelopeHandleText (handle, view));
    if (delegate != nullptr)
        delegate->triggerSettingsChanged();
}

void RangeSettingsView::velocityRangePressed (VelocityRangeComponent* component)
{
    if (auto* tip = tooltipOf (editor))
    {
        tip->showAt (component, 58, 20, 0, 5.0f, {}, juce::Justification::centred);
        tip->setText (getVelocityRangeText());
    }
}

void RangeSettingsView::velocityRangeReleased()
{
    if (auto* tip = tooltipOf (editor))
        tip->hide();
}

// Copies both handle values into the record on every drag step, while at rest, and keeps the
// tooltip text current.
void RangeSettingsView::velocityRangeChanged (VelocityRangeComponent* component)
{
    const ModelAtRest rest (editor, shownKit);
    if (! rest)
        return;
    if (trigger != nullptr)
    {
        TriggerRecord::storeField (trigger->velocityRangeMin, component->low);
        TriggerRecord::storeField (trigger->velocityRangeMax, component->high);
    }
    if (auto* tip = tooltipOf (editor))
        tip->setText (getVelocityRangeText());
    if (delegate != nullptr)
        delegate->triggerSettingsChanged();
}

//==============================================================================
void RangeSettingsView::paint (juce::Graphics& g)
{
    // Paints only the cached background layer; all controls draw themselves as children.
    background.paintLayer (g, (float) getWidth(), (float) getHeight());
}

// Fixed layout: the right-hand column is placed relative to the width, and the gain, pitch and
// filter sections are stacked 154 px apart at fixed positions.
void RangeSettingsView::resized()
{
    const int W = getWidth(), H = getHeight();
    closeButton.setBounds (4, 4, 22, 22);
    noteLabel.setBounds (362, 0, 100, 29);
    slotButton.setBounds (W - 256, 0, 150, 29);
    lookupCurveSlider.setBounds (W - 206, 38, 98, 38);
    velocityRange.setBounds (W - 206, 90, 98, 24);
    reverseSwitch.setBounds (W - 202, 139, 46, 28);
    int i = 0;
    for (auto* s : { &humanizeGainSlider, &humanizePitchSlider, &humanizeFilterSlider, &humanizeTimeSlider })
        s->setBounds (W - 202, 202 + 53 * i++, 90, 30);
    scaleKnob.setBounds (W - 186, 412, 59, 59);

    gainEnvelopeView.setBounds (134, 60, 440, 83);
    gainKnob.setBounds (30, 39, 65, 65);
    velocitySwitch.setBounds (10, 114, 46, 28);
    velocityCurveSlider.setBounds (10, 139, 102, 36);
    gainEnvelopeSwitch.setBounds (130, 33, 46, 28);
    // Each section's time knobs share these x positions for attack, hold and decay.
    const int knobX[] = { 185, 315, 445 };
    const auto placeTimeKnobs = [&knobX] (std::array<TriggerSettingsTimeKnob*, 3> knobs, int y)
    {
        for (size_t k = 0; k < 3; ++k)
            knobs[k]->setBounds (knobX[k], y, 80, 32);
    };
    placeTimeKnobs ({ &gainAttackKnob, &gainHoldKnob, &gainDecayKnob }, 146);

    pitchEnvelopeView.setBounds (134, 214, 440, 83);
    pitchKnob.setBounds (30, 206, 65, 65);
    fineSlider.setBounds (10, 290, 102, 26);
    pitchEnvelopeSwitch.setBounds (130, 187, 46, 28);
    placeTimeKnobs ({ &pitchAttackKnob, &pitchHoldKnob, &pitchDecayKnob }, 300);

    filterEnvelopeView.setBounds (134, 368, 440, 83);
    filterSwitch.setBounds (5, 339, 30, 30);
    cutoffKnob.setBounds (30, 362, 65, 65);
    qSlider.setBounds (10, 444, 102, 26);
    filterEnvelopeSwitch.setBounds (130, 341, 46, 28);
    placeTimeKnobs ({ &filterAttackKnob, &filterHoldKnob, &filterDecayKnob }, 454);

    if (miniCard != nullptr)
        miniCard->setBounds (W - 93, 0, 90, H);

    // The list is laid out again and the background re-rendered here, because captions and panel
    // lines depend on the current size.
    layoutSlotList();
    background.render (*this, (float) W, (float) H);
}

// Draws the static panel into the cached layer: an outlined body 100 px narrower than the view, a
// header rule at y 29, section rules at 183 and 337, and a right-hand column divider at W - 212.
void RangeSettingsView::paintBackground (juce::Graphics& g, float width, float height)
{
    const float W = width, H = height;
    g.setColour (juce::Colour (0x1ce9e6ceu));
    g.fillRoundedRectangle (1.0f, 1.0f, W - 102.0f, H - 2.0f, 4.0f);
    g.setColour (gold);
    g.drawRoundedRectangle (1.0f, 1.0f, W - 102.0f, H - 2.0f, 4.0f, 1.25f);

    g.drawLine (1.0f, 29.0f, W - 101.0f, 29.0f);
    g.drawLine (W - 212.0f, 29.0f, W - 212.0f, H - 1.0f);
    g.drawLine (1.0f, 183.0f, W - 212.0f, 183.0f);
    g.drawLine (1.0f, 337.0f, W - 212.0f, 337.0f);
    g.drawLine (W - 100.0f, 14.0f, W - 90.0f, 14.0f);

    if (auto* assets = assetsOf (editor))
    {
        // The strip image is loaded on each render and drawn only when valid, filling the 90 px
        // strip behind the mini card.
        const auto strip = loadArchiveImage (*assets, "TriggerSettings/t_bg_empty_slot-strip.png");
        if (strip.isValid())
            g.drawImage (strip, { W - 90.0f, 0.0f, 90.0f, H }, juce::RectanglePlacement::centred);
    }

    g.setFont (fontOf ("Fonts/Inter-Medium.ttf", 14.0f, 0.02f));
    g.drawText ("TRIGGER SETTINGS", juce::Rectangle<float> (0.0f, 0.0f, W - 212.0f, 29.0f), juce::Justification::centred);

    g.setFont (fontOf ("Fonts/RobotoCondensed-Regular.ttf", 13.0f, -0.01f));
    // Section captions are placed at the same y offsets as the three sections laid out in
    // `resized`.
    g.drawText ("GAIN", juce::Rectangle<float> (51.0f, 42.0f, W - 212.0f, 29.0f), juce::Justification::centredTop);
    g.drawText ("PITCH", juce::Rectangle<float> (51.0f, 196.0f, W - 212.0f, 29.0f), juce::Justification::centredTop);
    g.drawText ("FILTER", juce::Rectangle<float> (51.0f, 350.0f, W - 212.0f, 29.0f), juce::Justification::centredTop);

    g.drawLine (W - 212.0f, 135.0f, W - 102.0f, 135.0f);
    g.drawLine (W - 212.0f, 169.0f, W - 102.0f, 169.0f);
    g.drawText ("HUMANIZE", juce::Rectangle<float> (W - 212.0f, 181.0f, 110.0f, 29.0f), juce::Justification::centredTop);
}
