/*
 * Measures levels, pitch and spectra of rendered float arrays for the engine tests. The functions
 * share no state, so they can be called in any order. The zero-crossing pitch builds on the
 * crossing list, which first removes the mean, and both spectral measures use the same window and
 * scaling, so their readings can be compared. The spectrum and the FFT size it reports are meant
 * to be passed on together to the non-harmonic search, which needs both to turn bins into hertz.
 */
#include "support/AudioAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace orvana::test {

namespace {

constexpr double kPi = 3.14159265358979323846;

// 4-term Blackman-Harris: sidelobes below -92 dB.
double BlackmanHarris(size_t i, size_t n)
{
    // Dividing by n - 1 puts both window ends on the first and last sample, so n must be at least
    // 2; both callers return early below that.
    const double w = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1);
    return 0.35875 - 0.48829 * std::cos(w) + 0.14128 * std::cos(2.0 * w) - 0.01168 * std::cos(3.0 * w);
}

// In-place, unscaled radix-2 transform. The length must be a power of two, which AmplitudeSpectrum
// ensures by truncating its input.
void Fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Puts the input in bit-reversed order. j counts with the carry running down from the top bit:
    // for n = 8 it goes 4, 2, 6, 1 as i goes 1 to 4. Swapping only when i < j keeps a pair from
    // being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * kPi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            // Restarting at 1 for each block keeps the rounding error of the repeated
            // multiplication from building up across blocks.
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

}  // namespace

double ToDb(double linear)
{
    return linear > 0.0 ? 20.0 * std::log10(linear) : -400.0;
}

double Mean(const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += x[i];
    return n ? sum / static_cast<double>(n) : 0.0;
}

double Rms(const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

double PeakAbs(const float* x, size_t n)
{
    double peak = 0.0;
    for (size_t i = 0; i < n; ++i)
        peak = std::max(peak, static_cast<double>(std::fabs(x[i])));
    return peak;
}

size_t ArgMaxAbs(const float* x, size_t n)
{
    size_t best = 0;
    for (size_t i = 1; i < n; ++i)
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    return best;
}

std::vector<double> BlockRms(const float* x, size_t n, size_t block)
{
    std::vector<double> out;
    // A zero block would never advance start, and the loop would not end.
    if (block == 0)
        return out;
    for (size_t start = 0; start + block <= n; start += block)
        out.push_back(Rms(x + start, block));
    return out;
}

long FindImpulse(const float* x, size_t n, float threshold, size_t from)
{
    for (size_t i = from; i < n; ++i)
        if (std::fabs(x[i]) > threshold)
            return static_cast<long>(i);
    return -1;
}

long FindDifference(const float* a, const float* b, size_t n, float tolerance, size_t from)
{
    for (size_t i = from; i < n; ++i)
        if (std::fabs(a[i] - b[i]) > tolerance)
            return static_cast<long>(i);
    return -1;
}

std::vector<double> RisingZeroCrossings(const float* x, size_t n, double minSpacing)
{
    std::vector<double> out;
    const double mean = Mean(x, n);
    for (size_t i = 1; i < n; ++i) {
        const double a = x[i - 1] - mean;
        const double b = x[i] - mean;
        // Strict on one side only, so a sample exactly on the mean counts once, and a - b can't be
        // zero. With a = -1 and b = 3 the crossing lies 0.25 of a sample after i - 1.
        if (a < 0.0 && b >= 0.0) {
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (out.empty() || t - out.back() >= minSpacing)
                out.push_back(t);
        }
    }
    return out;
}

double PitchByZeroCrossings(const float* x, size_t n, double sampleRate, double minSpacing)
{
    const std::vector<double> c = RisingZeroCrossings(x, n, minSpacing);
    if (c.size() < 2)
        return 0.0;
    // N crossings enclose N - 1 periods: 5 crossings from 10 to 410 at 48000 Hz give 4 * 48000 /
    // 400 = 480 Hz.
    return sampleRate * static_cast<double>(c.size() - 1) / (c.back() - c.front());
}

double PitchByAutocorrelation(const float* x, size_t n, double sampleRate, double minHz, double maxHz)
{
    if (n < 4 || minHz <= 0.0 || maxHz <= minHz)
        return 0.0;
    const size_t minLag = std::max<size_t>(1, static_cast<size_t>(std::floor(sampleRate / maxHz)));
    // Capping the lag at n / 2 leaves at least half the signal to correlate at each lag.
    const size_t maxLag = std::min(n / 2, static_cast<size_t>(std::ceil(sampleRate / minHz)) + 1);
    if (maxLag <= minLag + 1)
        return 0.0;
    const double mean = Mean(x, n);
    const size_t span = n - maxLag;
    std::vector<double> r(maxLag + 2, 0.0);
    // One extra lag on each side gives the range's end lags real neighbours for the peak test and
    // the parabola.
    for (size_t lag = minLag - 1; lag <= maxLag + 1 && lag < n; ++lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = 0; i < span && i + lag < n; ++i) {
            const double a = x[i] - mean;
            const double b = x[i + lag] - mean;
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        r[lag] = (xx > 0.0 && yy > 0.0) ? xy / std::sqrt(xx * yy) : 0.0;
    }
    // The first lag whose correlation comes close to the best one is the
    // period (multiples of the period correlate as well).
    double best = -2.0;
    for (size_t lag = minLag; lag <= maxLag; ++lag)
        best = std::max(best, r[lag]);
    size_t peak = 0;
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        if (r[lag] >= 0.95 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            peak = lag;
            break;
        }
    }
    if (peak == 0)
        return 0.0;
    const double a = r[peak - 1], b = r[peak], c = r[peak + 1];
    const double denom = a - 2.0 * b + c;
    // The vertex lies towards the larger neighbour: 0.8, 1.0, 0.9 gives 0.5 * -0.1 / -0.3, about
    // +0.17 lag.
    const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return sampleRate / (static_cast<double>(peak) + shift);
}

