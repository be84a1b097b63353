#include "processor/VQSampler.h"
#include "processor/SampleRecord.h"
#include "dsp/voice/ChainLanes.h"
#include "dsp/voice/FilterLanes.h"

#include <algorithm>
#include <limits>

// The sampler's side of playback: which voice a note takes, chokes, and how a block is split into
// spans that every voice renders in one pass (SamplerVoice.cpp), in start order. Where voices'
// chains or filters run side by side, it gathers them into the lanes of dsp/voice/ and hands the
// results back.
using namespace voice_lanes;

bool VQSampler::useWideLanes (bool wide) noexcept
{
    const bool previous = samplerUsesAvx2;
    samplerUsesAvx2 = wide && processorHasAvx2;
    samplerUsesAvx512 = samplerUsesAvx2 && processorHasAvx512;
    return previous;
}

//==============================================================================
VQSampler::VQSampler (ProcessingGate* processingGate) : gate (processingGate) {}

VQSampler::~VQSampler() = default;

void VQSampler::setSampleProvider (VQSamplerGlobals::SampleProvider* provider, int slotCount)
{
    sampleProvider = provider;
    numSlots = std::max (0, slotCount);
    slotBuffers.clear();
    pitchRamps.clear();
    for (int s = 0; s < numSlots; ++s)
    {
        slotBuffers.push_back (std::make_unique<juce::AudioBuffer<float>>());
        pitchRamps.push_back (std::make_unique<SlotPitchRamp>());
    }
    slotPitch.assign ((size_t) numSlots * (size_t) blockCapacity, 1.0f);
    slotPitchSteady.assign ((size_t) numSlots, 0);
    slotDeferred.assign ((size_t) numSlots, 0);
    slotChokes.assign ((size_t) numSlots, -1);
    slotWrite[0].assign ((size_t) numSlots, nullptr);
    slotWrite[1].assign ((size_t) numSlots, nullptr);
}

void VQSampler::prepare (float newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    blockSize = std::max (1, blockSize);
    blockCapacity = blockSize;
    slotPitch.assign ((size_t) numSlots * (size_t) blockCapacity, 1.0f);
    for (auto& b : slotBuffers)
    {
        if (b->getNumChannels() != 2 || b->getNumSamples() != blockSize)
        {
            b->setSize (2, blockSize);
            b->clear();
        }
    }
    for (auto& r : pitchRamps)
        *r = SlotPitchRamp();
    for (auto& v : voices)
        v.reset();
    deferredOut.assign ((size_t) numVoices * 2 * deferredStride(), 0.0f);
    deferredCutoffs.assign ((size_t) numVoices * deferredStride(), 0.0f);
    spareLane.assign ((size_t) blockCapacity, 0.0f);
    spareCutoffs.assign (deferredStride(), 1000.0f);
    chainPositions.assign ((size_t) numVoices * ((size_t) chainCapacity() + 8), 0.0);
    chainRamps.assign ((size_t) numVoices * 3 * (size_t) chainCapacity(), 0.0f);
}

int64_t VQSampler::startVoice (int note, int slot, int startDelay, int velocity, float gain, float pitch,
                               bool normalize, bool reverse, bool mono, bool swapChannels,
                               const VQGainEnvelope* gainEnv, const VQPitchEnvelope* pitchEnv,
                               const VQFilterEnvelope* filterEnv, const FilterSettings& filter) noexcept
{
    if (sampleProvider == nullptr || slot < 0 || slot >= numSlots)
        return 0;

    SamplerVoice* chosen = nullptr;
    for (auto& v : voices)
    {
        if (! v.isActive())
        {
            chosen = &v;
            break;
        }
    }
    if (chosen == nullptr)
    {
        chosen = &voices[0];
        for (auto& v : voices)
            if (v.startSerial < chosen->startSerial)
                chosen = &v;
    }

    auto* s = sampleProvider->pickSample (slot, juce::jlimit (0, 127, velocity));
    if (s == nullptr)
        return 0;

    const float g = normalize ? gain * s->normalizeGain : gain;
    chosen->setSample (*s, sampleRate);
    chosen->startSerial = nextStartSerial++;
    chosen->start (note, slot, startDelay, g, pitch, (float) velocity / 127.0f, reverse, mono, swapChannels,
                   gainEnv, pitchEnv, filterEnv, filter);
    return s->id;
}

