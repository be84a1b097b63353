#include "processor/FennickAudioProcessor.h"
#include "base/HostCalls.h"
#include "dsp/DynamicAudioParameterFloat.h"
#include "processor/FormatVersions.h"
#include "processor/StateCheck.h"

#include <thread>

namespace
{
// Little-endian reader over a state block. Running out of data reads 0 and goes on, so only the
// version and the block lengths decide what a damaged block loses.
struct StateReader
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    size_t remaining() const noexcept { return size - pos; }

    int32_t readInt() noexcept
    {
        uint8_t b[4] = {};
        const auto n = std::min<size_t> (4, remaining());
        if (n > 0)
            std::memcpy (b, data + pos, n);
        pos += n;
        return (int32_t) juce::ByteOrder::littleEndianInt (b);
    }

    // A block behind its length; a negative length gives an empty block, a length past the end
    // gives what remains (and every block after it is then empty).
    std::pair<const uint8_t*, size_t> readBlock() noexcept
    {
        const int32_t length = readInt();
        const size_t n = length > 0 ? std::min ((size_t) length, remaining()) : 0;
        const auto* start = data + pos;
        pos += n;
        return { start, n };
    }
};

struct ParsedState
{
    std::pair<const uint8_t*, size_t> slots, mixer, triggers;
    std::pair<const uint8_t*, size_t> trailer;
};

ParsedState parseState (const juce::MemoryBlock& block) noexcept
{
    StateReader r { static_cast<const uint8_t*> (block.getData()), block.getSize() };
    ParsedState p;
    r.readInt(); // the version, checked before a load begins
    p.slots = r.readBlock();
    p.mixer = r.readBlock();
    p.triggers = r.readBlock();
    p.trailer = { r.data + r.pos, r.remaining() };
    return p;
}

}

//==============================================================================
FennickAudioProcessor::BusesProperties FennickAudioProcessor::makeBuses()
{
    BusesProperties buses;
    buses.addBus (false, "Main Output", juce::AudioChannelSet::stereo(), true);
    for (int i = 2; i <= numOutputBuses; ++i)
        buses.addBus (false, "St Out " + juce::String (i), juce::AudioChannelSet::stereo(), false);
    return buses;
}

FennickAudioProcessor::FennickAudioProcessor()
    : juce::AudioProcessor (makeBuses()),
      LoadStatusProvider (*this),
      waveformManager (this, &sampler, numSlots),
      sampler (&processingGate),
      settings ("Tindrel", "Vastrumel"),
      presetStore ("Factory Presets", "User Presets")
{
    waveformManager.init();
    sampler.setSampleProvider (&waveformManager, waveformManager.getNumSlots());
    for (int s = 0; s < numSlots; ++s)
        slotBufferPointers[(size_t) s] = &sampler.getSlotBuffer (s);

    // Every host parameter of the plug-in is created here, in the order hosts store automation by.
    parameterLayout = std::make_unique<ParameterLayout> (waveformManager.getNumSlots(), *this);
    mixer.setup (*parameterLayout, processingGate);
    for (int c = 0; c < numSlots; ++c)
        pitchParameters[(size_t) c] = parameterLayout->channel (c)->pitch();

    triggerMap.init (waveformManager, &processingGate);
    for (auto& n : noteActivity)
        n.store (0, std::memory_order_relaxed);

    loadDefaultPreset();
    madeLoads = acceptedLoads.load();
}

void FennickAudioProcessor::loadDefaultPreset()
{
    // Without the default preset the instance simply starts empty; nothing is reported.
    presetStore.selectPresetByName ("Standard Acoustic", "Default Empty Preset");
    const auto entry = presetStore.getCurrentPreset();
    if (entry.valid)
    {
        if (auto data = presetStore.loadPresetData (entry.category, entry.index))
        {
            // The load tells its own end by this number, and notes there what the instance made.
            defaultLoad = acceptedLoads.load() + 1;
            if (restoreProcessorState (data->getData(), (int) data->getSize(), true))
                return;
            defaultLoad = 0;
        }
    }
    writeModelState (madeState, false);
}

