#include "engine/EQBand.h"
#include "engine/InstructionSets.h"

#include <cmath>
#include <emmintrin.h>

namespace {
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kHalfLn2 = 0.3465736f;
constexpr float kGlide = 0.1f;
}  // namespace

EQBand::EQBand()
{
    Initialize(1.0f / 44100.0f);
}

void EQBand::Initialize(float samplePeriod)
{
    mType = kPeaking;
    mGainTarget = mGain = 0.0f;
    mBandwidthTarget = mBandwidth = 0.5f;
    mFreqTarget = mFreq = 1000.0f;
    mX1L = mX2L = mY1L = mY2L = 0.0f;
    mX1R = mX2R = mY1R = mY2R = 0.0f;
    mPeriod = samplePeriod;
    mDither = Lcg(0);
    ReComputeCoefs(true, true, true);
}

void EQBand::SetQ(float bandwidth)
{
    mBandwidthTarget = bandwidth < 0.7f ? 0.7f : (bandwidth > 4.0f ? 4.0f : bandwidth);
}

void EQBand::SetFreq(float hz)
{
    mFreqTarget = hz < 10.0f ? 10.0f : (hz > 20000.0f ? 20000.0f : hz);
}

void EQBand::GetCoefs(float coefs[5]) const
{
    coefs[0] = mB0;
    coefs[1] = mB1;
    coefs[2] = mB2;
    coefs[3] = mA1;
    coefs[4] = mA2;
}

void EQBand::ReComputeCoefs(bool gainChanged, bool freqChanged, bool bandwidthChanged)
{
    if (gainChanged)
        mA = std::pow(10.0f, 0.025f * mGain);
    if (freqChanged) {
        mW0 = kTwoPi * mFreq * mPeriod;
        mSinW0 = std::sin(mW0);
        mCosW0 = std::cos(mW0);
    }
    if (bandwidthChanged || freqChanged)
        mAlpha = mSinW0 * std::sinh(kHalfLn2 * mBandwidth * mW0 / mSinW0);

    const float c = mCosW0;
    float b0, b1, b2, a0, a1, a2;
    switch (mType) {
    case kLowPass:
        b0 = b2 = (1.0f - c) * 0.5f;
        b1 = 1.0f - c;
        a0 = 1.0f + mAlpha;
        a1 = -2.0f * c;
        a2 = 1.0f - mAlpha;
        break;
    case kHighPass:
        b0 = b2 = (1.0f + c) * 0.5f;
        b1 = -(1.0f + c);
        a0 = 1.0f + mAlpha;
        a1 = -2.0f * c;
        a2 = 1.0f - mAlpha;
        break;
    case kBandPass:
        b0 = mAlpha;
        b1 = 0.0f;
        b2 = -mAlpha;
        a0 = 1.0f + mAlpha;
        a1 = -2.0f * c;
        a2 = 1.0f - mAlpha;
        break;
    case kPeaking:
        b0 = 1.0f + mAlpha * mA;
        b1 = -2.0f * c;
        b2 = 1.0f - mAlpha * mA;
        a0 = 1.0f + mAlpha / mA;
        a1 = -2.0f * c;
        a2 = 1.0f - mAlpha / mA;
        break;
    case kLowShelf:
    case kHighShelf: {
        // Slope 1: the cookbook's 2 sqrt(A) alpha becomes sqrt(2 A) sin w0.
        const float A = mA;
        const float s = std::sqrt(2.0f * A) * mSinW0;
        if (mType == kLowShelf) {
            b0 = A * ((A + 1.0f) - (A - 1.0f) * c + s);
            b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c);
            b2 = A * ((A + 1.0f) - (A - 1.0f) * c - s);
            a0 = (A + 1.0f) + (A - 1.0f) * c + s;
            a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * c);
            a2 = (A + 1.0f) + (A - 1.0f) * c - s;
        } else {
            b0 = A * ((A + 1.0f) + (A - 1.0f) * c + s);
            b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c);
            b2 = A * ((A + 1.0f) + (A - 1.0f) * c - s);
            a0 = (A + 1.0f) - (A - 1.0f) * c + s;
            a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c);
            a2 = (A + 1.0f) - (A - 1.0f) * c - s;
        }
        break;
    }
    default:
        return;  // no formula for this type: keep the coefficients in force
    }
    const float inv = 1.0f / a0;
    mB0 = b0 * inv;
    mB1 = b1 * inv;
    mB2 = b2 * inv;
    mA1 = a1 * inv;
    mA2 = a2 * inv;
}

