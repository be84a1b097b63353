#include <gtest/gtest.h>

#include <cmath>

#include "dsp/FourBandEq.h"
#include "support/DspMeasure.h"
#include "support/RealtimeGuard.h"

using namespace tindrel::test;

namespace
{
constexpr double fs = 48000.0;

float normalisedFrequency (float hz) { return std::pow ((hz - 40.0f) / 14960.0f, 0.25f); }
float normalisedQ (float q) { return std::sqrt ((q - 0.2f) / 4.0f); }
float normalisedGain (float db) { return (db + 24.0f) / 48.0f; } // the filters' own +-24 dB span

// The host defaults: 100 / 500 / 2500 / 7500 Hz, 0 dB, Q 0.5 / 1.5 / 1.5 / 0.5.
FourBandEq::Parameters defaults()
{
    return { normalisedFrequency (100), 0.5f, normalisedQ (0.5f), normalisedFrequency (500), 0.5f, normalisedQ (1.5f),
             normalisedFrequency (2500), 0.5f, normalisedQ (1.5f), normalisedFrequency (7500), 0.5f, normalisedQ (0.5f) };
}

// Runs a mono signal through both channels in blocks; returns the left channel (the right one
// is checked to be the same).
std::vector<float> runEq (FourBandEq& eq, std::vector<float> signal, const FourBandEq::Parameters& p, int block = 256)
{
    auto right = signal;
    for (size_t start = 0; start < signal.size(); start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, signal.size() - start);
        eq.process (n, signal.data() + start, right.data() + start, p);
    }
    EXPECT_EQ (signal, right);
    return signal;
}
} // namespace

TEST (FourBandEq, FlatSettingsDelayTheInputByThreeSamples)
{
    FourBandEq eq;
    eq.prepare (fs, defaults());
    const auto noise = whiteNoise (2048, 4);
    const auto out = runEq (eq, noise, defaults());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (out[i], 0.0f);
    for (size_t i = 3; i < noise.size(); ++i)
        ASSERT_NEAR (out[i], noise[i - 3], 1e-5f) << i;
    EXPECT_NEAR (delayByCrossCorrelation (noise, out, 10), 3.0, 1e-3);
}

// The measured response is the product of the four bands' designs; full gain is +24 dB at
// each peak's centre and on each shelf's plateau; the display reads the same curve.
TEST (FourBandEq, ResponseIsTheFourBandsInSeries)
{
    const struct { int band; float gainDb; double at; } cases[] = {
        { 0, 24.0f, 0.0 }, { 1, 24.0f, 500.0 }, { 2, 24.0f, 2500.0 }, { 3, 24.0f, 24000.0 },
        { 0, -24.0f, 0.0 }, { 2, -12.0f, 2500.0 },
    };
    for (const auto& c : cases)
    {
        auto p = defaults();
        p[(size_t) c.band * 3 + 1] = normalisedGain (c.gainDb);
        FourBandEq eq;
        eq.prepare (fs, p);
        const auto ir = runEq (eq, impulseResponse ([] (float x) { return x; }, 1 << 15), p);
        EXPECT_NEAR (magnitudeDbAt (ir, c.at, fs), c.gainDb, 0.1) << "band " << c.band;
        for (double f : { 20.0, 100.0, 300.0, 1000.0, 2500.0, 6000.0, 10000.0, 20000.0 })
            EXPECT_NEAR (gainToDb (eq.getMagnitudeAt ((float) f)), magnitudeDbAt (ir, f, fs), 0.01) << c.band << " at " << f;
    }

    // All four bands at once, against their designs multiplied.
    auto p = defaults();
    p[1] = normalisedGain (6), p[4] = normalisedGain (-9), p[7] = normalisedGain (15), p[10] = normalisedGain (-3);
    FourBandEq eq;
    eq.prepare (fs, p);
    const auto ir = runEq (eq, impulseResponse ([] (float x) { return x; }, 1 << 15), p);
    const auto v = FourBandEq::map (p, (float) fs);
    const VecX4 rate ((float) fs);
    const BiquadX4::Coefficients bands[4] = { BiquadX4::designLowShelf (rate, v.frequency, v.q, v.gain), BiquadX4::designPeak (rate, v.frequency, v.q, v.gain),
                                              BiquadX4::designPeak (rate, v.frequency, v.q, v.gain), BiquadX4::designHighShelf (rate, v.frequency, v.q, v.gain) };
    for (double f : { 30.0, 100.0, 500.0, 1500.0, 2500.0, 7500.0, 15000.0 })
    {
        double expected = 1.0;
        for (int k = 0; k < 4; ++k)
            expected *= BiquadX4::magnitudeAt (bands[k], VecX4 ((float) f), rate)[k];
        EXPECT_NEAR (magnitudeDbAt (ir, f, fs), gainToDb (expected), 0.01) << f;
    }
}

