#include "processor/SamplerVoice.h"
#include "processor/SampleRecord.h"
#include "dsp/voice/EnvelopeLevels.h"
#include "dsp/voice/LowpassDesign.h"
#include "dsp/voice/MixPass.h"
#include "dsp/voice/PositionChecks.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

// One voice's playback. renderSample takes one sample at a time (renderOne); renderSpan takes
// stretches of samples in two passes, first the stepping (renderStretches: positions, gain ramp,
// envelopes), then the mixing (mixStretch: interpolation, filter, sums), and leaves to renderOne
// only the samples the passes cannot take. The array kernels both passes call are in dsp/voice/.
using namespace voice_lanes;

const bool processorHasAvx2 = __builtin_cpu_supports ("avx2");
bool samplerUsesAvx2 = processorHasAvx2;
// Only the filter designs use the 16-lane instructions: eight voices' designs side by side.
const bool processorHasAvx512 = __builtin_cpu_supports ("avx512f");
bool samplerUsesAvx512 = processorHasAvx512;

namespace
{
// 2^e as a double, for e well inside the normal range.
inline double powerOfTwo (int e) noexcept
{
    const auto bits = (uint64_t) (e + 1023) << 52;
    double d;
    std::memcpy (&d, &bits, sizeof d);
    return d;
}
}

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
    // Stay below Nyquist and away from q = 0, whatever a trigger record says.
    const auto c = lowpass::design ((double) cutoffHz, (double) outputRate, std::max (0.01, (double) filter.q));
    takeCoefficients (cutoffHz, { c.b0, c.b1, c.b2, c.a1, c.a2 });
    if (clearState)
        for (auto& b : filterState)
            b.z1 = b.z2 = 0.0f;
}

