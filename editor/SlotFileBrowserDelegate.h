#pragma once

#include <juce_core/juce_core.h>

// What a slot file browser reports to its owner. The browser view itself comes with the slot
// file operations; its owners (the editor among them) implement this.
class SlotFileBrowser
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        // A slot file was picked; pathKind 0 factory, 1 user, 2 any other place.
        virtual void slotFileChosen (const juce::String& path, int pathKind) = 0;
        virtual void importRequested() = 0;
        virtual void exportRequested (const juce::String& /*path*/) {}
        virtual void deleteRequested (const juce::File& file) = 0;
        virtual void browserTabChanged (int tab) = 0;
    };

    virtual ~SlotFileBrowser() = default;
};
