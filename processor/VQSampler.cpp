#include "processor/VQSampler.h"
#include "processor/SampleRecord.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>
#include <cmath>
#include <limits>

namespace
{
// The low-pass design, K = 1 / tan (pi f / fs) in double, for one cutoff here, for four side by
// side below and for eight with the filter lanes. Every form takes the same steps in the same
// order, so they agree to the bit: the filter lanes design several voices' filters at once for
// every sample whose cutoff moves, and must give what a voice designing its own gives.
//
// The tangent comes from the Cephes library's rational approximation on [-pi/4, pi/4], a / b
// (within a few units in the last place of std::tan): x is reduced by a multiple of pi/4 in three
// parts; below pi/4, K = b / a, beyond it K is minus the tangent of x - pi/2, -a / b. With
// K = n / d, every coefficient is a ratio over d * d + n * d / q + n * n, so one division serves
// them all; the results differ from dividing twice only by rounding in double.
namespace lowpass
{
constexpr double p0 = -1.30936939181383777646e4, p1 = 1.15351664838587416140e6, p2 = -1.79565251976484877988e7;
constexpr double q0 = 1.36812963470692954678e4, q1 = -1.32089234440210967447e6, q2 = 2.50083801823357915839e7,
                 q3 = -5.38695755929454629881e7;
constexpr double quarterPi1 = 7.853981554508209228515625e-1, quarterPi2 = 7.94662735614792836714e-9,
                 quarterPi3 = 3.06161699786838294307e-17;
constexpr double fourOverPi = 1.27323954473516268615;
constexpr double pi = 3.14159265358979323846;

struct Coefficients
{
    float b0, b1, b2, a1, a2;
};

// Cutoff f in Hz, limited to 1 .. 0.49 fs; q at least 0.01.
inline Coefficients design (double f, double fs, double q) noexcept
{
    f = std::min (std::max (f, 1.0), fs * 0.49);
    const double x = f * (pi / fs);
    double y = std::floor (x * fourOverPi);
    const bool odd = y * 0.5 != std::floor (y * 0.5);
    if (odd)
        y += 1.0;
    const double z = ((x - y * quarterPi1) - y * quarterPi2) - y * quarterPi3;
    const double zz = z * z;
    const double numerator = (p0 * zz + p1) * zz + p2;
    const double denominator = (((zz + q0) * zz + q1) * zz + q2) * zz + q3;
    // tan z = a / denominator
    const double a = z * denominator + z * (zz * numerator);
    const double n = odd ? -a : denominator;
    const double d = odd ? denominator : a;
    const double dd = d * d, nn = n * n, nq = (n * d) * (1.0 / q);
    const double r = 1.0 / ((dd + nq) + nn);
    const double norm = dd * r;
    return { (float) norm, (float) (2.0 * norm), (float) norm, (float) ((2.0 * (dd - nn)) * r),
             (float) (((dd - nq) + nn) * r) };
}

__attribute__ ((target ("avx2"), always_inline)) inline __m256d mulAdd (__m256d a, __m256d b, double c) noexcept
{
    return _mm256_add_pd (_mm256_mul_pd (a, b), _mm256_set1_pd (c));
}

// What design gives for four cutoffs, each with its own rate and quality: b0 (also b2, and
// half of b1), a1 and a2. scale is pi / fs, highest fs * 0.49 and inverseQ 1 / q, per lane.
struct FourDesigns
{
    __m128 b0, a1, a2;
};

__attribute__ ((target ("avx2"), always_inline)) inline FourDesigns designFour (__m128 cutoffs, __m256d scale, __m256d highest,
                                                                                __m256d inverseQ) noexcept
{
    const __m256d one = _mm256_set1_pd (1.0), two = _mm256_set1_pd (2.0), half = _mm256_set1_pd (0.5);
    const __m256d f = _mm256_min_pd (_mm256_max_pd (_mm256_cvtps_pd (cutoffs), one), highest);
    const __m256d x = _mm256_mul_pd (f, scale);
    __m256d y = _mm256_floor_pd (_mm256_mul_pd (x, _mm256_set1_pd (fourOverPi)));
    const __m256d halfY = _mm256_mul_pd (y, half);
    const __m256d odd = _mm256_cmp_pd (halfY, _mm256_floor_pd (halfY), _CMP_NEQ_UQ);
    y = _mm256_blendv_pd (y, _mm256_add_pd (y, one), odd);
    const __m256d z = _mm256_sub_pd (_mm256_sub_pd (_mm256_sub_pd (x, _mm256_mul_pd (y, _mm256_set1_pd (quarterPi1))),
                                                    _mm256_mul_pd (y, _mm256_set1_pd (quarterPi2))),
                                     _mm256_mul_pd (y, _mm256_set1_pd (quarterPi3)));
    const __m256d zz = _mm256_mul_pd (z, z);
    const __m256d numerator = mulAdd (mulAdd (_mm256_set1_pd (p0), zz, p1), zz, p2);
    const __m256d denominator = mulAdd (mulAdd (mulAdd (_mm256_add_pd (zz, _mm256_set1_pd (q0)), zz, q1), zz, q2), zz, q3);
    const __m256d a = _mm256_add_pd (_mm256_mul_pd (z, denominator), _mm256_mul_pd (z, _mm256_mul_pd (zz, numerator)));
    const __m256d n = _mm256_blendv_pd (denominator, _mm256_xor_pd (a, _mm256_set1_pd (-0.0)), odd);
    const __m256d d = _mm256_blendv_pd (a, denominator, odd);
    const __m256d dd = _mm256_mul_pd (d, d), nn = _mm256_mul_pd (n, n);
    const __m256d nq = _mm256_mul_pd (_mm256_mul_pd (n, d), inverseQ);
    const __m256d r = _mm256_div_pd (one, _mm256_add_pd (_mm256_add_pd (dd, nq), nn));
    return { _mm256_cvtpd_ps (_mm256_mul_pd (dd, r)),
             _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_mul_pd (two, _mm256_sub_pd (dd, nn)), r)),
             _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_add_pd (_mm256_sub_pd (dd, nq), nn), r)) };
}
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