int64_t VQSampler::startVoice (const NoteStart& n) noexcept
{
    return startVoice (n.note, n.slot, n.startDelay, n.velocity, n.gain, n.pitch, n.normalize, n.reverse, n.mono,
                       n.swapChannels, n.gainEnvelopeOrNull(), n.pitchEnvelopeOrNull(), n.filterEnvelopeOrNull(), n.filter);
}

void VQSampler::applyChoke (int chokedSlot, const ChokeSetting& setting, const SamplerVoice& starter) noexcept
{
    const float reduction = (1.0f - (1.0f - starter.velocity) * setting.velocitySensitivity) * setting.amount;

    for (int k = 0; k < activeVoiceCount; ++k)
    {
        auto& v = *activeVoiceList[(size_t) k];
        if (&v == &starter || v.slot != chokedSlot || ! v.isActive() || v.delay != 0)
            continue;

        const int length = envelopeSecondsToSamples (setting.time, v.outputRate);
        // A length of 0 moves the current value too, so a later gradual choke starts from
        // where this one left the gain.
        v.gainRamp.setTarget (std::max (0.0f, v.gainRamp.target - reduction), length);
    }
}

void VQSampler::renderBlock (int numSamples) noexcept
{
    if (numSlots == 0)
        return;

    numSamples = std::min (numSamples, slotBuffers[0]->getNumSamples());
    if (numSamples <= 0)
        return;

    for (auto& b : slotBuffers)
        b->clear (0, numSamples);

    activeVoiceCount = 0;
    for (auto& v : voices)
    {
        if (v.isActive())
        {
            activeVoiceList[(size_t) activeVoiceCount++] = &v;
            // Only buffers that receive a voice lose their cleared flag.
            auto& b = *slotBuffers[(size_t) v.slot];
            slotWrite[0][(size_t) v.slot] = b.getWritePointer (0);
            slotWrite[1][(size_t) v.slot] = b.getWritePointer (1);
        }
    }
    if (activeVoiceCount == 0)
    {
        for (auto& r : pitchRamps)
            for (int n = 0; n < numSamples; ++n)
                r->next();
        return;
    }

    for (int s = 0; s < numSlots; ++s)
    {
        float* p = slotPitch.data() + (size_t) s * (size_t) blockCapacity;
        auto& r = *pitchRamps[(size_t) s];
        slotPitchSteady[(size_t) s] = ! r.isGliding();
        if (r.isGliding())
            for (int n = 0; n < numSamples; ++n)
                p[n] = r.next();
        else
            juce::FloatVectorOperations::fill (p, r.target, numSamples);
    }

    // Voices play independently except where one begins to sound and chokes others: the block
    // is split at those samples, which are rendered voice by voice in start order as a whole;
    // between them each voice renders its whole span in one pass. Every slot buffer sample still
    // receives the voices' values in the same order.
    // Whether a slot chokes anything, looked up once per slot that plays.
    std::fill (slotChokes.begin(), slotChokes.end(), (int8_t) -1);
    for (int k = 0; k < activeVoiceCount; ++k)
    {
        const int slot = activeVoiceList[(size_t) k]->slot;
        auto& known = slotChokes[(size_t) slot];
        if (known < 0)
        {
            int rowLength = 0;
            const auto* row = sampleProvider->getChokeRow (slot, rowLength);
            known = 0;
            for (int j = 0; row != nullptr && j < rowLength && known == 0; ++j)
                known = row[j].amount > 0.0f ? 1 : 0;
        }
        voiceChokes[(size_t) k] = known != 0;
    }

    for (int from = 0; from < numSamples;)
    {
        const int to = std::min (nextChokingStart (from, numSamples), from + chainSpan());
        if (to == from)
        {
            renderSampleOfAll (from++);
            continue;
        }
        renderSpanOfAll (from, to);
        from = to;
    }
}

int VQSampler::nextChokingStart (int from, int numSamples) const noexcept
{
    // A voice begins to sound on its first sample after the delay, at position 0. The position
    // leaves 0 with the first non-zero step and, every factor of the step keeping its sign,
    // never comes back to it.
    int next = numSamples;
    for (int k = 0; k < activeVoiceCount; ++k)
    {
        const auto& v = *activeVoiceList[(size_t) k];
        if (! voiceChokes[(size_t) k] || ! v.isActive())
            continue;
        if (v.delay > 0)
            next = std::min (next, from + std::min (v.delay, numSamples));
        else if (v.position == 0.0)
            return from;
    }
    return next;
}

