#include "dsp/VQMFXDistortion.h"

#include <cmath>

#include "dsp/EffectParameterState.h"
#include "dsp/VecX4.h"

const VQMFXDistortion::TypeRow VQMFXDistortion::distortionTypes[numTypes] = {
    { "BASS SAT",      0.022f, 0.14f,  20.0f,  0.6f, 0.6f, 0.5f  },
    { "BASS DIST",     0.112f, 0.138f, 220.0f, 0.4f, 0.6f, 0.25f },
    { "MID SAT",       0.15f,  0.55f,  20.0f,  0.6f, 0.6f, 0.5f  },
    { "MID DIST",      0.15f,  0.5f,   220.0f, 0.4f, 0.6f, 0.25f },
    { "TREBLE SAT",    0.315f, 0.73f,  20.0f,  0.6f, 0.6f, 0.5f  },
    { "TREBLE DIST",   0.315f, 0.5f,   220.0f, 0.4f, 0.6f, 0.25f },
    { "FULLBAND SAT",  0.03f,  0.76f,  20.0f,  0.6f, 0.6f, 0.5f  },
    { "FULLBAND DIST", 0.03f,  0.67f,  220.0f, 0.4f, 0.6f, 0.25f },
};

const ParameterDescriptor VQMFXDistortion::parameterDescriptors[1] = {
    { 0, ParameterDescriptor::continuous, 0.0f, 1.0f, 0.5f, "DIST AMOUNT", "%", "DIST AMOUNT", nullptr },
};

namespace
{
// The designs are only defined below half the sample rate. At 44.1 kHz and above every corner of
// every type is well inside; at lower host rates the highest corners would fold over and make
// the filters unstable, so they stop short of it.
double limitedCorner (double hz, double rate) noexcept
{
    return juce::jmin (hz, rate * 0.45);
}

// Arctangent per lane, with the single-precision range reduction and minimax polynomial of the
// Cephes library (atanf): within a couple of float ulps of the exact value, at a fraction of the
// cost of two library calls per stereo sample.
VecX4 atanX4 (VecX4 x) noexcept
{
    const VecX4 sign = x & VecX4 (-0.0f);
    const VecX4 a = absX4 (x);
    const VecX4 large = a > VecX4 (2.414213562373095f);
    const VecX4 medium = andNot (large, a > VecX4 (0.4142135623730950f));
    const VecX4 one (1.0f);
    // Large: pi/2 + atan (-1/a); medium: pi/4 + atan ((a - 1) / (a + 1)).
    const VecX4 reduced = select (large, VecX4 (-1.0f) / max (a, one), select (medium, (a - one) / (a + one), a));
    const VecX4 offset = (VecX4 (1.5707963267948966f) & large) | (VecX4 (0.7853981633974483f) & medium);
    const VecX4 z = reduced * reduced;
    VecX4 p = VecX4 (8.05374449538e-2f) * z - VecX4 (1.38776856032e-1f);
    p = p * z + VecX4 (1.99777106478e-1f);
    p = p * z - VecX4 (3.33329491539e-1f);
    return (offset + (p * z * reduced + reduced)) | sign;
}

// One filter stage of both channels' wet and dry paths, a filter per lane: 0 left wet, 1 right
// wet, 2 left dry, 3 right dry.
struct StageX4
{
    VecX4 b0, b1, b2, a1, a2, v1, v2;

    template <typename Filter>
    StageX4 (const Filter& wetLeft, const Filter& wetRight, const Filter& dryLeft, const Filter& dryRight) noexcept
    {
        auto lanes = [&] (auto get) { return VecX4 (get (wetLeft), get (wetRight), get (dryLeft), get (dryRight)); };
        b0 = lanes ([] (const Filter& f) { return f.coefficient (0); });
        b1 = lanes ([] (const Filter& f) { return f.coefficient (1); });
        b2 = lanes ([] (const Filter& f) { return f.coefficient (2); });
        a1 = lanes ([] (const Filter& f) { return f.coefficient (3); });
        a2 = lanes ([] (const Filter& f) { return f.coefficient (4); });
        v1 = lanes ([] (const Filter& f) { return f.state (0); });
        v2 = lanes ([] (const Filter& f) { return f.state (1); });
    }

    VecX4 operator() (VecX4 in) noexcept
    {
        VecX4 out = b0 * in + v1;
        out = out & (absX4 (out) > VecX4 (1.0e-8f));
        v1 = b1 * in - a1 * out + v2;
        v2 = b2 * in - a2 * out;
        return out;
    }
};
}

float VQMFXDistortion::lowCornerHz (const TypeRow& row) noexcept
{
    const float c = row.lowCorner;
    return c * c * c * c * 9000.0f + 70.0f;
}

float VQMFXDistortion::highCornerHz (const TypeRow& row) noexcept
{
    const float m = lowCornerHz (row);
    return (10000.0f - m) * row.highCorner + m;
}

void VQMFXDistortion::createParameters (InsertLocation)
{
    const auto& row = parameterDescriptors[0];
    configureParameter (0, row.name, juce::NormalisableRange<float> (row.minValue, row.maxValue), row.defaultValue);
}

void VQMFXDistortion::saveState (juce::OutputStream& out)
{
    saveParameterValues (*this, out);
    out.writeInt (getDistortionType());
}

