/*
 * Implements the stereo spread insert. For each sample, each channel passes through its own
 * StereoBandBank into four band lanes. The lanes are read from that channel's four-lane fractional
 * delay line with a per-band delay, the new lanes are written in, and the delayed lanes are summed
 * back into the channel. The band delays come from two four-lane ramps, one for the left channel's
 * delays and one for the right's. The ramps are retargeted each block from the band parameters and
 * scaled by the ramped amount. prepare must run first: it sizes the delay lines, and process does
 * nothing while they have no buffer.
 */
#include "dsp/VQMFXStereo.h"

#include <cstring>

#include "dsp/EffectParameterState.h"

void StereoBandBank::prepare (float rate) noexcept
{
    sampleRate = rate;
    // Every filter gets the rate and is cleared before its design, so a repeated prepare starts
    // from silence.
    for (auto* f : { &splitLow[0], &splitLow[1], &splitHigh[0], &splitHigh[1], &allpass })
    {
        f->sampleRate = VecX4 (rate);
        f->reset();
    }
    for (auto& f : splitLow)
        f.designCrossover (VecX4 (2500.0f));
    for (auto& f : splitHigh)
        f.designCrossover (VecX4 (300.0f, 300.0f, 5000.0f, 5000.0f));
    allpass.designAllpass (VecX4 (5000.0f, 300.0f, 5000.0f, 300.0f));
}

namespace
{
// FractionalDelayX4::setDelay (d) then tapRead(), with the clamp and split of d kept for as long
// as d holds still, as it does between glides.
struct HeldSplit
{
    // forDelay is the delay that the cached clamp and split were made for; keep is 1 - frac.
    VecX4 forDelay, clamped, whole, frac, keep;
    bool valid = false;

    VecX4 read (FractionalDelayX4& line, VecX4 d) noexcept
    {
        // Compared bit for bit, so any change in any lane redoes the clamp and the split.
        if (! valid || std::memcmp (&forDelay, &d, sizeof (VecX4)) != 0)
        {
            forDelay = d;
            clamped = FractionalDelayX4::clampDelay (d, line.lengthF);
            whole = truncX4 (clamped);
            frac = clamped - whole;
            keep = VecX4 (1.0f) - frac;
            valid = true;
        }
        line.delay = clamped;
        line.frac = frac;
        line.oneMinusFrac = keep;
        // The read position is the write index minus the whole part of the delay, wrapped back
        // into the ring when it falls below zero.
        line.readPosition = fourlane::wrapBelowZero (VecX4 ((float) line.writeIndex) - whole, line.lengthF);
        line.previous = line.gatherAt (fourlane::wrapBelowZero (line.readPosition - VecX4 (1.0f), line.lengthF));
        // Linear interpolation between the sample whole frames back and the one a frame further
        // back: a delay of 2.25 takes 0.75 of the first and 0.25 of the second.
        return keep * line.gatherAt (line.readPosition) + frac * line.previous;
    }
};
} // namespace

const ParameterDescriptor VQMFXStereo::parameterDescriptors[numParameters] = {
    { 0, ParameterDescriptor::continuous, -1.0f, 1.0f, 0.0f,  "STEREO Band 1", "%", "STEREO Band 1", nullptr },
    { 1, ParameterDescriptor::continuous, -1.0f, 1.0f, 0.7f,  "STEREO Band 2", "%", "STEREO Band 2", nullptr },
    { 2, ParameterDescriptor::continuous, -1.0f, 1.0f, -0.7f, "STEREO Band 3", "%", "STEREO Band 3", nullptr },
    { 3, ParameterDescriptor::continuous, -1.0f, 1.0f, 0.3f,  "STEREO Band 4", "%", "STEREO Band 4", nullptr },
    { 4, ParameterDescriptor::continuous, 0.0f,  1.0f, 0.4f,  "STEREO Amount", "%", "STEREO Amount", nullptr },
};

