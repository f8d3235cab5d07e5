#include "engine/EQBand.h"
#include "engine/InstructionSets.h"

#include <cmath>

#include "engine/Lanes.h"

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
    mSettled = false;
    ReComputeCoefs(true, true, true);
}

void EQBand::SetQ(float bandwidth)
{
    SetTarget(mBandwidthTarget, bandwidth < 0.7f ? 0.7f : (bandwidth > 4.0f ? 4.0f : bandwidth));
}

void EQBand::SetFreq(float hz)
{
    SetTarget(mFreqTarget, hz < 10.0f ? 10.0f : (hz > 20000.0f ? 20000.0f : hz));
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
    // A glide that changed nothing changes nothing again until a target moves.
    if (mSettled)
        return;
    const float freqBefore = mFreq, gainBefore = mGain, bandwidthBefore = mBandwidth;
    mFreq += (mFreqTarget - mFreq) * kGlide;
    mGain += (mGainTarget - mGain) * kGlide;
    mBandwidth += (mBandwidthTarget - mBandwidth) * kGlide;
    const bool freq = std::fabs(mFreqTarget - mFreq) >= 0.01f;
    const bool bandwidth = std::fabs(mBandwidthTarget - mBandwidth) >= 0.001f;
    const bool gain = std::fabs(mGainTarget - mGain) >= 0.01f;
    if (freq || bandwidth || gain)
        ReComputeCoefs(gain, freq, bandwidth);
    else
        mSettled = mFreq == freqBefore && mGain == gainBefore && mBandwidth == bandwidthBefore;
}

// Each chunk takes two passes: first the dither and the inputs' share of every
// output (no recursion: several samples to a register), then the recursion on
// the outputs. Each sample's terms are added in the order of the one-line
// formula y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
namespace {
constexpr int kChunk = Lcg::kJumpSpan;
static_assert(kChunk % 8 == 0, "chunks of whole groups of eight");

ORVAN_LANE_BODIES_BEGIN
// The first pass of a chunk of m samples. x[0] and x[1] hold the two inputs
// before the chunk; x[2 + k] receives input k with its dither and t[k] its
// b0 x + b1 x1 + b2 x2 (the stereo form: t[2 k] left, t[2 k + 1] right).
// Groups past m are filled with zero inputs. s: the dither state before the chunk.
template <class V>
struct FirstPass {
    using F = typename V::F;
    static constexpr int kWidth = V::kWidth;

    struct Terms {
        F b0, b1, b2;
        F previous;  // the last two lanes: the two inputs before the group

        __attribute__((always_inline)) Terms(const float* b, const float* x)
            : b0(V::Set(b[0])), b1(V::Set(b[1])), b2(V::Set(b[2])), previous(V::LastTwo(x[0], x[1]))
        {
        }
        // Into an argument, as Dither below.
        __attribute__((always_inline)) void Next(const F& x, F& terms)
        {
            F back1, back2;
            V::Behind(previous, x, back1, back2);
            previous = x;
            terms = V::Add(V::Add(V::Mul(b0, x), V::Mul(b1, back1)), V::Mul(b2, back2));
        }
    };

    // The dither of the samples k .. k + kWidth - 1, into an argument: GCC
    // checks a vector returned from here at the end of the file, past the
    // bodies' warning switch.
    __attribute__((always_inline)) static void Dither(uint32_t s, int k, F& dither)
    {
        F units;
        LcgUnitsAheadOn<V>(s, k, units);
        dither = V::Mul(units, V::Set(1e-20f));
    }

    // The mono first pass one group at a time (Step(k), k = 0, kWidth, ... in
    // turn), so the groups ahead can be worked out between the recursion's samples.
    template <bool kScaled>
    struct MonoPass {
        static constexpr int kWidth = V::kWidth;
        const float* in;
        F g;
        uint32_t s;
        float *x, *t;
        int m;
        Terms terms;