FennickAudioProcessor::~FennickAudioProcessor()
{
    // A running state load is cut short, and its thread joined: it may still be leaving the
    // processor lock after it cleared the flag. The cancel is repeated while the flag is set
    // because a load whose quick part is under way on another thread restarts the limit.
    while (loading.load())
    {
        loadLimit.cancel();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    stateLoader.waitForThreadToExit (-1);
    stopSamplePreview();
}

//==============================================================================
bool FennickAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (! layout.inputBuses.isEmpty() || layout.outputBuses.size() != numOutputBuses)
        return false;

    // A JUCE layout always lists all nine outputs; hosts switch the further ones off. Accept the
    // main pair alone or all nine pairs, as enabled buses.
    int enabled = 0;
    for (const auto& set : layout.outputBuses)
    {
        if (set.isDisabled())
            continue;
        if (set != juce::AudioChannelSet::stereo())
            return false;
        ++enabled;
    }
    return ! layout.outputBuses.getReference (0).isDisabled() && (enabled == 1 || enabled == numOutputBuses);
}

void FennickAudioProcessor::prepareToPlay (double hostRate, int hostBlockSize)
{
    auditionSlot.store (-1);
    const double rate = juce::jmax (hostRate, 44100.0);
    sampleRate = (float) rate;
    preparedBlockSize = juce::jmax (1, hostBlockSize);

    sampler.prepare (sampleRate, preparedBlockSize);
    multiOutput = getTotalNumOutputChannels() > 2;
    mixer.prepare (rate, preparedBlockSize, multiOutput);
    triggerMap.setSampleRate (sampleRate);
}

//==============================================================================
double FennickAudioProcessor::readTempo() noexcept
{
    double bpm = 120.0;
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto hostBpm = position->getBpm())
                if (std::isfinite (*hostBpm))
                    bpm = *hostBpm;
    return juce::jlimit (60.0, 380.0, bpm);
}

void FennickAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const hostcalls::AudioThread audioThread;
    const double tempo = readTempo();
    const int total = buffer.getNumSamples();
    buffer.clear();

    if (loading.load() || total <= 0)
        return;

    // Hosts may send more than they announced in prepareToPlay; every buffer here is sized for
    // the announced block, so longer blocks are played in pieces.
    for (int start = 0; start < total; start += preparedBlockSize)
        processChunk (buffer, midi, start, juce::jmin (preparedBlockSize, total - start), tempo, start == 0);
}

void FennickAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                          int start, int numSamples, double tempo, bool firstChunk) noexcept
{
    const int total = buffer.getNumSamples();
    for (const auto event : midi)
    {
        // Events stamped past the block belong to its last sample.
        const int position = juce::jlimit (0, total - 1, event.samplePosition);
        if (position < start || position >= start + numSamples || event.numBytes < 3)
            continue;
        const auto* data = event.data;
        const int velocity = data[2] & 0x7f;
        if ((data[0] & 0xf0) == 0x90 && velocity != 0)
            startNote (data[1] & 0x7f, velocity, position - start);
    }

    if (firstChunk)
    {
        const int s = auditionSlot.exchange (-1);
        NoteStart audition;
        if (s >= 0 && s < waveformManager.getNumSlots() && triggerMap.prepareAudition (s, audition))
            sampler.startVoice (audition);
    }

    updateSlotPitch (numSamples);
    sampler.renderBlock (numSamples);
    mixer.process (slotBufferPointers.data(), numSamples, tempo);

    const int hostChannels = buffer.getNumChannels();
    if (const auto* main = mixer.getOutputBuffer (0))
        for (int ch = 0; ch < juce::jmin (2, hostChannels); ++ch)
            buffer.copyFrom (ch, start, *main, ch, 0, numSamples);

    // Every further output the host enabled gets its pair, wherever it sits among the enabled
    // buses (a host may enable "St Out 5" without 2 to 4).
    if (multiOutput && mixer.usesFurtherOutputs())
    {
        for (int k = 1; k < numOutputBuses; ++k)
        {
            const auto* bus = getBus (false, k);
            const auto* source = mixer.getOutputBuffer (k);
            if (bus == nullptr || source == nullptr || ! bus->isEnabled() || bus->getNumberOfChannels() < 2)
                continue;
            const int first = getChannelIndexInProcessBlockBuffer (false, k, 0);
            if (first < 0 || first + 1 >= hostChannels)
                continue;
            buffer.copyFrom (first, start, *source, 0, 0, numSamples);
            buffer.copyFrom (first + 1, start, *source, 1, 0, numSamples);
        }
    }

    previewBusy.exchange (true);
    if (previewVoice.isActive() && hostChannels >= 2)
    {
        auto* left = buffer.getWritePointer (0, start);
        auto* right = buffer.getWritePointer (1, start);
        float frame[2];
        bool started = false;
        for (int i = 0; i < numSamples; ++i)
        {
            previewVoice.renderSample (frame, started, 1.0f);
            left[i] += frame[0];
            right[i] += frame[1];
        }
    }
    previewBusy.exchange (false);
}

