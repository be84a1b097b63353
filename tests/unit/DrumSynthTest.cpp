#include <gtest/gtest.h>

#include "support/DspMeasure.h"
#include "tools/factory/DrumSynth.h"

#include <cmath>

using namespace factory;
using tindrel::test::magnitudeSpectrum;
using tindrel::test::rms;

namespace
{
const DrumInfo& drum (Drum d) { return drumKit()[(size_t) d]; }

std::vector<float> channel (const juce::AudioBuffer<float>& b, int c, double from = 0.0, double to = 1.0e9)
{
    const int n = b.getNumSamples();
    const int start = (int) juce::jlimit (0.0, (double) n, from * synthRate);
    const int end = (int) juce::jlimit ((double) start, (double) n, to * synthRate);
    return { b.getReadPointer (c) + start, b.getReadPointer (c) + end };
}

// Brightness as the level of the signal's slope against its level: 2 sin (pi f / fs) for a sine,
// so it rises with the spectrum's centre of gravity whatever the overall gain.
double brightness (const juce::AudioBuffer<float>& b)
{
    const auto x = channel (b, 0);
    std::vector<float> slope (x.size());
    for (size_t i = 1; i < x.size(); ++i)
        slope[i] = x[i] - x[i - 1];
    return rms (slope.data(), (int) slope.size()) / rms (x.data(), (int) x.size());
}

// The strongest frequency above 20 Hz of a stretch of the signal.
double dominantHz (const std::vector<float>& x)
{
    constexpr int order = 15;
    const auto spectrum = magnitudeSpectrum (x, order);
    const double binHz = synthRate / (double) (1 << order);
    size_t best = (size_t) (20.0 / binHz);
    for (size_t k = best; k < spectrum.size(); ++k)
        if (spectrum[k] > spectrum[best])
            best = k;
    return (double) best * binHz;
}

// Seconds until a 5 ms running RMS falls below -40 dB of the take's peak for good.
double ringSeconds (const juce::AudioBuffer<float>& b)
{
    const auto x = channel (b, 0);
    const double floor = b.getMagnitude (0, b.getNumSamples()) * std::pow (10.0, -40.0 / 20.0);
    const int w = (int) (0.005 * synthRate);
    for (int end = (int) x.size() - w; end > 0; end -= w)
        if (rms (x.data() + end, w) > floor)
            return (end + w) / synthRate;
    return 0.0;
}
}

// Every take of every drum: the declared channel count, no NaN, silent first and last frames
// (faded, so no click at either end), no offset, and the hardest take at -1 dBFS with every other
// take below it.
TEST (DrumSynth, EveryTakeIsCleanAndPeakNormalised)
{
    for (const auto& info : drumKit())
    {
        const auto hits = renderDrum (info);
        ASSERT_EQ ((int) hits.size(), info.layers * info.variants) << info.name;
        float loudest = 0.0f;
        for (const auto& hit : hits)
        {
            SCOPED_TRACE (hit.name.toStdString());
            const auto& a = hit.audio;
            ASSERT_EQ (a.getNumChannels(), info.channels);
            ASSERT_GT (a.getNumSamples(), (int) (0.1 * synthRate));
            for (int c = 0; c < a.getNumChannels(); ++c)
            {
                const auto* x = a.getReadPointer (c);
                double sum = 0.0;
                for (int i = 0; i < a.getNumSamples(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (x[i]));
                    sum += x[i];
                }
                EXPECT_EQ (x[0], 0.0f);
                EXPECT_NEAR (x[a.getNumSamples() - 1], 0.0f, 1.0e-6f);
                EXPECT_LT (std::abs (sum / a.getNumSamples()), 2.0e-3);
            }
            const float peak = a.getMagnitude (0, a.getNumSamples());
            EXPECT_LE (juce::Decibels::gainToDecibels (peak), hardestPeakDb + 0.01f);
            EXPECT_NEAR (juce::Decibels::gainToDecibels (peak), layerPeakDb (hit.layer, info.layers), 1.0);
            loudest = std::max (loudest, peak);
        }
        EXPECT_NEAR (juce::Decibels::gainToDecibels (loudest), hardestPeakDb, 0.01) << info.name;
    }
}

TEST (DrumSynth, RendersTheSameAudioEveryTime)
{
    for (const auto& info : drumKit())
    {
        const auto a = renderHit (info, info.layers - 1, 0);
        const auto b = renderHit (info, info.layers - 1, 0);
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples()) << info.name;
        for (int c = 0; c < a.getNumChannels(); ++c)
            EXPECT_EQ (0, std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples())) << info.name;
    }
}

