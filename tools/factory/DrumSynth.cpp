/*
 * Renders the factory drum takes sample by sample at synthRate from nothing but a seeded Rng.
 * renderDrum walks each layer and variant; renderHit turns them into a strike strength and a seed,
 * clears a buffer and hands it to one per-drum voice, then finish trims, fades and levels the
 * result. The voices shape noise, sines and band-limited squares with the Biquad helpers,
 * MovingLowPass, decay, rise and shape. Each voice draws from the one Rng in a fixed order, so any
 * added, removed or reordered draw changes every later value and therefore the rendered audio.
 */
#include "tools/factory/DrumSynth.h"

#include "dsp/Biquad.h"

#include <cmath>

namespace factory
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

// SplitMix64 to spread a seed, xorshift64* to draw: the same numbers on every platform, unlike
// the standard library's distributions.
class Rng
{
public:
    // Mixing the seed sends seeds that differ only in a few low bits, such as neighbouring
    // variants, to unrelated states. A zero state would make xorshift return zero forever, so it
    // is replaced.
    explicit Rng (uint64_t seed) : state (mix (seed))
    {
        if (state == 0)
            state = 0x9e3779b97f4a7c15ull;
    }

    static uint64_t mix (uint64_t z) noexcept
    {
        z += 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // Each call moves the state on, so the order of calls decides every later number. The multiply
    // scrambles only the output, never the stored state.
    uint64_t next() noexcept
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545f4914f6cdd1dull;
    }

    // Shifting out 11 bits leaves 53, and dividing by 2^53 gives a double in [0, 1) that holds
    // every one of them exactly; white maps that onto [-1, 1).
    double uniform() noexcept { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }
    float white() noexcept { return (float) (uniform() * 2.0 - 1.0); }

    // value scaled by a random factor within 1 +- spread.
    double around (double value, double spread) noexcept { return value * (1.0 + spread * (uniform() * 2.0 - 1.0)); }

private:
    // Never zero after construction, and xorshift keeps a nonzero state nonzero.
    uint64_t state;
};

//==============================================================================
Biquad highPass (double f)
{
    // Each call returns a new filter with its own state, which is why the voices build two
    // identical high-passes when they want a steeper cascade.
    Biquad b;
    b.setCoefficients (Biquad::designButterworthHighPass (synthRate, f));
    return b;
}

Biquad lowPass (double f)
{
    Biquad b;
    b.setCoefficients (Biquad::designButterworthLowPass (synthRate, f));
    return b;
}

// Unity gain at the centre.
Biquad bandPass (double f, double q)
{
    // alpha widens the band as q falls: at f = 1900 Hz and q = 1.1, w ≈ 0.271 and alpha ≈ 0.122.
    const double w = twoPi * f / synthRate;
    const double alpha = std::sin (w) / (2.0 * q);
    Biquad b;
    b.setCoefficients (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos (w), 1.0 - alpha);
    return b;
}

Biquad peak (double f, double q, double gainDb)
{
    // a is the square root of the linear gain. Numerator and denominator share c and differ only
    // in alpha * a against alpha / a, so 3 dB gives a ≈ 1.189 and about 1.41 in amplitude at the
    // centre.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = twoPi * f / synthRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double c = -2.0 * std::cos (w);
    Biquad b;
    b.setCoefficients (1.0 + alpha * a, c, 1.0 - alpha * a, 1.0 + alpha / a, c, 1.0 - alpha / a);
    return b;
}

// A low-pass whose cutoff may move every sample: how cymbals and wires darken as they ring.
struct MovingLowPass
{
    // Previous output, the filter's only state.
    double z = 0.0;

    float process (float x, double cutoffHz) noexcept
    {
        // One pole with a = exp(-2π fc / rate). Clamping the cutoff keeps a between 0 and 1; 3500
        // Hz gives a ≈ 0.607.
        const double a = std::exp (-twoPi * juce::jlimit (10.0, 20000.0, cutoffHz) / synthRate);
        z = (1.0 - a) * x + a * z;
        return (float) z;
    }
};

