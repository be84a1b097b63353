#pragma once

#include "presets/PresetFileChooser.h"

namespace tindrel::test
{
// Answers every preset chooser at once with the file the test set (an empty file: cancelled),
// and logs what was asked.
struct ScriptedPresetChooser : PresetFileChooser
{
    void chooseFileToOpen (const juce::String& title, const juce::String& patterns, Callback cb) override
    {
        log.add ("open " + title + " " + patterns);
        cb (answer);
    }
    void chooseFileToSave (const juce::String& title, const juce::String& patterns, Callback cb) override
    {
        log.add ("save " + title + " " + patterns);
        cb (answer);
    }
    juce::File answer;
    juce::StringArray log;
};
}
