#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#include "engine/Lanes.h"

// Small deterministic generators and coefficient helpers shared by the modules.

// Logistic map x <- 4 r x (1 - x) in double precision; the two fixed points
// 0 and 1 are pushed back inside so the sequence never sticks.
struct LogisticGenerator {
    double x = 0.10000000149011612;  // single-precision 0.1 widened, as the engine starts it
    double r = 0.9999999;

    LogisticGenerator() = default;
    LogisticGenerator(double start, double rate) : x(start), r(rate) {}

    double Next()
    {
        x = 4.0 * r * x * (1.0 - x);
        if (x == 0.0)
            x = 0.000001;
        else if (x == 1.0)
            x = 0.999999;
        return x;
    }
};

// 32-bit linear congruential generator s <- s * 196314165 + 907633515 (wrap-around).
struct Lcg {
    static constexpr uint32_t kMul = 196314165u;
    static constexpr uint32_t kAdd = 907633515u;
    static constexpr int kJumpSpan = 64;

    int32_t state = 0;

    Lcg() = default;
    explicit Lcg(int32_t seed) : state(seed) {}

    int32_t Next()
    {
        state = static_cast<int32_t>(static_cast<uint32_t>(state) * kMul + kAdd);
        return state;
    }
    // Next value as a float in [-1, 1).
    float NextUnit() { return static_cast<float>(Next()) * (1.0f / 2147483648.0f); }
    // The next n values of NextUnit(), four at a time (LcgUnitsAhead).
    void FillUnits(float* out, int n);
};

// mul[k], add[k]: the generator's step applied k times.
struct LcgJumps {
    uint32_t mul[Lcg::kJumpSpan + 1];
    uint32_t add[Lcg::kJumpSpan + 1];
    constexpr LcgJumps() : mul(), add()
    {
        mul[0] = 1u;
        add[0] = 0u;
        for (int k = 1; k <= Lcg::kJumpSpan; ++k) {
            mul[k] = mul[k - 1] * Lcg::kMul;
            add[k] = add[k - 1] * Lcg::kMul + Lcg::kAdd;
        }
    }
};
inline constexpr LcgJumps kLcgJumps{};

// The NextUnit() values k + 1 .. k + W steps after state s, W the lanes of a
// register (k + W <= kJumpSpan): the state j steps ahead is mul[j] s + add[j],
// so the values do not wait on one another.
// (Into an argument: GCC checks a vector returned from here at the end of
// the file that uses it, past the lane bodies' warning switch.)
ORVAN_LANE_BODIES_BEGIN
template <class V>
__attribute__((always_inline)) inline void LcgUnitsAheadOn(uint32_t s, int k, typename V::F& units)
{
    const typename V::I values = V::AddI(V::MulLowI(V::LoadIU(kLcgJumps.mul + k + 1), s),
                                         V::LoadIU(kLcgJumps.add + k + 1));
    units = V::Mul(V::ToFloat(values), V::Set(1.0f / 2147483648.0f));
}
ORVAN_LANE_BODIES_END

inline __m128 LcgUnitsAhead(uint32_t s, int k)
{
    __m128 units;
    LcgUnitsAheadOn<SseLanes>(s, k, units);
    return units;
}

inline void Lcg::FillUnits(float* out, int n)
{
    uint32_t s = static_cast<uint32_t>(state);
    for (int start = 0; start < n; start += kJumpSpan) {
        const int m = n - start < kJumpSpan ? n - start : kJumpSpan;
        int k = 0;
        for (; k + 4 <= m; k += 4)
            _mm_storeu_ps(out + start + k, LcgUnitsAhead(s, k));
        for (; k < m; ++k)
            out[start + k] = static_cast<float>(static_cast<int32_t>(kLcgJumps.mul[k + 1] * s + kLcgJumps.add[k + 1])) *
                             (1.0f / 2147483648.0f);
        s = kLcgJumps.mul[m] * s + kLcgJumps.add[m];
    }
    state = static_cast<int32_t>(s);
}

// Denormal guard: state <- low 23 bits of state * 16807 with bit 30 set, which
// read as a float lies in [2, 4); the dither is (that float - 3) * 1e-30.
struct DitherGenerator {
    uint32_t state = 1;

    DitherGenerator() = default;
    explicit DitherGenerator(uint32_t seed) : state(seed) {}

    float Next()
    {
        state = ((state * 16807u) & 0x007FFFFFu) | 0x40000000u;
        float value;
        std::memcpy(&value, &state, sizeof value);
        return (value - 3.0f) * 1e-30f;
    }
};

// One-pole smoothing coefficient for a time constant of `samples` samples,
// applied once every `step` samples: 1 - exp(-step / samples). Callers pass
// the time constant as their own expression so each rate keeps its rounding.
inline float OnePoleSampleCoef(double samples, double step = 1.0)
{
    return static_cast<float>(1.0 - std::exp(-step / samples));
}

// The same for a time constant of timeMs, applied once per sample.
inline float OnePoleCoef(double timeMs, double samplesPerMs)
{
    return OnePoleSampleCoef(timeMs * samplesPerMs);
}

// The same time constant applied once per block of blockLength samples.
inline float OnePoleBlockCoef(double timeMs, double samplesPerMs, int blockLength)
{
    return OnePoleSampleCoef(timeMs * samplesPerMs, blockLength);
}

// powf(base, exponent) for an exponent that mostly holds from one block to the
// next (a modulation at rest): the last result again while it does. Floats
// that compare equal have the same bits, but for 0 and -0, whose power is the
// same; a NaN never compares equal, so it is always worked out. One base per
// holder.
// Equal to the bit (+0 and -0 apart, a NaN equal to its own bits).
inline bool SameBits(float a, float b)
{
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

struct HeldPower {
    float exponent = 0.0f;
    float power = 1.0f;

    float Of(float base, float e)
    {
        if (e != exponent) {
            exponent = e;
            power = std::pow(base, e);
        }
        return power;
    }
};
