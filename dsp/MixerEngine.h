#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/ProcessingGate.h"
#include "dsp/EffectFactory.h"
#include "dsp/ParameterLayout.h"
#include "dsp/RampedValue.h"
#include "dsp/VQMixerEffect.h"

class DynamicAudioParameterFloat;

// Turns the per-slot buffers that the sampler renders into the plug-in's outputs. One channel
// strip per slot (level, pan, two post-fader sends, mute, solo, output, two inserts), two send
// buses (level, two inserts) and the main bus (level, two inserts), all driven by the host
// parameters of a ParameterLayout. Channels assigned to a further output go there
// directly when the host has enabled more than the main output; their sends still reach the
// buses and so the main mix.
//
// Threads:
// - setup, prepare, the insert operations and the destructor: message thread.
// - process: audio thread. It allocates nothing and takes no lock.
// - mute, solo, output and bypass flags: written by the views on the message thread, read by
//   the audio thread once per block (relaxed atomics; a change lands with the next block).
// - meters: raised by the audio thread, read and zeroed by the editor's timer (relaxed atomics;
//   a peak raised between the read and the reset may be lost).
// - inserts are built, prepared and destroyed on the message thread (or a state load's thread)
//   outside the processing gate, while process cannot reach them; only the exchange of the
//   position's pointer, its bypass flag and its parameters' default values happens inside the
//   gate, which so stays shut for microseconds. Listeners and the host hear of a change after
//   the gate has opened again, and once the edit lock and any hold of the model are let go of
//   (base/HostCalls.h): a host's save or load may wait for either.
// - model edits (insert operations, loadState, saveState, prepare) run one at a time under the
//   edit lock, which the audio thread never takes: a state load on the host's thread cannot
//   interleave with a swap from the editor, nor a prepare with an effect being built.
class MixerEngine
{
public:
    static constexpr int numOutputs = 9;
    static constexpr int numBuses = ParameterLayout::numBuses;
    static constexpr int numInsertsPerStrip = ParameterLayout::insertsPerStrip;
    static constexpr int parametersPerChannel = ChannelParameterBlock::numRows;
    static constexpr int parametersPerInsert = VQMixerEffect::numParameterSlots;

    using ChannelRow = ChannelParameterBlock::Row;
    static constexpr ChannelRow levelRow = ChannelParameterBlock::levelRow;
    static constexpr ChannelRow pitchRow = ChannelParameterBlock::pitchRow;
    static constexpr ChannelRow panRow = ChannelParameterBlock::panRow;
    static constexpr ChannelRow send1Row = ChannelParameterBlock::send1Row;
    static constexpr ChannelRow send2Row = ChannelParameterBlock::send2Row;

    struct ChannelState
    {
        RampedValue pan { 0.5f };
        RampedValue send1 { 0.0f };
        RampedValue send2 { 0.0f };
        std::array<std::unique_ptr<VQMixerEffect>, numInsertsPerStrip> inserts;
        std::array<std::atomic<int32_t>, numInsertsPerStrip> bypass {};
        RampedValue gain { 0.707f };
        std::atomic<int32_t> output { 0 };   // 0 = main mix, 1..8 = "St Out 2" .. "St Out 9"
        std::atomic<int32_t> mute { 0 };
        std::atomic<int32_t> solo { 0 };
        std::array<DynamicAudioParameterFloat*, parametersPerChannel> parameters {};
    };

    struct BusState
    {
        RampedValue level { 1.0f };
        std::array<std::unique_ptr<VQMixerEffect>, numInsertsPerStrip> inserts;
        std::array<std::atomic<int32_t>, numInsertsPerStrip> bypass {};
        DynamicAudioParameterFloat* levelParameter = nullptr;
    };

    // Absolute sample maxima since the previous read.
    struct MeterReadings
    {
        std::vector<std::array<float, 2>> channels;
        std::array<std::array<float, 2>, numBuses> buses {};
        std::array<float, 2> main {};
    };

    MixerEngine() = default;
    ~MixerEngine();

    // Once, from the processor's constructor: one strip per channel of the layout. The layout and
    // the gate must outlive this engine; every insert exchange runs inside the gate.
    void setup (ParameterLayout& layout, ProcessingGate& gate);

    // From prepareToPlay. Rates below 44100 are raised to it for the engine and its effects.
    void prepare (double sampleRate, int blockSize, bool multiOutput);

    // Audio thread. slotBuffers[c] (stereo, at least numSamples long) is processed in place by
    // channel c's inserts. Blocks longer than the prepared size are mixed in chunks of at most
    // that size, and chunkDone (startSample, chunkLength) is called after each one while the
    // output buffers hold that chunk's samples from index 0.
    template <typename ChunkDone>
    void process (juce::AudioBuffer<float>* const* slotBuffers, int numSamples, double tempoBpm, ChunkDone&& chunkDone)
    {
        if (preparedBlockSize <= 0 || slotBuffers == nullptr)
            return;

        for (int start = 0; start < numSamples;)
        {
            const auto n = juce::jmin (numSamples - start, preparedBlockSize);
            processChunk (slotBuffers, start, n, tempoBpm);
            chunkDone (start, n);
            start += n;
        }
    }