// Band-limited square (polyBLEP): the metallic partials of hats and cymbals sit high above the
// oscillators, where a naive square would fold its harmonics back as hiss.
struct Square
{
    // Fraction of a cycle, kept in [0, 1).
    double phase;
    // Cycles per sample; the highest cymbal square, about 1309 Hz, gives about 0.030.
    double inc;

    Square (double hz, double startPhase) : phase (startPhase), inc (hz / synthRate) {}

    // Runs from -1 to 0 over the sample after a jump and from 0 to 1 over the sample before it,
    // smoothing one edge of the square.
    static double blep (double t, double dt) noexcept
    {
        if (t < dt)
        {
            t /= dt;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - dt)
        {
            t = (t - 1.0) / dt;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    }

    float next() noexcept
    {
        // The naive square jumps up at phase 0 and down at 0.5. The upward edge gets the
        // correction added; the downward one is handled below by measuring the phase from half a
        // cycle on and subtracting.
        double v = phase < 0.5 ? 1.0 : -1.0;
        v += blep (phase, inc);
        double half = phase + 0.5;
        if (half >= 1.0)
            half -= 1.0;
        v -= blep (half, inc);
        phase += inc;
        if (phase >= 1.0)
            phase -= 1.0;
        return (float) v;
    }
};

// Zero before t = 0, so a clap burst that has not started yet adds nothing; at t = tau the value
// is 1/e ≈ 0.37.
inline double decay (double t, double tau) noexcept { return t < 0.0 ? 0.0 : std::exp (-t / tau); }

// Raised-cosine rise from 0 at t = 0 to 1 at t = seconds.
inline double rise (double t, double seconds) noexcept
{
    if (t <= 0.0)
        return 0.0;
    // Halfway through the rise the level is 0.5.
    return t >= seconds ? 1.0 : 0.5 - 0.5 * std::cos (pi * t / seconds);
}

// Saturation normalised so that full scale stays full scale.
inline double shape (double x, double drive) noexcept { return std::tanh (drive * x) / std::tanh (drive); }

struct Strike
{
    // renderHit gives 0.42 to 1.0, nudged by up to ±0.02 per variant.
    double intensity; // about 0.4 (soft) to 1.0 (hard)
    // clap reads it to choose three or four bursts.
    int layer;
    int layers;
};

//==============================================================================
void kick (const Strike& s, Rng& rng, juce::AudioBuffer<float>& out)
{
    const double i = s.intensity;
    // around adds a small random spread to each value, so every take is slightly detuned. At full
    // intensity the pitch falls from about 340 Hz toward about 48 Hz.
    const double fEnd = rng.around (46.0 * (1.0 + 0.05 * i), 0.006);
    const double fStart = rng.around (140.0 + 200.0 * i, 0.02);
    const double sweep = rng.around (0.014 + 0.012 * i, 0.05);
    const double bodyTau = rng.around (0.15 + 0.15 * i, 0.04);
    const double drive = 1.0 + 2.0 * i;
    const double clickLevel = 0.04 + 0.24 * i * i;
    const double clickTau = 0.0018 + 0.0012 * i;
    auto clickBand = bandPass (1600.0 + 2800.0 * i, 0.7);
    auto clickHigh = highPass (600.0);

    double phase = 0.0;
    auto* y = out.getWritePointer (0);
    for (int n = 0; n < out.getNumSamples(); ++n)
    {
        const double t = n / synthRate;
        // A fast drop from the beater's knock into the body, then a slower settle of the head.
        const double f = fEnd * (1.0 + 0.12 * decay (t, 0.08)) + (fStart - fEnd) * decay (t, sweep);
        // The envelope is applied before shape, so the strike saturates hardest and the tail
        // passes almost clean.
        const double body = shape (std::sin (phase) * decay (t, bodyTau), drive);
        phase += twoPi * f / synthRate;
        // Wrapping keeps the phase small so sin stays accurate over the whole take.
        if (phase > twoPi)
            phase -= twoPi;

        // clickLevel grows with i squared: about 0.08 at i = 0.42 against 0.28 at i = 1.
        const double click = clickBand.process (clickHigh.process (rng.white())) * decay (t, clickTau) * clickLevel;
        y[n] = (float) (body + click);
    }
}

void snare (const Strike& s, Rng& rng, juce::AudioBuffer<float>& out)
{
    const double i = s.intensity;
    // Three drumhead modes, each with its own decay; only the fundamental's decay is randomised.
    const double f1 = rng.around (182.0 * (1.0 + 0.03 * i), 0.008);
    const double ratios[] = { 1.0, 1.72, 2.41 };
    const double amps[] = { 1.0, 0.45, 0.18 };
    const double taus[] = { rng.around (0.06 + 0.03 * i, 0.05), 0.04, 0.028 };
    const double bend = 0.1 + 0.16 * i;

    const double wireTau = rng.around (0.10 + 0.09 * i, 0.05);
    const double wireBright = 3200.0 + 9500.0 * i;
    const double bodyLevel = 0.95 - 0.25 * i;
    const double wireLevel = 0.5 + 0.55 * i;
    const double crackLevel = 0.15 + 0.45 * i;

    auto wireHigh = highPass (380.0);
    auto wirePresence = peak (5200.0, 0.8, 3.0 + 2.0 * i);
    MovingLowPass wireTone;
    auto crackBand = bandPass (1900.0, 1.1);

    double phases[3] = {};
    auto* y = out.getWritePointer (0);
    for (int n = 0; n < out.getNumSamples(); ++n)
    {
        const double t = n / synthRate;
        // Pitch starts up to bend sharp and settles in about 11 ms: 26% sharp at i = 1.
        const double p = 1.0 + bend * decay (t, 0.011);
        double body = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            body += amps[k] * std::sin (phases[k]) * decay (t, taus[k]);
            phases[k] += twoPi * f1 * ratios[k] * p / synthRate;
            if (phases[k] > twoPi)
                phases[k] -= twoPi;
        }
        // 1.63 is the sum of amps, so the body stays within ±1 before shape.
        body = shape (body / 1.63, 1.6);

        // One noise sample feeds both the wires and the crack, so they move together.
        const double noise = rng.white();
        double wires = wirePresence.process (wireHigh.process ((float) noise));
        // The wires' cutoff falls from wireBright to half of it: 12700 to 6350 Hz at i = 1.
        wires = wireTone.process ((float) wires, wireBright * (0.5 + 0.5 * decay (t, 0.06)));
        // Half a 10 ms snap, half the longer wire tail.
        const double wireEnv = 0.5 * decay (t, 0.01) + 0.5 * decay (t, wireTau);
        const double crack = crackBand.process ((float) noise) * decay (t, 0.004) * crackLevel;

        y[n] = (float) (bodyLevel * body + wireLevel * wires * wireEnv * 1.6 + crack);
    }
}