void EQBand::Glide()
{
    mFreq += (mFreqTarget - mFreq) * kGlide;
    mGain += (mGainTarget - mGain) * kGlide;
    mBandwidth += (mBandwidthTarget - mBandwidth) * kGlide;
    const bool freq = std::fabs(mFreqTarget - mFreq) >= 0.01f;
    const bool bandwidth = std::fabs(mBandwidthTarget - mBandwidth) >= 0.001f;
    const bool gain = std::fabs(mGainTarget - mGain) >= 0.01f;
    if (freq || bandwidth || gain)
        ReComputeCoefs(gain, freq, bandwidth);
}

// Each chunk takes two passes: first the dither and the inputs' share of every
// output (no recursion: four samples to a register), then the recursion on the
// outputs. Each sample's terms are added in the order of the one-line formula
// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
namespace {
constexpr int kChunk = Lcg::kJumpSpan;
static_assert(kChunk % 4 == 0, "chunks of whole groups of four");

struct InputPass {
    __m128 b0, b1, b2;
    __m128 previous;  // lanes 2 and 3: the two inputs before the group

    InputPass(float c0, float c1, float c2, float x2, float x1)
        : b0(_mm_set1_ps(c0)), b1(_mm_set1_ps(c1)), b2(_mm_set1_ps(c2)), previous(_mm_setr_ps(0.0f, 0.0f, x2, x1))
    {
    }

    // Four dithered inputs in, their b0 x + b1 x1 + b2 x2 out.
    __m128 Terms(__m128 x)
    {
        const __m128 back2 = _mm_shuffle_ps(previous, x, _MM_SHUFFLE(1, 0, 3, 2));  // x[k - 2] .. x[k + 1]
        const __m128 back1 = _mm_shuffle_ps(back2, x, _MM_SHUFFLE(2, 1, 2, 1));     // x[k - 1] .. x[k + 2]
        previous = x;
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, x), _mm_mul_ps(b1, back1)), _mm_mul_ps(b2, back2));
    }
};

// Four inputs from k on; past n the group is filled with zeros.
inline __m128 LoadGroup(const float* in, int k, int n)
{
    if (k + 4 <= n)
        return _mm_loadu_ps(in + k);
    float padded[4] = {};
    for (int j = 0; k + j < n; ++j)
        padded[j] = in[k + j];
    return _mm_loadu_ps(padded);
}

inline float Lane(__m128 v, int lane)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[lane];
}
}  // namespace

__attribute__((always_inline)) inline void EQBand::RunMono(const float* in, float* out, int n)
{
    const float a1 = mA1, a2 = mA2;
    const __m128 tiny = _mm_set1_ps(1e-20f);
    InputPass pass(mB0, mB1, mB2, mX2L, mX1L);
    alignas(16) float t[kChunk];
    float x[kChunk + 2];  // from the two inputs before the chunk on
    float y1 = mY1L, y2 = mY2L;
    for (int start = 0; start < n; start += kChunk) {
        const int m = n - start < kChunk ? n - start : kChunk;
        const uint32_t s = static_cast<uint32_t>(mDither.state);
        _mm_storel_pi(reinterpret_cast<__m64*>(x), _mm_movehl_ps(pass.previous, pass.previous));
        for (int k = 0; k < m; k += 4) {
            const __m128 xs = _mm_add_ps(LoadGroup(in + start, k, m), _mm_mul_ps(LcgUnitsAhead(s, k), tiny));
            _mm_storeu_ps(x + 2 + k, xs);
            _mm_store_ps(t + k, pass.Terms(xs));
        }
        mDither.state = static_cast<int32_t>(kLcgJumps.mul[m] * s + kLcgJumps.add[m]);
        // A last group's padding must not become the inputs before the next chunk.
        pass.previous = _mm_setr_ps(0.0f, 0.0f, x[m], x[m + 1]);

        // Two samples a turn, y1 and y2 swapping roles: no copies along the chain.
        float* o = out + start;
        int k = 0;
        for (; k + 2 <= m; k += 2) {
            y2 = t[k] - a1 * y1 - a2 * y2;
            o[k] = y2;
            y1 = t[k + 1] - a1 * y2 - a2 * y1;
            o[k + 1] = y1;
        }
        if (k < m) {
            const float y = t[k] - a1 * y1 - a2 * y2;
            y2 = y1;
            y1 = y;
            o[k] = y;
        }
    }
    mX2L = Lane(pass.previous, 2);
    mX1L = Lane(pass.previous, 3);
    mY1L = y1;
    mY2L = y2;
}