        __attribute__((always_inline))
        MonoPass(const float* in_, float gain, uint32_t s_, float* x_, float* t_, int m_, const float* b)
            : in(in_), g(V::Set(gain)), s(s_), x(x_), t(t_), m(m_), terms(b, x_)
        {
        }
        __attribute__((always_inline)) void Step(int k)
        {
            const F v = kScaled ? V::Mul(V::LoadUpTo(in + k, m - k), g) : V::LoadUpTo(in + k, m - k);
            F d;
            Dither(s, k, d);
            const F xs = V::Add(v, d);
            V::StoreU(x + 2 + k, xs);
            F next;
            terms.Next(xs, next);
            V::StoreU(t + k, next);
        }
    };

    // The stereo first pass one group at a time, like MonoPass.
    struct StereoPass {
        static constexpr int kWidth = V::kWidth;
        const float *inL, *inR;
        uint32_t s;
        float *xl, *xr, *t;
        int m;
        Terms left, right;

        __attribute__((always_inline)) StereoPass(const float* inL_, const float* inR_, uint32_t s_, float* xl_,
                                                  float* xr_, float* t_, int m_, const float* b)
            : inL(inL_), inR(inR_), s(s_), xl(xl_), xr(xr_), t(t_), m(m_), left(b, xl_), right(b, xr_)
        {
        }
        __attribute__((always_inline)) void Step(int k)
        {
            // One dither value serves both channels.
            F d;
            Dither(s, k, d);
            const F l = V::Add(V::LoadUpTo(inL + k, m - k), d);
            const F r = V::Add(V::LoadUpTo(inR + k, m - k), d);
            V::StoreU(xl + 2 + k, l);
            V::StoreU(xr + 2 + k, r);
            F nextL, nextR;
            left.Next(l, nextL);
            right.Next(r, nextR);
            V::StoreUZipped(t + 2 * k, nextL, nextR);
        }
    };
};

inline float Lane(__m128 v, int lane)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[lane];
}

// Four samples of the mono recursion from their terms t; added outputs are
// added four at a time.
template <bool kAdd>
__attribute__((always_inline)) inline void RecursionFour(const float* t, float a1, float a2, float& y1, float& y2,
                                                         float* o)
{
    const float ya = t[0] - a1 * y1 - a2 * y2;
    const float yb = t[1] - a1 * ya - a2 * y1;
    const float yc = t[2] - a1 * yb - a2 * ya;
    const float yd = t[3] - a1 * yc - a2 * yb;
    y2 = yc;
    y1 = yd;
    if (kAdd) {
        const __m128 y = _mm_setr_ps(ya, yb, yc, yd);
        _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), y));
    } else {
        o[0] = ya;
        o[1] = yb;
        o[2] = yc;
        o[3] = yd;
    }
}

// Samples k .. m - 1 of a chunk, after its whole fours.
template <bool kAdd>
__attribute__((always_inline)) inline void RecursionRest(const float* t, float a1, float a2, float& y1, float& y2,
                                                         float* o, int k, int m)
{
    // Two a turn, y1 and y2 swapping roles: no copies along the chain.
    for (; k + 2 <= m; k += 2) {
        y2 = t[k] - a1 * y1 - a2 * y2;
        o[k] = kAdd ? o[k] + y2 : y2;
        y1 = t[k + 1] - a1 * y2 - a2 * y1;
        o[k + 1] = kAdd ? o[k + 1] + y1 : y1;
    }
    if (k < m) {
        const float y = t[k] - a1 * y1 - a2 * y2;
        y2 = y1;
        y1 = y;
        o[k] = kAdd ? o[k] + y : y;
    }
}
}  // namespace

