#pragma once
#include <cstdint>
#include <memory>
#include "engine/BufferAudio.h"
#include "engine/Generators.h"
#include "engine/ModulationSlots.h"
#include "engine/VoiceBuffers.h"

// tanh(n / 10) for n = 0..49, read with linear interpolation at 10 |a|; from
// 48.99999 on, the value just short of the last entry. The ladder's feedback
// reads it.
constexpr int kTanhTableSize = 50;
constexpr int kTanhEntries = 49;  // the indices the ladder reads: 0..48 (and the entry after each)
// The table padded with zeros to whole rows of the widest permute (sixteen
// entries), and one past them, so the vector paths read it by rows.
constexpr int kTanhPadded = 4 * 16 + 1;
void FillTanhTable(float* table);

struct ParamFiltrage {
    int64_t voiceCount = kNbVoices;  // Init and command 7, at most 32
    int64_t blockLength = kBlockLength;
    int64_t guardLength = kDefaultGuardLength;
    int64_t voice = 0;
    int64_t voiceState = kVoiceIdle;      // command 4
    float cutoff = 200.0f;                // Hz, command 3
    float resonance = 0.0f;               // command 3; global resonance offset for command 8
    int64_t type = 6;                     // 5 high-pass, 6 low-pass (command 3); slope selector (command 9)
    float unused = 0.0f;                  // stored by command 3, no effect
    float depthKind16 = 0.0f;             // command 6
    float depthKind16Scale = 0.0f;        // command 6: how much the kind-18 input adds to that depth
    float depthKind18 = 0.0f;             // command 5, per voice
    float depthKind19 = 0.0f;             // command 5, per voice
    float cutoffOffset = 0.0f;            // command 8, exponent units (powers of 256)
    const float* tangentTable = nullptr;  // kept for the record layout; the ladder does not read it
    int64_t tangentSize = 0;
    float tangentStart = 0.0f;
    float tangentEnd = 0.0f;
    const float* expTable = nullptr;  // 256^x over [expStart, expEnd]; null: the filter builds its own
    int64_t expSize = 0;
    float expStart = 0.0f;
    float expEnd = 0.0f;
};

// Voice filter: a four-stage ladder of one-pole sections with a tanh
// resonance feedback, one per voice, high-pass or low-pass, 12 or 24 dB/oct.
class CFiltrage {
public:
    enum Command {
        kCmdCutoff = 3,       // voice, cutoff, resonance, type
        kCmdVoiceState = 4,   // voice, state
        kCmdVoiceDepths = 5,  // voice, depthKind18, depthKind19
        kCmdDepthKind16 = 6,  // depthKind16, depthKind16Scale
        kCmdVoiceCount = 7,
        kCmdGlobalOffset = 8,  // cutoffOffset, resonance
        kCmdSlope = 9,         // voice, type: 0 = 12 dB, else 24 dB
    };
    enum Type { kHighPass = 5, kLowPass = 6 };
    enum Slope { kSlope12 = 2, kSlope24 = 4 };
    enum ModKind {
        kModLfo = 16,        // global LFO, depth from command 6
        kModEnvelope = 17,   // unscaled
        kModCutoff = 20,     // six summed sources
        kModResonance = 21,  // six summed sources
        kModPressure = 18,   // per-voice depth, also scales the kind-16 depth
        kModVelocity = 19,   // per-voice depth
        kModKeyTrack = 22,   // unscaled
        kAudioInput = 23,    // LibereAdrInput only
    };
    static constexpr int kInitMode = 2;
    static constexpr float kMinCutoff = 110.0f;
    static constexpr float kMaxCutoff = 12600.0f;  // at 44.1 kHz and above
    static constexpr float kReferenceRate = 44100.0f;
    static constexpr float kMinQ = 0.707f;
    static constexpr float kMaxQ = 50.0f;

    CFiltrage();
    ~CFiltrage();
    CFiltrage(const CFiltrage&) = delete;
    CFiltrage& operator=(const CFiltrage&) = delete;

    int Init(const ParamFiltrage& param, int mode, float sampleRate);
    int Parametrage(const ParamFiltrage& param, int command);
    // The voices' push each block, for each voice in the mask: what the cutoff
    // command (at cutoff[v] * drift[v]) and then the state command set, in one
    // call rather than two a voice.
    void SetVoices(uint32_t voices, const float* cutoff, const float* drift, const float* resonance, int64_t type,
                   const int64_t* state);
    void ChgtFreq(float sampleRate);
    void Fin();

    BufferAudio* GetAdrOutput(int voice);
    void LibereAdrOutput();
    void SetAdrBufferInput(BufferAudio* buffer, int voice);
    // Answers 0, or 1 for an unknown kind or when the six slots are full.
    int SetAdrBufferModulation(int kind, BufferAudio* buffer, int voice, long sourceId);
    void LibereAdrInput(int kind, int voice, long sourceId);

    void Filtrage();
    // Two filters' blocks in one run, their voices side by side, which keeps
    // more independent ladders in flight. The same as running first, then
    // second, to the bit; when either reads the other's outputs they run
    // one after the other.
    static void Filtrage(CFiltrage& first, CFiltrage& second);

