#pragma once

#include "processor/PathProvider.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

// One preset of the lists. A plain value, copied between the store and the preset manager.
struct PresetEntry
{
    bool valid = false;     // names a preset of the lists
    juce::String name;      // display name
    int32_t index = 0;      // row within its category
    int32_t category = 0;   // row of its category
    bool isUser = false;    // copied from its category
    juce::String path;      // full path of the preset file
};

// One preset category: a sub-folder of "Factory Presets" or "User Presets", or the user root.
struct PresetCategory
{
    bool isUser = false;    // only user categories accept saving and deleting
    juce::String name;      // display name
    juce::String folder;    // relative to the factory or user folder, native separators
    int32_t index = 0;      // its row
    juce::Array<PresetEntry> presets;
};

// Frees a block handed out by the store. unique_ptr does it too; this is for callers that took
// ownership with release().
inline void deleteMemoryBlock (juce::MemoryBlock* block) { delete block; }

// The preset categories and presets found on disk, the current preset, and reading, saving and
// deleting preset files.
//
// A preset file is a processor state written as a preset behind a 16-byte header: 'Zurk',
// 'Cebh', the format word and the file's total length, each a little-endian uint32. A file
// without the header is taken only when it is exactly headerlessSize bytes long.
//
// Categories: each sub-folder of the factory root, each sub-folder of the user root, then the
// user root itself ("User Presets"), always last. Sub-folder names and the preset names in
// sub-folder categories are shown after their first "_".
//
// Threads: the message thread (preset manager, processor construction), the host's state thread
// (the state writer reads the current preset) and the state loader's thread (reselection by
// hashes) all reach the store, so every operation takes the store's own lock. The audio thread
// never uses it.
class PresetStore
{
public:
    static constexpr uint32_t magic = 0x5a75726b;       // 'Zurk'
    static constexpr uint32_t pluginCode = 0x43656268;  // 'Cebh'
    static constexpr uint32_t formatWord = 0x01000000;
    static constexpr int headerSize = 16;
    static constexpr int headerlessSize = 4919;
    static constexpr const char* extension = "tindrelpreset";
    static constexpr const char* appGroupId = "group.vastrumel.tindrel";

    // Scans at once. The processor passes "Factory Presets" and "User Presets".
    PresetStore (const juce::String& factoryRootName, const juce::String& userRootName);
    ~PresetStore();

    // Rebuilds the categories from the folders; afterwards no preset is current and the current
    // name reads "missing preset".
    void rescan();

    // Re-reads one category's preset files; selects nothing, but a current preset of that
    // category follows its new row and path. cutNames shows names after their first "_"; without
    // it, user categories show whole file names. False when the category's folder is missing
    // (its list then stays as it was) or the row does not exist.
    bool reloadCategory (int category, bool cutNames);
    bool scanCategory (int category, bool cutNames) { return reloadCategory (category, cutNames); }

    juce::Array<PresetCategory> getCategories() const;
    int getNumCategories() const;
    PresetEntry getCurrentPreset() const;

    // The entry at (category, preset) becomes current. False, current unchanged, for rows
    // outside the lists.
    bool selectPreset (int category, int preset);

    // The first category named exactly categoryName holding a preset named exactly presetName:
    // that preset becomes current. Otherwise the current preset becomes not valid, showing
    // presetName, and the result is false.
    bool selectPresetByName (const juce::String& categoryName, const juce::String& presetName);

    // The first preset whose category name and name have these juce::String::hashCode values
    // becomes current. False, current unchanged, when none matches.
    bool selectPresetByHashes (int32_t categoryHash, int32_t presetHash);

    // The state loader's answer to a reference that matches nothing: no preset is current.
    void invalidateCurrent();

    // The hashes that name the current preset in a host state; false when none is current.
    bool getCurrentHashes (int32_t& categoryHash, int32_t& presetHash) const;

    // Empty when a row is outside its list.
    juce::String getPresetName (int category, int preset) const;

    // The first entry of the category whose name equals `name` ignoring case; an entry with
    // valid false and empty name and path when there is none.
    PresetEntry findByName (const juce::String& name, int category) const;

    // The current preset becomes not valid, showing displayNameFromFile (text, true).
    void setCurrentName (const juce::String& text);

    // Stepping for the preset bar's arrows: the preset after or before the current one (or,
    // going on in the direction of a refused step, the refused preset's place, see stepOver),
    // across categories, stepping over empty ones.
    // Nothing is next or previous to a preset that is not valid. selectNext and selectPrevious
    // make it current and are false when there is none.
    bool hasNext() const;
    bool hasPrevious() const;
    bool selectNext();
    bool selectPrevious();

