#pragma once
#include <cstdint>
#include "engine/Generators.h"

// One biquad band (cookbook formulas) whose frequency, bandwidth and gain
// glide toward their set values, 10 % of the distance per block.
class EQBand {
public:
    enum Type {
        kLowPass = 0,
        kHighPass = 1,
        kBandPass = 2,  // 0 dB peak
        kPeaking = 4,
        kLowShelf = 5,
        kHighShelf = 6,
    };

    EQBand();

    // Back to the defaults (peaking, 1000 Hz, bandwidth 0.5, 0 dB), states cleared.
    void Initialize(float samplePeriod);

    // Setters change targets only; the band glides to them in Process. A
    // target set again to the bits it holds leaves a settled band settled.
    void SetType(int type) { mType = type; }
    void SetGainDb(float gainDb) { SetTarget(mGainTarget, gainDb); }
    void SetQ(float bandwidth);  // octaves, clamped to 0.7 .. 4
    void SetFreq(float hz);      // clamped to 10 .. 20000

    void Process(const float* in, float* out, int n);
    // The input times gain (one rounding, before the dither), the output added
    // to out (out[i] + y) or written over it; in and out are apart.
    void ProcessScaled(const float* in, float gain, float* out, bool add, int n);
    // Carries on the last ProcessScaled over the next n samples with no glide
    // between: the two calls give the bits of one over both lengths.
    void ProcessScaledOn(const float* in, float gain, float* out, bool add, int n);
    // ProcessScaled of two bands at once, each exactly as alone: their
    // recursions wait on their own outputs only, so one loop runs them side by side.
    static void ProcessScaledPair(EQBand& a, const float* inA, float gainA, float* outA, bool addA, EQBand& b,
                                  const float* inB, float gainB, float* outB, bool addB, int n);
    // Both channels with the same coefficients; in and out may be the same buffers.
    void Process(const float* inL, const float* inR, float* outL, float* outR, int n);

    void ReComputeCoefs(bool gainChanged, bool freqChanged, bool bandwidthChanged);

    int GetType() const { return mType; }
    float GetFreq() const { return mFreq; }
    float GetQ() const { return mBandwidth; }
    float GetGainDb() const { return mGain; }
    float GetFreqTarget() const { return mFreqTarget; }
    float GetQTarget() const { return mBandwidthTarget; }
    float GetGainDbTarget() const { return mGainTarget; }
    // b0, b1, b2, a1, a2, already divided by a0.
    void GetCoefs(float coefs[5]) const;

private:
    void SetTarget(float& target, float value)
    {
        if (!SameBits(target, value)) {
            target = value;
            mSettled = false;
        }
    }
    void Glide();
    // The bodies over a first pass of each instruction set, always inlined
    // into the entry of that set (engine/Lanes.h) through the lane bodies
    // below. mode, mono: 0 plain, 1 scaled, 2 scaled and added; pair: bit 0
    // a's output added, bit 1 b's.
    struct MonoBody;
    struct PairBody;
    struct StereoBody;
    __attribute__((always_inline)) void RunMonoOnSet(const float* in, float gain, float* out, int mode, int n);
    template <class Inputs, bool kScaled, bool kAdd>
    __attribute__((always_inline)) void RunMono(const float* in, float gain, float* out, int n);
    template <class Inputs, bool kAddA, bool kAddB>
    __attribute__((always_inline)) static void RunMonoPair(EQBand& a, const float* inA, float gainA, float* outA,
                                                           EQBand& b, const float* inB, float gainB, float* outB,
                                                           int n);
    template <class Inputs>
    __attribute__((always_inline)) void RunStereo(const float* inL, const float* inR, float* outL, float* outR, int n);

    int32_t mType;
    float mGainTarget, mBandwidthTarget, mFreqTarget;
    float mGain, mBandwidth, mFreq;
    float mX1L, mX2L, mY1L, mY2L;
    float mX1R, mX2R, mY1R, mY2R;
    float mB0, mB1, mB2, mA1, mA2;
    float mPeriod;
    Lcg mDither;  // denormal guard, about 1e-20
    float mA, mW0, mSinW0, mCosW0, mAlpha;
    bool mSettled;  // the last glide changed nothing and no target has moved since
};
