#include "processor/VQSampler.h"
#include "processor/SampleRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>

//==============================================================================
void SamplerVoice::setSample (SampleRecord& s, float newOutputRate) noexcept
{
    sample = &s;
    outputRate = newOutputRate;
    rate = 1.0f;
    reader = SampleCodecReader (s.header, s.payload.get(), s.widthTable.get());
    reset();
}

void SamplerVoice::reset() noexcept
{
    startSerial = 0;
    active.store (false, std::memory_order_relaxed);
    rate = 1.0f;
    position = 0.0;
    gainRamp = RampedValue (1.0f, 256);
    framesDecoded = 0;
    decodedIndex = decodedCount = 0;
    decoded[0][0] = decoded[1][0] = 0.0f;
    for (auto& frame : ring)
        frame[0] = frame[1] = 0.0f;
    ringIndex = 0;
    reader.bitPosition = 0;
    reader.framePosition = 0;
}

void SamplerVoice::setFilterCoefficients (float cutoffHz, bool clearState) noexcept
{
    coefficientCutoff = cutoffHz;
    // Stay below Nyquist and away from q = 0, whatever a trigger record says.
    const double fs = outputRate;
    const double f = juce::jlimit (1.0, fs * 0.49, (double) cutoffHz);
    const double q = std::max (0.01, (double) filter.q);
    const double k = 1.0 / std::tan (juce::MathConstants<double>::pi * f / fs);
    const double norm = 1.0 / (1.0 + k / q + k * k);

    for (auto& b : filterState)
    {
        b.b0 = (float) norm;
        b.b1 = (float) (2.0 * norm);
        b.b2 = (float) norm;
        b.a1 = (float) (2.0 * (1.0 - k * k) * norm);
        b.a2 = (float) ((1.0 - k / q + k * k) * norm);
        if (clearState)
            b.z1 = b.z2 = 0.0f;
    }
}

void SamplerVoice::start (int newNote, int newSlot, int newDelay, float newGain, float pitch, float newVelocity,
                          bool newReverse, bool newMono, bool newSwap, const VQGainEnvelope* gainEnv,
                          const VQPitchEnvelope* pitchEnv, const VQFilterEnvelope* filterEnv,
                          const FilterSettings& settings) noexcept
{
    // A record whose payload failed its checks has no width table; decoding it could read
    // beyond the payload.
    if (sample == nullptr || ! sample->hasAudio() || sample->header.channels == 0)
        return;

    // Copies, so that a later note's envelopes never reach this one.
    gainEnvelope = gainEnv != nullptr ? &(ownGainEnvelope = *gainEnv) : nullptr;
    pitchEnvelope = pitchEnv != nullptr ? &(ownPitchEnvelope = *pitchEnv) : nullptr;
    filterEnvelope = filterEnv != nullptr ? &(ownFilterEnvelope = *filterEnv) : nullptr;
    filter = settings;
    velocity = newVelocity;
    mono = newMono;
    swapChannels = newSwap;
    note = newNote;
    reverse = newReverse;
    slot = newSlot;
    delay = std::max (0, newDelay);
    gain = newGain;
    samplesRendered = 0;
    position = 0.0;

    // Wider samples play their first two channels; the decoder still walks all of them.
    channels = std::min ((int) sample->header.channels, maxChannels);
    playFrames = sample->endFrame - sample->startFrame;
    rate = (float) (sample->sampleRate / (double) outputRate * (double) pitch);

    decodedIndex = decodedCount = 0;
    if (reverse)
    {
        reader.setPosition (sample->endPosition);
        const int blockFrames = sample->header.blockFrames;
        if (reader.framePosition > 0 && blockFrames > 0 && reader.framePosition % blockFrames == 0)
            reader.bitPosition += 5 * (int) sample->header.channels;
    }
    else
    {
        reader.setPosition (sample->startPosition);
    }

    if (filter.on > 0)
        setFilterCoefficients (filter.cutoffHz, true);

    active.store (true, std::memory_order_relaxed);
}

bool SamplerVoice::renderSample (float out[2], bool& started, float slotPitch) noexcept
{
    return renderOne<true> (out, started, slotPitch);
}

