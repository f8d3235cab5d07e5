#pragma once
#include <cstdint>
#include "engine/BufferAudio.h"
#include "engine/Generators.h"

struct ParamRingMod {
    float sampleRate = 44100.0f;  // Init
    int64_t blockLength = kBlockLength;
    const float* sine = nullptr;  // handed over by the engine, not read
    int64_t sineSize = 0;
    float frequency = 200.0f;  // Hz, command 34 (the carrier rests at half of it)
    float level = 1.0f;        // 0 = no effect, 1 = full modulation
    float attack = 0.0f;       // ms
    float decay = 0.0f;        // ms
    float depth = 0.0f;        // how far the envelope sweeps the carrier up
};

// Ring modulator on the two-times oversampled ring bus: the signal times a
// distorted sine carrier that an attack-decay envelope sweeps upward at each gate.
class CRingMod {
public:
    enum Command { kCmdSet = 34, kCmdGateOn = 35, kCmdGateOff = 36 };
    static constexpr float kMaxFrequency = 12000.0f;

    CRingMod() = default;
    ~CRingMod() { Fin(); }
    CRingMod(const CRingMod&) = delete;
    CRingMod& operator=(const CRingMod&) = delete;

    int Init(const ParamRingMod& param);
    int Parametrage(const ParamRingMod& param, int command);
    // Processes 2 n samples of both buffers in place (n: the engine block length).
    void TraitementSurech(float* left, float* right, float* unused1, float* unused2, int n);
    void ChgtFreq(float sampleRate);
    void Fin();

    float GetBaseFrequency() const { return mBaseFreq; }
    float GetSweepBase() const { return mSweepBase; }
    float GetEnvelope() const { return mEnv; }
    float GetCarrierState() const { return mW; }  // the carrier runs at twice this, in Hz

private:
    // Back to the constructed carrier, the way out of a non-finite state.
    void ResetCarrier();

    float mSampleRate = 44100.0f;
    float mSamplesPerMs = 44.1f;
    int mBlock = kBlockLength;
    float mBaseFreq = 100.0f;
    float mSweepBase = 16.0f;
    float mEnv = 0.0f;
    float mDepth = 0.0f;
    float mAttackCoef = 1.0f;
    float mDecayCoef = 1.0f;
    float mReleaseCoef = 0.0f;
    int64_t mDecayPhase = 0;
    int64_t mGate = 0;
    float mLevel = 1.0f;
    float mLevelTarget = 1.0f;
    float mLevelCoef = 0.0f;

    // Set only at construction: they run on across Init and rate changes.
    float mPhase = 0.0f;
    float mW = 440.0f;
    float mU = 1.0f;
    Lcg mRandom;
    float mX1 = 0.0f, mX2 = 0.0f, mY1 = 0.0f, mY2 = 0.0f;

    float* mScratch = nullptr;  // 2 block random values, then 2 block carrier samples
    int mScratchLength = 0;
};
