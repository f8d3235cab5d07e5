#pragma once
#include <cstddef>
#include <vector>

// Measurements on rendered audio shared by the engine tests. Every function
// takes a plain float array; none of them allocates more than the copy it
// needs, so they are cheap enough for tests that render many cases.
namespace orvana::test {

// 20 log10 of a linear level (of an amplitude ratio); -400 for 0.
double ToDb(double linear);

double Mean(const float* x, size_t n);
double Rms(const float* x, size_t n);
double PeakAbs(const float* x, size_t n);
// Index of the largest absolute value (0 for an empty signal).
size_t ArgMaxAbs(const float* x, size_t n);

// RMS of consecutive blocks of `block` samples (a last partial block is dropped).
std::vector<double> BlockRms(const float* x, size_t n, size_t block);

// First index at or after `from` whose absolute value exceeds threshold, or -1.
long FindImpulse(const float* x, size_t n, float threshold, size_t from = 0);
// First index at or after `from` where |a - b| exceeds tolerance, or -1.
long FindDifference(const float* a, const float* b, size_t n, float tolerance, size_t from = 0);

// Instants (in samples, sub-sample by linear interpolation) where the signal,
// minus its mean, crosses zero upwards. Crossings closer than minSpacing
// samples to the previous one are ignored (ringing near an edge).
std::vector<double> RisingZeroCrossings(const float* x, size_t n, double minSpacing = 0.0);

// Mean frequency from the first to the last rising zero crossing; 0 when
// fewer than two are found. minSpacing as above.
double PitchByZeroCrossings(const float* x, size_t n, double sampleRate, double minSpacing = 0.0);

// Frequency from the strongest normalised autocorrelation peak whose lag
// lies between sampleRate / maxHz and sampleRate / minHz, refined by a
// parabola through the peak and its neighbours; 0 when nothing is found.
double PitchByAutocorrelation(const float* x, size_t n, double sampleRate, double minHz, double maxHz);

// Amplitude of the component at `hz` (a sine of amplitude A reads A), from a
// Blackman-Harris windowed Goertzel sum at that exact frequency. Components
// further than about 4 / duration away leak less than -90 dB into it.
double GoertzelAmplitude(const float* x, size_t n, double sampleRate, double hz);

// One-sided amplitude spectrum of the first power-of-two samples (at most n)
// under a Blackman-Harris window, scaled like GoertzelAmplitude; bin k is
// k * sampleRate / size. Answers the size used through fftSize when given.
std::vector<double> AmplitudeSpectrum(const float* x, size_t n, size_t* fftSize = nullptr);

// Largest spectrum value in bins that lie further than `guardHz` from every
// multiple of f0 up to the Nyquist frequency, ignoring bins below minHz:
// what a harmonic signal carries besides its harmonics (aliases, noise).
double LargestNonHarmonic(const std::vector<double>& spectrum, double sampleRate, size_t fftSize, double f0,
                          double guardHz, double minHz = 20.0);

}  // namespace orvana::test
