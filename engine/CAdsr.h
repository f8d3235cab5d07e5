#pragma once
#include <cstdint>
#include "engine/BufferAudio.h"
#include "engine/ModulationSlots.h"
#include "engine/VoiceBuffers.h"

struct ParamAdsr {
    int64_t voiceCount = kNbVoices;  // Init and command 52, at most 32
    int64_t blockLength = kBlockLength;
    int64_t envelopeType = 1;  // 1 filter envelope, 2 amplifier envelope
    int64_t guardLength = kDefaultGuardLength;
    float attackMs = 1.0f;
    float decayMs = 1.0f;
    float releaseMs = 1.0f;  // also the release extension of command 55
    float initialLevel = 0.0f;
    float attackLevel = 0.0f;
    float sustainLevel = 1.0f;
    int64_t voice = 0;
};

// Envelope generator for 32 voices: every segment approaches a target placed
// beyond its end level, so each segment ends in finite time.
class CAdsr {
public:
    enum Command {
        kCmdNoteStart = 50,
        kCmdVoiceCount = 52,
        kCmdReset = 53,
        kCmdSetEnvelope = 54,
        kCmdReleaseExtension = 55,
    };
    enum State {
        kStart = 65,
        kAttack = 66,
        kDecay = 67,
        kSustain = 68,
        kFastRelease = 69,
        kRelease = 70,
        kFinished = 72,
        kIdle = 73,
    };
    enum ModKind {
        kModInitialLevel = 2,
        kModAttackLevel = 3,
        kModAttackTime = 4,
        kModDecayTime = 5,
        kModReleaseTime = 6,
    };
    static constexpr int kInitMode = 52;

    CAdsr();
    ~CAdsr() { Fin(); }
    CAdsr(const CAdsr&) = delete;
    CAdsr& operator=(const CAdsr&) = delete;

    int Init(const ParamAdsr& param, int mode, float sampleRate);
    int Parametrage(const ParamAdsr& param, int command);
    void ChgtFreq(float sampleRate);
    void Fin();

    void SustainOn(int flag);
    void FinRelease(int voice);
    int SortieEtat(int voice) const { return mUse.on ? mState[ClampVoice(voice)] : kIdle; }
    // The voices whose state is neither finished nor idle, one bit each.
    uint32_t ActiveVoices() const;
    void KeybEnCours(int flag, int voice);

    int SetAdrBufferTrigg(int which, BufferAudio* buffer, int voice);
    void LibereAdrTrigg(int which, int voice);
    int SetAdrModulation(int kind, BufferAudio* buffer, int voice, long sourceId);
    void LibereAdrModulation(int kind, int voice, long sourceId);
    BufferAudio* GetAdrOutput(int voice);
    void LibereAdrOutput(int voice = 0);

    void GestionAdsr();

    // Read-outs for the engine's checks and for tests.
    bool IsOn() const { return mUse.on; }
    float GetLevel(int voice) const { return mLevel[ClampVoice(voice)]; }

private:
    void ResetVoices();
    void ComputeBaseCoefs(int voice);
    float EffectiveTimeCoef(float timeMs) const;
    float ModulationSum(int voice, int group) const;
    void RunVoice(int voice);
    bool GateUnchanged(int voice) const;
    void FlushTinyHistory(float* history) const;
    void RunLanes();
    // RunLanesWith as a lane body (engine/Lanes.h): always inlined, it takes
    // the instruction set of the entry that runs it.
    struct LanesBody;
    template <class Lanes>
    __attribute__((always_inline)) void RunLanesWith();

    // A voice's glide through one block, run alongside other voices'.
    struct GlideLane {
        int voice;
        float* data;
        float level, coef, target;
        bool rising;  // the bound is passed from below
        float bound, snap, nextCoef, nextTarget;
        int next;
    };
    static constexpr int kLanes = 16;  // groups of four or eight, whose chains overlap
    GlideLane mLanes[kLanes];
    int mLaneCount = 0;

    // Envelope-wide values.
    float mSampleRate;
    float mSamplesPerMs;
    float mInvSampleRate;
    int mVoiceCount;
    int mBlock;
    int mGuard;
    int64_t mType;
    float mThreshold;
    float mOvershoot;
    float mTargetOffset;
    float mFastReleaseCoef;
    float mReleaseExtension;
    int mSustain;
    OutputUse mUse;

    // Per voice.
    int mState[kNbVoices];
    float mLevel[kNbVoices];
    float mIL[kNbVoices], mAL[kNbVoices], mS[kNbVoices];
    float mAttackMs[kNbVoices], mDecayMs[kNbVoices], mReleaseMs[kNbVoices];
    float mAttackCoef[kNbVoices], mDecayCoef[kNbVoices], mReleaseCoef[kNbVoices], mExtReleaseCoef[kNbVoices];
    // Idle with its whole buffer at its level since the last block: another
    // idle block at that level would change nothing.
    bool mSettled[kNbVoices];
    // Consecutive blocks held at the sustain level.
    int mHeldBlocks[kNbVoices];
    // Another block would write what the buffer already holds, as long as the
    // gate does not move: idle and settled, or held at the sustain level with
    // no modulation of what decides the hold. Any change to the voice's state,
    // settings or wiring clears it.
    bool mQuiet[kNbVoices];
    int64_t mPrevGate[kNbVoices];
    int mKeyb[kNbVoices];
    BufferAudio* mTrigg[kNbVoices];
    ModulationSlots mMod[kNbVoices][5];
    BlockStorage mOutStorage;
    BufferAudio mOutput[kNbVoices];
};
