#pragma once

#include "dsp/EffectDelegates.h"
#include "effect_editors/VQMixerEffectEditor.h"

// The distortion panel: the eight type rows and the amount knob.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXDistortionEditor : public VQMixerEffectEditor
{
public:
    VQMFXDistortionEditor (VQMixerEffect* effectToEdit, VQMFXDistortionDelegate* delegateToUse)
        : VQMixerEffectEditor (effectToEdit), delegate (delegateToUse)
    {
        const auto size = VQMFXDistortionEditor::getEditorSize();
        setSize (size.x, size.y);
    }

    juce::Point<int> getEditorSize() const override { return { 250, 250 }; }

protected:
    VQMFXDistortionDelegate* const delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXDistortionEditor)
};
