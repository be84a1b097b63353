/*
 * Implements the measuring helpers: generators make test signals, a process is driven with them,
 * and the analysis functions turn the resulting impulse responses or outputs into numbers. The
 * magnitude helpers build on responseAt, and the dB helpers on gainToDb. The functions keep no
 * state of their own; each process carries its state from one call into the next, so successive
 * measurements of the same process see what earlier ones left behind.
 */
#include "support/DspMeasure.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace tindrel::test
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;
}

std::vector<float> impulseResponse (const SampleProcess& process, int length)
{
    // The process is called once per sample in order, so out[i] is its response i samples after
    // the impulse.
    std::vector<float> out ((size_t) length);
    for (int i = 0; i < length; ++i)
        out[(size_t) i] = process (i == 0 ? 1.0f : 0.0f);
    return out;
}

std::vector<float> impulseResponse (const SignalProcess& process, int length)
{
    std::vector<float> signal ((size_t) length, 0.0f);
    // A zero length leaves the signal empty rather than writing its first element.
    if (length > 0)
        signal[0] = 1.0f;
    process (signal);
    return signal;
}

std::vector<float> run (const SampleProcess& process, const std::vector<float>& input)
{
    std::vector<float> out (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        out[i] = process (input[i]);
    return out;
}

std::vector<float> sine (double frequency, double sampleRate, int length, double amplitude)
{
    std::vector<float> out ((size_t) length);
    for (int i = 0; i < length; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (twoPi * frequency * i / sampleRate));
    return out;
}

std::vector<float> whiteNoise (int length, unsigned seed, double amplitude)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    std::vector<float> out ((size_t) length);
    for (auto& x : out)
        x = (float) dist (rng);
    return out;
}

std::complex<double> responseAt (const std::vector<float>& ir, double frequency, double sampleRate)
{
    // Angular frequency in radians per sample; for example 1000 Hz at 48 kHz gives about 0.131.
    const double w = twoPi * frequency / sampleRate;
    std::complex<double> sum;
    // Sums ir[n]·e^(−iwn), the discrete-time Fourier transform evaluated at w alone.
    for (size_t n = 0; n < ir.size(); ++n)
        sum += (double) ir[n] * std::polar (1.0, -w * (double) n);
    return sum;
}

double magnitudeAt (const std::vector<float>& ir, double frequency, double sampleRate)
{
    return std::abs (responseAt (ir, frequency, sampleRate));
}

double magnitudeDbAt (const std::vector<float>& ir, double frequency, double sampleRate)
{
    return gainToDb (magnitudeAt (ir, frequency, sampleRate));
}

std::vector<double> magnitudeSpectrum (const std::vector<float>& ir, int order)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    // The response is cut to 2^order samples or padded with zeros; the buffer is twice that size
    // for JUCE's frequency-only transform, and bins 0 to size/2 are kept, 513 for order 10.
    std::vector<float> data ((size_t) size * 2, 0.0f);
    std::copy_n (ir.begin(), std::min ((size_t) size, ir.size()), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());
    return std::vector<double> (data.begin(), data.begin() + size / 2 + 1);
}

double toneGain (const SampleProcess& process, double frequency, double sampleRate, int settle, int measure)
{
    const double w = twoPi * frequency / sampleRate;
    double re = 0.0, im = 0.0;
    // Only samples after `settle` are summed; projecting onto sin and cos catches the output at
    // any phase.
    for (int i = 0; i < settle + measure; ++i)
    {
        const float y = process ((float) std::sin (w * i));
        if (i >= settle)
        {
            re += y * std::sin (w * i);
            im += y * std::cos (w * i);
        }
    }
    // Projection onto a unit sine gives half the amplitude per sample.
    return 2.0 * std::sqrt (re * re + im * im) / measure;
}

double rms (const float* data, int n)
{
    if (n <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) data[i] * data[i];
    return std::sqrt (sum / n);
}

// Zero or negative gain yields −400 instead of log10's −infinity, keeping comparisons finite.
double gainToDb (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -400.0; }

double rmsDb (const float* data, int n) { return gainToDb (rms (data, n)); }

double peakDb (const float* data, int n)
{
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, (double) std::abs (data[i]));
    return gainToDb (peak);
}

double delayByCrossCorrelation (const std::vector<float>& input, const std::vector<float>& output, int maxLag)
{
    const auto correlation = [&] (int lag)
    {
        double sum = 0.0;
        // Output sample i is paired with input sample i − lag, stopping at the end of either
        // signal.
        for (size_t i = (size_t) lag; i < output.size() && i - (size_t) lag < input.size(); ++i)
            sum += (double) output[i] * input[i - (size_t) lag];
        return sum;
    };

    int best = 0;
    double bestValue = correlation (0);
    for (int lag = 1; lag <= maxLag; ++lag)
        if (const double c = correlation (lag); c > bestValue)
            bestValue = c, best = lag;

    // At lag 0 or maxLag the peak lacks a searched neighbour on one side, so the integer lag is
    // returned.
    if (best == 0 || best == maxLag)
        return best;
    const double left = correlation (best - 1), right = correlation (best + 1);
    const double curvature = left - 2.0 * bestValue + right;
    // Vertex of the parabola, used only for a true maximum; left 0.8, peak 1.0, right 0.9 give
    // curvature −0.3 and a lag of best + 0.167.
    return curvature < 0.0 ? best + 0.5 * (left - right) / curvature : best;
}

double decayTimeSeconds (const std::vector<float>& ir, double sampleRate, double fromDb, double toDb)
{
    std::vector<double> energy (ir.size());
    double sum = 0.0;
    // Backward running sum: energy[i] is the energy from i to the end, so energy[0] equals sum and
    // the curve never rises.
    for (size_t i = ir.size(); i-- > 0;)
        energy[i] = (sum += (double) ir[i] * ir[i]);
    if (sum <= 0.0)
        return 0.0;

    // Least-squares line through the curve (in dB) where it lies between fromDb and toDb.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < energy.size(); ++i)
    {
        // Normalised to 0 dB at the start; 1e−300 keeps log10 finite once the tail's energy is
        // zero.
        const double db = 10.0 * std::log10 (energy[i] / sum + 1e-300);
        if (db > fromDb)
            continue;
        // The curve only falls, so once below toDb no later point can be inside the range.
        if (db < toDb)
            break;
        const double t = (double) i / sampleRate;
        n += 1, sx += t, sy += db, sxx += t * t, sxy += t * db;
    }
    if (n < 2)
        return 0.0;
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // The slope is in dB per second; −120 dB/s gives 0.5 s to fall 60 dB.
    return slope < 0.0 ? -60.0 / slope : 0.0;
}
}
