#pragma once

#include "processor/PathProvider.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The machine-wide preferences file shared by every instance: <data root>/Tindrel.settings.
// Message thread only. Two instances hold their own properties on the same file; the last one to
// change a value wins.
//
// The framework's PropertiesFile would open the file by path itself (a named pipe there blocks it
// for ever, a symlink leads it anywhere), so it is given no file: the file is read here, opened
// once and checked, in the framework's compressed binary format, and every change is written back
// at once through a temporary file.
class SettingsFile
{
public:
    // Far beyond a handful of preferences; a larger file is not ours and reads as empty settings.
    static constexpr FileRules fileRules { 1 << 20, false };

    SettingsFile (const juce::String& productName, const juce::String& makerName);
    ~SettingsFile();

    juce::PropertiesFile& getProperties();
    juce::File getFile() const { return file; }

    PathProvider paths;

private:
    class Properties;

    bool save();

    juce::File file;
    std::unique_ptr<Properties> properties;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