template <bool withEnvelopesAndFilter>
inline bool SamplerVoice::renderOne (float out[2], bool& started, float slotPitch) noexcept
{
    started = false;
    out[0] = out[1] = 0.0f;

    if (! isActive())
        return false;

    if (delay > 0)
    {
        --delay;
        return true;
    }

    if (position == 0.0)
        started = true;

    float g = gainRamp.next();
    if (withEnvelopesAndFilter && gainEnvelope != nullptr)
        g *= gainEnvelope->nextValue();

    // Interpolation between the frames the position lies between, counted in frames decoded
    // since the start; every frame the position passes is decoded, in order.
    const float positionF = (float) position;
    float frac;
    if (positionF < (float) playFrames)
    {
        // A corrupt negative pitch walks backwards; bounded so the conversion stays defined.
        const int i = (int) std::floor (std::max (positionF, -1.0e9f));
        frac = (float) (position - (double) i);
        while (framesDecoded <= i)
            decodeFrame();
    }
    else
    {
        // Past the play range's end, which only a step of more than two frames reaches and only
        // on the voice's last sample (it ends below). The frames there are the stream's next ones
        // like any others, but only the last two are heard.
        const double top = 4.0e18;
        const double fi = std::floor ((double) positionF);
        const auto i = (int64_t) (fi < top ? fi : top);
        frac = (float) (position - (double) i);
        decodeFinalFrames (i);
    }

    const float* older = ring[(ringIndex + 2) & 3];
    const float* newer = ring[(ringIndex + 3) & 3];
    for (int c = 0; c < channels; ++c)
        out[c] = ((1.0f - frac) * older[c] + frac * newer[c]) * g * gain;

    if (withEnvelopesAndFilter && filter.on > 0)
    {
        if (filterEnvelope != nullptr)
        {
            // Envelopes hold their cutoff for most of a note; the coefficients only change with it.
            const float cutoff = filterEnvelope->nextValue();
            if (cutoff != coefficientCutoff)
                setFilterCoefficients (cutoff, false);
        }
        for (int c = 0; c < channels; ++c)
            out[c] = filterState[(size_t) c].process (out[c]);
    }

    ++samplesRendered;

    const float p = withEnvelopesAndFilter && pitchEnvelope != nullptr ? pitchEnvelope->nextValue() : 1.0f;
    position += (double) (p * rate * slotPitch);

    if (channels == 1)
    {
        out[1] = out[0];
    }
    else
    {
        if (mono)
            out[0] = out[1] = (out[0] + out[1]) * 0.5f;
        if (swapChannels)
            std::swap (out[0], out[1]);
    }

    if (g <= 0.0f || framesDecoded >= playFrames - 1)
    {
        reset();
        return false;
    }
    return true;
}

bool SamplerVoice::isPlain() const noexcept
{
    return gainEnvelope == nullptr && pitchEnvelope == nullptr && filter.on <= 0;
}

template <int numChannels, bool withEnvelopesAndFilter>
int SamplerVoice::renderRun (float* left, float* right, int numSamples, const float* slotPitch) noexcept
{
    // Stretches of samples through renderStretches; the samples it does not cover (the delay,
    // the last sample past the play range, a position that is negative or goes backwards) go
    // through renderOne itself.
    int n = 0;
    bool oneByOne = false;
    while (n < numSamples)
    {
        if (oneByOne || delay > 0 || ! ((float) position < (float) playFrames) || ! isActive())
        {
            float out[2];
            bool started = false;
            const bool goesOn = renderOne<withEnvelopesAndFilter> (out, started, slotPitch[n]);
            left[n] += out[0];
            right[n] += out[1];
            ++n;
            oneByOne = false;
            if (! goesOn)
                return n;
            continue;
        }

        n += renderStretches<numChannels, withEnvelopesAndFilter> (left + n, right + n, numSamples - n, slotPitch + n);
        if (! isActive())
            return n;
        // It stops early only before a sample that renderOne must take.
        oneByOne = true;
    }
    return n;
}

