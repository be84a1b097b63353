#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dsp/FourLaneBlocks.h"
#include "support/DspMeasure.h"
#include "support/RealtimeGuard.h"

using namespace tindrel::test;

namespace
{
constexpr double fs = 48000.0;

// Runs one lane of a block on a mono signal (the same signal in every lane).
template <typename Block>
SampleProcess lane (Block& block, int k)
{
    return [&block, k] (float x) { return block.process (VecX4 (x))[k]; };
}

// The plain delay line: every read before the write, as the blocks do it.
struct PlainDelay : FractionalDelayX4
{
    VecX4 process (VecX4 x) noexcept
    {
        const VecX4 v = runningRead();
        write (x);
        advance();
        return v;
    }
};

void expectInsideRing (const FractionalDelayX4& d, const char* what)
{
    for (int k = 0; k < 4; ++k)
    {
        ASSERT_GE (d.readPosition[k], 0.0f) << what;
        ASSERT_LT (d.readPosition[k], (float) d.length) << what;
    }
}
} // namespace

TEST (RampedValueX4, RestartsOnEveryTargetAndLandsAtOnceWithLengthZero)
{
    RampedValueX4 r (VecX4 (0.0f, 1.0f, 2.0f, 3.0f), 4);
    r.setTarget (VecX4 (4.0f, 1.0f, 0.0f, 3.0f));
    VecX4 v;
    for (int i = 0; i < 4; ++i)
        v = r.next();
    EXPECT_EQ (v[0], 4.0f);
    EXPECT_EQ (v[2], 0.0f);
    EXPECT_FALSE (r.isGliding());
    r.setTarget (r.target); // same target: the glide restarts anyway
    EXPECT_EQ (r.stepsLeft, 4);
    // Steps that do not add up exactly still end on the target.
    r.setTarget (VecX4 (0.1f, 1.0f / 3.0f, 1000.7f, -3.3f), 3);
    for (int i = 0; i < 3; ++i)
        v = r.next();
    EXPECT_EQ (v[1], 1.0f / 3.0f);
    EXPECT_EQ (r.current[2], 1000.7f);
    EXPECT_EQ (r.current[3], -3.3f);
    r.setTarget (VecX4 (9.0f), 0);
    EXPECT_EQ (r.next()[1], 9.0f);
    EXPECT_EQ (r.current[3], 9.0f);
}

// Two cascaded Butterworth sections per lane: low (lane 0) plus high (lane 1) is an all-pass,
// each -6 dB at the crossover; lanes 2 and 3 repeat the split.
TEST (SplitFilterX4, LinkwitzRileyLanesSumToAnAllpass)
{
    for (float crossover : { 120.0f, 1000.0f, 6000.0f })
    {
        SplitFilterX4 first, second;
        first.sampleRate = second.sampleRate = VecX4 ((float) fs);
        first.designCrossover (VecX4 (crossover));
        second.designCrossover (VecX4 (crossover));
        std::vector<float> low, high, sum, low2;
        for (int i = 0; i < 1 << 16; ++i)
        {
            const VecX4 y = second.process (first.process (VecX4 (i == 0 ? 1.0f : 0.0f)));
            low.push_back (y[0]);
            high.push_back (y[1]);
            low2.push_back (y[2]);
            sum.push_back (y[0] + y[1]);
        }
        EXPECT_NEAR (magnitudeDbAt (low, crossover, fs), -6.02, 0.02) << crossover;
        EXPECT_NEAR (magnitudeDbAt (high, crossover, fs), -6.02, 0.02) << crossover;
        EXPECT_EQ (low, low2);
        for (double f : { 0.0, 20.0, 100.0, 500.0, 1000.0, 3000.0, 6000.0, 12000.0, 20000.0 })
            EXPECT_NEAR (magnitudeDbAt (sum, f, fs), 0.0, 0.01) << crossover << " at " << f;
        EXPECT_LT (magnitudeDbAt (low, std::min (crossover * 8.0, 0.45 * fs), fs), -30.0);
        EXPECT_LT (magnitudeDbAt (high, crossover / 8.0, fs), -30.0);
    }
}

