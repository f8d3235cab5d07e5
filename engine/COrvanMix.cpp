#include "engine/COrvan.h"
#include "engine/InstructionSets.h"
#include "engine/Lanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

// The end of a block: the 32 voices mixed into the queues, the ring bus and
// the effect bus.

namespace {

// Two-times oversampling filter of the ring bus (unity gain at DC), used on
// the way up and on the way down; inputs are kept already scaled.
constexpr float kHalfBandGain = 0.34450814f;
constexpr float kHalfBandA1 = 0.064064056f;
constexpr float kHalfBandA2 = 0.3139685f;

constexpr float kGainTolerance = 0.0001f;

float Clamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

void Zero(float* p, int n)
{
    std::memset(p, 0, sizeof(float) * static_cast<size_t>(n));
}

ORVAN_LANE_BODIES_BEGIN
// The per-voice loops of the mix: left to the compiler's vectoriser, as
// lane bodies so each set's entry compiles them for its registers.
struct FormSignal {
    template <class L>
    __attribute__((always_inline)) static inline void Run(float* signal, const float* amp1, const float* amp2, float g1,
                                                          float g2, int n)
    {
        for (int k = 0; k < n; ++k)
            signal[k] = g1 * amp1[k] + g2 * amp2[k];
    }
};

struct AddTo {
    template <class L>
    __attribute__((always_inline)) static inline void Run(float* out, const float* signal, int n)
    {
        for (int k = 0; k < n; ++k)
            out[k] += signal[k];
    }
};

struct AddPanned {
    template <class L>
    __attribute__((always_inline)) static inline void Run(float* left, float* right, const float* signal, float gl,
                                                          float gr, int n)
    {
        for (int k = 0; k < n; ++k) {
            left[k] += signal[k] * gl;
            right[k] += signal[k] * gr;
        }
    }
};

}  // namespace

void COrvan::MixVoices()

{
    const InstructionSet set = ActiveInstructionSet();
    const int n = mBlockLength;
    const int fill = mQueueFill;
    const int nbQueues = mPartOutputs ? kMaxOutputQueues : 2;
    for (int q = 0; q < nbQueues; ++q)
        Zero(mQueues[q] + fill, n);
    for (int s = kRingLeft; s <= kFxRight; ++s)  // each voice's own signal is written whole
        Zero(mScratch[s], n);

    float* dryL = mQueues[0] + fill;
    float* dryR = mQueues[1] + fill;
    mRingBusUsed = 0;

    // Every sounding voice's signal first, so the expression and the wah can
    // take the voices side by side; then the voices go into the queues in order.
    int voices[kNbVoices];
    float* signals[kNbVoices];
    int count = 0;
    for (int v = 0; v < kNbVoices; ++v) {
        if (mVoiceState[v] != kVoiceSounding || !mAmpOut1[v] || !mAmpOut2[v])
            continue;
        const bool first = mPreviousState[v] == kVoiceIdle;
        float* signal = mScratch[kVoiceMix + count];
        voices[count] = v;
        signals[count] = signal;
        ++count;

        // Line gains of the two channels; they jump at a voice's first block so
        // a new note does not slide from the previous note's levels.
        const float level = mVolume[v] * mMasterVolume;
        const float b = Clamp01(mBalance[v]);
        const float target1 = std::sqrt(b) * level;
        const float target2 = std::sqrt(1.0f - b) * level;
        if (first) {
            mGain1[v] = target1;
            mGain2[v] = target2;
        }
        const float* amp1 = mAmpOut1[v];
        const float* amp2 = mAmpOut2[v];
        if (std::fabs(mGain1[v] - target1) > kGainTolerance || std::fabs(mGain2[v] - target2) > kGainTolerance) {
            float g1 = mGain1[v], g2 = mGain2[v];
            for (int k = 0; k < n; ++k) {
                g1 -= (g1 - target1) * mCoef10;
                g2 -= (g2 - target2) * mCoef10;
                signal[k] = g1 * amp1[k] + g2 * amp2[k];
            }
            mGain1[v] = g1;
            mGain2[v] = g2;
        } else {
            mGain1[v] = target1;
            mGain2[v] = target2;
            RunOnSet<FormSignal>(set, signal, amp1, amp2, target1, target2, n);
        }
    }

    if (mWahMode != 0)
        mExpWha.TraitementVoices(mWahSwitch ? CExpWha::kExpressionWah : CExpWha::kWah, voices, signals, count, n,
                                 mExpressionCurrent);
    else if (mWahSwitch)
        mExpWha.TraitementVoices(CExpWha::kExpression, voices, signals, count, n, mExpressionCurrent);

    for (int i = 0; i < count; ++i) {
        const int v = voices[i];
        const float* signal = signals[i];
        if (mPartOutputs) {  // each part's own output: before pan and effects
            RunOnSet<AddTo>(set, mQueues[2 + v % kNbParts] + fill, signal, n);
        }

        const float panL = mPan[v];
        const float panR = 1.0f - panL;
        if (mPreviousState[v] == kVoiceIdle) {
            mPanLeft[v] = panL;
            mPanRight[v] = panR;
        } else if (std::fabs(mPanLeft[v] - panL) > kGainTolerance || std::fabs(mPanRight[v] - panR) > kGainTolerance) {
            mPanLeft[v] -= (mPanLeft[v] - panL) * mCoef10;
            mPanRight[v] -= (mPanRight[v] - panR) * mCoef10;
        } else {
            mPanLeft[v] = panL;
            mPanRight[v] = panR;
        }

        float* left;
        float* right;
        if (mEffectsFlag[v] == 0) {
            left = dryL;
            right = dryR;
        } else if (mRingFlag[v] == 1) {
            left = mScratch[kRingLeft];
            right = mScratch[kRingRight];
            mRingBusUsed = 1;
        } else {
            left = mScratch[kFxLeft];
            right = mScratch[kFxRight];
        }
        RunOnSet<AddPanned>(set, left, right, signal, mPanLeft[v], mPanRight[v], n);
    }

    for (int v = 0; v < kNbVoices; ++v)
        mPreviousState[v] = mVoiceState[v];
}

