#pragma once

#include "effect_editors/VQMixerEffectEditor.h"

// The reverb panel: decay, width, ER/LR, mix and the type list.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class MFXReverbEditor : public VQMixerEffectEditor
{
public:
    explicit MFXReverbEditor (VQMixerEffect* effectToEdit)
        : VQMixerEffectEditor (effectToEdit)
    {
        const auto size = MFXReverbEditor::getEditorSize();
        setSize (size.x, size.y);
    }

    juce::Point<int> getEditorSize() const override { return { 416, 250 }; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MFXReverbEditor)
};