void FennickAudioProcessor::startNote (int note, int velocity, int position) noexcept
{
    noteActivity[(size_t) note].store (velocity, std::memory_order_relaxed);

    NoteStart ns;
    if (! triggerMap.prepareNoteStart (note, velocity, position, sampleRate, ns))
        return;

    const auto id = sampler.startVoice (ns);

    // The editor reads and resets the count; at 127 the list starts over from 0.
    int count = playedSampleCount.load (std::memory_order_relaxed);
    if (count < 0 || count >= 127)
        count = 0;
    playedSamples[(size_t) count].store (id, std::memory_order_relaxed);
    playedSampleCount.store (count + 1 >= 127 ? 0 : count + 1, std::memory_order_relaxed);
}

void FennickAudioProcessor::updateSlotPitch (int numSamples) noexcept
{
    const int slots = juce::jmin ((int) numSlots, sampler.getNumSlots());
    for (int c = 0; c < slots; ++c)
    {
        const auto* param = pitchParameters[(size_t) c];
        const float v = param != nullptr ? juce::jlimit (0.0f, 1.0f, param->getValue()) : 0.5f;
        const float factor = v > 0.5f ? (v - 0.5f) * 2.0f + 1.0f : v + 0.5f;
        sampler.getPitchRamp (c).setTarget (factor, numSamples);
    }
}

//==============================================================================
const juce::String FennickAudioProcessor::getProgramName (int)
{
    const auto name = presetStore.getCurrentPreset().name;
    return name.isNotEmpty() ? name : getName();
}

void FennickAudioProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    if (! takeKeptHostState (dest))
        writeProcessorState (dest, false);
}

bool FennickAudioProcessor::takeKeptHostState (juce::MemoryBlock& dest)
{
    {
        const juce::ScopedLock lock (refusedStateLock);
        if (keptHostState.isEmpty())
            return false;
    }

    // Kept only while the instance is as it was made: no load has begun since (a running load
    // is then the constructor's own, during which nothing is edited), and the model writes the
    // same bytes it did once the default preset was in. An edit, a parameter moved by the host
    // or a load ends it for good.
    juce::MemoryBlock now;
    bool unchanged = acceptedLoads.load() == madeLoads;
    if (unchanged)
    {
        // Under the load's lock, as every write of the model is; during the constructor's own
        // load the instance is as it was made.
        const hostcalls::Locked<juce::CriticalSection> lock (processorLock);
        if (! loading.load())
        {
            writeModelState (now, false);
            unchanged = now == madeState;
        }
    }

    const juce::ScopedLock lock (refusedStateLock);
    if (unchanged && ! keptHostState.isEmpty())
    {
        dest.append (keptHostState.getData(), keptHostState.getSize());
        return true;
    }
    keptHostState.reset();
    if (now.isEmpty())
        return false;
    dest.append (now.getData(), now.getSize());
    return true;
}

void FennickAudioProcessor::setStateInformation (const void* data, int size)
{
    restoreProcessorState (data, size, false);
}

void FennickAudioProcessor::writeProcessorState (juce::MemoryBlock& dest, bool asPreset)
{
    // Under the load's lock, so that no load begins while the model is written and an edit the
    // editor holds at rest is written whole or not at all.
    const hostcalls::Locked<juce::CriticalSection> lock (processorLock);
    if (loading.load())
    {
        // A save during a load returns exactly the block being loaded.
        dest.append (incomingState.getData(), incomingState.getSize());
        return;
    }
    writeModelState (dest, asPreset);
}

