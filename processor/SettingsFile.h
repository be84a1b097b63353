#pragma once

#include "processor/PathProvider.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The machine-wide preferences file shared by every instance: <data root>/Tindrel.settings.
// Message thread only. Two instances hold their own PropertiesFile on the same file; the last
// one to save wins.
class SettingsFile
{
public:
    SettingsFile (const juce::String& productName, const juce::String& makerName);
    ~SettingsFile();

    juce::PropertiesFile& getProperties() { return *properties; }
    juce::File getFile() const { return properties->getFile(); }

    PathProvider paths;
    std::unique_ptr<juce::PropertiesFile> properties;

private:
    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