// Six detuned squares summed, then band-passed high above their fundamentals, as the classic
// analogue hats do; a little filtered noise adds the sizzle of a real pair.
void hat (const Strike& s, Rng& rng, juce::AudioBuffer<float>& out, bool open)
{
    const double i = s.intensity;
    // All six squares share one detune and then get their own ±0.15%. Random start phases make
    // each take's metallic texture differ.
    static constexpr double base[] = { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };
    const double tune = rng.around (1.0, 0.004);
    std::vector<Square> squares;
    for (double f : base)
        squares.emplace_back (rng.around (f * tune, 0.0015), rng.uniform());

    auto band = bandPass (7000.0 + 3000.0 * i, 1.0);
    auto high1 = highPass (5600.0 + 1600.0 * i);
    // Two identical high-passes in series give a steeper slope than one.
    auto high2 = highPass (5600.0 + 1600.0 * i);
    auto sizzleHigh = highPass (9000.0);
    auto air = lowPass (9500.0 + 8000.0 * i);

    // An open hat rings for about 0.24 to 0.40 s, a closed one for 0.017 to 0.033 s.
    const double tau = open ? rng.around (0.24 + 0.16 * i, 0.05) : rng.around (0.017 + 0.016 * i, 0.06);
    // The closed hat keeps 10% on a 65 ms tail, longer than its body. The open hat puts 30% into a
    // 20 ms burst that sharpens its attack.
    const double tailTau = open ? 0.02 : 0.065;
    const double tailLevel = open ? 0.3 : 0.1;
    const double sizzle = 0.25 + 0.15 * i;

    auto* y = out.getWritePointer (0);
    for (int n = 0; n < out.getNumSamples(); ++n)
    {
        const double t = n / synthRate;
        double metal = 0.0;
        for (auto& sq : squares)
            metal += sq.next();
        // Averaging keeps the sum of six roughly ±1 squares near ±1.
        metal /= (double) squares.size();

        double x = high2.process (high1.process (band.process ((float) metal)));
        x += sizzle * sizzleHigh.process (rng.white());
        const double env = (1.0 - tailLevel) * decay (t, tau) + tailLevel * decay (t, tailTau);
        y[n] = air.process ((float) (x * env));
    }
}

