#pragma once
#include <cstdint>
#include "engine/CGestionFifo.h"
#include "engine/Generators.h"

struct ParamDelaiSte {
    float time = 1000.0f;  // ms, when not synced
    int64_t division = 1;  // > 0: 1/division of a beat; < 0: |division| beats
    float feedback = 0.0f;
    int64_t sync = 0;
    float tempo = 120.0f;  // beats per minute
    float mix = 0.5f;      // 0 dry .. 1 wet, equal power
};

// Stereo echo: the mono sum plus feedback into one line, tapped at the delay
// time for the left output and at half of it for the right. A new time glides
// in behind a one-block crossfade.
class CDelai {
public:
    enum Command { kCmdSet = 22 };
    static constexpr float kMaxDelayMs = 5001.0f;

    CDelai() = default;
    ~CDelai() { Fin(); }
    CDelai(const CDelai&) = delete;
    CDelai& operator=(const CDelai&) = delete;

    int Init(float sampleRate);
    int Parametrage(const ParamDelaiSte& param, int command);
    // In and out may be the same buffers.
    void TraitementStereo(const float* inL, const float* inR, float* outL, float* outR, int n);
    void ReInitDelai();
    void ChgtFreq(float sampleRate);
    void Fin();

    float GetRequestedTime() const { return mRequested; }
    float GetActiveTime() const { return mActive; }
    float GetFeedbackTarget() const { return mFeedbackTarget; }
    float GetWetTarget() const { return mWetTarget; }
    float GetDryTarget() const { return mDryTarget; }

private:
    float mSampleRate = 44100.0f;
    float mCoef = 1.0f;
    CGestionFifo mLine;
    float mFeedback = 1.0f, mFeedbackTarget = 1.0f;
    float mWet = 1.0f, mWetTarget = 1.0f;
    float mDry = 0.0f, mDryTarget = 0.0f;
    DitherGenerator mDither;
    float mActive = 1000.0f;
    float mGlideA = 0.0f;
    float mRequested = 1000.0f;
    float mPending = 1000.0f;
    float mGlideB = 0.0f;
    float mCrossfade = 1.0f;
};
