/*
 * Runs a bank of oscillator voices that renders one block per call of Synthese. Init builds the
 * tables and per-voice ring buffers, while Parametrage and the modulation setters store targets
 * and source pointers in each voice for later use. Synthese then visits the voices marked in a bit
 * mask, steps their noise together, generates each waveform ahead of a shared read position and
 * writes it to the output records. Readers take and release those records by reference count, and
 * without any taker the bank does no synthesis. Until Init has succeeded mVoices is null, which
 * turns the public calls into no-ops or error answers.
 */
#include "engine/COscillateur.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/EngineTables.h"
#include "engine/InstructionSets.h"
#include "engine/OscVoice.h"

using namespace osc;

// These values only make the object well defined; Init sets the working ones. The null mVoices
// matters most, since the other methods test it to tell whether the bank exists.
COscillateur::COscillateur()
    : mSampleRate(44100.0f), mSamplesPerMs(44.1f), mOversampledRate(0.0), mInvOversampledRate(0.0),
      mInvSampleRate(1.0f / 44100.0f), mInstance(1), mVoiceCount(kNbVoices), mRateClass(1), mFactor(512),
      mTableLength(16384), mLookahead(8), mGuard(9), mLead(2 * kBlock), mRingMask(kRingMask), mReadPos(0),
      mTableA(nullptr), mTableB(nullptr), mSine(nullptr), mOwnSine(nullptr), mSineSize(0), mSemitone(nullptr),
      mOwnSemitone(nullptr), mSemitoneSize(0), mLevelCoef(0.0f), mWidthCoef(0.0f), mDroop(0.01f), mLogistic(0.1),
      mPitchDepth(0.0f), mPitchDepthScale(0.0f), mBendAmount(24.0f), mValue4(0), mValue6{0.0f, 0.0f}, mDcPole(0.0f),
      mVoices(nullptr), mScratch(nullptr)
{
}

// Derives everything that depends on the sample rate, so Init and ChgtFreq share it. It touches no
// voice: after a change the caller must reset the voices itself.
void COscillateur::SetRate(float sampleRate)
{
    mSampleRate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    mSamplesPerMs = mSampleRate * 0.001f;
    mInvSampleRate = 1.0f / mSampleRate;
    const OscRateClass rc = GetOscRateClass(mSampleRate);
    mRateClass = rc.rateClass;
    mFactor = rc.factor;
    // Clears the lowest bit so the length is even: 16385 would become 16384.
    mTableLength = rc.length & ~1;
    mLookahead = rc.lookahead;
    mTableA = GetOscStepTable(mRateClass, false);
    mTableB = GetOscStepTable(mRateClass, true);
    // The rate of the fine time grid on which edges are placed: a factor of 512 at 44100 Hz gives
    // 22,579,200 steps per second. It is computed in double, and its inverse is kept to spare
    // divisions.
    mOversampledRate = static_cast<double>(mFactor) * mSampleRate;
    mInvOversampledRate = 1.0 / mOversampledRate;
    mLevelCoef = OnePoleCoef(50.0, mSamplesPerMs);
    mWidthCoef = OnePoleCoef(0.4, mSamplesPerMs);
    // The pole is chosen so that its decay over one second is 10^-64 at any rate. At 44100 Hz it
    // is about 0.99666; a fixed pole would shift the corner with the rate.
    mDcPole = static_cast<float>(std::pow(10.0, -64.0 / mSampleRate));
    // The top frequency and the noise filter's corner are set for 44.1 kHz;
    // at lower rates they stay the same fraction of the rate, below Nyquist.
    mMaxFrequency = mSampleRate < kReferenceRate ? kMaxFrequency * (mSampleRate / kReferenceRate) : kMaxFrequency;
    // Two blocks ahead, plus the step length when a block is shorter than it.
    const int taps = rc.taps;
    // The furthest a healthy voice may be ahead of the read position. Synthese treats a larger
    // distance as a voice left behind, so this must cover all that the generation writes in
    // advance.
    mLead = 2 * kBlock + (kBlock < taps ? taps : 0);
}

// Must follow SetRate, whose mInvSampleRate and mSampleRate it reads. At 22050 Hz the corner is
// halved to 4500 Hz.
void COscillateur::SetupNoiseFilter()
{
    mNoiseBand.Initialize(mInvSampleRate);
    mNoiseBand.SetFreq(mSampleRate < kReferenceRate ? kNoiseCorner * (mSampleRate / kReferenceRate) : kNoiseCorner);
    mNoiseBand.SetQ(0.5f);
    mNoiseBand.SetType(EQBand::kLowPass);
}

