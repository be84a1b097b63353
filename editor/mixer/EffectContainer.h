#pragma once

#include "dsp/EffectTypes.h"
#include "editor/mixer/EffectDelegate.h"
#include "effect_editors/VQEffectPanelHost.h"
#include "toolkit/VQButtons.h"
#include "toolkit/VQPopupView.h"

#include <cstdint>

class MixerEngine;
class VQWaveformManager;

// Where the parts of the effect popup go for a panel of a given size, centred over a window.
struct EffectPopupGeometry
{
    juce::Rectangle<int> popup;    // in the window
    juce::Rectangle<int> panel;    // the rest in the popup
    juce::Rectangle<int> bypassSwitch;
    juce::Rectangle<int> closeButton;
};
EffectPopupGeometry effectPopupGeometry (juce::Point<int> panelSize, juce::Point<int> windowSize);

// The popup's title as it is set: its box lies between the bypass switch and the close button,
// effectPopupTitleClearance clear of each, and the text is centred in it, cut short with "..."
// when the whole title would not fit. popupWidth and the box are in the popup's pixels.
constexpr float effectPopupTitleClearance = 8.0f;
struct EffectPopupTitleFit
{
    juce::Rectangle<float> box;
    juce::String text;
};
EffectPopupTitleFit fitEffectPopupTitle (const juce::String& title, const juce::Font& font, int popupWidth);
// The most letters of a title the fit reads in font for popupWidth, a number that follows the
// box, never the name: a longer title is cut as its first reach + 1 letters are, whatever its
// width.
int effectPopupTitleReach (const juce::Font& font, int popupWidth);

// The insert's place as the popup title names it: the slot's name in capitals, "BUS 1",
// "BUS 2" or "MAIN OUT".
juce::String insertPlaceName (int locationType, int ownerIndex, const juce::String& slotName);
// "EQ - KICK": the effect's name in capitals, a dash and the place.
juce::String effectPopupTitle (const juce::String& effectName, const juce::String& placeName);
// The asset folder of an effect type's panel art ("Compressor", "StereoSpread", ...); "unknown"
// for any code the mixer does not make.
juce::String effectAssetFolder (EffectTypeCode code);

// The modal popup around one insert's effect panel, with the insert's bypass switch and a close
// button. The mixer view owns the panel and puts it in here while the popup shows; hiding the
// popup (close button, a click on the dimmed window, a state load) tells the mixer view, which
// deletes the panel.
//
// The popup is also the panel's host: it tells the panel whether its effect is still the one at
// the insert (same effect and no insert swapped since the panel was built) and lends it the
// mixer's insert lock, so that a state load on the host's thread cannot free the effect under a
// tick.
// Message thread only.
class EffectContainer : public VQPopupView,
                        public VQEffectPanelHost
{
public:
    // What the popup tells the insert's button row: the bypass of insert insertIndex is now
    // value (1 bypassed, 0 active).
    using ParamDelegate = EffectContainerParamDelegate;

    EffectContainer() = default;
    ~EffectContainer() override;

    // Once, after attach.
    void setup (juce::Component* editorWindow, MixerEngine* mixerEngine, VQWaveformManager* slotStore);
    // Before each show: the insert, the title and the bypass switch as the mixer holds it.
    // generation: the mixer's insert generation when the panel was built (read under the insert
    // lock with the effect); a later swap, even one before this call, leaves the panel inert.
    void configure (int location, juce::String effectName, int owner, int insert, ParamDelegate* asking,
                    uint32_t generation);

    void paintBackground (juce::Graphics& g, float width, float height) override;

    // VQEffectPanelHost
    bool isProcessorLoading() override;
    bool isEffectCurrent (const VQMixerEffect* candidate) override;
    juce::CriticalSection* getEffectLock() override;

    // The whole title, made on each call from the names read at configure.
    juce::String getTitle() const;
    VQSwitchButton& getBypassSwitch() noexcept { return bypassSwitch; }
    VQButton& getCloseButton() noexcept { return closeButton; }

    int locationType = 0;
    int ownerIndex = 0;
    int insertIndex = 0;
    ParamDelegate* buttons = nullptr;
    juce::Component* editor = nullptr;
    MixerEngine* mixer = nullptr;
    VQWaveformManager* slots = nullptr;
    juce::Image backgroundImage;

private:
    VQSwitchButton bypassSwitch;
    VQButton closeButton;
    // The effect's name and the slot's name as read at configure: the art's title is made from
    // them for the popup's width each time it is drawn.
    juce::String effectTitleName, slotTitleName;
    juce::Font titleFont;
    // The mixer's insert generation when the panel was built: any swap since then (a state load)
    // means the panel's effect may be gone, even if a new one sits at the same address.
    uint32_t openedGeneration = 0;
    uint32_t openedKit = 0;         // the kit the panel was opened on (kitStamp)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectContainer)
};
