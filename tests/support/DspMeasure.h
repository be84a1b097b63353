#pragma once

#include <complex>
#include <functional>
#include <vector>

// Measuring helpers for DSP tests: they observe a process from the outside (impulse response,
// tone gain, delay, decay) so that tests check what a listener would hear rather than restating
// the formulas of the code under test.
namespace tindrel::test
{
// One input sample in, one output sample out; the process keeps its own state.
using SampleProcess = std::function<float (float)>;

// Processes a mono signal in place (the caller splits it into blocks as its effect needs).
using SignalProcess = std::function<void (std::vector<float>&)>;

std::vector<float> impulseResponse (const SampleProcess& process, int length);
std::vector<float> impulseResponse (const SignalProcess& process, int length);
std::vector<float> run (const SampleProcess& process, const std::vector<float>& input);

std::vector<float> sine (double frequency, double sampleRate, int length, double amplitude = 1.0);
std::vector<float> whiteNoise (int length, unsigned seed, double amplitude = 1.0);

// Complex response of an impulse response at one frequency (a single-bin DFT, exact at any
// frequency, no bin spacing). The response must have decayed within the given samples.
std::complex<double> responseAt (const std::vector<float>& ir, double frequency, double sampleRate);
double magnitudeAt (const std::vector<float>& ir, double frequency, double sampleRate);
double magnitudeDbAt (const std::vector<float>& ir, double frequency, double sampleRate);

// Magnitudes of the first half of a 2^order FFT of the impulse response (bin k at k fs / 2^order).
std::vector<double> magnitudeSpectrum (const std::vector<float>& ir, int order);

// Gain of a process at one frequency, measured with a sine: the output's component at that
// frequency (quadrature projection after `settle` samples) over the input amplitude.
double toneGain (const SampleProcess& process, double frequency, double sampleRate,
                 int settle = 8192, int measure = 16384);

double rms (const float* data, int n);
double rmsDb (const float* data, int n);
double peakDb (const float* data, int n);
inline double rmsDb (const std::vector<float>& v) { return rmsDb (v.data(), (int) v.size()); }
inline double peakDb (const std::vector<float>& v) { return peakDb (v.data(), (int) v.size()); }
double gainToDb (double gain);

// Lag (in samples, 0..maxLag) at which `output` best matches `input`, refined to a fraction of a
// sample by a parabola through the correlation peak.
double delayByCrossCorrelation (const std::vector<float>& input, const std::vector<float>& output, int maxLag);

// Reverberation time to -60 dB from the backward-integrated energy of an impulse response (the
// Schroeder curve), fitted linearly between fromDb and toDb below the start.
double decayTimeSeconds (const std::vector<float>& ir, double sampleRate,
                         double fromDb = -5.0, double toDb = -25.0);
}
