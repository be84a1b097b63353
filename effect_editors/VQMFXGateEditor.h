#pragma once

#include "dsp/EffectDelegates.h"
#include "effect_editors/VQMixerEffectEditor.h"

// The gate panel: threshold, release, meter and open lamp.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXGateEditor : public VQMixerEffectEditor
{
public:
    VQMFXGateEditor (VQMixerEffect* effectToEdit, VQMFXGateDelegate* delegateToUse)
        : VQMixerEffectEditor (effectToEdit), delegate (delegateToUse)
    {
        const auto size = VQMFXGateEditor::getEditorSize();
        setSize (size.x, size.y);
    }

    juce::Point<int> getEditorSize() const override { return { 250, 250 }; }

protected:
    VQMFXGateDelegate* const delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXGateEditor)
};