// f0 and tau0 pick the tom: 82, 110 or 147 Hz, with decays of 0.34, 0.28 and 0.23 s.
void tom (const Strike& s, Rng& rng, juce::AudioBuffer<float>& out, double f0, double tau0)
{
    const double i = s.intensity;
    // The first modes of a struck membrane.
    static constexpr double ratios[] = { 1.0, 1.594, 2.136, 2.296 };
    static constexpr double amps[] = { 1.0, 0.32, 0.14, 0.09 };
    const double fundamental = rng.around (f0 * (1.0 + 0.02 * i), 0.006);
    const double bend = 0.2 + 0.25 * i;
    const double bendTau = rng.around (0.05, 0.05);
    const double tau = rng.around (tau0 * (0.8 + 0.35 * i), 0.04);

    auto stickBand = bandPass (2000.0 + 2000.0 * i, 0.8);
    auto skinBand = bandPass (fundamental * 5.0, 1.5);
    const double stickLevel = 0.1 + 0.3 * i;

    double phases[4] = {};
    auto* y = out.getWritePointer (0);
    for (int n = 0; n < out.getNumSamples(); ++n)
    {
        const double t = n / synthRate;
        const double p = 1.0 + bend * decay (t, bendTau);
        double body = 0.0;
        for (int k = 0; k < 4; ++k)
        {
            // Higher modes fade faster: the 2.296 mode decays with tau / 2.71.
            body += amps[k] * std::sin (phases[k]) * decay (t, tau / std::pow (ratios[k], 1.2));
            phases[k] += twoPi * fundamental * ratios[k] * p / synthRate;
            if (phases[k] > twoPi)
                phases[k] -= twoPi;
        }
        // 1.55 is the sum of amps, the most the modes can add up to.
        body = shape (body / 1.55, 1.3);

        const float noise = rng.white();
        const double stick = stickBand.process (noise) * decay (t, 0.0025) * stickLevel;
        const double skin = skinBand.process (noise) * decay (t, 0.035) * 0.12;
        y[n] = (float) (body + stick + skin);
    }
}

