/*
 * Mixes the sampler's per-channel stereo buffers into numOutputs stereo outputs, two send buses
 * and a main strip, with insert effects on every strip. setup, called once, caches the layout's
 * parameter pointers; prepare sizes the buffers and prepares every insert. For each chunk,
 * processChunk sets ramp targets from the parameters, runs channel inserts, mixes each channel
 * with gain, pan and post-fader sends, processes the buses, sums them into output 0 and finishes
 * the main strip. Inserts are edited on the message thread under editLock and swapped in under
 * insertLock and the processing gate. Peaks reach readers through relaxed atomics that
 * readAndResetMeters empties.
 */
#include "dsp/MixerEngine.h"
#include "dsp/DynamicAudioParameterFloat.h"
#include "dsp/VecX4.h"
#include "base/HostCalls.h"

#include <cmath>

namespace
{
// Keeps the larger of the stored and new peak. takePeak returns the peak and zeroes it, so each
// reading covers everything since the previous one.
inline void raisePeak (std::atomic<float>& peak, float value) noexcept
{
    if (value > peak.load (std::memory_order_relaxed))
        peak.store (value, std::memory_order_relaxed);
}

inline float takePeak (std::atomic<float>& peak) noexcept
{
    return peak.exchange (0.0f, std::memory_order_relaxed);
}

// Any positive value counts as set: 2 becomes 1, while 0 and negatives become 0.
inline int32_t asFlag (int value) noexcept { return value > 0 ? 1 : 0; }

inline bool hasInserts (const std::array<std::unique_ptr<VQMixerEffect>, MixerEngine::numInsertsPerStrip>& inserts) noexcept
{
    return inserts[0] != nullptr || inserts[1] != nullptr;
}

// A dB value on the quarter-power curve of the mixer's levels; the bottom of the range is silence,
// not -96 dB.
inline float gainOnQuarterPowerCurve (float normalised, float spanDb) noexcept
{
    // Zero, negative and NaN inputs give silence, since the negated comparison is true for each of
    // them.
    if (! (normalised > 0.0f))
        return 0.0f;
    // Example: with span 102, a normalised 1 gives 6 dB (gain about 2.0), and 0.5 gives 102 ×
    // 0.8409 - 96 ≈ -10.2 dB (about 0.31). With span 96, a normalised 1 gives 0 dB, unity. Inputs
    // above 1 count as 1.
    const auto dB = spanDb * std::pow (juce::jmin (normalised, 1.0f), 0.25f) - 96.0f;
    return dB > -96.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}

inline float valueOf (const DynamicAudioParameterFloat* parameter, float fallback) noexcept
{
    // A missing parameter reads as the fallback: silent level and sends, centre pan.
    return parameter != nullptr ? parameter->getValue() : fallback;
}
}

MixerEngine::~MixerEngine()
{
    // Each effect hands its parameters back as it goes; the layout and its host still exist here.
    for (auto& insert : mainInserts)
        insert.reset();
    for (auto& bus : buses)
        for (auto& insert : bus.inserts)
            insert.reset();
    for (int c = 0; c < numChannels; ++c)
        for (auto& insert : channels[(size_t) c].inserts)
            insert.reset();
}

float MixerEngine::levelGainFor (float normalised) noexcept { return gainOnQuarterPowerCurve (normalised, 102.0f); }
float MixerEngine::sendGainFor (float normalised) noexcept  { return gainOnQuarterPowerCurve (normalised, 96.0f); }

//==============================================================================
void MixerEngine::setup (ParameterLayout& parameterLayout, ProcessingGate& processingGate)
{
    jassert (layout == nullptr); // once per engine
    layout = &parameterLayout;
    gate = &processingGate;
    numChannels = layout->getNumChannels();

    channels = std::make_unique<ChannelState[]> ((size_t) numChannels);
    // Two peak slots per channel, left at 2c and right at 2c + 1, starting at zero.
    channelPeaks = std::make_unique<std::atomic<float>[]> ((size_t) (2 * numChannels));
    for (int i = 0; i < 2 * numChannels; ++i)
        channelPeaks[(size_t) (i)].store (0.0f);

    // The audio thread reads the mixer's own parameters through these, never through the host's list.
    for (int c = 0; c < numChannels; ++c)
        channels[(size_t) c].parameters = layout->channel (c)->rows;
    for (int b = 0; b < numBuses; ++b)
        buses[(size_t) b].levelParameter = layout->busLevel (b);
    mainLevelParam = layout->mainLevel();
}

