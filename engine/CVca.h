#pragma once
#include <cstdint>
#include "engine/BufferAudio.h"
#include "engine/Generators.h"
#include "engine/ModulationSlots.h"
#include "engine/VoiceBuffers.h"

struct ParamVca {
    int64_t voiceCount = kNbVoices;  // Init and command 100, at most 32
    int64_t blockLength = kBlockLength;
    int64_t guardLength = kDefaultGuardLength;
    int64_t voice = 0;
    int64_t voiceState = kVoiceIdle;  // command 101
    float level = 1.0f;               // command 102
    float lfoDepth = 0.0f;            // command 104 (a quarter of it is used)
    float pressureDepth = 0.0f;       // command 103, per voice
    float velocityDepth = 0.0f;       // command 103, per voice
};

// Voice amplifier: audio times envelope times a smoothed level times an
// exponential modulation factor 10^(3 M).
class CVca {
public:
    enum Command {
        kCmdVoiceCount = 100,
        kCmdVoiceState = 101,
        kCmdLevel = 102,
        kCmdVoiceDepths = 103,
        kCmdLfoDepth = 104,
    };
    enum ModKind {
        kModSummed = 3,  // six summed sources
        kModEnvelope = 4,
        // The inputs after what feeds them in the default patch, each with its depth:
        kModLfo = 5,          // the global LFO, through the amplifier's LFO depth (one for all voices)
        kModKeyTracking = 6,  // level key tracking, unscaled
        kModPressure = 7,     // pressure, through each voice's pressure depth
        kModVelocity = 8,     // velocity, through each voice's velocity depth
    };
    static constexpr int kInitMode = 100;
    static constexpr int kAudioInput = 1;

    CVca();
    ~CVca() { Fin(); }
    CVca(const CVca&) = delete;
    CVca& operator=(const CVca&) = delete;

    int Init(const ParamVca& param, int mode, float sampleRate);
    int Parametrage(const ParamVca& param, int command);
    void ChgtFreq(float sampleRate);
    void Fin();

    void SetAdrBufferInput(int slot, BufferAudio* buffer, int voice);
    void LibereAdrInput(int slot, int voice, long sourceId);
    int SetAdrModulation(int kind, BufferAudio* buffer, int voice, long sourceId);
    void LibereAdrModulation(int kind, int voice, long sourceId);
    BufferAudio* GetAdrOutput(int kind, int voice);
    void LibereAdrOutput(int kind, int voice);

    // noteStart: one byte per voice, set in the first block of a note.
    void GestionVca(const unsigned char* noteStart);

    bool IsOn() const { return mOn; }

private:
    void UpdateOn();
    void ResetVoices();
    static constexpr int kLaneCount = 8;  // voices per pass of the gain glide
    void RunLanes(int count, float* factor, const float* target, const float* level, const float* const* env,
                  const float* const* in, float* const* out) const;
    // RunLanesWith as a lane body (engine/Lanes.h): always inlined, it takes
    // the instruction set of the entry that runs it.
    struct LanesBody;
    template <class Lanes>
    __attribute__((always_inline)) void RunLanesWith(int count, float* factor, const float* target, const float* level,
                                                     const float* const* env, const float* const* in,
                                                     float* const* out) const;

    int mVoiceCount;
    int mBlock;
    int mGuard;
    float mSampleRate;
    float mLfoDepth;
    float mLevelCoef;   // per block
    float mFactorCoef;  // per sample
    bool mOn;
    bool mResetRequested;
    int mInputCount;
    int mOutputCount;

    int64_t mState[kNbVoices];
    int mSoundingCount;  // voices in mState that sound
    float mLevelTarget[kNbVoices];
    float mLevel[kNbVoices];
    float mFactor[kNbVoices];
    HeldPower mModPower[kNbVoices];  // 10^(3 sum) of the last block
    float mPressureDepth[kNbVoices];
    float mVelocityDepth[kNbVoices];
    BufferAudio* mInput[kNbVoices];
    BufferAudio* mEnvelope[kNbVoices];
    BufferAudio* mLfoMod[kNbVoices];
    BufferAudio* mKeyTrackingMod[kNbVoices];
    BufferAudio* mPressureMod[kNbVoices];
    BufferAudio* mVelocityMod[kNbVoices];
    ModulationSlots mMod3[kNbVoices];
    BlockStorage mOutStorage;
    BufferAudio mOutput[kNbVoices];
};
