#include "effect_editors/VQMixerEffectEditor.h"

VQMixerEffectEditor::VQMixerEffectEditor (VQMixerEffect* effectToEdit) : effect (effectToEdit)
{
    const auto size = VQMixerEffectEditor::getEditorSize();
    setSize (size.x, size.y);
}

VQMixerEffectEditor::~VQMixerEffectEditor() = default;

void VQMixerEffectEditor::buildEditor() {}

juce::Point<int> VQMixerEffectEditor::getEditorSize() const
{
    return { 400, 200 };
}

juce::String VQMixerEffectEditor::getAssetPath (const juce::String& file) const
{
    return assetFolder + "/" + file;
}

void VQMixerEffectEditor::paint (juce::Graphics& g)
{
    // A panel without art of its own: a plain area that shows it is there.
    g.fillAll (juce::Colour (0xffffff00));
}
