#pragma once

#include "base/CheckedFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Where a slot remembers its file: the folder its stored path is relative to.
enum SlotPathType : juce::int32
{
    SlotPathFactory = 0,  // relative to the factory slots folder
    SlotPathUser = 1,     // relative to the user slots folder
    SlotPathAbsolute = 2  // stored unchanged (also: no file)
};

// Locates the maker's folders of one product and performs the few whole-file operations the stores
// need. A plain value: copy it freely; it creates no folder until writeFile is asked to.
//
// On Linux the machine-wide application-data folder JUCE offers (/opt) is not writable by users, so
// the data root is $XDG_DATA_HOME (default ~/.local/share) / "Vastrumel" / product.
//
// Any thread may use its own PathProvider: no operation keeps shared mutable state.
class PathProvider
{
public:
    PathProvider (const juce::String& productName, const char* appGroupId);

    void locateFolders();

    juce::File getRootFolder() const { return rootFolder; }
    juce::File getUserFolder() const { return userFolder; }
    juce::File getFactoryFolder() const { return factoryFolder; }
    const juce::String& getProductName() const { return productName; }
    const juce::String& getAppGroupId() const { return appGroupId; }

    // The folder under which every product of the maker keeps its data.
    static juce::File getMakerFolder();

    // [maker folder]/product/relativePath when the product folder and every component of the
    // "/"-separated relative path exist; otherwise an empty file.
    static juce::File resolveSharedPath (const juce::String& productName, const juce::String& relativePath);

    bool findUserFile (const juce::String& relativePath, juce::File& result) const;
    bool findFactoryFile (const juce::String& relativePath, juce::File& result) const;

    // Whole files read by loadFile unless the caller's kind has rules of its own.
    static constexpr FileRules wholeFileRules { 64 << 20, true };

    // The whole file, or null when it is missing, not a regular file, beyond the rules, unreadable
    // or read short. Opened once and checked on its descriptor (see CheckedFileStream).
    std::unique_ptr<juce::MemoryBlock> loadFile (const juce::String& relativePath, FileRules rules = wholeFileRules) const;

    enum ListKind { listFolders = 1, listFiles = 2 };
    // Full paths of the folder's direct entries of that kind, hidden ones included, ordered by
    // their upper-cased full paths.
    static juce::StringArray listDirectory (const juce::File& folder, int kind, const juce::String& wildcard);

    // Writes userFolder/folderPath/fileName, creating missing folders and replacing an old file
    // (see replaceFile). An empty block only removes the old file.
    bool writeFile (const juce::String& folderPath, const juce::String& fileName, const juce::MemoryBlock& data) const;

    // Writes a temporary file beside `target` through `write` (a buffered stream of bufferSize
    // bytes) and renames it over the target, so an old file survives a failed or partial write.
    // Creates the parent folder when missing. False when opening, writing, flushing or the
    // rename fails; `write` returning false also counts as failure. Any thread.
    static bool replaceFile (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                             size_t bufferSize = 16384);

private:
    juce::String appGroupId;
    juce::File rootFolder;
    juce::File userFolder;
    juce::File factoryFolder;
    juce::String productName;
};

// The two conversions between a slot file's absolute path and the form a state stores.
// Safe on any thread: each call builds its own PathProvider.
// The folder stored slot paths of that type are relative to; empty for type 2 and unknown codes.
juce::File slotBaseFolder (juce::int32 type);
juce::String slotPathToAbsolute (const juce::String& storedPath, juce::int32 type);
juce::String slotPathToStored (const juce::String& absolutePath, juce::int32 type);