void VQSampler::renderSampleOfAll (int n) noexcept
{
    for (int k = 0; k < activeVoiceCount; ++k)
    {
        auto& v = *activeVoiceList[(size_t) k];
        const auto s = (size_t) v.slot;
        float out[2];
        bool started = false;
        v.renderSample (out, started, slotPitch[s * (size_t) blockCapacity + (size_t) n]);

        if (started)
        {
            int rowLength = 0;
            if (const auto* row = sampleProvider->getChokeRow (v.slot, rowLength))
                for (int j = 0; j < rowLength; ++j)
                    if (row[j].amount > 0.0f)
                        applyChoke (j, row[j], v);
        }

        slotWrite[0][s][n] += out[0];
        slotWrite[1][s][n] += out[1];
    }
}

void VQSampler::renderSpanOfAll (int from, int to) noexcept
{
    // Voice by voice in start order, so every slot buffer sample sums its voices in the same
    // order as one sample at a time would.
    const int length = to - from;
    bool anyFiltered = false;
    for (int k = 0; k < activeVoiceCount; ++k)
        anyFiltered = anyFiltered || (activeVoiceList[(size_t) k]->isActive() && activeVoiceList[(size_t) k]->isFiltered());

    // A filter's feedback makes each voice's filter wait on its own last sample; the filtered
    // voices therefore render into their own buffers with the filter put off, and the filters
    // then run several voices side by side. So that each slot buffer still sums its voices in
    // start order, every voice after a put-off one on the same slot renders into its own buffer
    // too, and those buffers are added in start order at the end.
    if (anyFiltered)
        std::fill (slotDeferred.begin(), slotDeferred.end(), (uint8_t) 0);
    const int numChained = samplerUsesAvx2 ? stepChains (from, length) : 0;
    int numDeferred = 0;
    for (int k = 0; k < activeVoiceCount; ++k)
    {
        auto& v = *activeVoiceList[(size_t) k];
        if (! v.isActive())
            continue;
        const auto s = (size_t) v.slot;
        const float* pitch = slotPitch.data() + s * (size_t) blockCapacity + (size_t) from;
        if (anyFiltered && (v.isFiltered() || slotDeferred[s] != 0))
        {
            slotDeferred[s] = 1;
            auto& d = deferrals[(size_t) numDeferred];
            d.outL = deferredOut.data() + (size_t) numDeferred * 2 * deferredStride();
            d.outR = d.outL + deferredStride();
            std::fill (d.outL, d.outL + length, 0.0f);
            std::fill (d.outR, d.outR + length, 0.0f);
            d.cutoffs = deferredCutoffs.data() + (size_t) numDeferred * deferredStride();
            d.moves = false;
            d.from = d.to = 0;
            deferredVoices[(size_t) numDeferred++] = &v;
            v.deferred = &d;
            v.renderSpan (d.outL, d.outR, length, pitch, slotPitchSteady[s] != 0);
        }
        else
        {
            v.renderSpan (slotWrite[0][s] + from, slotWrite[1][s] + from, length, pitch, slotPitchSteady[s] != 0);
        }
    }
    if (numChained > 0)
        for (int k = 0; k < activeVoiceCount; ++k)
            activeVoiceList[(size_t) k]->chains = nullptr;
    if (numDeferred == 0)
        return;

    filterDeferred (numDeferred);
    for (int j = 0; j < numDeferred; ++j)
    {
        auto& v = *deferredVoices[(size_t) j];
        v.deferred = nullptr;
        const auto& d = deferrals[(size_t) j];
        const auto s = (size_t) v.slot;
        // A slot buffer sample is never -0, so adding the zeros where the voice had nothing to
        // add changes no bit.
        juce::FloatVectorOperations::add (slotWrite[0][s] + from, d.outL, length);
        juce::FloatVectorOperations::add (slotWrite[1][s] + from, d.outR, length);
    }
}