// Harder strikes are brighter, not just louder; round-robin takes of one layer differ, but only
// subtly in level and tone.
TEST (DrumSynth, LayersDifferInToneAndTakesDifferSubtly)
{
    for (const auto& info : drumKit())
    {
        SCOPED_TRACE (info.name);
        const auto soft = renderHit (info, 0, 0);
        const auto hard = renderHit (info, info.layers - 1, 0);
        EXPECT_GT (brightness (hard), 1.1 * brightness (soft));

        const auto other = renderHit (info, info.layers - 1, 1);
        bool differs = other.getNumSamples() != hard.getNumSamples();
        for (int i = 0; ! differs && i < hard.getNumSamples(); ++i)
            differs = hard.getSample (0, i) != other.getSample (0, i);
        EXPECT_TRUE (differs);
        EXPECT_NEAR (brightness (other), brightness (hard), 0.25 * brightness (hard));
        EXPECT_NEAR (other.getMagnitude (0, other.getNumSamples()), hard.getMagnitude (0, hard.getNumSamples()), 0.1);
    }
}

// Kick and toms fall in pitch after the strike and settle on their tuning; the toms sit in rising
// order and above the kick.
TEST (DrumSynth, KickAndTomsSweepDownToTheirTuning)
{
    struct Case { Drum drum; double lowHz, highHz; };
    const Case cases[] = { { Drum::kick, 40.0, 58.0 }, { Drum::lowTom, 74.0, 92.0 },
                           { Drum::midTom, 100.0, 122.0 }, { Drum::highTom, 134.0, 162.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (drum (c.drum).name);
        const auto hit = renderHit (drum (c.drum), 2, 0);
        const double early = dominantHz (channel (hit, 0, 0.0, 0.012));
        const double settled = dominantHz (channel (hit, 0, 0.2, 0.45));
        EXPECT_GT (settled, c.lowHz);
        EXPECT_LT (settled, c.highHz);
        EXPECT_GT (early, 1.15 * settled);
    }
}

// The clap's attack is several separate bursts before its tail.
TEST (DrumSynth, ClapAttackHasSeveralBursts)
{
    const auto hit = renderHit (drum (Drum::clap), 2, 0);
    const auto x = channel (hit, 0, 0.0, 0.05);
    const int w = (int) (0.001 * synthRate);
    std::vector<double> env;
    for (int i = 0; i + w <= (int) x.size(); i += w)
        env.push_back (rms (x.data() + i, w));
    int bursts = 0;
    for (size_t i = 1; i + 1 < env.size(); ++i)
        if (env[i] > env[i - 1] && env[i] >= env[i + 1] && env[i] > 0.3 * *std::max_element (env.begin(), env.end()))
            ++bursts;
    EXPECT_GE (bursts, 3);
}

TEST (DrumSynth, DecaysFollowTheInstrument)
{
    const auto ring = [] (Drum d) { return ringSeconds (renderHit (drum (d), 2, 0)); };
    EXPECT_LT (ring (Drum::closedHat), 0.25);
    EXPECT_GT (ring (Drum::openHat), 3.0 * ring (Drum::closedHat));
    EXPECT_GT (ring (Drum::cymbal), 1.5);
    EXPECT_GT (ring (Drum::lowTom), ring (Drum::highTom));
    EXPECT_LT (ring (Drum::snare), ring (Drum::kick) + 0.2);
}

// Hats and cymbal live high up: the closed hat has next to nothing below 2 kHz.
TEST (DrumSynth, MetalsAreHighPassed)
{
    for (Drum d : { Drum::closedHat, Drum::openHat, Drum::cymbal })
    {
        SCOPED_TRACE (drum (d).name);
        const auto x = channel (renderHit (drum (d), 2, 0), 0, 0.0, 0.3);
        constexpr int order = 14;
        const auto spectrum = magnitudeSpectrum (x, order);
        const double binHz = synthRate / (double) (1 << order);
        double low = 0.0, all = 0.0;
        for (size_t k = 1; k < spectrum.size(); ++k)
        {
            const double e = spectrum[k] * spectrum[k];
            all += e;
            if (k * binHz < 2000.0)
                low += e;
        }
        EXPECT_LT (low / all, 0.01);
    }
}