TEST (SplitFilterX4, AllpassHasUnitMagnitudeAndHalfATurnAtItsFrequency)
{
    SplitFilterX4 ap;
    ap.sampleRate = VecX4 ((float) fs);
    ap.designAllpass (VecX4 (300.0f, 1000.0f, 4000.0f, 15000.0f));
    const float centres[4] = { 300.0f, 1000.0f, 4000.0f, 15000.0f };
    for (int k = 0; k < 4; ++k)
    {
        ap.reset();
        const auto ir = impulseResponse (lane (ap, k), 1 << 15);
        for (double f : { 10.0, 100.0, 1000.0, 5000.0, 20000.0 })
            EXPECT_NEAR (magnitudeDbAt (ir, f, fs), 0.0, 0.001) << k << " at " << f;
        EXPECT_NEAR (std::abs (std::arg (responseAt (ir, centres[k], fs))), M_PI, 1e-3) << k;
    }
}

// The diffuser's lattice passes every frequency at unit gain, whatever its gain and length;
// a lane with no delay is the memoryless lattice -gain x + (1 - gain^2) x.
TEST (AllpassDelayX4, HasUnitMagnitudeAtEveryFrequency)
{
    AllpassDelayX4 ap;
    ap.resize (512);
    ap.setDelay (VecX4 (37.0f, 113.0f, 1.0f, 0.0f));
    ap.gain = VecX4 (0.6f, -0.7f, 0.3f, 0.5f);
    for (int k = 0; k < 3; ++k)
    {
        ap.clear();
        const auto ir = impulseResponse (lane (ap, k), 1 << 14);
        for (double f : { 0.0, 50.0, 440.0, 1234.5, 5000.0, 11000.0, 23000.0 })
            EXPECT_NEAR (magnitudeDbAt (ir, f, fs), 0.0, 1e-3) << k << " at " << f;
    }
    ap.clear();
    EXPECT_FLOAT_EQ (ap.process (VecX4 (1.0f))[3], -0.5f + 0.75f);
}

TEST (FractionalDelayX4, DelaysEachLaneByItsOwnFractionalLength)
{
    PlainDelay d;
    d.resize (256);
    d.setDelay (VecX4 (1.0f, 2.5f, 17.25f, 100.0f));
    const auto noise = whiteNoise (600, 2);
    std::vector<VecX4> out;
    for (float x : noise)
        out.push_back (d.process (VecX4 (x)));
    for (size_t n = 200; n < noise.size(); ++n)
    {
        EXPECT_FLOAT_EQ (out[n][0], noise[n - 1]);
        EXPECT_FLOAT_EQ (out[n][1], 0.5f * noise[n - 2] + 0.5f * noise[n - 3]);
        EXPECT_FLOAT_EQ (out[n][2], 0.75f * noise[n - 17] + 0.25f * noise[n - 18]);
        EXPECT_FLOAT_EQ (out[n][3], noise[n - 100]);
    }

    // Measured: the low-frequency phase delay of a lane is its delay in samples.
    d.clear();
    const auto ir = impulseResponse (lane (d, 2), 256);
    EXPECT_NEAR (-std::arg (responseAt (ir, 10.0, fs)) / (2.0 * M_PI * 10.0 / fs), 17.25, 1e-3);
}

TEST (FractionalDelayX4, ResizeAndSetDelayKeepReadsInsideTheRing)
{
    PlainDelay d;
    d.resize (64);
    d.setDelay (VecX4 (10.0f, 63.0f, 0.5f, 30.0f));
    d.process (VecX4 (1.0f));
    d.resize (64); // same length: cleared, delay kept
    EXPECT_EQ (d.delay[1], 63.0f);
    EXPECT_EQ (d.process (VecX4 (1.0f))[0], 0.0f);
    d.resize (32); // shorter: delays clamped to the new ring
    EXPECT_EQ (d.delay[0], 10.0f);
    EXPECT_EQ (d.delay[1], 31.0f);

    d.setDelay (VecX4 (-3.0f, 1.0e9f, std::nanf (""), 31.9f));
    EXPECT_EQ (d.delay[0], 0.0f);
    EXPECT_EQ (d.delay[1], 31.0f);
    EXPECT_EQ (d.delay[2], 0.0f);
    expectInsideRing (d, "setDelay");
}