TEST (FourBandEq, DisplayIsSilentBeforeTheFirstBlock)
{
    FourBandEq eq;
    eq.prepare (fs, defaults());
    EXPECT_EQ (eq.getMagnitudeAt (1000.0f), 0.0f);
}

// A broadband low shelf (at 15 kHz) turns the level of a DC input into the band's gain with
// almost no lag: the output follows the linear glide and lands on the target at the block's end.
TEST (FourBandEq, ParameterChangesGlideLinearlyAcrossTheNextBlock)
{
    auto p = defaults();
    p[0] = 1.0f; // 15000 Hz
    FourBandEq eq;
    eq.prepare (fs, p);
    runEq (eq, std::vector<float> (1024, 1.0f), p);

    p[1] = 1.0f; // +24 dB
    const int n = 512;
    const auto out = runEq (eq, std::vector<float> (n, 1.0f), p, n);
    const double target = std::pow (10.0, 24.0 / 20.0);
    for (int i = 64; i < n; i += 64)
        EXPECT_NEAR (out[(size_t) i], 1.0 + (target - 1.0) * (i - 3 + 1) / n, 0.03 * target) << i;
    const auto settled = runEq (eq, std::vector<float> (256, 1.0f), p);
    EXPECT_NEAR (settled.back(), target, 1e-3 * target);
    EXPECT_NEAR (eq.getMagnitudeAt (0.0f), target, 1e-3 * target);

    // Snapping (a loaded state) and prepare jump: full gain from the first sample.
    p[1] = normalisedGain (-24.0f);
    eq.snapTo (p);
    const auto snapped = runEq (eq, std::vector<float> (256, 1.0f), p);
    EXPECT_NEAR (snapped[64], 1.0 / target, 0.01);
}

TEST (FourBandEq, EmptyBlockChangesNothingAndTheNextBlockGlidesFromWhereItStood)
{
    auto moved = defaults();
    moved[4] = 0.9f;
    FourBandEq a, b;
    a.prepare (fs, defaults());
    b.prepare (fs, defaults());
    a.process (0, nullptr, nullptr, moved);
    const auto noise = whiteNoise (1024, 8);
    EXPECT_EQ (runEq (a, noise, moved), runEq (b, noise, moved));
}

TEST (FourBandEq, StaysFiniteWhereTheTopFrequenciesPassNyquist)
{
    auto p = defaults();
    for (size_t band = 0; band < 4; ++band)
        p[band * 3] = 1.0f, p[band * 3 + 1] = 1.0f;
    FourBandEq eq;
    eq.prepare (22050.0, p);
    const auto out = runEq (eq, whiteNoise (22050, 1), p);
    for (float x : out)
        ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 1000.0f);
}

TEST (FourBandEq, ProcessNeverAllocatesOrLocks)
{
    FourBandEq eq;
    eq.prepare (fs, defaults());
    auto p = defaults();
    std::vector<float> left (512, 0.5f), right (512, -0.5f);
    EXPECT_REALTIME_SAFE ({
        for (int block = 0; block < 8; ++block)
        {
            p[7] = (float) block / 8.0f;
            eq.process (512, left.data(), right.data(), p);
        }
        eq.getMagnitudeAt (1000.0f);
    });
}
