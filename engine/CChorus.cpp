#include "engine/CChorus.h"

#include <cmath>

#include "engine/FifoEight.h"
#include "engine/InstructionSets.h"
#include "engine/Lanes.h"

int CChorus::Init(const ParamChorus& param)
{
    mSampleRate = param.sampleRate;
    mPeriod = 1.0f / mSampleRate;

    ParamGestionFifo lineParam;
    lineParam.readMode = CGestionFifo::kQuadraticInverted;
    if (mLine1.Init(mSampleRate, 1000.0f) != 0 || mLine2.Init(mSampleRate, 1000.0f) != 0) {
        Fin();
        return 1;
    }
    mLine1.Parametrage(lineParam, CGestionFifo::kCmdReadMode);
    mLine2.Parametrage(lineParam, CGestionFifo::kCmdReadMode);

    ParamLfoSin lfoParam;
    lfoParam.sampleRate = mSampleRate;
    lfoParam.samplesPerCall = 1;
    lfoParam.sineSize = param.sineSize;
    lfoParam.sine = param.sine;
    if (mLfo1.Init(lfoParam) != 0 || mLfo2.Init(lfoParam) != 0) {
        Fin();
        return 1;
    }
    lfoParam.rate = 0.015f;
    mLfo1.Parametrage(lfoParam, CLfoSin::kCmdRate);
    mLfo2.Parametrage(lfoParam, CLfoSin::kCmdRate);

    mMode = param.mode;
    mDepthTarget = 1.0f;
    mDepth = 0.5f;
    mDepthCoef = OnePoleSampleCoef(0.2 * mSampleRate);

    // Band-pass around 1000 Hz, 2000 Hz wide, bilinear without pre-warping.
    // Computed for the rate given here only: the engine starts the chorus at
    // 44.1 kHz and a later rate change keeps these coefficients.
    const double c = 0.5 / mSampleRate;
    const double b = 12566.371;
    const double w = 39478420.0;
    const double a0 = 1.0 + b * c + w * c * c;
    mB0 = static_cast<float>(b * c / a0);
    mB2 = static_cast<float>(-b * c / a0);
    mA1 = static_cast<float>(2.0 * (w * c * c - 1.0) / a0);
    mA2 = static_cast<float>((1.0 - b * c + w * c * c) / a0);
    mX1 = mX2 = mY1 = mY2 = 0.0f;
    return 0;
}

void CChorus::Fin()
{
    mLine1.Fin();
    mLine2.Fin();
    mLfo1.Fin();
    mLfo2.Fin();
}

void CChorus::ChgtFreq(float sampleRate)
{
    mSampleRate = sampleRate;
    mPeriod = 1.0f / sampleRate;
    mDepthCoef = OnePoleSampleCoef(0.2 * sampleRate);
    mLine1.ChgtFreq(sampleRate);
    mLine2.ChgtFreq(sampleRate);
    mLfo1.ChgtFreq(sampleRate);
    mLfo2.ChgtFreq(sampleRate);
}

int CChorus::Parametrage(const ParamChorus& param, int command)
{
    if (command != kCmdSet)
        return 0;
    mMode = param.mode;
    ParamLfoSin lfoParam;
    if (mMode != 0) {
        lfoParam.rate = 0.1f * param.rate;
        mDepthTarget = param.depth;
    } else {
        lfoParam.rate = 2.0f + param.rate;
        mDepthTarget = 0.85f * param.depth;
    }
    if (mDepthTarget > 1.0f)
        mDepthTarget = 1.0f;
    // The smoothed depth and the band-pass states never recover from a NaN or an
    // infinity, which would silence the effect bus for good: a damaged value
    // gives no modulation, and the depth stays within the sweep the lines allow.
    if (!(mDepthTarget >= -1.0f))
        mDepthTarget = std::isnan(mDepthTarget) ? 0.0f : -1.0f;
    mLfo1.Parametrage(lfoParam, CLfoSin::kCmdRate);
    lfoParam.rate = mLfo1.GetRate() * 0.11f;
    mLfo2.Parametrage(lfoParam, CLfoSin::kCmdRate);
    return 0;
}

