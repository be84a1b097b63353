/*
 * Builds and serves the preset lists behind one lock. rescan walks the factory and user folders
 * into categories, and reloadCategoryLocked fills each category with the files that pass the
 * header rule. Selection, stepping, saving and deleting all change the shared categories, current
 * entry and step origin under that lock. Files are read through PathProvider with presetRules and
 * written through PathProvider::replaceFile, and the header helpers at the end add, check and
 * strip the same header the scan checks with passesPresetRule. Public methods take the lock; the
 * private helpers expect it held, and because juce::CriticalSection is re-entrant, public methods
 * can call one another while holding it.
 */
#include "processor/PresetStore.h"

namespace
{
// Reads the little-endian uint32 at byte 4 * wordIndex; the caller must already know those four
// bytes exist, as passesPresetRule ensures by checking the size first.
uint32_t wordAt (const void* data, int wordIndex) noexcept
{
    return juce::ByteOrder::littleEndianInt (static_cast<const uint8_t*> (data) + 4 * wordIndex);
}

// The rule shared by the scan (which has only the first 16 bytes and the file's size) and the
// readers of whole blocks. `size` is the whole length; `start` holds at least min(size, 16) bytes.
bool passesPresetRule (const void* start, size_t size) noexcept
{
    if (size < 4)
        return false;
    // Without the magic word the bytes are taken as a headerless state, and only at exactly
    // headerlessSize bytes.
    if (wordAt (start, 0) != PresetStore::magic)
        return size == (size_t) PresetStore::headerlessSize;
    // The && order leaves words 1 and 3 unread unless at least 17 bytes exist. Example: a 20-byte
    // file passes only when word 1 is pluginCode and word 3 is 20; a header claiming 16 bytes with
    // no state after it fails.
    return size > (size_t) PresetStore::headerSize
        && wordAt (start, 1) == PresetStore::pluginCode
        && (size_t) wordAt (start, 3) == size;
}

// A state holds references, never audio: a file beyond this is not a preset, and reading it
// whole could exhaust memory. A user may keep presets as symlinks into a folder of their own.
constexpr FileRules presetRules { 64 << 20, true };

// Reads only what the rule looks at, so a scan stays cheap however large the preset files are.
bool isValidPresetFile (const juce::File& file)
{
    // The stream applies presetRules when it opens the file; a file it refuses counts as not a
    // preset.
    CheckedFileStream in (file, presetRules);
    if (! in.openedOk())
        return false;
    const auto size = in.getTotalLength();
    uint8_t head[PresetStore::headerSize] = {};
    // Reads min(16, size) bytes: a 10-byte file gives 10, which passesPresetRule then refuses by
    // its size, so the zeroed rest of head is never judged.
    const auto wanted = (int) juce::jmin ((juce::int64) sizeof (head), size);
    if (in.read (head, wanted) != wanted)
        return false;
    return passesPresetRule (head, (size_t) size);
}

bool writeWholeFile (const juce::File& file, const juce::MemoryBlock& data)
{
    // The whole block goes out in one write, and that write's result decides whether replaceFile
    // renames the temporary file over the target.
    return PathProvider::replaceFile (file, [&data] (juce::OutputStream& out)
    {
        return out.write (data.getData(), data.getSize());
    }, 8192);
}

std::unique_ptr<juce::MemoryBlock> readWholePreset (const juce::String& path)
{
    // A path not starting with '/' gives null without touching the disk.
    if (! path.startsWithChar ('/'))
        return nullptr;
    // A fresh PathProvider per call lets the static loaders work without a store.
    return PathProvider ("Tindrel", PresetStore::appGroupId).loadFile (path, presetRules);
}

// Shown as the current name after rescan, when nothing is selected.
const char* const missingPresetName = "missing preset";
// Returned by displayNameFromFile for a name that should be cut but has no '_'.
const char* const unknownPresetName = "Unknown name";
}

//==============================================================================
PresetStore::PresetStore (const juce::String& factoryRoot, const juce::String& userRoot)
    : paths ("Tindrel", appGroupId), factoryRootName (factoryRoot), userRootName (userRoot)
{
    // The lists are filled as soon as the store exists.
    rescan();
}

PresetStore::~PresetStore() = default;

juce::File PresetStore::categoryFolder (const PresetCategory& category) const
{
    // A user category's folder already includes userRootName, so it joins the user folder
    // directly; factory folders sit under factoryRootName.
    if (category.isUser)
        return paths.getUserFolder().getChildFile (category.folder);
    return paths.getFactoryFolder().getChildFile (factoryRootName).getChildFile (category.folder);
}

