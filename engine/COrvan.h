#pragma once
#include <atomic>
#include <cstdint>

#include "engine/BufferAudio.h"
#include "engine/CAdsr.h"
#include "engine/CChorus.h"
#include "engine/CDelai.h"
#include "engine/CExpWha.h"
#include "engine/CFiltrage.h"
#include "engine/CLfo.h"
#include "engine/CMatrice.h"
#include "engine/COscillateur.h"
#include "engine/CRingMod.h"
#include "engine/CSuperMixe.h"
#include "engine/CVca.h"
#include "engine/ConnectionTables.h"
#include "engine/EQBand.h"
#include "engine/EngineTables.h"
#include "engine/Generators.h"
#include "engine/ParamOrvan.h"

constexpr int kNbParts = 8;
constexpr int kCopiesPerPart = 4;
constexpr int kNbZones = 4;
// Room for every note a crowded block brings; the plug-in stops handing over
// notes while it is nearly full and hands the rest after the next block.
constexpr int kNoteRingSize = 1024;
constexpr int kMaxOutputQueues = 10;  // left and right master, then one per part (ten-output variant)

// One keyboard zone: which keys and channel it takes, the parts it plays and
// the keys it holds.
struct KeyZone {
    int64_t channel = 16;  // 16 = omni
    int64_t lowKey = 0;
    int64_t highKey = 127;
    int64_t mode = 1;  // allocation mode 0..7
    int64_t arpeggiatorOn = 0;
    int64_t parts[kNbParts] = {};
    int64_t partCount = 0;
    int64_t rotation = 0;         // index in parts of the part used last
    int64_t heldNotes[128] = {};  // -1 = empty
    int64_t heldCount = 0;
    int64_t allocCount = 0;
    int64_t keysDown = 0;
    int64_t referenceNote = 72;
    int64_t blocksSinceReference = 0;
};

// The keys an arpeggiator plays, in key order and in the order they were
// pressed; a negative key (with its velocity negated) waits for removal.
struct Arpeggiator {
    int64_t sorted[128] = {};
    int64_t sortedVelocity[128] = {};
    int64_t played[128] = {};
    int64_t playedVelocity[128] = {};
    int64_t count = 0;
    int64_t position = 0;
    int64_t octaveIndex = 0;
    int64_t repeatIndex = 0;
    int64_t goingDown = 0;
    int64_t restart = 1;
    float stepTimer = 0.0f;
};

struct NoteEvent {
    int64_t note = -1;  // > 0 note on, -1 all notes off, other negative: note off of -note
    int64_t velocity = 0;
    int64_t channel = -1;
};

// The synthesis engine: 32 voices (voice v plays part v mod 8), every module
// by value, keyboard zones, arpeggiators, the note ring, the patch-cord table
// and the output queues. No virtual functions, no locks; Init allocates
// everything, the render path nothing.
class COrvan {
public:
    COrvan();
    ~COrvan();
    COrvan(const COrvan&) = delete;
    COrvan& operator=(const COrvan&) = delete;

    // Ten-output variant: eight per-part queues beside the master pair. Choose
    // before Init; the output count in the record stays 2 in both variants.
    // Refused (false) while the engine holds its queues, between Init and Fin:
    // the mix would write queues that were never allocated.
    bool SetPartOutputs(bool on)
    {
        if (mQueues[0] != nullptr)
            return on == mPartOutputs;
        mPartOutputs = on;
        return true;
    }
    bool HasPartOutputs() const { return mPartOutputs; }

    // Answers 0, or 1 when an allocation or a module failed (Fin is then safe).
    // On an engine already initialised it releases what it holds first.
    int Init(const ParamOrvan* param);
    void Fin();
    void ReStart();
    void PanicReStart();
    void ChgtFreqEch(float sampleRate);

    // Every command answers 0; an unknown number does nothing.
    int Parametrage(ParamOrvan* param, OrvanCommand command);

    // The commands Parametrage knows, in the order of its table.
    struct CommandList {
        const OrvanCommand* first;
        const OrvanCommand* last;
        const OrvanCommand* begin() const { return first; }
        const OrvanCommand* end() const { return last; }
    };
    static CommandList Commands();