int VQSampler::stepChains (int from, int length) noexcept
{
    // A voice's chains wait each on its own last sample; eight voices' side by side take the
    // time of one.
    constexpr int stride = SamplerVoice::Chains::stride;
    const auto capacity = (size_t) chainCapacity();
    ChainLanes lanes;
    float* ramps[stride] = {};
    double* positions[stride] = {};
    const auto ownRamps = [&] (size_t voice) { return chainRamps.data() + voice * 3 * capacity; };
    const auto ownPositions = [&] (size_t voice) { return chainPositions.data() + voice * (capacity + 8); };
    int numChained = 0;
    bool pitchMoves = false;
    const auto run = [&] (int count) {
        const auto group = (size_t) ((count - 1) / stride);
        // Lanes without a voice write where the group's next voices would.
        for (int k = count % stride; k % stride != 0; ++k)
        {
            ramps[k] = ownRamps (group * stride + (size_t) k);
            positions[k] = ownPositions (group * stride + (size_t) k);
        }
        if (pitchMoves)
            stepChainLanes<true> (lanes, length, positions, ramps, capacity);
        else
            stepChainLanes<false> (lanes, length, positions, ramps, capacity);
    };
    for (int k = 0; k < activeVoiceCount; ++k)
    {
        auto& v = *activeVoiceList[(size_t) k];
        // Without envelopes nothing decays.
        if (v.gainEnvelope == nullptr && v.pitchEnvelope == nullptr && v.filterEnvelope == nullptr)
            continue;
        const auto s = (size_t) v.slot;
        const int moving = v.movingChains (length, slotPitchSteady[s] != 0);
        if (moving <= 0)
            continue;
        const auto lane = (size_t) (numChained % stride);
        if (lane == 0)
        {
            lanes = ChainLanes();
            pitchMoves = false;
        }
        pitchMoves = pitchMoves || (moving & 2) != 0;
        const auto ramp = [&] (const EnvelopeRamp* r, float* value, float* step) {
            value[lane] = r != nullptr ? r->current : 0.0f;
            step[lane] = r != nullptr ? r->step : 0.0f;
        };
        ramp ((moving & 1) != 0 ? &v.gainEnvelope->decayRamp : nullptr, lanes.gain, lanes.gainStep);
        ramp ((moving & 2) != 0 ? &v.pitchEnvelope->decayRamp : nullptr, lanes.pitch, lanes.pitchStep);
        ramp ((moving & 4) != 0 ? &v.filterEnvelope->decayRamp : nullptr, lanes.cutoff, lanes.cutoffStep);
        if ((moving & 2) != 0)
        {
            lanes.endSpan[lane] = v.pitchEnvelope->endSpan;
            lanes.endLevel[lane] = v.pitchEnvelope->endLevel;
        }
        lanes.rate[lane] = v.rate;
        lanes.slotPitch[lane] = slotPitch[s * (size_t) blockCapacity + (size_t) from];
        lanes.position[lane] = v.position;

        float* own = ownRamps ((size_t) numChained);
        ramps[lane] = own;
        positions[lane] = ownPositions ((size_t) numChained);
        auto& c = voiceChains[(size_t) numChained];
        c.gain = (moving & 1) != 0 ? own : nullptr;
        c.pitch = (moving & 2) != 0 ? own + capacity : nullptr;
        c.cutoff = (moving & 4) != 0 ? own + 2 * capacity : nullptr;
        c.positions = (moving & 2) != 0 ? positions[lane] : nullptr;
        v.chains = &c;
        if (++numChained % stride == 0)
            run (numChained);
    }
    if (numChained % stride != 0)
        run (numChained);
    return numChained;
}

