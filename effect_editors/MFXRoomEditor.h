#pragma once

#include "dsp/EffectDelegates.h"
#include "effect_editors/VQMixerEffectEditor.h"

// The room panel: the five rooms, mix and stereo width.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class MFXRoomEditor : public VQMixerEffectEditor
{
public:
    MFXRoomEditor (VQMixerEffect* effectToEdit, MFXRoomDelegate* delegateToUse)
        : VQMixerEffectEditor (effectToEdit), delegate (delegateToUse)
    {
        const auto size = MFXRoomEditor::getEditorSize();
        setSize (size.x, size.y);
    }

    juce::Point<int> getEditorSize() const override { return { 250, 208 }; }

protected:
    MFXRoomDelegate* const delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MFXRoomEditor)
};
