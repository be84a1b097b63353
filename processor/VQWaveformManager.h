#pragma once

#include "base/Relaxed.h"
#include "processor/PathProvider.h"
#include "processor/SampleRecord.h"
#include "processor/VQSamplerGlobals.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

// One slot: its samples and the switches that govern how they are chosen and played.
//
// Threads: the message thread (and the state loader, with processing suspended) changes a slot
// only between beginCriticalChange and endCriticalChange, so the audio thread never sees it
// half-changed. The audio thread reads the switches and samples for every note and alone writes
// roundRobinCounter and lastPick.
class VQWaveformManager;

class SlotRecord
{
public:
    SlotRecord (int index, VQSamplerGlobals::ErrorManager* errors, VQSamplerGlobals::CriticalDelegate* critical);
    ~SlotRecord();

    // Empties the slot's sample list (deleting the records), forgets its file (empty path, path
    // type 2) and turns normalising off. Name, spread, order and channel switches stay.
    void clear();
    // clear, but the samples move into `removed` (empty before) instead of being deleted: a
    // caller inside a critical bracket frees them after it, so the audio thread never waits for
    // a slot's memory to be given back.
    void clearInto (juce::OwnedArray<SampleRecord>& removed);

    void setName (const juce::String& newName) { name = newName; }

    // The slot state of a host state or preset: switches, the slot file it came from and a
    // reference per sample. Written on the thread that asks for the state; read on the state
    // loader's thread while processing is suspended. readState replaces the slot's content:
    // samples come from the slot file by id or are re-imported from their source files;
    // slotFileMissing is 1 when the state names a slot file that cannot be found. A slot file
    // that cannot be found, opened or read whole (damaged, no slot file, or of a newer version)
    // is refused and costs only what it held: the slot keeps the path, takes its settings and
    // re-imports its sources from the state (samples it would have supplied stay without audio),
    // and the error manager gets a record of type 4 naming the file. Every source file that
    // cannot be imported whole is named by a record of type ErrorRecord::importFileIssue.
    // A state load's limit stops the reading of sample entries when the load is cancelled, and
    // past its deadline skips the imports (each reported as a file that could not be imported).
    // Always true: nothing in one slot state keeps the stream from going on.
    void writeState (juce::OutputStream& out) const;
    bool readState (juce::InputStream& in, int& slotFileMissing, const LoadLimit* limit = nullptr);

    // Slot files: one slot with all its samples and their audio, so a slot can be saved, shared
    // and opened into any slot of any instance. Message thread unless said otherwise.
    //
    // writeSlotFile: writes the slot file content at the stream's position; changes nothing.
    void writeSlotFile (juce::OutputStream& out) const;

    // readSlotFile: replaces samples, name, spread and switches with the stream's slot file;
    // path and pathType are left alone. The slot's voices are stopped first. Outside state mode
    // processing is suspended around the change; in state mode (the state loader's thread) the
    // caller already holds it suspended. False for a file that is refused (damaged, no slot file,
    // or newer; see readSlotFileContent), which leaves the slot exactly as it was; a sound file
    // over the store's budget is true, and the slot takes what fits.
    bool readSlotFile (juce::InputStream& in, bool stateMode);

    // What a slot file may be. One resolved below a slot folder (types 0 and 1) must not be a
    // symlink, so a state's relative path never leads out of the folder through a final link;
    // a file the user chose anywhere (type 2) may be. Slots hold audio, but no kit of drum
    // samples comes near the size limit.
    static FileRules slotFileRules (int32_t type) noexcept { return { (juce::int64) 1 << 31, type == SlotPathAbsolute }; }