void VQMFXDistortion::loadState (juce::InputStream& in)
{
    loadParameterValues (*this, in, MissingStateValue::zero);
    setDistortionType (in.readInt());
    snapMix();
}

void VQMFXDistortion::setDistortionType (int type)
{
    distortionType.store (clampType (type), std::memory_order_relaxed);
}

void VQMFXDistortion::snapMix() noexcept
{
    mix.reset (std::pow (getParameterValue (0), currentRow().mixCurve));
    mix.length = 256;
}

void VQMFXDistortion::prepare (double rate, int)
{
    sampleRate = (float) rate;
    filterBankRate = sampleRate;
    for (auto& position : filters)
        for (auto& filter : position)
            filter.reset();
    designedType = -1;
    snapMix();
}

void VQMFXDistortion::designFilters (const TypeRow& row) noexcept
{
    const double fs = filterBankRate;
    const double low = limitedCorner (lowCornerHz (row), fs);
    const double high = limitedCorner (highCornerHz (row), fs);
    const double smoothing = limitedCorner (2.0 * highCornerHz (row), fs);
    const double smoothingQ = (double) 0.2f;

    const juce::IIRCoefficients designs[numFilterPositions] = {
        juce::IIRCoefficients::makeHighPass (fs, low, 0.5),
        juce::IIRCoefficients::makeLowPass (fs, high, 1.0),
        juce::IIRCoefficients::makeLowPass (fs, smoothing, smoothingQ),
        juce::IIRCoefficients::makeAllPass (fs, low, 0.5),
        juce::IIRCoefficients::makeAllPass (fs, high, 1.0),
        juce::IIRCoefficients::makeAllPass (fs, smoothing, smoothingQ),
        juce::IIRCoefficients::makeAllPass (fs, low, 0.5),
        juce::IIRCoefficients::makeAllPass (fs, high, 1.0),
        juce::IIRCoefficients::makeAllPass (fs, smoothing, smoothingQ),
    };

    for (int p = 0; p < numFilterPositions; ++p)
        for (auto& filter : filters[p])
            filter.setCoefficients (designs[p]);
}

void VQMFXDistortion::process (int numSamples, juce::AudioBuffer<float>& buffer, double)
{
    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    if (buffer.getNumChannels() < 2 || n < 1)
        return;

    const int type = clampType (distortionType.load (std::memory_order_relaxed));
    const auto& row = distortionTypes[type];
    const float amount = getParameterValue (0);
    auto filterAt = [this] (FilterPosition p, int c) -> const Filter& { return filters[p][c]; };
    const float laneMask = ScalarX4::fromBits (0xffffffffu);
    mix.setTarget (std::pow (amount, row.mixCurve), n);
    drive = std::pow (amount, row.driveCurve) * row.driveRange + 1.0f;
    driveNormaliser = 1.0f / std::atan (drive);
    // The corners depend only on the type and the rate: the same designs again would give the
    // same coefficients.
    if (designedType != type)
    {
        designedType = type;
        designFilters (row);
    }

    const float l = drive;
    const float norm = driveNormaliser;
    const float wetLevel = row.wetLevel;
    float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };

    // The dry path inside the wet mix and the dry path proper are the same designs fed the same
    // input, so they are one and the same signal: it is computed once, in the lanes
    // beside the wet path, and both positions keep its state.
    StageX4 stages[3] = {
        { filterAt (wetHighPass, 0), filterAt (wetHighPass, 1), filterAt (dryLow, 0), filterAt (dryLow, 1) },
        { filterAt (wetLowPass, 0), filterAt (wetLowPass, 1), filterAt (dryHigh, 0), filterAt (dryHigh, 1) },
        { filterAt (wetSmoothing, 0), filterAt (wetSmoothing, 1), filterAt (drySmoothing, 0), filterAt (drySmoothing, 1) },
    };
    const VecX4 wetLanes (laneMask, laneMask, 0.0f, 0.0f);
    const VecX4 driveLanes (l, l, 0.0f, 0.0f);
    const VecX4 normaliser (norm);

    for (int i = 0; i < n; ++i)
    {
        const float b = mix.next();
        const float dryShare = 1.0f - b;
        const float xl = channels[0][i], xr = channels[1][i];

        const VecX4 band = stages[1] (stages[0] (VecX4 (xl, xr, xl, xr)));
        const VecX4 driven = atanX4 (band * driveLanes) * normaliser;
        const VecX4 out = stages[2] (select (wetLanes, driven, band));

        const float* lane = out.data();
        for (int c = 0; c < 2; ++c)
        {
            const float w = lane[c];
            const float d = lane[2 + c];
            channels[c][i] = dryShare * d + (dryShare * d + w * wetLevel * b) * b;
        }
    }

    const FilterPosition wetPositions[3] = { wetHighPass, wetLowPass, wetSmoothing };
    const FilterPosition dryPositions[3][2] = { { wetDryLow, dryLow }, { wetDryHigh, dryHigh }, { wetDrySmoothing, drySmoothing } };
    for (int k = 0; k < 3; ++k)
    {
        const float* v1 = stages[k].v1.data();
        const float* v2 = stages[k].v2.data();
        for (int c = 0; c < 2; ++c)
        {
            filters[wetPositions[k]][c].setState (v1[c], v2[c]);
            for (const auto p : dryPositions[k])
                filters[p][c].setState (v1[2 + c], v2[2 + c]);
        }
    }
}

