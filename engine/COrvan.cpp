/*
 * Brings the synthesis engine up, tears it down and moves it to another sample rate. Init runs a
 * fixed list of start steps, each depending on lengths or tables that earlier ones left in the
 * members, then sets the start values, builds the default patch and sets the mixer levels. Fin
 * undoes all of it and also serves as the clean-up of a failed Init, so it has to work on a
 * half-started engine. ChgtFreqEch silences the voices, runs one idle block and then passes the
 * new rate to the modules. The parameter records are members reused from call to call, so a
 * command's fields are filled in just before it is sent.
 */
#include "engine/COrvan.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr float kInitRate = 44100.0f;  // modules start here; the real rate follows by command 2

// Answers null instead of throwing when memory runs out, which lets the start steps report failure
// by their return value. The samples start at zero, so a buffer read before its first write gives
// silence.
float* AllocateFloats(int n)
{
    float* p = new (std::nothrow) float[static_cast<size_t>(n)];
    if (p)
        std::memset(p, 0, static_cast<size_t>(n) * sizeof(float));
    return p;
}

// Takes the pointer by reference to null it, so Fin can run twice: deleting a null array does
// nothing.
template <typename T>
void FreeArray(T*& p)
{
    delete[] p;
    p = nullptr;
}

}  // namespace

COrvan::COrvan()
{
    // Key 0 and source 0 are possible values, so empty places in the held keys and the cord table
    // are marked -1; zeroed memory would not read as empty.
    for (auto& e : mNoteRing)
        e = NoteEvent{};
    for (auto& zone : mZones)
        for (auto& n : zone.heldNotes)
            n = -1;
    for (auto& input : mConnections)
        for (auto& row : input)
            for (auto& slot : row)
                slot = -1;
}

// The owner calls Fin first; calling it again here is harmless and frees what an
// owner that forgot would leave behind.
COrvan::~COrvan()
{
    Fin();
}

// A null record is refused before anything is released, so a running engine survives that call. A
// failure further on leaves the engine shut down, whatever it held before.
int COrvan::Init(const ParamOrvan* param)
{
    if (!param)
        return 1;
    Fin();  // a second Init starts from nothing instead of leaking the first one's storage
    // The plug-in initialises with the rate field still 0 and sends its rate by
    // command 2 right after; until then work at the modules' start rate.
    mSampleRate = (param->sampleRate > 0.0f) ? param->sampleRate : kInitRate;
    // The record's rate reaches just the engine's own figures here, 44.1 samples per ms at 44100.
    // The modules start at kInitRate whatever the record says and learn another rate through
    // ChgtFreqEch.
    mSamplesPerMs = mSampleRate * 0.001f;
    mOutputCount = param->count;
    mSemitone = kSemitoneRatio;

    // The modules and storage, in this order; the first that fails stops
    // Init, and Fin frees what the others took.
    using Start = bool (COrvan::*)();
    // Order matters: the oscillators need the tables, the later steps need the block and guard
    // lengths read from the first oscillator, and the LFO borrows that oscillator's sine table.
    static constexpr Start kStarts[] = {
        &COrvan::StartTables,     &COrvan::StartOscillators, &COrvan::StartFilters,       &COrvan::StartEnvelopes,
        &COrvan::StartAmplifiers, &COrvan::StartLfos,        &COrvan::StartMixer,         &COrvan::StartRingModulators,
        &COrvan::StartChorus,     &COrvan::StartDelay,       &COrvan::StartExpressionWah, &COrvan::StartMatrix,
        &COrvan::StartQueues,     &COrvan::StartSignals,
    };
    for (Start start : kStarts) {
        if (!(this->*start)()) {
            Fin();
            return 1;
        }
    }

    // Has to follow the start steps, because the grouping window is worked out from the block
    // length that StartOscillators sets.
    SetDefaults();
    // Fin lowers this flag to bar connections, so it goes up before the default patch makes its
    // own.
    mInitialised = 1;
    BuildDefaultPatch();
    for (int v = 0; v < kNbVoices; ++v) {
        // These sample pointers are cached for the life of the amplifiers' storage; Fin sets them
        // back to null when that storage goes.
        mAmpOut1[v] = mAmp1.GetAdrOutput(2, v)->data;
        mAmpOut2[v] = mAmp2.GetAdrOutput(2, v)->data;
    }
    SetMixerDefaults();
    return 0;
}

