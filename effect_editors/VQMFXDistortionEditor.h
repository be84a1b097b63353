#pragma once

#include "dsp/EffectDelegates.h"
#include "effect_editors/FXKnobs.h"
#include "effect_editors/FXListItems.h"
#include "effect_editors/VQMixerEffectEditor.h"

class FXDistKnob : public FXKnob<SlotBigKnob>
{
public:
    FXDistKnob();
};

// The distortion panel: the eight type rows and the amount knob. The type is not a host
// parameter; the panel reads and sets it through the effect's delegate.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXDistortionEditor : public VQMixerEffectEditor,
                              public VQList::Delegate
{
public:
    static const char* const typeNames[8];

    VQMFXDistortionEditor (VQMixerEffect* effectToEdit, VQMFXDistortionDelegate* delegateToUse);

    juce::Point<int> getEditorSize() const override { return { 250, 250 }; }

    void listItemSelected (VQList*, VQListItem* row) override;

    VQList typeList;
    FXDistKnob amountKnob;
    VQMFXDistortionDelegate* const distortionDelegate;

protected:
    void buildControls() override;
    void layoutControls() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXDistortionEditor)
};