namespace {

// Both channels' two-times filters in one register (lanes 0 and 1), each lane
// doing one step of the filter: x is the input already scaled.
struct HalfBandPair {
    __m128 x1, x2, y1, y2;

    template <typename Memory>
    HalfBandPair(const Memory& left, const Memory& right)
        : x1(_mm_setr_ps(left.x1, right.x1, 0.0f, 0.0f)), x2(_mm_setr_ps(left.x2, right.x2, 0.0f, 0.0f)),
          y1(_mm_setr_ps(left.y1, right.y1, 0.0f, 0.0f)), y2(_mm_setr_ps(left.y2, right.y2, 0.0f, 0.0f))
    {
    }

    __m128 Step(__m128 x)
    {
        const __m128 y = _mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(x, _mm_mul_ps(_mm_set1_ps(2.0f), x1)), x2),
                                               _mm_mul_ps(_mm_set1_ps(kHalfBandA2), y2)),
                                    _mm_mul_ps(_mm_set1_ps(kHalfBandA1), y1));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    template <typename Memory>
    void Store(Memory& left, Memory& right) const
    {
        alignas(16) float f[4][4];
        _mm_store_ps(f[0], x1);
        _mm_store_ps(f[1], x2);
        _mm_store_ps(f[2], y1);
        _mm_store_ps(f[3], y2);
        left.x1 = f[0][0];
        left.x2 = f[1][0];
        left.y1 = f[2][0];
        left.y2 = f[3][0];
        right.x1 = f[0][1];
        right.x2 = f[1][1];
        right.y1 = f[2][1];
        right.y2 = f[3][1];
    }
};

