#include "dsp/ReverbEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const enabledDisabled[] { "Enabled", "Disabled", nullptr };
const char* const offOn[] { "Off", "On", nullptr };
const char* const eqTypeNames[] { "HIGH_PASS", "LOW SHELF", "PEAK", "HIGH SHELF", "LOW PASS", nullptr };
const char* const reverbTypeNames[] { "Type One", "Type Two", "Type Three", nullptr };

// Early reflections of types 0 and 1: delays (seconds) and gains of 20 taps, four per vector.
const float earlyDelaysLong[5][4] {
    { 0.0043f, 0.0215f, 0.0225f, 0.0268f }, { 0.027f, 0.0298f, 0.0458f, 0.0485f },
    { 0.0572f, 0.0587f, 0.0595f, 0.0612f }, { 0.0707f, 0.0708f, 0.0726f, 0.0741f },
    { 0.0753f, 0.0797f, 0.0f, 0.0f }
};
const float earlyGainsLong[5][4] {
    { 0.741f, 0.704f, 0.491f, 0.379f }, { 0.38f, 0.346f, 0.289f, 0.272f },
    { 0.192f, 0.193f, 0.217f, 0.181f }, { 0.18f, 0.181f, 0.176f, 0.142f },
    { 0.167f, 0.134f, 0.0f, 0.0f }
};
const float earlyDelaysShort[2][4] { { 0.0199f, 0.0354f, 0.0389f, 0.0414f }, { 0.0699f, 0.0796f, 0.0f, 0.0f } };
const float earlyGainsShort[2][4] { { 1.02f, 0.818f, 0.635f, 0.719f }, { 0.267f, 0.242f, 0.0f, 0.0f } };

// Late comb delays (seconds); type 2 uses the first four.
const float combDelays[5][4] {
    { 0.051043f, 0.054671f, 0.061655f, 0.069138f }, { 0.076848f, 0.083923f, 0.091315f, 0.099161f },
    { 0.107052f, 0.114308f, 0.122834f, 0.130181f }, { 0.138118f, 0.145601f, 0.154036f, 0.161655f },
    { 0.170726f, 0.178526f, 0.186689f, 0.195533f }
};

VecX4 row (const float (&v)[4]) noexcept { return { v[0], v[1], v[2], v[3] }; }

// Tap m's level offset alternates in sign and grows slowly with m, so the left and right
// reflections differ in level by a pattern rather than a constant.
VecX4 levelOffsets (int vector, float base, float stepPerTap) noexcept
{
    float lanes[4];
    for (int lane = 0; lane < 4; ++lane)
    {
        const int m = vector * 4 + lane;
        const float magnitude = base + stepPerTap * (float) m;
        lanes[lane] = (m % 2 == 0) ? magnitude : -magnitude;
    }
    return { lanes[0], lanes[1], lanes[2], lanes[3] };
}

void buildEarly (ReverbTypeTable& t, const float (*delays)[4], const float (*gains)[4], int n,
                 float offsetBase, float offsetStep, VecX4 fs) noexcept
{
    t.count = (uint64_t) (2 * n);
    for (int k = 0; k < n; ++k)
    {
        t.delays[k] = t.delays[n + k] = row (delays[k]) * fs;
        t.gains[k] = t.gains[n + k] = row (gains[k]);
        t.levelOffsets[k] = levelOffsets (k, offsetBase, offsetStep);
        t.levelOffsets[n + k] = -t.levelOffsets[k];
    }
}

int32_t framesFor (float seconds, float sampleRate) noexcept
{
    return (int32_t) std::ceil (seconds * sampleRate);
}

// Every other comb enters the sum inverted, which keeps the combs' common onsets from adding up
// to one loud click.
const VecX4 alternateSigns { 1.0f, -1.0f, 1.0f, -1.0f };
} // namespace

