/*
 * Turns five host parameters into settings for a ReverbEngine. The Type row picks one of six
 * stored presets of raw 0..1 rows. loadTypePreset reads each preset as little-endian floats,
 * clamps them, scales them through ReverbEngine::presetDescriptors, and sets the engine's EQ
 * inputs and ramp targets from them. process reloads a preset only when the rounded type changes.
 * After that it overrides decay, width and early/late mix from the host rows on every block, so
 * those rows win over the preset's width and early/late values.
 */
#include "dsp/MFXReverb.h"

#include <cmath>
#include <cstring>

#include "dsp/EffectParameterState.h"

namespace
{
// In the same order as typePresets, so the Type row's index selects the preset with that name.
const char* const typeNames[] { "Normal", "Dark", "Bright", "Cold", "Warm", "Boomy", nullptr };

// Raw values per row of ReverbEngine::presetDescriptors, as the presets were stored.
const ReverbTypePreset typePresets[MFXReverb::numTypePresets] {
    // Normal
    { {
      // Each preset holds one raw value per presetDescriptors row, in row order. loadTypePreset
      // reads row r at byte offset 4 r.
      0.011111111f, 0.0f, 0.75f, 0.0349606f, 0.12820515f, 0.58461475f,
      0.0f, 0.75f, 0.18269138f, 0.1923077f, 0.42307717f, 0.014744389f,
      0.7678155f, 0.83249956f, 0.86837447f, 0.17875007f, 0.30037498f, 0.5f,
      0.39249995f, 1.0f, 1.0f, 0.0f, 0.81757796f, 0.011434681f,
      0.018181741f, 0.0f
      }, 1 },
    // Dark
    { {
      0.044366427f, 0.0f, 0.75f, 0.10258443f, 0.12820515f, 0.35384536f,
      0.0f, 0.5f, 0.019802926f, 0.1923077f, 0.6282056f, 0.017835518f,
      0.5166025f, 0.6862496f, 0.71087444f, 0.17875007f, 0.30037498f, 1.0f,
      0.34749997f, 1.0f, 0.59624994f, 0.0f, 0.81757796f, 0.011434681f,
      0.018181741f, 0.0f
      }, 0 },
    // Bright
    { {
      0.011111111f, 0.0f, 0.75f, 0.04234213f, 0.1538463f, 0.6871788f,
      0.0f, 0.5f, 0.08079645f, 0.038461566f, 0.6923083f, 0.017835466f,
      1.0f, 0.5962496f, 0.86837447f, 0.17875007f, 0.09787496f, 0.0f,
      0.39249995f, 1.0f, 1.0f, 0.0f, 0.81757796f, 0.011434681f,
      0.018181741f, 0.0f
      }, 0 },
    // Cold
    { {
      0.027222224f, 0.0f, 0.25f, 0.006827474f, 0.24358988f, 0.15384616f,
      0.0f, 0.75f, 0.025683153f, 0.14102565f, 0.71794933f, 0.023559574f,
      0.76781434f, 0.9437501f, 0.77625024f, 0.16750008f, 0.089999996f, 0.0f,
      0.38124964f, 1.0f, 1.0f, 0.0f, 0.81757796f, 0.011434681f,
      0.018181741f, 0.0f
      }, 0 },
    // Warm
    { {
      0.027222224f, 0.0f, 0.5f, 0.011101259f, 0.25641057f, 0.37179473f,
      0.0f, 0.5f, 0.031160386f, 0.06410265f, 0.7051291f, 0.031346485f,
      0.51660156f, 0.6849998f, 0.8887502f, 0.16750008f, 0.089999996f, 0.0f,
      0.48249996f, 1.0f, 0.32500005f, 0.0f, 0.81757796f, 0.011434681f,
      0.018181741f, 0.0f
      }, 0 },
    // Boomy
    { {
      0.005f, 0.0f, 0.75f, 0.003200523f, 0.6538465f, 0.6358964f,
      0.0f, 0.5f, 0.07829045f, 0.038461566f, 0.69230825f, 0.031346474f,
      0.40959975f, 0.8099999f, 0.86837447f, 0.17875007f, 0.09787496f, 0.0f,
      0.415f, 1.0f, 0.6512498f, 0.0f, 0.81757796f, 0.011434681f,
      0.018181741f, 0.0f
      }, 1 },
};

float readLittleEndianFloat (const uint8_t* p) noexcept
{
    // The float is assembled byte by byte, so the result does not depend on host byte order; for
    // example, bytes 00 00 80 3F give 0x3F800000, which is 1.0f.
    const uint32_t bits = (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
    float value;
    // memcpy reinterprets the bits without breaking aliasing rules.
    std::memcpy (&value, &bits, 4);
    return value;
}

int roundToEqType (float mapped) noexcept
{
    // Halves go to the even type, as the stored values were made.
    const float t = std::nearbyint (mapped);
    // Clamped so the index stays within the five EQ types, 0..4.
    return t < 0.0f ? 0 : (t > 4.0f ? 4 : (int) t);
}
} // namespace

const void* getReverbTypePreset (int type, int& sizeInBytes) noexcept
{
    sizeInBytes = (int) sizeof (ReverbTypePreset);
    // An out-of-range type falls back to the first preset. sizeInBytes is always the full struct
    // size.
    return &typePresets[type >= 0 && type < MFXReverb::numTypePresets ? type : 0];
}

const ParameterDescriptor MFXReverb::parameterDescriptors[numParameters] = {
    { 0, ParameterDescriptor::continuous, 0.1f, 5.0f, 1.2f, "VERB Decay", "s", "VERB Decay", nullptr },
    { 1, ParameterDescriptor::continuous, 0.0f, 1.0f, 0.5f, "VERB Width", "%", "VERB Width", nullptr },
    { 2, ParameterDescriptor::continuous, 0.0f, 1.0f, 0.5f, "VERB ER/LR", "%", "VERB ER/LR", nullptr },
    { 3, ParameterDescriptor::continuous, 0.0f, 1.0f, 0.3f, "VERB Mix",   "%", "VERB Mix",   nullptr },
    { 4, ParameterDescriptor::choice,     0.0f, 5.0f, 0.0f, "VERB Type",  "",  "VERB Type",  typeNames },
};

void MFXReverb::createParameters (InsertLocation location)
{
    for (const auto& row : parameterDescriptors)
    {
        // The processing maps every row linearly (decay = 0.1 + 4.9 v), so the host sees it so.
        const bool isChoice = row.kind == ParameterDescriptor::choice;
        // An interval of 1 makes the host snap Type to whole preset indices; the continuous rows
        // get no step.
        juce::NormalisableRange<float> range (row.minValue, row.maxValue, isChoice ? 1.0f : 0.0f, 1.0f, false);
        // A reverb on a send bus is fed by sends, so it starts fully wet there.
        const float defaultValue = (row.index == 3 && location == insertOnBus) ? 1.0f : row.defaultValue;
        configureParameter (row.index, row.name, range, defaultValue);
    }

    // Loads the first preset into the engine. The 2 s decay is only a starting target, since
    // process replaces it from the Decay row on every block.
    selectTypePreset (0);
    engine.decaySeconds.setTarget (2.0f);
}

void MFXReverb::saveState (juce::OutputStream& out)
{
    saveParameterValues (*this, out);
}

void MFXReverb::loadState (juce::InputStream& in)
{
    // Values missing from a short stream become zero, not the parameter defaults.
    loadParameterValues (*this, in, MissingStateValue::zero);
}

void MFXReverb::prepare (double sampleRate, int)
{
    // The engine is re-prepared only when the rate changes, compared as float. reset runs on every
    // prepare.
    if ((float) sampleRate != engine.getSampleRate())
        engine.prepare ((float) sampleRate);
    engine.reset();
}

void MFXReverb::selectTypePreset (int t) noexcept
{
    typePresetIndex = t >= 0 && t < numTypePresets ? t : 0;
    int size = 0;
    const void* bytes = getReverbTypePreset (typePresetIndex, size);
    loadTypePreset (bytes, size);
}

void MFXReverb::loadTypePreset (const void* bytes, int size) noexcept
{
    float raw[ReverbEngine::numPresetRows], mapped[ReverbEngine::numPresetRows];
    const auto* p = static_cast<const uint8_t*> (bytes);
    for (int r = 0; r < ReverbEngine::numPresetRows; ++r)
    {
        // A row counts as present only if all four of its bytes lie within size; with size 8, rows
        // 0 and 1 are read and the rest become 0.
        const bool present = p != nullptr && (r + 1) * 4 <= size;
        // A broken value must not reach a filter design or the engine's type tables.
        raw[r] = sanitiseStateValue (present ? readLittleEndianFloat (p + 4 * r) : 0.0f, 0.0f, 0.0f, 1.0f);
        const auto& row = ReverbEngine::presetDescriptors[r];
        // For example, raw 0.5 on a row spanning 0..10 maps to 5.
        mapped[r] = row.minValue + (row.maxValue - row.minValue) * raw[r];
    }

    auto& pre = engine.preEqInputs;
    pre.frequencyHz = mapped[3];
    pre.q = mapped[4];
    pre.gainDb = mapped[5];
    pre.type = roundToEqType (mapped[2]);
    pre.bypass = raw[1] > 0.5f;

    engine.preDelayMs.setTarget (mapped[0]);
    // Some targets take the raw 0..1 value and others take the scaled one, depending on the row.
    engine.diffusion.setTarget (raw[13]);
    engine.width.setTarget (raw[14]);
    engine.dampingHz.setTarget (mapped[12]);
    engine.modulationRateHz.setTarget (mapped[15]);
    engine.modulationDepth.setTarget (raw[16]);

    auto& post = engine.postEqInputs;
    post.frequencyHz = mapped[8];
    post.q = mapped[9];
    post.gainDb = mapped[10];
    post.type = roundToEqType (mapped[7]);
    post.bypass = raw[6] > 0.5f;

    engine.earlyLateMix.setTarget (raw[18]);
    // Truncated, not rounded: a mapped 2.9 becomes type 2.
    engine.requestedType = (int32_t) mapped[17];
}

void MFXReverb::process (int numSamples, juce::AudioBuffer<float>& buffer, double)
{
    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    if (buffer.getNumChannels() < 2 || n < 1)
        return;

    // The normalised Type value maps onto indices 0..5; for example, 0.6 times 5 rounds to 3,
    // which is Cold.
    const int t = (int) std::round (getParameterValue (4) * 5.0f);
    // Reloading on every block would reset the preset's targets each time, so it only happens on a
    // change.
    if (t != typePresetIndex)
        selectTypePreset (t);

    // For example, v = 0.5 gives a decay of 2.55 s.
    engine.decaySeconds.setTarget (getParameterValue (0) * 4.9f + 0.1f);
    engine.width.setTarget (getParameterValue (1));
    engine.earlyLateMix.setTarget (getParameterValue (2));

    float* channels[2] { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    engine.process (channels, n, getParameterValue (3));
}

