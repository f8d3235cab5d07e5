/*
 * Builds a running engine for tests and opens its internals to them through static functions, so
 * the probe itself holds no state. A test normally gets an engine from Started, drives it, then
 * passes it back to the accessors to see the result. Accessors taking a const engine only read;
 * those taking a mutable one hand out live references or pointers, so a write through them changes
 * the engine directly. Indices go straight to the subscript without a range check, so the caller
 * must keep them within the engine's arrays. Reaching non-public members depends on COrvan
 * granting this struct friendship.
 */
#pragma once
#include <memory>

#include "engine/COrvan.h"

// The engine's private state, as the tests read it. COrvan is large (the
// connection table alone is 170 kB), so tests keep it on the heap.
struct OrvanProbe {
    // Returns null when Init reports anything but 0, and the half-started engine is destroyed on
    // the way out, so callers should assert the pointer before using it.
    static std::unique_ptr<COrvan> Started(bool partOutputs = false)
    {
        auto engine = std::make_unique<COrvan>();
        // Chosen before Init runs, so the setting is already in place when the engine starts up.
        engine->SetPartOutputs(partOutputs);
        ParamOrvan p;
        p.count = 2;
        if (engine->Init(&p) != 0)
            return nullptr;
        // The same parameter block is reused, so count is still 2 when the rate command is sent.
        p.sampleRate = 44100.0f;
        engine->Parametrage(&p, kCmdSampleRate);
        return engine;
    }

    // A reference to the live slot, not a copy: a later write to that slot shows through it. The
    // index is the raw slot number and is not wrapped.
    static const NoteEvent& RingEntry(const COrvan& e, int i) { return e.mNoteRing[i]; }
    // The two positions are loaded separately, so they form a consistent pair only while nothing
    // else moves the ring.
    static int RingWrite(const COrvan& e) { return e.mRingWrite.load(); }
    static int RingRead(const COrvan& e) { return e.mRingRead.load(); }

    static float Volume(const COrvan& e, int v) { return e.mVolume[v]; }
    static float Balance(const COrvan& e, int v) { return e.mBalance[v]; }
    static float Pan(const COrvan& e, int v) { return e.mPan[v]; }
    // Two-index accessors take the channel or filter first and the voice last.
    static float PulseWidth(const COrvan& e, int ch, int v) { return e.mPulseWidth[ch][v]; }
    static float PitchProduct(const COrvan& e, int ch, int v) { return e.mPitchProduct[ch][v]; }
    static float Drift(const COrvan& e, int v) { return e.mDrift[v]; }
    static float FilterDrift(const COrvan& e, int v) { return e.mFilterDrift[v]; }
    static float Cutoff(const COrvan& e, int f, int v) { return e.mCutoff[f][v]; }
    static float Resonance(const COrvan& e, int f, int v) { return e.mResonance[f][v]; }
    static int64_t PortamentoFlag(const COrvan& e, int v) { return e.mPortamentoFlag[v]; }
    static int64_t RingFlag(const COrvan& e, int v) { return e.mRingFlag[v]; }
    static int64_t EffectsFlag(const COrvan& e, int v) { return e.mEffectsFlag[v]; }
    static int64_t SyncMode(const COrvan& e, int v) { return e.mSyncMode[v]; }
    static int64_t FixedPitch(const COrvan& e, int ch, int v) { return e.mFixedPitch[ch][v]; }
    static float Pressure(const COrvan& e, int v) { return e.mPressure[v]; }
    static float ArpStepMs(const COrvan& e) { return e.mArpStepMs; }
    static int64_t ArpOn(const COrvan& e) { return e.mArpOn; }
    static float GlideCoef(const COrvan& e) { return e.mGlideCoef; }
    static float GlideRate(const COrvan& e) { return e.mGlideRate; }
    static float MasterVolume(const COrvan& e) { return e.mMasterVolume; }
    static int64_t ChorusOn(const COrvan& e) { return e.mChorusOn; }
    static int64_t DelayOn(const COrvan& e) { return e.mDelayOn; }
    static int64_t RingBusOn(const COrvan& e) { return e.mRingBusOn; }
    static int64_t GroupingWindow(const COrvan& e) { return e.mGroupingWindow; }
    static float BlockMs(const COrvan& e) { return e.mBlockMs; }
    static float Coef3(const COrvan& e) { return e.mCoef3; }
    // Samples rendered but not yet pulled. The render tests use it to place a note: with 20
    // queued, the next block starts 20 samples into the next pull.
    static int QueueFill(const COrvan& e) { return e.mQueueFill; }
    static const float* Queue(const COrvan& e, int q) { return e.mQueues[q]; }
    static float* MutableQueue(COrvan& e, int q) { return e.mQueues[q]; }
    // Changes only the count; the samples themselves have to be written through MutableQueue.
    static void SetQueueFill(COrvan& e, int n) { e.mQueueFill = n; }