int COscillateur::Init(const ParamOscillateur& param, float sampleRate, int instance)
{
    // Releases what an earlier Init allocated, so calling Init again does not leak. It also resets
    // the use count: output records handed out before are gone and must be taken again.
    Fin();
    mInstance = instance;
    SetRate(sampleRate);
    SetupNoiseFilter();
    mVoiceCount = ClampVoiceCount(param.voiceCount);
    // Needs the lookahead SetRate has just chosen: 8 gives a guard of 9. The output records below
    // are attached with this value, so it has to be settled before them.
    mGuard = mLookahead + 1;

    if (mTableA == nullptr || mTableB == nullptr)
        return 1;

    // A table from the caller is borrowed, not copied: it must outlive the bank or the next Fin.
    // Only mOwnSine and mOwnSemitone are ever released.
    if (param.sineTable != nullptr && param.sineSize > 0) {
        mSine = param.sineTable;
        mSineSize = static_cast<int>(param.sineSize);
    } else {
        mOwnSine = Allocate<float>(kSineTableSize + 1);
        if (mOwnSine == nullptr) {
            Fin();
            return 1;
        }
        FillPureSineTable(mOwnSine);
        mSine = mOwnSine;
        mSineSize = kSineTableSize;
    }
    // A semitone table shorter than kSemitoneTableSize is refused and replaced by an own one, so
    // lookups can count on at least that many entries. Entry 120 holds ratio 1 and entry 132 holds
    // 2.
    if (param.semitoneTable != nullptr && param.semitoneSize >= kSemitoneTableSize) {
        mSemitone = param.semitoneTable;
        mSemitoneSize = static_cast<int>(param.semitoneSize);
    } else {
        mOwnSemitone = Allocate<float>(kSemitoneTableSize);
        if (mOwnSemitone == nullptr) {
            Fin();
            return 1;
        }
        FillSemitoneTable(mOwnSemitone);
        mSemitone = mOwnSemitone;
        mSemitoneSize = kSemitoneTableSize;
    }

    // The nothrow form answers null on failure, which lets this join the buffer check below and
    // leave through Fin with code 1 instead of an exception.
    mVoices = new (std::nothrow) Voice[kNbVoices];
    mNoisyVoices = 0;
    mScratch = Allocate<float>(kBlock * kNbVoices);
    if (mVoices == nullptr || mScratch == nullptr) {
        Fin();
        return 1;
    }
    // Sized for the largest guard rather than the current one, so the buffer length does not
    // depend on the rate class.
    const int outLength = kMaxGuard + kBlock;
    for (int v = 0; v < kNbVoices; ++v) {
        Voice& voice = mVoices[v];
        voice.mainBuf = Allocate<float>(outLength);
        voice.sineBuf = Allocate<float>(outLength);
        voice.syncBuf = Allocate<int64_t>(outLength);
        voice.saw = Allocate<float>(kRingSize);
        voice.pulse = Allocate<float>(kRingSize);
        voice.dcPulse = Allocate<float>(kRingSize);
        voice.tri = Allocate<float>(kRingSize);
        voice.sine = Allocate<float>(kRingSize);
        voice.edgeDist = Allocate<int64_t>(kRingSize);
        voice.histPeriod = Allocate<float>(kRingSize);
        voice.histWidth = Allocate<float>(kRingSize);
        voice.histHigh = Allocate<int64_t>(kRingSize);
        if (!voice.mainBuf || !voice.sineBuf || !voice.syncBuf || !voice.saw || !voice.pulse || !voice.dcPulse ||
            !voice.tri || !voice.sine || !voice.edgeDist || !voice.histPeriod || !voice.histWidth || !voice.histHigh) {
            // Fin walks all voices, including those this loop has not reached, so a new Voice must
            // start with pointers that Release accepts.
            Fin();
            return 1;
        }
        std::memset(voice.mainBuf, 0, sizeof(float) * outLength);
        std::memset(voice.sineBuf, 0, sizeof(float) * outLength);
        Fill64(voice.syncBuf, outLength, kNoEdge);
        voice.outMain.Attach(voice.mainBuf, mGuard, kBlock);
        voice.outSine.Attach(voice.sineBuf, mGuard, kBlock);
        voice.outSync.guard = mGuard;
        voice.outSync.block = kBlock;
        // The gate points past the guard, so readers may index it from -mGuard up to kBlock - 1.
        // The kind set next is what SetAdrBufferModulation demands of a sync source.
        voice.outSync.gate = voice.syncBuf + mGuard;
        voice.outSync.kind = kBufferWide;
        voice.outSync.extra[0] = 10.0f;
        voice.outSync.extra[1] = 0.1f;
    }
    mRingMask = kRingMask;
    mReadPos = 0;
    for (int v = 0; v < kNbVoices; ++v) {
        ReInitVoie(v);
        // ReInitVoie leaves the state alone, so it is set here.
        mVoices[v].state = kVoiceIdle;
    }
    mDroop = 0.01f * static_cast<float>(mInstance);
    mLogistic = 0.1 * mInstance;
    mAwake = 0;
    mUse.Reset();
    return 0;
}

