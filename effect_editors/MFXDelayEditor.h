#pragma once

#include "effect_editors/VQMixerEffectEditor.h"

// The delay panel: free time or note value, feedback, filter, stereo and mix.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class MFXDelayEditor : public VQMixerEffectEditor
{
public:
    explicit MFXDelayEditor (VQMixerEffect* effectToEdit)
        : VQMixerEffectEditor (effectToEdit)
    {
        const auto size = MFXDelayEditor::getEditorSize();
        setSize (size.x, size.y);
    }

    juce::Point<int> getEditorSize() const override { return { 343, 250 }; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MFXDelayEditor)
};
