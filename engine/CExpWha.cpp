#include "engine/CExpWha.h"
#include "engine/Generators.h"

#include <cmath>
#include <cstring>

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
    if (mode == kWah || mode == kExpressionWah) {
        const int v = voice < 0 ? 0 : (voice > kNbVoices - 1 ? kNbVoices - 1 : voice);
        Wah(v, in, out, n, value);
    }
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

void CExpWha::Wah(int v, const float* in, float* out, int n, float value)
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

    const double c = mCoef;
    double x1 = mX1[v], x2 = mX2[v], y1 = mY1[v], y2 = mY2[v];
    // Coefficients that have reached their targets to the last bit stay
    // there: the per-sample smoothing is left out and they are held in registers.
    bool still = true;
    for (int i = 0; i < 5; ++i)
        if (mCoefs[i] + (mTargets[i] - mCoefs[i]) * c != mCoefs[i])
            still = false;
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