//==============================================================================
const ParameterDescriptor ReverbEngine::presetDescriptors[numPresetRows] = {
    { 0,  0, 0.0f,   300.0f,   19.976595f, "Pre-Delay",            "ms", "Pre-Delay time",             nullptr },
    { 1,  2, 0.0f,   1.0f,     0.0f,       "Pre EQ Bypass On/Off", "",   "Pre EQ Bypass",              enabledDisabled },
    { 2,  1, 0.0f,   4.0f,     2.0f,       "Pre EQ Type",          "",   "",                           eqTypeNames },
    { 3,  0, 20.0f,  20000.0f, 234.39494f, "Pre EQ Freq",          "Hz", "",                           nullptr },
    { 4,  0, 0.1f,   5.0f,     0.414103f,  "Pre EQ Q Factor",      "",   "",                           nullptr },
    { 5,  0, -16.0f, 16.0f,    -3.035925f, "Pre EQ Gain",          "dB", "",                           nullptr },
    { 6,  2, 0.0f,   1.0f,     0.0f,       "Post EQ Bypass On/Off", "",  "Post EQ Bypass",             enabledDisabled },
    { 7,  1, 0.0f,   4.0f,     2.0f,       "Post EQ Type",         "",   "",                           eqTypeNames },
    { 8,  0, 20.0f,  20000.0f, 5009.8164f, "Post EQ Freq",         "Hz", "",                           nullptr },
    { 9,  0, 0.1f,   5.0f,     0.225641f,  "Post EQ Q Factor",     "",   "",                           nullptr },
    { 10, 0, -16.0f, 16.0f,    2.871815f,  "Post EQ Gain",         "dB", "",                           nullptr },
    { 11, 0, 0.0f,   25.0f,    1.799198f,  "Decay",                "s",  "Decay time",                 nullptr },
    { 12, 0, 20.0f,  20000.0f, 13825.726f, "Damping",              "Hz", "Damping",                    nullptr },
    { 13, 0, 0.0f,   100.0f,   80.03124f,  "Diffusion",            "%",  "Diffusion amount",           nullptr },
    { 14, 0, 0.0f,   100.0f,   71.08744f,  "Spread",               "%",  "Spread amount",              nullptr },
    { 15, 0, 0.05f,  1.0f,     0.080875f,  "Mod Rate",             "Hz", "Modulation rate",            nullptr },
    { 16, 0, 0.0f,   100.0f,   12.037494f, "Mod Depth",            "%",  "Modulation depth",           nullptr },
    { 17, 1, 0.0f,   2.0f,     1.0f,       "Reverb Type",          "",   "",                           reverbTypeNames },
    { 18, 0, 0.0f,   100.0f,   62.04377f,  "ER/LR Mix",            "%",  "Early/Late reflections mix", nullptr },
    { 19, 0, 0.0f,   100.0f,   89.999985f, "Dry",                  "%",  "Dry mix",                    nullptr },
    { 20, 0, 0.0f,   100.0f,   72.00002f,  "Wet",                  "%",  "Wet mix",                    nullptr },
    { 21, 2, 0.0f,   1.0f,     0.0f,       "Ducker On/Off",        "",   "Ducker On/Off",              enabledDisabled },
    { 22, 0, -96.0f, 0.0f,     -17.512512f, "Ducker Threshold",    "dB", "Ducker threshold",           nullptr },
    { 23, 0, 0.1f,   200.0f,   2.385792f,  "Ducker Attack",        "ms", "Ducker attack",              nullptr },
    { 24, 0, 1.0f,   800.0f,   15.527211f, "Ducker Release",       "ms", "Ducker release",             nullptr },
    { 25, 2, 0.0f,   1.0f,     0.0f,       "Bypass On/Off",        "",   "Bypass on/off",              offOn },
};

//==============================================================================
void ReverbTypeTables::build (float fs) noexcept
{
    const VecX4 rate (fs);

    buildEarly (types[0].early, earlyDelaysLong, earlyGainsLong, 5, 2.9f, 0.036842097f, rate);
    buildEarly (types[1].early, earlyDelaysLong, earlyGainsLong, 5, 2.8f, 0.02631579f, rate);
    buildEarly (types[2].early, earlyDelaysShort, earlyGainsShort, 2, 2.9f, 0.0285714f, rate);

    for (int t = 0; t < 3; ++t)
    {
        auto& d = types[t].diffuser;
        d.count = 1;
        d.delays[0] = (t < 2 ? VecX4 (0.0126f, 0.0373333f, 0.0126f, 0.0373333f)
                             : VecX4 (0.0077f, 0.0051f, 0.0077f, 0.0051f)) * rate;
        d.coefficients[0] = t < 2 ? VecX4 (-0.707f, 0.707f, -0.707f, 0.707f)
                                  : VecX4 (0.707f, -0.707f, 0.707f, -0.707f);

        auto& m = types[t].modulation;
        m.count = 1;
        m.delays[0] = VecX4 (0.0223f, 0.0227f, 0.0229f, 0.0233f) * rate;
    }

    // Type 0 offsets the two channels' combs by half a millisecond in alternate lanes (in
    // seconds, before scaling); types 1 and 2 shift the whole right set.
    {
        auto& late = types[0].late;
        late.count = 10;
        for (int k = 0; k < 5; ++k)
        {
            late.delays[k] = (row (combDelays[k]) + VecX4 (0.0f, 0.000473f, 0.0f, 0.000473f)) * rate;
            late.delays[5 + k] = (row (combDelays[k]) + VecX4 (0.000473f, 0.0f, 0.000473f, 0.0f)) * rate;
        }
        late.scale = VecX4 (1.0f / 10.0f);
    }
    const struct { int type; int pairs; float rightOffset; } shifted[] { { 1, 5, 0.00043f }, { 2, 4, 0.00032249998f } };
    for (const auto& s : shifted)
    {
        auto& late = types[s.type].late;
        late.count = (uint64_t) (2 * s.pairs);
        for (int k = 0; k < s.pairs; ++k)
        {
            late.delays[k] = row (combDelays[k]) * rate;
            late.delays[s.pairs + k] = late.delays[k] + VecX4 (fs * s.rightOffset);
        }
        late.scale = VecX4 (1.0f / (float) (2 * s.pairs));
    }
}

//==============================================================================
namespace
{
// A history mirrored at `capacity`, so that any run of up to `capacity` samples ending at the
// write index is contiguous: sample k is stored at k and at k + capacity.
void pushMirrored (float* history, int32_t capacity, int32_t& writeIndex, float v) noexcept
{
    history[writeIndex] = v;
    history[writeIndex + capacity] = v;
    if (++writeIndex == capacity)
        writeIndex = 0;
}

// Where the newest `n` samples of a mirrored history start, placed so that reads up to
// `reach` samples further back stay inside the storage.
const float* newestMirrored (const float* history, int32_t capacity, int32_t writeIndex, int n, int32_t reach) noexcept
{
    int32_t start = writeIndex - n;
    if (start < 0)
        start += capacity;
    return history + start + (start < reach ? capacity : 0);
}

// A delay's whole samples and fraction as FractionalDelayX4::setDelay splits it.
void splitDelay (VecX4 requested, int32_t ringFrames, VecX4& clamped, VecX4& whole, VecX4& frac) noexcept
{
    clamped = FractionalDelayX4::clampDelay (requested, VecX4 ((float) ringFrames));
    whole = truncX4 (clamped);
    frac = clamped - whole;
}
} // namespace

