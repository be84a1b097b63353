#include <gtest/gtest.h>
#include "processor/VQEnvelopes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// At a rate of 1 Hz, envelope times in seconds are sample counts.
constexpr float oneSamplePerSecond = 1.0f;

struct EnvelopeCase
{
    const char* name;
    std::function<std::unique_ptr<VQSamplerEnvelope>()> make;
    std::vector<float> expected;
};

std::unique_ptr<VQSamplerEnvelope> gain (float a, float h, float d, float ac = 1.0f, float dc = 1.0f)
{
    auto e = std::make_unique<VQGainEnvelope>();
    e->prepare (a, h, d, ac, dc, oneSamplePerSecond);
    return e;
}

std::unique_ptr<VQSamplerEnvelope> pitch (float a, float h, float d, float start, float end)
{
    auto e = std::make_unique<VQPitchEnvelope>();
    e->prepare (a, h, d, 1.0f, 1.0f, start, end, oneSamplePerSecond);
    return e;
}

std::unique_ptr<VQSamplerEnvelope> filter (float a, float h, float d, float start, float peak, float end)
{
    auto e = std::make_unique<VQFilterEnvelope>();
    e->prepare (a, h, d, start, peak, end, oneSamplePerSecond);
    return e;
}
}

TEST (Envelopes, ValueSequences)
{
    const std::vector<EnvelopeCase> cases {
        { "gain attack, hold, decay", [] { return gain (4, 2, 4); },
          { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f } },
        // Zero-length stages: full gain at once, one hold sample, silence at the first decay sample.
        { "gain all stages 0", [] { return gain (0, 0, 0); }, { 1.0f, 1.0f, 0.0f, 0.0f } },
        { "gain decay curve 2", [] { return gain (0, 1, 2, 1.0f, 2.0f); }, { 1.0f, 1.0f, 0.25f, 0.0f } },
        { "pitch rises from start, falls to end", [] { return pitch (4, 1, 2, 0.5f, 0.75f); },
          { 0.625f, 0.75f, 0.875f, 1.0f, 1.0f, 0.875f, 0.75f, 0.75f } },
        { "pitch attack 0", [] { return pitch (0, 1, 0, 0.5f, 2.0f); }, { 1.0f, 1.0f, 2.0f, 2.0f } },
        // The attack yields one more value than its length: the ramp's target.
        { "filter linear in Hz", [] { return filter (3, 1, 3, 100, 1000, 100); },
          { 400, 700, 1000, 1000, 1000, 700, 400, 100, 100 } },
        { "filter clamps to 20 kHz", [] { return filter (0, 1, 1, 100, 30000, 10); },
          { 20000, 20000, 20, 20 } },
        { "filter equal levels stay", [] { return filter (2, 1, 2, 500, 500, 500); },
          { 500, 500, 500, 500, 500, 500 } },
    };

    for (const auto& c : cases)
    {
        auto env = c.make();
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR (env->nextValue(), c.expected[i], 1e-5f) << c.name << ", sample " << i;
    }
}

TEST (Envelopes, GainAttackCurveShapesTheRise)
{
    VQGainEnvelope e;
    e.prepare (100.0f, 1.0f, 1.0f, 2.0f, 1.0f, oneSamplePerSecond);
    float v = 0.0f;
    for (int i = 0; i < 10; ++i)
        v = e.nextValue();
    EXPECT_NEAR (v, 0.01f, 1e-4f);
}

TEST (Envelopes, StageTimesAreReportedInSeconds)
{
    VQGainEnvelope g;
    VQPitchEnvelope p;
    VQFilterEnvelope f;
    for (VQSamplerEnvelope* e : { (VQSamplerEnvelope*) &g, (VQSamplerEnvelope*) &p, (VQSamplerEnvelope*) &f })
    {
        float a = -1, h = -1, d = -1;
        e->getStages (a, h, d);
        EXPECT_EQ (a, 0.0f);
        EXPECT_EQ (h, 0.0f);
        EXPECT_EQ (d, 0.0f);
    }

    g.prepare (0.01f, 2.0f, 1.5f, 1.0f, 1.0f, 48000.0f);
    float a, h, d;
    g.getStages (a, h, d);
    EXPECT_EQ (a, 0.01f);
    EXPECT_EQ (h, 2.0f);
    EXPECT_EQ (d, 1.5f);
    EXPECT_EQ (g.attackSamples, 480);
}

