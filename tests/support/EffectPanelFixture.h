#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dsp/EffectFactory.h"
#include "dsp/VQMixerEffect.h"
#include "effect_editors/VQEffectPanelHost.h"
#include "effect_editors/VQMixerEffectEditor.h"
#include "dsp/DynamicAudioParameterFloat.h"
#include "support/InsertTestProcessor.h"
#include "toolkit/AssetArchive.h"
#include "toolkit/VQTooltip.h"

namespace tindrel::test
{
// The value tooltip, recording where and how wide the panels ask it to show.
class RecordingTooltip : public VQTooltip
{
public:
    void showAt (juce::Component* target, int width, int height, int placement, float gap,
                 juce::Point<float> offset, int just) override
    {
        shownFor = target;
        shownWidth = width;
        shownHeight = height;
        shownPlacement = placement;
        shownGap = gap;
        shownOffset = offset;
        VQTooltip::showAt (target, width, height, placement, gap, offset, just);
    }

    juce::Component* shownFor = nullptr;
    int shownWidth = 0, shownHeight = 0, shownPlacement = -1;
    float shownGap = 0;
    juce::Point<float> shownOffset;
};

// What the effect popup will answer a panel; tests flip it.
class FakePanelHost : public VQEffectPanelHost
{
public:
    bool isProcessorLoading() override { return loading; }
    bool isEffectCurrent (const VQMixerEffect* e) override { return e == current; }

    bool loading = false;
    const VQMixerEffect* current = nullptr;
};

// Records what a host sees of one parameter: gestures and values, in order.
class RecordingParameterListener : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged (int, float v) override { events.push_back ("value " + juce::String (v, 3).toStdString()); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    std::vector<std::string> events;
};

// The art tool's archive from this build.
inline AssetArchive* builtArchive()
{
#ifdef TINDREL_BUILT_ASSET_ARCHIVE
    static AssetArchive archive { juce::File (TINDREL_BUILT_ASSET_ARCHIVE) };
    return archive.isOpen() ? &archive : nullptr;
#else
    return nullptr;
#endif
}

// One insert effect of a type on its own block of 12 host parameters, and its panel built as
// the popup builds it (tooltip, archive, folder, then buildEditor, then the bounds).
struct EffectPanelFixture
{
    InsertTestProcessor host;
    std::unique_ptr<VQMixerEffect> effect;
    RecordingTooltip tooltip;
    juce::Component tooltipParent;

    explicit EffectPanelFixture (const char (&code)[5]) : EffectPanelFixture (makeEffectTypeCode (code)) {}

    explicit EffectPanelFixture (EffectTypeCode code)
        : effect (createInsertEffect (code, host.insertBlock ("Ch 1 Ins 1 "), 48000.0, 256, insertOnChannel))
    {
        tooltipParent.setSize (800, 400);
    }

    DynamicAudioParameterFloat& parameter (int k) { return *effect->getParameter (k); }
    // Sets a parameter's normalised value as host automation would.
    void automate (int k, float normalised) { parameter (k).setValueNotifyingHost (normalised); }

    void build (VQMixerEffectEditor& panel, const juce::String& folder, bool withArt = true)
    {
        tooltipParent.addAndMakeVisible (panel);
        panel.valueTooltip = &tooltip;
        panel.assets = withArt ? builtArchive() : nullptr;
        panel.assetFolder = "FX/" + folder;
        panel.buildEditor();
        const auto size = panel.getEditorSize();
        panel.setBounds (0, 0, size.x, size.y);
    }
};

// Whether a component takes clicks itself.
inline bool takesClicks (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

// The panel painted into an image at a scale, as a display would show it.
inline juce::Image paintPanel (juce::Component& panel, float scale = 1.0f)
{
    return panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
}
}
