/*
 * Checks how stored effect-state floats are sanitised: NaN and infinities fall back to the
 * default, every result is clamped to the range, and a stream read past its end gives zero.
 */
#include <gtest/gtest.h>

#include <limits>

#include "dsp/EffectStateSanitiser.h"

TEST (EffectStateSanitiser, BrokenValuesBecomeTheDefaultAndAllAreClampedToTheRange)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    // denorm_min comes back unchanged, so tiny values are not flushed to zero.
    const struct { float in, expected; } cases[] = {
        { 0.3f, 0.3f }, { -1.0f, 0.0f }, { 7.0f, 1.0f }, { std::nanf (""), 0.25f }, { inf, 0.25f }, { -inf, 0.25f },
        { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sanitiseStateValue (c.in, 0.25f, 0.0f, 1.0f), c.expected) << c.in;
    // A default outside the range is clamped as well.
    EXPECT_EQ (sanitiseStateValue (std::nanf (""), 50.0f, -12.0f, 12.0f), 12.0f);
}

TEST (EffectStateSanitiser, ReadsLittleEndianFloatsAndZeroPastTheEnd)
{
    // 0.5f, then a NaN, then the stream ends.
    const unsigned char bytes[] = { 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0xc0, 0x7f };
    juce::MemoryInputStream in (bytes, sizeof (bytes), false);
    EXPECT_EQ (readStateFloat (in, 0.1f, 0.0f, 1.0f), 0.5f);
    EXPECT_EQ (readStateFloat (in, 0.1f, 0.0f, 1.0f), 0.1f);
    // The eight bytes are used up, so this read gives zero; zero lies inside -1 .. 1 and is kept
    // rather than replaced by the default.
    EXPECT_EQ (readStateFloat (in, 0.1f, -1.0f, 1.0f), 0.0f);
}