    // How a slot file read went. whole: the file is exactly what the writer writes, version 1,
    // every sample record read to its end with the counts and lengths it declares, and nothing
    // after the last one. damaged: it is not (it ends early, even one cut while it was read; a
    // count or length lies; a sample's audio is not exactly what the codec writes; bytes follow
    // its end; an empty file, which ends inside its version), or a state load had to stop partway
    // (`limit`, null for none). overBudget: every sample is sound but the store's budget cannot
    // take all their audio. newer: a later version. foreign: its version word is none a slot
    // file ever had (0 too: a zeroed file), so it is some other file, or a slot file damaged at
    // its start, and it is read no further. A payload is allocated only once its declared length
    // has been held to the bytes left and the budget. For overBudget, `shortfall` (when given)
    // gets the audio the whole file holds and what the budget had left for it. The slot takes a
    // whole file, and one over the budget only with OverBudget::takeWhatFits, with its samples
    // read whole and those without audio: a state load wants the rest of its kit, a file the user
    // opens is refused whole. Any other leaves the slot exactly as it was: nothing stopped,
    // emptied or changed.
    enum class SlotFileRead { whole, damaged, overBudget, newer, foreign };
    enum class OverBudget { refuse, takeWhatFits };
    struct BudgetShortfall
    {
        uint64_t neededBytes = 0;
        uint64_t leftBytes = 0;
    };
    SlotFileRead readSlotFileContent (juce::InputStream& in, bool stateMode, const LoadLimit* limit,
                                      OverBudget overBudget, BudgetShortfall* shortfall = nullptr);
    // readSlotFileContent in its two steps. readSlotFileInto reads the stream into `read`, a
    // scratch slot of no store whose content it replaces, and touches no other slot or store:
    // `storeBytesLeft` is what the store has left for the file (slotFileBudget of the slot that is
    // to take it), so the read can run with the model free. takeSlotFileContent then swaps what
    // was read into this slot, inside the processing bracket outside state mode; the caller
    // decides from the outcome whether it is taken at all.
    static SlotFileRead readSlotFileInto (SlotRecord& read, juce::InputStream& in, uint64_t storeBytesLeft,
                                          const LoadLimit* limit, BudgetShortfall* shortfall = nullptr);
    void takeSlotFileContent (SlotRecord& read, bool stateMode);
    // What the store has left for a slot file read into this slot: what the slot holds makes way.
    uint64_t slotFileBudget() const noexcept;

    // loadSlotFile: reads the file into the slot and binds the slot to it (path, pathType), but
    // only when it reads whole. refused: the file cannot be opened as a slot file (missing, not a
    // regular file, a link where none may be); damaged, overBudget, newer, foreign: as for
    // SlotFileRead. Whatever the reason, a slot whose file is not loaded stays as it was, binding
    // included.
    enum class SlotFileLoad { loaded, refused, damaged, overBudget, newer, foreign };
    SlotFileLoad loadSlotFile (const juce::File& file, int32_t type, BudgetShortfall* shortfall = nullptr);

    // loadSlotFile in its two steps, for a caller that reads the file with the model free.
    // readSlotFileAside opens and reads the file into a slot of its own (`content`, set only when
    // loaded), given the slot's slotFileBudget read with the model at rest; it touches no slot or
    // store, and any thread may call it. takeSlotFile, with the model at rest again and the kit
    // unchanged, swaps a loaded file into the slot and binds the slot to it (true); any other
    // outcome leaves the slot exactly as it was (false).
    struct SlotFileAside
    {
        SlotFileLoad outcome = SlotFileLoad::refused;
        BudgetShortfall shortfall; // for overBudget, as loadSlotFile gives it
        std::unique_ptr<SlotRecord> content;
        juce::File file;
        int32_t pathType = 2;
    };
    static SlotFileAside readSlotFileAside (const juce::File& file, int32_t type, uint64_t storeBytesLeft);
    bool takeSlotFile (SlotFileAside& read);

    // saveSlotFile: with takeNameFromFile the slot is first named after the file (without its
    // extension). Writes the slot file beside the target and renames it over the target, so an
    // old file survives a failed write. Binds the slot to the file only on success; on failure
    // the name is restored and false returned.
    bool saveSlotFile (const juce::File& file, int32_t type, bool takeNameFromFile);