// A few hands a few milliseconds apart, then the tail of the last one; each side hears the
// bursts at slightly different moments, which gives the clap its width.
void clap (const Strike& s, Rng& rng, juce::AudioBuffer<float>& out)
{
    const double i = s.intensity;
    // times has room for four bursts, the most a clap uses. The first burst sits at t = 0 and each
    // later one follows about 10.5 ms ±15% after it.
    const int bursts = s.layer == 0 ? 3 : 4;
    double times[4] = {};
    for (int k = 1; k < bursts; ++k)
        times[k] = times[k - 1] + rng.around (0.0105, 0.15);
    const double last = times[bursts - 1];
    const double tailTau = rng.around (0.075 + 0.05 * i, 0.05);
    const double roomTau = 0.2;

    for (int c = 0; c < out.getNumChannels(); ++c)
    {
        // Each side's noise comes from a new Rng seeded by the shared one. The shared one is then
        // drawn in channel order, so the left side's draws fix the right side's.
        Rng noise (rng.next());
        double shifted[4] = {};
        for (int k = 0; k < bursts; ++k)
            shifted[k] = times[k] + (c == 0 ? 0.0 : rng.around (0.0006, 0.5));

        auto band = bandPass (rng.around (900.0 + 800.0 * i, 0.02), 1.3);
        auto high = highPass (550.0);
        auto presence = peak (2800.0, 1.0, 1.0 + 3.0 * i);
        auto softness = lowPass (3500.0 + 12000.0 * i);
        auto roomBand = bandPass (1400.0, 0.7);

        auto* y = out.getWritePointer (c);
        for (int n = 0; n < out.getNumSamples(); ++n)
        {
            const double t = n / synthRate;
            double env = 0.0;
            for (int k = 0; k < bursts; ++k)
                env += (0.7 + 0.1 * k) * rise (t - shifted[k], 0.0003) * decay (t - shifted[k], 0.0033);
            env += 0.75 * rise (t - shifted[bursts - 1], 0.0003) * decay (t - shifted[bursts - 1], tailTau);
            const float w = noise.white();
            double x = softness.process (presence.process (high.process (band.process ((float) (w * env)))));
            // A second noise draw per sample, starting with the last burst and rising over 10 ms,
            // adds a faint room.
            x += 0.12 * roomBand.process ((float) (noise.white() * rise (t - last, 0.01) * decay (t - last, roomTau)));
            y[n] = (float) x;
        }
    }
}

// Eight detuned squares with their pairwise ring products for a dense, clangy spectrum, a crash
// of noise on the strike, and a wash that darkens as it rings out. Each side has its own tuning
// and noise.
void cymbal (const Strike& s, Rng& rng, juce::AudioBuffer<float>& out)
{
    const double i = s.intensity;
    // Each channel draws its own eight frequencies and start phases, so the two sides never match.
    static constexpr double base[] = { 285.6, 373.2, 467.1, 593.0, 729.4, 871.9, 1063.1, 1309.3 };
    const double fastTau = rng.around (0.05 + 0.03 * i, 0.05);
    const double slowTau = rng.around (0.85 + 0.55 * i, 0.04);
    const double brightness = 2500.0 + 11000.0 * i;

    for (int c = 0; c < out.getNumChannels(); ++c)
    {
        Rng noise (rng.next());
        std::vector<Square> squares;
        for (double f : base)
            squares.emplace_back (rng.around (f, 0.003), rng.uniform());

        auto high1 = highPass (2700.0 + 800.0 * i);
        auto high2 = highPass (2700.0 + 800.0 * i);
        auto body = peak (6500.0, 0.9, 3.0);
        auto shimmer = peak (10500.0, 1.2, 2.0);
        MovingLowPass tone, tone2;
        auto air = lowPass (6000.0 + 13000.0 * i);

        auto* y = out.getWritePointer (c);
        for (int n = 0; n < out.getNumSamples(); ++n)
        {
            const double t = n / synthRate;
            double sq[8];
            double metal = 0.0;
            for (int k = 0; k < 8; ++k)
            {
                sq[k] = squares[(size_t) k].next();
                metal += sq[k];
            }
            // Squares k and k + 4 multiply into waves with their sum and difference frequencies; a
            // quarter of four ±1 products keeps ring within ±1.
            const double ring = (sq[0] * sq[4] + sq[1] * sq[5] + sq[2] * sq[6] + sq[3] * sq[7]) * 0.25;
            const double src = 0.6 * metal / 8.0 + 0.4 * ring + 0.35 * noise.white();
            // A 0.8 ms onset, then 55% fast and 45% slow decay.
            const double env = rise (t, 0.0008) * (0.55 * decay (t, fastTau) + 0.45 * decay (t, slowTau));
            double x = shimmer.process (body.process (high2.process (high1.process ((float) (src * env)))));
            // Falls from 19000 Hz toward 5500 Hz at i = 1 with a 0.9 s time constant. The second
            // stage sits at 1.5 times that and is clamped at 20000 Hz.
            const double cutoff = 3500.0 + 2000.0 * i + brightness * decay (t, 0.9);
            x = tone2.process (tone.process ((float) x, cutoff), cutoff * 1.5);
            y[n] = air.process ((float) x);
        }
    }
}