double GoertzelAmplitude(const float* x, size_t n, double sampleRate, double hz)
{
    if (n < 2)
        return 0.0;
    const double w = 2.0 * kPi * hz / sampleRate;
    std::complex<double> sum(0.0, 0.0);
    double windowSum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double win = BlackmanHarris(i, n);
        windowSum += win;
        sum += win * static_cast<double>(x[i]) * std::polar(1.0, -w * static_cast<double>(i));
    }
    // A real sine splits between positive and negative frequency, hence the 2; dividing by the
    // window's sum undoes its gain.
    return 2.0 * std::abs(sum) / windowSum;
}

std::vector<double> AmplitudeSpectrum(const float* x, size_t n, size_t* fftSize)
{
    size_t size = 1;
    while (size * 2 <= n)
        size *= 2;
    if (fftSize)
        *fftSize = size;
    if (size < 2)
        return {};
    std::vector<std::complex<double>> a(size);
    double windowSum = 0.0;
    for (size_t i = 0; i < size; ++i) {
        const double win = BlackmanHarris(i, size);
        windowSum += win;
        a[i] = win * static_cast<double>(x[i]);
    }
    Fft(a);
    std::vector<double> out(size / 2 + 1);
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = 2.0 * std::abs(a[k]) / windowSum;
    return out;
}

double LargestNonHarmonic(const std::vector<double>& spectrum, double sampleRate, size_t fftSize, double f0,
                          double guardHz, double minHz)
{
    double largest = 0.0;
    const double binHz = sampleRate / static_cast<double>(fftSize);
    for (size_t k = 0; k < spectrum.size(); ++k) {
        const double hz = static_cast<double>(k) * binHz;
        if (hz < minHz)
            continue;
        // The lowest harmonic is f0 itself, so bins near zero aren't excused as a multiple. With
        // f0 = 1000 and a guard of 50, 2030 Hz is skipped and 2400 Hz counts.
        const double nearest = std::max(1.0, std::round(hz / f0)) * f0;
        if (std::fabs(hz - nearest) <= guardHz && nearest <= 0.5 * sampleRate)
            continue;
        largest = std::max(largest, spectrum[k]);
    }
    return largest;
}

}  // namespace orvana::test