template <class Inputs, bool kScaled, bool kAdd>
__attribute__((always_inline)) inline void EQBand::RunMono(const float* in, float gain, float* out, int n)
{
    const float b[3] = {mB0, mB1, mB2};
    const float a1 = mA1, a2 = mA2;
    float t[kChunk];
    float x[kChunk + 2];  // the first pass writes each entry read
    x[0] = mX2L;
    x[1] = mX1L;
    float y1 = mY1L, y2 = mY2L;
    for (int start = 0; start < n; start += kChunk) {
        const int m = n - start < kChunk ? n - start : kChunk;
        const uint32_t s = static_cast<uint32_t>(mDither.state);
        using Pass = typename Inputs::template MonoPass<kScaled>;
        Pass pass(in + start, gain, s, x, t, m, b);
        mDither.state = static_cast<int32_t>(kLcgJumps.mul[m] * s + kLcgJumps.add[m]);

        // Four samples a turn; added outputs are added four at a time. The
        // first pass runs a group ahead, its work between the recursion's
        // samples, which wait on each other.
        float* o = out + start;
        int k = 0;
        if (m > 0)
            pass.Step(0);
        for (int group = 0; group < m; group += Pass::kWidth) {
            if (group + Pass::kWidth < m)
                pass.Step(group + Pass::kWidth);
            const int end = group + Pass::kWidth < m ? group + Pass::kWidth : m;
            for (; k + 4 <= end; k += 4)
                RecursionFour<kAdd>(t + k, a1, a2, y1, y2, o + k);
        }
        RecursionRest<kAdd>(t, a1, a2, y1, y2, o, k, m);
        x[0] = x[m];
        x[1] = x[m + 1];
    }
    mX2L = x[0];
    mX1L = x[1];
    mY1L = y1;
    mY2L = y2;
}

template <class Inputs, bool kAddA, bool kAddB>
__attribute__((always_inline)) inline void EQBand::RunMonoPair(EQBand& a, const float* inA, float gainA, float* outA,
                                                               EQBand& b, const float* inB, float gainB, float* outB,
                                                               int n)
{
    // RunMono's steps for each band, the two bands' turns one after the other.
    const float bA[3] = {a.mB0, a.mB1, a.mB2}, bB[3] = {b.mB0, b.mB1, b.mB2};
    const float a1A = a.mA1, a2A = a.mA2, a1B = b.mA1, a2B = b.mA2;
    float tA[kChunk], tB[kChunk];
    float xA[kChunk + 2], xB[kChunk + 2];
    xA[0] = a.mX2L;
    xA[1] = a.mX1L;
    xB[0] = b.mX2L;
    xB[1] = b.mX1L;
    float y1A = a.mY1L, y2A = a.mY2L, y1B = b.mY1L, y2B = b.mY2L;
    for (int start = 0; start < n; start += kChunk) {
        const int m = n - start < kChunk ? n - start : kChunk;
        const uint32_t sA = static_cast<uint32_t>(a.mDither.state), sB = static_cast<uint32_t>(b.mDither.state);
        using Pass = typename Inputs::template MonoPass<true>;
        Pass passA(inA + start, gainA, sA, xA, tA, m, bA);
        Pass passB(inB + start, gainB, sB, xB, tB, m, bB);
        a.mDither.state = static_cast<int32_t>(kLcgJumps.mul[m] * sA + kLcgJumps.add[m]);
        b.mDither.state = static_cast<int32_t>(kLcgJumps.mul[m] * sB + kLcgJumps.add[m]);

        float* oA = outA + start;
        float* oB = outB + start;
        int k = 0;
        if (m > 0) {
            passA.Step(0);
            passB.Step(0);
        }
        for (int group = 0; group < m; group += Pass::kWidth) {
            if (group + Pass::kWidth < m) {
                passA.Step(group + Pass::kWidth);
                passB.Step(group + Pass::kWidth);
            }
            const int end = group + Pass::kWidth < m ? group + Pass::kWidth : m;
            for (; k + 4 <= end; k += 4) {
                RecursionFour<kAddA>(tA + k, a1A, a2A, y1A, y2A, oA + k);
                RecursionFour<kAddB>(tB + k, a1B, a2B, y1B, y2B, oB + k);
            }
        }
        RecursionRest<kAddA>(tA, a1A, a2A, y1A, y2A, oA, k, m);
        RecursionRest<kAddB>(tB, a1B, a2B, y1B, y2B, oB, k, m);
        xA[0] = xA[m];
        xA[1] = xA[m + 1];
        xB[0] = xB[m];
        xB[1] = xB[m + 1];
    }
    a.mX2L = xA[0];
    a.mX1L = xA[1];
    a.mY1L = y1A;
    a.mY2L = y2A;
    b.mX2L = xB[0];
    b.mX1L = xB[1];
    b.mY1L = y1B;
    b.mY2L = y2B;
}