DynamicAudioParameterFloat* MixerEngine::getChannelParameter (int channel, int row) const
{
    if (channel < 0 || channel >= numChannels || row < 0 || row >= parametersPerChannel)
        return nullptr;
    return channels[(size_t) channel].parameters[(size_t) row];
}

DynamicAudioParameterFloat* MixerEngine::getBusLevelParameter (int bus) const
{
    return bus >= 0 && bus < numBuses ? buses[(size_t) bus].levelParameter : nullptr;
}

DynamicAudioParameterFloat* MixerEngine::getMainLevelParameter() const
{
    return mainLevelParam;
}

const MixerEngine::ChannelState* MixerEngine::getChannelState (int channel) const noexcept
{
    return channel >= 0 && channel < numChannels ? &channels[(size_t) channel] : nullptr;
}

//==============================================================================
void MixerEngine::prepare (double rate, int block, bool multi)
{
    // An insert built meanwhile on a state load's thread would be prepared for the old rate.
    const hostcalls::Locked<std::mutex> edit (editLock);
    multiOutput = multi;
    blockSize = juce::jmax (1, block);
    // The engine never runs below 44100 Hz: a host rate of 22050 prepares the inserts, and any
    // insert built later, at 44100.
    sampleRate = juce::jmax (rate, 44100.0);

    // Buffers are reallocated only when their shape differs, so repeating a prepare with the same
    // block size allocates nothing here.
    for (auto& buffer : outputBuffers)
        if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != blockSize)
            buffer.setSize (2, blockSize);
    for (auto& buffer : busBuffers)
        if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != blockSize)
            buffer.setSize (2, blockSize);
    preparedBlockSize = blockSize;

    // Discards peaks gathered before the prepare.
    readAndResetMeters();

    auto prepareAll = [this] (auto& inserts)
    {
        for (auto& insert : inserts)
            if (insert != nullptr)
                insert->prepare (sampleRate, blockSize);
    };
    for (int c = 0; c < numChannels; ++c)
        prepareAll (channels[(size_t) c].inserts);
    for (auto& bus : buses)
        prepareAll (bus.inserts);
    prepareAll (mainInserts);

    // Makes the next chunk apply every parameter at once instead of gliding from stale values.
    jumpRamps.store (true, std::memory_order_relaxed);
}