// tanh(0.8 s + 0.2) - 0.2 from the 50-entry table of tanh(i / 10), in lanes:
// soft saturation, asymmetric so that it adds even harmonics. A NaN lands on
// the table's end instead of an index.
template <class L>
__attribute__((always_inline)) inline void ShapeLanes(const float* table, const typename L::F& s,
                                                      const typename L::F& beyond, typename L::F& shaped)
{
    using F = typename L::F;
    const F v = L::Add(L::Mul(L::Set(0.8f), s), L::Set(0.2f));
    const F a = L::Abs(L::Mul(L::Set(10.0f), v));
    const F inside = L::Less(a, L::Set(48.99999f));  // a NaN is outside
    const F within = L::And(inside, a);
    const auto whole = L::Truncate(within);
    const F frac = L::Sub(within, L::ToFloat(whole));
    // Scalar loads: a gather is far slower on some processors.
    alignas(64) int32_t index[L::kWidth];
    alignas(64) float at[L::kWidth], next[L::kWidth];
    L::StoreI(index, whole);
    for (int lane = 0; lane < L::kWidth; ++lane) {
        at[lane] = table[index[lane]];
        next[lane] = table[index[lane] + 1];
    }
    const F near = L::Add(L::Mul(L::Sub(L::Set(1.0f), frac), L::Load(at)), L::Mul(frac, L::Load(next)));
    const F t = L::Select(inside, near, beyond);
    const F negative = L::Less(v, L::Zero());
    shaped = L::Sub(L::Xor(t, L::And(negative, L::Set(-0.0f))), L::Set(0.2f));
}

// kHalfBandGain * Shape(s) of both channels' `count` samples, side by side in
// the order the down filters take them: out[2 j] left, out[2 j + 1] right.
template <class L>
__attribute__((always_inline)) inline void ShapeSamplesWith(const float* table, const float* left, const float* right,
                                                            float* out, int count)
{
    using F = typename L::F;
    constexpr int W = L::kWidth;
    const F beyond = L::Set(0.0000114441f * table[48] + 0.9999886f * table[49]);
    const F gain = L::Set(kHalfBandGain);
    int j = 0;
    F l, r;
    for (; j + W <= count; j += W) {
        ShapeLanes<L>(table, L::LoadU(left + j), beyond, l);
        ShapeLanes<L>(table, L::LoadU(right + j), beyond, r);
        L::StoreUZipped(out + 2 * j, L::Mul(gain, l), L::Mul(gain, r));
    }
    if (j < count) {
        const int rest = count - j;
        alignas(64) float zipped[2 * W];
        ShapeLanes<L>(table, L::LoadFirst(left + j, rest), beyond, l);
        ShapeLanes<L>(table, L::LoadFirst(right + j, rest), beyond, r);
        L::StoreUZipped(zipped, L::Mul(gain, l), L::Mul(gain, r));
        std::memcpy(out + 2 * j, zipped, sizeof(float) * 2 * static_cast<size_t>(rest));
    }
}

struct ShapeSamples {
    template <class L>
    __attribute__((always_inline)) static inline void Run(const float* table, const float* left, const float* right,
                                                          float* out, int count)
    {
        ShapeSamplesWith<L>(table, left, right, out, count);
    }
};

}  // namespace

