#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "dsp/Biquad.h"
#include "dsp/RampedValueX4.h"

// Filters, delay lines and oscillators from which the reverb and the stereo spread are built.
//
// Lane layout: every block advances four independent lanes with one vector operation. Owners
// use the lanes either as four taps, lines or bands of one signal, or as a duplicated stereo
// pair (L, L, R, R) of which only some lanes are used downstream. A delay ring stores one
// 4-lane frame per sample; a "gather" at a 4-lane position p reads lane k of the frame at
// int (p[k]), so each lane may read a different age of the ring.
//
// Threads: each block belongs to one owner and is used by one thread at a time: resize and the
// design calls from prepare (message thread, processing suspended), everything else from the
// audio thread. Only resize and construction allocate.

namespace fourlane
{
// Lane k of frame int (position[k]). Positions must lie within the ring.
inline VecX4 gather (const VecX4* frames, VecX4 position) noexcept
{
    alignas (16) int32_t index[4];
    truncToInt (position).store (index);
    return { frames[(size_t) index[0]].data()[0], frames[(size_t) index[1]].data()[1],
             frames[(size_t) index[2]].data()[2], frames[(size_t) index[3]].data()[3] };
}

inline VecX4 wrapBelowZero (VecX4 position, VecX4 length) noexcept
{
    return position + (length & (position < VecX4 (0.0f)));
}

inline VecX4 wrapAtLength (VecX4 position, VecX4 length) noexcept
{
    return position - (length & (position >= length));
}
} // namespace fourlane

//==============================================================================
// A TDF-II biquad that carries its own design inputs: Linkwitz-Riley band splits and all-passes.
struct SplitFilterX4
{
    VecX4 sampleRate, q, frequency;
    VecX4 a1, a2, b0, b1, b2;
    VecX4 z1, z2;

    // Lanes 0 and 2 low-pass, lanes 1 and 3 high-pass, all second-order Butterworth at f. Two
    // sections designed alike in series make a fourth-order Linkwitz-Riley split whose low and
    // high lanes sum to an all-pass.
    void designCrossover (VecX4 f) noexcept;

    // Second-order all-pass in every lane: unit magnitude, -180 degrees at f.
    void designAllpass (VecX4 f) noexcept;

    VecX4 process (VecX4 x) noexcept { return biquadStep (b0, b1, b2, a1, a2, z1, z2, x); }

    void reset() noexcept { z1 = z2 = VecX4 (0.0f); }
};

//==============================================================================
// A ring of frames read at a per-lane fractional delay by linear interpolation. All reads of a
// sample happen before its input is written, so a delay of d >= 1 samples reads
// (1 - frac) * input (n - floor (d)) + frac * input (n - floor (d) - 1).
struct FractionalDelayX4
{
    std::unique_ptr<VecX4[]> buffer;
    int32_t length = 0;
    VecX4 lengthF;
    int32_t writeIndex = 0;
    VecX4 readPosition;
    VecX4 previous;   // the frame one older than readPosition
    VecX4 delay;      // samples, 0 .. length - 1
    VecX4 frac, oneMinusFrac;
    uint32_t ringGeneration = 0;   // counts clears (resizes clear too): frames read before one are stale

    FractionalDelayX4() = default;
    FractionalDelayX4 (FractionalDelayX4&&) noexcept = default;
    FractionalDelayX4& operator= (FractionalDelayX4&&) noexcept = default;

    // Sizes and clears the ring; a ring of unchanged length is only cleared. Must be called
    // before any processing. Message thread.
    void resize (int32_t frames);

    // Negative and NaN lanes become 0 and lanes past the ring become length - 1, so reads never
    // leave the ring whatever an owner passes.
    void setDelay (VecX4 d) noexcept;
    static VecX4 clampDelay (VecX4 d, VecX4 ringLength) noexcept
    {
        d = select (d > VecX4 (0.0f), d, VecX4 (0.0f));
        return max (min (d, ringLength - VecX4 (1.0f)), VecX4 (0.0f));
    }

    void clear() noexcept;

    VecX4 gatherAt (VecX4 position) const noexcept { return fourlane::gather (buffer.get(), position); }

    // The interpolated value right after setDelay.
    VecX4 tapRead() const noexcept { return oneMinusFrac * gatherAt (readPosition) + frac * previous; }

