#include "engine/CExpWha.h"
#include "engine/Generators.h"
#include "engine/InstructionSets.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {
int VoiceIndex(int voice)
{
    return voice < 0 ? 0 : (voice > kNbVoices - 1 ? kNbVoices - 1 : voice);
}
}  // namespace

int CExpWha::Init(float sampleRate)
{
    ChgtFreq(sampleRate);
    mGain = 1.0f;
    const double flat[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < 5; ++i)
        mCoefs[i] = mTargets[i] = flat[i];
    mTargetsValue = 0.0f;
    mSettled = 0;
    for (int v = 0; v < kNbVoices; ++v)
        mX1[v] = mX2[v] = mY1[v] = mY2[v] = 0.0;
    return 0;
}

void CExpWha::ChgtFreq(float sampleRate)
{
    mSampleRate = sampleRate;
    mTargetsValue = 0.0f;
    mCoef = OnePoleSampleCoef(sampleRate * 0.03 * 0.0001);
}

void CExpWha::GetCoefs(double coefs[5]) const
{
    for (int i = 0; i < 5; ++i)
        coefs[i] = mCoefs[i];
}

void CExpWha::Traitement(int mode, int voice, const float* in, float* out, int n, float value)
{
    if (n <= 0)
        return;
    if (mode == kExpression || mode == kExpressionWah) {
        Expression(in, out, n, value);
        in = out;
    }
    if (mode == kWah || mode == kExpressionWah)
        Wah(VoiceIndex(voice), in, out, n, value);
}

void CExpWha::Expression(const float* in, float* out, int n, float value)
{
    if (std::fabs(mGain - value) > 0.0001f) {
        for (int k = 0; k < n; ++k) {
            mGain += (value - mGain) * mCoef;
            out[k] = (mGain * 0.984151f + 0.015845f) * in[k];
        }
        if (mGain < 0.00000001f)
            mGain = 0.0f;
        return;
    }
    mGain = value;
    if (value == 1.0f) {
        if (out != in)
            std::memmove(out, in, static_cast<size_t>(n) * sizeof(float));
        return;
    }
    const float g = value * 0.984151f + 0.015845f;
    for (int k = 0; k < n; ++k)
        out[k] = g * in[k];
}

bool CExpWha::PrepareWah(float value)
{
    // A value of exactly 0 keeps the targets of the last non-zero value. The
    // voices of a block share the value: the targets are worked out once.
    if (value != 0.0f && value != mTargetsValue) {
        mTargetsValue = value;
        const double val = value;
        const double rate = mSampleRate;
        const double f0 = 250.0 * std::pow(8.0, val);
        const double gain = std::pow(10.0, (6.0 * val + 30.0) / 20.0);
        const double q = val + 2.0;
        const double w = 2.0 * rate * std::tan(3.14159265358979323846 * f0 / rate);
        const double bw = w / q;
        const double k = 1.0 / (2.0 * rate);
        const double x = w * w * k * k;
        const double l = 1.0 / (1.0 + bw * k + x);
        mTargets[0] = (1.0 + gain * bw * k + x) * l;
        mTargets[1] = 2.0 * (x - 1.0) * l;
        mTargets[2] = (1.0 - gain * bw * k + x) * l;
        mTargets[3] = 2.0 * (x - 1.0) * l;
        mTargets[4] = (1.0 - bw * k + x) * l;
    }
    bool settled = true;
    for (int i = 0; i < 5; ++i)
        if (std::fabs(mCoefs[i] - mTargets[i]) > 0.0001)
            settled = false;
    mSettled = settled ? 1 : 0;

    // Coefficients that have reached their targets to the last bit stay
    // there: the per-sample smoothing is left out and they are held in registers.
    const double c = mCoef;
    bool still = true;
    for (int i = 0; i < 5; ++i)
        if (mCoefs[i] + (mTargets[i] - mCoefs[i]) * c != mCoefs[i])
            still = false;
    return still;
}

void CExpWha::Wah(int v, const float* in, float* out, int n, float value)
{
    const bool still = PrepareWah(value);
    double x1 = mX1[v], x2 = mX2[v], y1 = mY1[v], y2 = mY2[v];
    if (still) {
        const double b0 = mCoefs[0], b1 = mCoefs[1], b2 = mCoefs[2], a1 = mCoefs[3], a2 = mCoefs[4];
        for (int k = 0; k < n; ++k) {
            const double x = in[k];
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[k] = static_cast<float>(0.063 * y);
        }
        mX1[v] = x1;
        mX2[v] = x2;
        mY1[v] = y1;
        mY2[v] = y2;
        return;
    }
    const double c = mCoef;
    for (int k = 0; k < n; ++k) {
        for (int i = 0; i < 5; ++i)
            mCoefs[i] += (mTargets[i] - mCoefs[i]) * c;
        const double x = in[k];
        const double y = mCoefs[0] * x + mCoefs[1] * x1 + mCoefs[2] * x2 - mCoefs[3] * y1 - mCoefs[4] * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[k] = static_cast<float>(0.063 * y);
    }
    mX1[v] = x1;
    mX2[v] = x2;
    mY1[v] = y1;
    mY2[v] = y2;
}

