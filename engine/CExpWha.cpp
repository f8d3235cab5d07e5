#include "engine/CExpWha.h"
#include "engine/Generators.h"
#include "engine/InstructionSets.h"
#include "engine/Lanes.h"

#include <cmath>
#include <cstring>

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

__attribute__((always_inline)) inline void CExpWha::Expression(const float* in, float* out, int n, float value)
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

namespace {

ORVAN_LANE_BODIES_BEGIN
// The wah's recursion of W voices (one a lane), as doubles.
template <class L>
struct WahLanes {
    using D = typename L::D;
    D x1, x2, y1, y2;

    __attribute__((always_inline)) void Step(const D& x, const D (&c)[5], D& y)
    {
        y = L::Sub(L::Sub(L::Add(L::Add(L::Mul(c[0], x), L::Mul(c[1], x1)), L::Mul(c[2], x2)), L::Mul(c[3], y1)),
                   L::Mul(c[4], y2));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
};

// Two groups of W voices at a time (two recursions in flight), with the
// coefficients holding still; W samples of each voice are read and written
// at once, turned in registers. A group short of W voices repeats a voice's
// input and drops its output. `at` holds the voices' indices into the states.
template <class L>
__attribute__((always_inline)) inline void WahLanesWith(const double* coefs, double* x1s, double* x2s, double* y1s,
                                                        double* y2s, const int* at, float* const* signals, int count,
                                                        int n)
{
    using D = typename L::D;
    constexpr int W = L::kWidth;
    D c[5];
    for (int i = 0; i < 5; ++i)
        c[i] = L::Set(coefs[i]);
    const D scale = L::Set(0.063);
    for (int first = 0; first < count; first += 2 * W) {
        const int live = count - first < 2 * W ? count - first : 2 * W;
        int v[2 * W];
        float* sig[2 * W];
        for (int j = 0; j < 2 * W; ++j) {
            const int i = first + (j < live ? j : 0);
            v[j] = at[i];
            sig[j] = signals[i];
        }
        WahLanes<L> s[2];
        for (int g = 0; g < 2; ++g) {
            s[g].x1 = L::Pick(x1s, v + W * g);
            s[g].x2 = L::Pick(x2s, v + W * g);
            s[g].y1 = L::Pick(y1s, v + W * g);
            s[g].y2 = L::Pick(y2s, v + W * g);
        }
        int k = 0;
        for (; k + W <= n; k += W) {
            D r[2][W];
            for (int g = 0; g < 2; ++g)
                L::LoadSquare(sig + W * g, k, r[g]);  // r[g][j]: sample k + j of the group
            for (int j = 0; j < W; ++j)
                for (int g = 0; g < 2; ++g) {
                    D y;
                    s[g].Step(r[g][j], c, y);
                    r[g][j] = L::Mul(scale, y);
                }
            for (int g = 0; g < 2; ++g)
                L::StoreSquare(sig + W * g, k, r[g], live - W * g);
        }
        for (; k < n; ++k) {
            for (int g = 0; g < 2; ++g) {
                D y;
                s[g].Step(L::LoadColumn(sig + W * g, k), c, y);
                L::StoreColumn(sig + W * g, k, L::Mul(scale, y), live - W * g);
            }
        }
        for (int g = 0; g < 2; ++g) {
            alignas(32) double x1[W], x2[W], y1[W], y2[W];
            L::Store(x1, s[g].x1);
            L::Store(x2, s[g].x2);
            L::Store(y1, s[g].y1);
            L::Store(y2, s[g].y2);
            for (int j = 0; j < W && W * g + j < live; ++j) {
                const int w = v[W * g + j];
                x1s[w] = x1[j];
                x2s[w] = x2[j];
                y1s[w] = y1[j];
                y2s[w] = y2[j];
            }
        }
    }
}

struct WahVoices {
    template <class L>
    __attribute__((always_inline)) static inline void Run(const double* coefs, double* x1s, double* x2s, double* y1s,
                                                          double* y2s, const int* at, float* const* signals, int count,
                                                          int n)
    {
        WahLanesWith<L>(coefs, x1s, x2s, y1s, y2s, at, signals, count, n);
    }
};

}  // namespace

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
    // Gliding coefficients pass from voice to voice; once they hold still
    // they hold for the rest of the block.
    int done = 0;
    for (; done < count && !PrepareWah(value); ++done)
        Wah(VoiceIndex(voices[done]), signals[done], signals[done], n, value);
    if (done == count)
        return;
    const InstructionSet set = ActiveInstructionSet();
    int at[kNbVoices];
    while (done < count) {
        const int m = count - done < kNbVoices ? count - done : kNbVoices;
        for (int i = 0; i < m; ++i)
            at[i] = VoiceIndex(voices[done + i]);
        RunOnSet<Apart<WahVoices>, DoubleLanes>(set, mCoefs, mX1, mX2, mY1, mY2, at, signals + done, m, n);
        done += m;
    }
}
ORVAN_LANE_BODIES_END