    // What setDelay makes of one tap's delay, kept until the delay or the ring changes, and the
    // frame the tap read last.
    struct TapSplit
    {
        VecX4 forDelay, forLength, clamped, whole, frac, oneMinusFrac;
        bool valid = false;
        bool carries = false;            // whole >= 1 in every lane
        VecX4 lastCurrent;
        bool lastCurrentValid = false;
        uint32_t generation = 0;

        bool holdsFor (VecX4 d, VecX4 length) const noexcept
        {
            return valid && std::memcmp (&forDelay, &d, sizeof (VecX4)) == 0 && std::memcmp (&forLength, &length, sizeof (VecX4)) == 0;
        }

        void update (VecX4 d, VecX4 length) noexcept
        {
            forDelay = d;
            forLength = length;
            clamped = clampDelay (d, length);
            whole = truncX4 (clamped);
            frac = clamped - whole;
            oneMinusFrac = VecX4 (1.0f) - frac;
            valid = true;
            carries = whole[0] >= 1.0f && whole[1] >= 1.0f && whole[2] >= 1.0f && whole[3] >= 1.0f;
            lastCurrentValid = false;
        }
    };

    // setDelay (d) then tapRead(), for a tap read once every sample: the split of d is redone only
    // when d or the ring changes, and the older frame is the one the tap read on the sample
    // before, unless the tap reads the frame each sample overwrites (a delay below 1).
    VecX4 readTap (TapSplit& split, VecX4 d) noexcept
    {
        if (! split.holdsFor (d, lengthF))
            split.update (d, lengthF);
        delay = split.clamped;
        frac = split.frac;
        oneMinusFrac = split.oneMinusFrac;
        readPosition = fourlane::wrapBelowZero (VecX4 ((float) writeIndex) - split.whole, lengthF);
        const bool carried = split.carries && split.lastCurrentValid && split.generation == ringGeneration;
        previous = carried ? split.lastCurrent : gatherAt (fourlane::wrapBelowZero (readPosition - VecX4 (1.0f), lengthF));
        const VecX4 current = gatherAt (readPosition);
        split.lastCurrent = current;
        split.lastCurrentValid = true;
        split.generation = ringGeneration;
        return oneMinusFrac * current + frac * previous;
    }

    VecX4 runningRead() noexcept
    {
        const VecX4 current = gatherAt (readPosition);
        const VecX4 v = oneMinusFrac * current + frac * previous;
        previous = current;
        return v;
    }

    void write (VecX4 x) noexcept
    {
        buffer[(size_t) writeIndex] = x;
        if (++writeIndex >= length)
            writeIndex = 0;
    }

    void advance() noexcept { readPosition = fourlane::wrapAtLength (readPosition + VecX4 (1.0f), lengthF); }
};

//==============================================================================
// Early reflections: up to 20 taps (five vectors of four), summed into one value.
struct MultiTapDelayX4 : FractionalDelayX4
{
    static constexpr int maxTapVectors = 5;
    VecX4 tapDelay[maxTapVectors];
    VecX4 tapGain[maxTapVectors];
    int32_t tapVectors = 0;
    VecX4 accumulator;

    // The sum of all taps, in all four lanes. A tap of delay 0 reads the ring's oldest frame,
    // so owners give such taps gain 0.
    VecX4 process (VecX4 x) noexcept
    {
        // Summed in a local, which stays in a register across the reads.
        VecX4 sum (0.0f);
        const int n = tapVectors < 0 ? 0 : (tapVectors > maxTapVectors ? maxTapVectors : tapVectors);
        for (int k = 0; k < n; ++k)
            sum = sum + tapGain[k] * readTap (splits[k], tapDelay[k]);
        accumulator = sum;
        // Taps left out this sample read nothing to carry.
        for (int k = n; k < maxTapVectors; ++k)
            splits[k].lastCurrentValid = false;
        write (x);
        return VecX4 (sumLanes (accumulator));
    }

private:
    TapSplit splits[maxTapVectors];
};