// Called by Init, by its failure paths and by the destructor, so it has to cope with a bank that
// is empty or half built.
void COscillateur::Fin()
{
    if (mVoices != nullptr) {
        for (int v = 0; v < kNbVoices; ++v) {
            Voice& voice = mVoices[v];
            // The buffers go before the voice array, which holds the only pointers to them.
            Release(voice.mainBuf);
            Release(voice.sineBuf);
            Release(voice.syncBuf);
            Release(voice.saw);
            Release(voice.pulse);
            Release(voice.dcPulse);
            Release(voice.tri);
            Release(voice.sine);
            Release(voice.edgeDist);
            Release(voice.histPeriod);
            Release(voice.histWidth);
            Release(voice.histHigh);
        }
        delete[] mVoices;
        mVoices = nullptr;
    }
    Release(mScratch);
    Release(mOwnSine);
    Release(mOwnSemitone);
    // These may point to the caller's tables, so they are forgotten here and not freed.
    mSine = nullptr;
    mSineSize = 0;
    mSemitone = nullptr;
    mSemitoneSize = 0;
    mUse.Reset();
}

// Changes the rate without reallocating. Voices keep their state, note, levels and connections; a
// sounding one restarts at the next Synthese because ReInitVoie sets restartRequested.
void COscillateur::ChgtFreq(float sampleRate)
{
    SetRate(sampleRate);
    SetupNoiseFilter();
    mReadPos = 0;
    // Ring contents and write positions belong to the old rate and read
    // position: every voice starts again from a clean state.
    if (mVoices != nullptr)
        for (int v = 0; v < kNbVoices; ++v)
            ReInitVoie(v);
}

// Stores values for the next Synthese and renders nothing. Which fields of param count depends on
// the command; an unknown command is ignored, and so is any call before Init.
int COscillateur::Parametrage(const ParamOscillateur& param, int command)
{
    if (mVoices == nullptr)
        return 0;
    Voice& voice = mVoices[ClampVoice(param.voice)];
    switch (command) {
    case kCmdVoice:
        voice.state = param.voiceState;
        // A stop changes only the state. The mAwake bit stays set so that Synthese still visits
        // the voice once more, resets it and then clears the bit.
        if (param.voiceState == kVoiceSounding) {
            mAwake |= 1u << ClampVoice(param.voice);
            voice.noteFreq = param.frequency;
            voice.baseWidth = param.width;
            voice.syncMode = param.syncMode;
        }
        break;
    case kCmdValue4:
        mValue4 = param.value4;
        break;
    case kCmdValue6:
        mValue6[0] = param.value6[0];
        mValue6[1] = param.value6[1];
        break;
    case kCmdWidthDepth:
        voice.widthDepth = param.widthDepth;
        break;
    case kCmdPitchDepth:
        mPitchDepth = param.pitchDepth;
        mPitchDepthScale = param.pitchDepthScale;
        break;
    case kCmdLevels: {
        const float tri = static_cast<float>(param.triangleLevel);
        // Only a change to a nonzero triangle level asks for a restart: 0 to 5 does, 5 to 5 or 5
        // to 0 does not, so a fading triangle is not cut off.
        if (tri != voice.triTarget && tri != 0.0f)
            voice.restartRequested = true;
        voice.triTarget = tri;
        voice.sawTarget = static_cast<float>(param.sawLevel);
        voice.pulseTarget = static_cast<float>(param.pulseLevel);
        // A voice that is not sounding takes its levels at once; otherwise its next note would
        // glide in from the levels of the last one.
        if (voice.state != kVoiceSounding) {
            voice.triLevel = voice.triTarget;
            voice.sawLevel = voice.sawTarget;
            voice.pulseLevel = voice.pulseTarget;
        }
        break;
    }
    case kCmdVoiceCount:
        mVoiceCount = ClampVoiceCount(param.voiceCount);
        break;
    case kCmdNoise:
        voice.noiseLevel = param.noiseLevel;
        voice.noiseOn = param.noiseLevel != 0.0f;
        // The mask mirrors noiseOn of each voice so that AnyNoise need not walk the bank. Both
        // must change together.
        if (voice.noiseOn)
            mNoisyVoices |= 1u << ClampVoice(param.voice);
        else
            mNoisyVoices &= ~(1u << ClampVoice(param.voice));
        break;
    case kCmdBend:
        mBendAmount = param.bendAmount;
        break;
    default:
        break;
    }
    return 0;
}