namespace {
// A run of values an engine starts with: count values from first on.
template <typename T>
struct Default {
    // Points at an array's first element or at a single member. With count 4, mTrackSlope is
    // filled whole; with count 1, &mTuning sets one value. The count is not checked against the
    // array, so it must not exceed its size.
    T* first;
    int count;
    T value;
};
template <typename T, std::size_t N>
void Apply(const Default<T> (&defaults)[N])
{
    for (const Default<T>& d : defaults)
        for (int i = 0; i < d.count; ++i)
            d.first[i] = d.value;
}
}  // namespace

// The state every Init starts from, before the default patch.
void COrvan::SetDefaults()
{
    // The two lists hold addresses inside this engine, so they are built anew on each call; a
    // static list would keep pointing at the first engine that ran it.
    const Default<float> kFloats[] = {
        {mPressure, kNbVoices, 0.0f},
        {mPressureSmoothed, kNbVoices, 0.0f},
        {mResonance[0], kNbVoices, 0.707f},  // high-pass I and II
        {mResonance[1], kNbVoices, 0.707f},
        {mCutoff[0], kNbVoices, 10.0f},
        {mCutoff[1], kNbVoices, 10.0f},
        {mResonance[2], kNbVoices, 0.707f},  // low-pass I and II
        {mResonance[3], kNbVoices, 0.707f},
        {mCutoff[2], kNbVoices, 1000.0f},
        {mCutoff[3], kNbVoices, 1000.0f},
        {mPulseWidth[0], kNbVoices, 0.2f},
        {mPulseWidth[1], kNbVoices, 0.2f},
        // Placeholders until the first pitch commands arrive.
        {mSemiA[0], kNbVoices, 0.4f},
        {mSemiA[1], kNbVoices, 0.4f},
        {mSemiC[0], kNbVoices, 0.4f},
        {mSemiC[1], kNbVoices, 0.4f},
        {mSemiB[0], kNbVoices, 1.0f},
        {mSemiB[1], kNbVoices, 1.0f},
        {mFactorB[0], kNbVoices, 1.0f},
        {mFactorB[1], kNbVoices, 1.0f},
        {mFactorA2, kNbVoices, 1.0f},
        {mDrift, kNbVoices, 1.0f},
        {mFilterDrift, kNbVoices, 1.0f},
        {mBalance, kNbVoices, 0.5f},
        {mVolume, kNbVoices, 0.5f},
        {mPan, kNbVoices, 0.5f},
        {mGain1, kNbVoices, 0.5f},
        {mGain2, kNbVoices, 0.5f},
        {mPanLeft, kNbVoices, 0.5f},
        {mPanRight, kNbVoices, 0.5f},
        {mGlidePosition, kNbVoices, 70.0f},
        {mGlideFreq, kNbVoices, 440.0f},
        {mPlayedFreq, kNbVoices, 440.0f},
        {mScoopOffset, kNbVoices, 0.0f},
        {mScoopCoef, kNbVoices, 0.1f},
        {mVoiceFreq, kNbVoices, 440.0f},
        {mVelocityValue, kNbVoices, 0.0f},
        {&mTuning, 1, 1.0f},
        {&mFixedPitchHz, 1, 261.62f},
        {mTrackSlope, 4, 0.0f},
        {&mBendTarget, 1, 0.0f},
        {&mBendCurrent, 1, 0.0f},
        {&mWheelTarget, 1, 0.0f},
        {&mWheelCurrent, 1, 0.0f},
        {&mExpressionTarget, 1, 0.0f},
        {&mExpressionCurrent, 1, 0.0f},
        {&mMaxPressure, 1, 0.0f},
        {&mGlideCoef, 1, 1.0f},
        {&mGlideRate, 1, 1.0f},
        {&mVelocityToPitch, 1, 0.0f},
        {&mMasterVolume, 1, 1.0f},
        {&mArpStepMs, 1, 500.0f},
    };
    const Default<int64_t> kIntegers[] = {
        {mFixedPitch[0], kNbVoices, 1},
        {mFixedPitch[1], kNbVoices, 1},
        {mPortamentoFlag, kNbVoices, 1},
        {mRingFlag, kNbVoices, 1},
        {mEffectsFlag, kNbVoices, 1},
        {mSyncMode, kNbVoices, 0},
        {&mSteppedGlide, 1, 0},
        {&mWheelToVibrato, 1, 0},
        {&mSustain, 1, 0},
        {&mPedalGlide, 1, 0},
        {&mSustainEnabled, 1, 0},
        {&mSustainMode, 1, 0},
        {&mWahSwitch, 1, 0},
        {&mWahMode, 1, 0},
        {&mArpOn, 1, 0},
        {&mArpHold, 1, 0},
        {&mArpOctaves, 1, 0},
        {&mArpRepeats, 1, 0},
        {&mArpMode, 1, 0},
        {&mArpModeInEffect, 1, 0},
        {&mVoicesPerPart, 1, 1},
        {mCopyRotation, kNbParts, 0},
    };
    Apply(kFloats);
    Apply(kIntegers);
    for (auto& flag : mNewNote)
        flag = 1;
    for (int v = 0; v < kNbVoices; ++v)
        ComputePitchProduct(v);
    // Fin leaves the cord table as it was. It is emptied here so that BuildDefaultPatch does not
    // add to the cords of an earlier run.
    for (auto& input : mConnections)
        for (auto& row : input)
            for (auto& slot : row)
                slot = -1;
    // Both flags describe the cord table, so they are reset along with it.
    mBankTwoReadsBankOne = false;
    mBankCordsChanged = false;
    ComputeRateValues();
    // Built from the same two numbers each time, so the random sequence restarts from one fixed
    // point at every Init.
    mRandom = LogisticGenerator(0.1, 0.9999999);
    EmptyNoteRing();
    for (int z = 0; z < kNbZones; ++z) {
        KeyZone& zone = mZones[z];
        zone = KeyZone{};
        // The fresh KeyZone above holds zeros here, and zero is a key number, so the list is
        // marked empty by hand.
        for (auto& n : zone.heldNotes)
            n = -1;
        // One block past the window, so the grouping time counts as already over: with a window of
        // 137 blocks the counter starts at 138. It relies on ComputeRateValues having run above.
        zone.blocksSinceReference = mGroupingWindow + 1;
        ClearArpeggiator(z);
        mArps[z].restart = 1;
        mArps[z].stepTimer = 0.0f;
    }
    // Single precision on purpose: three entries differ from the filter's
    // double-precision table, and the ring bus's sound is made with these.
    for (int i = 0; i < 50; ++i)
        mShaper[i] = std::tanh(i / 10.0f);
}