void ReverbEarlyLine::resize (int32_t frames, int32_t maxBlock)
{
    ringFrames = frames < 1 ? 1 : frames;
    // Reads reach back ringFrames + 1 samples before a block of maxBlock, and the four-sample
    // groups read up to three past its end.
    capacity = ringFrames + maxBlock + 8;
    history.reset (new float[(size_t) (2 * capacity + 8)]);
    updateTaps();
    clear();
}

void ReverbEarlyLine::clear() noexcept
{
    if (history != nullptr)
        std::fill (history.get(), history.get() + 2 * capacity + 8, 0.0f);
    writeIndex = 0;
}

void ReverbEarlyLine::updateTaps() noexcept
{
    for (int k = 0; k < maxTapVectors; ++k)
    {
        VecX4 clamped, whole, f;
        splitDelay (tapDelay[k], ringFrames, clamped, whole, f);
        frac[k] = f;
        oneMinusFrac[k] = VecX4 (1.0f) - f;
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto w = (int32_t) whole[lane];
            // The ring's read index for a whole delay of 0 is the write index itself: the
            // oldest sample, about to be replaced.
            currentBack[k][lane] = w == 0 ? ringFrames : w;
            previousBack[k][lane] = w + 1;
        }
    }
}

void ReverbEarlyLine::push (const float* in, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        pushMirrored (history.get(), capacity, writeIndex, in[i]);
}

const float* ReverbEarlyLine::pushed (int n) const noexcept
{
    return newestMirrored (history.get(), capacity, writeIndex, n, ringFrames + 1);
}

void ReverbEarlyLine::sumBlock (float* out, int n) const noexcept
{
    const int vectors = tapVectors < 0 ? 0 : (tapVectors > maxTapVectors ? maxTapVectors : tapVectors);
    // Lane by lane, four samples at a time: lane k of the one-sample form's sum becomes a
    // vector of four samples, summed over the taps in the same order.
    struct Tap { VecX4 gain, keep, take; int32_t current, previous; };
    Tap taps[maxTapVectors][4];
    for (int k = 0; k < vectors; ++k)
        for (int lane = 0; lane < 4; ++lane)
            taps[k][lane] = { VecX4 (tapGain[k][lane]), VecX4 (oneMinusFrac[k][lane]), VecX4 (frac[k][lane]),
                              currentBack[k][lane], previousBack[k][lane] };

    const float* x = pushed (n);
    for (int i = 0; i < n; i += 4)
    {
        VecX4 sum[4] { VecX4 (0.0f), VecX4 (0.0f), VecX4 (0.0f), VecX4 (0.0f) };
        for (int k = 0; k < vectors; ++k)
            for (int lane = 0; lane < 4; ++lane)
            {
                const Tap& t = taps[k][lane];
                sum[lane] = sum[lane] + t.gain * (t.keep * VecX4::load (x + i - t.current) + t.take * VecX4::load (x + i - t.previous));
            }
        ((sum[0] + sum[2]) + (sum[1] + sum[3])).store (out + i);
    }
}

float ReverbEarlyLine::sumAt (int i, int n) const noexcept
{
    const int vectors = tapVectors < 0 ? 0 : (tapVectors > maxTapVectors ? maxTapVectors : tapVectors);
    const float* x = pushed (n) + i;
    VecX4 sum (0.0f);
    for (int k = 0; k < vectors; ++k)
    {
        const int32_t* c = currentBack[k];
        const int32_t* p = previousBack[k];
        const VecX4 current (x[-c[0]], x[-c[1]], x[-c[2]], x[-c[3]]);
        const VecX4 previous (x[-p[0]], x[-p[1]], x[-p[2]], x[-p[3]]);
        sum = sum + tapGain[k] * (oneMinusFrac[k] * current + frac[k] * previous);
    }
    return sumLanes (sum);
}

//==============================================================================
void ReverbDiffuserPair::Side::split (int32_t frames) noexcept
{
    VecX4 clamped, whole, f;
    splitDelay (VecX4 (requestedDelay), frames, clamped, whole, f);
    delay = clamped[0];
    frac = f[0];
    oneMinusFrac = (VecX4 (1.0f) - f)[0];
    const auto w = (int32_t) whole[0];
    back = w == 0 ? frames : w;
}

void ReverbDiffuserPair::Side::push (float v, int32_t cap) noexcept
{
    pushMirrored (history.get(), cap, writeIndex, v);
}

void ReverbDiffuserPair::resize (int32_t frames, int32_t maxBlock)
{
    ringFrames = frames < 1 ? 1 : frames;
    capacity = ringFrames + maxBlock + 8;
    for (auto& side : sides)
    {
        side.history.reset (new float[(size_t) (2 * capacity + 8)]);
        side.split (ringFrames);
    }
    clear();
}

void ReverbDiffuserPair::clear() noexcept
{
    for (auto& side : sides)
    {
        if (side.history != nullptr)
            std::fill (side.history.get(), side.history.get() + 2 * capacity + 8, 0.0f);
        side.writeIndex = 0;
    }
}

void ReverbDiffuserPair::set (int channel, float delaySamples, float gain) noexcept
{
    auto& side = sides[channel];
    side.requestedDelay = delaySamples;
    side.gain = gain;
    side.split (ringFrames);
}

