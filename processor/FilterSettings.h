#pragma once

#include <cstdint>

// The low-pass filter of one voice start. Handed from the note start to the voice by value.
struct FilterSettings
{
    int32_t on = 0;          // greater than 0: the voice runs its filter
    float cutoffHz = 1000.0f;
    float q = 0.707f;
};