namespace
{
// Beyond int's range the conversion to a frame would be undefined; such positions lie past the
// play range and are cut off after.
constexpr float largestFrame = 2147483520.0f;

// What the stepping loop's positions pos + m * step give for m = 0 .. count - 1, computed as it
// computes them: entry frame - base + 1 of the decoded run, the fraction beyond the frame and the
// gain. Returns how many positions come before the first whose frame lies above `highest` or
// whose float lies at or beyond playEnd. May write up to count rounded up to four entries.
struct SteadyRun
{
    double pos, step;
    int count, base, highest;
    float playEnd, gain;
};

int steadyPositionsBaseline (const SteadyRun& r, int* frames, float* fracs, float* gains) noexcept
{
    for (int m = 0; m < r.count; ++m)
    {
        const double p = r.pos + (double) m * r.step;
        const float pf = (float) p;
        const int i = (int) std::min (pf, largestFrame);
        if (i > r.highest || ! (pf < r.playEnd))
            return m;
        frames[m] = i - r.base + 1;
        fracs[m] = (float) (p - (double) i);
        gains[m] = r.gain;
    }
    return r.count;
}

__attribute__ ((target ("avx2"))) int steadyPositionsAvx2 (const SteadyRun& r, int* frames, float* fracs, float* gains) noexcept
{
    const __m256d start = _mm256_set1_pd (r.pos), stride = _mm256_set1_pd (r.step), four = _mm256_set1_pd (4.0);
    const __m128 largest = _mm_set1_ps (largestFrame), playEnd = _mm_set1_ps (r.playEnd), gain = _mm_set1_ps (r.gain);
    const __m128i aboveHighest = _mm_set1_epi32 (r.highest + 1), entryOffset = _mm_set1_epi32 (1 - r.base);
    __m256d m = _mm256_set_pd (3.0, 2.0, 1.0, 0.0);
    for (int j = 0; j < r.count; j += 4)
    {
        // m * step is exact here, so the product and the sum round as the scalar form's do.
        const __m256d p = _mm256_add_pd (start, _mm256_mul_pd (m, stride));
        const __m128 pf = _mm256_cvtpd_ps (p);
        const __m128i i = _mm_cvttps_epi32 (_mm_min_ps (pf, largest));
        _mm_storeu_si128 ((__m128i*) (frames + j), _mm_add_epi32 (i, entryOffset));
        _mm_storeu_ps (fracs + j, _mm256_cvtpd_ps (_mm256_sub_pd (p, _mm256_cvtepi32_pd (i))));
        _mm_storeu_ps (gains + j, gain);
        const __m128 inside = _mm_and_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (aboveHighest, i)), _mm_cmplt_ps (pf, playEnd));
        const int mask = _mm_movemask_ps (inside);
        if (mask != 0xf)
            return std::min (r.count, j + __builtin_ctz ((unsigned) ~mask));
        m = _mm256_add_pd (m, four);
    }
    return r.count;
}

// The stepping loop's checks for positions[first .. last - 1], four samples at a time: the
// frames and fractions of the samples before the first group in which one stops, needs frames
// or ends, whose samples are left to the loop. heard, the newer frame heard last, moves on with
// the samples taken; returns the first sample not taken.
struct PositionChecks
{
    int base, decodedCount, endsAtFrame;
    float playEnd;
};

__attribute__ ((target ("avx2"))) int takePositionsAvx2 (const double* positions, const float* gains, int first, int last,
                                                         const PositionChecks& c, int& heard, int* frames,
                                                         float* fracs) noexcept
{
    const __m128 playEnd = _mm_set1_ps (c.playEnd), zero = _mm_setzero_ps();
    const __m128i entryOffset = _mm_set1_epi32 (1 - c.base), count = _mm_set1_epi32 (c.decodedCount),
                  endsAt = _mm_set1_epi32 (c.endsAtFrame), one = _mm_set1_epi32 (1);
    __m128i before = _mm_set1_epi32 (heard);
    int j = first;
    for (; j + 4 <= last; j += 4)
    {
        const __m256d p = _mm256_loadu_pd (positions + j);
        const __m128 pf = _mm256_cvtpd_ps (p);
        const __m128 inRange = _mm_and_ps (_mm_cmplt_ps (pf, playEnd), _mm_cmpge_ps (pf, zero));
        // Lanes outside the range convert 0 instead, which nothing uses.
        const __m128i i = _mm_cvttps_epi32 (_mm_and_ps (pf, inRange));
        const __m128i previous = _mm_alignr_epi8 (i, before, 12);
        const __m128i k = _mm_add_epi32 (i, entryOffset);
        const __m128i refused = _mm_or_si128 (_mm_or_si128 (_mm_cmpgt_epi32 (previous, i), _mm_cmpgt_epi32 (one, k)),
                                              _mm_or_si128 (_mm_cmpgt_epi32 (k, count),
                                                            _mm_xor_si128 (_mm_cmpgt_epi32 (endsAt, i), _mm_set1_epi32 (-1))));
        const __m128 taken = _mm_andnot_ps (_mm_or_ps (_mm_castsi128_ps (refused), _mm_cmple_ps (_mm_loadu_ps (gains + j), zero)),
                                            inRange);
        if (_mm_movemask_ps (taken) != 0xf)
            break;
        _mm_storeu_si128 ((__m128i*) (frames + j), k);
        _mm_storeu_ps (fracs + j, _mm256_cvtpd_ps (_mm256_sub_pd (p, _mm256_cvtepi32_pd (i))));
        before = i;
    }
    if (j > first)
        heard = _mm_extract_epi32 (before, 3);
    return j;
}