void VQMFXStereo::createParameters (InsertLocation)
{
    configureFromTable (parameterDescriptors, numParameters);
}

void VQMFXStereo::saveState (juce::OutputStream& out)
{
    saveParameterValues (*this, out);
}

void VQMFXStereo::loadState (juce::InputStream& in)
{
    loadParameterValues (*this, in, MissingStateValue::zero);
    jumpBandDelays();
    jumpAmount();
}

float VQMFXStereo::getBandValue (int band) const noexcept
{
    const float v = getParameterValue (band);
    // The normalised value is clamped to 0..1 and then mapped to -1..1: 0.85 gives 0.7, Band 2's
    // default.
    return -1.0f + 2.0f * (v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f);   // the rows' linear -1..1
}

void VQMFXStereo::bandDelayTargets (VecX4& positiveTarget, VecX4& negativeTarget) const noexcept
{
    // A setting of 1 means 25 ms, which is 1102.5 samples at 44100 Hz.
    const float fullScale = sampleRate * 0.025f;
    const VecX4 w (getBandValue (0) * fullScale, getBandValue (1) * fullScale,
                   getBandValue (2) * fullScale, getBandValue (3) * fullScale);
    const VecX4 zero (0.0f);
    // A positive setting delays the left channel's band and a negative one the right's; for that
    // band the other side's target is 0.
    positiveTarget = max (w, zero);
    negativeTarget = max (-w, zero);
}

void VQMFXStereo::jumpBandDelays() noexcept
{
    VecX4 p, n;
    bandDelayTargets (p, n);
    positive.setTarget (p, 0);
    negative.setTarget (n, 0);
    positive.length = negative.length = 256;
}

void VQMFXStereo::rampBandDelays (int numSamples) noexcept
{
    VecX4 p, n;
    bandDelayTargets (p, n);
    positive.setTarget (p, numSamples);
    negative.setTarget (n, numSamples);
}

void VQMFXStereo::jumpAmount() noexcept
{
    amount.setTarget (getParameterValue (4), 0);
    amount.length = 256;
}

void VQMFXStereo::prepare (double rate, int)
{
    // A zero, negative or NaN rate leaves everything as it was.
    if (! (rate > 0.0))
        return;
    sampleRate = (float) rate;
    for (auto& bank : banks)
        bank.prepare (sampleRate);
    for (auto& line : lines)
        line.resize (lineFrames);   // clears a ring of unchanged size too
    jumpBandDelays();
    jumpAmount();
}

void VQMFXStereo::process (int numSamples, juce::AudioBuffer<float>& buffer, double)
{
    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    // Before prepare the lines have no buffer, and the audio passes unchanged.
    if (buffer.getNumChannels() < 2 || n < 1 || lines[0].buffer == nullptr)
        return;

    rampBandDelays (n);
    amount.setTarget (getParameterValue (4), n);

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    const VecX4 oneSample (1.0f), zero (0.0f);

    // The caches last only for this block, so the first read of each block redoes the split.
    HeldSplit splits[2];
    for (int i = 0; i < n; ++i)
    {
        const VecX4 bandsLeft = banks[0].split (left[i]);
        const VecX4 bandsRight = banks[1].split (right[i]);
        const VecX4 a (amount.next());
        const VecX4 p = positive.next();
        const VecX4 q = negative.next();

        // Each band is delayed by the amount times its target plus one sample, floored at 0. The
        // read happens before this sample's bands are written.
        const VecX4 eL = splits[0].read (lines[0], max (a * p + oneSample, zero));
        lines[0].write (bandsLeft);
        const VecX4 eR = splits[1].read (lines[1], max (a * q + oneSample, zero));
        lines[1].write (bandsRight);

        // Summing the four delayed lanes rebuilds the channel.
        left[i] = sumLanes (eL);
        right[i] = sumLanes (eR);
    }
}