//==============================================================================
// Pre-delay that changes length by crossfading from the old tap to the new one over 4096
// samples instead of sweeping the read position (which would pitch the signal).
struct CrossfadeDelayX4 : FractionalDelayX4
{
    static constexpr int32_t fadeLength = 4096;
    VecX4 tapDelay[2];
    VecX4 tapWeight[2];
    int32_t activeTap = 0;
    int32_t fadeCountdown = 0;
    VecX4 fadeStep { 1.0f / (float) fadeLength };
    bool zeroDelay = false;
    VecX4 output;

    void initialise (VecX4 d) noexcept;
    void retarget (VecX4 d) noexcept;

    VecX4 process (VecX4 x) noexcept
    {
        const int other = 1 - activeTap;
        if (fadeCountdown > 0)
        {
            --fadeCountdown;
            const VecX4 w = VecX4 ((float) fadeCountdown) * fadeStep;
            tapWeight[other] = w;
            tapWeight[activeTap] = VecX4 (1.0f) - w;
        }
        else if (zeroDelay)
        {
            output = tapWeight[0] * x + tapWeight[1] * x;
            write (x);
            splits[0].lastCurrentValid = splits[1].lastCurrentValid = false;
            return output;
        }
        output = tapWeight[0] * readTap (splits[0], tapDelay[0]);
        output = output + tapWeight[1] * readTap (splits[1], tapDelay[1]);
        write (x);
        return output;
    }

private:
    TapSplit splits[2];
};

//==============================================================================
// Diffuser: the lattice all-pass y = -gain x + (1 - gain^2) d around the ring. Lanes whose delay
// is 0 pass their input through the lattice undelayed.
struct AllpassDelayX4 : FractionalDelayX4
{
    VecX4 gain;

    VecX4 process (VecX4 x) noexcept
    {
        const VecX4 read = runningRead();
        const VecX4 d = select (delay > VecX4 (0.0f), read, x);
        const VecX4 v = x + gain * d;
        write (v);
        advance();
        return d - gain * v;
    }
};

//==============================================================================
// Late-reverb comb: the ring feeds back through a one-pole low-pass (damping) and a loop gain h
// chosen so that the loop decays by 60 dB in the set decay time.
struct DampedCombX4 : FractionalDelayX4
{
    VecX4 feedbackGain;     // h
    VecX4 decayTime;        // seconds
    VecX4 state;            // s, the damping filter's memory
    VecX4 poleTerm;         // c = -p
    VecX4 passTerm { 1.0f }; // g = 1 - p
    VecX4 sampleRate;

    // The damping low-pass's -3 dB point. Uses the sample rate.
    void setDamping (VecX4 frequency) noexcept;

    // Loop gain for the current delay: h = 10^(-3 delay / (sampleRate T)). Call after setDelay.
    void setDecay (VecX4 seconds) noexcept;

    void clear() noexcept
    {
        FractionalDelayX4::clear();
        state = VecX4 (0.0f);
    }

    VecX4 process (VecX4 x) noexcept
    {
        const VecX4 d = runningRead();
        state = passTerm * d - poleTerm * state;
        write (feedbackGain * state + feedbackGain * x);
        advance();
        return state;
    }
};

//==============================================================================
// A sine oscillator in 0..1 read from a shared 65536-entry table with linear interpolation;
// each lane has its own phase and increment (table entries per sample, either sign).
struct SineLfoX4
{
    static constexpr int32_t tableSize = 65536;

    const float* table;     // shared and immutable
    VecX4 phase;
    VecX4 increment;
    VecX4 tableLength { (float) tableSize };
    VecX4 frac;

    // Builds the shared table on first use (message thread).
    SineLfoX4();

    VecX4 read() noexcept
    {
        const VecX4 v = lookUp (table, phase, frac);
        phase = wrap (phase + increment, tableLength);
        return v;
    }

    // The table's value at each lane's phase; frac becomes the phase's fraction.
    [[gnu::always_inline]] static VecX4 lookUp (const float* table, VecX4 phase, VecX4& frac) noexcept
    {
        using Int = VecX4::Int;
        // Masked indexes stay inside the table even for a phase an owner set out of range.
        const Int whole = truncToInt (phase);
        frac = phase - toFloat (whole);
        const Int i0 = whole & Int (tableSize - 1);
        const Int i1 = (whole + Int (1)) & Int (tableSize - 1);
        alignas (16) int32_t a[4], b[4];
        i0.store (a);
        i1.store (b);
        const VecX4 v0 (table[(size_t) a[0]], table[(size_t) a[1]], table[(size_t) a[2]], table[(size_t) a[3]]);
        const VecX4 v1 (table[(size_t) b[0]], table[(size_t) b[1]], table[(size_t) b[2]], table[(size_t) b[3]]);
        return (VecX4 (1.0f) - frac) * v0 + frac * v1;
    }