// The mixing pass without filter, eight samples at a time. Their frames lie close together, so
// both frames of each interpolation usually come from windows of the run by permutation: one
// eight-entry window for each when the eight frames span at most eight entries, two when they
// span at most sixteen (steps up to about two frames); otherwise they are gathered. Every lane
// computes exactly what the scalar loop computes for its sample.
enum class Reach { eight, sixteen, far };

template <Reach reach>
__attribute__ ((target ("avx2"), always_inline)) inline __m256 interpolateAvx2 (const float* d, __m256i k, __m256i offsets,
                                                                               __m256 upper, int first, __m256 f,
                                                                               __m256 g, __m256 voiceGain) noexcept
{
    __m256 older, newer;
    if (reach == Reach::eight)
    {
        older = _mm256_permutevar8x32_ps (_mm256_loadu_ps (d + first - 1), offsets);
        newer = _mm256_permutevar8x32_ps (_mm256_loadu_ps (d + first), offsets);
    }
    else if (reach == Reach::sixteen)
    {
        // The permutation looks at the low three bits of each offset only.
        older = _mm256_blendv_ps (_mm256_permutevar8x32_ps (_mm256_loadu_ps (d + first - 1), offsets),
                                  _mm256_permutevar8x32_ps (_mm256_loadu_ps (d + first + 7), offsets), upper);
        newer = _mm256_blendv_ps (_mm256_permutevar8x32_ps (_mm256_loadu_ps (d + first), offsets),
                                  _mm256_permutevar8x32_ps (_mm256_loadu_ps (d + first + 8), offsets), upper);
    }
    else
    {
        older = _mm256_i32gather_ps (d - 1, k, 4);
        newer = _mm256_i32gather_ps (d, k, 4);
    }
    const __m256 sum = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (_mm256_set1_ps (1.0f), f), older),
                                      _mm256_mul_ps (f, newer));
    return _mm256_mul_ps (_mm256_mul_ps (sum, g), voiceGain);
}

template <int numChannels, bool toMono, bool swap, bool accumulate, Reach reach>
__attribute__ ((target ("avx2"), always_inline)) inline void mixEightAvx2 (float* left, float* right, __m256i k, int first,
                                                                          __m256 f, __m256 g, __m256 voiceGain,
                                                                          const float* d0, const float* d1) noexcept
{
    const __m256i offsets = _mm256_sub_epi32 (k, _mm256_set1_epi32 (first));
    const __m256 upper = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (offsets, _mm256_set1_epi32 (7)));
    __m256 l = interpolateAvx2<reach> (d0, k, offsets, upper, first, f, g, voiceGain);
    __m256 r = l;
    if (numChannels > 1)
    {
        r = interpolateAvx2<reach> (d1, k, offsets, upper, first, f, g, voiceGain);
        if (toMono)
            l = r = _mm256_mul_ps (_mm256_add_ps (l, r), _mm256_set1_ps (0.5f));
        if (swap)
            std::swap (l, r);
    }
    if (accumulate)
    {
        _mm256_storeu_ps (left, _mm256_add_ps (_mm256_loadu_ps (left), l));
        _mm256_storeu_ps (right, _mm256_add_ps (_mm256_loadu_ps (right), r));
    }
    else
    {
        _mm256_storeu_ps (left, l);
        if (numChannels > 1)
            _mm256_storeu_ps (right, r);
    }
}

// accumulate: add into left and right; otherwise write there (the right only when stereo).
template <int numChannels, bool toMono, bool swap, bool accumulate = true>
__attribute__ ((target ("avx2"))) int mixPlainAvx2 (float* left, float* right, int count, const int* frames,
                                                    const float* fracs, const float* gains, float gain,
                                                    const float* d0, const float* d1) noexcept
{
    const __m256 voiceGain = _mm256_set1_ps (gain);
    int m = 0;
    for (; m + 8 <= count; m += 8)
    {
        const int first = frames[m];
        const int span = frames[m + 7] - first;
        const __m256i k = _mm256_loadu_si256 ((const __m256i*) (frames + m));
        const __m256 f = _mm256_loadu_ps (fracs + m), g = _mm256_loadu_ps (gains + m);
        if (span < 8)
            mixEightAvx2<numChannels, toMono, swap, accumulate, Reach::eight> (left + m, right + m, k, first, f, g, voiceGain, d0, d1);
        else if (span < 16)
            mixEightAvx2<numChannels, toMono, swap, accumulate, Reach::sixteen> (left + m, right + m, k, first, f, g, voiceGain, d0, d1);
        else
            mixEightAvx2<numChannels, toMono, swap, accumulate, Reach::far> (left + m, right + m, k, first, f, g, voiceGain, d0, d1);
    }
    return m;
}

