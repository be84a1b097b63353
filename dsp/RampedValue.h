#pragma once

#include <cstdint>

// A value that glides linearly to a new target. The mixer's gains and pans, the processor's
// per-slot pitch and the effects' parameters all glide through it, so that a parameter change
// never steps the signal.
//
// RampedValueOf<double> serves values whose steps a float could not resolve (the bitcrusher's
// quantisation steps reach 2^23).
//
// Threads: owned and used by one thread (the audio thread once processing runs).
template <typename T>
struct RampedValueOf
{
    T current = 0;
    T target = 0;
    T step = 0;
    int32_t stepsLeft = 0;
    int32_t length = 256;

    RampedValueOf() = default;
    explicit RampedValueOf (T start, int32_t rampLength = 256) noexcept
        : current (start), target (start), length (rampLength) {}

    // Restarts the glide only when t differs from the target. A length of 0 lands on t at once,
    // even in the middle of a glide towards the same target.
    void setTarget (T t, int32_t n) noexcept
    {
        length = n;
        if (n <= 0)
        {
            current = target = t;
            stepsLeft = 0;
            return;
        }
        if (t != target)
        {
            target = t;
            stepsLeft = n;
            step = (t - current) / (T) n;
        }
    }

    // Glide over the ramp's own length.
    void setTarget (T t) noexcept { setTarget (t, length); }

    T next() noexcept
    {
        if (stepsLeft > 0)
        {
            current += step;
            --stepsLeft;
            return current;
        }
        return target;
    }

    // Moves on by n samples exactly as n calls of next() would, for a block whose samples are
    // not needed (a silent or muted channel) without losing the ramp's timing.
    void skip (int32_t n) noexcept
    {
        const auto k = n < stepsLeft ? n : stepsLeft;
        for (int32_t i = 0; i < k; ++i)
            current += step;
        if (k > 0)
            stepsLeft -= k;
    }

    // Puts the value on its target at once.
    void jump() noexcept
    {
        current = target;
        stepsLeft = 0;
    }

    void reset (T value) noexcept
    {
        current = target = value;
        step = 0;
        stepsLeft = 0;
    }

    bool isGliding() const noexcept { return stepsLeft > 0; }
};

using RampedValue = RampedValueOf<float>;