// Runs every block, used or not: the shaper's offset and the filters' memories
// stay continuous when a part is routed onto the bus. Both channels' filters
// run in one register, so their two recursions overlap.
void COrvan::RunRingBus()
{
    const int n = mBlockLength < kBlockLength ? mBlockLength : kBlockLength;
    const float* inL = mScratch[kRingLeft];
    const float* inR = mScratch[kRingRight];
    const bool silent = !(mRingBusOn && mRingBusUsed) && AllPositiveZeros(inL, n) && AllPositiveZeros(inR, n);
    if (ReplayRingBus(n, silent))
        return;
    RingBusBlock& record = mRingReplay[mRingReplayNext];
    if (silent) {
        record.start[0] = mRingUp[0];
        record.start[1] = mRingUp[1];
        record.start[2] = mRingDown[0];
        record.start[3] = mRingDown[1];
    }
    float* overL = mRingOversampled[0];
    float* overR = mRingOversampled[1];
    HalfBandPair up(mRingUp[0], mRingUp[1]);
    const __m128 gain = _mm_set1_ps(kHalfBandGain);
    for (int k = 0; k < n; ++k) {
        const __m128 x = _mm_mul_ps(gain, _mm_unpacklo_ps(_mm_load_ss(inL + k), _mm_load_ss(inR + k)));
        const __m128 y0 = up.Step(x);
        _mm_store_ss(overL + 2 * k, y0);
        _mm_store_ss(overR + 2 * k, _mm_shuffle_ps(y0, y0, _MM_SHUFFLE(1, 1, 1, 1)));
        const __m128 y1 = up.Step(x);
        _mm_store_ss(overL + 2 * k + 1, y1);
        _mm_store_ss(overR + 2 * k + 1, _mm_shuffle_ps(y1, y1, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    HalfBand upL, upR;
    up.Store(upL, upR);
    // A non-finite sample on the bus would stay in the filter memories for
    // good (the shaper then hides it as a constant): start them afresh.
    if (!std::isfinite(upL.x1 + upL.x2 + upL.y1 + upL.y2 + upR.x1 + upR.x2 + upR.y1 + upR.y2))
        upL = upR = HalfBand{};
    mRingUp[0] = upL;
    mRingUp[1] = upR;

    if (mRingBusOn && mRingBusUsed)
        mRing2.TraitementSurech(overL, overR, nullptr, nullptr, n);

    alignas(16) float shaped[4 * kBlockLength];
    RunOnSet<Apart<ShapeSamples>>(ActiveInstructionSet(), mShaper, overL, overR, shaped, 2 * n);

    // Of each pair the first is kept; the second only advances the filter.
    HalfBandPair down(mRingDown[0], mRingDown[1]);
    alignas(16) float kept[2 * kBlockLength];
    for (int k = 0; k < n; ++k) {
        const __m128 y = down.Step(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(shaped + 4 * k))));
        _mm_storel_pi(reinterpret_cast<__m64*>(kept + 2 * k), y);
        down.Step(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(shaped + 4 * k + 2))));
    }
    float* outL = mScratch[kFxLeft];
    float* outR = mScratch[kFxRight];
    float ys[2][kBlockLength];
    for (int k = 0; k < n; ++k) {
        ys[0][k] = kept[2 * k];
        ys[1][k] = kept[2 * k + 1];
        outL[k] += ys[0][k];
        outR[k] += ys[1][k];
    }
    HalfBand downL, downR;
    down.Store(downL, downR);
    if (!std::isfinite(downL.x1 + downL.x2 + downL.y1 + downL.y2 + downR.x1 + downR.x2 + downR.y1 + downR.y2))
        downL = downR = HalfBand{};
    mRingDown[0] = downL;
    mRingDown[1] = downR;
    if (silent) {
        record.end[0] = mRingUp[0];
        record.end[1] = mRingUp[1];
        record.end[2] = downL;
        record.end[3] = downR;
        record.length = n;
        std::memcpy(record.out, ys, sizeof ys);
        mRingReplayNext = (mRingReplayNext + 1) % kRingReplayBlocks;
    }
}

bool COrvan::ReplayRingBus(int n, bool silent)
{
    if (!silent)
        return false;
    const HalfBand now[4] = {mRingUp[0], mRingUp[1], mRingDown[0], mRingDown[1]};
    for (const RingBusBlock& b : mRingReplay) {
        // The memories compared bit for bit: the same bits give the same block.
        if (b.length != n || std::memcmp(b.start, now, sizeof now) != 0)
            continue;
        float* outL = mScratch[kFxLeft];
        float* outR = mScratch[kFxRight];
        for (int k = 0; k < n; ++k) {
            outL[k] += b.out[0][k];
            outR[k] += b.out[1][k];
        }
        mRingUp[0] = b.end[0];
        mRingUp[1] = b.end[1];
        mRingDown[0] = b.end[2];
        mRingDown[1] = b.end[3];
        return true;
    }
    return false;
}

void COrvan::RunEffectBus()
{
    const int n = mBlockLength;
    float* fxL = mScratch[kFxLeft];
    float* fxR = mScratch[kFxRight];

    // The band takes out the DC the ring bus's shaper leaves on the bus.
    mBusHighPass.SetFreq(10.0f);
    mBusHighPass.SetQ(1.0f);
    mBusHighPass.SetType(EQBand::kHighPass);
    mBusHighPass.Process(fxL, fxR, fxL, fxR, n);

    if (mChorusOn)
        mChorus.TraitementReplace(fxL, fxR, fxL, fxR, n);
    if (mDelayOn)
        mDelay.TraitementStereo(fxL, fxR, fxL, fxR, n);

    float* outL = mQueues[0] + mQueueFill;
    float* outR = mQueues[1] + mQueueFill;
    for (int k = 0; k < n; ++k) {
        outL[k] += fxL[k];
        outR[k] += fxR[k];
    }
}
ORVAN_LANE_BODIES_END