const bool processorHasAvx2 = __builtin_cpu_supports ("avx2");
bool samplerUsesAvx2 = processorHasAvx2;
// Only the filter designs use the 16-lane instructions: eight voices' designs side by side.
const bool processorHasAvx512 = __builtin_cpu_supports ("avx512f");
bool samplerUsesAvx512 = processorHasAvx512;

// 2^e as a double, for e well inside the normal range.
inline double powerOfTwo (int e) noexcept
{
    const auto bits = (uint64_t) (e + 1023) << 52;
    double d;
    std::memcpy (&d, &bits, sizeof d);
    return d;
}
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
        int m = samplerUsesAvx2 ? mixPlainAvx2<numChannels, false, false, false> (left, right, count, s.frames, s.fracs,
                                                                                   s.gains, gain, d0, d1)
                                : 0;
        for (; m < count; ++m)
        {
            const int k = s.frames[m];
            const float f = s.fracs[m], g = s.gains[m];
            left[m] = ((1.0f - f) * d0[k - 1] + f * d0[k]) * g * gain;
            if (numChannels > 1)
                right[m] = ((1.0f - f) * d1[k - 1] + f * d1[k]) * g * gain;
        }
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
        if (! withEnvelopesAndFilter && samplerUsesAvx2)
            m = mixPlainAvx2<numChannels, decltype (mixToMono)::value, decltype (swap)::value> (
                left, right, count, s.frames, s.fracs, s.gains, gain, d0, d1);
        for (; m < count; ++m)
        {
            const int k = s.frames[m];
            const float f = s.fracs[m], g = s.gains[m];
            float l = ((1.0f - f) * d0[k - 1] + f * d0[k]) * g * gain;
            float r = numChannels > 1 ? ((1.0f - f) * d1[k - 1] + f * d1[k]) * g * gain : 0.0f;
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
__attribute__ ((target ("avx2"))) void gainLevelsAvx2 (float* out, const float* ramps, int n, float scale) noexcept
{
    // A linear decay: max (0, r) is std::max (r, 0), r itself where it is NaN or -0.
    const __m256 zero = _mm256_setzero_ps(), s = _mm256_set1_ps (scale);
    int j = 0;
    for (; j + 8 <= n; j += 8)
        _mm256_storeu_ps (out + j, _mm256_mul_ps (s, _mm256_max_ps (zero, _mm256_loadu_ps (ramps + j))));
    for (; j < n; ++j)
        out[j] = scale * std::max (ramps[j], 0.0f);
}

__attribute__ ((target ("avx2"))) void cutoffLevelsAvx2 (float* out, const float* ramps, int n) noexcept
{
    // limitCutoff: below 20 and NaN give 20.
    const __m256 lowest = _mm256_set1_ps (20.0f), highest = _mm256_set1_ps (20000.0f);
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const __m256 r = _mm256_loadu_ps (ramps + j);
        _mm256_storeu_ps (out + j, _mm256_blendv_ps (lowest, _mm256_min_ps (r, highest), _mm256_cmp_ps (r, lowest, _CMP_GE_OQ)));
    }
    for (; j < n; ++j)
        out[j] = envelope_detail::limitCutoff (ramps[j]);
}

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

// The first of n gains that ends the voice (0 or below), or -1.
__attribute__ ((target ("avx2"))) int firstSilentAvx2 (const float* gains, int n) noexcept
{
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const int silent = _mm256_movemask_ps (_mm256_cmp_ps (_mm256_loadu_ps (gains + j), _mm256_setzero_ps(), _CMP_LE_OQ));
        if (silent != 0)
            return j + __builtin_ctz ((unsigned) silent);
    }
    for (; j < n; ++j)
        if (gains[j] <= 0.0f)
            return j;
    return -1;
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
// What the stepping loop makes of a position: a sample it takes, with frame i, the newer of the
// two it interpolates; a sample renderOne must take (outside the play range, negative, going
// backwards); or a frame beyond the decoded run.
enum class Position { taken, stops, needsFrames };

inline Position checkPosition (double at, float playEnd, int heard, int base, int decodedCount, int& i) noexcept
{
    const float positionF = (float) at;
    if (! (positionF < playEnd && positionF >= 0.0f))
        return Position::stops;
    i = (int) positionF;
    const int k = i - base + 1;
    if (i < heard || k < 1)
        return Position::stops;
    return k > decodedCount ? Position::needsFrames : Position::taken;
}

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