    // Modular connections (part = 0..7; each is wired into the part's four voices).
    int ValideConnection(int64_t source, int64_t input, int64_t part);
    void LibereConnectionEntree(int64_t input, int64_t source, int64_t part);
    static int GetMaxEntree(int64_t input);
    BufferAudio* RechercheAdresseSortie(int64_t source, int voice);
    int InitAdresseEntree(int64_t input, BufferAudio* buffer, int voice, int64_t source);
    void LibereAdresseEntree(int64_t input, int voice, int64_t source);
    void LibereAdresseSortie(int64_t source, int voice);
    // Copies of the part, among those in use, whose key is held (keyboard lamps).
    int GetCarteActive(int64_t part);
    // Note events the ring can still take before the next block drains it.
    int NoteRingSpace() const;

    // Audio out of the queues: outputs[0..1] (and [2..9] in the ten-output
    // variant, where present) from offset; *count in: wanted, out: delivered
    // (at most one block is rendered per call); *waiting = samples still queued.
    int SortieEchantillons(float** outputs, int offset, int* count, int* waiting);
    int SortieEchantillonsAdd(float** outputs, int offset, int* count, int* waiting);

    // Read-outs for the plug-in and for tests.
    bool IsInitialised() const { return mInitialised != 0; }
    int64_t GetVoicesPerPart() const { return mVoicesPerPart; }
    int GetBlockLength() const { return mBlockLength; }
    // Samples rendered and not yet served: the next call serves these before it renders.
    int GetQueuedSamples() const { return mQueueFill; }
    float GetSampleRate() const { return mSampleRate; }
    int64_t GetConnection(int input, int part, int slot) const { return mConnections[input][part][slot]; }

private:
    friend struct OrvanProbe;      // test access to the engine state
    friend struct EngineCommands;  // the command table (Parametrage) and its handlers

    // Rendering (block synthesis and output queue).
    void Synthese();
    int ServeQueues(float** outputs, int offset, int* count, int* waiting, bool add);

    // Zones and voice allocation.
    void GestionNoteOn(int64_t channel, int64_t note, int64_t velocity);
    void GestionNoteOff(int64_t channel, int64_t note, int64_t velocity);
    void NoteOnPolyphonique(int64_t note, int64_t velocity, int zone, int64_t referenceNote);
    void NoteOffPolyphonique(int64_t note, int64_t velocity, int zone);
    void NoteOn(int64_t note, int voice, int flag);
    void StepArpeggiators();

    // ---- Zones, voice allocation and arpeggiators ----
    // The note work at the start of every block, before any module runs: the
    // note ring is drained into the zones, each zone's grouping counter
    // advances, and the arpeggiators step when their master switch is on.
    void PrepareBlockNotes();
    void DrainNoteRing();
    void RestartArpeggiator(int zone);  // next step in the first block that finds a key
    void CollectArpeggioKey(int zone, int64_t note, int64_t velocity, bool keyDownBefore);
    void StepArpeggiator(int zone);

    // Shared by commands and allocation.
    void ReleaseZone(int zone);       // all notes off in one zone (its parts, copies 0..3)
    void ReleaseVoice(int voice);     // note negated, gate down, envelopes told the key is up
    void ClearArpeggiator(int zone);  // both lists emptied
    void EmptyNoteRing();
    void UpdateKeyTracking(int voice, int64_t note);
    double NextRandom() { return mRandom.Next(); }
    bool ZoneAccepts(const KeyZone& zone, int64_t channel, int64_t note) const;

    // Commands.
    void QueueNote(ParamOrvan* param);
    void SetSampleRate(float rate);
    void ComputeRateValues();  // smoothing coefficients, grouping window, block duration
    void ComputePitchProduct(int voice);
    void SetArpeggiator(ParamOrvan* param);
    void AssignPartToZone(int64_t part, int64_t zone);
    bool PartOnlyInZone(int64_t part, int64_t z) const;
    void SetZone(const ParamOrvan* param);
    float PitchRatio(int64_t semitones) const;

    // Connections.
    void WireInput(int input, int64_t source, int part);
    static bool Accepts(int input, int64_t source);  // whether the cord hands its input a buffer
    void UnwireInput(int input, int64_t source, int part);
    void BuildDefaultPatch();

    // Init's steps, in the order kStarts lists them: each starts a module or
    // takes storage, and answers whether it could.
    bool StartTables();
    bool StartOscillators();
    bool StartFilters();
    bool StartEnvelopes();
    bool StartAmplifiers();
    bool StartLfos();
    bool StartMixer();
    bool StartRingModulators();
    bool StartChorus();
    bool StartDelay();
    bool StartExpressionWah();
    bool StartMatrix();
    bool StartQueues();
    bool StartSignals();
    int AllocateSignals();
    void FreeSignals();
    // Init's values, after the modules started, and the mixer's start levels.
    void SetDefaults();
    void SetMixerDefaults();

