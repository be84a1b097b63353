#include "processor/PathProvider.h"

#include <cstdlib>
#include <vector>

namespace
{
// Splits at every "/"; an empty piece between two separators is kept, an empty text gives none.
juce::StringArray splitPieces (const juce::String& path)
{
    juce::StringArray pieces;
    if (path.isEmpty())
        return pieces;

    int start = 0;
    for (;;)
    {
        const int slash = path.indexOfChar (start, '/');
        if (slash < 0)
        {
            pieces.add (path.substring (start));
            return pieces;
        }
        pieces.add (path.substring (start, slash));
        start = slash + 1;
    }
}

juce::File environmentFolder (const char* name)
{
    const char* value = std::getenv (name);
    if (value == nullptr || *value == 0)
        return {};
    const juce::String text = juce::String::fromUTF8 (value);
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}
}

PathProvider::PathProvider (const juce::String& product, const char* groupId)
    : appGroupId (groupId != nullptr ? juce::String::fromUTF8 (groupId) : juce::String()),
      productName (product)
{
    locateFolders();
}

juce::File PathProvider::getMakerFolder()
{
    auto base = environmentFolder ("XDG_DATA_HOME");
    if (base == juce::File())
    {
        const auto home = environmentFolder ("HOME");
        base = home != juce::File() ? home.getChildFile (".local/share")
                                    : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    }
    return base.getChildFile ("Vastrumel");
}

void PathProvider::locateFolders()
{
    rootFolder = getMakerFolder().getChildFile (productName);
    userFolder = rootFolder;
    factoryFolder = rootFolder;
}

juce::File PathProvider::resolveSharedPath (const juce::String& product, const juce::String& relativePath)
{
    auto file = getMakerFolder().getChildFile (product);
    if (file.getFullPathName().isEmpty() || ! file.exists())
        return {};

    for (const auto& piece : splitPieces (relativePath))
    {
        file = file.getChildFile (piece);
        if (file.getFullPathName().isEmpty() || ! file.exists())
            return {};
    }
    return file;
}

bool PathProvider::findUserFile (const juce::String& relativePath, juce::File& result) const
{
    result = userFolder.getChildFile (relativePath);
    return result.getFullPathName().isNotEmpty() && result.exists();
}

bool PathProvider::findFactoryFile (const juce::String& relativePath, juce::File& result) const
{
    result = factoryFolder.getChildFile (relativePath);
    return result.getFullPathName().isNotEmpty() && result.exists();
}

std::unique_ptr<juce::MemoryBlock> PathProvider::loadFile (const juce::String& relativePath, FileRules rules) const
{
    // JUCE would read a leading "~name" as a home folder.
    if (relativePath.startsWithChar ('~'))
        return nullptr;
    // No existence check first: the one open below is the check, so nothing can be swapped in
    // between.
    const auto file = relativePath.startsWithChar ('/') ? juce::File (relativePath) : userFolder.getChildFile (relativePath);
    return readCheckedFile (file, rules);
}

juce::StringArray PathProvider::listDirectory (const juce::File& folder, int kind, const juce::String& wildcard)
{
    juce::StringArray paths;
    if (! folder.isDirectory())
        return paths;

    // Without ignoreHiddenFiles the iterator includes hidden entries, as the stores expect.
    const int whatToLook = kind == listFolders ? juce::File::findDirectories : juce::File::findFiles;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, wildcard, whatToLook))
        paths.add (entry.getFile().getFullPathName());

    // Upper-cased code-point order, so listings do not depend on the file system's order or locale.
    // Each key is made once: upper-casing inside the comparison dominated a preset scan.
    std::vector<std::pair<juce::String, int>> keys;
    keys.reserve ((size_t) paths.size());
    for (int i = 0; i < paths.size(); ++i)
        keys.emplace_back (paths[i].toUpperCase(), i);
    std::sort (keys.begin(), keys.end(), [] (const auto& a, const auto& b)
    {
        const int order = a.first.compare (b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });

    juce::StringArray sorted;
    sorted.ensureStorageAllocated (paths.size());
    for (const auto& k : keys)
        sorted.add (paths[k.second]);
    return sorted;
}

