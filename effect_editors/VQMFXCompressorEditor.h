#pragma once

#include "dsp/EffectDelegates.h"
#include "effect_editors/VQMixerEffectEditor.h"

// The compressor panel: its 11 parameters and its meters.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXCompressorEditor : public VQMixerEffectEditor
{
public:
    VQMFXCompressorEditor (VQMixerEffect* effectToEdit, VQMFXCompressorDelegate* delegateToUse)
        : VQMixerEffectEditor (effectToEdit), delegate (delegateToUse)
    {
        const auto size = VQMFXCompressorEditor::getEditorSize();
        setSize (size.x, size.y);
    }

    juce::Point<int> getEditorSize() const override { return { 415, 250 }; }

protected:
    VQMFXCompressorDelegate* const delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXCompressorEditor)
};