void ReverbDiffuserPair::process (int channel, const float* in, float* out, int n) noexcept
{
    auto& side = sides[channel];
    float* history = side.history.get();
    const float g = side.gain, keep = side.oneMinusFrac, take = side.frac;
    const int32_t back = side.back;
    const bool passes = ! (side.delay > 0.0f);
    int i = 0;
    if (back >= 4 && ! passes)
    {
        // The four samples of a group read only samples written before the group.
        const VecX4 gv (g), keepV (keep), takeV (take);
        for (; i + 4 <= n; i += 4)
        {
            const float* now = newestMirrored (history, capacity, side.writeIndex, 0, back + 1);
            const VecX4 x = VecX4::load (in + i);
            const VecX4 d = keepV * VecX4::load (now - back) + takeV * VecX4::load (now - back - 1);
            const VecX4 v = x + gv * d;
            (d - gv * v).store (out + i);
            alignas (16) float written[4];
            v.store (written);
            for (float w : written)
                side.push (w, capacity);
        }
    }
    for (; i < n; ++i)
    {
        const float* now = newestMirrored (history, capacity, side.writeIndex, 0, back + 1);
        const float read = keep * now[-back] + take * now[-back - 1];
        const float d = passes ? in[i] : read;
        const float v = in[i] + g * d;
        side.push (v, capacity);
        out[i] = d - g * v;
    }
}

//==============================================================================
ReverbEngine::ReverbEngine (float initialPreDelayMs, float initialDecaySeconds, float initialDampingHz,
                            float initialWidth, float initialModulationRateHz)
    : preDelayMs (initialPreDelayMs), decaySeconds (initialDecaySeconds), dampingHz (initialDampingHz),
      width (initialWidth), modulationRateHz (initialModulationRateHz)
{
    for (int i = 0; i < numLateCombs; ++i)
        allCombs[i] = &lateCombs[i];
    allCombs[numLateCombs] = &modulatedLeft;
    allCombs[numLateCombs + 1] = &modulatedRight;
}

void ReverbEngine::prepare (float fs)
{
    if (! (fs > 0.0f))
        return;
    sampleRate = fs;
    sampleRateX4 = VecX4 (fs);

    typeTables.build (fs);
    tablesBuilt = true;

    preDelay.resize (framesFor (0.31f, fs));
    preDelay.initialise (VecX4 (preDelayMs.target / 1000.0f * fs));

    earlyLeft.resize (framesFor (0.08f, fs), pieceFrames);
    earlyRight.resize (framesFor (0.08f, fs), pieceFrames);
    inputDiffuser.resize (framesFor (0.1f, fs), pieceFrames);

    // The longest late delay (Type One's 0.195533 s comb plus its 0.473 ms offset) would reach
    // the end of a ring of 0.196 s at common rates, so the rings get room to spare.
    const int32_t lateFrames = framesFor (0.2f, fs) + 2;
    for (auto& comb : lateCombs)
    {
        comb.resize (lateFrames);
        comb.sampleRate = sampleRateX4;
    }
    for (auto* comb : { &modulatedLeft, &modulatedRight })
    {
        comb->resize (framesFor (0.5f, fs));
        comb->sampleRate = sampleRateX4;
    }

    setModulationDepth (fs * 0.015f);
    setModulationRate (modulationRateHz.next());

    // The left and right of the output diffuser: 9.38 ms, all-pass gain -0.6.
    outputDiffuser.resize (framesFor (0.1f, fs), pieceFrames);
    const VecX4 outputDelays = sampleRateX4 * VecX4 (0.00938f, 0.011f, 0.00938f, 0.011f);
    outputDiffuser.set (0, outputDelays[0], -0.6f);
    outputDiffuser.set (1, outputDelays[2], -0.6f);

    // The EQ coefficients belong to the old rate: design them again at the next sample.
    for (auto* eq : { &preEq, &postEq })
    {
        eq->sampleRate = sampleRateX4;
        eq->lastType = -1;
    }

    appliedType = requestedType;
    selectType (requestedType);
    recomputeAll();
}

void ReverbEngine::selectType (int t) noexcept
{
    if (! tablesBuilt)
        return;
    currentType = t < 0 ? 0 : (t > 2 ? 2 : t);
    const auto& set = typeTables.types[currentType];

    const int n = (int) set.early.count / 2;
    earlyLeft.tapVectors = earlyRight.tapVectors = n;
    for (int k = 0; k < n; ++k)
    {
        earlyLeft.tapDelay[k] = earlyRight.tapDelay[k] = set.early.delays[k];
        earlyRight.tapGain[k] = set.early.gains[n + k];
    }
    earlyLeft.updateTaps();
    earlyRight.updateTaps();
    updateEarlyWidth (width.current);

    // The diffuser's left and right take lanes 0 and 2 of the type's delay and gain.
    const VecX4 diffuserDelay = set.diffuser.delays[0], diffuserGain = set.diffuser.coefficients[0];
    inputDiffuser.set (0, diffuserDelay[0], diffuserGain[0]);
    inputDiffuser.set (1, diffuserDelay[2], diffuserGain[2]);

    latePairs = (int32_t) set.late.count / 2;
    for (int j = 0; j < latePairs; ++j)
    {
        lateCombs[j].setDelay (set.late.delays[j]);
        lateCombs[5 + j].setDelay (set.late.delays[latePairs + j]);
    }
    lateScale = set.late.scale;
    modulatedLeft.setDelay (set.modulation.delays[0]);
    modulatedRight.setDelay (set.modulation.delays[0]);
    for (int i = 0; i < numAllCombs; ++i)
        combDelaySeconds[i] = allCombs[i]->delay / sampleRateX4;

    setDecayAll (decaySeconds.current);
    reset();
}

