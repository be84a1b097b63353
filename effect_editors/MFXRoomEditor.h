#pragma once

#include "dsp/EffectDelegates.h"
#include "effect_editors/FXListItems.h"
#include "effect_editors/MFXDelayEditor.h"

class FXRoomKnob : public FXKnob<SlotBigKnob>
{
public:
    FXRoomKnob();
};

// The room's stereo knob: the delay's width look on the room's track colour.
class FXRoomWidth : public FXDelayWidth
{
public:
    FXRoomWidth();
};

// The room panel: the five rooms, mix and stereo width. The room is not a host parameter; the
// panel sets it through the effect's delegate.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class MFXRoomEditor : public VQMixerEffectEditor,
                      public VQList::Delegate
{
public:
    static const char* const roomNames[5];

    MFXRoomEditor (VQMixerEffect* effectToEdit, MFXRoomDelegate* delegateToUse);

    juce::Point<int> getEditorSize() const override { return { 250, 208 }; }

    juce::String getParameterText (int k) override;
    juce::String getParameterName (int k) override;
    void listItemSelected (VQList*, VQListItem* row) override;

    MFXRoomDelegate* const roomDelegate;
    VQList roomList;
    FXRoomKnob mixKnob;
    FXRoomWidth stereoKnob;

protected:
    void buildControls() override;
    void layoutControls() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MFXRoomEditor)
};
