#include "dsp/voice/EnvelopeLevels.h"
#include "processor/VQEnvelopes.h"
#include "support/VoiceLaneChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using tindrel::test::sameBits;

namespace
{
// Ramp values a decay passes, and those a corrupt record could bring: below 0, -0, NaN, huge.
// 21 of them: two whole eights and a tail the 8-lane forms leave to the scalar ones.
std::vector<float> rampValues()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return { 1.0f, 0.75f, 0.5f, 1.0e-20f, 0.0f, -0.0f, -0.25f, nan, 19.999f, 20.0f, 20.001f, 5000.0f,
             19999.9f, 20000.0f, 20000.1f, 1.0e30f, -1.0e30f, nan, 0.125f, -0.0f, 3.0f };
}
}

// The 8-lane forms give the scalar forms' bits, and those are the envelopes' own levels: a
// linear gain decay's scaled by the voice's gain, a filter decay's limited to 20 .. 20000 Hz.
TEST (EnvelopeLevels, WideFormsGiveTheEnvelopesOwnLevels)
{
    if (! tindrel::test::hasAvx2())
        GTEST_SKIP() << "no AVX2";
    const auto ramps = rampValues();
    const int n = (int) ramps.size();
    VQGainEnvelope gain;
    gain.prepare (0.0f, 0.0f, 0.1f, 1.0f, 1.0f, 48000.0f);
    ASSERT_EQ (gain.decayCurve, 1.0f);

    for (const float scale : { 1.0f, 0.3f, 0.0f })
    {
        std::vector<float> wide ((size_t) n), narrow ((size_t) n);
        voice_lanes::gainLevelsAvx2 (wide.data(), ramps.data(), n, scale);
        voice_lanes::gainLevelsBaseline (narrow.data(), ramps.data(), n, scale);
        for (size_t j = 0; j < ramps.size(); ++j)
        {
            EXPECT_TRUE (sameBits (wide[j], narrow[j])) << "gain " << j << ", scale " << scale;
            EXPECT_TRUE (sameBits (narrow[j], scale * gain.decayLevel (ramps[j]))) << "gain " << j << ", scale " << scale;
        }
    }

    std::vector<float> wide ((size_t) n), narrow ((size_t) n);
    voice_lanes::cutoffLevelsAvx2 (wide.data(), ramps.data(), n);
    voice_lanes::cutoffLevelsBaseline (narrow.data(), ramps.data(), n);
    for (size_t j = 0; j < ramps.size(); ++j)
    {
        EXPECT_TRUE (sameBits (wide[j], narrow[j])) << "cutoff " << j;
        EXPECT_TRUE (sameBits (narrow[j], envelope_detail::limitCutoff (ramps[j]))) << "cutoff " << j;
    }
}

// The first gain at or below 0 in any lane of either eight, in the tail, or nowhere; -0 counts,
// NaN does not.
TEST (EnvelopeLevels, FirstSilentGainIsFoundInEveryLaneAndTheTail)
{
    if (! tindrel::test::hasAvx2())
        GTEST_SKIP() << "no AVX2";
    constexpr int n = 21;
    for (int silentAt = -1; silentAt < n; ++silentAt)
        for (const float silence : { 0.0f, -0.0f, -1.0f })
        {
            std::vector<float> gains ((size_t) n);
            for (int j = 0; j < n; ++j)
                gains[(size_t) j] = j % 5 == 4 ? std::numeric_limits<float>::quiet_NaN() : 0.01f * (float) (j + 1);
            if (silentAt >= 0)
                gains[(size_t) silentAt] = silence;
            const int expected = silentAt >= 0 ? silentAt : -1;
            EXPECT_EQ (voice_lanes::firstSilentBaseline (gains.data(), n), expected) << silentAt;
            EXPECT_EQ (voice_lanes::firstSilentAvx2 (gains.data(), n), expected) << silentAt;
        }
}