void CChorus::TraitementReplace(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    // The sweeps' values a block at a time, so the loop makes no calls.
    float sweep1[kChunk], sweep2[kChunk];
    for (int start = 0; start < n; start += kChunk) {
        const int m = n - start < kChunk ? n - start : kChunk;
        mLfo1.Fill(sweep1, m);
        mLfo2.Fill(sweep2, m);
        Run(inL + start, inR + start, outL + start, outR + start, sweep1, sweep2, m);
    }
}

namespace {
ORVAN_LANE_BODIES_BEGIN
// The quadratic reads of one line for a register of samples: delayMs[m] of
// sample m, whose newest sample sits at newest + m. Answers false, reading
// nothing, unless every tap lies at least eight and at most N - 12 samples
// behind, so that no read reaches a sample the register's samples write (or
// its copy).
template <class L>
__attribute__((always_inline)) inline bool ReadLanes(const CGestionFifo::Cursor& line, int64_t newest,
                                                     const typename L::F& delayMs, typename L::F& out)
{
    using F = typename L::F;
    using I = typename L::I;
    constexpr int W = L::kWidth;
    // As CGestionFifo::Cursor::TapAt and Read, lane by lane.
    F d = L::Mul(delayMs, L::Set(line.samplesPerMs));
    const F maxDelay = L::Set(static_cast<float>(line.capacity - 2));
    d = L::And(d, L::Greater(d, L::Zero()));  // NaN and below 0: 0
    d = L::Select(L::Greater(d, maxDelay), maxDelay, d);
    const I whole = L::Truncate(d);
    const I near = L::GreaterI(L::SetI(8u), whole);
    const I far = L::GreaterI(whole, L::SetI(static_cast<uint32_t>(line.capacity - 12)));
    if (!L::NoneSet(L::OrI(near, far)))
        return false;
    const F f = L::Sub(d, L::ToFloat(whole));
    // Scalar loads: a gather is far slower on some processors.
    alignas(64) int32_t back[W];
    alignas(64) float p0[W], p1[W], p2[W];
    L::StoreI(back, whole);
    const float* at = line.buffer + newest;
    for (int m = 0; m < W; ++m) {
        const float* p = at + m - back[m];
        p0[m] = p[0];
        p1[m] = p[-1];
        p2[m] = p[-2];
    }
    const F half = L::Set(0.5f);
    const F g = L::Sub(L::Set(1.0f), f);
    const F sum = L::Add(L::Add(L::Mul(L::Mul(L::Mul(half, g), g), L::Load(p0)),
                                L::Mul(L::Sub(L::Add(half, f), L::Mul(f, f)), L::Load(p1))),
                         L::Mul(L::Mul(L::Mul(half, f), f), L::Load(p2)));
    out = L::Xor(sum, L::Set(-0.0f));
    return true;
}

template <class L>
__attribute__((always_inline)) inline bool TakesLanes(const CGestionFifo::Cursor& line)
{
    return line.buffer != nullptr && line.readMode == CGestionFifo::kQuadraticInverted &&
           line.newest + 1 == line.write && line.write + L::kWidth <= 2 * line.capacity;
}

// The register's work, when the lines and their taps allow.
template <class L>
__attribute__((always_inline)) inline bool RunLanes(CGestionFifo::Cursor& line1, CGestionFifo::Cursor& line2,
                                                    const float* sweep1, const float* sweep2, const float* depth,
                                                    const float* x, const float* y, float* outL, float* outR)
{
    using F = typename L::F;
    if (!TakesLanes<L>(line1) || !TakesLanes<L>(line2))
        return false;
    const F dep = L::LoadU(depth);
    const F a = L::Mul(L::LoadU(sweep1), dep);
    const F b = L::Mul(L::LoadU(sweep2), dep);
    const F s = L::Add(L::Sub(a, b), L::Set(2.0f));
    // Line 1 is written before it is read, line 2 after.
    F h, i;
    if (!ReadLanes<L>(line1, line1.write, L::Add(L::Mul(L::Set(1.065f), s), L::Set(3.17f)), h) ||
        !ReadLanes<L>(line2, line2.newest, L::Add(L::Set(1.685f), L::Mul(L::Set(0.7575f), s)), i))
        return false;
    WriteLanes<L>(line1, L::LoadU(y));
    WriteLanes<L>(line2, h);
    const F one = L::Set(1.0f), spread = L::Set(0.8f);
    const F dry = L::Mul(L::Set(0.6f), L::LoadU(x));
    L::StoreU(outL, L::Add(L::Add(L::Mul(L::Add(one, L::Mul(spread, b)), h), L::Mul(L::Add(one, L::Mul(spread, a)), i)),
                           dry));
    L::StoreU(outR, L::Add(L::Add(L::Mul(L::Sub(one, L::Mul(spread, b)), h), L::Mul(L::Sub(one, L::Mul(spread, a)), i)),
                           dry));
    return true;
}
// A register of samples from k, as the per-sample loop of CChorus::Run does
// them, when `left` samples hold a register, both lines take the writes in
// their upper halves and every tap allows: answers the samples done, none
// (having done nothing) otherwise.
struct LinesRegister {
    template <class L>
    __attribute__((always_inline)) static inline int
    Run(CGestionFifo::Cursor* line1, CGestionFifo::Cursor* line2, const float* sweep1, const float* sweep2,
        const float* depth, const float* x, const float* y, float* outL, float* outR, int left)
    {
        return left >= L::kWidth && RunLanes<L>(*line1, *line2, sweep1, sweep2, depth, x, y, outL, outR) ? L::kWidth
                                                                                                         : 0;
    }
};
}  // namespace

