#pragma once

#include "editor/triggers/EnvelopeView.h"
#include "editor/strip/SlotCard.h"
#include "editor/window/SamplerWidgets.h"
#include "processor/TriggerMap.h"
#include "toolkit/VQBackground.h"
#include "toolkit/VQButtons.h"
#include "toolkit/VQList.h"

#include <map>
#include <memory>
#include <vector>

class AssetArchive;
class MixerEngine;
class VQWaveformManager;

// The trigger's velocity window: a line with a low and a high handle, 0..1 each, at least 0.007
// apart. Message thread only.
class VelocityRangeComponent : public juce::Component,
                               public VQBackgroundElement
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void velocityRangePressed (VelocityRangeComponent*) = 0;
        virtual void velocityRangeReleased() = 0;
        virtual void velocityRangeChanged (VelocityRangeComponent*) = 0;
    };

    void setup (AssetArchive* archive, Delegate* d);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    float inset = 3.0f;
    juce::Point<float> lastMousePosition;
    int dragHandle = 0;         // 0 none, 1 low, 2 high
    Delegate* delegate = nullptr;
    AssetArchive* assets = nullptr;
    float low = 0.0f, high = 1.0f;
};

// "TRIGGER SETTINGS": every setting of one trigger record, edited in place. Shown by the MIDI
// router in place of the slot strip. Each control writes one field of the live record with a
// relaxed store, so the next note started on the trigger plays it. The record pointer is valid
// until the trigger list next changes; whoever changes the list re-selects or closes the panel.
// Message thread only.
class RangeSettingsView : public juce::Component,
                          public SlotCard::UpdateDelegate,
                          public VQList::Delegate,
                          public VQBackground::Delegate,
                          public VQParameterDelegate,
                          public EnvelopeView::Delegate,
                          public VelocityRangeComponent::Delegate
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void triggerSettingsChanged() = 0;
    };

    // The parameter indices of the controls.
    enum Index
    {
        humanizeGain = 0, humanizePitch, humanizeTime, humanizeFilter, humanizeScale, lookupCurve, gainIndex,
        velocityCurve, gainAttack, gainHold, gainDecay, pitchAttack, pitchHold, pitchDecay, filterAttack,
        filterHold, filterDecay, cutoff, filterQ, fineTune, pitchIndex, numIndices
    };

    RangeSettingsView();
    ~RangeSettingsView() override;

    // mixerEngine and effects are what the mixer view gives its own cards; the compact card of
    // the trigger's slot is built on them.
    void build (Delegate* d, VQWaveformManager* slots, MixerEngine* mixerEngine, EffectDelegate* effects,
                SlotCard::ManagerDelegate* slotManager, juce::Component* editorComponent);
    void selectTrigger (TriggerRecord* t, int slot);
    void refreshControls();
    // Every editor tick while the panel shows: the voices' places in the envelopes.
    void tick (const float* channelPeaks, int numChannels);
    void layoutSlotList();
    // Rebuilds the panel on the shown trigger once the current callback has returned (the list
    // or the card that asked must not be deleted under itself); nothing when it is gone by then.
    void reselectLater();

    juce::String getVelocityRangeText() const;
    juce::String getEnvelopeHandleText (int handle, EnvelopeView* view);

    TriggerRecord* getTrigger() const noexcept { return trigger; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void paintBackground (juce::Graphics& g, float width, float height) override;

    // SlotCard::UpdateDelegate: the compact card's slot was replaced.
    void slotCardUpdated (juce::String title) override;

    // VQList::Delegate (the slot list)
    void listItemSelected (VQList*, VQListItem* item) override;

    // VQParameterDelegate
    void parameterValueChanged (VQParameterComponent*, int index, float value) override;
    void parameterGestureBegan (VQParameterComponent* control, int index) override;
    void parameterGestureEnded (VQParameterComponent*, int index) override;
    juce::String getParameterText (int index) override;
    float getDefaultValue (int index) override;
    float getValue (int index) override;

    // EnvelopeView::Delegate
    void envelopeHandlePressed (int handle, EnvelopeView* view) override;
    void envelopeHandleReleased() override;
    void envelopeHandleMoved (int handle, EnvelopeView* view, float value) override;

    // VelocityRangeComponent::Delegate
    void velocityRangePressed (VelocityRangeComponent*) override;
    void velocityRangeReleased() override;
    void velocityRangeChanged (VelocityRangeComponent*) override;

    juce::Label noteLabel;
    std::vector<EnvelopePlayhead> gainPlayheads, pitchPlayheads, filterPlayheads;
    juce::Image dropdownArrowImage;
    bool slotUnassigned = true;
    Delegate* delegate = nullptr;
    // The compact card of the shown trigger's slot; none while the trigger has no used slot.
    std::unique_ptr<SlotCard> miniCard;
    // Cards of slots shown before, kept for when their slot is shown again: building a card
    // decodes its art and fonts, far too slow for follow-MIDI, which may change the shown slot
    // on every tick.
    std::map<int, std::unique_ptr<SlotCard>> spareCards;
    MixerEngine* mixer = nullptr;
    EffectDelegate* effectDelegate = nullptr;
    SlotCard::ManagerDelegate* slotCardManager = nullptr;
    VQWaveformManager* waveformManager = nullptr;
    juce::Component* editor = nullptr;
    VQBackgroundLayer background;

    EnvelopeView gainEnvelopeView, pitchEnvelopeView, filterEnvelopeView;
    VQButton closeButton;
    TriggerSettingsPitch pitchKnob;
    MiniSlider fineSlider;
    EnvelopeSwitch pitchEnvelopeSwitch;
    TriggerSettingsTimeKnob pitchAttackKnob, pitchHoldKnob, pitchDecayKnob;
    VQSwitchButton reverseSwitch;
    TriggerSettingsBigKnob gainKnob;
    EnvelopeSwitch gainEnvelopeSwitch;
    TriggerSettingsTimeKnob gainAttackKnob, gainHoldKnob, gainDecayKnob;
    VQSwitchButton velocitySwitch;
    CurveSlider velocityCurveSlider;
    VQSwitchButton filterSwitch;
    TriggerSettingsBigKnob cutoffKnob;
    MiniSlider qSlider;
    EnvelopeSwitch filterEnvelopeSwitch;
    TriggerSettingsTimeKnob filterAttackKnob, filterHoldKnob, filterDecayKnob;
    CurveSlider lookupCurveSlider;
    VelocityRangeComponent velocityRange;
    RandomSlider humanizeGainSlider, humanizePitchSlider, humanizeFilterSlider, humanizeTimeSlider;
    TriggerSettingsBigKnob scaleKnob;
    SlotListButton slotButton;
    GenericList slotList;
    TriggerRecord* trigger = nullptr;
    TriggerRecord defaults;

private:
    void applyEnablement();
    void writeSwitch (int32_t TriggerRecord::*field, bool on);
    float readBack (const TriggerRecord& t, int index) const;
    void writeSetting (int index, float v);
    // The list rows' font and slot colour dots, loaded once: the list is refilled with every
    // shown trigger.
    juce::Font rowFont;
    std::map<int, juce::Image> slotDots;
    // The slot order as the list was last filled.
    std::vector<int> listedSlots;
    // The control between its gesture's begin and end.
    VQParameterComponent* gestureControl = nullptr;
    // The kit the shown trigger belongs to: an edit that comes once a load has replaced it (the
    // panel closes only when the editor hears of the load) changes nothing.
    uint32_t shownKit = 0;
    juce::Font fontOf (const char* name, float height, float kerning);

    JUCE_DECLARE_NON_COPYABLE (RangeSettingsView)
};
