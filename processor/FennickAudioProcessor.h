#pragma once

#include "base/ProcessingGate.h"
#include "dsp/MixerEngine.h"
#include "dsp/ParameterLayout.h"
#include "processor/LoadLimit.h"
#include "processor/LoadStatusProvider.h"
#include "processor/PresetStore.h"
#include "processor/SampleRecord.h"
#include "processor/SettingsFile.h"
#include "processor/TriggerMap.h"
#include "processor/VQSampler.h"
#include "processor/VQSamplerGlobals.h"
#include "processor/VQWaveformManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

// One plug-in instance: owns the whole model (slot store, sampler, trigger map, mixer, preview
// voice, settings, error list) for its whole life and is where the audio thread and the editor
// exchange small pieces of state.
//
// Threads:
//   message thread  construction, destruction, prepareToPlay, the editor and every model edit;
//   audio thread    processBlock only;
//   host state      getStateInformation / setStateInformation (the message thread or the host's
//                   own thread);
//   loader          the background part of each state load (completeStateLoad), on a thread the
//                   processor owns: a newer load or the destructor cancels it and joins it.
class FennickAudioProcessor : public juce::AudioProcessor,
                              public juce::ChangeBroadcaster,
                              public VQSamplerGlobals::ErrorManager,
                              public LoadStatusProvider
{
public:
    static constexpr int numOutputBuses = 9;
    static constexpr int numSlots = VQWaveformManager::defaultNumSlots;

    FennickAudioProcessor();
    ~FennickAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Tindrel"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts list the one program by this name: the current preset's, or the product's.
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}

    // [audio thread]
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    // [host state thread]
    void getStateInformation (juce::MemoryBlock& dest) override;
    void setStateInformation (const void* data, int size) override;

    //==============================================================================
    // State save and load; asPreset tells a preset (true) from a host state (false). A load that
    // finds another running cancels it and waits for its end before it starts. Every state is read
    // once as a check before anything changes; one of a newer version, or damaged, or no state of
    // this plug-in at all, is refused: restore returns false, records the refusal (error type 3
    // for a newer one, 6 naming presetName for the others) and sends one change message; the
    // model, the current preset and a load already running stay as they were. Fewer than 4 bytes
    // load as the empty state from a host, and are a damaged preset.
    void writeProcessorState (juce::MemoryBlock& dest, bool asPreset);
    bool restoreProcessorState (const void* data, int size, bool asPreset, const juce::String& presetName = {});

    // Counts the loads that began (refused ones do not), so that a listener can tell a change
    // message that ended a load from one that only reported a refusal.
    uint32_t getAcceptedLoadCount() const noexcept { return acceptedLoads.load(); }

    // How long the background part of a load may take: after this, the sample files it has not
    // imported yet are reported (ErrorRecord::importFileIssue) and skipped, and the one being
    // decoded is stopped. A minute lets a large kit of compressed samples import in full, while a
    // state naming thousands of files that each keep the decoder busy for its whole allowance
    // cannot hold the instance silent for hours. Takes effect from the next load.
    static constexpr int defaultLoadTimeLimitMs = 60000;
    void setLoadTimeLimit (std::chrono::milliseconds limit) noexcept { loadTimeLimit.store (limit); }

    //==============================================================================
    // [message thread] The sample preview plays a private copy of the record on the main output,
    // outside the sampler and the mixer.
    void startSamplePreview (SampleRecord* record, float gain, bool mono, bool swap);
    void stopSamplePreview();

    // [message thread] True when a sample of any slot has no audio.
    bool hasCorruptSlots();

    //==============================================================================
    // VQSamplerGlobals::ErrorManager: filled by state loads, drained by the editor.
    void addErrorRecord (const ErrorRecord& record) override;
    void reportError (int type, int value, int count, const juce::String& text) override;
    bool hasErrors() override;
    juce::Array<ErrorRecord> takeErrors() override;
    // The list left in place, for reports that must not take the editor's alert away.
    juce::Array<ErrorRecord> copyErrors() const { const juce::ScopedLock lock (errorLock); return errorRecords; }

    //==============================================================================
    // The model, reached by the editor on the message thread.
    VQWaveformManager& getWaveformManager() noexcept { return waveformManager; }
    VQSampler& getSampler() noexcept { return sampler; }
    TriggerMap& getTriggerMap() noexcept { return triggerMap; }
    MixerEngine& getMixer() noexcept { return mixer; }
    SettingsFile& getSettings() noexcept { return settings; }
    PresetStore& getPresetStore() noexcept { return presetStore; }
    VQSamplerGlobals::ErrorManager& getErrorManager() noexcept { return *this; }
    // The one bracket that keeps the audio callback out; edits that span several model calls
    // may hold it around all of them.
    ProcessingGate& getProcessingGate() noexcept { return processingGate; }

    bool isLoading() const noexcept { return loading.load(); }

    // True once every load begun so far has ended and sent its change message, the last thing a
    // load does; isLoading() turns false a moment before. While this is true no load holds the
    // model and no news of one is still to be sent: the change message a listener hears then is
    // the latest load's end.
    bool isLoadOver() const noexcept
    {
        // The ended count first: a load that begins between the two reads keeps this false.
        const auto ended = endedLoads.load();
        return ended == acceptedLoads.load();
    }

    // [message thread] Holds the model at rest for the caller until the matching releaseModel:
    // no load runs, and none can begin or end meanwhile, as both happen under the load's own
    // lock, which is held. A load that begins on another thread meanwhile waits for the release.
    // Returns false, holding nothing, while a load runs (its change message follows). The lock is
    // never waited for while a load runs: a load's end may hold it while it waits for the
    // callback lock, which the message thread may hold. Holds nest. Nothing may start a load
    // while holding. What the holder tells the host (base/HostCalls.h) is told once the
    // outermost hold is released: a host's save or load waits for the lock.
    bool holdModelAtRest();
    void releaseModel();
    // Runs `read` inside such a hold and returns true; false, having run nothing, while a load runs.
    bool readModelAtRest (const std::function<void()>& read);

    // [message thread] Frees what loads took out of the model (slots with their samples, the
    // choke matrix, triggers). The editor calls it once it has closed every view that could
    // point into a model a load replaced; without an editor the processor calls it itself.
    void releaseRetiredModel();
    // [message thread] The same, once the message thread comes by again and no editor is open:
    // for an editor that is going away.
    void releaseRetiredModelLater() { retiredRelease.triggerAsyncUpdate(); }
    // How many loads' worth of taken-out model is held; for tests.
    int getRetiredModelCount() const;
    float getProcessingRate() const noexcept { return sampleRate; }
    bool isMultiOutput() const noexcept { return multiOutput; }

    // Shared with the editor without a lock: a lost or late update only delays an audition, a
    // glow or a flash by one block or one editor tick.
    std::atomic<int32_t> auditionSlot { -1 };   // written by the editor, consumed by the audio thread
    std::atomic<bool> followMidi { false };     // the editor's "follows MIDI" switch; not saved
    std::array<std::atomic<int32_t>, 128> noteActivity {}; // latest note-on velocity per note
    std::array<std::atomic<int64_t>, 128> playedSamples {}; // ids of the samples just started
    std::atomic<int32_t> playedSampleCount { 0 };

    bool triggerClipboardFilled = false;        // [message thread]
    TriggerRecord triggerClipboard {};
    // [message thread] An editor closed while edits waited for a load's end; the next one says so.
    bool editsLostWithEditor = false;

    SampleRecord* previewSource = nullptr;      // [message thread] shown while the preview plays
    SamplerVoice previewVoice;                  // read by the editor for its flag and position

