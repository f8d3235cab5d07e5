#include "engine/CChorus.h"

#include <cmath>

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
    mLine1.Parametrage(lineParam, 2);
    mLine2.Parametrage(lineParam, 2);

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
    constexpr int kChunk = 64;
    float sweep1[kChunk], sweep2[kChunk];
    for (int start = 0; start < n; start += kChunk) {
        const int m = n - start < kChunk ? n - start : kChunk;
        mLfo1.Fill(sweep1, m);
        mLfo2.Fill(sweep2, m);
        Run(inL + start, inR + start, outL + start, outR + start, sweep1, sweep2, m);
    }
}

void CChorus::Run(const float* inL, const float* inR, float* outL, float* outR, const float* sweep1,
                  const float* sweep2, int n)
{
    // The state in locals: the stores into the lines and the outputs cannot touch them.
    const float depthTarget = mDepthTarget, depthCoef = mDepthCoef;
    const float b0 = mB0, b2 = mB2, a1 = mA1, a2 = mA2;
    float depth = mDepth;
    float x1 = mX1, x2 = mX2, y1 = mY1, y2 = mY2;
    DitherGenerator dither = mDither;
    CGestionFifo::Cursor line1 = mLine1.Open();
    CGestionFifo::Cursor line2 = mLine2.Open();
    for (int k = 0; k < n; ++k) {
        depth += (depthTarget - depth) * depthCoef;
        const float a = sweep1[k] * depth;
        const float b = sweep2[k] * depth;
        const float s = a - b + 2.0f;

        const float x = 0.5f * (inL[k] + inR[k]) + dither.Next();
        const float y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;

        // Both reads invert: h is the band-passed sum inverted, i has the input's polarity.
        line1.Write(y);
        const float h = line1.Read(1.065f * s + 3.17f);
        const float i = line2.Read(1.685f + 0.7575f * s);
        line2.Write(h);

        outL[k] = (1.0f + 0.8f * b) * h + (1.0f + 0.8f * a) * i + 0.6f * x;
        outR[k] = (1.0f - 0.8f * b) * h + (1.0f - 0.8f * a) * i + 0.6f * x;
    }
    mLine1.Close(line1);
    mLine2.Close(line2);
    mDither = dither;
    mDepth = depth;
    mX1 = x1;
    mX2 = x2;
    mY1 = y1;
    mY2 = y2;
}