void FennickAudioProcessor::writeModelState (juce::MemoryBlock& dest, bool asPreset)
{
    juce::MemoryOutputStream slots, mixerBlock, triggers;
    waveformManager.writeSlotsBlock (slots);
    mixer.saveState (mixerBlock);
    triggerMap.writeTriggerBlock (triggers);

    juce::MemoryOutputStream out (dest, true);
    out.writeInt (processorStateVersion);
    for (auto* block : { &slots, &mixerBlock, &triggers })
    {
        out.writeInt ((int) block->getDataSize());
        out.write (block->getData(), block->getDataSize());
    }

    // A host state names the current preset, so reopening the project shows it again.
    int32_t categoryHash = 0, presetHash = 0;
    if (! asPreset && presetStore.getCurrentHashes (categoryHash, presetHash))
    {
        out.writeInt (categoryHash);
        out.writeInt (presetHash);
    }
}

void FennickAudioProcessor::clearModelForLoad()
{
    auto taken = std::make_unique<RetiredModel>();
    triggerMap.clearTriggersInto (taken->triggers);
    sampler.stopAllVoices();
    // The preview keeps its own copy, but the record it names is about to go.
    previewSource = nullptr;
    waveformManager.clearInto (taken->slots);

    const juce::ScopedLock lock (retiredLock);
    retiredModels.push_back (std::move (taken));
}

bool FennickAudioProcessor::holdModelAtRest()
{
    for (;;)
    {
        if (loading.load())
            return false;
        if (processorLock.tryEnter())
        {
            if (! loading.load())
            {
                // What the holder changes is told to the host once the hold ends.
                hostcalls::enterScope();
                return true;
            }
            processorLock.exit();
            return false;
        }
        // Held with no load running: a load taking the lock to begin, or a save looking whether
        // one runs. Neither waits for anything while it holds it, so the lock comes free at once,
        // or the flag shows the load that took it.
        std::this_thread::yield();
    }
}

void FennickAudioProcessor::releaseModel()
{
    // The lock first: a host's save may wait for it while the host's callback, which the telling
    // reaches, waits for the host's own lock, held around that save.
    processorLock.exit();
    hostcalls::leaveScope();
}

bool FennickAudioProcessor::readModelAtRest (const std::function<void()>& read)
{
    if (! holdModelAtRest())
        return false;
    struct Release
    {
        FennickAudioProcessor& p;
        ~Release() { p.releaseModel(); }
    } release { *this };
    read();
    return true;
}

void FennickAudioProcessor::releaseRetiredModel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<std::unique_ptr<RetiredModel>> freed;
    {
        const juce::ScopedLock lock (retiredLock);
        freed.swap (retiredModels);
    }
}

int FennickAudioProcessor::getRetiredModelCount() const
{
    const juce::ScopedLock lock (retiredLock);
    return (int) retiredModels.size();
}

void FennickAudioProcessor::RetiredRelease::handleAsyncUpdate()
{
    // An open editor frees them itself once it has heard of the load: this message may come
    // before the editor's.
    if (owner.getActiveEditor() == nullptr)
        owner.releaseRetiredModel();
}