    // Life cycle and sizes.
    int mInitialised = 0;
    bool mPartOutputs = false;
    int mQueueFill = 0;
    int mQueueCapacity = 0;
    float mSampleRate = 0.0f;
    float mSamplesPerMs = 0.0f;
    int mBlockLength = 0;
    int mGuardLength = 0;
    int64_t mOutputCount = 0;
    int mBufferLength = 0;
    double mSemitone = 0.0;

    // Output queues and block scratch.
    float* mQueues[kMaxOutputQueues] = {};
    // kVoiceMix + i: the i-th sounding voice's signal of the block.
    enum Scratch { kRingLeft, kRingRight, kFxLeft, kFxRight, kVoiceMix, kNbScratch = kVoiceMix + kNbVoices };
    float* mScratch[kNbScratch] = {};
    float* mAmpOut1[kNbVoices] = {};
    float* mAmpOut2[kNbVoices] = {};

    // Modules with their parameter records.
    COscillateur mOsc1, mOsc2;
    ParamOscillateur mParamOsc;
    CFiltrage mFilters[4];  // high-pass I, high-pass II, low-pass I, low-pass II
    ParamFiltrage mParamFiltre;
    CAdsr mEnvelopes[4];  // filter I, amplifier I, filter II, amplifier II
    ParamAdsr mParamAdsr;
    CSuperMixe mMixer;
    ParamSuperMixe mParamMixe;
    CVca mAmp1, mAmp2;
    ParamVca mParamVca;
    CLfoPoly mLfoPoly1, mLfoPoly2;
    ParamLfoPoly mParamLfoPoly;
    CLfo mLfo;
    ParamLfo mParamLfo;
    CMatrice mMatrix;
    ParamMatrice mParamMatrice;
    CChorus mChorus;
    ParamChorus mParamChorus;
    int64_t mChorusOn = 0;
    CDelai mDelay;
    ParamDelaiSte mParamDelai;
    int64_t mDelayOn = 0;
    CExpWha mExpWha;
    CRingMod mRing1, mRing2;
    ParamRingMod mParamRing;
    int64_t mRingBusOn = 0;
    EQBand mBusHighPass;

    // Voices.
    int64_t mVoiceState[kNbVoices] = {};
    int64_t mPreviousState[kNbVoices] = {};
    int64_t mVoiceNote[kNbVoices] = {};
    float mPulseWidth[2][kNbVoices] = {};
    float mSemiA[2][kNbVoices] = {};    // commands 7, 8
    float mSemiB[2][kNbVoices] = {};    // commands 19, 20
    float mFactorB[2][kNbVoices] = {};  // commands 19, 20
    float mSemiC[2][kNbVoices] = {};    // commands 17, 18
    float mFactorA2[kNbVoices] = {};    // command 16 (channel II)
    float mDrift[kNbVoices] = {};
    float mFilterDrift[kNbVoices] = {};
    float mPitchProduct[2][kNbVoices] = {};
    float mResonance[4][kNbVoices] = {};
    float mCutoff[4][kNbVoices] = {};
    int64_t mSyncMode[kNbVoices] = {};
    int64_t mFixedPitch[2][kNbVoices] = {};
    float mBalance[kNbVoices] = {};
    float mVolume[kNbVoices] = {};
    float mPan[kNbVoices] = {};
    float mGain1[kNbVoices] = {};  // smoothed line gains
    float mGain2[kNbVoices] = {};
    float mPanLeft[kNbVoices] = {};  // smoothed pan gains
    float mPanRight[kNbVoices] = {};
    int64_t mPortamentoFlag[kNbVoices] = {};
    int64_t mRingFlag[kNbVoices] = {};
    int64_t mEffectsFlag[kNbVoices] = {};
    unsigned char mNewNote[kNbVoices] = {};
    float mGlidePosition[kNbVoices] = {};
    float mGlideFreq[kNbVoices] = {};
    float mPlayedFreq[kNbVoices] = {};
    float mScoopOffset[kNbVoices] = {};
    float mScoopCoef[kNbVoices] = {};
    float mVoiceFreq[kNbVoices] = {};
    float mPressure[kNbVoices] = {};  // command 81 target
    float mPressureSmoothed[kNbVoices] = {};
    uint32_t mPressureAtRest = 0;  // voices whose pressure record holds 0 now and in its history
    float mVelocityValue[kNbVoices] = {};
    float mTuning = 0.0f;