void CChorus::Run(const float* inL, const float* inR, float* outL, float* outR, const float* sweep1,
                  const float* sweep2, int n)
{
    // First the chains that pass from sample to sample (depth glide, dither,
    // band-pass), then the lines, which take a register of samples a turn
    // where their taps allow. Each sample's arithmetic is unchanged.
    const float depthTarget = mDepthTarget, depthCoef = mDepthCoef;
    const float b0 = mB0, b2 = mB2, a1 = mA1, a2 = mA2;
    float depth = mDepth;
    float x1 = mX1, x2 = mX2, y1 = mY1, y2 = mY2;
    DitherGenerator dither = mDither;
    float depths[kChunk], xs[kChunk], ys[kChunk];
    for (int k = 0; k < n; ++k) {
        depth += (depthTarget - depth) * depthCoef;
        depths[k] = depth;
        const float x = 0.5f * (inL[k] + inR[k]) + dither.Next();
        const float y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        xs[k] = x;
        ys[k] = y;
    }
    mDither = dither;
    mDepth = depth;
    mX1 = x1;
    mX2 = x2;
    mY1 = y1;
    mY2 = y2;

    // The lines' states in locals: the stores into the lines and the outputs cannot touch them.
    CGestionFifo::Cursor line1 = mLine1.Open();
    CGestionFifo::Cursor line2 = mLine2.Open();
    const InstructionSet set = ActiveInstructionSet();
    // The registers read the buffers as they stand: only where every sample
    // in them was written since the lines were last cleared (it stays so).
    const bool full = line1.Full() && line2.Full();
    for (int k = 0; k < n;) {
        if (full) {
            const int done = RunOnSet<Apart<LinesRegister>>(set, &line1, &line2, sweep1 + k, sweep2 + k, depths + k,
                                                            xs + k, ys + k, outL + k, outR + k, n - k);
            if (done > 0) {
                k += done;
                continue;
            }
        }
        const float a = sweep1[k] * depths[k];
        const float b = sweep2[k] * depths[k];
        const float s = a - b + 2.0f;
        const float x = xs[k];

        // Both reads invert: h is the band-passed sum inverted, i has the input's polarity.
        line1.Write(ys[k]);
        const float h = line1.Read(1.065f * s + 3.17f);
        const float i = line2.Read(1.685f + 0.7575f * s);
        line2.Write(h);

        outL[k] = (1.0f + 0.8f * b) * h + (1.0f + 0.8f * a) * i + 0.6f * x;
        outR[k] = (1.0f - 0.8f * b) * h + (1.0f - 0.8f * a) * i + 0.6f * x;
        ++k;
    }
    mLine1.Close(line1);
    mLine2.Close(line2);
}
ORVAN_LANE_BODIES_END