    // Where selectNext (step 1) or selectPrevious (step -1) would go, without selecting it, so a
    // caller can load the preset first and select it only when the load worked.
    bool findNeighbour (int step, int& category, int& preset) const;

    // An arrow step (1 next, -1 previous) to (category, preset) was refused: the current preset
    // stays, but a further step in the same direction, and hasNext or hasPrevious for it, start
    // from the refused preset's place, so the arrow can pass it. A step the other way starts from
    // the current preset, the one the bar shows. Ignored when nothing is current or the row is
    // outside the lists. Any change of the current preset or of the lists puts the steps back on
    // the current preset; resetStepOrigin does so directly (a pick in the browser).
    void stepOver (int step, int category, int preset);
    void resetStepOrigin();

    // The preset's whole file, or null for rows outside the lists or an unreadable file.
    std::unique_ptr<juce::MemoryBlock> readPresetFile (int category, int preset) const;

    // The preset's state without its header, ready for the processor's state loader with the
    // preset flag; null when unreadable or not a valid preset file.
    std::unique_ptr<juce::MemoryBlock> loadPresetData (int category, int preset) const;

    // Saves a state written with the preset flag as a preset of a user category: over the file
    // of that category's preset of the same name when there is one, else as a new file named
    // after the preset in that category's folder. The name is made a legal file name, so it can
    // never leave the folder. Re-reads the category and makes the saved preset current. False,
    // current unchanged, for factory categories, rows outside the list, an empty name or a
    // failed write. The block gains the header.
    bool savePreset (juce::MemoryBlock& state, const juce::String& name, int category);

    // Deletes a user preset's file and re-reads its category. Deleting the current preset makes
    // it not valid even when the file stays. False for factory categories, rows outside the
    // lists, or a file that could not be deleted.
    bool deletePreset (int category, int preset);

    // A file or folder name as shown: the text after its first "_" (the whole text when it has
    // none) unless keepWhole, then with its last dot-separated part dropped and its other dots
    // removed.
    static juce::String displayNameFromFile (const juce::String& text, bool keepWhole);

    // A typed preset name as savePreset writes it: a legal file name, trimmed; empty (refused)
    // when nothing is left, or it is only dots or holds "..". shownPresetName is the name the
    // lists then show for it (dots dropped, as displayNameFromFile does).
    static juce::String legalPresetName (const juce::String& typed);
    static juce::String shownPresetName (const juce::String& typed);

    // The header and its checks. addHeader prepends the header in place. isValidPresetData: a
    // header with this plug-in's code, a total length equal to the data's and at least one byte
    // of state, or no header and exactly headerlessSize bytes. stripHeader removes a header in
    // place (a block without one is left alone). parsePresetData copies the bytes and returns
    // the state without its header, or null when they are not a valid preset.
    static void addHeader (juce::MemoryBlock& block);
    static bool isValidPresetData (const juce::MemoryBlock& block);
    static bool isValidPresetData (const void* data, size_t size);
    static void stripHeader (juce::MemoryBlock& block);
    static std::unique_ptr<juce::MemoryBlock> parsePresetData (const void* data, int size);

    // Preset files outside the lists (factory tools, import and export). savePresetFile writes a
    // state written with the preset flag as a preset file, header first, through a temporary
    // file renamed over the target; false when the write fails. loadPresetFile returns the
    // file's state without its header, or null when the file is unreadable or not a preset.
    // Any thread; neither touches the lists.
    static bool savePresetFile (const juce::File& file, const juce::MemoryBlock& state);
    static std::unique_ptr<juce::MemoryBlock> loadPresetFile (const juce::File& file);

    juce::String getFactoryRootName() const { return factoryRootName; }
    juce::String getUserRootName() const { return userRootName; }

private:
    static std::unique_ptr<juce::MemoryBlock> stateOfPresetFile (std::unique_ptr<juce::MemoryBlock> whole);
    bool neighbour (int step, int& category, int& preset) const; // lock held
    void clearStepOrigin() noexcept { originCategory = originIndex = -1; originStep = 0; } // lock held
    const PresetEntry* entryAt (int category, int preset) const; // lock held; null outside the lists
    bool reloadCategoryLocked (int category, bool cutNames);
    juce::File categoryFolder (const PresetCategory& category) const;
    bool namesAreCut (const PresetCategory& category) const;
    void addSubFolderCategories (const juce::File& root, bool isUser);

    mutable juce::CriticalSection lock;
    PresetEntry current;
    // Where arrow steps in the direction originStep start after a refused step, instead of the
    // current preset; -1 and 0: none.
    int originCategory = -1, originIndex = -1, originStep = 0;
    juce::Array<PresetCategory> categories;
    PathProvider paths;
    juce::String factoryRootName;
    juce::String userRootName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetStore)
};