bool PathProvider::writeFile (const juce::String& folderPath, const juce::String& fileName,
                              const juce::MemoryBlock& data) const
{
    auto folder = userFolder;
    for (const auto& piece : splitPieces (folderPath))
    {
        folder = folder.getChildFile (piece);
        if (folder.exists() && ! folder.isDirectory())
        {
            DBG ("Invalid path (pathname is file)");
            return false;
        }
        if (! folder.exists())
            folder.createDirectory();
    }

    const auto target = folder.getChildFile (fileName);
    if (data.isEmpty())
    {
        // Removes an old file or an empty folder.
        if (target.exists())
            target.deleteFile();
        return true;
    }
    return replaceFile (target, [&data] (juce::OutputStream& out) { return out.write (data.getData(), data.getSize()); },
                        8192);
}

bool PathProvider::replaceFile (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                                size_t bufferSize)
{
    if (target.getFullPathName().isEmpty())
        return false;
    // An empty folder in the way is removed; one with content stays and the write fails.
    if (target.isDirectory() && ! target.deleteFile())
        return false;
    if (! target.getParentDirectory().createDirectory())
        return false;

    // The temporary file sits in the target's folder, so the rename never crosses file systems;
    // it is hidden and has an extension of its own, so no listing of presets or slot files
    // picks up one that a crash left behind.
    const auto partName = "." + target.getFileName() + "." + juce::Uuid().toString().substring (0, 12) + ".part";
    juce::TemporaryFile temp (target, target.getSiblingFile (partName));
    {
        juce::FileOutputStream out (temp.getFile(), bufferSize);
        if (! out.openedOk())
            return false;
        if (! write (out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

// The factory folder is taken even when it is not installed: a path joined to it then names no
// file, so the slot counts as missing, and the two conversions stay each other's inverse.
juce::File slotBaseFolder (juce::int32 type)
{
    const PathProvider paths ("Tindrel", "group.vastrumel.Tindrel");
    if (type == SlotPathFactory)
        return paths.getFactoryFolder().getChildFile ("Factory Slots");
    if (type == SlotPathUser)
        return paths.getUserFolder().getChildFile ("User Slots");
    return {};
}

juce::String slotPathToAbsolute (const juce::String& storedPath, juce::int32 type)
{
    if (storedPath.length() <= 2 || type == SlotPathAbsolute)
        return storedPath;

    const auto base = slotBaseFolder (type).getFullPathName();
    if (! base.startsWithChar ('/'))
        return storedPath;

    // A state may come from anywhere, so the pieces are joined as plain names, never through
    // juce::File: that would take a first piece "~name" as someone's home folder, and a name
    // left unexpanded has itself as parent, which sent the containment check into endless
    // recursion. "." and empty pieces add nothing; ".." steps back only over pieces this path
    // added. A path that would leave the slot folder stays in its stored form, which the loader
    // counts as a missing file.
    juce::StringArray kept;
    for (const auto& piece : splitPieces (storedPath))
    {
        if (piece.isEmpty() || piece == ".")
            continue;
        if (piece == "..")
        {
            if (kept.isEmpty())
                return storedPath;
            kept.remove (kept.size() - 1);
            continue;
        }
        kept.add (piece);
    }
    if (kept.isEmpty())
        return storedPath;
    return base.trimCharactersAtEnd ("/") + "/" + kept.joinIntoString ("/");
}

juce::String slotPathToStored (const juce::String& absolutePath, juce::int32 type)
{
    const bool relativeType = type == SlotPathFactory || type == SlotPathUser;

    // A path that never resolved (see slotPathToAbsolute) is still in its stored form; JUCE would
    // count "~name" as absolute, so only a leading "/" does.
    if (! absolutePath.startsWithChar ('/'))
        return relativeType ? absolutePath.replaceCharacter ('\\', '/') : absolutePath;

    // Codes other than the two folder types keep the path whole rather than cutting a guessed base.
    if (! relativeType)
        return juce::File (absolutePath).getFullPathName();

    // A stored form that starts with "/" but never resolved (it would have left the folder) is
    // kept as it is rather than cut at a base it does not lie under.
    const auto base = slotBaseFolder (type).getFullPathName();
    if (! absolutePath.startsWith (base.trimCharactersAtEnd ("/") + "/"))
        return absolutePath.replaceCharacter ('\\', '/');
    const int n = base.length();
    return absolutePath.substring (n + 1).replaceCharacter ('\\', '/');
}