void ReverbEngine::updateEarlyWidth (float w) noexcept
{
    const auto& early = typeTables.types[currentType].early;
    const int n = (int) early.count / 2;
    for (int k = 0; k < n; ++k)
        earlyLeft.tapGain[k] = early.gains[n + k] * decibelsToGainX4 (early.levelOffsets[n + k] * VecX4 (w) + VecX4 (1.0f - w));
}

void ReverbEngine::setDecayAll (float seconds) noexcept
{
    // h = 10^(-3 delay / T) for each comb's delay in seconds: one exponential per comb, cheap
    // enough to run every sample of a decay glide.
    const float t = seconds > 0.001f ? seconds : 0.001f;
    const VecX4 decayTime (t), exponentPerSecond (-6.9077553f / t);   // -3 ln 10 / T
    for (int i = 0; i < numAllCombs; ++i)
    {
        allCombs[i]->decayTime = decayTime;
        allCombs[i]->feedbackGain = expX4 (combDelaySeconds[i] * exponentPerSecond);
    }
}

void ReverbEngine::setDampingAll (float hz) noexcept
{
    // Every comb runs at the same rate and damping, so one design serves them all.
    allCombs[0]->setDamping (VecX4 (hz));
    for (int i = 1; i < numAllCombs; ++i)
    {
        allCombs[i]->poleTerm = allCombs[0]->poleTerm;
        allCombs[i]->passTerm = allCombs[0]->passTerm;
    }
}

void ReverbEngine::setModulationRate (float hz) noexcept
{
    // Table entries per sample; the lanes run at slightly different rates so they drift apart.
    const VecX4 perHz = VecX4 ((float) SineLfoX4::tableSize) / sampleRateX4;
    modulatedLeft.lfo.increment = (VecX4 (hz) + VecX4 (-0.02f, -0.01f, 0.0f, 0.01f)) * perHz;
    modulatedRight.lfo.increment = (VecX4 (hz) + VecX4 (0.01f, 0.0f, -0.01f, -0.02f)) * perHz;
}

void ReverbEngine::setModulationDepth (float samples) noexcept
{
    modulatedLeft.depth = VecX4 (samples) + VecX4 (-0.05f, -0.03f, 0.0f, -0.02f);
    modulatedRight.depth = VecX4 (samples) + VecX4 (-0.02f, 0.0f, -0.03f, -0.05f);
}

void ReverbEngine::recomputeAll() noexcept
{
    preDelay.retarget (VecX4 (preDelayMs.target / 1000.0f * sampleRate));
    setDecayAll (decaySeconds.next());
    setDampingAll (dampingHz.next());
    setModulationRate (modulationRateHz.next());
    setModulationDepth (modulationDepth.next() * sampleRate * 0.015f);
}

void ReverbEngine::reset() noexcept
{
    preDelay.clear();
    earlyLeft.clear();
    earlyRight.clear();
    inputDiffuser.clear();
    outputDiffuser.clear();
    for (auto& comb : lateCombs)
        comb.clear();
    modulatedLeft.clear();
    modulatedRight.clear();
    preEq.reset();
    postEq.reset();
}

void ReverbEngine::applyEqInputs (FilterSlotX4& slot, const EqInputs& in, AppliedEq& applied) noexcept
{
    if (in.frequencyHz != applied.frequencyHz)
    {
        applied.frequencyHz = in.frequencyHz;
        slot.frequency.setTarget (VecX4 (in.frequencyHz), 256);
    }
    if (in.q != applied.q)
    {
        applied.q = in.q;
        slot.q.setTarget (VecX4 (in.q), 256);
    }
    if (in.gainDb != applied.gainDb)
    {
        applied.gainDb = in.gainDb;
        slot.gain.setTarget (decibelsToGainX4 (VecX4 (in.gainDb)), 256);
    }
}

//==============================================================================
int ReverbEngine::process (float** channels, int numSamples, float mix) noexcept
{
    if (sampleRate <= 0.0f || channels == nullptr || channels[0] == nullptr || channels[1] == nullptr)
        return 1;

    if (requestedType != appliedType)
    {
        appliedType = requestedType;
        selectType (requestedType);
    }

    // A new pre-delay waits until the running crossfade has ended, then jumps through a new one.
    if (preDelayMs.stepsLeft > 0 && preDelay.fadeCountdown <= 0)
    {
        preDelayMs.jump();
        preDelay.retarget (VecX4 (preDelayMs.target / 1000.0f * sampleRate));
    }

    const struct { FilterSlotX4& slot; const EqInputs& in; AppliedEq& applied; } eqs[] {
        { preEq, preEqInputs, appliedPreEq }, { postEq, postEqInputs, appliedPostEq }
    };
    for (const auto& eq : eqs)
    {
        if (eq.in.type != eq.applied.type)
        {
            eq.applied.type = eq.in.type;
            eq.slot.setType (eq.in.type);
        }
        if (eq.in.bypass != eq.slot.bypassed)
            eq.slot.setBypassed (eq.in.bypass);
        applyEqInputs (eq.slot, eq.in, eq.applied);
    }

    for (int start = 0; start < numSamples; start += stagingFrames)
    {
        const int n = numSamples - start < stagingFrames ? numSamples - start : stagingFrames;
        processChunk (channels[0] + start, channels[1] + start, n, mix);
    }
    return 1;
}

void ReverbEngine::processChunk (float* left, float* right, int n, float mix) noexcept
{
    for (int start = 0; start < n; start += pieceFrames)
        processPiece (left + start, right + start, n - start < pieceFrames ? n - start : pieceFrames, mix);
}