// Random delays, depths and LFO speeds (either sign, some out of range): no lane ever reads
// outside its ring or table (the sanitizer build catches any stray read as well).
TEST (FourLaneBlocks, RandomSettingsNeverReadOutsideTheirBuffers)
{
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> delay (-50.0f, 600.0f), gain (-0.9f, 0.9f), depth (-700.0f, 700.0f), inc (-70000.0f, 70000.0f);
    const auto randomX4 = [&] (auto& dist) { return VecX4 (dist (rng), dist (rng), dist (rng), dist (rng)); };

    MultiTapDelayX4 taps;
    AllpassDelayX4 allpass;
    DampedCombX4 comb;
    ModulatedCombX4 modComb;
    CrossfadeDelayX4 pre;
    for (FractionalDelayX4* d : { (FractionalDelayX4*) &taps, (FractionalDelayX4*) &allpass, (FractionalDelayX4*) &comb,
                                  (FractionalDelayX4*) &modComb, (FractionalDelayX4*) &pre })
        d->resize (500);
    comb.sampleRate = modComb.sampleRate = VecX4 ((float) fs);
    pre.initialise (VecX4 (10.0f));

    const auto noise = whiteNoise (20000, 9);
    for (size_t i = 0; i < noise.size(); ++i)
    {
        if (i % 97 == 0)
        {
            taps.tapVectors = (int) (i / 97) % 7; // beyond the five vectors too
            for (int k = 0; k < MultiTapDelayX4::maxTapVectors; ++k)
                taps.tapDelay[k] = randomX4 (delay), taps.tapGain[k] = randomX4 (gain);
            allpass.setDelay (randomX4 (delay));
            allpass.gain = randomX4 (gain);
            comb.setDelay (randomX4 (delay));
            comb.setDecay (VecX4 (2.0f));
            modComb.setDelay (randomX4 (delay));
            modComb.setDecay (VecX4 (2.0f));
            modComb.depth = randomX4 (depth);
            modComb.lfo.increment = randomX4 (inc);
            pre.retarget (randomX4 (delay));
        }
        const VecX4 x (noise[i]);
        const VecX4 sum = taps.process (x) + allpass.process (x) + comb.process (x) + modComb.process (x) + pre.process (x);
        ASSERT_TRUE (std::isfinite (sum[0]));
        expectInsideRing (allpass, "allpass");
        expectInsideRing (comb, "comb");
        expectInsideRing (modComb, "modulated comb");
        for (int k = 0; k < 4; ++k)
            ASSERT_TRUE (modComb.lfo.phase[k] >= 0.0f && modComb.lfo.phase[k] < 65536.0f) << modComb.lfo.phase[k];
    }
}

// The taps keep what setDelay makes of their delays, and the frame each read, between samples;
// they must read exactly what setting each tap's delay before reading it gives, through delays
// that change, go negative, NaN or past the ring, tap counts beyond the five vectors, and clears.
TEST (MultiTapDelayX4, ReadsAsSettingEachTapsDelayDoes)
{
    std::mt19937 rng (23);
    std::uniform_real_distribution<float> delay (-50.0f, 600.0f), gain (-0.9f, 0.9f);
    const auto randomX4 = [&] (auto& dist) { return VecX4 (dist (rng), dist (rng), dist (rng), dist (rng)); };

    MultiTapDelayX4 taps;
    FractionalDelayX4 reference;
    taps.resize (500);
    reference.resize (500);
    const auto noise = whiteNoise (6000, 3);
    for (size_t i = 0; i < noise.size(); ++i)
    {
        if (i % 97 == 0)
        {
            taps.tapVectors = (int) (i / 97) % 7;
            for (int k = 0; k < MultiTapDelayX4::maxTapVectors; ++k)
                taps.tapDelay[k] = randomX4 (delay), taps.tapGain[k] = randomX4 (gain);
            if (i % 3 == 0)
                taps.tapDelay[0] = VecX4 (std::nanf (""), 2.5f, 1.0e9f, -0.0f);
        }
        else if (i % 13 == 0)
        {
            taps.tapDelay[1] = taps.tapDelay[1] + VecX4 (0.25f);   // a delay gliding between changes
        }
        if (i % 1000 == 500)
        {
            taps.clear();
            reference.clear();
        }
        const VecX4 x (noise[i]);
        VecX4 expected (0.0f);
        const int n = std::clamp (taps.tapVectors, 0, MultiTapDelayX4::maxTapVectors);
        for (int k = 0; k < n; ++k)
        {
            reference.setDelay (taps.tapDelay[k]);
            expected = expected + taps.tapGain[k] * reference.tapRead();
        }
        reference.write (x);
        const VecX4 got = taps.process (x);
        const VecX4 want (sumLanes (expected));
        ASSERT_EQ (std::memcmp (&got, &want, sizeof (VecX4)), 0) << "sample " << i;
    }
}

