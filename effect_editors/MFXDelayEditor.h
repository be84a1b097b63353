#pragma once

#include "effect_editors/FXChoiceSelector.h"
#include "effect_editors/FXKnobs.h"
#include "effect_editors/VQMixerEffectEditor.h"

class FXDelayBigKnob : public FXKnob<SlotBigKnob>
{
public:
    FXDelayBigKnob();
};

// The time knob: with Alt the drag gets finer towards short times.
class FXDelayBigKnobHiRes : public FXDelayBigKnob
{
public:
    void mouseDrag (const juce::MouseEvent& e) override;
};

class FXDelayMixKnob : public FXKnob<SlotBigKnob>
{
public:
    FXDelayMixKnob();
};

class FXDelaySmallKnob : public FXKnob<SlotBigKnob>
{
public:
    FXDelaySmallKnob();
};

// A stereo width knob: nothing at the middle, a red arc towards narrow, green towards wide.
// The room panel shows its width with the same knob on its own track colour.
class FXDelayWidth : public FXKnob<VQImageKnob>
{
public:
    FXDelayWidth();
    explicit FXDelayWidth (juce::Colour trackColour);
};

// An on/off switch with a shorter handle travel and its captions moved in.
class FXDelayOnOff : public OnOffParam
{
public:
    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;
};

// The delay panel: free time or note value, feedback, filter, stereo and mix. With tempo sync
// on, the note selectors are live and the time knob is dimmed; with it off, the reverse.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class MFXDelayEditor : public VQMixerEffectEditor,
                       public VQList::Delegate,
                       private juce::Timer
{
public:
    static const char* const noteNames[4];
    static const char* const modifierNames[3];

    explicit MFXDelayEditor (VQMixerEffect* effectToEdit);
    ~MFXDelayEditor() override;

    juce::Point<int> getEditorSize() const override { return { 343, 250 }; }

    void paintBackground (juce::Graphics& g, float width, float height) override;
    juce::String getParameterText (int k) override;
    // Every knob but feedback resets to the middle of its travel (one second for the time).
    float getDefaultValue (int k) override;
    int getTooltipWidth (int k) const override;
    void listItemSelected (VQList* list, VQListItem* row) override;

    void updateNoteDisplay (bool force);
    // Follows the note parameters and switches between free and synced time.
    void timerCallback() override;
    using juce::Timer::isTimerRunning;

    FXDelayOnOff syncSwitch, filterTypeSwitch;
    FXDelayBigKnobHiRes timeKnob;
    FXDelayBigKnob feedbackKnob;
    FXDelayMixKnob dryWetKnob;
    FXDelaySmallKnob freqKnob;
    FXDelayWidth stereoKnob;
    FXChoiceSelector noteSelector, modifierSelector;

protected:
    void buildControls() override;
    void layoutControls() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MFXDelayEditor)
};