    // The engine's own signals (sources 19..28): per voice and global.
    BufferAudio mVoiceSignals[kVoiceSignalCount][kNbVoices] = {};
    BufferAudio mGlobalSignals[kGlobalSignalCount] = {};
    float* mSignalStorage = nullptr;
    int64_t* mGateStorage = nullptr;

    // Global values.
    EngineTables mTables;
    float mFixedPitchHz = 0.0f;
    float mTrackSlope[4] = {};  // filter below, filter above, level below, level above the centre key
    float mBendTarget = 0.0f, mBendCurrent = 0.0f;
    float mWheelTarget = 0.0f, mWheelCurrent = 0.0f;
    float mExpressionTarget = 0.0f, mExpressionCurrent = 0.0f;
    float mMaxPressure = 0.0f;
    float mCoefSlow = 0.0f, mCoefFast = 0.0f, mCoef3 = 0.0f, mCoef10 = 0.0f;
    float mBlockMs = 0.0f;
    float mGlideCoef = 0.0f;
    float mGlideRate = 0.0f;
    float mVelocityToPitch = 0.0f;
    int64_t mSteppedGlide = 0;
    float mMasterVolume = 0.0f;
    int64_t mWheelToVibrato = 0;
    int64_t mSustain = 0;
    int64_t mPedalGlide = 0;
    int64_t mSustainEnabled = 0;
    int64_t mSustainMode = 0;
    int64_t mWahSwitch = 0;
    int64_t mWahMode = 0;
    LogisticGenerator mRandom;
    int64_t mVoicesPerPart = 0;
    int64_t mGroupingWindow = 0;  // blocks
    int64_t mCopyRotation[kNbParts] = {};

    // Keyboard zones and arpeggiators.
    KeyZone mZones[kNbZones];
    Arpeggiator mArps[kNbZones];
    int64_t mArpOn = 0;
    int64_t mArpHold = 0;
    float mArpStepMs = 0.0f;
    int64_t mArpOctaves = 0;
    int64_t mArpRepeats = 0;
    int64_t mArpMode = 0;
    int64_t mArpModeInEffect = 0;

    // Note ring: written by command 1 and drained by the renderer, both on the
    // thread that renders. A full ring refuses a note rather than overwrite
    // one that was not read yet.
    NoteEvent mNoteRing[kNoteRingSize];
    std::atomic<int> mRingWrite{0};
    std::atomic<int> mRingRead{0};

    // Ring bus: two-times oversampling filters, per channel, up and down.
    struct HalfBand {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };
    HalfBand mRingUp[2], mRingDown[2];
    float mShaper[50] = {};
    int64_t mRingBusUsed = 0;
    int64_t mRingGateRequest = 0;

    // Patch cords: source ids per input, part row and slot; -1 = empty.
    int64_t mConnections[kInputCount][kNbVoices][kSlotsPerInput];
    // A cord takes bank I's main output into bank II, which then reads it in
    // the same block: bank I's noise has to be in it before bank II runs.
    // Worked out again only when asked after the cords changed: a preset load
    // changes hundreds of cords within one block.
    bool BankTwoReadsBankOne();
    bool mBankTwoReadsBankOne = false;
    bool mBankCordsChanged = false;

    // ---- Block synthesis ----
    // The steps of one block, in the order Synthese runs them.
    void SmoothControllers();
    void PushVoiceParameters();
    void PushVoicePitch(int voice);
    void RunModules();
    void MixVoices();
    void RunRingBus();
    void RunEffectBus();
    // A block-rate signal: the previous value stays in front as history.
    static void WriteBlockValue(BufferAudio& signal, float value);
    // The ring bus runs at twice the rate: both channels, two samples per sample.
    float mRingOversampled[2][2 * kBlockLength] = {};
    // With silence coming in and the ring modulator not running, a block of
    // the bus depends on its filter memories alone, and those settle into a
    // short cycle: the last silent blocks are kept and replayed when their
    // memories come round again.
    struct RingBusBlock {
        HalfBand start[4];  // up left, up right, down left, down right
        HalfBand end[4];
        int length = -1;
        float out[2][kBlockLength];
    };
    static constexpr int kRingReplayBlocks = 8;
    RingBusBlock mRingReplay[kRingReplayBlocks];
    int mRingReplayNext = 0;
    bool ReplayRingBus(int n, bool silent);
};
