#pragma once

#include "effect_editors/VQMixerEffectEditor.h"

// The stereo spread panel: amount and four band sliders.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXStereoSpreadEditor : public VQMixerEffectEditor
{
public:
    explicit VQMFXStereoSpreadEditor (VQMixerEffect* effectToEdit)
        : VQMixerEffectEditor (effectToEdit)
    {
        const auto size = VQMFXStereoSpreadEditor::getEditorSize();
        setSize (size.x, size.y);
    }

    juce::Point<int> getEditorSize() const override { return { 343, 250 }; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXStereoSpreadEditor)
};