//==============================================================================
// Rumble and offset out, an optional saturation of the whole hit (denser, less spiky noise
// transients, as a mix engineer's clipper would leave them), the inaudible tail cut, fades at both
// ends so that neither the first nor the last frame clicks, and the peak set to `peakDb`.
void finish (juce::AudioBuffer<float>& b, float peakDb, double drive)
{
    const int channels = b.getNumChannels();
    int n = b.getNumSamples();
    for (int c = 0; c < channels; ++c)
    {
        // A new filter per channel, so the left channel's state never leaks into the right.
        auto hp = highPass (20.0);
        auto* x = b.getWritePointer (c);
        for (int k = 0; k < n; ++k)
            x[k] = hp.process (x[k]);
    }

    const float peakBefore = b.getMagnitude (0, n);
    // The negated test also catches NaN: a silent or invalid hit is cleared and skips trimming and
    // gain.
    if (! (peakBefore > 0.0f))
    {
        b.clear();
        return;
    }

    // Dividing by the peak puts the input to shape within ±1, so the loudest sample stays at full
    // scale.
    if (drive > 0.0)
        for (int c = 0; c < channels; ++c)
        {
            auto* x = b.getWritePointer (c);
            for (int k = 0; k < n; ++k)
                x[k] = (float) shape (x[k] / peakBefore, drive);
        }

    // Keep up to the last frame above -66 dB of the peak, and a little after it.
    const float floor = b.getMagnitude (0, n) * std::pow (10.0f, -66.0f / 20.0f);
    // last is the highest loud frame over all channels. Each later channel searches only above it,
    // stopping at its own last loud frame. The floor is about 0.0005 of the peak.
    int last = 0;
    for (int c = 0; c < channels; ++c)
    {
        const auto* x = b.getReadPointer (c);
        for (int k = n - 1; k > last; --k)
            if (std::abs (x[k]) > floor)
            {
                last = k;
                break;
            }
    }
    // 10 ms (441 frames) is kept past that frame, never beyond the rendered length.
    n = juce::jmin (n, last + 1 + (int) (0.01 * synthRate));
    // Shrinking keeps the first n frames.
    b.setSize (channels, n, true, true, false);

    const int fadeIn = juce::jmin (16, n / 2);
    // At least 5 ms (220 frames), else a quarter of what remains: a kick trimmed to 0.6 s fades
    // over its last 6615 frames. The k < n test covers a fade longer than the buffer.
    const int fadeOut = juce::jmax ((int) (0.005 * synthRate), n / 4);
    for (int c = 0; c < channels; ++c)
    {
        auto* x = b.getWritePointer (c);
        for (int k = 0; k < fadeIn; ++k)
            x[k] *= (float) (0.5 - 0.5 * std::cos (pi * k / fadeIn));
        for (int k = 0; k < fadeOut && k < n; ++k)
            x[n - 1 - k] *= (float) (0.5 - 0.5 * std::cos (pi * k / fadeOut));
    }

    // -1 dBFS makes the loudest sample about 0.891.
    const float peakAfter = b.getMagnitude (0, n);
    if (peakAfter > 0.0f)
        b.applyGain (std::pow (10.0f, peakDb / 20.0f) / peakAfter);
}

// Three layers are named by strength, two as Soft and Hard, any other count by number.
juce::String layerName (int layer, int layers)
{
    if (layers == 3)
        return juce::StringArray { "Soft", "Medium", "Hard" }[layer];
    if (layers == 2)
        return layer == 0 ? "Soft" : "Hard";
    return "Layer " + juce::String (layer + 1);
}
}

//==============================================================================
const std::array<DrumInfo, numDrums>& drumKit()
{
    // Fields run drum, name, channels, layers, variants, seconds, listed in Drum order.
    static const std::array<DrumInfo, numDrums> kit { {
        { Drum::kick, "Kick", 1, 3, 2, 1.1f },
        { Drum::snare, "Snare", 1, 3, 2, 0.9f },
        { Drum::closedHat, "Closed Hat", 1, 3, 3, 0.45f },
        { Drum::openHat, "Open Hat", 1, 3, 2, 1.8f },
        { Drum::lowTom, "Low Tom", 1, 3, 2, 1.6f },
        { Drum::midTom, "Mid Tom", 1, 3, 2, 1.4f },
        { Drum::highTom, "High Tom", 1, 3, 2, 1.2f },
        { Drum::clap, "Clap", 2, 3, 2, 1.0f },
        { Drum::cymbal, "Cymbal", 2, 3, 2, 5.0f },
    } };
    return kit;
}