bool PresetStore::namesAreCut (const PresetCategory& category) const
{
    // Only the user root itself, whose folder equals userRootName, keeps whole names; factory
    // categories and user sub-folders cut theirs.
    return ! category.isUser || category.folder != userRootName;
}

void PresetStore::addSubFolderCategories (const juce::File& root, bool isUser)
{
    // Each direct sub-folder becomes one category, in listDirectory order, and its presets are
    // read at once with cut names.
    for (const auto& path : PathProvider::listDirectory (root, PathProvider::listFolders, "*"))
    {
        const auto folderName = juce::File (path).getFileName();
        PresetCategory c;
        c.isUser = isUser;
        c.name = displayNameFromFile (folderName, false);
        // Joined with the native separator: the folder is handed to getChildFile as it stands.
        c.folder = isUser ? userRootName + juce::String::charToString (juce::File::getSeparatorChar()) + folderName : folderName;
        // The row it is about to take, so index matches its place in categories.
        c.index = categories.size();
        categories.add (c);
        reloadCategoryLocked (c.index, true);
    }
}

void PresetStore::rescan()
{
    const juce::ScopedLock sl (lock);
    // Rows are about to change, so the current entry is made not valid and the step origin is
    // cleared.
    categories.clearQuick();
    current.valid = false;
    current.name = missingPresetName;
    clearStepOrigin();

    juce::File factoryRoot;
    // Factory sub-folders are added only when findFactoryFile reports the root; they come before
    // the user ones.
    if (paths.findFactoryFile (factoryRootName, factoryRoot))
        addSubFolderCategories (factoryRoot, false);

    addSubFolderCategories (paths.getUserFolder().getChildFile (userRootName), true);

    // The user root is always the last category, present even before its folder exists.
    PresetCategory root;
    root.isUser = true;
    root.name = userRootName;
    root.folder = userRootName;
    root.index = categories.size();
    categories.add (root);
    // The root shows whole names; when its folder is missing, reloadCategoryLocked returns false
    // and the category stays empty.
    reloadCategoryLocked (root.index, false);
}

bool PresetStore::reloadCategory (int category, bool cutNames)
{
    const juce::ScopedLock sl (lock);
    return reloadCategoryLocked (category, cutNames);
}

bool PresetStore::reloadCategoryLocked (int r, bool cutNames)
{
    // Caller holds the lock.
    if (! juce::isPositiveAndBelow (r, categories.size()))
        return false;
    // Rows may move: a step origin would point at another preset.
    clearStepOrigin();
    auto& category = categories.getReference (r);
    const auto folder = categoryFolder (category);
    if (! folder.isDirectory())
        return false;

    // Factory categories always cut names; user categories cut only when asked. E.g. "03_Big
    // Kick.tindrelpreset" shows "Big Kick" cut and "03_Big Kick" whole.
    const bool keepWhole = cutNames ? false : category.isUser;
    category.presets.clearQuick();
    // Only files with the preset extension that pass the header rule are listed; rows are numbered
    // in listing order, so a skipped file leaves no gap.
    for (const auto& path : PathProvider::listDirectory (folder, PathProvider::listFiles, "*." + juce::String (extension)))
    {
        const juce::File file (path);
        if (! isValidPresetFile (file))
            continue;

        PresetEntry e;
        e.valid = true;
        e.name = displayNameFromFile (file.getFileName(), keepWhole);
        e.index = category.presets.size();
        e.category = r;
        e.isUser = category.isUser;
        e.path = path;
        category.presets.add (e);

        // A current preset of this category is matched by display name and takes its new row and
        // path; with duplicate names, the last match wins.
        if (current.valid && current.category == r && current.name == e.name)
            current = e;
    }
    return true;
}

//==============================================================================
juce::Array<PresetCategory> PresetStore::getCategories() const
{
    const juce::ScopedLock sl (lock);
    // A copy, so the caller can read it without the lock while the store changes.
    return categories;
}

int PresetStore::getNumCategories() const
{
    const juce::ScopedLock sl (lock);
    return categories.size();
}

PresetEntry PresetStore::getCurrentPreset() const
{
    const juce::ScopedLock sl (lock);
    return current;
}