// The pre-delay's two taps read through the same kept splits and carried frames: exactly what
// setting each tap's delay before reading gives, across fades that end before the next retarget,
// all-zero delays (no reading at all), delays below one frame and clears.
TEST (CrossfadeDelayX4, ReadsAsSettingEachTapsDelayDoes)
{
    std::mt19937 rng (29);
    std::uniform_real_distribution<float> delay (-5.0f, 400.0f);
    CrossfadeDelayX4 pre;
    FractionalDelayX4 reference;
    pre.resize (450);
    reference.resize (450);
    pre.initialise (VecX4 (10.0f));
    const auto noise = whiteNoise (30000, 4);
    for (size_t i = 0; i < noise.size(); ++i)
    {
        if (i % 5003 == 7)
        {
            const auto pick = (i / 5003) % 4;
            pre.retarget (pick == 0 ? VecX4 (0.0f)
                                    : pick == 1 ? VecX4 (0.5f, 0.25f, 3.0f, 0.0f)
                                                : VecX4 (delay (rng), delay (rng), delay (rng), delay (rng)));
        }
        if (i % 10000 == 9000)
        {
            pre.clear();
            reference.clear();
        }
        const VecX4 x (noise[i]);
        const bool readsNothing = pre.fadeCountdown <= 0 && pre.zeroDelay;
        const VecX4 got = pre.process (x);
        VecX4 want;
        if (readsNothing)
        {
            want = pre.tapWeight[0] * x + pre.tapWeight[1] * x;
        }
        else
        {
            reference.setDelay (pre.tapDelay[0]);
            want = pre.tapWeight[0] * reference.tapRead();
            reference.setDelay (pre.tapDelay[1]);
            want = want + pre.tapWeight[1] * reference.tapRead();
        }
        reference.write (x);
        ASSERT_EQ (std::memcmp (&got, &want, sizeof (VecX4)), 0) << "sample " << i;
    }
}

TEST (MultiTapDelayX4, SumsAllTapsIntoEveryLane)
{
    MultiTapDelayX4 taps;
    taps.resize (128);
    taps.tapVectors = 2;
    taps.tapDelay[0] = VecX4 (1.0f, 5.0f, 9.5f, 20.0f);
    taps.tapGain[0] = VecX4 (1.0f, 0.5f, 0.25f, 0.125f);
    taps.tapDelay[1] = VecX4 (40.0f, 0.0f, 60.0f, 70.0f);
    taps.tapGain[1] = VecX4 (-1.0f, 0.0f, 2.0f, 3.0f);
    const auto ir = impulseResponse (lane (taps, 3), 100);
    std::vector<float> expected (100, 0.0f);
    expected[1] = 1.0f, expected[5] = 0.5f, expected[9] = 0.125f, expected[10] = 0.125f, expected[20] = 0.125f;
    expected[40] = -1.0f, expected[60] = 2.0f, expected[70] = 3.0f;
    EXPECT_EQ (ir, expected);
}

TEST (CrossfadeDelayX4, RetargetFadesFromTheOldTapToTheNewOne)
{
    CrossfadeDelayX4 pre;
    pre.resize (1024);
    pre.initialise (VecX4 (100.0f));
    pre.process (VecX4 (1.0f)); // an impulse now sits 100 samples back at n = 100
    pre.retarget (VecX4 (10.0f));
    const int oldTap = 1 - pre.activeTap;
    pre.process (VecX4 (0.0f));
    EXPECT_FLOAT_EQ (pre.tapWeight[oldTap][0], 4095.0f / 4096.0f);
    for (int i = 1; i < 4096; ++i)
        pre.process (VecX4 (0.0f));
    EXPECT_EQ (pre.tapWeight[oldTap][0], 0.0f);
    EXPECT_EQ (pre.tapWeight[pre.activeTap][0], 1.0f);

    // A step through the settled line arrives 10 samples later.
    std::vector<float> out;
    for (int i = 0; i < 20; ++i)
        out.push_back (pre.process (VecX4 (1.0f))[0]);
    EXPECT_EQ (out[9], 0.0f);
    EXPECT_EQ (out[10], 1.0f);

    // Zero delay without a fade passes the input scaled by the weights.
    CrossfadeDelayX4 direct;
    direct.resize (16);
    direct.initialise (VecX4 (0.0f));
    direct.tapWeight[1] = VecX4 (0.5f);
    EXPECT_EQ (direct.process (VecX4 (2.0f))[2], 3.0f);
}