namespace
{
// One damped comb's running values, held in locals while a piece runs through it. The step is
// DampedCombX4::process with the ring's read positions kept as integers.
struct CombRun
{
    DampedCombX4* comb;
    VecX4* frames;
    int32_t read[4];
    int32_t write, length;
    VecX4 previous, state, keep, take, pass, pole, gain;

    explicit CombRun (DampedCombX4& c) noexcept
        : comb (&c), frames (c.buffer.get()), write (c.writeIndex), length (c.length),
          previous (c.previous), state (c.state)
    {
        for (int lane = 0; lane < 4; ++lane)
            read[lane] = (int32_t) c.readPosition[lane];
        loadCoefficients();
    }

    void loadCoefficients() noexcept
    {
        keep = comb->oneMinusFrac;
        take = comb->frac;
        pass = comb->passTerm;
        pole = comb->poleTerm;
        gain = comb->feedbackGain;
    }

    VecX4 step (VecX4 x) noexcept
    {
        const float* f = frames[0].data();
        const VecX4 current (f[4 * read[0]], f[4 * read[1] + 1], f[4 * read[2] + 2], f[4 * read[3] + 3]);
        const VecX4 d = keep * current + take * previous;
        previous = current;
        state = pass * d - pole * state;
        frames[write] = gain * state + gain * x;
        write = write + 1 == length ? 0 : write + 1;
        for (auto& r : read)
            r = r + 1 == length ? 0 : r + 1;
        return state;
    }

    void storeBack() const noexcept
    {
        comb->writeIndex = write;
        comb->readPosition = VecX4 ((float) read[0], (float) read[1], (float) read[2], (float) read[3]);
        comb->previous = previous;
        comb->state = state;
    }

    // Samples until the first of this comb's ring indices reaches the end of the ring.
    int32_t stepsBeforeWrap() const noexcept
    {
        int32_t steps = length - write;
        for (auto r : read)
            steps = std::min (steps, length - r);
        return steps;
    }

    void skipIndices (int32_t steps) noexcept
    {
        write += steps;
        if (write == length)
            write = 0;
        for (auto& r : read)
        {
            r += steps;
            if (r == length)
                r = 0;
        }
    }
};

// ModulatedCombX4::process with the ring's read positions kept as integers; the coefficients,
// depth and oscillator stay in the comb, where the glides update them.
struct ModulatedRun
{
    ModulatedCombX4* comb;
    VecX4* frames;
    int32_t read[4];
    int32_t write, length;
    VecX4 previous, state;

    VecX4 phase, lfoFrac;

    explicit ModulatedRun (ModulatedCombX4& c) noexcept
        : comb (&c), frames (c.buffer.get()), write (c.writeIndex), length (c.length), previous (c.previous), state (c.state),
          phase (c.lfo.phase), lfoFrac (c.lfo.frac)
    {
        for (int lane = 0; lane < 4; ++lane)
            read[lane] = (int32_t) c.readPosition[lane];
    }

    // SineLfoX4::read on the local phase. A step that stays inside the table leaves the phase
    // at exactly phase + increment, as the wrapping arithmetic would; only a step past either
    // end takes that arithmetic, which keeps it off the phase's sample-to-sample path.
    [[gnu::always_inline]] VecX4 readLfo (const SineLfoX4& lfo) noexcept
    {
        const VecX4 v = SineLfoX4::lookUp (lfo.table, phase, lfoFrac);
        VecX4 p = phase + lfo.increment;
        const VecX4 inside = (p >= VecX4 (0.0f)) & (p < lfo.tableLength);
        if (sumLanes (inside & VecX4 (1.0f)) != 4.0f)
            p = SineLfoX4::wrap (p, lfo.tableLength);
        phase = p;
        return v;
    }

    [[gnu::always_inline]] VecX4 step (VecX4 x) noexcept
    {
        ModulatedCombX4& c = *comb;
        const float* f = frames[0].data();
        const VecX4 current (f[4 * read[0]], f[4 * read[1] + 1], f[4 * read[2] + 2], f[4 * read[3] + 3]);
        const VecX4 d = c.oneMinusFrac * current + c.frac * previous;
        previous = current;
        const VecX4 l = readLfo (c.lfo);

        // The clamp keeps the extra tap's whole offset within one ring length either way.
        const VecX4 limit = c.lengthF - VecX4 (1.0f);
        const VecX4 m = max (min (c.depth * l * c.depthScale, limit), -limit);
        const VecX4::Int wholeInt = truncToInt (m);
        const VecX4 mf = m - toFloat (wholeInt);
        alignas (16) int32_t whole[4];
        wholeInt.store (whole);
        int32_t newer[4], older[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            int32_t r = read[lane] - whole[lane];
            r = r < 0 ? r + length : r;
            r = r >= length ? r - length : r;
            newer[lane] = 4 * r + lane;
            older[lane] = 4 * (r == 0 ? length - 1 : r - 1) + lane;
        }
        const VecX4 out = (VecX4 (1.0f) - mf) * VecX4 (f[newer[0]], f[newer[1]], f[newer[2]], f[newer[3]])
                        + mf * VecX4 (f[older[0]], f[older[1]], f[older[2]], f[older[3]]);

        state = c.passTerm * d - c.poleTerm * state;
        frames[write] = c.feedbackGain * state + x;
        write = write + 1 == length ? 0 : write + 1;
        for (auto& r : read)
            r = r + 1 == length ? 0 : r + 1;
        return out;
    }

