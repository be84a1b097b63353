#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

#include "dsp/EffectTypes.h"
#include "toolkit/VQBackground.h"
#include "toolkit/VQKnobs.h"
#include "toolkit/VQParameterComponent.h"
#include "toolkit/VQStyles.h"

class VQMixerEffect;
class VQTooltip;
class AssetArchive;
class DynamicAudioParameterFloat;
class VQEffectPanelHost;

// The common base of the insert-effect panels. The effect's createEditor constructs a panel
// (members only, so that the editor can build it under the mixer's insert lock, where the effect
// cannot be freed); the effect popup then sets the tooltip, the asset archive, the asset folder
// and its host interface, sizes itself by getEditorSize and calls buildEditor once. The popup
// owns the panel and deletes it when it closes; a state load on the host's thread may free the
// effect before that, which the host then reports through isEffectUsable.
//
// The panel is its own background layer: static art (panel image, knob tracks, labels) is
// painted once into a cache at the scale the panel is shown at, and an enclosing layer (the popup's)
// stops at the panel instead of painting the panel's controls a second time.
//
// Every panel is the parameter delegate of its controls. Control k is bound to the effect's
// host parameter k; the pointers are taken once at construction, because the host parameters
// belong to the processor and outlive the effect, so refreshing controls never reaches into a
// freed effect. Their ranges are read as copies taken under the parameter's lock: the effect a
// state load puts in gives them new ones on the load's thread. What does reach into the effect
// (meters, curves, types) asks isEffectUsable first.
//
// Message thread only.
class VQMixerEffectEditor : public juce::Component,
                            public VQBackgroundLayer,
                            public VQBackground::Delegate,
                            public VQParameterDelegate
{
public:
    explicit VQMixerEffectEditor (VQMixerEffect* effect);
    ~VQMixerEffectEditor() override;

    // Loads the panel's art and fonts, creates and binds its controls, lays them out and
    // renders the cached art, then shows the current parameter values at once (not only after
    // the editor's first refresh tick).
    void buildEditor();

    // The panel's fixed size in component pixels.
    virtual juce::Point<int> getEditorSize() const;

    // The archive name of one of the panel's images: assetFolder + "/" + file.
    juce::String getAssetPath (const juce::String& file) const;

    VQMixerEffect* getEffect() const noexcept { return effect; }
    // The effect's type, read at construction like the parameters, so that the editor can name
    // and dress the panel without reaching into an effect a state load may have freed since.
    EffectTypeCode getEffectType() const noexcept { return effectType; }

    // False once the host says the effect is no longer the insert's, or while a load runs:
    // then nothing may call into the effect or its delegates. True without a host.
    bool isEffectUsable();

    // isEffectUsable held true for a scope: the host's effect lock is taken before the check and
    // kept until the access ends, so a state load on another thread cannot delete the effect
    // between the check and the reads. Keep it only for the few reads of one tick or pick.
    class EffectAccess
    {
    public:
        EffectAccess (juce::CriticalSection* lockToHold, VQMixerEffectEditor& panel);
        EffectAccess (EffectAccess&& other) noexcept;
        ~EffectAccess();
        explicit operator bool() const noexcept { return usable; }

    private:
        juce::CriticalSection* lock = nullptr;
        bool usable = false;
        JUCE_DECLARE_NON_COPYABLE (EffectAccess)
    };
    EffectAccess accessEffect();

    // The host tells the panel that its effect is about to be deleted; from then on the panel
    // never touches it again, whatever the host answers later.
    void effectWillBeDeleted() noexcept { effectGone = true; }

    void paint (juce::Graphics& g) override;
    // Once built: the panel's layout, then its cached art. Before that there is nothing to lay
    // out (the constructors' setSize lands here too).
    void resized() final;
    void paintBackground (juce::Graphics& g, float width, float height) override;

    // The parameter delegate every panel shares: value changes and gestures go to host
    // parameter k, with the value tooltip shown above the control during a drag.
    void parameterValueChanged (VQParameterComponent*, int k, float value) override;
    void parameterGestureBegan (VQParameterComponent* control, int k) override;
    void parameterGestureEnded (VQParameterComponent*, int k) override;
    // The panel's own text; the base shows the normalised value as a percentage.
    juce::String getParameterText (int k) override;
    juce::String getParameterName (int k) override;
    float getDefaultValue (int k) override;
    float getValue (int k) override;

    // The value tooltip's width for parameter k (its height is always 20).
    virtual int getTooltipWidth (int k) const;
    virtual juce::Point<float> getTooltipOffset (int k) const;

    // Host parameter k, or null when the effect has no such parameter.
    DynamicAudioParameterFloat* getHostParameter (int k) const;

    //==============================================================================
    // Helpers the panels share.

    // Parameter k's normalised value, clamped to 0..1 (0 when there is no such parameter).
    float normalisedValue (int k) const;
    // Parameter k's value in its own units: clamped, converted by its range, snapped.
    float plainValue (int k) const;
    // Sets parameter k from a list pick: value and listeners, no gesture.
    void setParameterFromPick (int k, float normalised);

    juce::Image loadImage (const juce::String& file) const;
    juce::Font loadFont (const char* name, float height, float extraKerning) const;
    // A label style as the panels build them: made with colour 0xff020202 and height 18, then
    // given its text colour, the archive font (at fontHeight with kerning) and its own height.
    VQTextStyle makeLabelStyle (juce::Colour colour, const char* fontName, float extraKerning,
                                float fontHeight, float styleHeight, int placement,
                                juce::Point<float> offset = {}) const;

    // Binds a knob to parameter k with its image and background label, and shows it.
    void addKnob (VQImageKnob& knob, int k, juce::Image image, const juce::String& label, const VQTextStyle& style);

    juce::String assetFolder;
    VQTooltip* valueTooltip = nullptr;
    AssetArchive* assets = nullptr;
    VQEffectPanelHost* panelHost = nullptr;

protected:
    // The panel's art, drawn by the default paintBackground; panels load it in buildControls.
    juce::Image backgroundImage;

    // The panel's own part of buildEditor. The base has no controls.
    virtual void buildControls() {}

    // Places the panel's controls. The base has none.
    virtual void layoutControls() {}

    // The panel's art stretched over its whole area; nothing when the image is missing.
    static void drawPanelArt (juce::Graphics& g, const juce::Image& art, float width, float height);

    VQMixerEffect* const effect;

private:
    std::array<DynamicAudioParameterFloat*, 12> hostParameters {};
    EffectTypeCode effectType = 0;
    bool effectGone = false;
    bool built = false;
    // An opaque copy of the cached art for repaints that lie inside the panel's rounded edge
    // (where the art has no transparency), and the layer render it was made from.
    juce::Image opaqueLayer;
    int opaqueLayerRender = -1;
    static constexpr int opaqueEdge = 8;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMixerEffectEditor)
};