namespace
{
// Rows r[0..7] of an 8 x 8 block become its columns.
__attribute__ ((target ("avx2"))) inline void transpose8 (__m256 r[8]) noexcept
{
    __m256 t[8], u[8];
#pragma GCC unroll 8
    for (int k = 0; k < 4; ++k)
    {
        t[2 * k] = _mm256_unpacklo_ps (r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm256_unpackhi_ps (r[2 * k], r[2 * k + 1]);
    }
#pragma GCC unroll 8
    for (int k = 0; k < 2; ++k)
    {
        u[4 * k] = _mm256_shuffle_ps (t[4 * k], t[4 * k + 2], _MM_SHUFFLE (1, 0, 1, 0));
        u[4 * k + 1] = _mm256_shuffle_ps (t[4 * k], t[4 * k + 2], _MM_SHUFFLE (3, 2, 3, 2));
        u[4 * k + 2] = _mm256_shuffle_ps (t[4 * k + 1], t[4 * k + 3], _MM_SHUFFLE (1, 0, 1, 0));
        u[4 * k + 3] = _mm256_shuffle_ps (t[4 * k + 1], t[4 * k + 3], _MM_SHUFFLE (3, 2, 3, 2));
    }
#pragma GCC unroll 8
    for (int k = 0; k < 4; ++k)
    {
        r[k] = _mm256_permute2f128_ps (u[k], u[k + 4], 0x20);
        r[k + 4] = _mm256_permute2f128_ps (u[k], u[k + 4], 0x31);
    }
}

// Up to eight voices' chains side by side, lane k for the group's voice k: each decay ramp's
// value and step, the pitch decay's span and end level, the voice's rate, its slot's pitch and
// its position. Lanes whose chain does not move carry values nobody reads.
struct ChainLanes
{
    alignas (32) float gain[8], gainStep[8], pitch[8], pitchStep[8], cutoff[8], cutoffStep[8];
    alignas (32) float endSpan[8], endLevel[8], rate[8], slotPitch[8];
    alignas (32) double position[8];
};

// Eight samples of eight lanes, rows[t] sample t: lane k's eight go to out[k] + at.
__attribute__ ((target ("avx2"), always_inline)) inline void storeColumns (__m256 rows[8], float* const out[8], size_t at) noexcept
{
    transpose8 (rows);
    for (size_t k = 0; k < 8; ++k)
        _mm256_storeu_ps (out[k] + at, rows[k]);
}

// Four samples of four lanes, rows[t] sample t: lane k's four go to out[k] + at.
__attribute__ ((target ("avx2"), always_inline)) inline void storeColumns (const __m256d rows[4], double* const out[4],
                                                                           size_t at) noexcept
{
    const __m256d a = _mm256_unpacklo_pd (rows[0], rows[1]), b = _mm256_unpackhi_pd (rows[0], rows[1]),
                  c = _mm256_unpacklo_pd (rows[2], rows[3]), d = _mm256_unpackhi_pd (rows[2], rows[3]);
    _mm256_storeu_pd (out[0] + at, _mm256_permute2f128_pd (a, c, 0x20));
    _mm256_storeu_pd (out[1] + at, _mm256_permute2f128_pd (b, d, 0x20));
    _mm256_storeu_pd (out[2] + at, _mm256_permute2f128_pd (a, c, 0x31));
    _mm256_storeu_pd (out[3] + at, _mm256_permute2f128_pd (b, d, 0x31));
}

// Every lane's chains over `length` samples (rounded up to whole eights, and the position one
// further), each lane exactly as its voice steps them: the ramps in float, the pitch level as
// VQPitchEnvelope::decayLevel gives it for a linear decay, and the position in double. Lane k's
// ramps go to ramps[k] + j (gain), + capacity (pitch) and + 2 * capacity (cutoff), its positions
// to positions[k] + j. Without a pitch that moves in any lane, neither the pitch nor the
// positions.
template <bool pitchMoves>
__attribute__ ((target ("avx2"))) void stepChainLanes (const ChainLanes& l, int length, double* const positions[8],
                                                        float* const ramps[8], size_t capacity) noexcept
{
    __m256 g = _mm256_load_ps (l.gain), p = _mm256_load_ps (l.pitch), c = _mm256_load_ps (l.cutoff);
    const __m256 gainStep = _mm256_load_ps (l.gainStep), pitchStep = _mm256_load_ps (l.pitchStep),
                 cutoffStep = _mm256_load_ps (l.cutoffStep), endSpan = _mm256_load_ps (l.endSpan),
                 endLevel = _mm256_load_ps (l.endLevel), rate = _mm256_load_ps (l.rate),
                 slotPitch = _mm256_load_ps (l.slotPitch), zero = _mm256_setzero_ps();
    __m256d low = _mm256_load_pd (l.position), high = _mm256_load_pd (l.position + 4);
    for (int j = 0; j < length; j += 8)
    {
        __m256 gains[8], pitches[8], cutoffs[8];
        __m256d lows[8], highs[8];
        for (int t = 0; t < 8; ++t)
        {
            g = _mm256_add_ps (g, gainStep);
            c = _mm256_add_ps (c, cutoffStep);
            gains[t] = g;
            cutoffs[t] = c;
            if (! pitchMoves)
                continue;
            lows[t] = low;
            highs[t] = high;
            p = _mm256_add_ps (p, pitchStep);
            pitches[t] = p;
            // max (0, p) is std::max (p, 0): p itself where it is NaN or -0.
            const __m256 level = _mm256_add_ps (_mm256_mul_ps (_mm256_max_ps (zero, p), endSpan), endLevel);
            const __m256 step = _mm256_mul_ps (_mm256_mul_ps (level, rate), slotPitch);
            low = _mm256_add_pd (low, _mm256_cvtps_pd (_mm256_castps256_ps128 (step)));
            high = _mm256_add_pd (high, _mm256_cvtps_pd (_mm256_extractf128_ps (step, 1)));
        }
        storeColumns (gains, ramps, (size_t) j);
        storeColumns (cutoffs, ramps, 2 * capacity + (size_t) j);
        if (! pitchMoves)
            continue;
        for (size_t h = 0; h < 2; ++h)
        {
            storeColumns (lows + 4 * h, positions, (size_t) j + 4 * h);
            storeColumns (highs + 4 * h, positions + 4, (size_t) j + 4 * h);
        }
        storeColumns (pitches, ramps, capacity + (size_t) j);
    }
    if (! pitchMoves)
        return;
    alignas (32) double last[8];
    _mm256_store_pd (last, low);
    _mm256_store_pd (last + 4, high);
    const int end = (length + 7) / 8 * 8;
    for (size_t k = 0; k < 8; ++k)
        positions[k][end] = last[k];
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

namespace
{
// Up to 32 filters side by side, in vectors of eight: lane 2j + c is channel c of voice j.
// Lanes outside their voice's put-off samples (and the right lane of a mono voice) keep their
// state and their output. Each lane computes exactly what SamplerVoice::Biquad::process
// computes. Each filter waits on its own last sample, so the more vectors step together, the
// less of that wait each costs.
constexpr int maxFilterLanes = 32;
constexpr int maxFilterVoices = maxFilterLanes / 2;

struct FilterLanes
{
    alignas (32) float b0[maxFilterLanes], b1[maxFilterLanes], b2[maxFilterLanes], a1[maxFilterLanes],
        a2[maxFilterLanes], z1[maxFilterLanes], z2[maxFilterLanes];
    alignas (32) int from[maxFilterLanes], to[maxFilterLanes];
    float* out[maxFilterLanes];
    // Per voice: where the cutoff moves, every sample's cutoff over the whole range the lanes
    // run, and the design's pi / fs, fs * 0.49 and 1 / q.
    const float* cutoffs[maxFilterVoices];
    alignas (32) double scale[maxFilterVoices], highest[maxFilterVoices], inverseQ[maxFilterVoices];
    bool moves[maxFilterLanes / 8] = {};
    // Two vectors that both move have their designs made eight voices at a time.
    bool eight = false;
};

namespace lowpass
{
// GCC 12 wrongly warns that its own headers use undefined vectors in these intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__ ((target ("avx512f"), always_inline)) inline __m512d mulAdd8 (__m512d a, __m512d b, __m512d c) noexcept
{
    return _mm512_add_pd (_mm512_mul_pd (a, b), c);
}

// designFour for the eight voices of two vectors and eight samples from sample i: out[t][v] is
// sample i + t of vector v's voices. Every step is designFour's, on eight lanes.
__attribute__ ((target ("avx512f"), noinline)) void designEight (const FilterLanes& f, size_t firstVoice, int i,
                                                                 FourDesigns out[8][2]) noexcept
{
    __m256 rows[8];
    for (size_t r = 0; r < 8; ++r)
        rows[r] = _mm256_loadu_ps (f.cutoffs[firstVoice + r] + i);
    transpose8 (rows);
    const __m512d scale = _mm512_loadu_pd (f.scale + firstVoice), highest = _mm512_loadu_pd (f.highest + firstVoice),
                  inverseQ = _mm512_loadu_pd (f.inverseQ + firstVoice);
    const __m512d one = _mm512_set1_pd (1.0), two = _mm512_set1_pd (2.0), half = _mm512_set1_pd (0.5);
    for (int t = 0; t < 8; ++t)
    {
        const __m512d f8 = _mm512_min_pd (_mm512_max_pd (_mm512_cvtps_pd (rows[t]), one), highest);
        const __m512d x = _mm512_mul_pd (f8, scale);
        __m512d y = _mm512_roundscale_pd (_mm512_mul_pd (x, _mm512_set1_pd (fourOverPi)), _MM_FROUND_TO_NEG_INF);
        const __m512d halfY = _mm512_mul_pd (y, half);
        const __mmask8 odd = _mm512_cmp_pd_mask (halfY, _mm512_roundscale_pd (halfY, _MM_FROUND_TO_NEG_INF), _CMP_NEQ_UQ);
        y = _mm512_mask_blend_pd (odd, y, _mm512_add_pd (y, one));
        const __m512d z = _mm512_sub_pd (_mm512_sub_pd (_mm512_sub_pd (x, _mm512_mul_pd (y, _mm512_set1_pd (quarterPi1))),
                                                        _mm512_mul_pd (y, _mm512_set1_pd (quarterPi2))),
                                         _mm512_mul_pd (y, _mm512_set1_pd (quarterPi3)));
        const __m512d zz = _mm512_mul_pd (z, z);
        const __m512d numerator = mulAdd8 (mulAdd8 (_mm512_set1_pd (p0), zz, _mm512_set1_pd (p1)), zz, _mm512_set1_pd (p2));
        const __m512d denominator = mulAdd8 (mulAdd8 (mulAdd8 (_mm512_add_pd (zz, _mm512_set1_pd (q0)), zz, _mm512_set1_pd (q1)),
                                                      zz, _mm512_set1_pd (q2)),
                                             zz, _mm512_set1_pd (q3));
        const __m512d a = _mm512_add_pd (_mm512_mul_pd (z, denominator), _mm512_mul_pd (z, _mm512_mul_pd (zz, numerator)));
        const __m512d minusA = _mm512_castsi512_pd (_mm512_xor_si512 (_mm512_castpd_si512 (a), _mm512_set1_epi64 (INT64_MIN)));
        const __m512d n = _mm512_mask_blend_pd (odd, denominator, minusA);
        const __m512d d = _mm512_mask_blend_pd (odd, a, denominator);
        const __m512d dd = _mm512_mul_pd (d, d), nn = _mm512_mul_pd (n, n);
        const __m512d nq = _mm512_mul_pd (_mm512_mul_pd (n, d), inverseQ);
        const __m512d r = _mm512_div_pd (one, _mm512_add_pd (_mm512_add_pd (dd, nq), nn));
        const __m256 b0 = _mm512_cvtpd_ps (_mm512_mul_pd (dd, r));
        const __m256 a1 = _mm512_cvtpd_ps (_mm512_mul_pd (_mm512_mul_pd (two, _mm512_sub_pd (dd, nn)), r));
        const __m256 a2 = _mm512_cvtpd_ps (_mm512_mul_pd (_mm512_add_pd (_mm512_sub_pd (dd, nq), nn), r));
        out[t][0] = { _mm256_castps256_ps128 (b0), _mm256_castps256_ps128 (a1), _mm256_castps256_ps128 (a2) };
        out[t][1] = { _mm256_extractf128_ps (b0, 1), _mm256_extractf128_ps (a1, 1), _mm256_extractf128_ps (a2, 1) };
    }
}
#pragma GCC diagnostic pop
}

// The lanes' coefficients, state and put-off ranges, in vectors.
template <int vectors>
struct FilterVectors
{
    static constexpr auto n = (size_t) vectors;
    __m256 b0[n], b1[n], b2[n], a1[n], a2[n], z1[n], z2[n];
    __m256i from[n], to[n];

    // One sample i of every lane: x in, the output back in x. Unless every lane is inside its
    // range, lanes outside it keep their state and their input.
    template <bool allActive>
    __attribute__ ((target ("avx2"))) void step (__m256* x, int i) noexcept
    {
        // The magnitude's bits order as the magnitudes do, NaN above all: compared as integers,
        // the flush to 0 of what is no louder than 1e-8 waits less on the compare.
        const __m256i magnitude = _mm256_set1_epi32 (0x7fffffff);
        const __m256i threshold = _mm256_castps_si256 (_mm256_set1_ps (1e-8f));
        const __m256i at = _mm256_set1_epi32 (i);
#pragma GCC unroll 4
        for (size_t h = 0; h < n; ++h)
        {
            __m256 v = _mm256_add_ps (_mm256_mul_ps (b0[h], x[h]), z1[h]);
            const __m256i loud = _mm256_cmpgt_epi32 (_mm256_and_si256 (_mm256_castps_si256 (v), magnitude), threshold);
            v = _mm256_and_ps (_mm256_castsi256_ps (loud), v);
            const __m256 nextZ1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (b1[h], x[h]), _mm256_mul_ps (a1[h], v)), z2[h]);
            const __m256 nextZ2 = _mm256_sub_ps (_mm256_mul_ps (b2[h], x[h]), _mm256_mul_ps (a2[h], v));
            if (allActive)
            {
                z1[h] = nextZ1;
                z2[h] = nextZ2;
                x[h] = v;
            }
            else
            {
                const __m256 active = _mm256_castsi256_ps (_mm256_andnot_si256 (_mm256_cmpgt_epi32 (from[h], at),
                                                                                _mm256_cmpgt_epi32 (to[h], at)));
                z1[h] = _mm256_blendv_ps (z1[h], nextZ1, active);
                z2[h] = _mm256_blendv_ps (z2[h], nextZ2, active);
                x[h] = _mm256_blendv_ps (x[h], v, active);
            }
        }
    }

    // Four voices' designs into vector h: each voice's coefficients go to both its lanes.
    __attribute__ ((target ("avx2"))) void take (size_t h, const lowpass::FourDesigns& c) noexcept
    {
        const __m256i pairs = _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3);
        b0[h] = _mm256_permutevar8x32_ps (_mm256_castps128_ps256 (c.b0), pairs);
        b1[h] = _mm256_add_ps (b0[h], b0[h]);
        b2[h] = b0[h];
        a1[h] = _mm256_permutevar8x32_ps (_mm256_castps128_ps256 (c.a1), pairs);
        a2[h] = _mm256_permutevar8x32_ps (_mm256_castps128_ps256 (c.a2), pairs);
    }

    // Whether every lane is inside its range for samples i .. i + 7.
    __attribute__ ((target ("avx2"))) bool allActive (int i) const noexcept
    {
        const __m256i first = _mm256_set1_epi32 (i), end = _mm256_set1_epi32 (i + 8);
        __m256i outside = _mm256_setzero_si256();
        for (size_t h = 0; h < n; ++h)
            outside = _mm256_or_si256 (outside, _mm256_or_si256 (_mm256_cmpgt_epi32 (from[h], first),
                                                                 _mm256_cmpgt_epi32 (end, to[h])));
        return _mm256_testz_si256 (outside, outside) != 0;
    }
};

// designs: some vector has a moving cutoff.
template <int vectors, bool designs>
__attribute__ ((target ("avx2"))) void runFilterLanes (FilterLanes& f, int lo, int hi) noexcept
{
    constexpr auto n = (size_t) vectors;
    FilterVectors<vectors> filters;
    auto& [b0, b1, b2, a1, a2, z1, z2, from, to] = filters;
    __m256d scale[n], highest[n], inverseQ[n];
#pragma GCC unroll 8
    for (size_t h = 0; h < n; ++h)
    {
        z1[h] = _mm256_load_ps (f.z1 + 8 * h);
        z2[h] = _mm256_load_ps (f.z2 + 8 * h);
        from[h] = _mm256_load_si256 ((const __m256i*) (f.from + 8 * h));
        to[h] = _mm256_load_si256 ((const __m256i*) (f.to + 8 * h));
        b0[h] = _mm256_load_ps (f.b0 + 8 * h);
        b1[h] = _mm256_load_ps (f.b1 + 8 * h);
        b2[h] = _mm256_load_ps (f.b2 + 8 * h);
        a1[h] = _mm256_load_ps (f.a1 + 8 * h);
        a2[h] = _mm256_load_ps (f.a2 + 8 * h);
        if (designs && f.moves[h])
        {
            scale[h] = _mm256_load_pd (f.scale + 4 * h);
            highest[h] = _mm256_load_pd (f.highest + 4 * h);
            inverseQ[h] = _mm256_load_pd (f.inverseQ + 4 * h);
        }
    }

    for (int i = lo; i < hi;)
    {
        if (i + 8 <= hi)
        {
            // Eight samples of every lane at once: each lane's eight load as one row, and the
            // rows turn into one vector per sample. Where a cutoff moves, the eight samples'
            // designs come first, so that none waits on the filters.
            __m256 x[8][n];
            lowpass::FourDesigns designed[8][n];
#pragma GCC unroll 8
            for (size_t h = 0; h < n; ++h)
            {
                __m256 rows[8];
#pragma GCC unroll 8
                for (int r = 0; r < 8; ++r)
                    rows[r] = _mm256_loadu_ps (f.out[8 * h + (size_t) r] + i);
                transpose8 (rows);
#pragma GCC unroll 8
                for (int t = 0; t < 8; ++t)
                    x[t][h] = rows[t];
                if (designs && f.moves[h] && f.eight && (h ^ 1) < n)
                {
                    if (h % 2 == 0)
                    {
                        lowpass::FourDesigns pair[8][2];
                        lowpass::designEight (f, 4 * h, i, pair);
                        for (int t = 0; t < 8; ++t)
                        {
                            designed[t][h] = pair[t][0];
                            designed[t][h + 1] = pair[t][1];
                        }
                    }
                }
                else if (designs && f.moves[h])
                {
#pragma GCC unroll 8
                    for (int r = 0; r < 4; ++r)
                        rows[r] = rows[r + 4] = _mm256_loadu_ps (f.cutoffs[4 * h + (size_t) r] + i);
                    transpose8 (rows);
                    for (int t = 0; t < 8; ++t)
                        designed[t][h] = lowpass::designFour (_mm256_castps256_ps128 (rows[t]), scale[h], highest[h], inverseQ[h]);
                }
            }
            const bool allActive = filters.allActive (i);
            for (int t = 0; t < 8; ++t)
            {
#pragma GCC unroll 8
                for (size_t h = 0; h < n; ++h)
                    if (designs && f.moves[h])
                        filters.take (h, designed[t][h]);
                if (allActive)
                    filters.template step<true> (x[t], i + t);
                else
                    filters.template step<false> (x[t], i + t);
            }
#pragma GCC unroll 8
            for (size_t h = 0; h < n; ++h)
            {
                __m256 rows[8];
#pragma GCC unroll 8
                for (int t = 0; t < 8; ++t)
                    rows[t] = x[t][h];
                transpose8 (rows);
#pragma GCC unroll 8
                for (int r = 0; r < 8; ++r)
                    _mm256_storeu_ps (f.out[8 * h + (size_t) r] + i, rows[r]);
            }
            i += 8;
            continue;
        }

        alignas (32) float y[8 * n];
        __m256 x[n];
#pragma GCC unroll 8
        for (size_t h = 0; h < n; ++h)
        {
            float* const* out = f.out + 8 * h;
            x[h] = _mm256_set_ps (out[7][i], out[6][i], out[5][i], out[4][i], out[3][i], out[2][i], out[1][i], out[0][i]);
            if (designs && f.moves[h])
            {
                const float* const* c = f.cutoffs + 4 * h;
                filters.take (h, lowpass::designFour (_mm_setr_ps (c[0][i], c[1][i], c[2][i], c[3][i]), scale[h], highest[h], inverseQ[h]));
            }
        }
        filters.template step<false> (x, i);
#pragma GCC unroll 8
        for (size_t h = 0; h < n; ++h)
            _mm256_store_ps (y + 8 * h, x[h]);
        for (size_t lane = 0; lane < 8 * n; ++lane)
            f.out[lane][i] = y[lane];
        ++i;
    }
#pragma GCC unroll 8
    for (size_t h = 0; h < n; ++h)
    {
        _mm256_store_ps (f.z1 + 8 * h, z1[h]);
        _mm256_store_ps (f.z2 + 8 * h, z2[h]);
    }
}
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
