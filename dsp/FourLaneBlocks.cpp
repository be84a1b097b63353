/*
 * Holds the out-of-line parts of the four-lane blocks: filter designs, ring sizing and clearing,
 * crossfade tap setup, comb damping and decay, the shared sine table and the filter slot's design
 * and bypass logic. resize and clear reset the write index and bump ringGeneration, and setDelay
 * then recomputes the read position and older frame against that write index.
 */
#include "dsp/FourLaneBlocks.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

//==============================================================================
void SplitFilterX4::designCrossover (VecX4 f) noexcept
{
    q = VecX4 (0.70710677f);
    frequency = f;
    VecX4 s, c;
    sinCosX4 (f * VecX4 (3.1415927f) / sampleRate, s, c);
    const VecX4 t = s / c;

    // Lanes 1 and 3 get an all-ones mask: g is tan (pi f / fs) there and its reciprocal in the low
    // lanes, and flip XORs the sign bit into their b1 and a1. Example f = fs / 4: g = 1, r = 1 /
    // (sqrt 2 + 2) ≈ 0.293, b1 = ±0.586, a1 = 0, a2 ≈ 0.172.
    const VecX4 highLanes = asFloat (VecX4::Int (0, -1, 0, -1));
    const VecX4 g = select (highLanes, t, VecX4 (1.0f) / t);
    const VecX4 g2 = g * g;
    const VecX4 r = VecX4 (1.0f) / (g / q + VecX4 (1.0f) + g2);
    const VecX4 flip = highLanes & VecX4 (-0.0f);
    b0 = b2 = r;
    b1 = (VecX4 (2.0f) * r) ^ flip;
    a1 = (VecX4 (2.0f) * r * (VecX4 (1.0f) - g2)) ^ flip;
    a2 = (VecX4 (1.0f) - g / q + g2) * r;
}

void SplitFilterX4::designAllpass (VecX4 f) noexcept
{
    q = VecX4 (0.70710677f);
    frequency = f;
    const VecX4 k = VecX4 (1.0f) / tanX4 (f * VecX4 (3.1415927f) / sampleRate);
    const VecX4 k2 = k * k;
    const VecX4 m = VecX4 (1.0f) / (k / q + VecX4 (1.0f) + k2);
    // The numerator mirrors the denominator (b0 = a2, b1 = a1, b2 = 1), which is what keeps the
    // magnitude at 1.
    a2 = b0 = (VecX4 (1.0f) - k / q + k2) * m;
    a1 = b1 = VecX4 (2.0f) * (VecX4 (1.0f) - k2) * m;
    b2 = VecX4 (1.0f);
}

//==============================================================================
void FractionalDelayX4::resize (int32_t frames)
{
    // A ring keeps at least one frame; the old ring is freed before the new one is allocated, and
    // the delay is pulled inside the new length.
    if (frames < 1)
        frames = 1;
    if (buffer == nullptr || length != frames)
    {
        buffer.reset();
        length = frames;
        lengthF = VecX4 ((float) frames);
        buffer.reset (new VecX4[(size_t) frames]);
        delay = min (delay, lengthF - VecX4 (1.0f));
    }
    clear();
}

void FractionalDelayX4::setDelay (VecX4 d) noexcept
{
    d = clampDelay (d, lengthF);
    delay = d;
    const VecX4 whole = truncX4 (d);
    // Example: writeIndex 5, d 2.25: whole 2, readPosition 3, previous the frame at 2, frac 0.25,
    // so tapRead gives 0.75 * frame 3 + 0.25 * frame 2.
    readPosition = fourlane::wrapBelowZero (VecX4 ((float) writeIndex) - whole, lengthF);
    if (buffer != nullptr)
        previous = gatherAt (fourlane::wrapBelowZero (readPosition - VecX4 (1.0f), lengthF));
    frac = d - whole;
    oneMinusFrac = VecX4 (1.0f) - frac;
}

void FractionalDelayX4::clear() noexcept
{
    // Zero bits are four 0.0f lanes; one memset where rings run to megabytes.
    static_assert (std::is_trivially_copyable_v<VecX4>);
    if (buffer != nullptr)
        std::memset (static_cast<void*> (buffer.get()), 0, (size_t) length * sizeof (VecX4));
    readPosition = VecX4 (0.0f);
    writeIndex = 0;
    // The new generation makes every TapSplit's carried frame stale, and setDelay re-anchors the
    // read position at write index 0.
    ++ringGeneration;
    setDelay (delay);
}