template <class Inputs>
__attribute__((always_inline)) inline void EQBand::RunStereo(const float* inL, const float* inR, float* outL,
                                                             float* outR, int n)
{
    const float b[3] = {mB0, mB1, mB2};
    // The two channels' terms side by side: both recursions run in one register.
    float t[2 * kChunk];
    float xl[kChunk + 2], xr[kChunk + 2];  // the first pass writes each entry read
    xl[0] = mX2L;
    xl[1] = mX1L;
    xr[0] = mX2R;
    xr[1] = mX1R;
    const __m128 a1 = _mm_set1_ps(mA1), a2 = _mm_set1_ps(mA2);
    __m128 y1 = _mm_setr_ps(mY1L, mY1R, 0.0f, 0.0f);
    __m128 y2 = _mm_setr_ps(mY2L, mY2R, 0.0f, 0.0f);
    for (int start = 0; start < n; start += kChunk) {
        const int m = n - start < kChunk ? n - start : kChunk;
        const uint32_t s = static_cast<uint32_t>(mDither.state);
        using Pass = typename Inputs::StereoPass;
        Pass pass(inL + start, inR + start, s, xl, xr, t, m, b);
        mDither.state = static_cast<int32_t>(kLcgJumps.mul[m] * s + kLcgJumps.add[m]);

        float* ol = outL + start;
        float* or_ = outR + start;
        auto terms = [&](int k) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(t + 2 * k))); };
        int k = 0;
        // Four samples a turn, each channel's four outputs stored by one store;
        // the first pass a group ahead, as in the mono form. A group's inputs
        // are read before any output of the chunk that could share them is written.
        if (m > 0)
            pass.Step(0);
        for (int group = 0; group < m; group += Pass::kWidth) {
            if (group + Pass::kWidth < m)
                pass.Step(group + Pass::kWidth);
            const int end = group + Pass::kWidth < m ? group + Pass::kWidth : m;
            for (; k + 4 <= end; k += 4) {
                const __m128 ya = _mm_sub_ps(_mm_sub_ps(terms(k), _mm_mul_ps(a1, y1)), _mm_mul_ps(a2, y2));
                const __m128 yb = _mm_sub_ps(_mm_sub_ps(terms(k + 1), _mm_mul_ps(a1, ya)), _mm_mul_ps(a2, y1));
                const __m128 yc = _mm_sub_ps(_mm_sub_ps(terms(k + 2), _mm_mul_ps(a1, yb)), _mm_mul_ps(a2, ya));
                const __m128 yd = _mm_sub_ps(_mm_sub_ps(terms(k + 3), _mm_mul_ps(a1, yc)), _mm_mul_ps(a2, yb));
                y2 = yc;
                y1 = yd;
                const __m128 ab = _mm_unpacklo_ps(ya, yb);  // left a, b, right a, b
                const __m128 cd = _mm_unpacklo_ps(yc, yd);
                _mm_storeu_ps(ol + k, _mm_movelh_ps(ab, cd));
                _mm_storeu_ps(or_ + k, _mm_movehl_ps(cd, ab));
            }
        }
        for (; k < m; ++k) {
            const __m128 y = _mm_sub_ps(_mm_sub_ps(terms(k), _mm_mul_ps(a1, y1)), _mm_mul_ps(a2, y2));
            y2 = y1;
            y1 = y;
            _mm_store_ss(ol + k, y);
            _mm_store_ss(or_ + k, _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
        }
        xl[0] = xl[m];
        xl[1] = xl[m + 1];
        xr[0] = xr[m];
        xr[1] = xr[m + 1];
    }
    mX2L = xl[0];
    mX1L = xl[1];
    mX2R = xr[0];
    mX1R = xr[1];
    mY1L = Lane(y1, 0);
    mY1R = Lane(y1, 1);
    mY2L = Lane(y2, 0);
    mY2R = Lane(y2, 1);
}

