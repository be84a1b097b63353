#pragma once

#include <juce_core/juce_core.h>

class VQMixerEffect;

// What an open effect panel asks of the editor that hosts it. The editor's effect popup
// implements it; panels shown on their own (tests, the gallery) run without one.
//
// An insert's effect can be deleted while its panel is open (a state or preset load, an insert
// swap), and the panel's delegate pointers lead into that effect. A panel therefore asks before
// every timer tick or list pick that reaches into the effect. Message thread only.
class VQEffectPanelHost
{
public:
    virtual ~VQEffectPanelHost() = default;

    // True while the processor loads a state or a preset: effects may be replaced under the panel.
    virtual bool isProcessorLoading() = 0;

    // True while effect is still the one the mixer holds at the panel's insert
    // (getInsertEffect (location, owner, insert) == effect).
    virtual bool isEffectCurrent (const VQMixerEffect* effect) = 0;

    // The lock under which effects are replaced, or null when nothing replaces them on another
    // thread. A panel holds it from its check to the end of its use of the effect.
    virtual juce::CriticalSection* getEffectLock() { return nullptr; }
};
