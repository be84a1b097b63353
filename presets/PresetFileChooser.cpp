/*
 * Turns both requests into one launch with different mode flags, building a new juce::FileChooser
 * each time.
 */
#include "presets/PresetFileChooser.h"

void AsyncPresetFileChooser::chooseFileToOpen (const juce::String& title, const juce::String& patterns, Callback callback)
{
    launch (title, patterns, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            std::move (callback));
}

void AsyncPresetFileChooser::chooseFileToSave (const juce::String& title, const juce::String& patterns, Callback callback)
{
    launch (title, patterns,
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                | juce::FileBrowserComponent::warnAboutOverwriting,
            std::move (callback));
}

void AsyncPresetFileChooser::launch (const juce::String& title, const juce::String& patterns, int flags, Callback callback)
{
    // An empty juce::File lets the system pick the starting folder, and true asks for the native
    // dialog.
    chooser = std::make_unique<juce::FileChooser> (title, juce::File(), patterns, true);
    chooser->launchAsync (flags, [cb = std::move (callback)] (const juce::FileChooser& fc)
    {
        // An empty callback is allowed, and the chosen file is then dropped.
        if (cb)
            cb (fc.getResult());
    });
}