//==============================================================================
void MixerEngine::processChunk (juce::AudioBuffer<float>* const* slotBuffers, int start, int n, double tempoBpm) noexcept
{
    // Example: the first chunk after a prepare gets ramp length 0, so its targets take effect at
    // the first sample. A later chunk of 256 samples glides over those 256 samples.
    const auto rampLength = jumpRamps.exchange (false, std::memory_order_relaxed) ? 0 : n;

    for (auto& buffer : outputBuffers)
        buffer.clear (0, n);
    for (auto& buffer : busBuffers)
        buffer.clear (0, n);

    // Solo is global: once any channel is soloed, every channel without solo is passed at gain 0.
    bool anySolo = false;
    for (int c = 0; c < numChannels; ++c)
        anySolo = anySolo || channels[(size_t) c].solo.load (std::memory_order_relaxed) > 0;

    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channels[(size_t) c];
        const bool muted = ch.mute.load (std::memory_order_relaxed) > 0;
        const bool soloedOut = anySolo && ch.solo.load (std::memory_order_relaxed) <= 0;
        // pass scales only the level target. The sends are post-fader, so they fall silent with
        // it.
        const auto pass = (muted || soloedOut) ? 0.0f : 1.0f;

        ch.gain.setTarget (pass * levelGainFor (valueOf (ch.parameters[levelRow], 0.0f)), rampLength);
        ch.pan.setTarget (juce::jlimit (0.0f, 1.0f, valueOf (ch.parameters[panRow], 0.5f)), rampLength);
        ch.send1.setTarget (sendGainFor (valueOf (ch.parameters[send1Row], 0.0f)), rampLength);
        ch.send2.setTarget (sendGainFor (valueOf (ch.parameters[send2Row], 0.0f)), rampLength);
    }
    for (auto& bus : buses)
        bus.level.setTarget (levelGainFor (valueOf (bus.levelParameter, 0.0f)), rampLength);
    mainLevel.setTarget (levelGainFor (valueOf (mainLevelParam, 0.0f)), rampLength);

    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channels[(size_t) c];
        auto* slot = slotBuffers[c];
        const bool usable = slot != nullptr && slot->getNumChannels() >= 2 && slot->getNumSamples() >= start + n;
        jassert (usable); // the sampler sizes every slot buffer for the block

        // Nothing to hear: no buffer, or a buffer the sampler left clear with no effect to make a
        // tail from. The ramps still move on so that later blocks stay on time.
        const bool silent = ! usable || (slot->hasBeenCleared() && ! hasInserts (ch.inserts));
        // Inserts run only on a usable buffer. A cleared buffer still goes through them when the
        // channel has inserts, so their tails can be heard.
        if (! silent && hasInserts (ch.inserts))
        {
            // An in-place view of the chunk; the view keeps its channel pointers inline.
            juce::AudioBuffer<float> view (slot->getArrayOfWritePointers(), 2, start, n);
            runInserts (ch.inserts, ch.bypass, n, view, tempoBpm);
        }

        // A channel whose gain has settled at 0 skips mixing and its sends; its ramps are advanced
        // instead.
        const bool closed = ch.gain.target == 0.0f && ! ch.gain.isGliding();
        if (silent || closed)
        {
            ch.gain.skip (n);
            ch.pan.skip (n);
            ch.send1.skip (n);
            ch.send2.skip (n);
            continue;
        }

        // Outside multi-output mode every channel goes to output 0. Otherwise the stored choice is
        // clamped into range.
        const auto output = multiOutput ? juce::jlimit (0, numOutputs - 1, (int) ch.output.load (std::memory_order_relaxed)) : 0;
        mixChannel (ch, *slot, start, n, outputBuffers[(size_t) output], &channelPeaks[(size_t) (2 * c)]);
    }

    for (int b = 0; b < numBuses; ++b)
    {
        auto& bus = buses[(size_t) b];
        // Bus buffers hold only this chunk's sends, cleared at its start. The bus inserts run
        // before the bus level.
        runInserts (bus.inserts, bus.bypass, n, busBuffers[(size_t) b], tempoBpm);
        applyLevel (bus.level, busBuffers[(size_t) b], n, &busPeaks[(size_t) (2 * b)]);
    }

    // Only output 0 receives the buses and passes through the main inserts and main level.
    // Channels routed to other outputs bypass both, though their sends still reach output 0
    // through the buses.
    auto& mainMix = outputBuffers[0];
    for (auto& busBuffer : busBuffers)
        for (int side = 0; side < 2; ++side)
            mainMix.addFrom (side, 0, busBuffer, side, 0, n);

    runInserts (mainInserts, mainBypass, n, mainMix, tempoBpm);
    applyLevel (mainLevel, mainMix, n, mainPeaks.data());
}

