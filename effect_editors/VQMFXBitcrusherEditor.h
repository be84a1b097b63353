#pragma once

#include "effect_editors/VQMixerEffectEditor.h"

// The bitcrusher panel: its seven parameters.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXBitcrusherEditor : public VQMixerEffectEditor
{
public:
    explicit VQMFXBitcrusherEditor (VQMixerEffect* effectToEdit)
        : VQMixerEffectEditor (effectToEdit)
    {
        const auto size = VQMFXBitcrusherEditor::getEditorSize();
        setSize (size.x, size.y);
    }

    juce::Point<int> getEditorSize() const override { return { 415, 250 }; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXBitcrusherEditor)
};