    // The same for a caller that reads the outputs afterwards: after a block longer than the
    // prepared size they hold only its last chunk, so such callers use the form above.
    void process (juce::AudioBuffer<float>* const* slotBuffers, int numSamples, double tempoBpm)
    {
        process (slotBuffers, numSamples, tempoBpm, [] (int, int) {});
    }

    // Output pair k (0 = main mix) after process; null for k outside 0..8.
    const juce::AudioBuffer<float>* getOutputBuffer (int k) const noexcept;
    int getChannelOutput (int channel) const noexcept;
    // Audio thread: whether any channel is assigned to an output above 0, that is whether the
    // processor needs to copy the further outputs at all.
    bool usesFurtherOutputs() const noexcept;
    bool isMultiOutput() const noexcept { return multiOutput; }

    // Insert positions. Message thread or a state load's thread; each set or remove holds the
    // edit lock and shuts the processing gate only for the exchange.
    void setChannelInsertEffect (EffectTypeCode code, int channel, int insert);
    void removeChannelInsertEffect (int channel, int insert);
    void setBusInsertEffect (EffectTypeCode code, int bus, int insert);
    void removeBusInsertEffect (int bus, int insert);
    void setMainInsertEffect (EffectTypeCode code, int insert);
    void removeMainInsertEffect (int insert);
    // The pointer is only good while nothing can replace the effect: on the message thread while
    // no state load runs on another thread, or under the insert lock (below).
    VQMixerEffect* getInsertEffect (InsertLocation location, int strip, int insert) const;
    // The type of the insert's effect, 0 for an empty insert. Takes the insert lock, so a view may
    // ask while a state load on the host's thread replaces the effect.
    EffectTypeCode getInsertTypeCode (InsertLocation location, int strip, int insert) const;
    void setInsertBypassed (InsertLocation location, int strip, int insert, bool bypassed);
    bool isInsertBypassed (InsertLocation location, int strip, int insert) const;

    // An open effect panel reads its effect from the message thread while a host may load a
    // state on its own thread, which replaces every insert. Each insert exchange runs under this
    // lock and counts one generation, so a view that holds the lock, finds the generation it saw
    // when it opened and the same effect at its position may use the effect until it lets go; an
    // effect taken out is destroyed only after the lock has been let go of. Held for the
    // exchange alone, never while effects are built or destroyed, so a view waits microseconds.
    // Message thread and state loader; never the audio thread.
    juce::CriticalSection& getInsertLock() const noexcept { return insertLock; }
    uint32_t getInsertGeneration() const noexcept { return insertGeneration.load (std::memory_order_acquire); }

    // Channel flags, message thread. Values are sanitised before the audio thread sees them:
    // flags become 0 or 1 (1 for any positive value), outputs are clamped to 0..8.
    void setChannelMute (int channel, int flag);
    bool isChannelMuted (int channel) const;
    void setChannelSolo (int channel, int flag);
    bool isChannelSoloed (int channel) const;
    void setChannelOutput (int channel, int output);

    // The mixer's block of the processor state. saveState: the thread asking for the state.
    // loadState: the state loader, with the processor's loading flag keeping the audio thread
    // out; the stream covers exactly the block, and a block that ends early leaves the rest at 0.
    // Both hold the edit lock throughout, so an editor's insert swap waits for a whole load.
    void saveState (juce::OutputStream& out);
    void loadState (juce::InputStream& in);
    // Whether `size` bytes are a whole mixer block for a mixer of channelCount strips, as
    // saveState writes it: every insert's state within the block, nothing missing, nothing left
    // over. Reads only those bytes and allocates nothing. Any thread.
    static bool checkStateBlock (const void* data, size_t size, int channelCount) noexcept;

    // Editor timer: the peaks since the previous call; all are 0 afterwards.
    MeterReadings readAndResetMeters();

    // Whether strips whose gains and pans hold still are mixed four samples at a time; returns
    // the previous setting. The output is the same either way; for tests, which compare both.
    // Not while audio runs.
    static bool useSteadyBlocks (bool steady) noexcept;

    // The next process lands every gain and pan on its target at once (after a state load).
    void jumpRampsOnNextBlock() noexcept { jumpRamps.store (true, std::memory_order_relaxed); }

    // Host parameters by position (null outside the layout).
    DynamicAudioParameterFloat* getChannelParameter (int channel, int row) const;
    DynamicAudioParameterFloat* getBusLevelParameter (int bus) const;
    DynamicAudioParameterFloat* getMainLevelParameter() const;

