#include "processor/SettingsFile.h"

namespace
{
// The framework's binary settings formats: this magic and then the values, or this magic and then
// the values gzip-compressed.
const int plainMagic = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
const int compressedMagic = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

// A small file may still unpack to any size; the values never need more than this.
constexpr juce::int64 maxUnpackedBytes = 4 << 20;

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
    // Saving is ours, on every change (see Properties).
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.processLock = nullptr;
    return options;
}

void readValues (juce::InputStream& source, juce::StringPairArray& values)
{
    // The region starts where the values do: behind the magic in the plain form, at the start of
    // the unpacked bytes in the compressed one.
    juce::SubregionStream in (&source, source.getPosition(), maxUnpackedBytes, false);
    int count = in.readInt();
    while (--count >= 0 && ! in.isExhausted())
    {
        const auto key = in.readString();
        const auto value = in.readString();
        if (key.isNotEmpty())
            values.set (key, value);
    }
}

// A missing or damaged file reads as empty settings.
void readSettings (const juce::MemoryBlock& bytes, juce::StringPairArray& values)
{
    juce::MemoryInputStream in (bytes, false);
    const int magic = in.readInt();
    if (magic == plainMagic)
    {
        readValues (in, values);
    }
    else if (magic == compressedMagic)
    {
        juce::GZIPDecompressorInputStream unpacked (in);
        readValues (unpacked, values);
    }
}
}

class SettingsFile::Properties : public juce::PropertiesFile
{
public:
    Properties (SettingsFile& o, const Options& chosen) : juce::PropertiesFile (juce::File(), chosen), owner (o) {}

protected:
    void propertyChanged() override
    {
        juce::PropertiesFile::propertyChanged();
        if (owner.save())
            setNeedsToBeSaved (false);
    }

private:
    SettingsFile& owner;
};

SettingsFile::SettingsFile (const juce::String& productName, const juce::String& makerName)
    : paths (productName, nullptr),
      file (paths.getUserFolder().getChildFile (productName + ".settings"))
{
    properties = std::make_unique<Properties> (*this, settingsOptions (productName, makerName));
    if (const auto bytes = readCheckedFile (file, fileRules))
        readSettings (*bytes, properties->getAllProperties());
}

juce::PropertiesFile& SettingsFile::getProperties()
{
    return *properties;
}

SettingsFile::~SettingsFile()
{
    properties.reset();
}

bool SettingsFile::save()
{
    const auto& values = properties->getAllProperties();
    return PathProvider::replaceFile (file, [&values] (juce::OutputStream& out)
    {
        if (! out.writeInt (compressedMagic))
            return false;
        juce::GZIPCompressorOutputStream zipped (out, 9);
        bool ok = zipped.writeInt (values.size());
        for (int i = 0; ok && i < values.size(); ++i)
            ok = zipped.writeString (values.getAllKeys()[i]) && zipped.writeString (values.getAllValues()[i]);
        zipped.flush();
        return ok;
    });
}
