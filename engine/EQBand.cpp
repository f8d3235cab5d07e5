#include "engine/EQBand.h"

#include <cmath>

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

void EQBand::Process(const float* in, float* out, int n)
{
    Glide();
    float x1 = mX1L, x2 = mX2L, y1 = mY1L, y2 = mY2L;
    for (int i = 0; i < n; ++i) {
        const float x = in[i] + mDither.NextUnit() * 1e-20f;
        const float y = mB0 * x + mB1 * x1 + mB2 * x2 - mA1 * y1 - mA2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
    mX1L = x1;
    mX2L = x2;
    mY1L = y1;
    mY2L = y2;
}

void EQBand::Process(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    Glide();
    for (int i = 0; i < n; ++i) {
        const float d = mDither.NextUnit() * 1e-20f;
        const float xl = inL[i] + d;
        const float xr = inR[i] + d;
        const float yl = mB0 * xl + mB1 * mX1L + mB2 * mX2L - mA1 * mY1L - mA2 * mY2L;
        const float yr = mB0 * xr + mB1 * mX1R + mB2 * mX2R - mA1 * mY1R - mA2 * mY2R;
        mX2L = mX1L;
        mX1L = xl;
        mY2L = mY1L;
        mY1L = yl;
        mX2R = mX1R;
        mX1R = xr;
        mY2R = mY1R;
        mY1R = yr;
        outL[i] = yl;
        outR[i] = yr;
    }
}