    int getNumChannels() const noexcept { return numChannels; }
    const ParameterLayout* getParameterLayout() const noexcept { return layout; }
    int getFirstChannelParameterIndex() const noexcept { return layout != nullptr ? layout->getFirstChannelParameterIndex() : 0; }
    int getFirstChannelInsertParameterIndex() const noexcept { return layout != nullptr ? layout->getFirstChannelInsertParameterIndex() : 0; }
    int getFirstBusLevelParameterIndex() const noexcept { return layout != nullptr ? layout->getFirstBusLevelParameterIndex() : 0; }
    int getFirstBusInsertParameterIndex() const noexcept { return layout != nullptr ? layout->getFirstBusInsertParameterIndex() : 0; }
    int getMainLevelParameterIndex() const noexcept { return layout != nullptr ? layout->getMainLevelParameterIndex() : 0; }
    int getFirstMainInsertParameterIndex() const noexcept { return layout != nullptr ? layout->getFirstMainInsertParameterIndex() : 0; }

    const ChannelState* getChannelState (int channel) const noexcept;
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    // Which classes the insert operations construct. Tests put their own in; the default builds
    // the ten effect types.
    void setEffectConstructor (EffectConstructor construct) noexcept { effectConstructor = construct; }

    // Level and send curves of the normalised parameter values; exactly 0 at the bottom.
    static float levelGainFor (float normalised) noexcept;
    static float sendGainFor (float normalised) noexcept;

private:
    struct InsertPosition
    {
        std::unique_ptr<VQMixerEffect>* effect = nullptr;
        std::atomic<int32_t>* bypass = nullptr;
        InsertParameterBlock* parameters = nullptr;
    };

    bool findInsert (InsertLocation location, int strip, int insert, InsertPosition& position) const;
    // One set (place) or remove under the edit lock.
    void editInsert (InsertLocation location, int strip, int insert, bool place, EffectTypeCode code = 0);
    // The caller holds the edit lock.
    void setInsertEffect (InsertLocation location, int strip, int insert, EffectTypeCode code);
    void removeInsertEffect (InsertLocation location, int strip, int insert);
    // Inside the gate: puts incoming in the position with its first defaultsToSet parameters at
    // their defaults and the bypass off; returns the effect that was there, to be destroyed by the
    // caller once the gate is open again.
    std::unique_ptr<VQMixerEffect> exchangeInsert (const InsertPosition& position, std::unique_ptr<VQMixerEffect> incoming,
                                                   int defaultsToSet);

    void processChunk (juce::AudioBuffer<float>* const* slotBuffers, int start, int n, double tempoBpm) noexcept;
    void runInserts (std::array<std::unique_ptr<VQMixerEffect>, numInsertsPerStrip>& inserts,
                     std::array<std::atomic<int32_t>, numInsertsPerStrip>& bypass,
                     int n, juce::AudioBuffer<float>& buffer, double tempoBpm) noexcept;
    void mixChannel (ChannelState& channel, const juce::AudioBuffer<float>& source, int start, int n,
                     juce::AudioBuffer<float>& dest, std::atomic<float>* peaks) noexcept;
    void applyLevel (RampedValue& level, juce::AudioBuffer<float>& buffer, int n, std::atomic<float>* peaks) noexcept;

    bool multiOutput = false;
    std::atomic<bool> jumpRamps { false };

    ParameterLayout* layout = nullptr;
    ProcessingGate* gate = nullptr;

    RampedValue mainLevel { 1.0f };
    std::array<std::unique_ptr<VQMixerEffect>, numInsertsPerStrip> mainInserts;
    std::array<std::atomic<int32_t>, numInsertsPerStrip> mainBypass {};
    DynamicAudioParameterFloat* mainLevelParam = nullptr;

    std::array<BusState, numBuses> buses;
    std::unique_ptr<ChannelState[]> channels;

    std::array<juce::AudioBuffer<float>, numOutputs> outputBuffers;
    std::array<juce::AudioBuffer<float>, numBuses> busBuffers;

    double sampleRate = 44100.0;
    int blockSize = 4096;          // what effects created before the first prepare are given
    int preparedBlockSize = 0;     // what the buffers hold; process does nothing before prepare
    int numChannels = 0;

    std::unique_ptr<std::atomic<float>[]> channelPeaks;   // left, right per channel
    std::array<std::atomic<float>, 2 * numBuses> busPeaks {};
    std::array<std::atomic<float>, 2> mainPeaks {};

    EffectConstructor effectConstructor = constructInsertEffect;

    mutable juce::CriticalSection insertLock;
    std::atomic<uint32_t> insertGeneration { 0 };

    // The edit lock (see Threads above): held for a whole edit, building and destroying
    // included; never taken by the audio thread. Taken before the insert lock, so a view must not
    // ask for an insert change while it holds the insert lock.
    std::mutex editLock;

    JUCE_DECLARE_NON_COPYABLE (MixerEngine)
};
