/*
 * Runs the gate insert. Each block first maps the two parameters to a knee curve and a release
 * coefficient. It then works through the audio in chunks of dynamics::chunkSize samples: the mono
 * level becomes squared dB gain changes, those are smoothed, and they are turned back into a
 * linear compressor gain g by which both channels are scaled as 1 - g. The smoother state, the
 * curve and the coefficients are members that prepare resets and process carries from block to
 * block. The last sample's g goes into the atomic lastGain and the block's peak into the meter,
 * both read by the message thread.
 */
#include "dsp/VQMFXGate.h"

#include "dsp/EffectParameterState.h"

namespace
{
// Slope of the gain change above the knee, 1/ratio - 1: at ratio 100 it is 0.01 - 1 = -0.99 dB per
// dB.
constexpr float gateSlope = -0.99f; // ratio 100
constexpr float gateKnee = 3.0f;
}

const ParameterDescriptor VQMFXGate::parameterDescriptors[numRows] = {
    { 0, ParameterDescriptor::continuous, -50.0f, 0.0f, -30.0f, "GATE Threshold", "dBLin", "GATE Threshold", nullptr },
    { 1, ParameterDescriptor::continuous, 0.001f, 1.0f, 0.05f,  "GATE Release",   "s",     "GATE Release",   nullptr },
};

void VQMFXGate::createParameters (InsertLocation)
{
    configureLinearRowsExcept (*this, parameterDescriptors, numRows, -1, {});
}

void VQMFXGate::saveState (juce::OutputStream& out)
{
    saveParameterValues (*this, out);
}

void VQMFXGate::loadState (juce::InputStream& in)
{
    loadParameterValues (*this, in, MissingStateValue::zero);
    // Clears the reported gain so the meter shows nothing left over from the previous settings.
    lastGain.store (0.0f, std::memory_order_relaxed);
}

float VQMFXGate::coefficient (float seconds) const noexcept
{
    // One-pole coefficient 1 - e^(-1/(rate t)); at 44100 Hz and 0.05 s that is 1 - e^(-1/2205),
    // about 0.00045.
    return 1.0f - expX4 (VecX4 (-1.0f / (sampleRate * seconds)))[0];
}

void VQMFXGate::updateFromParameters() noexcept
{
    const float p0 = getParameterValue (threshold);
    const float p1 = juce::jlimit (0.0f, 1.0f, getParameterValue (release));
    // The threshold's normalised value maps linearly onto -50..0 dB: 0.4, the default, gives -30
    // dB.
    curve = dynamics::KneeCurve::make (50.0f * p0 - 50.0f, gateKnee, gateSlope);
    // The release value spans 0.001..1 s before the scaling, so the longest time constant is
    // 1000/2197 s, about 0.455 s.
    const float seconds = (0.001f + 0.999f * p1) * releaseScale;
    // The exponential is evaluated only when the time actually moves.
    if (seconds != releaseTime)
    {
        releaseTime = seconds;
        releaseCoefficient = coefficient (releaseTime);
    }
}

void VQMFXGate::prepare (double newSampleRate, int)
{
    sampleRate = (float) newSampleRate;
    smoothed = 0.0f;
    attackCoefficient = coefficient (attackTime);
    updateFromParameters();
    // Recomputed unconditionally: updateFromParameters skips it when the time is unchanged, but
    // the new sample rate still changes the coefficient.
    releaseCoefficient = coefficient (releaseTime);
    lastGain.store (0.0f, std::memory_order_relaxed);
}

void VQMFXGate::process (int numSamples, juce::AudioBuffer<float>& buffer, double)
{
    updateFromParameters();
    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    if (buffer.getNumChannels() < 2 || n < 1)
    {
        // A compressor gain of 0 makes getGateGain report 1; the buffer is left untouched.
        lastGain.store (0.0f, std::memory_order_relaxed);
        return;
    }

    float* const left = buffer.getWritePointer (0);
    float* const right = buffer.getWritePointer (1);
    float peakInBlock = 0.0f;
    float g = 0.0f;

    for (int start = 0; start < n; start += dynamics::chunkSize)
    {
        const int k = juce::jmin (dynamics::chunkSize, n - start);
        float* const xL = left + start;
        float* const xR = right + start;
        alignas (16) float level[dynamics::chunkSize + 4];
        for (int i = 0; i < k; ++i)
            level[i] = std::abs ((xL[i] + xR[i]) * 0.5f);
        // Zeroed padding, because the four-lane loops below run up to the next multiple of four
        // past k and must read silence there.
        for (int i = k; i < k + 4; ++i)
            level[i] = 0.0f;
        peakInBlock = dynamics::maxValue (level, k, peakInBlock);

        for (int i = 0; i < k; i += 4)
        {
            VecX4 audible;
            const VecX4 db = dynamics::levelDb (VecX4::load (level + i), audible);
            // Squared so that the smoother works on squared dB changes; below the threshold the
            // change is 0.
            const VecX4 c = curve.gainChange (db, audible);
            (c * c).store (level + i);
        }
        smoothed = dynamics::smoothSquares (level, k, smoothed, attackCoefficient, releaseCoefficient);

        for (int i = 0; i < k; i += 4)
        {
            // The square root restores the size of the dB change and the minus makes it a
            // reduction, so g is at most 1, and exactly 1 below the threshold.
            const VecX4 gains = dynamics::dbToGain (-sqrtX4 (VecX4::load (level + i)));
            gains.store (level + i);
        }
        for (int i = 0; i < k; ++i)
        {
            // This is x - g x, that is (1 - g) x: with g = 1 below the threshold the sample
            // becomes 0.
            xL[i] = 0.0f - (level[i] * xL[i] - xL[i]);
            xR[i] = 0.0f - (level[i] * xR[i] - xR[i]);
        }
        // Only the last chunk's last gain is kept, so getGateGain shows 1 - g at the end of the
        // block.
        g = level[k - 1];
    }

    peak.raiseTo (peakInBlock);
    lastGain.store (g, std::memory_order_relaxed);
}