protected:
    // Starts the background part of a load. Where no thread can be started the load goes on, and
    // ends, on the calling thread; a subclass that returns false takes that path every time (the
    // state fuzzer does, so that inputs cost no thread's start and end).
    virtual bool startStateLoader() { return stateLoader.startThread(); }

    // Called by the background part of a load once it has read everything, just before the load
    // ends; the tests hold a load there to meet it with the editor's edits.
    virtual void stateLoadRead() {}

private:
    static BusesProperties makeBuses();

    void processChunk (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                       int start, int numSamples, double tempo, bool firstChunk) noexcept;
    void startNote (int note, int velocity, int position) noexcept;
    void updateSlotPitch (int numSamples) noexcept;
    double readTempo() noexcept;

    void runStateLoadForeground (bool asPreset);
    void completeStateLoad (bool asPreset);
    void refuseState (bool newer, bool asPreset, const juce::String& presetName, const void* data, int size);
    void writeModelState (juce::MemoryBlock& dest, bool asPreset);
    bool takeKeptHostState (juce::MemoryBlock& dest);
    void abandonStateLoad() noexcept;
    void endStateLoad (bool resetPlayedCount);
    void clearModelForLoad();
    void loadDefaultPreset();


    //==============================================================================
    float sampleRate = 44100.0f;
    int preparedBlockSize = 4096;
    std::atomic<bool> loading { false };
    std::atomic<uint32_t> acceptedLoads { 0 };
    std::atomic<uint32_t> endedLoads { 0 };     // counted once each load's change message is sent
    juce::MemoryBlock incomingState;            // guarded by processorLock while loading is set
    juce::CriticalSection processorLock;
    std::atomic<bool> previewBusy { false };

    // Lock order: processorLock before the framework's callback lock (a load's end resumes
    // processing under it, and the editor's edits held at rest bracket processing under it).
    // errorLock and refusedStateLock are taken last and alone: nothing waits for another lock
    // while holding either, so a refusal, which takes only these, can never wait on a load,
    // whatever thread it comes from and whatever that thread holds.
    mutable juce::CriticalSection errorLock;    // the editor may drain while a host load reports
    juce::Array<ErrorRecord> errorRecords;
    uint32_t lastErrorEvent = 0;                // guarded by errorLock
    uint32_t loadErrorEvent = 0;                // the running or latest load's; guarded by errorLock

    // A host state refused by an instance nobody has changed since it was made: handed back as
    // the instance's state until the instance changes, so that a project saved before the
    // plug-in is updated (or the file mended) keeps the kit it was opened with. `madeState` is
    // the host state the instance had once made (its default preset loaded); `madeLoads` counts
    // the loads that had begun by then.
    juce::CriticalSection refusedStateLock;
    juce::MemoryBlock keptHostState;            // guarded by refusedStateLock
    juce::MemoryBlock madeState;                // written once, before `loading` clears after the default load
    uint32_t madeLoads = 0;                     // set at the end of the constructor
    uint32_t defaultLoad = 0;                   // the number of the constructor's own load, 0 for none

    bool multiOutput = false;

    // Every bracket that keeps the callback out (state loads, insert swaps, slot and trigger
    // edits) goes through this one counting gate, so brackets may nest.
    ProcessingGate processingGate { [this] (bool suspend) { suspendProcessing (suspend); } };

    VQWaveformManager waveformManager;
    VQSampler sampler;
    TriggerMap triggerMap;
    std::unique_ptr<ParameterLayout> parameterLayout;   // outlives the mixer's inserts
    MixerEngine mixer;
    std::array<juce::AudioBuffer<float>*, numSlots> slotBufferPointers {};
    std::array<juce::AudioProcessorParameter*, numSlots> pitchParameters {};

    SampleRecord previewSample;
    SettingsFile settings;
    PresetStore presetStore;                    // destroyed first, then the settings

    // The thread of the background part of state loads, one load at a time. Started by the load
    // that holds `loading`, after the previous load's thread has left; stopped by cancelling the
    // load and joined in the destructor, so it never outlives the processor.
    class StateLoader : public juce::Thread
    {
    public:
        explicit StateLoader (FennickAudioProcessor& p) : juce::Thread ("anonymous"), owner (p) {}
        bool asPreset = false;                  // written before each start
        void run() override;

    private:
        FennickAudioProcessor& owner;
    };

    LoadLimit loadLimit;                        // of the running load; restarted under processorLock
    std::atomic<std::chrono::milliseconds> loadTimeLimit { std::chrono::milliseconds (defaultLoadTimeLimitMs) };
    StateLoader stateLoader { *this };

    // What loads took out of the model, held until no view can point into it. Views learn of a
    // load from a change message, and a load on the host's own thread empties the model before
    // that message can arrive: what it takes out stays alive until the editor has heard of the
    // load and closed its model views, or, with no editor open, until the message thread comes
    // by. retiredLock is taken alone, like errorLock.
    struct RetiredModel
    {
        VQWaveformManager::Retired slots;
        std::vector<TriggerRecord> triggers;
    };
    mutable juce::CriticalSection retiredLock;
    std::vector<std::unique_ptr<RetiredModel>> retiredModels;  // guarded by retiredLock

    class RetiredRelease : public juce::AsyncUpdater
    {
    public:
        explicit RetiredRelease (FennickAudioProcessor& p) : owner (p) {}
        ~RetiredRelease() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

    private:
        FennickAudioProcessor& owner;
    };
    RetiredRelease retiredRelease { *this };

    // A load on a host's thread changes the parameters without telling anyone there (see
    // hostcalls::Untold); this tells the host that parameter information changed, once the
    // message thread comes by.
    class LoadedValuesNews : public juce::AsyncUpdater
    {
    public:
        explicit LoadedValuesNews (FennickAudioProcessor& p) : owner (p) {}
        ~LoadedValuesNews() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

    private:
        FennickAudioProcessor& owner;
    };
    LoadedValuesNews loadedValuesNews { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FennickAudioProcessor)
};
