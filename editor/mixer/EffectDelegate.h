#pragma once

#include <cstdint>

class VQMixerEffectEditor;

// An insert's button row as the effect popup sees it: the popup's own bypass switch reports
// here so that the row shows the same state at once. EffectContainer names it
// EffectContainer::ParamDelegate; it lives here so that the button rows need not see the popup.
// Message thread only.
class EffectContainerParamDelegate
{
public:
    virtual ~EffectContainerParamDelegate() = default;
    // value: 1 bypassed, 0 active; insertIndex: 0 or 1.
    virtual void paramChanged (int value, int insertIndex) = 0;
};

// Shows an insert's editor panel in the effect popup. The mixer view implements it and owns the
// panel from here on (it deletes it when the popup closes); a null panel shows nothing.
// locationType is the InsertLocation (0 channel strip, 1 send bus, 2 main); ownerIndex the slot,
// the bus (0 or 1) or 0 for main; insertIndex 0 or 1; buttons the row that asked;
// insertGeneration the mixer's insert generation read under the insert lock together with the
// panel's construction: once it has moved on, the panel's effect may be gone.
// Message thread only.
class EffectDelegate
{
public:
    virtual ~EffectDelegate() = default;
    virtual void showEffectEditor (VQMixerEffectEditor* editor, int locationType, int ownerIndex, int insertIndex,
                                   EffectContainerParamDelegate* buttons, uint32_t insertGeneration) = 0;
};