// Each successful call counts one reader on the voice and one on the bank, and needs one
// LibereAdrOutput of the same kind. The record belongs to the bank and is valid until Fin.
BufferAudio* COscillateur::GetAdrOutput(int kind, int voice)
{
    if (mVoices == nullptr || voice < 0 || voice >= kNbVoices)
        return nullptr;
    Voice& state = mVoices[voice];
    BufferAudio* out = nullptr;
    switch (kind) {
    case kOutMain:
        ++state.refMain;
        out = &state.outMain;
        break;
    case kOutSine:
        ++state.refSine;
        state.sineGain = 0.0f;
        out = &state.outSine;
        break;
    case kOutSync:
        ++state.refSync;
        out = &state.outSync;
        break;
    default:
        // Leaves before the bank's count is taken, so an unknown kind does not keep the bank
        // running.
        return nullptr;
    }
    mUse.Take();
    return out;
}

void COscillateur::LibereAdrOutput(int kind, int voice)
{
    if (mVoices == nullptr || voice < 0 || voice >= kNbVoices)
        return;
    Voice& state = mVoices[voice];
    int* ref = nullptr;
    switch (kind) {
    case kOutMain:
        ref = &state.refMain;
        break;
    case kOutSine:
        ref = &state.refSine;
        break;
    case kOutSync:
        ref = &state.refSync;
        break;
    default:
        return;
    }
    // A release too many stops here, before mUse.Release, so it cannot use up another reader's
    // hold on the bank.
    if (*ref <= 0)
        return;
    // When the last reader leaves, the buffer is blanked, so the next one to take it does not meet
    // an old block.
    if (--*ref == 0) {
        if (kind == kOutMain)
            state.outMain.Clear();
        else if (kind == kOutSine)
            state.outSine.Clear();
        else
            Fill64(state.syncBuf, mGuard + kBlock, kNoEdge);
    }
    if (mUse.Release()) {
        for (int v = 0; v < kNbVoices; ++v)
            ReInitVoie(v);
    }
}

// Keeps the pointer, not the samples, so the buffer must stay alive until it is disconnected.
// Single-source kinds replace the previous source and ignore sourceId; summed kinds file it under
// sourceId for later removal.
int COscillateur::SetAdrBufferModulation(int kind, BufferAudio* buffer, int voice, long sourceId)
{
    if (mVoices == nullptr || voice < 0 || voice >= kNbVoices)
        return 1;
    Voice& state = mVoices[voice];
    ModulationSlots* slots = nullptr;
    switch (kind) {
    case kInSync:
        // A buffer that is not a wide record with a gate is stored as no sync at all, and the
        // answer is still 0.
        state.inSync = (buffer != nullptr && buffer->kind == kBufferWide && buffer->gate != nullptr) ? buffer : nullptr;
        return 0;
    case kModPitchLfo:
        state.inPitchLfo = buffer;
        return 0;
    case kModBend:
        state.inBend = buffer;
        return 0;
    case kModPitchDepth:
        state.inPitchDepth = buffer;
        return 0;
    case kModWidth:
        state.inWidth = buffer;
        return 0;
    case kModPitch:
        slots = &state.pitchMod;
        break;
    case kModWidthSum:
        slots = &state.widthMod;
        break;
    case kModNoise:
        slots = &state.noiseMod;
        break;
    default:
        return 1;
    }
    return slots->Add(buffer, sourceId) ? 0 : 1;
}