//==============================================================================
void CrossfadeDelayX4::initialise (VecX4 d) noexcept
{
    zeroDelay = sumLanes (VecX4 (1.0f) & (d == VecX4 (0.0f))) == 4.0f;
    tapDelay[activeTap] = d;
    tapWeight[activeTap] = VecX4 (1.0f);
    tapDelay[1 - activeTap] = d;
    tapWeight[1 - activeTap] = VecX4 (0.0f);
}

void CrossfadeDelayX4::retarget (VecX4 d) noexcept
{
    zeroDelay = sumLanes (VecX4 (1.0f) & (d == VecX4 (0.0f))) == 4.0f;
    // The taps swap roles: the new delay enters at weight 0 and process fades it in over
    // fadeLength samples while the other tap fades out.
    activeTap = 1 - activeTap;
    tapDelay[activeTap] = d;
    tapWeight[activeTap] = VecX4 (0.0f);
    fadeCountdown = fadeLength;
}

//==============================================================================
void DampedCombX4::setDamping (VecX4 f) noexcept
{
    const VecX4 wholeRate = truncX4 (sampleRate);
    const VecX4 b = VecX4 (2.0f) - cosX4 (VecX4 (2.0f * 3.1415927f) * f / wholeRate);
    // Example f = fs / 4: cos = 0, b = 2, poleTerm = sqrt 3 - 2 ≈ -0.268, passTerm ≈ 0.732.
    poleTerm = sqrtX4 (b * b - VecX4 (1.0f)) - b;
    passTerm = poleTerm + VecX4 (1.0f);
}

void DampedCombX4::setDecay (VecX4 seconds) noexcept
{
    decayTime = seconds;
    // Example: delay 4410 at 44100 Hz (0.1 s) and 2 s: x = -0.15 ln 10, h ≈ 0.708, about -3 dB per
    // trip and -60 dB after twenty.
    const VecX4 x = (delay / sampleRate) * VecX4 (-3000.0f) / (seconds * VecX4 (1000.0f)) * logX4 (VecX4 (10.0f));
    feedbackGain = expX4 (x);
}

//==============================================================================
namespace
{
const float* sharedSineTable()
{
    // A function-local static: the table is built once, on the first call, and shared by every
    // oscillator.
    static const std::vector<float> table = []
    {
        std::vector<float> t ((size_t) SineLfoX4::tableSize);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = 0.5f + 0.5f * std::sin ((float) i * 1.5258789e-05f * 6.2831855f);
        return t;
    }();
    return table.data();
}
} // namespace

SineLfoX4::SineLfoX4() : table (sharedSineTable()) {}

//==============================================================================
void FilterSlotX4::design() noexcept
{
    if (bypassed)
    {
        const VecX4 g = bypassGain.next(), qq = q.next(), f = frequency.next();
        // While bypassed the peak goes straight into coeffs; pending keeps the last typed design.
        coeffs = BiquadX4::designPeak (sampleRate, f, qq, g);
        return;
    }

    switch (type)
    {
        case highPass:  pending = BiquadX4::designButterworthHighPass (sampleRate, frequency.next()); break;
        case lowShelf:  { const VecX4 f = frequency.next(), qq = q.next(), g = gain.next(); pending = BiquadX4::designLowShelf (sampleRate, f, qq, g); break; }
        case peak:      { const VecX4 f = frequency.next(), qq = q.next(), g = gain.next(); pending = BiquadX4::designPeak (sampleRate, f, qq, g); break; }
        case highShelf: { const VecX4 f = frequency.next(), qq = q.next(), g = gain.next(); pending = BiquadX4::designHighShelf (sampleRate, f, qq, g); break; }
        case lowPass:   pending = BiquadX4::designButterworthLowPass (sampleRate, frequency.next()); break;
        // An unknown type leaves pending as it was, so coeffs keeps the previous typed design.
        default:        break;
    }
    coeffs = pending;
}

void FilterSlotX4::setBypassed (bool on) noexcept
{
    bypassed = on;
    if (on)
    {
        bypassGain.current = gain.target;
        bypassGain.target = VecX4 (1.0f);
        // The glide starts from the gain the slot is heading to; example target 2: step (1 - 2) /
        // 256 ≈ -0.0039 per sample.
        bypassGain.step = (VecX4 (1.0f) - gain.target) / VecX4 (256.0f);
        bypassGain.stepsLeft = 256;
        bypassGain.length = 256;
    }
    else
    {
        bypassGain.reset (VecX4 (1.0f));
        bypassGain.length = 256;
        // The coefficients still hold the bypass peak: make the next sample design the type again.
        lastType = -1;
    }
}

void FilterSlotX4::reset() noexcept
{
    z1 = z2 = VecX4 (0.0f);
    frequency.jump();
    q.jump();
    gain.jump();
    bypassGain.jump();
}
