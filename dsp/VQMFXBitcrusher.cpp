#include "dsp/VQMFXBitcrusher.h"

#include <algorithm>
#include <cmath>

#include "dsp/EffectParameterState.h"
#include "base/XorShift128.h"

const ParameterDescriptor VQMFXBitcrusher::parameterDescriptors[numRows] = {
    { 0, ParameterDescriptor::continuous, 0.0f,   1.0f,     0.0f,     "BITC Jitter",     "%",     "BITC Jitter",     nullptr },
    { 1, ParameterDescriptor::continuous, 250.0f, 96000.0f, 44100.0f, "BITC Samplerate", "HzP4",  "BITC Samplerate", nullptr },
    { 2, ParameterDescriptor::continuous, 3.0f,   24.0f,    8.0f,     "BITC Bitdepth",   "pa",    "BITC Bitdepth",   nullptr },
    { 3, ParameterDescriptor::continuous, 0.0f,   1.0f,     0.0f,     "BITC Saturation", "%",     "BITC Saturation", nullptr },
    { 4, ParameterDescriptor::continuous, 0.0f,   1.0f,     1.0f,     "BITC Mix",        "%",     "BITC Mix",        nullptr },
    { 5, ParameterDescriptor::continuous, -24.0f, 24.0f,    0.0f,     "BITC Level",      "dbLin", "BITC Level",      nullptr },
    { 6, ParameterDescriptor::toggle,     0.0f,   1.0f,     0.0f,     "BITC Filter",     "x",     "BITC Filter",     nullptr },
};

namespace
{
// The smoothing filter stays inside the audible band, and below half the host rate at rates
// under 44.1 kHz, where a cutoff at exactly half the rate would put both poles on the unit circle.
float limitedCutoff (float cutoff, float sampleRate) noexcept
{
    return juce::jlimit (20.0f, juce::jmin (20000.0f, sampleRate * 0.49f), cutoff);
}

// Smallest whole number not below each lane. Lanes beyond 2^23 are whole already (and would not
// fit the integer conversion).
VecX4 ceilX4 (VecX4 v) noexcept
{
    const VecX4 limit (8388608.0f);
    const VecX4 t = truncX4 (min (max (v, -limit), limit));
    const VecX4 up = t + (VecX4 (1.0f) & (t < v));
    return select (absX4 (v) < limit, up, v);
}

// Sign-preserving power: |x|^e with the sign of x, 0 for 0.
VecX4 signedPowX4 (VecX4 x, VecX4 e) noexcept
{
    const VecX4 magnitude = absX4 (x);
    const VecX4 power = expX4 (e * logX4 (max (magnitude, VecX4 (1.0e-30f))));
    return (power & (magnitude > VecX4 (0.0f))) | (x & VecX4 (-0.0f));
}
}

//==============================================================================
VQMFXBitcrusher::VQMFXBitcrusher()
{
    quantisation.setTarget (quantisationSteps (0.0f), 0);
}

double VQMFXBitcrusher::quantisationSteps (float bitDepthValue) noexcept
{
    const double j = (double) bitDepthValue * (double) bitDepthValue;
    return std::pow (0.45 + 0.55 * j, 18.0) * 8388608.0 + 1.5;
}

void VQMFXBitcrusher::createParameters (InsertLocation)
{
    configureFromTable (parameterDescriptors, numRows);
}

void VQMFXBitcrusher::saveState (juce::OutputStream& out)
{
    saveParameterValues (*this, out);
}

void VQMFXBitcrusher::loadState (juce::InputStream& in)
{
    loadParameterValues (*this, in, MissingStateValue::zero);
    snapToParameters();
}

float VQMFXBitcrusher::plainValue (int row) const noexcept
{
    // The rows' own curves, applied here: the audio thread does not touch the parameters' ranges.
    const auto& d = parameterDescriptors[row];
    const float v = getParameterValue (row);
    const float shaped = row == sampleRateRow ? (v * v) * (v * v) : (row == bitDepthRow ? v * v : v);
    return d.minValue + (d.maxValue - d.minValue) * shaped;
}

void VQMFXBitcrusher::updateTargets (int n) noexcept
{
    filterMix.setTarget (getParameterValue (filterRow) >= 0.5f ? 1.0f : 0.0f, n);
    jitterAmount = getParameterValue (jitterRow);
    reducedRate.setTarget (juce::jmin (sampleRate, plainValue (sampleRateRow)), n);
    saturationExponent.setTarget (1.0f - 0.6f * getParameterValue (saturationRow), n);
    quantisation.setTarget (quantisationSteps (getParameterValue (bitDepthRow)), n);
    mix.setTarget (getParameterValue (mixRow), n);
    outputGain.setTarget (std::exp (plainValue (levelRow) * 0.115129255f), n);
}

