#pragma once

#include <cstdint>

#include "dsp/VecX4.h"

// The four-lane form of RampedValue: four values gliding together over one shared count of
// steps (the EQ's four bands, a reverb filter's four lines). Unlike the scalar form, setting a
// target restarts the glide every time, even when it equals the old target, so a block-long
// ramp always ends on the block's last sample.
//
// Threads: owned and used by one thread (the audio thread once processing runs).
struct RampedValueX4
{
    VecX4 current, target, step;
    int32_t stepsLeft = 0;
    int32_t length = 256;

    RampedValueX4() = default;
    explicit RampedValueX4 (VecX4 start, int32_t rampLength = 256) noexcept
        : current (start), target (start), length (rampLength) {}

    // A length of 0 or less lands on t at once.
    void setTarget (VecX4 t, int32_t n) noexcept
    {
        length = n;
        target = t;
        if (n <= 0)
        {
            current = t;
            step = VecX4 (0.0f);
            stepsLeft = 0;
            return;
        }
        stepsLeft = n;
        step = (t - current) / VecX4 ((float) n);
    }

    void setTarget (VecX4 t) noexcept { setTarget (t, length); }

    // The last step lands exactly on the target: summed steps miss it by rounding, and a ramp
    // that never quite arrives would keep its owner redesigning filters for ever.
    VecX4 next() noexcept
    {
        if (stepsLeft > 0)
        {
            current = --stepsLeft > 0 ? current + step : target;
            return current;
        }
        return target;
    }

    void jump() noexcept
    {
        current = target;
        stepsLeft = 0;
    }

    void reset (VecX4 value) noexcept
    {
        current = target = value;
        step = VecX4 (0.0f);
        stepsLeft = 0;
    }

    bool isGliding() const noexcept { return stepsLeft > 0; }
};