void SamplerVoice::takeCoefficients (float cutoffHz, const Biquad& designed) noexcept
{
    coefficientCutoff = cutoffHz;
    for (auto& b : filterState)
        b.takeCoefficients (designed);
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

int SamplerVoice::movingChains (int length, bool steadyPitch) const noexcept
{
    if (! isActive() || delay > 0 || ! steadyPitch || isPlain())
        return -1;
    // 1: its decay glides through the span; 0: it holds one value; -1: neither.
    const auto kind = [length] (const auto* e, bool curveAllowed) {
        float value = 0.0f;
        if (e == nullptr)
            return 0;
        if (e->stage == 2 && e->decayRamp.stepsLeft >= length && curveAllowed)
            return 1;
        return e->steadyCalls (length, value) >= length ? 0 : -1;
    };
    const int gainKind = kind (gainEnvelope, true);
    const int pitchKind = kind (pitchEnvelope, pitchEnvelope == nullptr || pitchEnvelope->decayCurve == 1.0f);
    const int cutoffKind = filter.on > 0 ? kind (filterEnvelope, true) : 0;
    if (gainKind < 0 || pitchKind < 0 || cutoffKind < 0)
        return -1;
    return gainKind | (pitchKind << 1) | (cutoffKind << 2);
}

void SamplerVoice::renderSpan (float* left, float* right, int numSamples, const float* slotPitch,
                               bool steadyPitch) noexcept
{
    // Without envelopes or filter the per-sample work is the interpolation and the ramps alone.
    if (isPlain())
    {
        if (channels > 1)
            renderRun<2, false> (left, right, numSamples, slotPitch, steadyPitch);
        else
            renderRun<1, false> (left, right, numSamples, slotPitch, steadyPitch);
    }
    else
    {
        if (channels > 1)
            renderRun<2, true> (left, right, numSamples, slotPitch, steadyPitch);
        else
            renderRun<1, true> (left, right, numSamples, slotPitch, steadyPitch);
    }
}

template <int numChannels, bool withEnvelopesAndFilter>
int SamplerVoice::renderRun (float* left, float* right, int numSamples, const float* slotPitch, bool steadyPitch) noexcept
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
            // renderOne filters at once, after every sample put off before it.
            if (deferred != nullptr)
                flushDeferredFilter();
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

        n += renderStretches<numChannels, withEnvelopesAndFilter> (left + n, right + n, numSamples - n, slotPitch + n,
                                                                   steadyPitch, n);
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
    if (withEnvelopesAndFilter && filtered && deferred != nullptr)
    {
        auto& d = *deferred;
        const int at = (int) (left - d.outL);
        if (d.to == d.from)
        {
            d.from = d.to = at;
            d.start[0] = filterState[0];
            d.start[1] = filterState[1];
            d.startCutoff = coefficientCutoff;
            d.moves = false;
            d.fs = outputRate;
            d.q = std::max (0.01, (double) filter.q);
        }
        const bool holds = ! d.moves && s.steadyCutoffs >= count && s.cutoffs[0] == d.startCutoff;
        if (cutoffMoves && ! holds)
        {
            // Every sample's cutoff; once one differs from the first, the filters are designed
            // for each sample.
            float* c = d.cutoffs + at;
            const int steady = std::min (s.steadyCutoffs, count);
            std::fill (c, c + steady, s.cutoffs[0]);
            std::copy (s.cutoffs + steady, s.cutoffs + count, c + steady);
            if (! d.moves && std::any_of (c, c + count, [&d] (float x) { return x != d.startCutoff; }))
            {
                d.moves = true;
                std::fill (d.cutoffs + d.from, c, d.startCutoff);
            }
        }
        int m = mixUnitSteps<numChannels, false, false, false> (left, right, count, s);
        if (samplerUsesAvx2)
            m += mixPlainAvx2<numChannels, false, false, false> (left + m, right + m, count - m, s.frames + m, s.fracs + m,
                                                                 s.gains + m, gain, d0, d1);
        mixPlainBaseline<numChannels, false, false, false> (left, right, m, count, s.frames, s.fracs, s.gains, gain, d0, d1);
        d.to = at + count;
        return;
    }
    // The filters run on copies, which stay in registers; a new cutoff brings new coefficients
    // into them and leaves their state as it is.
    Biquad filterLeft = filterState[0], filterRight = filterState[1];
    const auto mix = [&] (auto mixToMono, auto swap) {
        int m = 0;
        // Samples sharing one cutoff need their coefficients looked at once.
        const int steadyCutoffs = cutoffMoves ? s.steadyCutoffs : 0;
        if (steadyCutoffs > 0 && s.cutoffs[0] != coefficientCutoff)
        {
            setFilterCoefficients (s.cutoffs[0], false);
            filterLeft.takeCoefficients (filterState[0]);
            filterRight.takeCoefficients (filterState[1]);
        }
        constexpr bool toMono = decltype (mixToMono)::value, swapped = decltype (swap)::value;
        // The filter takes its samples one at a time: there the unit steps skip the
        // interpolation sample by sample.
        const int unitSteps = std::min (s.unitSteps, count);
        if (! filtered)
            m = mixUnitSteps<numChannels, toMono, swapped, true> (left, right, count, s);
        if (! withEnvelopesAndFilter && samplerUsesAvx2)
            m += mixPlainAvx2<numChannels, toMono, swapped> (left + m, right + m, count - m, s.frames + m, s.fracs + m,
                                                            s.gains + m, gain, d0, d1);
        for (; m < count; ++m)
        {
            const int k = s.frames[m];
            const float g = s.gains[m];
            float l, r = 0.0f;
            if (m < unitSteps)
            {
                l = d0[k - 1] * g * gain;
                if (numChannels > 1)
                    r = d1[k - 1] * g * gain;
            }
            else
            {
                const float f = s.fracs[m];
                l = ((1.0f - f) * d0[k - 1] + f * d0[k]) * g * gain;
                if (numChannels > 1)
                    r = ((1.0f - f) * d1[k - 1] + f * d1[k]) * g * gain;
            }
            if (withEnvelopesAndFilter && filtered)
            {
                if (cutoffMoves && m >= steadyCutoffs && s.cutoffs[m] != coefficientCutoff)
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
    withChannelHandling<numChannels> (mix);
    filterState[0] = filterLeft;
    filterState[1] = filterRight;
}

template <int numChannels, bool toMono, bool swap, bool accumulate, bool oneGain>
void SamplerVoice::mixUnitSteps (float* left, float* right, int count, int older, const float* gains) const noexcept
{
    const float* older0 = decoded[0] + older;
    const float* older1 = decoded[numChannels > 1 ? 1 : 0] + older;
    const int m = samplerUsesAvx2 ? mixUnitStepsAvx2<numChannels, toMono, swap, accumulate, oneGain> (left, right, count, older0,
                                                                                                      older1, gains, gain)
                                  : 0;
    mixUnitStepsBaseline<numChannels, toMono, swap, accumulate, oneGain> (left, right, m, count, older0, older1, gains, gain);
}

template <int numChannels, bool toMono, bool swap, bool accumulate>
int SamplerVoice::mixUnitSteps (float* left, float* right, int count, const Stretch& s) const noexcept
{
    const int n = std::min (s.unitSteps, count);
    if (n > 0)
        mixUnitSteps<numChannels, toMono, swap, accumulate> (left, right, n, s.frames[0] - 1, s.gains);
    return std::max (n, 0);
}

template <int numChannels, typename F>
void SamplerVoice::withChannelHandling (F&& f) const noexcept
{
    using No = std::false_type;
    using Yes = std::true_type;
    if (numChannels == 1 || (! mono && ! swapChannels))
        f (No(), No());
    else if (mono && swapChannels)
        f (Yes(), Yes());
    else if (mono)
        f (Yes(), No());
    else
        f (No(), Yes());
}

int SamplerVoice::unitStepsAhead (double pos, int lastFrame, int base, int count) const noexcept
{
    // A step of exactly one frame from a whole frame: the voice's position starts at 0 and
    // only its steps move it, so it is whole while every step has been; a start offset moves
    // the reader, not the position, and a source rate that differs from the output's only
    // slightly still steps exactly 1.0 once its ratio rounds to 1.0f in `rate`. Sums of whole
    // steps are exact in a double, and below 2^24 frames so is their float, so the stepping loop
    // takes frame pos + m with fraction +0 for sample m: the frames follow one another and
    // mixUnitSteps needs no interpolation (why that is the same to the bit is told at
    // mixUnitStepsBaseline). A position that gathered a fraction while the pitch moved keeps it
    // when the step comes back to 1.0, and interpolates as before. The samples end where the
    // stepping loop's steady form would stop: at the run's last frame or before the frames at
    // which the voice ends.
    if (! (pos >= 0.0) || pos != std::floor (pos) || pos + (double) count > 16777216.0)
        return 0;
    const int firstFrame = (int) pos;
    if (firstFrame < lastFrame || firstFrame < base)
        return 0;
    const int highest = std::min (base + decodedCount - 1, playFrames - 3);
    return std::clamp (highest - firstFrame + 1, 0, count);
}

int SamplerVoice::steadySteps (Stretch& s, double& pos, int& lastFrame, int base, int todo, float stepF,
                               float g) const noexcept
{
    // While the pitch holds still, every step is the same float, and while each sum of steps is
    // exact in a double, the stepping loop's running sum equals pos + m * step to the bit. Those
    // positions have no chain from one to the next and are computed side by side. Stops before
    // the first sample at which anything happens (a new decoded run, the end, a position the
    // stepping loop treats on its own); that sample and the rest are left to the loop. g is the
    // gain of every sample taken.
    const int highest = std::min (base + decodedCount - 1, playFrames - 3);
    uint32_t stepBits;
    std::memcpy (&stepBits, &stepF, sizeof stepBits);
    const int exponent = (int) ((stepBits >> 23) & 0xffu) - 127;
    // Positive, normal steps of at least 2^-60 frames; anything else steps one by one.
    if (! (g > 0.0f) || ! (pos >= 0.0) || (stepBits >> 31) != 0 || exponent < -60 || exponent > 60)
        return 0;
    const double step = (double) stepF;
    // The positions themselves show where the run ends.
    const int count = todo;
    if (count <= 0)
        return 0;

    // The step and pos are whole multiples of the lower of their lowest set bits; sums of them
    // below 2^53 of that unit are exact (the check keeps one bit in hand).
    const uint32_t stepMantissa = (stepBits & 0x7fffffu) | 0x800000u;
    int unitExponent = exponent - 23 + __builtin_ctz (stepMantissa);
    if (pos > 0.0)
    {
        uint64_t posBits;
        std::memcpy (&posBits, &pos, sizeof posBits);
        const int posExponent = (int) ((posBits >> 52) & 0x7ffu);
        if (posExponent == 0)
            return 0;
        const uint64_t posMantissa = (posBits & 0xfffffffffffffull) | (1ull << 52);
        unitExponent = std::min (unitExponent, posExponent - 1075 + __builtin_ctzll (posMantissa));
    }
    if (unitExponent < -900 || pos + (double) count * step >= powerOfTwo (52 + unitExponent))
        return 0;

    // The first position must be one the stepping loop takes in its stride; later ones only grow.
    const int firstFrame = (int) std::min ((float) pos, largestFrame);
    if (firstFrame < lastFrame || firstFrame < base)
        return 0;

    if (stepF == 1.0f)
    {
        const int m = unitStepsAhead (pos, lastFrame, base, count);
        if (m > 0)
        {
            const int entry = firstFrame - base + 1;
            for (int j = 0; j < m; ++j)
                s.frames[j] = entry + j;
            std::fill (s.gains, s.gains + m, g);
            s.unitSteps = m;
            lastFrame = firstFrame + m - 1;
            pos += (double) m;
            return m;
        }
    }

    const SteadyRun run { pos, step, count, base, highest, (float) playFrames, g };
    const int m = samplerUsesAvx2 ? steadyPositionsAvx2 (run, s.frames, s.fracs, s.gains)
                                  : steadyPositionsBaseline (run, s.frames, s.fracs, s.gains);
    if (m > 0)
        lastFrame = s.frames[m - 1] + base - 1;
    pos += (double) m * step;
    return m;
}

namespace
{
// Decay levels from n ramp values worked out ahead, as nextValue gives them: gains times scale
// (scale * decayLevel), cutoffs as they are. Only voices with worked-out chains call them, and
// those exist only where the sampler uses AVX2.
inline void takeLevels (const VQGainEnvelope& e, float* out, const float* ramps, int n, float scale) noexcept
{
    if (e.decayCurve == 1.0f)
        gainLevelsAvx2 (out, ramps, n, scale);
    else
        for (int j = 0; j < n; ++j)
            out[j] = scale * e.decayLevel (ramps[j]);
}

// Cutoffs are never scaled (scale is 1).
inline void takeLevels (const VQFilterEnvelope&, float* out, const float* ramps, int n, float) noexcept
{
    cutoffLevelsAvx2 (out, ramps, n);
}

// The envelope moves on by n calls, through ramps[0 .. n - 1].
inline void advanceDecay (VQStagedEnvelope& e, const float* ramps, int n) noexcept
{
    e.decayRamp.current = ramps[n - 1];
    e.decayRamp.stepsLeft -= n;
}
}

int SamplerVoice::steadyStepsWithEnvelopes (Stretch& s, double& pos, int& lastFrame, int base, int todo,
                                            float slotPitch, RampedValue& ramp, bool& ends, int spanAt) noexcept
{
    // The positions depend on the pitch envelope alone; while it holds one value they step as
    // without envelopes. The gain and the cutoff then follow for exactly the samples taken.
    float p = 1.0f;
    const int steady = pitchEnvelope != nullptr ? pitchEnvelope->steadyCalls (todo, p) : todo;
    if (steady <= 0)
        return 0;
    const float step = p * rate * slotPitch;
    const bool cutoffMoves = filter.on > 0 && filterEnvelope != nullptr;

    // While the gain and the cutoff hold still too, every sample has the same gain, and the
    // cutoff is looked at once.
    float gainValue = 1.0f, cutoff = 0.0f;
    const int steadyGain = gainEnvelope != nullptr ? gainEnvelope->steadyCalls (steady, gainValue) : steady;
    const int steadyCutoff = cutoffMoves ? filterEnvelope->steadyCalls (steadyGain, cutoff) : steadyGain;
    if (! ramp.isGliding() && steadyCutoff > 0)
    {
        const float g = gainEnvelope != nullptr ? ramp.target * gainValue : ramp.target;
        const int m = steadySteps (s, pos, lastFrame, base, steadyCutoff, step, g);
        if (m > 0)
        {
            using Envelopes = std::initializer_list<VQStagedEnvelope*>;
            for (auto* e : Envelopes { pitchEnvelope, gainEnvelope, cutoffMoves ? filterEnvelope : nullptr })
                if (e != nullptr)
                    e->skipSteady (m);
            s.cutoffs[0] = cutoff;
            s.steadyCutoffs = m;
        }
        return m;
    }

    const double start = pos;
    int m = steadySteps (s, pos, lastFrame, base, steady, step, 1.0f);
    if (m <= 0)
        return 0;

    // Whole stages at a time. Where the gain reaches 0 the voice ends; the envelopes may then
    // have gone on a few samples further, which nothing hears or sees.
    int silent = -1;
    const float* gainRamps = chains != nullptr ? chains->gain : nullptr;
    if (gainRamps != nullptr && ! ramp.isGliding())
    {
        takeLevels (*gainEnvelope, s.gains, gainRamps + spanAt, m, ramp.target);
        advanceDecay (*gainEnvelope, gainRamps + spanAt, m);
        silent = firstSilentAvx2 (s.gains, m);
    }
    else
    {
        if (ramp.isGliding())
            for (int j = 0; j < m; ++j)
                s.gains[j] = ramp.next();
        else
            std::fill (s.gains, s.gains + m, ramp.target);
        float values[Stretch::length];
        if (gainEnvelope != nullptr && gainRamps != nullptr)
        {
            takeLevels (*gainEnvelope, values, gainRamps + spanAt, m, 1.0f);
            advanceDecay (*gainEnvelope, gainRamps + spanAt, m);
        }
        else if (gainEnvelope != nullptr)
        {
            gainEnvelope->fill (values, m);
        }
        // One sample at a time, as the envelope wrote its values: read back as vectors straight
        // after, they would wait for every write to land.
        for (int j = 0; j < m && silent < 0; ++j)
        {
            if (gainEnvelope != nullptr)
                s.gains[j] *= values[j];
            if (s.gains[j] <= 0.0f)
                silent = j;
        }
    }
    float held = 0.0f;
    if (cutoffMoves && chains != nullptr && chains->cutoff != nullptr)
    {
        takeLevels (*filterEnvelope, s.cutoffs, chains->cutoff + spanAt, m, 1.0f);
        advanceDecay (*filterEnvelope, chains->cutoff + spanAt, m);
    }
    else if (cutoffMoves && filterEnvelope->steadyCalls (m, held) >= m)
    {
        // The mixing looks at a cutoff that holds once.
        s.cutoffs[0] = held;
        s.steadyCutoffs = m;
        filterEnvelope->skipSteady (m);
    }
    else if (cutoffMoves)
    {
        filterEnvelope->fill (s.cutoffs, m);
    }
    if (pitchEnvelope != nullptr)
        pitchEnvelope->skipSteady (m);
    if (silent >= 0)
    {
        ends = true;
        m = silent + 1;
        pos = start + (double) m * (double) step;
        lastFrame = s.frames[silent] + base - 1;
    }
    return m;
}

namespace
{
// An envelope for the stepping loop: a decay under way follows its ramp in a register, as its
// nextValue calls would, and a stage that holds one value gives it; an attack is asked one call
// at a time. Without an envelope, it gives 1.
template <typename Envelope>
struct EnvelopeSteps
{
    explicit EnvelopeSteps (Envelope* e, int n) noexcept : envelope (e)
    {
        if (e == nullptr)
        {
            mode = Mode::steady;
            return;
        }
        calls = e->steadyCalls (n, value);
        if (calls > 0)
        {
            mode = Mode::steady;
        }
        else if (e->stage == 2 && e->decayRamp.stepsLeft > 0)
        {
            mode = Mode::glide;
            current = e->decayRamp.current;
            step = e->decayRamp.step;
            calls = e->decayRamp.stepsLeft;
        }
        else
        {
            mode = Mode::call;
            calls = std::numeric_limits<int>::max() / 2;
        }
    }

    // Whether its values can be taken ahead and, for the calls not heard, taken back.
    bool canLookAhead() const noexcept { return mode != Mode::call; }

    float next() noexcept
    {
        if (mode == Mode::steady)
            return value;
        if (mode == Mode::call)
            return envelope->nextValue();
        current += step;
        return envelope->decayLevel (current);
    }

    // The same, remembering where the ramp stood after it, as sample j.
    float next (int j) noexcept
    {
        const float v = next();
        ramps[j] = current;
        return v;
    }

    // scale times the values of samples first .. last - 1, from ramp values worked out ahead
    // (ahead[j] after sample j's step) where it glides. finish then takes the ramp from them.
    void take (float* out, int first, int last, const float* ahead, float scale) noexcept
    {
        given = ahead;
        if (mode == Mode::steady)
            std::fill (out + first, out + last, scale * value);
        else
            takeLevels (*envelope, out + first, ahead + first, last - first, scale);
    }

    // The envelope moves on by the calls taken, with samples first .. first + taken - 1 taken
    // through next (j) or take.
    void finish (int taken, int first = -1) noexcept
    {
        if (envelope == nullptr || taken <= 0)
            return;
        if (mode == Mode::steady)
        {
            envelope->skipSteady (taken);
        }
        else if (mode == Mode::glide)
        {
            const int j = first + taken - 1;
            envelope->decayRamp.current = given != nullptr ? given[j]
                                        : first >= 0       ? ramps[j]
                                                           : current;
            envelope->decayRamp.stepsLeft -= taken;
        }
    }

    enum class Mode { steady, glide, call };
    Envelope* envelope;
    Mode mode = Mode::call;
    int calls = std::numeric_limits<int>::max() / 2;
    float value = 1.0f, current = 0.0f, step = 0.0f;
    float ramps[SamplerVoice::stretchLength];
    const float* given = nullptr;
};
}

template <int numChannels, bool withEnvelopesAndFilter>
int SamplerVoice::renderStretches (float* left, float* right, int numSamples, const float* slotPitch,
                                   bool steadyPitch, int spanAt) noexcept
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
        s.steadyCutoffs = 0;
        s.unitSteps = 0;
        if (! withEnvelopesAndFilter && steadyPitch && ! ramp.isGliding() && ramp.target > 0.0f && rate * pitch[0] == 1.0f)
        {
            // Whole frames one after another at one gain need no stretch: straight from the run
            // into the output, up to the run's end.
            const int unit = unitStepsAhead (pos, lastFrame, base, numSamples - n);
            if (unit > 0)
            {
                const int older = (int) pos - base;
                withChannelHandling<numChannels> ([&] (auto toMono, auto swap) {
                    mixUnitSteps<numChannels, decltype (toMono)::value, decltype (swap)::value, true, true> (
                        left + n, right + n, unit, older, &ramp.target);
                });
                n += unit;
                pos += (double) unit;
                lastFrame = (int) pos - 1;
                decodedIndex = lastFrame + 1 - base;
                int i = 0;
                if (n < numSamples && checkPosition (pos, playEnd, lastFrame, base, decodedCount, i) == Position::needsFrames)
                {
                    lastFrame = base + decodedCount - 1;
                    decodedIndex = decodedCount;
                    refillDecoded();
                }
                continue;
            }
        }
        if (! withEnvelopesAndFilter && steadyPitch && ! ramp.isGliding())
            m = steadySteps (s, pos, lastFrame, base, todo, rate * pitch[0], ramp.target);
        else if (withEnvelopesAndFilter && steadyPitch)
            m = steadyStepsWithEnvelopes (s, pos, lastFrame, base, todo, pitch[0], ramp, ends, spanAt + n);
        // Where the steady forms stop, the next sample mostly just needs the next run.
        if (m > 0 && m < todo && ! ends)
        {
            int i = 0;
            needsFrames = checkPosition (pos, playEnd, lastFrame, base, decodedCount, i) == Position::needsFrames;
        }
        if (m < todo && ! ends && ! needsFrames)
        {
            EnvelopeSteps<VQPitchEnvelope> pitchSteps (withEnvelopesAndFilter ? pitchEnvelope : nullptr, todo - m);
            EnvelopeSteps<VQGainEnvelope> gainSteps (withEnvelopesAndFilter ? gainEnvelope : nullptr, todo - m);
            EnvelopeSteps<VQFilterEnvelope> cutoffSteps (cutoffMoves ? filterEnvelope : nullptr, todo - m);
            const int first = m;
            const int last = std::min ({ todo, m + pitchSteps.calls, m + gainSteps.calls, m + cutoffSteps.calls });
            if (withEnvelopesAndFilter && ! ramp.isGliding() && pitchSteps.canLookAhead() && gainSteps.canLookAhead()
                && cutoffSteps.canLookAhead())
            {
                // Every chain from one sample to the next (position, envelopes) first, on its own,
                // for every sample of the stretch, and then which of them are taken: the chains
                // wait on nothing else, and the checks wait on no chain. The envelopes go back to
                // the last sample taken.
                double stepped[Stretch::length + 1];
                const double* positions = stepped;
                if (chains != nullptr && chains->positions != nullptr)
                {
                    // Worked out ahead, side by side with other voices'.
                    const int at = spanAt + n;
                    positions = chains->positions + at;
                    gainSteps.take (s.gains, first, last, chains->gain != nullptr ? chains->gain + at : nullptr, ramp.target);
                    if (cutoffMoves)
                        cutoffSteps.take (s.cutoffs, first, last, chains->cutoff != nullptr ? chains->cutoff + at : nullptr, 1.0f);
                    pitchSteps.given = chains->pitch + at;
                }
                else
                {
                    double at = pos;
                    for (int j = first; j < last; ++j)
                    {
                        stepped[j] = at;
                        at += (double) (pitchSteps.next (j) * rate * pitch[j]);
                        s.gains[j] = ramp.target * gainSteps.next (j);
                        if (cutoffMoves)
                            s.cutoffs[j] = cutoffSteps.next (j);
                    }
                    stepped[last] = at;
                }

                int heard = lastFrame;
                if (samplerUsesAvx2)
                    m = takePositionsAvx2 (positions, s.gains, m, last, { base, decodedCount, endsAtFrame, playEnd }, heard,
                                           s.frames, s.fracs);
                for (; m < last; ++m)
                {
                    int i = 0;
                    const auto taken = checkPosition (positions[m], playEnd, heard, base, decodedCount, i);
                    if (taken != Position::taken)
                    {
                        stopped = taken == Position::stops;
                        needsFrames = ! stopped;
                        break;
                    }
                    s.fracs[m] = (float) (positions[m] - (double) i);
                    s.frames[m] = i - base + 1;
                    heard = i;
                    if (s.gains[m] <= 0.0f || i >= endsAtFrame)
                    {
                        ends = true;
                        ++m;
                        break;
                    }
                }
                pitchSteps.finish (m - first, first);
                gainSteps.finish (m - first, first);
                cutoffSteps.finish (m - first, first);
                pos = positions[m];
                lastFrame = heard;
            }
            else
            {
                // Locals, not the references the steady forms take, keep the chains from one
                // sample to the next (position, gain glide, every decay under way) in registers.
                double at = pos;
                int heard = lastFrame;
                auto glide = ramp;
                for (; m < last; ++m)
                {
                    int i = 0;
                    const auto taken = checkPosition (at, playEnd, heard, base, decodedCount, i);
                    if (taken != Position::taken)
                    {
                        stopped = taken == Position::stops;
                        needsFrames = ! stopped;
                        break;
                    }
                    float g = glide.next();
                    if (withEnvelopesAndFilter && gainEnvelope != nullptr)
                        g *= gainSteps.next();
                    if (cutoffMoves)
                        s.cutoffs[m] = cutoffSteps.next();
                    s.fracs[m] = (float) (at - (double) i);
                    s.frames[m] = i - base + 1;
                    s.gains[m] = g;
                    heard = i;
                    const float p = withEnvelopesAndFilter && pitchEnvelope != nullptr ? pitchSteps.next() : 1.0f;
                    at += (double) (p * rate * pitch[m]);
                    if (g <= 0.0f || i >= endsAtFrame)
                    {
                        ends = true;
                        ++m;
                        break;
                    }
                }
                pitchSteps.finish (m - first);
                gainSteps.finish (m - first);
                cutoffSteps.finish (m - first);
                pos = at;
                lastFrame = heard;
                ramp = glide;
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

void SamplerVoice::flushDeferredFilter() noexcept
{
    auto& d = *deferred;
    if (d.to <= d.from)
        return;
    Biquad filterLeft = d.start[0], filterRight = d.start[1];
    float cutoff = d.startCutoff;
    for (int i = d.from; i < d.to; ++i)
    {
        if (d.moves && d.cutoffs[i] != cutoff)
        {
            cutoff = d.cutoffs[i];
            const auto c = lowpass::design ((double) cutoff, d.fs, d.q);
            for (auto* b : { &filterLeft, &filterRight })
            {
                b->b0 = c.b0; b->b1 = c.b1; b->b2 = c.b2; b->a1 = c.a1; b->a2 = c.a2;
            }
        }
        d.outL[i] = filterLeft.process (d.outL[i]);
        if (channels > 1)
            d.outR[i] = filterRight.process (d.outR[i]);
    }
    finishDeferredFilter (filterLeft, filterRight);
}

void SamplerVoice::finishDeferredFilter (const Biquad& endLeft, const Biquad& endRight) noexcept
{
    // What the mixing pass does after the filter; the output starts cleared, so each value is
    // added to zero as it would be to a cleared slot buffer. That sum differs from the value
    // only for -0, and the output is added to a slot buffer, which is never -0, so a stereo voice
    // that neither sums to mono nor swaps leaves its output as the filter left it.
    auto& d = *deferred;
    float* outL = d.outL;
    float* outR = d.outR;
    if (channels == 1)
    {
        for (int i = d.from; i < d.to; ++i)
            outL[i] = outR[i] = 0.0f + outL[i];
    }
    else if (mono || swapChannels)
    {
        for (int i = d.from; i < d.to; ++i)
        {
            float l = outL[i], r = outR[i];
            if (mono)
                l = r = (l + r) * 0.5f;
            if (swapChannels)
                std::swap (l, r);
            outL[i] = 0.0f + l;
            outR[i] = 0.0f + r;
        }
    }
    // The filters keep the design of the last sample's cutoff.
    if (d.moves && d.cutoffs[d.to - 1] != coefficientCutoff)
        setFilterCoefficients (d.cutoffs[d.to - 1], false);
    filterState[0].z1 = endLeft.z1;
    filterState[0].z2 = endLeft.z2;
    filterState[1].z1 = endRight.z1;
    filterState[1].z2 = endRight.z2;
    d.from = d.to;
    d.moves = false;
}

void SamplerVoice::refillDecoded() noexcept
{
    // The run's last frame comes before the next run's first.
    for (auto& d : decoded)
        d[0] = d[decodedCount];
    // Whole codec blocks while they fit, so that a stretch of samples seldom has to stop for new
    // frames; each call ends at a block's end.
    decodedCount = 0;
    do
    {
        float* out[maxChannels] = { decoded[0] + 1 + decodedCount, decoded[1] + 1 + decodedCount };
        const int room = runFrames - decodedCount;
        decodedCount += reverse ? SampleCodec::decodeBlockPrevious (reader, out, channels, room)
                                : SampleCodec::decodeBlockNext (reader, out, channels, room);
    } while (runFrames - decodedCount >= SampleCodec::encoderBlockFrames);
    decodedIndex = 0;

    // Many voices read many payloads at once, more streams than the processor's own prefetching
    // follows: ask for the next run's bytes now, so that they have arrived when it is decoded.
    // A run at most as long as this one lies within as many bytes again (each frame's fields,
    // plus one width field per block and channel).
    if (reader.payload != nullptr)
    {
        const int64_t payloadBits = (int64_t) reader.header.payloadBytes * 8;
        const int64_t span = std::min<int64_t> (payloadBits, (int64_t) runFrames * channels * 26 + 64);
        const int64_t from = reverse ? std::max<int64_t> (0, reader.bitPosition - span) : reader.bitPosition;
        const int64_t to = std::min (payloadBits, from + span);
        for (int64_t bit = from & ~(int64_t) 511; bit < to; bit += 512)
            __builtin_prefetch (reader.payload + (bit >> 3));
    }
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
