#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VQMixerEffect;
class VQTooltip;
class AssetArchive;

// The common base of the insert-effect panels. The effect's createEditor constructs a panel
// (members only); the effect popup then sets the tooltip, the asset archive and the asset
// folder, sizes itself by getEditorSize and calls buildEditor once. The popup owns the panel
// and deletes it before the effect goes. Message thread only.
class VQMixerEffectEditor : public juce::Component
{
public:
    explicit VQMixerEffectEditor (VQMixerEffect* effect);
    ~VQMixerEffectEditor() override;

    // Loads the panel's art and fonts and creates and binds its controls. The base has none.
    virtual void buildEditor();

    // The panel's fixed size in component pixels.
    virtual juce::Point<int> getEditorSize() const;

    // The archive name of one of the panel's images: assetFolder + "/" + file.
    juce::String getAssetPath (const juce::String& file) const;

    VQMixerEffect* getEffect() const noexcept { return effect; }

    void paint (juce::Graphics& g) override;

    juce::String assetFolder;
    VQTooltip* valueTooltip = nullptr;
    AssetArchive* assets = nullptr;

protected:
    VQMixerEffect* const effect;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMixerEffectEditor)
};