    // saveSlotFile in its three steps, for a caller that writes the file with the model free:
    // slotFileBytes serializes the slot, named `fileName`, into memory, with the model at rest;
    // writeSlotFileBytes writes them beside the file and renames them over it as saveSlotFile
    // does (any thread; no slot involved); bindToSlotFile names the slot and binds it to the file
    // once it is written, with the model at rest again.
    juce::MemoryBlock slotFileBytes (const juce::String& fileName) const;
    static bool writeSlotFileBytes (const juce::File& file, const juce::MemoryBlock& bytes);
    void bindToSlotFile (const juce::File& file, int32_t type, const juce::String& newName);

    // The file a slot saved under `name` in the user slots folder goes to. The name is made a
    // legal file name first, so a typed or stored name can never lead outside the folder. Any
    // thread.
    static juce::File userSlotFileFor (const juce::String& name);

    static juce::String toAbsolutePath (const juce::String& storedPath, int32_t type) { return slotPathToAbsolute (storedPath, type); }
    static juce::String toStoredPath (const juce::String& absolutePath, int32_t type) { return slotPathToStored (absolutePath, type); }

    // Spreads arrive from states and slot files: anything outside 0..1 is clamped and NaN gives
    // 0, since a negative width would make the velocity window empty.
    void setVelocitySpread (float spread) noexcept { velocitySpread = sanitiseVelocitySpread (spread); }
    static float sanitiseVelocitySpread (float spread) noexcept;

    bool hasSamples() const noexcept { return samples.size() > 0; }

    // What the next import into this slot may take: the store's budget less what its slots hold
    // and less `pendingBytes`, audio imported but not yet added; `leavingBytes` of what the store
    // holds are about to go (the slot's own samples, which a slot file replaces). The defaults
    // for a slot outside a store.
    StoreBudget importBudget (uint64_t pendingBytes = 0, uint64_t leavingBytes = 0) const noexcept;

    // The store the slot belongs to; set by VQWaveformManager::init.
    const VQWaveformManager* store = nullptr;

    // No slot holds more samples than this: states and slot files read no more, so the editor
    // makes no more either, or a saved slot would come back shorter.
    static constexpr int maxSamples = 1024;

    // Audio thread: see VQWaveformManager::pickSample.
    SampleRecord* pickSample (int velocity) noexcept;

    VQSamplerGlobals::ErrorManager* errorManager;
    VQSamplerGlobals::CriticalDelegate* criticalDelegate;
    juce::String name { "Unnamed" };
    int32_t pathType = 2;        // slot file folder: 0 factory, 1 user, 2 absolute path
    juce::String path;           // the slot file it came from or was saved to; empty when none
    // The switches below are set by the editor while the audio thread starts notes with them,
    // and the audio thread's picking state is reset by the editor: relaxed words on both sides.
    Relaxed<float> velocitySpread { 0.0f }; // width of the velocity window, 0..1
    Relaxed<int32_t> randomOrder { 0 };     // non-zero: random order within the window, else round robin
    Relaxed<int32_t> roundRobinCounter { 0 };
    Relaxed<int32_t> normalize { 0 };       // above 0: voices apply the sample's normalizeGain
    Relaxed<int32_t> lastPick { -1 };       // window offset of the last random pick, -1 after round robin
    int32_t slotIndex;
    Relaxed<int32_t> mono { 0 };            // above 0: voices sum a stereo sample to mono
    Relaxed<int32_t> swapChannels { 0 };    // above 0: voices exchange left and right
    juce::OwnedArray<SampleRecord> samples; // in picking order (ascending velocity)

private:
    void writeSettings (juce::OutputStream& out, const juce::String& writtenName) const;
    void readSettings (juce::InputStream& in);
    void writeSlotFile (juce::OutputStream& out, const juce::String& writtenName) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotRecord)
};

// The slot store: the slots, the choke matrix and the order the editor shows the slots in.
// The sampler picks each note's sample through the SampleProvider face.
//
// Threads: the audio thread calls pickSample and getChokeRow and reads slot switches; the message
// thread and the state loader change the store only while processing is suspended. slotOrder is
// used only on the message thread and by the state code.
class VQWaveformManager : public VQSamplerGlobals::SampleProvider
{
public:
    static constexpr int defaultNumSlots = 15;