void VQMFXBitcrusher::snapToParameters() noexcept
{
    updateTargets (0);
    for (auto* ramp : { &reducedRate, &filterMix, &filterQ, &saturationExponent, &outputGain, &mix })
        ramp->jump();
    quantisation.jump();
}

void VQMFXBitcrusher::prepare (double rate, int)
{
    sampleRate = (float) rate;
    reducedRate.setTarget (juce::jmin (reducedRate.target, sampleRate), 0);
    phase = 0.0f;
    held = VecX4 (0.0f);
    lowPass.reset();
    designedRate = designedQ = -1.0f;
    filterQ.setTarget (0.707f, 0);
    mix.reset (0.5f);
    outputGain.reset (1.0f);
    snapToParameters();
}

VecX4 VQMFXBitcrusher::holdAndFilter (VecX4 y) noexcept
{
    const float r = reducedRate.next();
    const float f = filterMix.next();
    const float q = filterQ.next();

    if (r != designedRate || q != designedQ)
    {
        designedRate = r;
        designedQ = q;
        lowPass.setCoefficients (BiquadX4::designResonantLowPass (VecX4 (sampleRate), VecX4 (limitedCutoff (0.5f * r, sampleRate)), VecX4 (q)));
    }

    phase -= r / sampleRate;
    // Each pass adds between 1 - jitter and 1; the bound only guards against a broken rate.
    for (int guard = 0; phase <= 0.0f && guard < 64; ++guard)
    {
        const double u = (double) humanizeRandom.nextBipolar();
        phase = (float) (1.0 - (u * 0.5 + 0.5) * (double) jitterAmount + (double) phase);
        held = y;
    }

    const VecX4 filtered = lowPass.process (held);
    return held + VecX4 (f) * (filtered - held);
}

void VQMFXBitcrusher::process (int numSamples, juce::AudioBuffer<float>& buffer, double)
{
    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    if (buffer.getNumChannels() < 2 || n < 1)
        return;

    updateTargets (n);
    float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };

    // Two passes over chunks: the power curve and the quantiser depend on nothing but the sample
    // and its ramps, so they run four samples of a channel per vector; the hold, whose timing
    // carries from sample to sample, and the mix follow one sample at a time.
    constexpr int chunk = 64;
    alignas (16) float exponents[chunk];
    alignas (16) float steps[chunk];
    alignas (16) float quantised[2][chunk];

    for (int start = 0; start < n; start += chunk)
    {
        const int length = juce::jmin (chunk, n - start);
        const int padded = (length + 3) & ~3;
        const bool curved = saturationExponent.isGliding() || saturationExponent.target != 1.0f;
        for (int i = 0; i < padded; ++i)
        {
            exponents[i] = i < length ? saturationExponent.next() : 1.0f;
            steps[i] = i < length ? (float) quantisation.next() : 1.0f;
        }

        for (int c = 0; c < 2; ++c)
        {
            alignas (16) float input[chunk];
            std::copy_n (channels[c] + start, length, input);
            std::fill (input + length, input + padded, 0.0f);

            for (int i = 0; i < padded; i += 4)
            {
                const VecX4 x = VecX4::load (input + i);
                const VecX4 e = VecX4::load (exponents + i);
                const VecX4 q = VecX4::load (steps + i);

                // At coarse steps a tiny input would otherwise round up to a whole step: silence
                // stays silence.
                const VecX4 coarse = q < VecX4 (22000.0f);
                VecX4 s = andNot (coarse & (absX4 (x) < VecX4 (0.000001f)), x);
                if (curved)
                    s = select (e == VecX4 (1.0f), s, signedPowX4 (s, e));
                (ceilX4 (s * q) / q).store (quantised[c] + i);
            }
        }

        for (int i = 0; i < length; ++i)
        {
            const float g = outputGain.next();
            const float m = mix.next();
            const VecX4 h = holdAndFilter (VecX4 (quantised[0][i], quantised[1][i], 0.0f, 0.0f));
            for (int c = 0; c < 2; ++c)
            {
                float& x = channels[c][start + i];
                x = ((1.0f - m) * x + m * h.data()[c]) * g;
            }
        }
    }
}