void VQSampler::filterDeferred (int numDeferred) noexcept
{
    // Voices with put-off samples, up to sixteen at a time. One alone runs its own filters,
    // unless its cutoff moves: then the lanes design its filters four samples at a time.
    std::array<SamplerVoice*, numVoices> pending {};
    int numPending = 0;
    for (int j = 0; j < numDeferred; ++j)
        if (deferrals[(size_t) j].to > deferrals[(size_t) j].from)
            pending[(size_t) numPending++] = deferredVoices[(size_t) j];

    for (int first = 0; first < numPending; first += maxFilterVoices)
    {
        const int count = std::min (maxFilterVoices, numPending - first);
        if (! samplerUsesAvx2 || (count == 1 && ! pending[(size_t) first]->deferred->moves))
        {
            for (int j = first; j < first + count; ++j)
                pending[(size_t) j]->flushDeferredFilter();
            continue;
        }

        const int vectors = (2 * count + 7) / 8;
        FilterLanes f;
        int lo = std::numeric_limits<int>::max(), hi = 0;
        for (int j = 0; j < count; ++j)
        {
            const auto& d = *pending[(size_t) (first + j)]->deferred;
            lo = std::min (lo, d.from);
            hi = std::max (hi, d.to);
            f.moves[j / 4] = f.moves[j / 4] || d.moves;
        }
        // Eight voices design together where a pair of vectors has one that moves.
        f.eight = samplerUsesAvx512;
        for (int h = 0; f.eight && h + 1 < vectors; h += 2)
            f.moves[h] = f.moves[h + 1] = f.moves[h] || f.moves[h + 1];
        for (int lane = 0; lane < 8 * vectors; ++lane)
        {
            const int j = lane / 2, c = lane % 2;
            // A lane without a voice runs along with the others on zero state, which turns
            // anything finite into 0, on spare zeros. A mono voice's right lane runs over the
            // voice's range on zero state, where its own output holds zeros: zeros in, zeros
            // out, whatever its coefficients.
            if (j >= count)
            {
                f.b0[lane] = f.b1[lane] = f.b2[lane] = f.a1[lane] = f.a2[lane] = f.z1[lane] = f.z2[lane] = 0.0f;
                f.from[lane] = 0;
                f.to[lane] = std::numeric_limits<int>::max();
                f.out[lane] = spareLane.data();
                if (c == 0)
                {
                    f.cutoffs[j] = spareCutoffs.data();
                    f.scale[j] = f.highest[j] = f.inverseQ[j] = 1.0;
                }
                continue;
            }
            auto& v = *pending[(size_t) (first + j)];
            auto& d = *v.deferred;
            const auto& b = d.start[c];
            const bool heard = c == 0 || v.getChannels() > 1;
            f.b0[lane] = b.b0; f.b1[lane] = b.b1; f.b2[lane] = b.b2; f.a1[lane] = b.a1; f.a2[lane] = b.a2;
            f.z1[lane] = heard ? b.z1 : 0.0f;
            f.z2[lane] = heard ? b.z2 : 0.0f;
            f.from[lane] = d.from;
            f.to[lane] = d.to;
            f.out[lane] = c == 0 ? d.outL : d.outR;
            if (c == 0 && f.moves[j / 4])
            {
                // Designs for every sample the lanes run, the voice's own range cut from its
                // cutoffs and, beyond it, whatever its filters stand at, whose output the lanes
                // leave alone. A voice whose cutoff holds designs its filters for it throughout.
                f.cutoffs[j] = d.cutoffs;
                if (d.moves)
                {
                    std::fill (d.cutoffs + lo, d.cutoffs + d.from, d.cutoffs[d.from]);
                    std::fill (d.cutoffs + d.to, d.cutoffs + hi, d.cutoffs[d.to - 1]);
                }
                else
                {
                    std::fill (d.cutoffs + lo, d.cutoffs + hi, d.startCutoff);
                }
                f.scale[j] = lowpass::pi / d.fs;
                f.highest[j] = d.fs * 0.49;
                f.inverseQ[j] = 1.0 / d.q;
            }
        }
        const auto run = [&] (auto designs) {
            constexpr bool withDesigns = decltype (designs)::value;
            switch (vectors)
            {
                case 1:  runFilterLanes<1, withDesigns> (f, lo, hi); break;
                case 2:  runFilterLanes<2, withDesigns> (f, lo, hi); break;
                case 3:  runFilterLanes<3, withDesigns> (f, lo, hi); break;
                default: runFilterLanes<4, withDesigns> (f, lo, hi); break;
            }
        };
        if (std::find (std::begin (f.moves), std::end (f.moves), true) != std::end (f.moves))
            run (std::true_type());
        else
            run (std::false_type());
        for (int j = 0; j < count; ++j)
        {
            SamplerVoice::Biquad ends[2] = { {}, pending[(size_t) (first + j)]->deferred->start[1] };
            for (int c = 0; c < pending[(size_t) (first + j)]->getChannels(); ++c)
            {
                ends[c].z1 = f.z1[2 * j + c];
                ends[c].z2 = f.z2[2 * j + c];
            }
            pending[(size_t) (first + j)]->finishDeferredFilter (ends[0], ends[1]);
        }
    }
}

juce::Array<SamplerVoice*> VQSampler::getActiveVoices()
{
    juce::Array<SamplerVoice*> result;
    for (auto& v : voices)
        if (v.isActive())
            result.add (&v);
    return result;
}

void VQSampler::stopAllVoices()
{
    for (auto& v : voices)
        v.reset();
}

void VQSampler::stopVoicesOfSlot (int slot)
{
    for (auto& v : voices)
        if (v.slot == slot)
            v.reset();
}

void VQSampler::beginCriticalChange()
{
    if (gate != nullptr)
        gate->begin();
}

void VQSampler::endCriticalChange()
{
    if (gate != nullptr)
        gate->end();
}