void MixerEngine::runInserts (std::array<std::unique_ptr<VQMixerEffect>, numInsertsPerStrip>& inserts,
                              std::array<std::atomic<int32_t>, numInsertsPerStrip>& bypass,
                              int n, juce::AudioBuffer<float>& buffer, double tempoBpm) noexcept
{
    // Inserts run in slot order on the same buffer, each feeding the next. A bypassed slot calls
    // processBypassed rather than skipping the effect altogether.
    for (size_t i = 0; i < inserts.size(); ++i)
    {
        if (inserts[i] == nullptr)
            continue;
        if (bypass[i].load (std::memory_order_relaxed) != 0)
            inserts[i]->processBypassed (n, buffer, tempoBpm);
        else
            inserts[i]->process (n, buffer, tempoBpm);
    }
}

namespace
{
// One flag for every engine in the process, not per instance. useSteadyBlocks sets it and returns
// the old value, so the caller can restore it.
bool mixSteadyBlocks = true;

// jmax (peak, |x|) in each lane: a NaN sample leaves the peak as it is, as jmax does.
inline VecX4 runningPeak (VecX4 peak, VecX4 x) noexcept
{
    const VecX4 magnitude = absX4 (x);
    return select (peak < magnitude, magnitude, peak);
}

inline float highestLane (VecX4 peaks) noexcept
{
    return juce::jmax (juce::jmax (peaks[0], peaks[1]), juce::jmax (peaks[2], peaks[3]));
}
}

bool MixerEngine::useSteadyBlocks (bool steady) noexcept
{
    const bool previous = mixSteadyBlocks;
    mixSteadyBlocks = steady;
    return previous;
}

void MixerEngine::mixChannel (ChannelState& ch, const juce::AudioBuffer<float>& source, int start, int n,
                              juce::AudioBuffer<float>& dest, std::atomic<float>* peaks) noexcept
{
    const auto* inL = source.getReadPointer (0, start);
    const auto* inR = source.getReadPointer (1, start);
    auto* outL = dest.getWritePointer (0);
    auto* outR = dest.getWritePointer (1);
    auto* send1L = busBuffers[0].getWritePointer (0);
    auto* send1R = busBuffers[0].getWritePointer (1);
    auto* send2L = busBuffers[1].getWritePointer (0);
    auto* send2R = busBuffers[1].getWritePointer (1);

    float peakL = 0.0f, peakR = 0.0f;
    int i = 0;
    // The vector path needs all four ramps at rest, since it reads their targets and never calls
    // next on them. With n = 10 it does eight samples here and two in the loop below.
    if (mixSteadyBlocks && ! ch.pan.isGliding() && ! ch.gain.isGliding() && ! ch.send1.isGliding()
        && ! ch.send2.isGliding())
    {
        // Nothing moves: four samples at a time, each computed as below.
        const float p = ch.pan.target;
        const VecX4 g (ch.gain.target), s1 (ch.send1.target), s2 (ch.send2.target);
        // Example: pan 0.75 gives leftFactor 0.5 and rightFactor 1; pan 0.25 gives 1 and 0.5; pan
        // 0.5 gives 1 and 1.
        const VecX4 leftFactor (p > 0.5f ? 1.0f - (p - 0.5f) * 2.0f : 1.0f);
        const VecX4 rightFactor (p < 0.5f ? 2.0f * p : 1.0f);
        VecX4 peaksL (0.0f), peaksR (0.0f);
        for (; i + 4 <= n; i += 4)
        {
            const VecX4 l = g * VecX4::load (inL + i) * leftFactor;
            const VecX4 r = g * VecX4::load (inR + i) * rightFactor;
            peaksL = runningPeak (peaksL, l);
            peaksR = runningPeak (peaksR, r);
            (VecX4::load (outL + i) + l).store (outL + i);
            (VecX4::load (outR + i) + r).store (outR + i);
            (VecX4::load (send1L + i) + s1 * l).store (send1L + i);
            (VecX4::load (send1R + i) + s1 * r).store (send1R + i);
            (VecX4::load (send2L + i) + s2 * l).store (send2L + i);
            (VecX4::load (send2R + i) + s2 * r).store (send2R + i);
        }
        peakL = highestLane (peaksL);
        peakR = highestLane (peaksR);
    }
    // Takes the tail that does not fill four lanes. It takes every sample when a ramp glides or
    // steady blocks are off.
    for (; i < n; ++i)
    {
        // Balance law: the centre passes both sides at full level, each half turns one side down.
        const auto p = ch.pan.next();
        const auto g = ch.gain.next();
        const auto leftFactor = p > 0.5f ? 1.0f - (p - 0.5f) * 2.0f : 1.0f;
        const auto rightFactor = p < 0.5f ? 2.0f * p : 1.0f;

        const auto l = g * inL[i] * leftFactor;
        const auto r = g * inR[i] * rightFactor;
        peakL = juce::jmax (peakL, std::abs (l));
        peakR = juce::jmax (peakR, std::abs (r));
        outL[i] += l;
        outR[i] += r;

        // Post-fader: the sends follow level, mute, solo and pan.
        const auto s1 = ch.send1.next();
        send1L[i] += s1 * l;
        send1R[i] += s1 * r;
        const auto s2 = ch.send2.next();
        send2L[i] += s2 * l;
        send2R[i] += s2 * r;
    }

    // The chunk's peak only raises the stored one, so several chunks between two readings report
    // the highest of them.
    raisePeak (peaks[0], peakL);
    raisePeak (peaks[1], peakR);
}

