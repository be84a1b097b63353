#include "dsp/ReverbEngine.h"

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
ReverbEngine::ReverbEngine (float initialPreDelayMs, float initialDecaySeconds, float initialDampingHz,
                            float initialWidth, float initialModulationRateHz)
    : preDelayMs (initialPreDelayMs), decaySeconds (initialDecaySeconds), dampingHz (initialDampingHz),
      width (initialWidth), modulationRateHz (initialModulationRateHz),
      staging (new VecX4[(size_t) stagingFrames * 2])
{
    for (int i = 0; i < numLateCombs; ++i)
        allCombs[i] = &lateCombs[i];
    allCombs[numLateCombs] = &modulatedLeft;
    allCombs[numLateCombs + 1] = &modulatedRight;
    outputDiffuser.gain = VecX4 (-0.6f, 0.6f, -0.6f, 0.6f);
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

    earlyLeft.resize (framesFor (0.08f, fs));
    earlyRight.resize (framesFor (0.08f, fs));
    inputDiffuser.resize (framesFor (0.1f, fs));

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

    outputDiffuser.resize (framesFor (0.1f, fs));
    outputDiffuser.setDelay (sampleRateX4 * VecX4 (0.00938f, 0.011f, 0.00938f, 0.011f));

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
    updateEarlyWidth (width.current);

    inputDiffuser.setDelay (set.diffuser.delays[0]);
    inputDiffuser.gain = set.diffuser.coefficients[0];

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
    for (int i = 0; i < n; ++i)
    {
        staging[(size_t) (2 * i)] = VecX4 (left[i]);
        staging[(size_t) (2 * i + 1)] = VecX4 (right[i]);
    }

    const VecX4 combWeight = lateScale * alternateSigns;
    const VecX4 leftLanes = asFloat (VecX4::Int (-1, -1, 0, 0));
    const float depthScale = sampleRate * 0.015f;

    for (int i = 0; i < n; ++i)
    {
        const bool widthGliding = width.isGliding();
        const float D = width.next();
        if (widthGliding)
            updateEarlyWidth (D);
        const float G = earlyLateMix.next();
        const float H = diffusion.next();

        if (decaySeconds.isGliding())
            setDecayAll (decaySeconds.next());
        if (dampingHz.isGliding())
            setDampingAll (dampingHz.next());
        if (modulationRateHz.isGliding())
            setModulationRate (modulationRateHz.next());
        if (modulationDepth.isGliding())
            setModulationDepth (modulationDepth.next() * depthScale);

        const VecX4 inLeft = staging[(size_t) (2 * i)];
        const VecX4 inRight = staging[(size_t) (2 * i + 1)];
        const VecX4 p = preDelay.process (select (leftLanes, inLeft, inRight));
        const VecX4 y = preEq.process (p);
        const float y0 = y.data()[0], y2 = y.data()[2];

        const float eL = earlyLeft.process (VecX4 (y0)).data()[0];
        const float eR = earlyRight.process (VecX4 (y2)).data()[0];
        const VecX4 a = inputDiffuser.process (VecX4 (eL, eL, eR, eR));

        const VecX4 lateInLeft ((1.0f - H) * y0 + H * a.data()[0]);
        const VecX4 lateInRight ((1.0f - H) * y2 + H * a.data()[2]);
        VecX4 accLeft (0.0f), accRight (0.0f);
        for (int j = 0; j < latePairs; ++j)
        {
            accLeft = accLeft + lateCombs[j].process (lateInLeft) * combWeight;
            accRight = accRight + lateCombs[5 + j].process (lateInRight) * combWeight;
        }
        accLeft = accLeft + modulatedLeft.process (lateInLeft) * combWeight;
        accRight = accRight + modulatedRight.process (lateInRight) * combWeight;

        const float sL = sumLanes (accLeft), sR = sumLanes (accRight);
        const VecX4 o = outputDiffuser.process (VecX4 (sL, sL, sR, sR));
        const float o0 = o.data()[0], o2 = o.data()[2];
        const VecX4 z = postEq.process (VecX4 (o0, o0, o2, o2));

        const float wetL = 1.1f * (G * z.data()[0] + 0.707f * (1.0f - G) * eL);
        const float wetR = 1.1f * (G * z.data()[2] + 0.707f * (1.0f - G) * eR);
        const float mono = 0.707f * (wetL + wetR) * (1.0f - D);
        const float outL = D * wetL + mono;
        const float outR = D * wetR + mono;

        left[i] = (1.0f - mix) * inLeft.data()[0] + mix * outL;
        right[i] = (1.0f - mix) * inRight.data()[0] + mix * outR;
    }
}