TEST (DampedCombX4, DecaysBySixtyDecibelsInTheSetTime)
{
    DampedCombX4 comb;
    comb.resize (4096);
    comb.sampleRate = VecX4 ((float) fs);
    comb.setDelay (VecX4 (1600.0f, 1531.3f, 997.0f, 2203.5f)); // lane 0: fs * 0.1 / 3
    comb.setDamping (VecX4 (15000.0f));
    comb.setDecay (VecX4 (0.1f, 1.0f, 0.5f, 2.0f));
    // delay = fs T / 3 gives a loop gain of exactly -20 dB.
    EXPECT_NEAR (comb.feedbackGain[0], 0.1f, 1e-6f);

    const float decay[4] = { 0.1f, 1.0f, 0.5f, 2.0f };
    for (int k = 1; k < 4; ++k)
    {
        comb.clear();
        // Measured in the band below 200 Hz, where the damping takes almost nothing per pass and
        // the loop gain alone sets the decay.
        Biquad lowPass[2];
        for (auto& b : lowPass)
            b.setCoefficients (Biquad::designButterworthLowPass (fs, 200.0));
        const auto ir = impulseResponse ([&] (float x) { return lowPass[1].process (lowPass[0].process (comb.process (VecX4 (x))[k])); },
                                         (int) (fs * decay[k] * 1.5));
        EXPECT_NEAR (decayTimeSeconds (ir, fs), decay[k], 0.05 * decay[k]) << k;
    }

    // The damping low-pass is -3 dB at its frequency: measured through one pass of the loop.
    DampedCombX4 once;
    once.resize (8);
    once.sampleRate = VecX4 ((float) fs);
    once.setDelay (VecX4 (1.0f));
    once.setDamping (VecX4 (2000.0f));
    once.feedbackGain = VecX4 (1.0f);
    std::vector<float> ir;
    VecX4 out;
    for (int i = 0; i < 4096; ++i)
    {
        // Feed the impulse into the ring once, then keep the loop open by zeroing feedback.
        out = once.process (VecX4 (i == 0 ? 1.0f : 0.0f));
        once.feedbackGain = VecX4 (0.0f);
        ir.push_back (out[0]);
    }
    EXPECT_NEAR (magnitudeDbAt (ir, 2000.0, fs), -3.01, 0.05);
    EXPECT_NEAR (magnitudeDbAt (ir, 0.0, fs), 0.0, 0.01);
}

TEST (ModulatedCombX4, OutputTapFollowsTheLfoBehindTheNominalDelay)
{
    ModulatedCombX4 comb;
    comb.resize (1024);
    comb.sampleRate = VecX4 ((float) fs);
    comb.setDelay (VecX4 (100.0f));
    comb.setDecay (VecX4 (1.0f));
    comb.depth = VecX4 (0.0f, 8.0f, 16.0f, 5.5f);
    comb.lfo.phase = VecX4 (16384.0f); // sine peak: the LFO reads 1
    comb.lfo.increment = VecX4 (0.0f);

    const auto ir0 = impulseResponse (lane (comb, 0), 300);
    EXPECT_EQ (ir0[100], 1.0f);
    comb.clear();
    const auto ir1 = impulseResponse (lane (comb, 1), 300);
    EXPECT_EQ (ir1[107], 0.0f);
    EXPECT_NEAR (ir1[108], 1.0f, 1e-6f);
    comb.clear();
    const auto ir3 = impulseResponse (lane (comb, 3), 300);
    EXPECT_NEAR (ir3[105], 0.5f, 1e-6f);
    EXPECT_NEAR (ir3[106], 0.5f, 1e-6f);
}

TEST (SineLfoX4, RunsEitherWayAroundTheTable)
{
    SineLfoX4 lfo;
    const float inc[4] = { 100.5f, -100.5f, -3000.0f, 70000.0f };
    lfo.increment = VecX4 (inc[0], inc[1], inc[2], inc[3]);
    for (int n = 0; n < 5000; ++n)
    {
        const VecX4 v = lfo.read();
        for (int k = 0; k < 4; ++k)
        {
            const double expected = 0.5 + 0.5 * std::sin (2.0 * M_PI * std::fmod ((double) n * inc[k], 65536.0) / 65536.0);
            ASSERT_NEAR (v[k], expected, 2e-3) << "lane " << k << " step " << n;
            ASSERT_GE (lfo.phase[k], 0.0f);
            ASSERT_LT (lfo.phase[k], 65536.0f);
        }
    }
    lfo.increment = VecX4 (std::nanf (""));
    lfo.read();
    lfo.read();
    EXPECT_EQ (lfo.phase[0], 0.0f);
}

