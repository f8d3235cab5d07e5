#include "engine/OscStepTables.h"

#include <cmath>
#include <new>
#include <vector>

// Each step is built at the oversampled rate from a band-limited step (the
// integral of a Kaiser-windowed sinc), then shaped by two linear filters that
// keep it band-limited: a damped resonance that gives the sawtooth's step its
// overshoot, and a slow damped bump that lets the step settle a little above
// 1. The shape values were fitted once to the measured characteristics of
// the instrument's steps (value at the instant, half-way crossing, dip,
// overshoot, final value), so they are data, not tuning knobs.

namespace {

constexpr double kPi = 3.14159265358979323846;

struct StepShape {
    double centre;     // sinc centre, samples after the ideal instant
    double cutoff;     // cycles per sample
    double halfWidth;  // window length after the centre, samples (before it, the window starts with the table)
    double beta;       // Kaiser window
    double resFreq;    // resonance, cycles per sample
    double resDamp;    // damping ratio
    double resMix;     // share of the resonant step
    double bump;       // amplitude of the slow bump
    double bumpRise;   // its two time constants, samples
    double bumpFall;
};

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    const double q = 0.25 * x * x;
    for (int k = 1; k < 60; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
        if (term < 1e-17 * sum)
            break;
    }
    return sum;
}

void BuildStep(const StepShape& s, int length, int factor, float* out)
{
    const double dt = 1.0 / factor;
    const double i0Beta = BesselI0(s.beta);
    // The window opens at the first entry, so the step reaches every sample
    // the table spans before the instant.
    const double before = (length / 2) * dt + s.centre;
    std::vector<double> step(static_cast<size_t>(length));
    double acc = 0.0, previous = 0.0;
    for (int k = 0; k < length; ++k) {
        const double u = (k - length / 2) * dt - s.centre;
        const double reach = u < 0.0 ? before : s.halfWidth;
        double h = 0.0;
        if (std::fabs(u) < reach) {
            const double x = 2.0 * s.cutoff * u;
            const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            const double r = u / reach;
            h = 2.0 * s.cutoff * sinc * BesselI0(s.beta * std::sqrt(1.0 - r * r)) / i0Beta;
        }
        acc += 0.5 * (h + previous) * dt;
        previous = h;
        step[static_cast<size_t>(k)] = acc;
    }
    const double total = acc > 0.0 ? acc : 1.0;

    const double w = 2.0 * kPi * s.resFreq;
    const double rise = 1.0 - std::exp(-dt / s.bumpRise);
    const double fall = 1.0 - std::exp(-dt / s.bumpFall);
    double y = 0.0, v = 0.0, lowRise = 0.0, lowFall = 0.0;
    for (int k = 0; k < length; ++k) {
        const double x = step[static_cast<size_t>(k)] / total;
        v += (w * w * (x - y) - 2.0 * s.resDamp * w * v) * dt;
        y += v * dt;
        lowRise += (x - lowRise) * rise;
        lowFall += (x - lowFall) * fall;
        out[k] = static_cast<float>(x + s.resMix * (y - x) + s.bump * (lowRise - lowFall));
    }
}

// Rows: classes 1 to 3; columns: table A, table B.
const StepShape kShapes[3][2] = {
    {{0.169070729, 0.436169214, 9.7349485, 8.56641015, 0.344568052, 0.802386431, 0.53575356, 0.00750816921, 1.49786352,
      10.2399474},
     {-0.419995372, 0.45423831, 13.9988184, 5.20322259, 0.323619416, 0.499078019, 1.13820923, 0.0720807774, 1.22378593,
      4.3500981}},
    {{-0.921296776, 0.488440801, 7.06007654, 7.89944676, 0.365993567, 0.944430813, 0.607399343, 0.0228561905,
      0.775382892, 46.306348},
     {-0.884488519, 0.494676666, 14.9365206, 5.75614555, 0.382909948, 0.204222955, 0.308154131, 0.14100222, 0.87716183,
      7.98826975}},
    {{-1.6696207, 0.491291967, 5.59051569, 6.80014908, 0.225836888, 1.06655262, 0.711809625, 0.0239641581, 1.9791203,
      16.7181564},
     {-1.61230597, 0.44891655, 9.03876828, 2.05469871, 0.205214779, 0.37868816, 0.580630096, 0.16122931, 0.364599878,
      4.77564272}},
};

constexpr OscRateClass kClasses[3] = {
    {1, 512, 16384, 16384 / 512, 16384 / 512 / 4},
    {2, 1024, 34950, 34950 / 1024, 34950 / 1024 / 4},
    {3, 2048, 40400, 40400 / 2048, 40400 / 2048 / 4},
};
// The edges split table units into samples and phases by shifts.
static_assert((kClasses[0].factor & (kClasses[0].factor - 1)) == 0 &&
                  (kClasses[1].factor & (kClasses[1].factor - 1)) == 0 &&
                  (kClasses[2].factor & (kClasses[2].factor - 1)) == 0,
              "factors are powers of two");

struct StepTableSet {
    std::vector<float> values[3][2];
    std::vector<float> byPhase[3][2];
    StepTable tables[3][2];

    StepTableSet()
    {
        for (int c = 0; c < 3; ++c)
            for (int b = 0; b < 2; ++b) {
                const int length = kClasses[c].length & ~1;
                const int factor = kClasses[c].factor;
                const int rows = (length + factor - 1) / factor;
                values[c][b].resize(static_cast<size_t>(length));
                BuildStep(kShapes[c][b], length, factor, values[c][b].data());
                byPhase[c][b].assign(static_cast<size_t>(rows) * factor, 0.0f);
                for (int k = 0; k < length; ++k)
                    byPhase[c][b][static_cast<size_t>(k % factor) * rows + k / factor] = values[c][b][k];
                tables[c][b] = StepTable{values[c][b].data(), length, factor, byPhase[c][b].data(), rows};
            }
    }
};

}  // namespace

OscRateClass GetOscRateClass(float sampleRate)
{
    if (sampleRate <= 44100.0f)
        return kClasses[0];
    if (sampleRate <= 48000.0f)
        return kClasses[1];
    return kClasses[2];
}

const StepTable* GetOscStepTable(int rateClass, bool sharp)
{
    if (rateClass < 1 || rateClass > 3)
        return nullptr;
    try {
        // Built by the first bank that starts; a failed build is tried again by the next one.
        static const StepTableSet set;
        return &set.tables[rateClass - 1][sharp ? 1 : 0];
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