template <int numChannels, bool withEnvelopesAndFilter>
void SamplerVoice::mixStretch (float* left, float* right, int count, const Stretch& s) noexcept
{
    // s.frames[m] is the entry of the newer of the two frames in `decoded`; the older is the one
    // before it.
    const float* d0 = decoded[0];
    const float* d1 = decoded[numChannels > 1 ? 1 : 0];
    const bool filtered = withEnvelopesAndFilter && filter.on > 0;
    const bool cutoffMoves = filtered && filterEnvelope != nullptr;
    // The filters run on copies, which stay in registers; a new cutoff brings new coefficients
    // into them and leaves their state as it is.
    Biquad filterLeft = filterState[0], filterRight = filterState[1];
    const auto mix = [&] (auto mixToMono, auto swap) {
        for (int m = 0; m < count; ++m)
        {
            const int k = s.frames[m];
            const float f = s.fracs[m], g = s.gains[m];
            float l = ((1.0f - f) * d0[k - 1] + f * d0[k]) * g * gain;
            float r = numChannels > 1 ? ((1.0f - f) * d1[k - 1] + f * d1[k]) * g * gain : 0.0f;
            if (withEnvelopesAndFilter && filtered)
            {
                if (cutoffMoves && s.cutoffs[m] != coefficientCutoff)
                {
                    setFilterCoefficients (s.cutoffs[m], false);
                    filterLeft.takeCoefficients (filterState[0]);
                    filterRight.takeCoefficients (filterState[1]);
                }
                l = filterLeft.process (l);
                if (numChannels > 1)
                    r = filterRight.process (r);
            }
            if (numChannels == 1)
            {
                r = l;
            }
            else
            {
                if (mixToMono)
                    l = r = (l + r) * 0.5f;
                if (swap)
                    std::swap (l, r);
            }
            left[m] += l;
            right[m] += r;
        }
    };
    using No = std::false_type;
    using Yes = std::true_type;
    if (numChannels == 1 || (! mono && ! swapChannels))
        mix (No(), No());
    else if (mono && swapChannels)
        mix (Yes(), Yes());
    else if (mono)
        mix (Yes(), No());
    else
        mix (No(), Yes());
    filterState[0] = filterLeft;
    filterState[1] = filterRight;
}

template <int numChannels, bool withEnvelopesAndFilter>
int SamplerVoice::renderStretches (float* left, float* right, int numSamples, const float* slotPitch) noexcept
{
    // renderOne in two passes per stretch of samples: first the sequential part alone (position,
    // gain ramp, envelopes, which frames and where between them), then the interpolation, the
    // filter and the sums. Every value is computed as renderOne computes it, in the same order
    // within its own chain. Stops before a sample that renderOne must take (the position past
    // the play range, negative or going backwards); returns the samples done.
    Stretch s;
    double pos = position;
    int lastFrame = framesDecoded - 1;     // the newer of the two frames heard last
    auto ramp = gainRamp;
    const float playEnd = (float) playFrames;
    const int endsAtFrame = playFrames - 2;
    const bool cutoffMoves = withEnvelopesAndFilter && filter.on > 0 && filterEnvelope != nullptr;
    int n = 0;
    bool ends = false, stopped = false;
    while (n < numSamples && ! ends && ! stopped)
    {
        // Frame f is entry f - base + 1 of `decoded`.
        const int base = lastFrame + 1 - decodedIndex;
        const int todo = std::min (numSamples - n, Stretch::length);
        const float* pitch = slotPitch + n;
        bool needsFrames = false;
        int m = 0;
        for (; m < todo; ++m)
        {
            const float positionF = (float) pos;
            if (! (positionF < playEnd && positionF >= 0.0f))
            {
                stopped = true;
                break;
            }
            const int i = (int) positionF;
            const int k = i - base + 1;
            if (i < lastFrame || k < 1)
            {
                stopped = true;
                break;
            }
            if (k > decodedCount)
            {
                needsFrames = true;
                break;
            }
            float g = ramp.next();
            if (withEnvelopesAndFilter && gainEnvelope != nullptr)
                g *= gainEnvelope->nextValue();
            if (cutoffMoves)
                s.cutoffs[m] = filterEnvelope->nextValue();
            s.fracs[m] = (float) (pos - (double) i);
            s.frames[m] = k;
            s.gains[m] = g;
            lastFrame = i;
            const float p = withEnvelopesAndFilter && pitchEnvelope != nullptr ? pitchEnvelope->nextValue() : 1.0f;
            pos += (double) (p * rate * pitch[m]);
            if (g <= 0.0f || i >= endsAtFrame)
            {
                ends = true;
                ++m;
                break;
            }
        }
        mixStretch<numChannels, withEnvelopesAndFilter> (left + n, right + n, m, s);
        n += m;
        decodedIndex = lastFrame + 1 - base;
        if (needsFrames)
        {
            // Every frame of the run is passed; the next run follows it.
            lastFrame = base + decodedCount - 1;
            decodedIndex = decodedCount;
            refillDecoded();
        }
    }

    position = pos;
    framesDecoded = lastFrame + 1;
    samplesRendered += n;
    gainRamp = ramp;
    // renderOne takes the last two frames from the ring.
    if (decodedIndex >= 1)
    {
        ring[(ringIndex + 2) & 3][0] = decoded[0][decodedIndex - 1];
        ring[(ringIndex + 3) & 3][0] = decoded[0][decodedIndex];
        ring[(ringIndex + 2) & 3][1] = numChannels > 1 ? decoded[1][decodedIndex - 1] : 0.0f;
        ring[(ringIndex + 3) & 3][1] = numChannels > 1 ? decoded[1][decodedIndex] : 0.0f;
    }
    if (ends)
        reset();
    return n;
}

