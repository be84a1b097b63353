#include "processor/SettingsFile.h"

namespace
{
juce::PropertiesFile::Options settingsOptions (const juce::String& productName, const juce::String& makerName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = ".settings";
    options.folderName = makerName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.processLock = nullptr;
    return options;
}
}

SettingsFile::SettingsFile (const juce::String& productName, const juce::String& makerName)
    : paths (productName, nullptr)
{
    // The explicit file overrides where the options would put it; a missing or damaged file reads
    // as empty settings.
    const auto file = paths.getUserFolder().getChildFile (productName + ".settings");
    properties = std::make_unique<juce::PropertiesFile> (file, settingsOptions (productName, makerName));
}

SettingsFile::~SettingsFile()
{
    properties.reset();
}