struct EQBand::MonoBody {
    template <class L>
    __attribute__((always_inline)) static void Run(EQBand* band, const float* in, float gain, float* out, int mode,
                                                   int n)
    {
        if (mode == 0)
            band->RunMono<FirstPass<L>, false, false>(in, gain, out, n);
        else if (mode == 1)
            band->RunMono<FirstPass<L>, true, false>(in, gain, out, n);
        else
            band->RunMono<FirstPass<L>, true, true>(in, gain, out, n);
    }
};

struct EQBand::PairBody {
    template <class L>
    __attribute__((always_inline)) static void Run(EQBand* a, const float* inA, float gainA, float* outA, EQBand* b,
                                                   const float* inB, float gainB, float* outB, int mode, int n)
    {
        if (mode == 3)
            RunMonoPair<FirstPass<L>, true, true>(*a, inA, gainA, outA, *b, inB, gainB, outB, n);
        else if (mode == 1)
            RunMonoPair<FirstPass<L>, true, false>(*a, inA, gainA, outA, *b, inB, gainB, outB, n);
        else if (mode == 2)
            RunMonoPair<FirstPass<L>, false, true>(*a, inA, gainA, outA, *b, inB, gainB, outB, n);
        else
            RunMonoPair<FirstPass<L>, false, false>(*a, inA, gainA, outA, *b, inB, gainB, outB, n);
    }
};

struct EQBand::StereoBody {
    template <class L>
    __attribute__((always_inline)) static void Run(EQBand* band, const float* inL, const float* inR, float* outL,
                                                   float* outR, int n)
    {
        band->RunStereo<FirstPass<L>>(inL, inR, outL, outR, n);
    }
};

__attribute__((always_inline)) inline void EQBand::RunMonoOnSet(const float* in, float gain, float* out, int mode,
                                                                int n)
{
    RunOnSet<MonoBody>(ActiveInstructionSet(), this, in, gain, out, mode, n);
}

void EQBand::Process(const float* in, float* out, int n)
{
    Glide();
    RunMonoOnSet(in, 1.0f, out, 0, n);
}

void EQBand::ProcessScaled(const float* in, float gain, float* out, bool add, int n)
{
    Glide();
    ProcessScaledOn(in, gain, out, add, n);
}

void EQBand::ProcessScaledOn(const float* in, float gain, float* out, bool add, int n)
{
    RunMonoOnSet(in, gain, out, add ? 2 : 1, n);
}

void EQBand::ProcessScaledPair(EQBand& a, const float* inA, float gainA, float* outA, bool addA, EQBand& b,
                               const float* inB, float gainB, float* outB, bool addB, int n)
{
    a.Glide();
    b.Glide();
    RunOnSet<PairBody>(ActiveInstructionSet(), &a, inA, gainA, outA, &b, inB, gainB, outB,
                       (addA ? 1 : 0) + (addB ? 2 : 0), n);
}

void EQBand::Process(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    Glide();
    RunOnSet<StereoBody>(ActiveInstructionSet(), this, inL, inR, outL, outR, n);
}
ORVAN_LANE_BODIES_END
