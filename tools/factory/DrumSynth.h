#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// The factory kit's drum synthesiser. Every hit is computed from fixed seeds, so a build renders
// the same audio bit for bit on the same compiler: factory slot files, and the sample ids that
// users' projects keep pointing at, stay the same across reinstalls.
//
// Each drum has `layers` strike strengths (soft to hard, differing in brightness, body and decay,
// not only in level) with `variants` takes each, subtly detuned and with fresh noise. Hits are
// returned in ascending strength, the order in which the slot store picks by velocity.
namespace factory
{
constexpr double synthRate = 44100.0;

// The hardest take of each drum peaks here; softer layers sit lower.
constexpr float hardestPeakDb = -1.0f;

enum class Drum
{
    kick,
    snare,
    closedHat,
    openHat,
    lowTom,
    midTom,
    highTom,
    clap,
    cymbal
};

struct DrumInfo
{
    Drum drum;
    const char* name;   // slot name and slot file name
    int channels;       // 1 mono, 2 stereo
    int layers;
    int variants;
    float seconds;      // rendered length before the silent tail is trimmed
};

constexpr int numDrums = 9;
const std::array<DrumInfo, numDrums>& drumKit();

struct Hit
{
    juce::String name;  // e.g. "Kick Hard 2"
    int layer = 0;      // 0 softest
    int variant = 0;
    juce::AudioBuffer<float> audio;
};

// One take at synthRate: starts from silence, ends in silence, peak at the layer's level.
juce::AudioBuffer<float> renderHit (const DrumInfo& info, int layer, int variant);

// Every take of the drum, softest first, variants of a layer side by side.
std::vector<Hit> renderDrum (const DrumInfo& info);

// The peak level in dBFS that a layer's loudest take is scaled to.
float layerPeakDb (int layer, int layers) noexcept;
}