    // Writing here bypasses the note commands, so a test that sets up a voice by hand must also
    // set whatever related state it relies on.
    static int64_t& VoiceNote(COrvan& e, int v) { return e.mVoiceNote[v]; }
    static int64_t& VoiceState(COrvan& e, int v) { return e.mVoiceState[v]; }
    static int64_t* Gate(COrvan& e, int v) { return e.mVoiceSignals[kSigGate][v].gate; }
    static const BufferAudio& VoiceSignal(const COrvan& e, int s, int v) { return e.mVoiceSignals[s][v]; }
    static KeyZone& Zone(COrvan& e, int z) { return e.mZones[z]; }
    static Arpeggiator& Arp(COrvan& e, int z) { return e.mArps[z]; }

    static CFiltrage& Filter(COrvan& e, int f) { return e.mFilters[f]; }
    static CAdsr& Envelope(COrvan& e, int i) { return e.mEnvelopes[i]; }
    // Only 0 selects the first object; any other index gives the second. VoiceLfo and Ring choose
    // the same way.
    static COscillateur& Osc(COrvan& e, int i) { return i == 0 ? e.mOsc1 : e.mOsc2; }
    static bool BankTwoReadsBankOne(COrvan& e) { return e.BankTwoReadsBankOne(); }
    static CDelai& Delay(COrvan& e) { return e.mDelay; }
    static CChorus& Chorus(COrvan& e) { return e.mChorus; }
    static CLfoPoly& VoiceLfo(COrvan& e, int i) { return i == 0 ? e.mLfoPoly1 : e.mLfoPoly2; }
    static CMatrice& Matrix(COrvan& e) { return e.mMatrix; }

    // Zones, voice allocation and arpeggiators.
    static void PrepareBlockNotes(COrvan& e) { e.PrepareBlockNotes(); }
    static float VoiceFreq(const COrvan& e, int v) { return e.mVoiceFreq[v]; }
    static float VelocityValue(const COrvan& e, int v) { return e.mVelocityValue[v]; }
    static float ScoopOffset(const COrvan& e, int v) { return e.mScoopOffset[v]; }
    static float GlidePosition(const COrvan& e, int v) { return e.mGlidePosition[v]; }
    static unsigned char& NewNote(COrvan& e, int v) { return e.mNewNote[v]; }
    static int64_t CopyRotation(const COrvan& e, int part) { return e.mCopyRotation[part]; }
    // Reads through a table pointer that AllPointersNull expects to be null in an engine without
    // storage, so call it only once the tables exist.
    static float NoteFrequency(const COrvan& e, int n) { return e.mTables.noteFrequency[n]; }
    static CRingMod& Ring(COrvan& e, int i) { return i == 0 ? e.mRing1 : e.mRing2; }

    // Block synthesis.
    static float GlideFreq(const COrvan& e, int v) { return e.mGlideFreq[v]; }
    static float PlayedFreq(const COrvan& e, int v) { return e.mPlayedFreq[v]; }
    static int64_t PreviousState(const COrvan& e, int v) { return e.mPreviousState[v]; }
    static float BendNow(const COrvan& e) { return e.mBendCurrent; }
    static float MaxPressure(const COrvan& e) { return e.mMaxPressure; }
    static const BufferAudio& GlobalSignal(const COrvan& e, int s) { return e.mGlobalSignals[s]; }

    // True when the engine holds none of the buffers and tables looked at here; the first pointer
    // found set ends the check with false.
    static bool AllPointersNull(const COrvan& e)
    {
        for (auto* q : e.mQueues)
            if (q)
                return false;
        for (auto* s : e.mScratch)
            if (s)
                return false;
        for (int v = 0; v < kNbVoices; ++v)
            if (e.mAmpOut1[v] || e.mAmpOut2[v])
                return false;
        // One entry stands for each signal table: voice 0's gate and the data of global signal 0.
        return !e.mSignalStorage && !e.mGateStorage && !e.mTables.semitone && !e.mTables.sine && !e.mTables.tangent &&
               !e.mTables.exponential && !e.mTables.velocity && !e.mTables.pitchRatio && !e.mTables.noteFrequency &&
               !e.mVoiceSignals[kSigGate][0].gate && !e.mGlobalSignals[0].data;
    }
};