    // The processor passes itself, its sampler and 15 slots; neither pointer is owned.
    VQWaveformManager (VQSamplerGlobals::ErrorManager* errors, VQSamplerGlobals::CriticalDelegate* critical,
                       int slotCount = defaultNumSlots);
    ~VQWaveformManager() override;

    // Fresh slot records ("Unnamed", no samples) and a zeroed matrix; slotOrder stays. Any
    // slots held before are cleared first.
    void init();
    // Deletes every slot with its samples and the matrix; getSlot returns null until init.
    // slotOrder stays.
    void clear();

    // What clear would delete, handed over instead: the slots with their samples, and the choke
    // matrix. Views on the message thread may still point into them while a load empties the
    // store from another thread; the holder frees them once no view can.
    struct Retired
    {
        juce::OwnedArray<SlotRecord> slots;
        std::unique_ptr<ChokeSetting[]> chokes;
    };
    // clear, but into `retired` (empty before). The slot list keeps its storage, so a reader on
    // another thread that looks a slot up meanwhile finds a slot that stays alive, or none.
    void clearInto (Retired& retired);

    // Null between clear and init and for indices outside 0..numSlots-1. Any thread that may
    // read the model (the audio thread included).
    SlotRecord* getSlot (int index) const noexcept;

    // Audio thread. One of the slot's samples for velocity 0..127, advancing its round-robin
    // or random state; null when the slot holds none. Never blocks or allocates.
    SampleRecord* pickSample (int slot, int velocity) override;

    // Audio thread. Row `slot` of the choke matrix, numSlots entries; null (and numSlots 0)
    // without a matrix or for a slot outside the store.
    ChokeSetting* getChokeRow (int slot, int& numSlotsOut) override;

    int getNumSlots() override { return numSlots; }

    // The bytes of compressed audio every slot's samples hold. Message thread or the state loader.
    uint64_t storedBytes() const noexcept;

    // The most compressed audio the store takes in, from audio files and slot files alike.
    uint64_t budgetBytes = StoreBudget::perInstanceBytes;

    // Message thread: after a slot's sample list changed, lists a slot that gained samples at
    // the end and removes one that has none left.
    void refreshSlotOrder (int slot);

    // The slots block of a host state. writeSlotsBlock: the thread asking for the state.
    // readSlotsBlock: the state loader's thread, processing suspended; it rebuilds the whole store
    // (pointers to slot records die) and keeps the store's own slot count whatever the block says:
    // extra slot states are read and dropped, missing ones leave fresh slots. A slot whose file
    // cannot be read costs that slot alone (see readState); the slots after it load all the same.
    // A cancelled `limit` ends the reading between two slots or samples, leaving a store that the
    // next load replaces.
    void writeSlotsBlock (juce::OutputStream& out) const;
    bool readSlotsBlock (juce::InputStream& in, const LoadLimit* limit = nullptr);
    // Whether `size` bytes are a whole slots block as writeSlotsBlock writes it: the choke
    // matrix, the slot order and every slot state with its sample entries, each count held to the
    // bytes and the block read exactly to its end; path types and noPath flags only as written.
    // Opens no slot file, reads only those bytes and allocates nothing. Any thread.
    static bool checkSlotsBlock (const void* data, size_t size) noexcept;

    // The number of slots the next init creates. The slots block reader sets it from a stored
    // state; values outside 1..maxSlots are refused.
    static constexpr int maxSlots = 64;
    bool setNumSlots (int count) noexcept;

    std::unique_ptr<ChokeSetting[]> chokeMatrix; // [choking slot * numSlots + choked slot]
    juce::Array<int32_t> slotOrder;

private:
    juce::OwnedArray<SlotRecord> slots;
    int32_t numSlots;
    VQSamplerGlobals::CriticalDelegate* criticalDelegate;
    VQSamplerGlobals::ErrorManager* errorManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQWaveformManager)
};
