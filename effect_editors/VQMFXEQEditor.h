#pragma once

#include "dsp/EffectDelegates.h"
#include "effect_editors/VQMixerEffectEditor.h"

// The EQ panel: response curve and twelve knobs for the effect's 12 parameters.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXEQEditor : public VQMixerEffectEditor
{
public:
    VQMFXEQEditor (VQMixerEffect* effectToEdit, VQMFXEQDelegate* delegateToUse)
        : VQMixerEffectEditor (effectToEdit), delegate (delegateToUse)
    {
        const auto size = VQMFXEQEditor::getEditorSize();
        setSize (size.x, size.y);
    }

    juce::Point<int> getEditorSize() const override { return { 607, 250 }; }

protected:
    VQMFXEQDelegate* const delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXEQEditor)
};