    // A piece through this comb alone, while its rate and depth hold still: sums[i] is lane sum
    // of acc[i] plus the tap times weight, as the sample-by-sample order adds them.
    void runPiece (const float* in, const float* acc, float* sums, int n, VecX4 weight) noexcept
    {
        for (int i = 0; i < n; ++i)
            sums[i] = sumLanes (VecX4::load (acc + 4 * i) + step (VecX4 (in[i])) * weight);
    }

    void storeBack() const noexcept
    {
        comb->writeIndex = write;
        comb->readPosition = VecX4 ((float) read[0], (float) read[1], (float) read[2], (float) read[3]);
        comb->previous = previous;
        comb->state = state;
        comb->lfo.phase = phase;
        comb->lfo.frac = lfoFrac;
    }
};

// One channel's combs over a piece whose coefficients hold still: acc[i] plus each comb's output
// times weight, in comb order, the combs side by side so that their recursions overlap. The
// ring indices are split into runs that do not wrap.
template <int count>
void runCombs (CombRun* runs, const float* in, float* acc, int n, VecX4 weight, bool fresh) noexcept
{
    for (int i = 0; i < n;)
    {
        int32_t run = n - i;
        for (int c = 0; c < count; ++c)
            run = std::min (run, runs[c].stepsBeforeWrap());

        constexpr auto size = static_cast<size_t> (count);
        const float* lane[size][4];
        VecX4* out[size];
        VecX4 keep[size], take[size], pass[size], pole[size], gain[size], previous[size], state[size];
        for (int c = 0; c < count; ++c)
        {
            CombRun& r = runs[c];
            const float* f = r.frames[0].data();
            for (int l = 0; l < 4; ++l)
                lane[c][l] = f + 4 * r.read[l] + l;
            out[c] = r.frames + r.write;
            keep[c] = r.keep; take[c] = r.take; pass[c] = r.pass; pole[c] = r.pole; gain[c] = r.gain;
            previous[c] = r.previous; state[c] = r.state;
        }
        for (int32_t t = 0; t < run; ++t)
        {
            const VecX4 x (in[i + t]);
            VecX4 sum = fresh ? VecX4 (0.0f) : VecX4::load (acc + 4 * (i + t));
            // Unrolled, so that each comb's running values stay in registers.
#pragma GCC unroll 8
            for (int c = 0; c < count; ++c)
            {
                const VecX4 current (lane[c][0][4 * t], lane[c][1][4 * t], lane[c][2][4 * t], lane[c][3][4 * t]);
                const VecX4 d = keep[c] * current + take[c] * previous[c];
                previous[c] = current;
                state[c] = pass[c] * d - pole[c] * state[c];
                out[c][t] = gain[c] * state[c] + gain[c] * x;
                sum = sum + state[c] * weight;
            }
            sum.store (acc + 4 * (i + t));
        }
        for (int c = 0; c < count; ++c)
        {
            runs[c].previous = previous[c];
            runs[c].state = state[c];
            runs[c].skipIndices (run);
        }
        i += run;
    }
}

void runCombs (int count, CombRun* runs, const float* in, float* acc, int n, VecX4 weight) noexcept
{
    switch (count)
    {
        case 5: runCombs<5> (runs, in, acc, n, weight, true); break;
        case 4: runCombs<4> (runs, in, acc, n, weight, true); break;
        default:
            std::fill (acc, acc + 4 * n, 0.0f);
            for (int c = 0; c < count; ++c)
                runCombs<1> (runs + c, in, acc, n, weight, false);
            break;
    }
}
} // namespace