// For single-source kinds this drops whatever is connected, whichever sourceId is given; only the
// summed kinds look for the matching source.
void COscillateur::LibereAdrInput(int kind, int voice, long sourceId)
{
    if (mVoices == nullptr || voice < 0 || voice >= kNbVoices)
        return;
    Voice& state = mVoices[voice];
    ModulationSlots* slots = nullptr;
    switch (kind) {
    case kInSync:
        state.inSync = nullptr;
        return;
    case kModPitchLfo:
        state.inPitchLfo = nullptr;
        return;
    case kModBend:
        state.inBend = nullptr;
        return;
    case kModPitchDepth:
        state.inPitchDepth = nullptr;
        return;
    case kModWidth:
        state.inWidth = nullptr;
        return;
    case kModPitch:
        slots = &state.pitchMod;
        break;
    case kModWidthSum:
        slots = &state.widthMod;
        break;
    case kModNoise:
        slots = &state.noiseMod;
        break;
    default:
        return;
    }
    slots->Remove(sourceId);
}

// Out-of-range voices are clamped here and in the read-outs below, whereas the output and input
// calls refuse them.
float COscillateur::GetCurrentFrequency(int voice) const
{
    return mVoices ? mVoices[ClampVoice(voice)].freq : 0.0f;
}

float COscillateur::GetCurrentWidth(int voice) const
{
    return mVoices ? mVoices[ClampVoice(voice)].width : 0.0f;
}

float COscillateur::GetSineGain(int voice) const
{
    return mVoices ? mVoices[ClampVoice(voice)].sineGain : 0.0f;
}

int64_t COscillateur::GetVoiceState(int voice) const
{
    return mVoices ? mVoices[ClampVoice(voice)].state : kVoiceIdle;
}

// Iterates the logistic map with factor 3.996, a cheap chaotic sequence: 0.1 gives 0.35964, then
// about 0.9203. State is shared by the bank, so the order of calls decides who gets which value.
double COscillateur::NextLogistic()
{
    mLogistic = 4.0 * 0.999 * mLogistic * (1.0 - mLogistic);
    // 0 maps to itself and 1 maps to 0, so either would freeze the sequence for good; both are
    // nudged inside the range.
    if (mLogistic == 0.0)
        mLogistic = 1e-6;
    else if (mLogistic == 1.0)
        mLogistic = 0.999999;
    return mLogistic;
}

// Wipes a voice's signal history but keeps its state, levels, note, reference counts and
// connections. The write position is not set here: Synthese places it when it sees
// restartRequested.
void COscillateur::ReInitVoie(int v)
{
    Voice& voice = mVoices[v];
    voice.integrator = 0.0;
    voice.norm = 1.0;
    voice.normWidth = voice.normPeriod = 0.0f;
    voice.dcState = 0.0;
    voice.countdown = 0;
    voice.outMain.Clear();
    voice.outSine.Clear();
    // Edge buffers are emptied with kNoEdge and not with zeros, unlike the audio rings.
    Fill64(voice.syncBuf, mGuard + kBlock, kNoEdge);
    Fill64(voice.edgeDist, kRingSize, kNoEdge);
    std::memset(voice.saw, 0, sizeof(float) * kRingSize);
    std::memset(voice.pulse, 0, sizeof(float) * kRingSize);
    std::memset(voice.dcPulse, 0, sizeof(float) * kRingSize);
    std::memset(voice.tri, 0, sizeof(float) * kRingSize);
    std::memset(voice.sine, 0, sizeof(float) * kRingSize);
    for (int i = 0; i < kRingSize; ++i) {
        voice.histPeriod[i] = 1.0f;
        voice.histWidth[i] = 0.5f;
        voice.histHigh[i] = 0;
    }
    voice.freq = 1.0f;
    voice.period = 1.0f;
    voice.appliedWidth = 0.0f;
    voice.pending = Pending::kNone;
    voice.pendCount = 0;
    voice.widthChanged = voice.freqChanged = false;
    // Clearing this makes the reset of a stopped voice happen once, since Synthese tests it before
    // calling here.
    voice.restarted = false;
    voice.gliding = false;
    voice.sinePhase = 0.0;
    voice.restartRequested = true;
    voice.sawWasOn = false;
    voice.sineWasRef = false;
    voice.silentBlocks = 0;
}