void FennickAudioProcessor::LoadedValuesNews::handleAsyncUpdate()
{
    // Only that the parameters' names and ranges may have changed with the inserts: the values
    // are the host's own state handed back, which it reads (a VST3 host through the controller's
    // state), and told one by one from here they would reach it as the user's edits.
    hostcalls::tellProcessorChanged (owner, juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
}

bool FennickAudioProcessor::restoreProcessorState (const void* data, int size, bool asPreset, const juce::String& presetName)
{
    // A state this plug-in cannot load whole is refused before anything is emptied, stopped or
    // waited for: the instance, and a load that may be running, go on as they were. The check
    // reads the bytes only; slot and audio files the state names are the loader's business.
    if (data == nullptr || size < 0)
        size = 0;
    auto verdict = checkProcessorState (data, (size_t) size);
    // Too short for the version word, a host state is the empty one a host may hand a fresh
    // instance. No writer makes such a preset: loaded, it would swap the kit for an empty one.
    if (asPreset && size < (int) sizeof (int32_t))
        verdict = StateVerdict::damaged;
    if (verdict != StateVerdict::accepted)
    {
        refuseState (verdict == StateVerdict::newer, asPreset, presetName, data, size);
        return false;
    }

    auditionSlot.store (-1);
    playedSampleCount.store (0);

    juce::MemoryBlock copy (data, data != nullptr && size > 0 ? (size_t) size : 0);

    // Loads never overlap: testing and setting the flag happen under the processor lock, the
    // same lock under which a load ends, so two callers cannot both see it clear. The running
    // load is superseded by this one, so it is cancelled rather than waited for.
    for (;;)
    {
        {
            const hostcalls::Locked<juce::CriticalSection> lock (processorLock);
            if (! loading.load())
            {
                {
                    // An earlier load's records describe a kit that is about to go; refusals
                    // not yet shown are news still.
                    const juce::ScopedLock errors (errorLock);
                    errorRecords.removeIf ([] (const ErrorRecord& r) { return ! r.isRefusal(); });
                    loadErrorEvent = ++lastErrorEvent;
                }
                incomingState.swapWith (copy);
                loadLimit.restart (loadTimeLimit.load());
                acceptedLoads.fetch_add (1);
                loading.store (true);
                break;
            }
            loadLimit.cancel();
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // Nothing may leave a load half-ended: with the flag set for good the instance stays silent,
    // and the next load and the destructor would wait for ever. Out of memory is the one failure
    // expected here, and a host cannot take an exception from a state call.
    try
    {
        runStateLoadForeground (asPreset);
    }
    catch (...)
    {
        abandonStateLoad();
    }
    return true;
}

void FennickAudioProcessor::refuseState (bool newer, bool asPreset, const juce::String& presetName, const void* data, int size)
{
    // Only the two leaf locks: a refusal may come from a thread that holds the callback lock
    // while a load's end waits for it under the processor lock.
    if (! asPreset && acceptedLoads.load() == madeLoads)
    {
        juce::MemoryBlock kept (data, (size_t) size);
        const juce::ScopedLock lock (refusedStateLock);
        keptHostState.swapWith (kept);
    }

    {
        // Every refusal is told, and leaves the records of loads in place, for the editor to
        // show them all. The same refusal twice before anyone looked is told once.
        const juce::ScopedLock errors (errorLock);
        ErrorRecord record { newer ? ErrorRecord::newerState : ErrorRecord::damagedState, 0, 0, newer ? juce::String() : presetName };
        if (! errorRecords.contains (record))
        {
            record.event = ++lastErrorEvent;
            errorRecords.add (record);
        }
    }
    sendChangeMessage();
}

void FennickAudioProcessor::runStateLoadForeground (bool asPreset)
{
    // The editor's views point into the model this load empties, and hear of the load by a
    // change message. On the message thread the editor hears of it now, before anything goes,
    // and closes them; a load on another thread keeps what it takes out alive until then.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    if (onMessageThread)
        sendSynchronousChangeMessage();

    processingGate.begin();
    clearModelForLoad();

    const auto parsed = parseState (incomingState);
    {
        juce::MemoryInputStream mixerStream (parsed.mixer.first, parsed.mixer.second, false);
        if (onMessageThread)
        {
            // Told once the mixer's edit lock is free (base/HostCalls.h).
            mixer.loadState (mixerStream);
        }
        else
        {
            // The host's thread may hold the host's own lock: the values are told from the
            // message thread.
            const hostcalls::Untold untold;
            mixer.loadState (mixerStream);
        }
    }
    if (! onMessageThread)
        loadedValuesNews.triggerAsyncUpdate();

    if (parsed.triggers.second < 8)
    {
        DBG ("State has no trigger block; the load goes on without triggers");
    }
    triggerMap.readTriggerBlock (parsed.triggers.first, parsed.triggers.second);

    sendChangeMessage();
    if (onMessageThread)
        releaseRetiredModel();
    else
        retiredRelease.triggerAsyncUpdate();

    // The previous load's thread cleared the flag under the lock and may not have left yet; a
    // thread that is still running cannot be started again.
    stateLoader.waitForThreadToExit (-1);
    stateLoader.asPreset = asPreset;
    if (! startStateLoader())
    {
        // Without a thread the load still has to end, or the instance stays silent for good.
        completeStateLoad (asPreset);
    }
}

void FennickAudioProcessor::StateLoader::run()
{
    // JUCE's thread entry swallows what run() throws, which would leave the load running for good.
    try
    {
        owner.completeStateLoad (asPreset);
    }
    catch (...)
    {
        owner.abandonStateLoad();
    }
}

void FennickAudioProcessor::abandonStateLoad() noexcept
{
    // What was read so far stays, as when the slots block fails; the record tells the user.
    try
    {
        reportError (ErrorRecord::slotsIssue, 0, 0, {});
    }
    catch (...)
    {
    }
    endStateLoad (false);
}

void FennickAudioProcessor::endStateLoad (bool resetPlayedCount)
{
    {
        const hostcalls::Locked<juce::CriticalSection> lock (processorLock);
        // Once only: a load that failed after it ended must not open a gate a later load holds shut.
        if (! loading.load())
            return;
        if (resetPlayedCount)
            playedSampleCount.store (0);
        processingGate.end();
        loading.store (false);
        incomingState.reset();
    }
    // Sent once the lock is free: a listener that heard it while the lock was still held could
    // not read the loaded kit, and would wait for news that had already come. Counted once sent.
    sendChangeMessage();
    endedLoads.fetch_add (1);
}

void FennickAudioProcessor::completeStateLoad (bool asPreset)
{
    // The bytes were checked before the load began.
    const auto parsed = parseState (incomingState);

    // A cancelled load is being replaced or its processor destroyed: what it read so far is
    // thrown away, so it neither reports nor selects a preset.
    juce::MemoryInputStream slotStream (parsed.slots.first, parsed.slots.second, false);
    const bool slotsRead = waveformManager.readSlotsBlock (slotStream, &loadLimit);
    const bool cancelled = loadLimit.isCancelled();
    if (! slotsRead && ! cancelled)
        reportError (4, 0, 0, {});

    // A preset load never looks at trailing bytes: the preset manager names the preset itself.
    if (! asPreset && ! cancelled && parsed.trailer.second > 0)
    {
        StateReader trailer { parsed.trailer.first, parsed.trailer.second };
        const int32_t categoryHash = trailer.readInt();
        const int32_t presetHash = trailer.readInt();
        if (! presetStore.selectPresetByHashes (categoryHash, presetHash))
            presetStore.invalidateCurrent();
    }

    // What the instance made, for telling later whether anyone has changed it. Nothing edits the
    // model while the flag is set, and madeState is read only once it has cleared.
    if (defaultLoad != 0 && acceptedLoads.load() == defaultLoad && ! cancelled)
        writeModelState (madeState, false);

    stateLoadRead();
    endStateLoad (true);
}

//==============================================================================
void FennickAudioProcessor::startSamplePreview (SampleRecord* record, float gain, bool mono, bool swap)
{
    if (record == nullptr)
        return;

    previewSource = record;
    stopSamplePreview();

    juce::MemoryOutputStream copy;
    record->writeWithAudio (copy);
    juce::MemoryInputStream in (copy.getData(), copy.getDataSize(), false);
    previewSample.readWithAudio (in);

    previewVoice.setSample (previewSample, sampleRate);
    FilterSettings off {};
    off.on = 0;
    previewVoice.start (0, 0, 0, gain, 1.0f, 1.0f, false, mono, swap, nullptr, nullptr, nullptr, off);
}

void FennickAudioProcessor::stopSamplePreview()
{
    previewVoice.active.store (false);
    // The audio thread raises the busy flag before it looks at the voice, so once the flag is
    // down it will not touch the voice again until it is started anew.
    while (previewBusy.load())
        std::this_thread::yield();
    previewVoice.reset();
}

bool FennickAudioProcessor::hasCorruptSlots()
{
    if (loading.load())
        return false;
    for (int i = 0; i < waveformManager.getNumSlots(); ++i)
        if (auto* slot = waveformManager.getSlot (i))
            for (auto* sample : slot->samples)
                if (sample == nullptr || ! sample->hasAudio())
                    return true;
    return false;
}

//==============================================================================
void FennickAudioProcessor::addErrorRecord (const ErrorRecord& record)
{
    // Reports come from the running load (its slot and audio files).
    const juce::ScopedLock lock (errorLock);
    errorRecords.add (record);
    errorRecords.getReference (errorRecords.size() - 1).event = loadErrorEvent;
}

void FennickAudioProcessor::reportError (int type, int value, int count, const juce::String& text)
{
    addErrorRecord ({ type, value, count, text });
}

bool FennickAudioProcessor::hasErrors()
{
    const juce::ScopedLock lock (errorLock);
    return ! errorRecords.isEmpty();
}

juce::Array<ErrorRecord> FennickAudioProcessor::takeErrors()
{
    const juce::ScopedLock lock (errorLock);
    juce::Array<ErrorRecord> taken;
    taken.swapWith (errorRecords);
    return taken;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FennickAudioProcessor();
}