const PresetEntry* PresetStore::entryAt (int category, int preset) const
{
    // The returned pointer stays good only while the lock is held and the lists are unchanged.
    if (! juce::isPositiveAndBelow (category, categories.size()))
        return nullptr;
    const auto& list = categories.getReference (category).presets;
    return juce::isPositiveAndBelow (preset, list.size()) ? &list.getReference (preset) : nullptr;
}

bool PresetStore::selectPreset (int category, int preset)
{
    const juce::ScopedLock sl (lock);
    const auto* e = entryAt (category, preset);
    if (e == nullptr)
        return false;
    current = *e;
    clearStepOrigin();
    return true;
}

bool PresetStore::selectPresetByName (const juce::String& categoryName, const juce::String& presetName)
{
    const juce::ScopedLock sl (lock);
    // Cleared even when nothing matches.
    clearStepOrigin();
    for (const auto& c : categories)
    {
        if (c.name != categoryName)
            continue;
        for (const auto& e : c.presets)
        {
            if (e.name == presetName)
            {
                current = e;
                return true;
            }
        }
    }
    // Nothing matched: current keeps its old row and path, but is not valid and shows the asked
    // name, so getCurrentHashes reports nothing.
    current.valid = false;
    current.name = presetName;
    return false;
}

bool PresetStore::selectPresetByHashes (int32_t categoryHash, int32_t presetHash)
{
    const juce::ScopedLock sl (lock);
    for (const auto& c : categories)
    {
        if (c.name.hashCode() != categoryHash)
            continue;
        for (const auto& e : c.presets)
            if (e.name.hashCode() == presetHash)
                return selectPreset (e.category, e.index);
    }
    return false;
}

void PresetStore::invalidateCurrent()
{
    const juce::ScopedLock sl (lock);
    current.valid = false;
    clearStepOrigin();
}

bool PresetStore::getCurrentHashes (int32_t& categoryHash, int32_t& presetHash) const
{
    const juce::ScopedLock sl (lock);
    if (! current.valid)
        return false;
    // A category row outside the lists hashes the empty string.
    const juce::String categoryName = juce::isPositiveAndBelow (current.category, categories.size())
                                          ? categories.getReference (current.category).name
                                          : juce::String();
    categoryHash = categoryName.hashCode();
    presetHash = current.name.hashCode();
    return true;
}

juce::String PresetStore::getPresetName (int category, int preset) const
{
    const juce::ScopedLock sl (lock);
    const auto* e = entryAt (category, preset);
    return e != nullptr ? e->name : juce::String();
}

PresetEntry PresetStore::findByName (const juce::String& name, int category) const
{
    const juce::ScopedLock sl (lock);
    if (juce::isPositiveAndBelow (category, categories.size()))
        for (const auto& e : categories.getReference (category).presets)
            if (e.name.equalsIgnoreCase (name))
                return e;
    return {};
}

void PresetStore::setCurrentName (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    current.valid = false;
    current.name = displayNameFromFile (text, true);
    clearStepOrigin();
}

bool PresetStore::neighbour (int step, int& category, int& preset) const
{
    // Caller holds the lock. Trace with categories A (2 presets), B (empty) and C (3): from A row
    // 1, step 1 gives i 2, past A, so it tries B row 0, finds B empty, then finds C row 0. From C
    // row 0, step -1 gives i -1, moves to B with i -1, then to A row 1.
    if (! current.valid || ! juce::isPositiveAndBelow (current.category, categories.size()))
        return false;
    // After a refused step an arrow in the same direction goes on from the refused preset, so it
    // can pass it; the other arrow leads away from the preset shown, as it always does.
    const bool fromOrigin = step == originStep && entryAt (originCategory, originIndex) != nullptr;
    // Empty categories are stepped over, so an arrow never leads nowhere.
    int c = fromOrigin ? originCategory : current.category;
    int i = (fromOrigin ? originIndex : current.index) + step;
    while (juce::isPositiveAndBelow (c, categories.size()))
    {
        const int count = categories.getReference (c).presets.size();
        if (step < 0 && i < 0)
        {
            // Going back past row 0 lands on the previous category's last row; c below 0 ends the
            // loop with nothing found.
            if (--c >= 0)
                i = categories.getReference (c).presets.size() - 1;
            continue;
        }
        if (juce::isPositiveAndBelow (i, count))
        {
            category = c;
            preset = i;
            return true;
        }
        if (step > 0)
        {
            ++c;
            i = 0;
        }
        else
        {
            // A backward step that is out of range hands over, on the next pass, to the previous
            // category through i -1.
            i = -1;
        }
    }
    return false;
}

