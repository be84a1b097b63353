#include "dsp/voice/MixPass.h"
#include "support/VoiceLaneChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using tindrel::test::sameBits;

namespace
{
// A decoded run with every entry its own value, sixteen entries of room beyond it as the voice
// keeps, and frames stepped through it: steps under one frame keep eight samples within one
// window of eight entries, steps under two within sixteen, longer ones need gathers; the last
// step pattern mixes all three in one stretch.
struct MixFixture
{
    static constexpr int count = 61;   // seven whole eights and a tail
    std::vector<float> d0, d1, fracs, gains, left, right;
    std::vector<int> frames;

    explicit MixFixture (double step)
    {
        for (int e = 0; e < 512 + 17; ++e)
        {
            d0.push_back (std::sin (0.37f * (float) e) * 0.9f);
            d1.push_back (std::cos (0.23f * (float) e) * 0.7f - 0.1f);
        }
        double position = 0.4;
        for (int m = 0; m < count; ++m)
        {
            const int i = (int) position;
            frames.push_back (i + 1);
            fracs.push_back ((float) (position - i));
            gains.push_back (1.0f - 0.013f * (float) m);
            left.push_back (0.01f * (float) m - 0.2f);
            right.push_back (-0.02f * (float) m + 0.1f);
            position += step > 0.0 ? step : (m % 8 < 3 ? 0.3 : (m % 8 < 6 ? 1.7 : 5.2));
        }
    }
};

template <int numChannels, bool toMono, bool swap, bool accumulate>
void expectWideMixMatches (double step)
{
    SCOPED_TRACE ("step " + std::to_string (step) + ", " + std::to_string (numChannels) + " channels" + (toMono ? ", mono" : "")
                  + (swap ? ", swapped" : "") + (accumulate ? ", added" : ", written"));
    MixFixture wide (step), narrow (step);
    const float gain = 0.83f;
    const auto mix = [gain] (MixFixture& f, bool wideLanes) {
        const int m = wideLanes ? voice_lanes::mixPlainAvx2<numChannels, toMono, swap, accumulate> (
                                      f.left.data(), f.right.data(), MixFixture::count, f.frames.data(), f.fracs.data(),
                                      f.gains.data(), gain, f.d0.data(), f.d1.data())
                                : 0;
        EXPECT_EQ (m, wideLanes ? MixFixture::count / 8 * 8 : 0);
        voice_lanes::mixPlainBaseline<numChannels, toMono, swap, accumulate> (
            f.left.data(), f.right.data(), m, MixFixture::count, f.frames.data(), f.fracs.data(), f.gains.data(), gain,
            f.d0.data(), f.d1.data());
    };
    mix (wide, true);
    mix (narrow, false);
    for (size_t m = 0; m < (size_t) MixFixture::count; ++m)
        EXPECT_TRUE (sameBits (wide.left[m], narrow.left[m]) && sameBits (wide.right[m], narrow.right[m])) << "sample " << m;
}
}

// Every form the voice instantiates, at every reach.
TEST (MixPass, EightLanesMixAsTheScalarFormToTheBit)
{
    if (! tindrel::test::hasAvx2())
        GTEST_SKIP() << "no AVX2";
    for (const double step : { 0.3, 0.999, 1.7, 5.2, 0.0 })
    {
        expectWideMixMatches<1, false, false, true> (step);
        expectWideMixMatches<2, false, false, true> (step);
        expectWideMixMatches<2, true, false, true> (step);
        expectWideMixMatches<2, false, true, true> (step);
        expectWideMixMatches<2, true, true, true> (step);
        expectWideMixMatches<1, false, false, false> (step);
        expectWideMixMatches<2, false, false, false> (step);
    }
}

namespace
{
// Frames that follow one another with fraction 0, over a run in which every third entry is +0
// (a quantised zero), so that some samples' older frame is +0 beside a negative newer one.
template <int numChannels, bool toMono, bool swap, bool accumulate, bool oneGain>
void expectUnitStepsMixAsTheInterpolation()
{
    SCOPED_TRACE (std::to_string (numChannels) + " channels" + (toMono ? ", mono" : "") + (swap ? ", swapped" : "")
                  + (accumulate ? ", added" : ", written") + (oneGain ? ", one gain" : ""));
    constexpr int firstEntry = 9;
    MixFixture reference (1.0), wide (1.0), narrow (1.0);
    for (auto* f : { &reference, &wide, &narrow })
    {
        for (size_t e = 0; e < f->d0.size(); e += 3)
            f->d0[e] = f->d1[e] = 0.0f;
        for (int m = 0; m < MixFixture::count; ++m)
        {
            f->frames[(size_t) m] = firstEntry + m;
            f->fracs[(size_t) m] = 0.0f;
            if (oneGain)
                f->gains[(size_t) m] = f->gains[0];
        }
    }
    const float gain = 0.83f;
    voice_lanes::mixPlainBaseline<numChannels, toMono, swap, accumulate> (
        reference.left.data(), reference.right.data(), 0, MixFixture::count, reference.frames.data(), reference.fracs.data(),
        reference.gains.data(), gain, reference.d0.data(), reference.d1.data());
    const auto mix = [gain] (MixFixture& f, bool wideLanes) {
        const float* older0 = f.d0.data() + firstEntry - 1;
        const float* older1 = f.d1.data() + firstEntry - 1;
        const int m = wideLanes ? voice_lanes::mixUnitStepsAvx2<numChannels, toMono, swap, accumulate, oneGain> (
                                      f.left.data(), f.right.data(), MixFixture::count, older0, older1, f.gains.data(), gain)
                                : 0;
        EXPECT_EQ (m, wideLanes ? MixFixture::count / 8 * 8 : 0);
        voice_lanes::mixUnitStepsBaseline<numChannels, toMono, swap, accumulate, oneGain> (
            f.left.data(), f.right.data(), m, MixFixture::count, older0, older1, f.gains.data(), gain);
    };
    mix (narrow, false);
    if (tindrel::test::hasAvx2())
        mix (wide, true);
    for (size_t m = 0; m < (size_t) MixFixture::count; ++m)
    {
        EXPECT_TRUE (sameBits (narrow.left[m], reference.left[m]) && sameBits (narrow.right[m], reference.right[m])) << "sample " << m;
        if (tindrel::test::hasAvx2())
            EXPECT_TRUE (sameBits (wide.left[m], reference.left[m]) && sameBits (wide.right[m], reference.right[m])) << "sample " << m;
    }
}
}

// A whole frame per step from a whole frame needs no interpolation: both forms give what the
// interpolating pass gives at fraction 0, to the bit, in every form the voice instantiates.
TEST (MixPass, UnitStepsMixAsTheInterpolationToTheBit)
{
    expectUnitStepsMixAsTheInterpolation<1, false, false, true, false>();
    expectUnitStepsMixAsTheInterpolation<2, false, false, true, false>();
    expectUnitStepsMixAsTheInterpolation<2, true, false, true, false>();
    expectUnitStepsMixAsTheInterpolation<2, false, true, true, false>();
    expectUnitStepsMixAsTheInterpolation<2, true, true, true, false>();
    expectUnitStepsMixAsTheInterpolation<1, false, false, false, false>();
    expectUnitStepsMixAsTheInterpolation<2, false, false, false, false>();
    expectUnitStepsMixAsTheInterpolation<2, false, false, true, true>();
    expectUnitStepsMixAsTheInterpolation<1, false, false, true, true>();
}