    // Wrapped by whole table lengths in either direction: a negative increment must not walk
    // the phase (and the reads) below the table. The last guard catches rounding up to the
    // length itself and a phase made NaN by a broken increment.
    [[gnu::always_inline]] static VecX4 wrap (VecX4 p, VecX4 tableLength) noexcept
    {
        p = p - tableLength * floorX4 (p * VecX4 (1.0f / (float) tableSize));
        p = fourlane::wrapAtLength (p, tableLength);
        return (p >= VecX4 (0.0f)) & (p < tableLength) & p;
    }
};

//==============================================================================
// A damped comb whose output is a second tap that the LFO pulls up to `depth` samples behind
// the comb's nominal delay; the feedback keeps running through the nominal delay, so the
// modulation never pitches the loop itself.
struct ModulatedCombX4 : DampedCombX4
{
    SineLfoX4 lfo;
    VecX4 depth;
    VecX4 depthScale { 1.0f };

    VecX4 process (VecX4 x) noexcept
    {
        const VecX4 d = runningRead();
        const VecX4 l = lfo.read();

        // Kept within one ring length either way so that the extra tap stays inside the ring.
        const VecX4 limit = lengthF - VecX4 (1.0f);
        const VecX4 m = max (min (depth * l * depthScale, limit), -limit);
        const VecX4 whole = truncX4 (m);
        const VecX4 r2 = fourlane::wrapAtLength (fourlane::wrapBelowZero (readPosition - whole, lengthF), lengthF);
        const VecX4 r1 = fourlane::wrapBelowZero (r2 - VecX4 (1.0f), lengthF);
        const VecX4 mf = m - whole;
        const VecX4 out = (VecX4 (1.0f) - mf) * gatherAt (r2) + mf * gatherAt (r1);

        state = passTerm * d - poleTerm * state;
        write (feedbackGain * state + x);
        advance();
        return out;
    }
};

//==============================================================================
// One biquad whose design follows a type and gliding frequency, Q and gain. Bypassing turns the
// slot into a peak whose gain glides to unity over 256 samples, so switching it never clicks.
struct FilterSlotX4
{
    enum Type : int32_t { highPass = 0, lowShelf = 1, peak = 2, highShelf = 3, lowPass = 4 };

    BiquadX4::Coefficients coeffs;
    VecX4 z1, z2;
    BiquadX4::Coefficients pending;
    VecX4 sampleRate { 44100.0f };
    RampedValueX4 frequency { VecX4 (1000.0f) };
    RampedValueX4 q { VecX4 (0.1f) };
    RampedValueX4 gain { VecX4 (1.0f) };  // linear
    RampedValueX4 bypassGain { VecX4 (1.0f) };
    int32_t type = peak;
    int32_t lastType = lowPass;
    bool bypassed = false;

    FilterSlotX4() noexcept { design(); }

    void setType (int32_t t) noexcept
    {
        type = t;
        design();
    }

    void setBypassed (bool on) noexcept;

    // Clears the state and puts every ramp on its target.
    void reset() noexcept;

    void design() noexcept;

    VecX4 process (VecX4 x) noexcept
    {
        if (type != lastType || readRampsAreGliding())
        {
            lastType = type;
            design();
        }
        return biquadStep (coeffs.b0, coeffs.b1, coeffs.b2, coeffs.a1, coeffs.a2, z1, z2, x);
    }

private:
    // Only the ramps the current design reads count: a glide that the design ignores would
    // never advance, and the slot would redesign every sample for ever.
    bool readRampsAreGliding() const noexcept
    {
        if (bypassed)
            return frequency.isGliding() || q.isGliding() || bypassGain.isGliding();
        switch (type)
        {
            case highPass:
            case lowPass:   return frequency.isGliding();
            case lowShelf:
            case peak:
            case highShelf: return frequency.isGliding() || q.isGliding() || gain.isGliding();
            default:        return false;
        }
    }
};