// Renders one block for all voices and moves the read position on by kBlock. It works in two
// passes over the same voices, noise chains first and then waveforms with output.
void COscillateur::Synthese()
{
    if (mVoices == nullptr)
        return;
    // With no output taken nothing is rendered and the read position stands still. When ClearDue
    // answers true, the outputs are blanked and each voice is told to restart, as its rings no
    // longer fit what follows.
    if (!mUse.on) {
        if (mUse.ClearDue()) {
            for (int v = 0; v < kNbVoices; ++v) {
                Voice& voice = mVoices[v];
                voice.restartRequested = true;
                voice.outMain.Clear();
                voice.outSine.Clear();
                Fill64(voice.syncBuf, mGuard + kBlock, kNoEdge);
            }
        }
        return;
    }
    // Only voices sounding or still to be reset have work; the others are left
    // out of both passes.
    const uint32_t visit = mVoiceCount >= 32 ? mAwake : mAwake & ((1u << mVoiceCount) - 1);
    // A sounding note whose outputs nobody holds is not rendered, so its write position stays put
    // while the read position moves on.
    auto sounds = [](const Voice& voice) {
        return voice.state == kVoiceSounding && (voice.refMain > 0 || voice.refSine > 0 || voice.refSync > 0);
    };
    // The noise chains step first, all side by side: no other step reads or
    // writes them, and the shared band filter still takes the voices in order.
    float* noiseRows = mScratch;
    double chains[kNbVoices];
    int noisy[kNbVoices];
    int lanes = 0;
    // Clearing the lowest set bit each turn visits voices in rising order. Rows are packed by
    // lane, not by voice: with voices 2 and 5 noisy, they get rows 0 and 1.
    for (uint32_t m = visit; m != 0; m &= m - 1) {
        const int v = __builtin_ctz(m);
        if (sounds(mVoices[v]) && mVoices[v].noiseOn) {
            chains[lanes] = mVoices[v].noise;
            noisy[lanes++] = v;
        }
    }
    if (lanes > 0) {
        StepNoiseChains(ActiveInstructionSet(), chains, lanes, noiseRows);
        for (int k = 0; k < lanes; ++k)
            mVoices[noisy[k]].noise = chains[k];
    }
    // Must count exactly as the first pass did, so neither noiseOn nor the outcome of sounds may
    // change between the passes; otherwise a voice would get another one's row.
    int lane = 0;
    const bool slices = !mDeferNoise && lanes > 0;
    for (uint32_t m = visit; m != 0; m &= m - 1) {
        const int v = __builtin_ctz(m);
        Voice& voice = mVoices[v];
        if (sounds(voice)) {
            // A voice whose outputs were all let go while it sounded has fallen
            // behind the read position: it starts again like a new note.
            const int ahead = (static_cast<int>(voice.pos & kRingMask) - mReadPos) & kRingMask;
            if (ahead > mLead)
                voice.restartRequested = true;
            if (voice.restartRequested) {
                // Start writing at the read position, over clean rings.
                voice.pos = mReadPos;
                voice.fresh = voice.pos;
                voice.pending = Pending::kNone;
                std::memset(voice.saw, 0, sizeof(float) * kRingSize);
                std::memset(voice.pulse, 0, sizeof(float) * kRingSize);
                std::memset(voice.dcPulse, 0, sizeof(float) * kRingSize);
            }
            voice.sineRef = voice.refSine > 0;
            // A waveform counts as on while either its level or its target is nonzero, so it is
            // still generated during a fade to zero.
            voice.pulseOn = voice.pulseLevel != 0.0f || voice.pulseTarget != 0.0f;
            voice.sawOn = voice.sawLevel != 0.0f || voice.sawTarget != 0.0f;
            voice.triOn = voice.triLevel != 0.0f || voice.triTarget != 0.0f;
            // The band's chain waits on each sample: its work, a voice behind,
            // goes in two parts among the voices' larger work, which runs in
            // the waits. Nothing in the bank reads a main output within the block.
            if (slices)
                FilterNoise(kNoiseSlice);
            GenerationOscillateurs(v);
            if (slices)
                FilterNoise(kBlock - kNoiseSlice);
            // Runs after the generation, which fills the rings it outputs. The lane advances only
            // for a noisy voice.
            SortieEch(v, voice.noiseOn ? noiseRows + kBlock * lane++ : nullptr);
        } else if (voice.state != kVoiceSounding && voice.restarted) {
            ReInitVoie(v);
        }
        // Cleared only after the reset above has had its chance. A sounding voice without readers
        // keeps its bit, so it resumes once an output is taken again.
        if (voice.state != kVoiceSounding)
            mAwake &= ~(1u << v);
    }
    if (slices) {
        // The slices run a voice behind, so work is left over here. The count covers the largest
        // possible backlog, and the list is then emptied for the next block.
        FilterNoise(kNbVoices * kBlock);
        mNoiseWorkCount = mNoiseWorkDone = 0;
    }
    // Moves only after all voices are done, since they share this position within the block.
    mReadPos = (mReadPos + kBlock) & kRingMask;
}