void CExpWha::TraitementVoices(int mode, const int* voices, float* const* signals, int count, int n, float value)
{
    if (n <= 0 || count <= 0)
        return;
    // The expression's glide passes from voice to voice, the wah's coefficients
    // too while they move; the two never read each other's state, so all the
    // voices' expression can run before all the voices' wah.
    if (mode == kExpression || mode == kExpressionWah)
        for (int i = 0; i < count; ++i)
            Expression(signals[i], signals[i], n, value);
    if (mode != kWah && mode != kExpressionWah)
        return;
    int done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (ActiveInstructionSet() != InstructionSet::kBaseline) {
        // Gliding coefficients pass from voice to voice; once they hold still
        // they hold for the rest of the block.
        for (; done < count && !PrepareWah(value); ++done)
            Wah(VoiceIndex(voices[done]), signals[done], signals[done], n, value);
        if (done < count)
            WahLanesAvx2(voices + done, signals + done, count - done, n);
        return;
    }
#endif
    for (; done < count; ++done)
        Wah(VoiceIndex(voices[done]), signals[done], signals[done], n, value);
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Four voices of one sample in the four lanes, as doubles.
struct WahLanes {
    __m256d x1, x2, y1, y2;
};

__attribute__((target("avx2"))) inline __m256d WahStep(WahLanes& s, __m256d x, const __m256d* c)
{
    const __m256d y = _mm256_sub_pd(
        _mm256_sub_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(c[0], x), _mm256_mul_pd(c[1], s.x1)), _mm256_mul_pd(c[2], s.x2)),
            _mm256_mul_pd(c[3], s.y1)),
        _mm256_mul_pd(c[4], s.y2));
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

}  // namespace

// Eight voices at a time in two groups of four lanes (two recursions in flight);
// four samples of each voice are read and written at once, turned in registers.
// A group short of four voices repeats a voice's input and drops its output.
__attribute__((target("avx2"))) void CExpWha::WahLanesAvx2(const int* voices, float* const* signals, int count, int n)
{
    __m256d c[5];
    for (int i = 0; i < 5; ++i)
        c[i] = _mm256_set1_pd(mCoefs[i]);
    const __m256d scale = _mm256_set1_pd(0.063);
    for (int first = 0; first < count; first += 8) {
        const int live = count - first < 8 ? count - first : 8;
        int v[8];
        float* sig[8];
        for (int j = 0; j < 8; ++j) {
            const int i = first + (j < live ? j : 0);
            v[j] = VoiceIndex(voices[i]);
            sig[j] = signals[i];
        }
        WahLanes s[2];
        for (int g = 0; g < 2; ++g) {
            const int* w = v + 4 * g;
            s[g].x1 = _mm256_setr_pd(mX1[w[0]], mX1[w[1]], mX1[w[2]], mX1[w[3]]);
            s[g].x2 = _mm256_setr_pd(mX2[w[0]], mX2[w[1]], mX2[w[2]], mX2[w[3]]);
            s[g].y1 = _mm256_setr_pd(mY1[w[0]], mY1[w[1]], mY1[w[2]], mY1[w[3]]);
            s[g].y2 = _mm256_setr_pd(mY2[w[0]], mY2[w[1]], mY2[w[2]], mY2[w[3]]);
        }
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            __m128 r[2][4];
            for (int g = 0; g < 2; ++g) {
                for (int j = 0; j < 4; ++j)
                    r[g][j] = _mm_loadu_ps(sig[4 * g + j] + k);
                _MM_TRANSPOSE4_PS(r[g][0], r[g][1], r[g][2], r[g][3]);  // r[g][j]: sample k + j of the group
            }
            for (int j = 0; j < 4; ++j)
                for (int g = 0; g < 2; ++g)
                    r[g][j] = _mm256_cvtpd_ps(_mm256_mul_pd(scale, WahStep(s[g], _mm256_cvtps_pd(r[g][j]), c)));
            for (int g = 0; g < 2; ++g) {
                _MM_TRANSPOSE4_PS(r[g][0], r[g][1], r[g][2], r[g][3]);  // back to four samples of one voice
                for (int j = 0; j < 4; ++j)
                    if (4 * g + j < live)
                        _mm_storeu_ps(sig[4 * g + j] + k, r[g][j]);
            }
        }
        for (; k < n; ++k) {
            for (int g = 0; g < 2; ++g) {
                float* const* p = sig + 4 * g;
                const __m128 x = _mm_setr_ps(p[0][k], p[1][k], p[2][k], p[3][k]);
                alignas(16) float y[4];
                _mm_store_ps(y, _mm256_cvtpd_ps(_mm256_mul_pd(scale, WahStep(s[g], _mm256_cvtps_pd(x), c))));
                for (int j = 0; j < 4; ++j)
                    if (4 * g + j < live)
                        p[j][k] = y[j];
            }
        }
        for (int g = 0; g < 2; ++g) {
            alignas(32) double x1[4], x2[4], y1[4], y2[4];
            _mm256_store_pd(x1, s[g].x1);
            _mm256_store_pd(x2, s[g].x2);
            _mm256_store_pd(y1, s[g].y1);
            _mm256_store_pd(y2, s[g].y2);
            for (int j = 0; j < 4; ++j) {
                if (4 * g + j >= live)
                    continue;
                const int w = v[4 * g + j];
                mX1[w] = x1[j];
                mX2[w] = x2[j];
                mY1[w] = y1[j];
                mY2[w] = y2[j];
            }
        }
    }
}
#endif