TEST (Envelopes, HostileTimesGiveBoundedStages)
{
    for (float t : { -1.0f, NAN, INFINITY, 1e30f })
    {
        const auto n = envelopeSecondsToSamples (t, 48000.0f);
        EXPECT_GE (n, 0) << t;
        EXPECT_LE (n, 1 << 30) << t;
    }
}

namespace
{
// Runs two copies of one envelope, one through nextValue and one through fill in pieces of
// `piece` values; returns the first value at which they differ in any bit (-1 if none, length
// if their states differ at the end).
template <typename Envelope>
int firstDifferenceOfFill (const Envelope& prepared, int piece, int length)
{
    auto stepped = prepared, filled = prepared;
    std::vector<float> values ((size_t) length);
    for (int j = 0; j < length; j += piece)
        filled.fill (values.data() + j, std::min (piece, length - j));
    for (int j = 0; j < length; ++j)
    {
        const float v = stepped.nextValue();
        if (std::memcmp (&v, &values[(size_t) j], sizeof v) != 0)
            return j;
    }
    return stepped.stage == filled.stage && stepped.holdSamples == filled.holdSamples ? -1 : length;
}

// The same for an envelope that, piece by piece, skips the calls steadyCalls says hold one value
// and takes the rest one call at a time: those calls must give that value, and every later one
// what one call at a time gives.
template <typename Envelope>
int firstDifferenceOfSteadyCalls (const Envelope& prepared, int piece, int length)
{
    auto stepped = prepared, skipping = prepared;
    for (int j = 0; j < length; j += piece)
    {
        float value = 0.0f;
        const int steady = skipping.steadyCalls (piece, value);
        skipping.skipSteady (steady);
        for (int k = 0; k < piece; ++k)
        {
            const float v = stepped.nextValue();
            const float w = k < steady ? value : skipping.nextValue();
            if (std::memcmp (&v, &w, sizeof v) != 0)
                return j + k;
        }
    }
    return stepped.stage == skipping.stage && stepped.holdSamples == skipping.holdSamples ? -1 : length;
}
}

// Voices take envelope values a stretch at a time: every stage, every boundary between stages
// and every piece length must give the values one call at a time gives, to the bit; and an
// envelope that says it holds still for some calls must give that value for them.
TEST (Envelopes, FillGivesTheValuesOfOneCallAtATime)
{
    struct Times { float attack, hold, decay; };
    const Times times[] = { { 0, 0, 0 }, { 5, 0, 9 }, { 0, 7, 0 }, { 13, 21, 40 }, { 1, 1, 1 }, { 3, 200, 500 } };
    for (const auto& t : times)
    {
        for (const int piece : { 1, 3, 7, 64 })
        {
            SCOPED_TRACE (std::to_string (t.attack) + "/" + std::to_string (t.hold) + "/" + std::to_string (t.decay)
                          + " in pieces of " + std::to_string (piece));
            for (const float curve : { 1.0f, 2.5f })
            {
                VQGainEnvelope g;
                g.prepare (t.attack, t.hold, t.decay, curve, curve, oneSamplePerSecond);
                EXPECT_EQ (firstDifferenceOfFill (g, piece, 600), -1) << "gain, curve " << curve;
                VQPitchEnvelope p;
                p.prepare (t.attack, t.hold, t.decay, curve, curve, 0.7f, 1.9f, oneSamplePerSecond);
                EXPECT_EQ (firstDifferenceOfFill (p, piece, 600), -1) << "pitch, curve " << curve;

                EXPECT_EQ (firstDifferenceOfSteadyCalls (g, piece, 600), -1) << "gain, curve " << curve;
                EXPECT_EQ (firstDifferenceOfSteadyCalls (p, piece, 600), -1) << "pitch, curve " << curve;
            }
            VQFilterEnvelope f;
            f.prepare (t.attack, t.hold, t.decay, 300.0f, 25000.0f, 5.0f, oneSamplePerSecond);
            EXPECT_EQ (firstDifferenceOfFill (f, piece, 600), -1) << "filter";
            EXPECT_EQ (firstDifferenceOfSteadyCalls (f, piece, 600), -1) << "filter";
        }
    }
}