bool PresetStore::hasNext() const
{
    const juce::ScopedLock sl (lock);
    int c = 0, i = 0;
    return neighbour (1, c, i);
}

bool PresetStore::hasPrevious() const
{
    const juce::ScopedLock sl (lock);
    int c = 0, i = 0;
    return neighbour (-1, c, i);
}

bool PresetStore::selectNext()
{
    const juce::ScopedLock sl (lock);
    int c = 0, i = 0;
    // selectPreset re-takes the lock and clears any step origin, so a successful arrow step starts
    // afresh.
    return neighbour (1, c, i) && selectPreset (c, i);
}

bool PresetStore::selectPrevious()
{
    const juce::ScopedLock sl (lock);
    int c = 0, i = 0;
    return neighbour (-1, c, i) && selectPreset (c, i);
}

bool PresetStore::findNeighbour (int step, int& category, int& preset) const
{
    const juce::ScopedLock sl (lock);
    // Any negative step counts as -1, and any other, zero included, as 1.
    return neighbour (step < 0 ? -1 : 1, category, preset);
}

void PresetStore::stepOver (int step, int category, int preset)
{
    const juce::ScopedLock sl (lock);
    // Recorded only when something is current and the refused row exists; the current preset
    // itself is left alone.
    if (! current.valid || entryAt (category, preset) == nullptr)
        return;
    originCategory = category;
    originIndex = preset;
    originStep = step < 0 ? -1 : 1;
}

void PresetStore::resetStepOrigin()
{
    const juce::ScopedLock sl (lock);
    clearStepOrigin();
}

//==============================================================================
std::unique_ptr<juce::MemoryBlock> PresetStore::readPresetFile (int category, int preset) const
{
    juce::String path;
    {
        // Only the path is taken under the lock; the file is read after the lock is released, so
        // disk reading does not hold up other threads.
        const juce::ScopedLock sl (lock);
        const auto* e = entryAt (category, preset);
        if (e == nullptr)
            return nullptr;
        path = e->path;
    }
    return readWholePreset (path);
}

std::unique_ptr<juce::MemoryBlock> PresetStore::loadPresetData (int category, int preset) const
{
    return stateOfPresetFile (readPresetFile (category, preset));
}

bool PresetStore::savePresetFile (const juce::File& file, const juce::MemoryBlock& state)
{
    // A copy, so the caller's block stays without a header.
    auto withHeader = state;
    addHeader (withHeader);
    return writeWholeFile (file, withHeader);
}

std::unique_ptr<juce::MemoryBlock> PresetStore::loadPresetFile (const juce::File& file)
{
    return stateOfPresetFile (readWholePreset (file.getFullPathName()));
}

std::unique_ptr<juce::MemoryBlock> PresetStore::stateOfPresetFile (std::unique_ptr<juce::MemoryBlock> whole)
{
    if (whole == nullptr || ! isValidPresetData (*whole))
        return nullptr;
    stripHeader (*whole);
    return whole;
}

bool PresetStore::savePreset (juce::MemoryBlock& state, const juce::String& name, int category)
{
    const juce::ScopedLock sl (lock);
    if (! juce::isPositiveAndBelow (category, categories.size()))
        return false;
    // A copy of the category, so the name rule and folder used below survive the reload.
    const auto c = categories.getReference (category);
    if (! c.isUser)
        return false;

    const auto legalName = legalPresetName (name);
    if (legalName.isEmpty())
        return false;

    // Saving over a preset of this category replaces its own file, whatever its name on disk;
    // a new preset of a sub-folder category gets a row prefix, so its shown name is the one given.
    const auto shownName = shownPresetName (name);
    juce::File target;
    // Matching either the given name or its dot-less shown form finds a preset of this category to
    // overwrite; e.g. "Big.Kick" matches a listed "BigKick".
    for (const auto& e : c.presets)
    {
        if (e.name == name || e.name == shownName)
        {
            target = juce::File (e.path);
            break;
        }
    }
    if (target == juce::File())
    {
        // After the highest row prefix in use, so the new preset is listed last.
        int lastRow = 0;
        for (const auto& e : c.presets)
            lastRow = juce::jmax (lastRow, juce::File (e.path).getFileName().upToFirstOccurrenceOf ("_", false, false).getIntValue());
        const auto fileBase = namesAreCut (c) ? juce::String (lastRow + 1).paddedLeft ('0', 2) + "_" + legalName
                                              : legalName;
        target = categoryFolder (c).getChildFile (fileBase + "." + extension);
    }

    // The caller's block gains the header here, even when the write then fails.
    addHeader (state);
    if (! writeWholeFile (target, state))
        return false;

    // Reloaded with the category's usual name rule; the saved preset is then found by path, not by
    // name. The result is false when the written file does not appear in the list.
    reloadCategoryLocked (category, namesAreCut (c));
    for (const auto& e : categories.getReference (category).presets)
    {
        if (juce::File (e.path) == target)
        {
            current = e;
            return true;
        }
    }
    return false;
}

