#pragma once
#include <cstdint>
#include "engine/CGestionFifo.h"
#include "engine/CLfo.h"
#include "engine/Generators.h"

struct ParamChorus {
    float sampleRate = 44100.0f;  // Init
    int64_t unused = 0;
    int64_t mode = 1;    // command 25; 0 = the fast type
    float rate = 0.0f;   // command 25
    float depth = 0.0f;  // command 25
    float unusedF = 0.0f;
    int64_t sineSize = 0;
    const float* sine = nullptr;  // for the LFOs; null: they build their own
};

// Stereo chorus: the band-passed mono sum through two short modulated delay
// lines in series, the two taps panned in opposite directions by two slow sines.
class CChorus {
public:
    enum Command { kCmdSet = 25 };

    CChorus() = default;
    ~CChorus() { Fin(); }
    CChorus(const CChorus&) = delete;
    CChorus& operator=(const CChorus&) = delete;

    int Init(const ParamChorus& param);
    int Parametrage(const ParamChorus& param, int command);
    // In and out may be the same buffers.
    void TraitementReplace(const float* inL, const float* inR, float* outL, float* outR, int n);
    void ChgtFreq(float sampleRate);
    void Fin();

    int64_t GetMode() const { return mMode; }
    float GetDepthTarget() const { return mDepthTarget; }
    float GetDepth() const { return mDepth; }
    float GetLfoRate(int which) const { return which == 0 ? mLfo1.GetRate() : mLfo2.GetRate(); }

private:
    static constexpr int kChunk = 64;  // samples of one Run at most
    void Run(const float* inL, const float* inR, float* outL, float* outR, const float* sweep1, const float* sweep2,
             int n);

    float mSampleRate = 44100.0f;
    float mPeriod = 1.0f / 44100.0f;
    DitherGenerator mDither;
    float mDepthCoef = 0.0f;
    int64_t mMode = 0;
    float mDepthTarget = 1.0f;
    float mDepth = 0.5f;
    float mB0 = 0.0f, mB2 = 0.0f, mA1 = 0.0f, mA2 = 0.0f;
    float mX1 = 0.0f, mX2 = 0.0f, mY1 = 0.0f, mY2 = 0.0f;
    CGestionFifo mLine1;
    CGestionFifo mLine2;
    CLfoSin mLfo1;
    CLfoSin mLfo2;
};
