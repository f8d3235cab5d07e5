#include "engine/CChorus.h"

#include <cmath>

#include "engine/FifoEight.h"
#include "engine/InstructionSets.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
// The quadratic reads of one line for eight samples: delayMs[m] of sample m,
// whose newest sample sits at newest + m. Answers false, reading nothing,
// unless every tap lies at least eight and at most N - 12 samples behind, so
// that no read reaches a sample the eight samples write (or its copy).
__attribute__((target("avx2"))) bool ReadEight(const CGestionFifo::Cursor& line, int64_t newest, __m256 delayMs,
                                               __m256& out)
{
    // As CGestionFifo::Cursor::TapAt and Read, lane by lane.
    __m256 d = _mm256_mul_ps(delayMs, _mm256_set1_ps(line.samplesPerMs));
    const __m256 maxDelay = _mm256_set1_ps(static_cast<float>(line.capacity - 2));
    d = _mm256_and_ps(d, _mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_GT_OQ));  // NaN and below 0: 0
    d = _mm256_blendv_ps(d, maxDelay, _mm256_cmp_ps(d, maxDelay, _CMP_GT_OQ));
    const __m256i whole = _mm256_cvttps_epi32(d);
    const __m256i near = _mm256_cmpgt_epi32(_mm256_set1_epi32(8), whole);
    const __m256i far = _mm256_cmpgt_epi32(whole, _mm256_set1_epi32(static_cast<int32_t>(line.capacity - 12)));
    if (!_mm256_testz_si256(_mm256_or_si256(near, far), _mm256_set1_epi32(-1)))
        return false;
    const __m256 f = _mm256_sub_ps(d, _mm256_cvtepi32_ps(whole));
    // Scalar loads: a gather is far slower on some processors.
    alignas(32) int32_t back[8];
    alignas(32) float p0[8], p1[8], p2[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(back), whole);
    const float* at = line.buffer + newest;
    for (int m = 0; m < 8; ++m) {
        const float* p = at + m - back[m];
        p0[m] = p[0];
        p1[m] = p[-1];
        p2[m] = p[-2];
    }
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 g = _mm256_sub_ps(_mm256_set1_ps(1.0f), f);
    const __m256 sum = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(half, g), g), _mm256_load_ps(p0)),
                      _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(half, f), _mm256_mul_ps(f, f)), _mm256_load_ps(p1))),
        _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(half, f), f), _mm256_load_ps(p2)));
    out = _mm256_xor_ps(sum, _mm256_set1_ps(-0.0f));
    return true;
}

bool TakesEight(const CGestionFifo::Cursor& line)
{
    return line.buffer != nullptr && line.readMode == CGestionFifo::kQuadraticInverted &&
           line.newest + 1 == line.write && line.write + 8 <= 2 * line.capacity;
}

// Eight samples from k, as the per-sample loop of CChorus::Run does them, when
// both lines take eight writes in their upper halves and every tap allows;
// answers false, having done nothing, otherwise.
__attribute__((target("avx2"))) bool RunEight(CGestionFifo::Cursor& line1, CGestionFifo::Cursor& line2,
                                              const float* sweep1, const float* sweep2, const float* depth,
                                              const float* x, const float* y, float* outL, float* outR)
{
    if (!TakesEight(line1) || !TakesEight(line2))
        return false;
    const __m256 dep = _mm256_loadu_ps(depth);
    const __m256 a = _mm256_mul_ps(_mm256_loadu_ps(sweep1), dep);
    const __m256 b = _mm256_mul_ps(_mm256_loadu_ps(sweep2), dep);
    const __m256 s = _mm256_add_ps(_mm256_sub_ps(a, b), _mm256_set1_ps(2.0f));
    // Line 1 is written before it is read, line 2 after.
    __m256 h, i;
    if (!ReadEight(line1, line1.write, _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(1.065f), s), _mm256_set1_ps(3.17f)),
                   h) ||
        !ReadEight(line2, line2.newest,
                   _mm256_add_ps(_mm256_set1_ps(1.685f), _mm256_mul_ps(_mm256_set1_ps(0.7575f), s)), i))
        return false;
    WriteEight(line1, _mm256_loadu_ps(y));
    WriteEight(line2, h);
    const __m256 one = _mm256_set1_ps(1.0f), spread = _mm256_set1_ps(0.8f);
    const __m256 dry = _mm256_mul_ps(_mm256_set1_ps(0.6f), _mm256_loadu_ps(x));
    _mm256_storeu_ps(outL, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(one, _mm256_mul_ps(spread, b)), h),
                                                       _mm256_mul_ps(_mm256_add_ps(one, _mm256_mul_ps(spread, a)), i)),
                                         dry));
    _mm256_storeu_ps(outR, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, _mm256_mul_ps(spread, b)), h),
                                                       _mm256_mul_ps(_mm256_sub_ps(one, _mm256_mul_ps(spread, a)), i)),
                                         dry));
    return true;
}
}  // namespace
#endif

void CChorus::Run(const float* inL, const float* inR, float* outL, float* outR, const float* sweep1,
                  const float* sweep2, int n)
{
    // First the chains that pass from sample to sample (depth glide, dither,
    // band-pass), then the lines, which under AVX2 take eight samples a turn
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
#if defined(__x86_64__) && defined(__GNUC__)
    const bool wide = ActiveInstructionSet() != InstructionSet::kBaseline;
#endif
    for (int k = 0; k < n;) {
#if defined(__x86_64__) && defined(__GNUC__)
        if (wide && k + 8 <= n &&
            RunEight(line1, line2, sweep1 + k, sweep2 + k, depths + k, xs + k, ys + k, outL + k, outR + k)) {
            k += 8;
            continue;
        }
#endif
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