    bool IsOn() const { return mUse.on; }
    // Values the last run of a voice used (after clamping).
    float GetCutoff(int voice) const { return mLastCutoff[ClampVoice(voice)]; }
    float GetQ(int voice) const { return mLastQ[ClampVoice(voice)]; }
    float GetK(int voice) const { return mLastK[ClampVoice(voice)]; }
    int GetSlope(int voice) const { return static_cast<int>(mSlope[ClampVoice(voice)]); }

private:
    void SetCutoff(int v, float cutoff, float resonance, int64_t type)
    {
        mCutoffTarget[v] = cutoff;
        mType[v] = type == kHighPass ? kHighPass : kLowPass;
        mBaseQ[v] = resonance + 0.707f;
    }
    void ResetVoices();
    struct Lanes;
    bool BeginBlock();
    bool ApartFrom(const CFiltrage& second);
    bool ReadsFrom(const CFiltrage& other) const;
    static void RunBlock(CFiltrage* first, CFiltrage* second);
    // The lane bodies (engine/Lanes.h) of the voices' preparation, a block
    // through the lanes and a run of ladders.
    struct PrepareVoicesBody;
    struct LanesBody;
    template <int R, bool kFirst, int kSelect>
    struct LadderBody;
    void PrepareVoices(Lanes& lanes, int* voices);
    template <class L>
    void PrepareVoicesWith(Lanes& lanes, int* voices);
    float CutoffModulation(int v) const;
    float ResonanceModulation(int v, bool slope24) const;
    void MoveStages(Lanes& lanes, const int* voices, int begin, int end, bool in);
    static void RunLanes(Lanes& lanes, int block, const float* table);
    // A chunk's dithered inputs into the lanes, its ladders and its outputs
    // out of them.
    template <class L>
    static void InputsWith(Lanes& lanes, int start, int n);
    template <class L>
    static void LaddersWith(Lanes& lanes, int n, const float* table, float beyond);
    template <class L>
    static void OutputsWith(Lanes& lanes, int start, int n);
    // A run of R registers of lanes from `first` on, samples begin..end-1 of
    // the chunk; kFirst: the chunk's first step. kSelect: how its lanes
    // choose their outputs, all alike (mostly: a filter's voices share their
    // type, and mostly their slope) or lane by lane.
    enum OutputSelect { kByLane, kLow12, kLow24, kHigh12, kHigh24, kSelects };
    static int ChooseOutputs(const Lanes& lanes, int first, int count);
    using LadderRun = void (*)(Lanes*, int, int, int, const float*, float);
    static void RunLadders(Lanes& lanes, int n, int width, const float* table, float beyond,
                           const LadderRun (&firstSteps)[4], const LadderRun (&runs)[4][kSelects]);
    template <class L, int R, bool kFirst>
    struct LadderRegisters;
    // The one body of every set's runs, always inlined into the run's entry.
    template <class L, int R, bool kFirst, int kSelect>
    static void LadderRunWith(Lanes& lanes, int first, int begin, int end, const float* table, float beyond);

    static float TopCutoff(float sampleRate);

    float mSampleRate;
    float mMaxCutoff = kMaxCutoff;
    float mInvSampleRate;
    int mVoiceCount;
    int mBlock;
    int mGuard;
    const float* mExpTable;
    float* mOwnExpTable;
    int mExpSize;
    float mExpStart;
    float mExpEnd;
    float mExpScale = 0.0f;  // index = s * mExpScale - mExpBias
    float mExpBias = 0.0f;
    float mOffsetCoef;  // per block, 50 ms
    float mOffsetTarget;
    float mOffset;
    float mResonanceOffset;
    float mDepthKind16;
    float mDepthKind16Scale;
    DitherGenerator mDither;
    uint32_t mDitherJump;  // 16807^block: the dither's step over one voice's block
    OutputUse mUse;
    alignas(64) float mTanh[kTanhPadded] = {};

    int64_t mState[kNbVoices];
    int64_t mPrevState[kNbVoices];
    int64_t mType[kNbVoices];
    int64_t mSlope[kNbVoices];
    float mCutoffTarget[kNbVoices];
    float mCutoff[kNbVoices];
    float mBaseQ[kNbVoices];
    float mDepthKind18[kNbVoices];
    float mDepthKind19[kNbVoices];
    // Stage by stage, voices side by side as in the lanes.
    float mStageIn[4][kNbVoices];  // previous input of each stage
    float mStageOut[4][kNbVoices];
    float mFeedback[kNbVoices];
    float mG[kNbVoices];
    float mGCutoff[kNbVoices];  // the cutoff mG was computed at; 0: none (the cutoff is at least kMinCutoff)
    float mLastCutoff[kNbVoices];
    float mLastQ[kNbVoices];
    float mLastK[kNbVoices];

    uint64_t mWiring = 0;  // counts changes of the inputs' wiring
    struct PairCheck {
        const CFiltrage* second = nullptr;
        uint64_t wiring = 0;
        uint64_t secondWiring = 0;
        bool apart = false;
    } mPairCheck;                   // whether two filters read none of each other's outputs, at their wirings
    std::unique_ptr<Lanes> mLanes;  // taken at Init: a block's lanes, too big for the stack
    BlockStorage mOutStorage;
    BufferAudio mOutput[kNbVoices];
    BufferAudio* mInput[kNbVoices];
    BufferAudio* mMod16[kNbVoices];
    BufferAudio* mMod17[kNbVoices];
    BufferAudio* mMod18[kNbVoices];
    BufferAudio* mMod19[kNbVoices];
    BufferAudio* mMod22[kNbVoices];
    ModulationSlots mMod20[kNbVoices];
    ModulationSlots mMod21[kNbVoices];
};