__attribute__((always_inline)) inline void EQBand::RunStereo(const float* inL, const float* inR, float* outL,
                                                             float* outR, int n)
{
    const __m128 tiny = _mm_set1_ps(1e-20f);
    InputPass left(mB0, mB1, mB2, mX2L, mX1L);
    InputPass right(mB0, mB1, mB2, mX2R, mX1R);
    // The two channels' terms side by side: both recursions run in one register.
    alignas(16) float t[2 * kChunk];
    float xl[kChunk + 2], xr[kChunk + 2];
    const __m128 a1 = _mm_set1_ps(mA1), a2 = _mm_set1_ps(mA2);
    __m128 y1 = _mm_setr_ps(mY1L, mY1R, 0.0f, 0.0f);
    __m128 y2 = _mm_setr_ps(mY2L, mY2R, 0.0f, 0.0f);
    for (int start = 0; start < n; start += kChunk) {
        const int m = n - start < kChunk ? n - start : kChunk;
        const uint32_t s = static_cast<uint32_t>(mDither.state);
        _mm_storel_pi(reinterpret_cast<__m64*>(xl), _mm_movehl_ps(left.previous, left.previous));
        _mm_storel_pi(reinterpret_cast<__m64*>(xr), _mm_movehl_ps(right.previous, right.previous));
        for (int k = 0; k < m; k += 4) {
            // One dither value serves both channels.
            const __m128 d = _mm_mul_ps(LcgUnitsAhead(s, k), tiny);
            const __m128 l = _mm_add_ps(LoadGroup(inL + start, k, m), d);
            const __m128 r = _mm_add_ps(LoadGroup(inR + start, k, m), d);
            _mm_storeu_ps(xl + 2 + k, l);
            _mm_storeu_ps(xr + 2 + k, r);
            const __m128 tl = left.Terms(l);
            const __m128 tr = right.Terms(r);
            _mm_store_ps(t + 2 * k, _mm_unpacklo_ps(tl, tr));
            _mm_store_ps(t + 2 * k + 4, _mm_unpackhi_ps(tl, tr));
        }
        mDither.state = static_cast<int32_t>(kLcgJumps.mul[m] * s + kLcgJumps.add[m]);
        left.previous = _mm_setr_ps(0.0f, 0.0f, xl[m], xl[m + 1]);
        right.previous = _mm_setr_ps(0.0f, 0.0f, xr[m], xr[m + 1]);

        float* ol = outL + start;
        float* or_ = outR + start;
        for (int k = 0; k < m; ++k) {
            const __m128 terms = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(t + 2 * k)));
            const __m128 y = _mm_sub_ps(_mm_sub_ps(terms, _mm_mul_ps(a1, y1)), _mm_mul_ps(a2, y2));
            y2 = y1;
            y1 = y;
            _mm_store_ss(ol + k, y);
            _mm_store_ss(or_ + k, _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
        }
    }
    mX2L = Lane(left.previous, 2);
    mX1L = Lane(left.previous, 3);
    mX2R = Lane(right.previous, 2);
    mX1R = Lane(right.previous, 3);
    mY1L = Lane(y1, 0);
    mY1R = Lane(y1, 1);
    mY2L = Lane(y2, 0);
    mY2R = Lane(y2, 1);
}

void EQBand::Process(const float* in, float* out, int n)
{
    Glide();
#if defined(__x86_64__) && defined(__GNUC__)
    if (ActiveInstructionSet() != InstructionSet::kBaseline)
        RunMonoAvx2(in, out, n);
    else
#endif
        RunMono(in, out, n);
}

void EQBand::Process(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    Glide();
#if defined(__x86_64__) && defined(__GNUC__)
    if (ActiveInstructionSet() != InstructionSet::kBaseline)
        RunStereoAvx2(inL, inR, outL, outR, n);
    else
#endif
        RunStereo(inL, inR, outL, outR, n);
}

// The same code in the AVX encoding: three-operand forms spare the register copies.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void EQBand::RunMonoAvx2(const float* in, float* out, int n)
{
    RunMono(in, out, n);
}

__attribute__((target("avx2"))) void EQBand::RunStereoAvx2(const float* inL, const float* inR, float* outL, float* outR,
                                                           int n)
{
    RunStereo(inL, inR, outL, outR, n);
}
#endif