// Mixer: inputs 0, 2 and 4 start sums at level 1; 1 and 3 add at level 0; 5 adds at level 1.
void COrvan::SetMixerDefaults()
{
    static const float kMixLevel[6] = {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    static const int64_t kMixAdd[6] = {0, 1, 0, 1, 0, 1};
    for (int v = 0; v < kNbVoices; ++v)
        for (int c = 0; c < 6; ++c) {
            // An input with add flag 0 opens a sum and the next one with flag 1 joins it, which
            // makes the pairs 0+1, 2+3 and 4+5. In the first two pairs just the first input is
            // heard at the start; in the third, both are.
            mParamMixe.voice = v;
            mParamMixe.channel = c;
            mParamMixe.level = kMixLevel[c];
            mMixer.Parametrage(mParamMixe, CSuperMixe::kCmdLevel);
            mParamMixe.addFlag = kMixAdd[c];
            mMixer.Parametrage(mParamMixe, CSuperMixe::kCmdAddFlag);
        }
}

// Several modules are handed pointers into these tables rather than building their own, so the
// tables must outlive them: they are built first, and Fin frees them last.
bool COrvan::StartTables()
{
    return mTables.Build() == 0;
}

// Every module starts at the start rate; the oscillators set the block and
// guard lengths the others take.
bool COrvan::StartOscillators()
{
    mParamOsc = ParamOscillateur{};
    mParamOsc.voiceCount = kNbVoices;
    mParamOsc.sineSize = kSineTableSize;
    mParamOsc.sineTable = mTables.sine;
    mParamOsc.semitoneTable = mTables.semitone;
    mParamOsc.semitoneSize = kSemitoneTableSize;
    // If the first oscillator fails, the second is not started, yet Fin still calls its Fin. The
    // same holds for every later module, so a module's Fin has to accept an object that was not
    // started.
    if (mOsc1.Init(mParamOsc, kInitRate, 1) != 0 || mOsc2.Init(mParamOsc, kInitRate, 2) != 0)
        return false;
    // Both oscillators start from the same record, so the first one's lengths stand for the whole
    // engine.
    mBlockLength = mOsc1.GetNbrEchSynthese();
    mGuardLength = mOsc1.GetNbrEchGarde();
    mBufferLength = mBlockLength + mGuardLength;
    // Two blocks of room, so a freshly rendered block fits behind up to one block still waiting.
    mQueueCapacity = 2 * mBlockLength;
    return true;
}

bool COrvan::StartFilters()
{
    // The record is reset first, so nothing from an earlier run reaches the filters. All four then
    // start from identical settings.
    mParamFiltre = ParamFiltrage{};
    mParamFiltre.voiceCount = kNbVoices;
    mParamFiltre.blockLength = mBlockLength;
    mParamFiltre.guardLength = mGuardLength;
    mParamFiltre.tangentTable = mTables.tangent;
    mParamFiltre.tangentSize = kTangentTableSize;
    mParamFiltre.tangentStart = kTangentRangeStart;
    mParamFiltre.tangentEnd = kTangentRangeEnd;
    mParamFiltre.expTable = mTables.exponential;
    mParamFiltre.expSize = kExpTableSize;
    mParamFiltre.expStart = kExpRangeStart;
    mParamFiltre.expEnd = kExpRangeEnd;
    for (auto& f : mFilters)
        if (f.Init(mParamFiltre, CFiltrage::kInitMode, kInitRate) != 0)
            return false;
    return true;
}

bool COrvan::StartEnvelopes()
{
    mParamAdsr = ParamAdsr{};
    mParamAdsr.voiceCount = kNbVoices;
    mParamAdsr.blockLength = mBlockLength;
    mParamAdsr.guardLength = mGuardLength;
    for (int e = 0; e < 4; ++e) {
        mParamAdsr.envelopeType = (e % 2 == 0) ? 1 : 2;  // filter envelopes 1, amplifier envelopes 2
        if (mEnvelopes[e].Init(mParamAdsr, CAdsr::kInitMode, kInitRate) != 0)
            return false;
    }
    return true;
}

bool COrvan::StartAmplifiers()
{
    mParamVca = ParamVca{};
    mParamVca.voiceCount = kNbVoices;
    mParamVca.blockLength = mBlockLength;
    mParamVca.guardLength = mGuardLength;
    if (mAmp1.Init(mParamVca, CVca::kInitMode, kInitRate) != 0 ||
        mAmp2.Init(mParamVca, CVca::kInitMode, kInitRate) != 0)
        return false;
    return true;
}

bool COrvan::StartLfos()
{
    mParamLfo = ParamLfo{};
    mParamLfo.blockLength = mBlockLength;
    mParamLfo.guardLength = mGuardLength;
    // Taken from the first oscillator, not from mTables, so this step cannot move ahead of
    // StartOscillators.
    mParamLfo.sine = mOsc1.GetAdrSinus();
    mParamLfo.sineSize = mOsc1.GetTailleSinus();
    if (mLfo.Init(mParamLfo, CLfo::kInitMode, kInitRate) != 0)
        return false;

    mParamLfoPoly = ParamLfoPoly{};
    mParamLfoPoly.blockLength = mBlockLength;
    mParamLfoPoly.guardLength = mGuardLength;
    mParamLfoPoly.sine = mTables.sine;
    mParamLfoPoly.sineSize = kSineTableSize;
    if (mLfoPoly1.Init(mParamLfoPoly, CLfoPoly::kInitMode, kInitRate) != 0 ||
        mLfoPoly2.Init(mParamLfoPoly, CLfoPoly::kInitMode, kInitRate) != 0)
        return false;
    return true;
}

bool COrvan::StartMixer()
{
    mParamMixe = ParamSuperMixe{};
    mParamMixe.voiceCount = kNbVoices;
    mParamMixe.blockLength = mBlockLength;
    mParamMixe.guardLength = mGuardLength;
    if (mMixer.Init(mParamMixe, CSuperMixe::kInitMode, kInitRate) != 0)
        return false;
    return true;
}

bool COrvan::StartRingModulators()
{
    // The ring modulators and the chorus take their rate inside the record, while the other
    // modules get it as an argument.
    mParamRing = ParamRingMod{};
    mParamRing.sampleRate = kInitRate;
    mParamRing.blockLength = mBlockLength;
    mParamRing.sine = mTables.sine;
    mParamRing.sineSize = kSineTableSize;
    if (mRing1.Init(mParamRing) != 0 || mRing2.Init(mParamRing) != 0)
        return false;
    mRingBusOn = 0;
    return true;
}

bool COrvan::StartChorus()
{
    mParamChorus = ParamChorus{};
    mParamChorus.sampleRate = kInitRate;
    mParamChorus.unused = mBlockLength;
    mParamChorus.sine = mTables.sine;
    mParamChorus.sineSize = kSineTableSize;
    if (mChorus.Init(mParamChorus) != 0)
        return false;
    mChorusOn = 0;
    return true;
}

bool COrvan::StartDelay()
{
    if (mDelay.Init(kInitRate) != 0)
        return false;
    // The delay's Init takes no record; this one is reset for the commands that come later.
    mParamDelai = ParamDelaiSte{};
    mDelayOn = 0;
    return true;
}

bool COrvan::StartExpressionWah()
{
    return mExpWha.Init(kInitRate) == 0;
}

bool COrvan::StartMatrix()
{
    mParamMatrice = ParamMatrice{};
    mParamMatrice.voiceCount = kNbVoices;
    mParamMatrice.blockLength = mBlockLength;
    mParamMatrice.guardLength = mGuardLength;
    // kInitMode makes the matrix use the block and guard lengths of this record. In another mode
    // it would fall back on its built-in lengths, which need not match the other modules.
    if (mMatrix.Init(mParamMatrice, CMatrice::kInitMode, kInitRate) != 0)
        return false;
    return true;
}

// Output queues and block scratch.
bool COrvan::StartQueues()
{
    // Without part outputs the queues from 2 on stay null, so code that walks the whole array has
    // to test each one, as ReStart does. If an allocation fails midway, Fin frees those already
    // taken.
    const int nbQueues = mPartOutputs ? kMaxOutputQueues : 2;
    for (int q = 0; q < nbQueues; ++q)
        if (!(mQueues[q] = AllocateFloats(mQueueCapacity)))
            return false;
    for (auto& s : mScratch)
        if (!(s = AllocateFloats(mBlockLength)))
            return false;
    mQueueFill = 0;
    return true;
}

// The voices start idle; their signals and gates share one allocation.
bool COrvan::StartSignals()
{
    for (int v = 0; v < kNbVoices; ++v) {
        mVoiceState[v] = kVoiceIdle;
        mPreviousState[v] = kVoiceIdle;
        // A released voice holds its note negated, so this reads as key 72 already let go.
        mVoiceNote[v] = -72;
    }

    return AllocateSignals() == 0;
}

// Takes two arrays, one of floats for the signals and one of integers for the gates. If just one
// of them can be had, the answer is 1 and Init's call to Fin frees the other.
int COrvan::AllocateSignals()
{
    // Signal s of voice v starts at buffer s * kNbVoices + v, so with 32 voices signal 1 of voice
    // 2 is buffer 34. The global signals follow the last voice signal.
    const int perVoice = kVoiceSignalCount * kNbVoices;
    mSignalStorage = AllocateFloats((perVoice + kGlobalSignalCount) * mBufferLength);
    mGateStorage = new (std::nothrow) int64_t[static_cast<size_t>(kNbVoices * mBufferLength)];
    if (!mSignalStorage || !mGateStorage)
        return 1;
    std::memset(mGateStorage, 0, sizeof(int64_t) * static_cast<size_t>(kNbVoices * mBufferLength));

    // The marks describe the contents of the buffers, so none may carry over from an earlier
    // allocation.
    mPressureAtRest = 0;
    float* p = mSignalStorage;
    for (int s = 0; s < kVoiceSignalCount; ++s)
        for (int v = 0; v < kNbVoices; ++v) {
            BufferAudio& b = mVoiceSignals[s][v];
            b = BufferAudio{};
            b.Attach(p, mGuardLength, mBlockLength, 1);
            p += mBufferLength;
        }
    for (int v = 0; v < kNbVoices; ++v) {
        BufferAudio& gate = mVoiceSignals[kSigGate][v];
        gate.kind = kBufferTrigger;
        // Gates are integers and live in their own array, one stretch of mBufferLength per voice:
        // voice 3 starts at 3 * mBufferLength. The record keeps the float buffer attached above as
        // well.
        gate.gate = mGateStorage + static_cast<size_t>(v) * mBufferLength;
        mVoiceSignals[kSigBend][v].auxFlag = 1;
    }
    // The pointer carries on from where the voice loop stopped. The loops and the size asked for
    // above must therefore change together, or the last buffers would run past the end.
    for (auto& b : mGlobalSignals) {
        b = BufferAudio{};
        b.Attach(p, mGuardLength, mBlockLength, 1);
        b.auxFlag = 1;
        p += mBufferLength;
    }
    return 0;
}

void COrvan::FreeSignals()
{
    FreeArray(mSignalStorage);
    FreeArray(mGateStorage);
    // The records are members and outlive the storage, so they are blanked to keep no pointer into
    // freed memory.
    for (auto& kind : mVoiceSignals)
        for (auto& b : kind)
            b = BufferAudio{};
    for (auto& b : mGlobalSignals)
        b = BufferAudio{};
}

// Runs at the start of Init, after a failed start step and from the destructor, so each step has
// to bear being repeated. Cords, zones and start values are left alone; SetDefaults renews them at
// the next Init.
void COrvan::Fin()
{
    // No connection, command or render may reach freed buffers afterwards.
    mInitialised = 0;

    mOsc1.Fin();
    mOsc2.Fin();
    for (auto& f : mFilters)
        f.Fin();
    for (auto& e : mEnvelopes)
        e.Fin();
    mMixer.Fin();
    mAmp1.Fin();
    mAmp2.Fin();
    mLfoPoly1.Fin();
    mLfoPoly2.Fin();
    mLfo.Fin();
    mMatrix.Fin();
    mChorus.Fin();
    mDelay.Fin();
    mExpWha.Fin();
    mRing1.Fin();
    mRing2.Fin();

    // The null left in the first queue is also what allows SetPartOutputs to change the variant
    // again.
    for (auto& q : mQueues)
        FreeArray(q);
    for (auto& s : mScratch)
        FreeArray(s);
    for (int v = 0; v < kNbVoices; ++v)
        mAmpOut1[v] = mAmpOut2[v] = nullptr;
    FreeSignals();
    mTables.Free();
    mQueueFill = 0;
}

// Cuts the sound at once but keeps the patch, the zones and their held keys, and the notes still
// in the ring.
void COrvan::ReStart()
{
    for (int v = 0; v < kNbVoices; ++v) {
        mVoiceState[v] = kVoiceIdle;
        // Each reset command acts on the voice named in the shared record, so the voice is set
        // before the four envelopes are told.
        mParamAdsr.voice = v;
        for (auto& e : mEnvelopes)
            e.Parametrage(mParamAdsr, CAdsr::kCmdReset);
    }
    mDelay.ReInitDelai();
    // The fill stays: the samples still waiting become silence.
    for (auto* q : mQueues)
        if (q)
            std::memset(q, 0, sizeof(float) * static_cast<size_t>(mQueueCapacity));
}

// ReStart alone would leave the zones believing their keys are still down. Note -1 is the
// all-notes-off event, sent first through the ordinary note command.
void COrvan::PanicReStart()
{
    ParamOrvan allOff;
    allOff.code = 112;
    allOff.note = -1;
    Parametrage(&allOff, kCmdNote);
    ReStart();
}

void COrvan::ComputeRateValues()
{
    const double m = mSamplesPerMs;
    mCoefSlow = OnePoleCoef(0.8, m);
    mCoefFast = OnePoleCoef(0.02, m);
    mCoef3 = OnePoleCoef(3.0, m);
    mCoef10 = OnePoleCoef(10.0, m);
    // 200 ms counted in blocks and cut to a whole number: at 44100 Hz with blocks of 64 samples,
    // 44.1 * 200 / 64 = 137.8 gives 137. The test avoids dividing by zero before the oscillators
    // have set a block length.
    mGroupingWindow = (mBlockLength > 0) ? static_cast<int64_t>(mSamplesPerMs * 200.0f / mBlockLength) : 0;
    mBlockMs = (mSamplesPerMs > 0.0f) ? mBlockLength / mSamplesPerMs : 0.0f;
}

// Passes the rate to the modules but does not store it in mSampleRate or mSamplesPerMs. The block
// duration at the end is worked out from mSamplesPerMs, so that has to hold the new rate before
// the call.
void COrvan::ChgtFreqEch(float sampleRate)
{
    // Written as a negated test so that NaN is turned away too; a plain <= 0 would let it through.
    if (!(sampleRate > 0.0f))  // every module divides by it
        return;
    // Silence every voice in every module.
    for (int v = 0; v < kNbVoices; ++v) {
        // The engine's own states and those inside the modules are separate copies, so both are
        // set to idle; otherwise the block below would still render sounding voices.
        mVoiceState[v] = kVoiceIdle;
        mPreviousState[v] = kVoiceIdle;
        mParamAdsr.voice = v;
        for (auto& e : mEnvelopes)
            e.Parametrage(mParamAdsr, CAdsr::kCmdReset);
        mParamVca.voice = v;
        mParamVca.voiceState = kVoiceIdle;
        mAmp1.Parametrage(mParamVca, CVca::kCmdVoiceState);
        mAmp2.Parametrage(mParamVca, CVca::kCmdVoiceState);
        mParamFiltre.voice = v;
        mParamFiltre.voiceState = kVoiceIdle;
        for (auto& f : mFilters)
            f.Parametrage(mParamFiltre, CFiltrage::kCmdVoiceState);
        mParamOsc.voice = v;
        mParamOsc.voiceState = kVoiceIdle;
        mOsc1.Parametrage(mParamOsc, COscillateur::kCmdVoice);
        mOsc2.Parametrage(mParamOsc, COscillateur::kCmdVoice);
        mParamMixe.voice = v;
        mParamMixe.voiceState = kVoiceIdle;
        mMixer.Parametrage(mParamMixe, CSuperMixe::kCmdVoiceState);
        mParamMatrice.voice = v;
        mParamMatrice.voiceState = kVoiceIdle;
        mMatrix.Parametrage(mParamMatrice, CMatrice::kCmdVoiceState);
    }

    // One idle block through every module clears what the old rate left behind.
    if (mInitialised) {
        for (auto& e : mEnvelopes)
            e.GestionAdsr();
        mOsc1.Synthese();
        mOsc2.Synthese();
        for (auto& f : mFilters)
            f.Filtrage();
        // The bus high-pass has no ChgtFreq call below; it takes the new rate here, as the length
        // of one sample in seconds.
        mBusHighPass.Initialize(1.0f / sampleRate);
        mMixer.GestionSuperMixe();
        mMatrix.Gestion();
        mLfoPoly1.GestionLfo();
        mLfoPoly2.GestionLfo();
        mLfo.GestionLfo();
        mAmp1.GestionVca(mNewNote);
        mAmp2.GestionVca(mNewNote);
    }

    // Init starts the modules at kInitRate again, so a rate given here lasts until the next Init
    // and has to be sent anew after it.
    for (auto& f : mFilters)
        f.ChgtFreq(sampleRate);
    mOsc1.ChgtFreq(sampleRate);
    mOsc2.ChgtFreq(sampleRate);
    for (auto& e : mEnvelopes)
        e.ChgtFreq(sampleRate);
    mAmp1.ChgtFreq(sampleRate);
    mAmp2.ChgtFreq(sampleRate);
    mMixer.ChgtFreq(sampleRate);
    mMatrix.ChgtFreq(sampleRate);
    mRing1.ChgtFreq(sampleRate);
    mRing2.ChgtFreq(sampleRate);
    mDelay.ChgtFreq(sampleRate);
    mChorus.ChgtFreq(sampleRate);
    mExpWha.ChgtFreq(sampleRate);
    mLfoPoly1.ChgtFreq(sampleRate);
    mLfoPoly2.ChgtFreq(sampleRate);
    mLfo.ChgtFreq(sampleRate);

    // At 44.1 samples per ms, a block of 64 samples lasts 64 / 44.1 = 1.45 ms. With no rate set
    // yet the duration is 0 rather than a division by zero.
    mBlockMs = (mSamplesPerMs > 0.0f) ? mBlockLength / mSamplesPerMs : 0.0f;
}