TEST (FilterSlotX4, GlidesTheTypesDesignAndBypassesToAUnityPeak)
{
    FilterSlotX4 slot;
    slot.sampleRate = VecX4 ((float) fs);
    slot.setType (FilterSlotX4::lowShelf);
    slot.gain.setTarget (VecX4 (4.0f));
    slot.q.setTarget (VecX4 (0.7f));
    for (int i = 0; i < 256; ++i)
        slot.process (VecX4 (0.0f));
    EXPECT_FALSE (slot.gain.isGliding());
    EXPECT_NEAR (BiquadX4::magnitudeAt (slot.coeffs, VecX4 (0.0f), slot.sampleRate)[0], 4.0f, 1e-3f);

    // Bypass: a peak gliding to unity, reached after exactly 256 samples.
    slot.setBypassed (true);
    for (int i = 0; i < 255; ++i)
        slot.process (VecX4 (0.0f));
    EXPECT_GT (std::abs (BiquadX4::magnitudeAt (slot.coeffs, slot.frequency.current, slot.sampleRate)[0] - 1.0f), 1e-3f);
    slot.process (VecX4 (0.0f));
    for (float f : { 10.0f, 1000.0f, 20000.0f })
        EXPECT_NEAR (BiquadX4::magnitudeAt (slot.coeffs, VecX4 (f), slot.sampleRate)[0], 1.0f, 1e-5f);

    // Bypass off: the next sample is the shelf again.
    slot.setBypassed (false);
    slot.process (VecX4 (0.0f));
    EXPECT_NEAR (BiquadX4::magnitudeAt (slot.coeffs, VecX4 (0.0f), slot.sampleRate)[0], 4.0f, 1e-3f);
}

// A high- or low-pass reads neither Q nor gain: their glides wait for a type that does, and the
// slot does not redesign meanwhile.
TEST (FilterSlotX4, GlidesThatTheTypeIgnoresDoNotKeepItRedesigning)
{
    for (int type : { (int) FilterSlotX4::highPass, (int) FilterSlotX4::lowPass })
    {
        FilterSlotX4 slot;
        slot.sampleRate = VecX4 ((float) fs);
        slot.setType (type);
        slot.process (VecX4 (0.0f));
        slot.q.setTarget (VecX4 (2.0f));
        slot.gain.setTarget (VecX4 (8.0f));
        slot.frequency.setTarget (VecX4 (500.0f), 16);
        for (int i = 0; i < 20; ++i)
            slot.process (VecX4 (0.0f));
        const auto designed = type == FilterSlotX4::highPass ? BiquadX4::designButterworthHighPass (slot.sampleRate, VecX4 (500.0f))
                                                             : BiquadX4::designButterworthLowPass (slot.sampleRate, VecX4 (500.0f));
        EXPECT_EQ (slot.coeffs.b0[0], designed.b0[0]);
        EXPECT_EQ (slot.q.stepsLeft, 256);

        // Nothing redesigns now: a poisoned set stays in place.
        slot.coeffs = {};
        EXPECT_EQ (slot.process (VecX4 (1.0f))[0], 0.0f);

        // A type that reads the glides picks them up where they stood.
        slot.setType (FilterSlotX4::peak);
        EXPECT_EQ (slot.q.stepsLeft, 255);
    }
}

TEST (FourLaneBlocks, ProcessingNeverAllocatesOrLocks)
{
    AllpassDelayX4 allpass;
    ModulatedCombX4 comb;
    MultiTapDelayX4 taps;
    CrossfadeDelayX4 pre;
    FilterSlotX4 slot;
    SplitFilterX4 split;
    allpass.resize (300);
    comb.resize (300);
    taps.resize (300);
    pre.resize (300);
    comb.sampleRate = split.sampleRate = VecX4 ((float) fs);
    taps.tapVectors = 5;
    split.designCrossover (VecX4 (500.0f));
    slot.frequency.setTarget (VecX4 (300.0f));
    EXPECT_REALTIME_SAFE ({
        pre.retarget (VecX4 (7.0f));
        comb.setDelay (VecX4 (99.0f));
        comb.setDecay (VecX4 (1.0f));
        comb.setDamping (VecX4 (5000.0f));
        float sum = 0.0f;
        for (int i = 0; i < 1000; ++i)
        {
            const VecX4 x ((float) (i % 7));
            sum += (allpass.process (x) + comb.process (x) + taps.process (x) + pre.process (x) + slot.process (x) + split.process (x))[0];
        }
        EXPECT_TRUE (std::isfinite (sum));
    });
}
