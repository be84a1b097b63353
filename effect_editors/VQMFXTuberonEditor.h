#pragma once

#include "dsp/EffectDelegates.h"
#include "effect_editors/VQMixerEffectEditor.h"

// The Finalizer panel: its 6 parameters and its meters.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXTuberonEditor : public VQMixerEffectEditor
{
public:
    VQMFXTuberonEditor (VQMixerEffect* effectToEdit, VQMFXTuberonDelegate* delegateToUse)
        : VQMixerEffectEditor (effectToEdit), delegate (delegateToUse)
    {
        const auto size = VQMFXTuberonEditor::getEditorSize();
        setSize (size.x, size.y);
    }

    juce::Point<int> getEditorSize() const override { return { 343, 250 }; }

protected:
    VQMFXTuberonDelegate* const delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXTuberonEditor)
};