void SamplerVoice::renderSpan (float* left, float* right, int numSamples, const float* slotPitch) noexcept
{
    // Without envelopes or filter the per-sample work is the interpolation and the ramps alone.
    if (isPlain())
    {
        if (channels > 1)
            renderRun<2, false> (left, right, numSamples, slotPitch);
        else
            renderRun<1, false> (left, right, numSamples, slotPitch);
    }
    else
    {
        if (channels > 1)
            renderRun<2, true> (left, right, numSamples, slotPitch);
        else
            renderRun<1, true> (left, right, numSamples, slotPitch);
    }
}

void SamplerVoice::refillDecoded() noexcept
{
    // The run's last frame comes before the next run's first.
    for (auto& d : decoded)
        d[0] = d[decodedCount];
    float* out[maxChannels] = { decoded[0] + 1, decoded[1] + 1 };
    constexpr int run = SampleCodec::encoderBlockFrames;
    decodedCount = reverse ? SampleCodec::decodeBlockPrevious (reader, out, channels, run)
                           : SampleCodec::decodeBlockNext (reader, out, channels, run);
    decodedIndex = 0;
}

void SamplerVoice::decodeFrame() noexcept
{
    if (decodedIndex == decodedCount)
        refillDecoded();
    ring[ringIndex][0] = decoded[0][decodedIndex + 1];
    ring[ringIndex][1] = channels > 1 ? decoded[1][decodedIndex + 1] : 0.0f;
    ++decodedIndex;
    ringIndex = (ringIndex + 1) & 3;
    ++framesDecoded;
}

void SamplerVoice::decodeFinalFrames (int64_t lastFrame) noexcept
{
    // A wild pitch may put the last frame anywhere: the frames before the two that are heard are
    // skipped whole blocks at a time, which leaves the reader exactly where decoding them would.
    int64_t pending = lastFrame + 1 - framesDecoded;
    if (pending > 2)
    {
        // Frames already decoded into the buffer go first; the reader stands after them.
        const int64_t buffered = std::min<int64_t> (pending - 2, decodedCount - decodedIndex);
        decodedIndex += (int) buffered;
        if (reverse)
            SampleCodec::skipPrevious (reader, pending - 2 - buffered);
        else
            SampleCodec::skipNext (reader, pending - 2 - buffered);
        pending = 2;
    }

    for (; pending > 0; --pending)
        decodeFrame();
    framesDecoded = (int) std::clamp<int64_t> (lastFrame + 1, framesDecoded, std::numeric_limits<int>::max());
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
        for (int n = 0; n < numSamples; ++n)
            p[n] = r.next();
    }

    // Voices play independently except where one begins to sound and chokes others: the block
    // is split at those samples, which are rendered voice by voice in start order as a whole;
    // between them each voice renders its whole span in one pass. Every slot buffer sample still
    // receives the voices' values in the same order.
    for (int k = 0; k < activeVoiceCount; ++k)
    {
        int rowLength = 0;
        const auto* row = sampleProvider->getChokeRow (activeVoiceList[(size_t) k]->slot, rowLength);
        bool chokes = false;
        for (int j = 0; row != nullptr && j < rowLength; ++j)
            chokes = chokes || row[j].amount > 0.0f;
        voiceChokes[(size_t) k] = chokes;
    }

    for (int from = 0; from < numSamples;)
    {
        const int to = nextChokingStart (from, numSamples);
        if (to == from)
        {
            renderSampleOfAll (from++);
            continue;
        }
        renderSpanOfAll (from, to);
        from = to;
    }
}

void VQSampler::renderSpanOfAll (int from, int to) noexcept
{
    // Voice by voice in start order, so every slot buffer sample sums its voices in the same
    // order as one sample at a time would.
    for (int k = 0; k < activeVoiceCount; ++k)
    {
        auto& v = *activeVoiceList[(size_t) k];
        if (! v.isActive())
            continue;
        const auto s = (size_t) v.slot;
        v.renderSpan (slotWrite[0][s] + from, slotWrite[1][s] + from, to - from,
                      slotPitch.data() + s * (size_t) blockCapacity + (size_t) from);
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
