#include "toolkit/VQFormatters.h"

#include <cmath>
#include <limits>

namespace
{
    // Rounds halves away from zero into an int without undefined behaviour: NaN reads 0 and
    // values beyond the int range saturate.
    int roundfToInt (float v)
    {
        if (std::isnan (v))
            return 0;
        const auto r = std::round ((double) v);
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), r);
    }

    int truncateToInt (float v)
    {
        if (std::isnan (v))
            return 0;
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), (double) v);
    }

    juce::String decimals (double v, int places) { return juce::String (v, places); }
    juce::String general (double v) { return juce::String (v, 0); }
}

juce::String formatFrequency (float hz)
{
    if (hz < 100.0f)
        return general (std::round (2.0f * hz) * 0.5f) + " Hz";
    if (hz >= 1000.0f)
        return decimals (hz * 0.001f, 2) + " kHz";
    return juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String formatDecibels (float db, float floor)
{
    // NaN compares false everywhere below and would pick no rule: show it as silence.
    if (std::isnan (db))
        return "-inf dB";

    const float v = db > 6.0f ? std::round (db) : db;
    if (floor > v)
        return "-inf dB";

    int places = db <= 6.0f ? 2 : 0;
    if (v <= -10.0f)
        places = 1;

    return (places == 0 ? juce::String (truncateToInt (v)) : decimals (v, places)) + " dB";
}

juce::String formatSeconds (float s)
{
    if (s < 0.1f)
        return decimals (s * 1000.0f, 1) + " ms";
    if (s < 1.0f)
        return juce::String (roundfToInt (s * 1000.0f)) + " ms";
    if (s >= 10.0f)
        return decimals (s, 2) + " s";
    return decimals (s, 3) + " s";
}

juce::String formatPercent (float f, bool integerOnly)
{
    if (integerOnly)
        return juce::String (roundfToInt (f * 100.0f)) + "%";
    if (f == 1.0f)
        return "100%";
    if (f < 0.01f)
        return decimals (f * 100.0f, 2) + "%";
    if (f < 0.1f)
        return decimals (f * 100.0f, 1) + "%";
    return juce::String (truncateToInt (f * 100.0f)) + "%";
}

juce::String formatPan (float p)
{
    if (p == 0.5f)
        return "center";
    if (p < 0.5f)
        return "L: 100% R: " + juce::String (roundfToInt (p * 2.0f * 100.0f)) + "%";
    return "L: " + juce::String (roundfToInt ((1.0f - (p - 0.5f) * 2.0f) * 100.0f)) + "% R: 100%";
}

juce::String formatDryWet (float m, juce::String dryLabel, juce::String wetLabel)
{
    return dryLabel + juce::String (roundfToInt ((1.0f - m) * 100.0f)) + "% "
         + wetLabel + juce::String (roundfToInt (m * 100.0f)) + "%";
}

juce::String formatGainLinear (float g)
{
    const float v = g <= 0.00001f ? -100.0f : 20.0f * std::log10 (g);
    return formatDecibels (v, -99.99f);
}

juce::String formatCents (float r)
{
    // log2 of zero, a negative ratio or NaN has no cents value: show the lowest ratio a float
    // can hold instead. Infinity is held to the largest finite ratio.
    constexpr auto lowest = std::numeric_limits<float>::denorm_min();
    const double ratio = (std::isnan (r) || r <= 0.0f) ? (double) lowest
                                                      : std::min ((double) r, (double) std::numeric_limits<float>::max());
    return juce::String (roundfToInt ((float) (std::log2 (ratio) * 1200.0))) + " CENT";
}