float layerPeakDb (int layer, int layers) noexcept
{
    // 5 dB per layer below the hardest: with three layers, -11, -6 and -1 dBFS.
    return hardestPeakDb - 5.0f * (float) (layers - 1 - layer);
}

juce::AudioBuffer<float> renderHit (const DrumInfo& info, int layer, int variant)
{
    // Counts below 1 become 1, and an out-of-range layer or variant renders the nearest take.
    const int layers = juce::jmax (1, info.layers);
    const int variants = juce::jmax (1, info.variants);
    layer = juce::jlimit (0, layers - 1, layer);
    variant = juce::jlimit (0, variants - 1, variant);

    // Variants of a layer step up in strength by a hair, so the whole list rises from the
    // softest take to the hardest.
    const double layerStrength = layers > 1 ? 0.42 + 0.58 * layer / (layers - 1) : 1.0;
    // Three layers of two variants give 0.41 and 0.43, 0.70 and 0.72, 0.99 and 1.01.
    const double strength = layerStrength + 0.02 * (variant - (variants - 1) * 0.5);
    const Strike strike { strength, layer, layers };

    const auto drumIndex = (uint64_t) info.drum;
    // Drum, layer and variant occupy separate bit ranges, so each take has its own seed and
    // renders the same way on every call.
    Rng rng (uint64_t { 0x7a1d5eed } ^ (drumIndex << 32) ^ ((uint64_t) layer << 16) ^ (uint64_t) variant);

    // The kick's 1.1 s gives 48510 frames, the cymbal's 5 s gives 220500.
    juce::AudioBuffer<float> out (info.channels, (int) (info.seconds * synthRate));
    // A new AudioBuffer's contents are undefined until cleared.
    out.clear();
    switch (info.drum)
    {
        case Drum::kick:      kick (strike, rng, out); break;
        case Drum::snare:     snare (strike, rng, out); break;
        case Drum::closedHat: hat (strike, rng, out, false); break;
        case Drum::openHat:   hat (strike, rng, out, true); break;
        case Drum::lowTom:    tom (strike, rng, out, 82.0, 0.34); break;
        case Drum::midTom:    tom (strike, rng, out, 110.0, 0.28); break;
        case Drum::highTom:   tom (strike, rng, out, 147.0, 0.23); break;
        case Drum::clap:      clap (strike, rng, out); break;
        case Drum::cymbal:    cymbal (strike, rng, out); break;
    }

    // Only the snare (1.6) and clap (2.0) get the whole-hit saturation.
    const double drive = info.drum == Drum::snare ? 1.6 : info.drum == Drum::clap ? 2.0 : 0.0;
    // Each variant below the last sits 0.25 dB lower: the hardest layer's two takes peak at -1.25
    // and -1.0 dBFS.
    finish (out, layerPeakDb (layer, layers) - 0.25f * (float) (variants - 1 - variant), drive);
    return out;
}

std::vector<Hit> renderDrum (const DrumInfo& info)
{
    std::vector<Hit> hits;
    // The loops use the counts as given, so a drum with no layers yields an empty list. Layer
    // before variant yields ascending strength, the order the header promises.
    for (int layer = 0; layer < info.layers; ++layer)
        for (int variant = 0; variant < info.variants; ++variant)
        {
            Hit h;
            h.name = juce::String (info.name) + " " + layerName (layer, info.layers) + " " + juce::String (variant + 1);
            h.layer = layer;
            h.variant = variant;
            // Each take is rendered afresh from its own seed.
            h.audio = renderHit (info, layer, variant);
            hits.push_back (std::move (h));
        }
    return hits;
}
}