void MixerEngine::applyLevel (RampedValue& level, juce::AudioBuffer<float>& buffer, int n, std::atomic<float>* peaks) noexcept
{
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    float peakL = 0.0f, peakR = 0.0f;
    int i = 0;
    // Same split as mixChannel: four samples at a time on the target while the level rests, and
    // the per-sample ramp otherwise and for the tail.
    if (mixSteadyBlocks && ! level.isGliding())
    {
        const VecX4 g (level.target);
        VecX4 peaksL (0.0f), peaksR (0.0f);
        for (; i + 4 <= n; i += 4)
        {
            const VecX4 l = VecX4::load (left + i) * g;
            const VecX4 r = VecX4::load (right + i) * g;
            l.store (left + i);
            r.store (right + i);
            peaksL = runningPeak (peaksL, l);
            peaksR = runningPeak (peaksR, r);
        }
        peakL = highestLane (peaksL);
        peakR = highestLane (peaksR);
    }
    for (; i < n; ++i)
    {
        const auto g = level.next();
        left[i] *= g;
        right[i] *= g;
        peakL = juce::jmax (peakL, std::abs (left[i]));
        peakR = juce::jmax (peakR, std::abs (right[i]));
    }
    raisePeak (peaks[0], peakL);
    raisePeak (peaks[1], peakR);
}

const juce::AudioBuffer<float>* MixerEngine::getOutputBuffer (int k) const noexcept
{
    return k >= 0 && k < numOutputs ? &outputBuffers[(size_t) k] : nullptr;
}

int MixerEngine::getChannelOutput (int channel) const noexcept
{
    return channel >= 0 && channel < numChannels ? (int) channels[(size_t) channel].output.load (std::memory_order_relaxed) : 0;
}

// Reads the stored routing even when multi-output mode is off.
bool MixerEngine::usesFurtherOutputs() const noexcept
{
    for (int c = 0; c < numChannels; ++c)
        if (channels[(size_t) c].output.load (std::memory_order_relaxed) > 0)
            return true;
    return false;
}

//==============================================================================
bool MixerEngine::findInsert (InsertLocation location, int strip, int insert, InsertPosition& position) const
{
    // Fails before setup and for an insert index outside the strip. For the main strip the strip
    // number is not checked here but still reaches layout->insert, so callers pass 0 for it.
    if (layout == nullptr || insert < 0 || insert >= numInsertsPerStrip)
        return false;

    // Hands out mutable pointers into the slot arrays from a const method; only the non-const
    // callers write through them.
    auto* self = const_cast<MixerEngine*> (this);
    switch (location)
    {
        case insertOnChannel:
            if (strip < 0 || strip >= numChannels)
                return false;
            position.effect = &self->channels[(size_t) strip].inserts[(size_t) insert];
            position.bypass = &self->channels[(size_t) strip].bypass[(size_t) insert];
            break;

        case insertOnBus:
            if (strip < 0 || strip >= numBuses)
                return false;
            position.effect = &self->buses[(size_t) strip].inserts[(size_t) insert];
            position.bypass = &self->buses[(size_t) strip].bypass[(size_t) insert];
            break;

        case insertOnMain:
            position.effect = &self->mainInserts[(size_t) insert];
            position.bypass = &self->mainBypass[(size_t) insert];
            break;

        default:
            return false;
    }

    position.parameters = layout->insert (location, strip, insert);
    // A position counts as found only if the layout has a parameter block for it.
    return position.parameters != nullptr;
}

