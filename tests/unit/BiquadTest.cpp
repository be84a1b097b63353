/*
 * Tests the four-lane BiquadX4 and the scalar Biquad section designs against analogue prototypes,
 * against each other and against their closed-form magnitude. A table of Design records is fed
 * through designX4, which turns each record into coefficients broadcast across all lanes.
 * laneImpulseResponse runs one lane on an impulse so the DspMeasure helpers can read its magnitude
 * at a frequency, and prototypeMagnitude gives the value expected at that point. Other tests pin
 * named response points, lane independence, scalar-versus-vector agreement, the four-band set and
 * the state behaviour of undesigned and decaying filters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "dsp/Biquad.h"
#include "support/DspMeasure.h"

using namespace tindrel::test;

namespace
{
// Both prototypeMagnitude and designX4 switch on Kind, so a new kind needs a case in each. Kind (i
// % 6) in MagnitudeAtMatchesTheMeasuredResponse relies on there being six kinds, listed in this
// order.
enum class Kind { peak, lowShelf, highShelf, butterworthHighPass, butterworthLowPass, resonantLowPass };

struct Design
{
    Kind kind;
    // Butterworth kinds ignore q and gainDb, and resonantLowPass ignores gainDb, in both the
    // prototype and the design.
    double fs, f0, q, gainDb;
};

// The analogue prototypes the designs map through the bilinear transform, evaluated at the
// prewarped frequency that lands on f.
double prototypeMagnitude (const Design& d, double f)
{
    // Ratio of prewarped tangents, so that f = f0 gives omega = 1 and f = 0 gives omega = 0, the
    // prototype's DC point.
    const double omega = std::tan (M_PI * f / d.fs) / std::tan (M_PI * d.f0 / d.fs);
    const std::complex<double> s (0.0, omega);
    // a is the square root of the linear gain. For the peak at s = j the numerator is j a/q and
    // the denominator j/(a q), so |h| = a^2. For 12 dB, a ≈ 1.995 and |h| ≈ 3.98.
    const double a = std::pow (10.0, d.gainDb / 40.0), rootA = std::sqrt (a);
    std::complex<double> h;
    switch (d.kind)
    {
        case Kind::peak:                h = (s * s + s * (a / d.q) + 1.0) / (s * s + s / (a * d.q) + 1.0); break;
        // At s = 0 this gives a * a / 1 = a^2, the shelf's full linear gain. In the high-shelf
        // formula below, s = 0 gives a * 1 / a = 1.
        case Kind::lowShelf:            h = a * (s * s + s * (rootA / d.q) + a) / (a * s * s + s * (rootA / d.q) + 1.0); break;
        case Kind::highShelf:           h = a * (a * s * s + s * (rootA / d.q) + 1.0) / (s * s + s * (rootA / d.q) + a); break;
        case Kind::butterworthHighPass: h = s * s / (s * s + std::sqrt (2.0) * s + 1.0); break;
        case Kind::butterworthLowPass:  h = 1.0 / (s * s + std::sqrt (2.0) * s + 1.0); break;
        case Kind::resonantLowPass:     h = 1.0 / (s * s + s / d.q + 1.0); break;
    }
    return std::abs (h);
}

BiquadX4::Coefficients designX4 (const Design& d)
{
    // The designers take amplitude gain 10^(dB/20), while the prototype uses 10^(dB/40). All
    // inputs are narrowed to float and broadcast to all four lanes.
    const VecX4 fs ((float) d.fs), f ((float) d.f0), q ((float) d.q), g ((float) std::pow (10.0, d.gainDb / 20.0));
    switch (d.kind)
    {
        case Kind::peak:                return BiquadX4::designPeak (fs, f, q, g);
        case Kind::lowShelf:            return BiquadX4::designLowShelf (fs, f, q, g);
        case Kind::highShelf:           return BiquadX4::designHighShelf (fs, f, q, g);
        case Kind::butterworthHighPass: return BiquadX4::designButterworthHighPass (fs, f);
        case Kind::butterworthLowPass:  return BiquadX4::designButterworthLowPass (fs, f);
        case Kind::resonantLowPass:     return BiquadX4::designResonantLowPass (fs, f, q);
    }
    // Reached only for a value outside the enumerators; it yields value-initialised coefficients.
    return {};
}

std::vector<float> laneImpulseResponse (const BiquadX4::Coefficients& c, int lane, int length)
{
    BiquadX4 filter;
    filter.setCoefficients (c);
    // The same input goes to every lane and only the chosen lane's output is kept. Because filter
    // is captured by reference, its state carries over from sample to sample.
    return impulseResponse ([&] (float x) { return filter.process (VecX4 (x))[lane]; }, length);
}

BiquadX4::Coefficients laneOf (const BiquadX4::Coefficients& c, int lane)
{
    // Copies one lane's five coefficients into all four lanes.
    return { VecX4 (c.b0[lane]), VecX4 (c.b1[lane]), VecX4 (c.b2[lane]), VecX4 (c.a1[lane]), VecX4 (c.a2[lane]) };
}

// Peak and shelf rows each include a 0 dB case, and there are designs at fs/4 and near Nyquist at
// 96 kHz. The 0 in q for the Butterworth rows is never read.
const Design designs[] = {
    { Kind::peak, 48000, 1000, 1.5, 12 },    { Kind::peak, 48000, 1000, 0.2, -24 },
    { Kind::peak, 44100, 40, 4.2, 24 },      { Kind::peak, 96000, 15000, 0.7, 6 },
    { Kind::peak, 48000, 3000, 1.0, 0 },     { Kind::lowShelf, 48000, 100, 0.5, 12 },
    { Kind::lowShelf, 48000, 2000, 1.0, -24 }, { Kind::lowShelf, 48000, 500, 0.7, 0 },
    { Kind::highShelf, 48000, 7500, 0.5, 12 }, { Kind::highShelf, 44100, 300, 2.0, -18 },
    { Kind::highShelf, 48000, 5000, 0.7, 0 },  { Kind::butterworthHighPass, 48000, 80, 0, 0 },
    { Kind::butterworthHighPass, 48000, 12000, 0, 0 }, { Kind::butterworthLowPass, 48000, 12000, 0, 0 },
    { Kind::butterworthLowPass, 44100, 200, 0, 0 },    { Kind::resonantLowPass, 48000, 2000, 8.0, 0 },
    { Kind::resonantLowPass, 48000, 500, 0.5, 0 },
};
} // namespace

// Every design, measured from its impulse response, against its analogue prototype at f0 and
// at octaves around it: peak gain at the centre, shelf plateaus, -3 dB points.
TEST (BiquadX4, DesignsFollowTheirAnaloguePrototypes)
{
    for (const auto& d : designs)
    {
        // 65536 samples give the narrow and low designs room to decay before the spectrum is read.
        const auto ir = laneImpulseResponse (designX4 (d), 0, 1 << 16);
        for (double ratio : { 0.0, 1.0 / 16, 0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0, 16.0 })
        {
            const double f = d.f0 * ratio;
            // Skips points near or past Nyquist, where the tangent grows without bound. For
            // example, f0 = 12000 at 48000 with ratio 2 gives 24000 ≥ 23520, so it is skipped.
            if (f >= 0.49 * d.fs)
                continue;
            const double expected = prototypeMagnitude (d, f);
            // Example: the 80 Hz high-pass at ratio 1/16 has omega ≈ 1/16, so |h| ≈ omega^2 ≈
            // 0.004, and that point is skipped.
            if (expected < 1.0e-2)
                continue; // stop-band depth is limited by float coefficients, not worth pinning
            // A 0.06 dB tolerance is allowed between the measured and the prototype response.
            EXPECT_NEAR (magnitudeDbAt (ir, f, d.fs), gainToDb (expected), 0.06)
                << "kind " << (int) d.kind << " f0 " << d.f0 << " at " << f;
        }
    }
}

// Checks BiquadX4::magnitudeAt, the closed form, at points whose values follow directly from the
// designs.
TEST (BiquadX4, NamedPointsOfTheResponses)
{
    const VecX4 fs (48000.0f);
    // Peak: g at the centre for any g.
    for (float g : { 0.0625f, 0.5f, 1.0f, 3.0f, 15.85f })
        EXPECT_NEAR (BiquadX4::magnitudeAt (BiquadX4::designPeak (fs, VecX4 (1234.0f), VecX4 (2.0f), VecX4 (g)), VecX4 (1234.0f), fs)[0], g, g * 1e-4f);
    // Shelves: g on their plateau, 1 on the other side.
    const auto low = BiquadX4::designLowShelf (fs, VecX4 (1000.0f), VecX4 (0.7f), VecX4 (4.0f));
    const auto high = BiquadX4::designHighShelf (fs, VecX4 (1000.0f), VecX4 (0.7f), VecX4 (4.0f));
    EXPECT_NEAR (BiquadX4::magnitudeAt (low, VecX4 (0.0f), fs)[0], 4.0f, 1e-4f);
    EXPECT_NEAR (BiquadX4::magnitudeAt (low, VecX4 (24000.0f), fs)[0], 1.0f, 1e-4f);
    EXPECT_NEAR (BiquadX4::magnitudeAt (high, VecX4 (0.0f), fs)[0], 1.0f, 1e-4f);
    // The high shelf at Nyquist gets a tenfold looser tolerance than the other plateau checks.
    EXPECT_NEAR (BiquadX4::magnitudeAt (high, VecX4 (24000.0f), fs)[0], 4.0f, 1e-3f);
    // Butterworth low-pass at fs/4: -3.01 dB.
    EXPECT_NEAR (BiquadX4::magnitudeAt (BiquadX4::designButterworthLowPass (fs, VecX4 (12000.0f)), VecX4 (12000.0f), fs)[0],
                 0.70710678f, 1e-5f);
    // A unity peak is the identity: b0 = 1, b1 = a1, b2 = a2.
    const auto unity = BiquadX4::designPeak (fs, VecX4 (700.0f), VecX4 (1.0f), VecX4 (1.0f));
    // b1 and b2 must match a1 and a2 bit for bit, so numerator and denominator cancel exactly.
    EXPECT_FLOAT_EQ (unity.b0[0], 1.0f);
    EXPECT_EQ (unity.b1[0], unity.a1[0]);
    EXPECT_EQ (unity.b2[0], unity.a2[0]);
}

// The display's formula against the filter's measured response, for arbitrary stable sets.
TEST (BiquadX4, MagnitudeAtMatchesTheMeasuredResponse)
{
    // A fixed seed keeps the random designs the same from run to run.
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> freq (20.0f, 20000.0f), q (0.2f, 6.0f), db (-24.0f, 24.0f);
    for (int i = 0; i < 8; ++i)
    {
        // Eight designs cycle through the six kinds, so peak and lowShelf appear twice. Draws for
        // q and dB are taken even when the kind ignores them.
        const Design d { Kind (i % 6), 48000, freq (rng), q (rng), db (rng) };
        const auto c = designX4 (d);
        const auto ir = laneImpulseResponse (c, 0, 1 << 15);
        // The tolerance is 2e-4 absolute below unity magnitude and relative above it.
        for (float f : { 0.0f, 50.0f, 440.0f, 3000.0f, 10000.0f, 20000.0f })
            EXPECT_NEAR (BiquadX4::magnitudeAt (c, VecX4 (f), VecX4 (48000.0f))[0], magnitudeAt (ir, f, 48000.0),
                         2e-4 * std::max (1.0, magnitudeAt (ir, f, 48000.0)))
                << i << " at " << f;
    }
    // At DC z = 1, so H reduces to (b0 + b1 + b2)/(1 + a1 + a2), with a0 normalised to 1.
    const auto c = designX4 ({ Kind::peak, 48000, 900, 1.0, 9 });
    EXPECT_FLOAT_EQ (BiquadX4::magnitudeAt (c, VecX4 (0.0f), VecX4 (48000.0f))[0],
                     (c.b0[0] + c.b1[0] + c.b2[0]) / (1.0f + c.a1[0] + c.a2[0]));
}

// Four different filters in the lanes give exactly what four scalar sections give.
TEST (BiquadX4, LanesEqualFourScalarSections)
{
    const Biquad::Coefficients sets[4] = {
        Biquad::designButterworthHighPass (48000, 200), Biquad::designButterworthLowPass (48000, 5000),
        Biquad::designResonantLowPass (44100, 1200, 6.0), Biquad::designResonantLowPass (96000, 300, 0.6) };
    Biquad scalar[4];
    BiquadX4 vector;
    // Lane k takes each coefficient from sets[k].
    vector.setCoefficients ({ VecX4 (sets[0].b0, sets[1].b0, sets[2].b0, sets[3].b0), VecX4 (sets[0].b1, sets[1].b1, sets[2].b1, sets[3].b1),
                              VecX4 (sets[0].b2, sets[1].b2, sets[2].b2, sets[3].b2), VecX4 (sets[0].a1, sets[1].a1, sets[2].a1, sets[3].a1),
                              VecX4 (sets[0].a2, sets[1].a2, sets[2].a2, sets[3].a2) });
    for (int k = 0; k < 4; ++k)
        scalar[k].setCoefficients (sets[k]);

    const auto noise = whiteNoise (4096, 5);
    // At step i, lane k sees noise[i + k], so each lane gets the noise sequence offset by k, and
    // scalar section k gets the same sequence. ASSERT_EQ demands exact equality, not nearness.
    for (size_t i = 0; i + 3 < noise.size(); ++i)
    {
        const VecX4 y = vector.process (VecX4 (noise[i], noise[i + 1], noise[i + 2], noise[i + 3]));
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (y[k], scalar[k].process (noise[i + (size_t) k])) << "lane " << k << " sample " << i;
    }
}

// The scalar designs (double precision) agree with the vector ones (float polynomials).
TEST (Biquad, DesignsAgreeWithTheFourLaneDesigns)
{
    const VecX4 fs (48000.0f), f (3000.0f);
    const struct { Biquad::Coefficients scalar; BiquadX4::Coefficients vector; } pairs[] = {
        { Biquad::designButterworthHighPass (48000, 3000), BiquadX4::designButterworthHighPass (fs, f) },
        { Biquad::designButterworthLowPass (48000, 3000), BiquadX4::designButterworthLowPass (fs, f) },
        { Biquad::designResonantLowPass (48000, 3000, 3.0), BiquadX4::designResonantLowPass (fs, f, VecX4 (3.0f)) } };
    for (const auto& p : pairs)
    {
        // The double-precision designs and the float designs must agree within 1e-6 per
        // coefficient.
        EXPECT_NEAR (p.scalar.b0, p.vector.b0[0], 1e-6f);
        EXPECT_NEAR (p.scalar.b1, p.vector.b1[0], 1e-6f);
        EXPECT_NEAR (p.scalar.b2, p.vector.b2[0], 1e-6f);
        EXPECT_NEAR (p.scalar.a1, p.vector.a1[0], 1e-6f);
        EXPECT_NEAR (p.scalar.a2, p.vector.a2[0], 1e-6f);
    }
    Biquad b;
    // The expectations imply division by the fourth argument, 2: b1 = 4/2 = 2 and a2 = 0.5/2 =
    // 0.25.
    b.setCoefficients (2.0, 4.0, 6.0, 2.0, 1.0, 0.5);
    EXPECT_EQ (b.coeffs.b1, 2.0f);
    EXPECT_EQ (b.coeffs.a2, 0.25f);
}

TEST (BiquadX4, FourBandSetTakesEachBandFromItsOwnDesign)
{
    const VecX4 fs (48000.0f), f (100.0f, 500.0f, 2500.0f, 7500.0f), q (0.5f, 1.5f, 1.5f, 0.5f), g (2.0f, 0.3f, 5.0f, 0.1f);
    // Each lane gets its own frequency, Q and gain.
    const auto set = BiquadX4::designFourBand (fs, f, q, g);
    const BiquadX4::Coefficients parts[4] = { BiquadX4::designLowShelf (fs, f, q, g), BiquadX4::designPeak (fs, f, q, g),
                                              BiquadX4::designPeak (fs, f, q, g), BiquadX4::designHighShelf (fs, f, q, g) };
    // Lane 0 must equal the low shelf, lanes 1 and 2 the peaks, and lane 3 the high shelf, each
    // bit for bit in its own lane.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (set.b0[k], parts[k].b0[k]);
        EXPECT_EQ (set.b1[k], parts[k].b1[k]);
        EXPECT_EQ (set.b2[k], parts[k].b2[k]);
        EXPECT_EQ (set.a1[k], parts[k].a1[k]);
        EXPECT_EQ (set.a2[k], parts[k].a2[k]);
    }
}

TEST (BiquadX4, UndesignedFilterIsSilentAndOnlyTheScalarOneSnapsTinyOutputs)
{
    BiquadX4 silent;
    // With no coefficients set, the filter outputs zero and reports zero magnitude.
    EXPECT_EQ (silent.process (VecX4 (1.0f))[2], 0.0f);
    EXPECT_EQ (silent.magnitudeAt (VecX4 (1000.0f), VecX4 (48000.0f))[1], 0.0f);

    // A slow low-pass's tail: the scalar section reaches exact zero and stays there.
    Biquad scalar;
    scalar.setCoefficients (Biquad::designButterworthLowPass (48000, 100));
    BiquadX4 vector;
    // The vector filter runs the float design of the same low-pass in every lane.
    vector.setCoefficients (laneOf (designX4 ({ Kind::butterworthLowPass, 48000, 100, 0, 0 }), 0));
    scalar.process (1.0f);
    vector.process (VecX4 (1.0f));
    int i = 0;
    // Runs both filters until the scalar state is exactly zero. The 200000 cap stops the loop if
    // it never gets there, and the check below then fails.
    while ((scalar.z1 != 0.0f || scalar.z2 != 0.0f) && i < 200000)
        scalar.process (0.0f), vector.process (VecX4 (0.0f)), ++i;
    EXPECT_LT (i, 200000);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ (scalar.process (0.0f), 0.0f);
    // At that same sample the vector lane still holds a nonzero state.
    EXPECT_NE (vector.z1[0], 0.0f);
    scalar.reset();
    EXPECT_EQ (scalar.z1, 0.0f);
}