void ReverbEngine::processPiece (float* left, float* right, int n, float mix) noexcept
{
    // The ramps, sample by sample as the one-sample order advances them. A ramp glides from
    // the start of the piece for as many samples as it has steps left, and not after.
    alignas (16) float D[pieceFrames], G[pieceFrames], H[pieceFrames];
    float decayAt[pieceFrames], dampingAt[pieceFrames], rateAt[pieceFrames], depthAt[pieceFrames];
    const auto glidingFor = [n] (const RampedValue& r) { return r.stepsLeft < n ? (r.stepsLeft > 0 ? (int) r.stepsLeft : 0) : n; };
    const int widthSteps = glidingFor (width);
    for (int i = 0; i < n; ++i)
    {
        D[i] = width.next();
        G[i] = earlyLateMix.next();
        H[i] = diffusion.next();
    }
    const float depthScale = sampleRate * 0.015f;
    const int decaySteps = glidingFor (decaySeconds), dampingSteps = glidingFor (dampingHz);
    const int rateSteps = glidingFor (modulationRateHz), depthSteps = glidingFor (modulationDepth);
    for (int i = 0; i < decaySteps; ++i)
        decayAt[i] = decaySeconds.next();
    for (int i = 0; i < dampingSteps; ++i)
        dampingAt[i] = dampingHz.next();
    for (int i = 0; i < rateSteps; ++i)
        rateAt[i] = modulationRateHz.next();
    for (int i = 0; i < depthSteps; ++i)
        depthAt[i] = modulationDepth.next() * depthScale;

    // Pre-delay and pre-EQ on (L, L, R, R).
    alignas (16) float y0[pieceFrames + 4], y2[pieceFrames + 4];
    for (int i = 0; i < n; ++i)
    {
        const VecX4 y = preEq.process (preDelay.process (VecX4 (left[i], left[i], right[i], right[i])));
        y0[i] = y.data()[0];
        y2[i] = y.data()[2];
    }

    // Early reflections; the left taps' gains follow the width while it glides.
    alignas (16) float eL[pieceFrames + 4], eR[pieceFrames + 4];
    earlyLeft.push (y0, n);
    earlyRight.push (y2, n);
    // Below a few samples the block form's set-up costs more than it saves.
    const bool shortPiece = n < 8;
    if (widthSteps > 0 || shortPiece)
    {
        for (int i = 0; i < n; ++i)
        {
            if (i < widthSteps)
                updateEarlyWidth (D[i]);
            eL[i] = earlyLeft.sumAt (i, n);
        }
    }
    else
    {
        earlyLeft.sumBlock (eL, n);
    }
    if (shortPiece)
        for (int i = 0; i < n; ++i)
            eR[i] = earlyRight.sumAt (i, n);
    else
        earlyRight.sumBlock (eR, n);

    alignas (16) float a0[pieceFrames + 4], a2[pieceFrames + 4];
    inputDiffuser.process (0, eL, a0, n);
    inputDiffuser.process (1, eR, a2, n);

    // The late network. While the decay or the damping glides, every sample redesigns the
    // combs, so they run sample by sample; otherwise each left and right pair runs the piece
    // through at once, adding to the sums in the same comb order.
    alignas (16) float sL[pieceFrames + 4], sR[pieceFrames + 4];
    {
        const VecX4 combWeight = lateScale * alternateSigns;
        const int pairs = latePairs < 0 ? 0 : (latePairs > 5 ? 5 : latePairs);
        CombRun leftCombs[5] { CombRun (lateCombs[0]), CombRun (lateCombs[1]), CombRun (lateCombs[2]), CombRun (lateCombs[3]), CombRun (lateCombs[4]) };
        CombRun rightCombs[5] { CombRun (lateCombs[5]), CombRun (lateCombs[6]), CombRun (lateCombs[7]), CombRun (lateCombs[8]), CombRun (lateCombs[9]) };
        alignas (16) float lateLeft[pieceFrames], lateRight[pieceFrames];
        for (int i = 0; i < n; ++i)
        {
            const float h = H[i];
            lateLeft[i] = (1.0f - h) * y0[i] + h * a0[i];
            lateRight[i] = (1.0f - h) * y2[i] + h * a2[i];
        }

        // The four lanes of each sample's left and right comb sums.
        alignas (16) float accLeft[4 * pieceFrames], accRight[4 * pieceFrames];

        ModulatedRun modulatedRuns[2] { ModulatedRun (modulatedLeft), ModulatedRun (modulatedRight) };
        const bool combsHold = decaySteps == 0 && dampingSteps == 0 && ! shortPiece;
        if (combsHold)
        {
            runCombs (pairs, leftCombs, lateLeft, accLeft, n, combWeight);
            runCombs (pairs, rightCombs, lateRight, accRight, n, combWeight);
        }

        // The decay and damping set the modulated combs' loops too.
        const bool modulationHolds = combsHold && rateSteps == 0 && depthSteps == 0;
        for (int i = 0; i < n && ! modulationHolds; ++i)
        {
            if (! combsHold)
            {
                const bool decayMoves = i < decaySteps, dampingMoves = i < dampingSteps;
                if (decayMoves)
                    setDecayAll (decayAt[i]);
                if (dampingMoves)
                    setDampingAll (dampingAt[i]);
                if (decayMoves || dampingMoves)
                    for (int j = 0; j < pairs; ++j)
                    {
                        leftCombs[j].loadCoefficients();
                        rightCombs[j].loadCoefficients();
                    }
                VecX4 sumLeft (0.0f), sumRight (0.0f);
                for (int j = 0; j < pairs; ++j)
                {
                    sumLeft = sumLeft + leftCombs[j].step (VecX4 (lateLeft[i])) * combWeight;
                    sumRight = sumRight + rightCombs[j].step (VecX4 (lateRight[i])) * combWeight;
                }
                sumLeft.store (accLeft + 4 * i);
                sumRight.store (accRight + 4 * i);
            }
            if (i < rateSteps)
                setModulationRate (rateAt[i]);
            if (i < depthSteps)
                setModulationDepth (depthAt[i]);
            if (modulationHolds)
                continue;
            sL[i] = sumLanes (VecX4::load (accLeft + 4 * i) + modulatedRuns[0].step (VecX4 (lateLeft[i])) * combWeight);
            sR[i] = sumLanes (VecX4::load (accRight + 4 * i) + modulatedRuns[1].step (VecX4 (lateRight[i])) * combWeight);
        }
        if (modulationHolds)
        {
            modulatedRuns[0].runPiece (lateLeft, accLeft, sL, n, combWeight);
            modulatedRuns[1].runPiece (lateRight, accRight, sR, n, combWeight);
        }
        for (auto& run : modulatedRuns)
            run.storeBack();
        for (int j = 0; j < pairs; ++j)
        {
            leftCombs[j].storeBack();
            rightCombs[j].storeBack();
        }
    }

    alignas (16) float o0[pieceFrames + 4], o2[pieceFrames + 4];
    outputDiffuser.process (0, sL, o0, n);
    outputDiffuser.process (1, sR, o2, n);

    for (int i = 0; i < n; ++i)
    {
        const VecX4 z = postEq.process (VecX4 (o0[i], o0[i], o2[i], o2[i]));
        const float g = G[i], d = D[i];
        const float wetL = 1.1f * (g * z.data()[0] + 0.707f * (1.0f - g) * eL[i]);
        const float wetR = 1.1f * (g * z.data()[2] + 0.707f * (1.0f - g) * eR[i]);
        const float mono = 0.707f * (wetL + wetR) * (1.0f - d);
        const float outL = d * wetL + mono;
        const float outR = d * wetR + mono;

        left[i] = (1.0f - mix) * left[i] + mix * outL;
        right[i] = (1.0f - mix) * right[i] + mix * outR;
    }
}