void MixerEngine::setInsertEffect (InsertLocation location, int strip, int insert, EffectTypeCode code)
{
    InsertPosition position;
    if (! findInsert (location, strip, insert, position))
    {
        jassertfalse;
        return;
    }

    // Built, renamed and prepared while the old effect still plays: the audio thread reads only
    // the parameters' values, and those the new effect leaves alone until it goes in.
    auto incoming = buildInsertEffect (code, *position.parameters, sampleRate, blockSize, location, effectConstructor);
    // used is how many of the block's parameters the new effect takes. It becomes the count of
    // defaults set silently and of values announced.
    const int used = incoming != nullptr ? incoming->getNumParameters() : 0;
    const bool placed = incoming != nullptr;

    // When building failed, incoming is null and the exchange empties the slot, so the old effect
    // goes as if removed.
    auto outgoing = exchangeInsert (position, std::move (incoming), used);

    // The block is the new effect's now, so the old one must not hand it back as it goes. Without
    // a new effect it does, and tells the host itself.
    if (placed && outgoing != nullptr)
        outgoing->releaseParameters();
    // The old effect is destroyed after exchangeInsert has let go of insertLock and the gate, so
    // its destruction happens outside both.
    outgoing.reset();

    // The host hears the new effect's values only once the effect is in place.
    if (placed)
        position.parameters->announceValues (used);
}

void MixerEngine::removeInsertEffect (InsertLocation location, int strip, int insert)
{
    InsertPosition position;
    if (! findInsert (location, strip, insert, position))
    {
        jassertfalse;
        return;
    }

    // An empty slot is left alone, so removing twice changes nothing.
    if (*position.effect != nullptr)
        exchangeInsert (position, nullptr, 0).reset();
}

std::unique_ptr<VQMixerEffect> MixerEngine::exchangeInsert (const InsertPosition& position,
                                                           std::unique_ptr<VQMixerEffect> incoming, int defaultsToSet)
{
    // The views' lock first: a view that holds it may keep the callback waiting no longer than
    // the exchange itself.
    const hostcalls::Locked<juce::CriticalSection> views (insertLock);
    const ProcessingGate::Scope bracket (gate);
    // The generation moves on every exchange, removals included. A stored generation that no
    // longer matches shows that some slot was exchanged in between.
    insertGeneration.fetch_add (1, std::memory_order_acq_rel);
    // What the audio thread reads changes here at once: the effect, its defaults and its bypass.
    position.parameters->setDefaultsSilently (defaultsToSet);
    position.effect->swap (incoming);
    // Each exchange leaves the slot unbypassed, whether it now holds a new effect or nothing.
    position.bypass->store (0, std::memory_order_relaxed);
    return incoming;
}

void MixerEngine::editInsert (InsertLocation location, int strip, int insert, bool place, EffectTypeCode code)
{
    // Serialises edits with each other and with prepare, which takes the same lock.
    const hostcalls::Locked<std::mutex> edit (editLock);
    if (place)
        setInsertEffect (location, strip, insert, code);
    else
        removeInsertEffect (location, strip, insert);
}