bool PresetStore::deletePreset (int category, int preset)
{
    const juce::ScopedLock sl (lock);
    if (! juce::isPositiveAndBelow (category, categories.size()) || ! categories.getReference (category).isUser)
        return false;
    clearStepOrigin();
    // The current preset is dropped before the delete, so a failed delete still leaves nothing
    // current.
    if (current.category == category && current.index == preset)
        current.valid = false;

    const auto* e = entryAt (category, preset);
    if (e == nullptr || ! juce::File (e->path).deleteFile())
        return false;
    reloadCategoryLocked (category, namesAreCut (categories.getReference (category)));
    return true;
}

//==============================================================================
juce::String PresetStore::displayNameFromFile (const juce::String& text, bool keepWhole)
{
    auto s = text;
    if (! keepWhole)
    {
        // Files in cut categories carry a row prefix ("03_Big Kick"); one without it is not ours.
        const int underscore = text.indexOfChar ('_');
        if (underscore < 0)
            return unknownPresetName;
        s = text.substring (underscore + 1);
    }
    const int lastDot = s.lastIndexOfChar ('.');
    if (lastDot < 0)
        return s;
    // Drops the last dot-separated part and removes the other dots: "My.Kick.tindrelpreset" kept
    // whole gives "MyKick". Text without a dot is returned as it is.
    return s.substring (0, lastDot).removeCharacters (".");
}

juce::String PresetStore::legalPresetName (const juce::String& typed)
{
    // A name never leaves its folder: separators go, and ".." is refused outright. A leading "~"
    // goes too: juce::File::getChildFile takes "~name" for a home folder, not a child.
    auto legal = juce::File::createLegalFileName (typed).trim();
    while (legal.startsWithChar ('~'))
        legal = legal.substring (1).trim();
    if (legal.isEmpty() || legal.containsOnly (".") || legal.contains (".."))
        return {};
    return legal;
}

juce::String PresetStore::shownPresetName (const juce::String& typed)
{
    return legalPresetName (typed).removeCharacters (".");
}

void PresetStore::addHeader (juce::MemoryBlock& block)
{
    // The total counts the header: a 100-byte state gets 116 in the fourth word.
    const auto total = (uint32_t) (block.getSize() + headerSize);
    const uint32_t words[4] = { magic, pluginCode, formatWord, total };
    uint8_t header[headerSize];
    // Each word is stored least significant byte first, as wordAt reads it.
    for (int w = 0; w < 4; ++w)
        for (int k = 0; k < 4; ++k)
            header[4 * w + k] = (uint8_t) (words[w] >> (8 * k));
    block.insert (header, headerSize, 0);
}

bool PresetStore::isValidPresetData (const void* data, size_t size)
{
    return data != nullptr && passesPresetRule (data, size);
}

bool PresetStore::isValidPresetData (const juce::MemoryBlock& block)
{
    return isValidPresetData (block.getData(), block.getSize());
}

void PresetStore::stripHeader (juce::MemoryBlock& block)
{
    // Blocks without the header, headerless states among them, are left as they are.
    if (block.getSize() < 4 || wordAt (block.getData(), 0) != magic)
        return;
    // A header with nothing after it leaves an empty block.
    if (block.getSize() <= (size_t) headerSize)
        block.reset();
    else
        block.removeSection (0, headerSize);
}

std::unique_ptr<juce::MemoryBlock> PresetStore::parsePresetData (const void* data, int size)
{
    // The same rule as the scan; sizes of zero or below are refused before the cast to size_t.
    if (data == nullptr || size <= 0 || ! passesPresetRule (data, (size_t) size))
        return nullptr;
    auto block = std::make_unique<juce::MemoryBlock> (data, (size_t) size);
    stripHeader (*block);
    return block;
}