void MixerEngine::setChannelInsertEffect (EffectTypeCode code, int channel, int insert) { editInsert (insertOnChannel, channel, insert, true, code); }
void MixerEngine::removeChannelInsertEffect (int channel, int insert)                  { editInsert (insertOnChannel, channel, insert, false); }
void MixerEngine::setBusInsertEffect (EffectTypeCode code, int bus, int insert)        { editInsert (insertOnBus, bus, insert, true, code); }
void MixerEngine::removeBusInsertEffect (int bus, int insert)                          { editInsert (insertOnBus, bus, insert, false); }
void MixerEngine::setMainInsertEffect (EffectTypeCode code, int insert)                { editInsert (insertOnMain, 0, insert, true, code); }
void MixerEngine::removeMainInsertEffect (int insert)                                  { editInsert (insertOnMain, 0, insert, false); }

VQMixerEffect* MixerEngine::getInsertEffect (InsertLocation location, int strip, int insert) const
{
    InsertPosition position;
    // The main strip has one strip only, so any strip number passed for it is replaced by 0.
    if (location == insertOnMain)
        strip = 0;
    return findInsert (location, strip, insert, position) ? position.effect->get() : nullptr;
}

EffectTypeCode MixerEngine::getInsertTypeCode (InsertLocation location, int strip, int insert) const
{
    // Holding the lock keeps the lookup and the type read from interleaving with an exchange.
    const hostcalls::Locked<juce::CriticalSection> hold (insertLock);
    const auto* effect = getInsertEffect (location, strip, insert);
    return effect != nullptr ? effect->getTypeCode() : 0;
}

void MixerEngine::setInsertBypassed (InsertLocation location, int strip, int insert, bool bypassed)
{
    InsertPosition position;
    if (location == insertOnMain)
        strip = 0;
    if (findInsert (location, strip, insert, position))
        position.bypass->store (bypassed ? 1 : 0, std::memory_order_relaxed);
}

bool MixerEngine::isInsertBypassed (InsertLocation location, int strip, int insert) const
{
    InsertPosition position;
    if (location == insertOnMain)
        strip = 0;
    return findInsert (location, strip, insert, position) && position.bypass->load (std::memory_order_relaxed) != 0;
}

//==============================================================================
void MixerEngine::setChannelMute (int channel, int flag)
{
    if (channel >= 0 && channel < numChannels)
        channels[(size_t) channel].mute.store (asFlag (flag), std::memory_order_relaxed);
}

bool MixerEngine::isChannelMuted (int channel) const
{
    return channel >= 0 && channel < numChannels && channels[(size_t) channel].mute.load (std::memory_order_relaxed) > 0;
}

void MixerEngine::setChannelSolo (int channel, int flag)
{
    if (channel >= 0 && channel < numChannels)
        channels[(size_t) channel].solo.store (asFlag (flag), std::memory_order_relaxed);
}

bool MixerEngine::isChannelSoloed (int channel) const
{
    return channel >= 0 && channel < numChannels && channels[(size_t) channel].solo.load (std::memory_order_relaxed) > 0;
}

void MixerEngine::setChannelOutput (int channel, int output)
{
    // An output past the last is stored as the last, and a negative one as 0.
    if (channel >= 0 && channel < numChannels)
        channels[(size_t) channel].output.store (juce::jlimit (0, numOutputs - 1, output), std::memory_order_relaxed);
}

MixerEngine::MeterReadings MixerEngine::readAndResetMeters()
{
    MeterReadings readings;
    // One left/right pair per channel, then per bus and for the main strip. Each read zeroes the
    // peak it takes.
    readings.channels.resize ((size_t) numChannels);
    for (int c = 0; c < numChannels; ++c)
        readings.channels[(size_t) c] = { takePeak (channelPeaks[(size_t) (2 * c)]), takePeak (channelPeaks[(size_t) (2 * c + 1)]) };
    for (int b = 0; b < numBuses; ++b)
        readings.buses[(size_t) b] = { takePeak (busPeaks[(size_t) (2 * b)]), takePeak (busPeaks[(size_t) (2 * b + 1)]) };
    readings.main = { takePeak (mainPeaks[0]), takePeak (mainPeaks[1]) };
    return readings;
}
