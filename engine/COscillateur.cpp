#include "engine/COscillateur.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include <immintrin.h>

#include "engine/EngineTables.h"
#include "engine/InstructionSets.h"
#include "engine/ModulationSlots.h"
#include "engine/OscLanes.h"

namespace {

constexpr int kRingMask = COscillateur::kRingSize - 1;
constexpr int kMaxRewind = 16;  // the longest rewind is 9 samples
constexpr int kSineBatch = 64;
constexpr int kMaxGuard = 9;  // D + 1 of the classes with the longest lookahead
constexpr double kTwo31 = 2147483648.0;
static_assert(kNbVoices <= 32, "a voice mask holds every voice");

template <typename T>
T* Allocate(int n)
{
    return new (std::nothrow) T[static_cast<size_t>(n)];
}

template <typename T>
void Release(T*& p)
{
    delete[] p;
    p = nullptr;
}

void Fill64(int64_t* p, int n, int64_t value)
{
    for (int i = 0; i < n; ++i)
        p[i] = value;
}

// The ring slots start .. start + n - 1, wrapped, as at most two runs of
// consecutive slots: f(first slot, offset in the block, count).
template <class F>
__attribute__((always_inline)) inline void ForRingRuns(int start, int n, F&& f)
{
    start &= kRingMask;
    const int first = n < COscillateur::kRingSize - start ? n : COscillateur::kRingSize - start;
    f(start, 0, first);
    if (first < n)
        f(0, first, n - first);
}

// NaN takes the lower bound: a width becomes an integer edge position.
float Clamp(float x, float lo, float hi)
{
    return !(x >= lo) ? lo : (x > hi ? hi : x);
}

// A voice's width gliding toward its chunk's target, one step a sample.
struct WidthGlide {
    float lo;
    float hi;
    float toward;
    float target;
    float coef;

    // Answers whether the width arrived; it then takes the target.
    bool Step(float& width) const
    {
        width = Clamp(width + (toward - width) * coef, lo, hi);
        if (std::fabs(width - target) < 0.001f) {
            width = target;
            return true;
        }
        return false;
    }
};

template <class V>
WidthGlide GlideOf(const V& s, float coef)
{
    WidthGlide g;
    g.lo = s.triOn ? 0.2f : 0.02f;
    g.hi = s.triOn ? 0.8f : 0.98f;
    g.toward = s.baseWidth + 0.48f * s.widthSum;
    g.target = Clamp(g.toward, g.lo, g.hi);
    g.coef = coef;
    return g;
}

// What a voice's edge machine waits on, D samples before it fires: its own
// edge (the phase crossed its threshold) or a sync from the master.
enum class Pending { kNone, kEdge, kSync };

}  // namespace

struct COscillateur::Voice {
    // Rings, indexed by the write position masked to the ring size.
    float* saw = nullptr;
    float* pulse = nullptr;
    float* dcPulse = nullptr;  // band-limited DC-free pulse, integrated by the triangle
    float* tri = nullptr;
    float* sine = nullptr;
    int64_t* edgeDist = nullptr;
    float* histPeriod = nullptr;
    float* histWidth = nullptr;
    int64_t* histHigh = nullptr;

    // Absolute write position (the ring slot is pos & mask); samples before
    // `fresh` have been written at least once, those before `stepped` have
    // had their triangle and sine steps too.
    int64_t pos = 0;
    int64_t fresh = 0;
    int64_t stepped = 0;
    int counter = 0;  // sample counter of the chunk being generated

    float noteFreq = 1.0f;
    float baseWidth = 0.1f;
    int64_t syncMode = 0;
    int64_t latchedSync = 0;
    int64_t state = kVoiceIdle;

    float freq = 1.0f;
    float period = 1.0f;
    float widthTarget = 0.1f;
    float width = 0.1f;
    float appliedWidth = 0.1f;
    bool gliding = false;

    // Edge machine.
    int64_t periodUnits = 1;  // the period in units of the oversampled rate
    double invPeriodUnits = 1.0;
    double inc = 0.0;
    double phase = 0.0;
    double lowThr = -0.5;
    int64_t highUnits = 0;  // the pulse's high part, of periodUnits
    double highThr = 0.5;
    int64_t distance = 0;
    int pulseState = 0;
    float naivePulse = -0.5f;
    float naiveDc = -0.5f;
    Pending pending = Pending::kNone;
    int pendCount = 0;
    double syncPhase = 0.0;
    int64_t syncDist = 0;
    bool restartRequested = true;
    bool restarted = false;
    bool widthChanged = false;
    bool freqChanged = false;

    // Waveform levels and switches.
    float triLevel = 0.0f, triTarget = 0.0f;
    float pulseLevel = 0.0f, pulseTarget = 0.0f;
    float sawLevel = 0.0f, sawTarget = 0.0f;
    bool triOn = false, pulseOn = false, sawOn = false;
    bool sawWasOn = false;
    int silentBlocks = 0;  // blocks since the last waveform went off

    // Triangle.
    double integrator = 0.0;
    double norm = 1.0;
    float normWidth = 0.0f;
    float normPeriod = 0.0f;
    double dcState = 0.0;
    int countdown = 0;

    // Sine.
    double sinePhase = 0.0;
    double sineInc = 0.0;
    float sineGain = 0.0f;
    bool sineRef = false;
    bool sineWasRef = false;
    // Phases of the samples stepped but not yet read from the table: the
    // interpolation runs over a batch, where samples do not wait on each other.
    // A batch holds consecutive positions from batchStart on.
    double batchPhase[kSineBatch];
    int64_t batchStart = 0;
    int batchCount = 0;

    // Noise.
    double noise = 0.1;
    float noiseLevel = 0.0f;
    bool noiseOn = false;

    float widthDepth = 0.0f;

    // Modulation read once per chunk.
    float pitchSum = 0.0f;
    float freqFactor = 1.0f;
    float chunkFreq = 1.0f;  // from the three above and the note
    float widthSum = 0.0f;
    float noiseSum = 0.0f;

    // Naive values written per slot and the state before each sample, so a
    // rewind can take the samples back exactly; indexed like the rings, so a
    // rewind's slots and their log entries are the same stretches.
    float logSaw[kRingSize] = {};
    float logPulse[kRingSize] = {};
    float logDc[kRingSize] = {};
    double logPhase[kRingSize] = {};

    // Outputs.
    float* mainBuf = nullptr;
    float* sineBuf = nullptr;
    int64_t* syncBuf = nullptr;
    BufferAudio outMain, outSine, outSync;
    int refMain = 0, refSine = 0, refSync = 0;

    // Inputs.
    BufferAudio* inPitchLfo = nullptr;
    BufferAudio* inBend = nullptr;
    BufferAudio* inPitchDepth = nullptr;
    BufferAudio* inWidth = nullptr;
    BufferAudio* inSync = nullptr;
    ModulationSlots pitchMod;
    ModulationSlots widthMod;
    ModulationSlots noiseMod;
};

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

void COscillateur::SetRate(float sampleRate)
{
    mSampleRate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    mSamplesPerMs = mSampleRate * 0.001f;
    mInvSampleRate = 1.0f / mSampleRate;
    const OscRateClass rc = GetOscRateClass(mSampleRate);
    mRateClass = rc.rateClass;
    mFactor = rc.factor;
    mTableLength = rc.length & ~1;
    mLookahead = rc.lookahead;
    mTableA = GetOscStepTable(mRateClass, false);
    mTableB = GetOscStepTable(mRateClass, true);
    mOversampledRate = static_cast<double>(mFactor) * mSampleRate;
    mInvOversampledRate = 1.0 / mOversampledRate;
    mLevelCoef = OnePoleCoef(50.0, mSamplesPerMs);
    mWidthCoef = OnePoleCoef(0.4, mSamplesPerMs);
    mDcPole = static_cast<float>(std::pow(10.0, -64.0 / mSampleRate));
    // The top frequency and the noise filter's corner are set for 44.1 kHz;
    // at lower rates they stay the same fraction of the rate, below Nyquist.
    mMaxFrequency = mSampleRate < kReferenceRate ? kMaxFrequency * (mSampleRate / kReferenceRate) : kMaxFrequency;
    // Two blocks ahead, plus the step length when a block is shorter than it.
    const int taps = rc.taps;
    mLead = 2 * kBlock + (kBlock < taps ? taps : 0);
}

void COscillateur::SetupNoiseFilter()
{
    mNoiseBand.Initialize(mInvSampleRate);
    mNoiseBand.SetFreq(mSampleRate < kReferenceRate ? kNoiseCorner * (mSampleRate / kReferenceRate) : kNoiseCorner);
    mNoiseBand.SetQ(0.5f);
    mNoiseBand.SetType(EQBand::kLowPass);
}

int COscillateur::Init(const ParamOscillateur& param, float sampleRate, int instance)
{
    Fin();
    mInstance = instance;
    SetRate(sampleRate);
    SetupNoiseFilter();
    mVoiceCount = ClampVoiceCount(param.voiceCount);
    mGuard = mLookahead + 1;

    if (mTableA == nullptr || mTableB == nullptr)
        return 1;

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

    mVoices = new (std::nothrow) Voice[kNbVoices];
    mNoisyVoices = 0;
    mScratch = Allocate<float>(kBlock * kNbVoices);
    if (mVoices == nullptr || mScratch == nullptr) {
        Fin();
        return 1;
    }
    const int outLength = kMaxGuard + kBlock;
    for (int v = 0; v < kNbVoices; ++v) {
        Voice& s = mVoices[v];
        s.mainBuf = Allocate<float>(outLength);
        s.sineBuf = Allocate<float>(outLength);
        s.syncBuf = Allocate<int64_t>(outLength);
        s.saw = Allocate<float>(kRingSize);
        s.pulse = Allocate<float>(kRingSize);
        s.dcPulse = Allocate<float>(kRingSize);
        s.tri = Allocate<float>(kRingSize);
        s.sine = Allocate<float>(kRingSize);
        s.edgeDist = Allocate<int64_t>(kRingSize);
        s.histPeriod = Allocate<float>(kRingSize);
        s.histWidth = Allocate<float>(kRingSize);
        s.histHigh = Allocate<int64_t>(kRingSize);
        if (!s.mainBuf || !s.sineBuf || !s.syncBuf || !s.saw || !s.pulse || !s.dcPulse || !s.tri || !s.sine ||
            !s.edgeDist || !s.histPeriod || !s.histWidth || !s.histHigh) {
            Fin();
            return 1;
        }
        std::memset(s.mainBuf, 0, sizeof(float) * outLength);
        std::memset(s.sineBuf, 0, sizeof(float) * outLength);
        Fill64(s.syncBuf, outLength, kNoEdge);
        s.outMain.Attach(s.mainBuf, mGuard, kBlock);
        s.outSine.Attach(s.sineBuf, mGuard, kBlock);
        s.outSync.guard = mGuard;
        s.outSync.block = kBlock;
        s.outSync.gate = s.syncBuf + mGuard;
        s.outSync.kind = kBufferWide;
        s.outSync.extra[0] = 10.0f;
        s.outSync.extra[1] = 0.1f;
    }
    mRingMask = kRingMask;
    mReadPos = 0;
    for (int v = 0; v < kNbVoices; ++v) {
        ReInitVoie(v);
        mVoices[v].state = kVoiceIdle;
    }
    mDroop = 0.01f * static_cast<float>(mInstance);
    mLogistic = 0.1 * mInstance;
    mAwake = 0;
    mUse.Reset();
    return 0;
}

void COscillateur::Fin()
{
    if (mVoices != nullptr) {
        for (int v = 0; v < kNbVoices; ++v) {
            Voice& s = mVoices[v];
            Release(s.mainBuf);
            Release(s.sineBuf);
            Release(s.syncBuf);
            Release(s.saw);
            Release(s.pulse);
            Release(s.dcPulse);
            Release(s.tri);
            Release(s.sine);
            Release(s.edgeDist);
            Release(s.histPeriod);
            Release(s.histWidth);
            Release(s.histHigh);
        }
        delete[] mVoices;
        mVoices = nullptr;
    }
    Release(mScratch);
    Release(mOwnSine);
    Release(mOwnSemitone);
    mSine = nullptr;
    mSineSize = 0;
    mSemitone = nullptr;
    mSemitoneSize = 0;
    mUse.Reset();
}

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

int COscillateur::Parametrage(const ParamOscillateur& param, int command)
{
    if (mVoices == nullptr)
        return 0;
    Voice& s = mVoices[ClampVoice(param.voice)];
    switch (command) {
    case kCmdVoice:
        s.state = param.voiceState;
        if (param.voiceState == kVoiceSounding) {
            mAwake |= 1u << ClampVoice(param.voice);
            s.noteFreq = param.frequency;
            s.baseWidth = param.width;
            s.syncMode = param.syncMode;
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
        s.widthDepth = param.widthDepth;
        break;
    case kCmdPitchDepth:
        mPitchDepth = param.pitchDepth;
        mPitchDepthScale = param.pitchDepthScale;
        break;
    case kCmdLevels: {
        const float tri = static_cast<float>(param.triangleLevel);
        if (tri != s.triTarget && tri != 0.0f)
            s.restartRequested = true;
        s.triTarget = tri;
        s.sawTarget = static_cast<float>(param.sawLevel);
        s.pulseTarget = static_cast<float>(param.pulseLevel);
        if (s.state != kVoiceSounding) {
            s.triLevel = s.triTarget;
            s.sawLevel = s.sawTarget;
            s.pulseLevel = s.pulseTarget;
        }
        break;
    }
    case kCmdVoiceCount:
        mVoiceCount = ClampVoiceCount(param.voiceCount);
        break;
    case kCmdNoise:
        s.noiseLevel = param.noiseLevel;
        s.noiseOn = param.noiseLevel != 0.0f;
        if (s.noiseOn)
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

BufferAudio* COscillateur::GetAdrOutput(int kind, int voice)
{
    if (mVoices == nullptr || voice < 0 || voice >= kNbVoices)
        return nullptr;
    Voice& s = mVoices[voice];
    BufferAudio* out = nullptr;
    switch (kind) {
    case kOutMain:
        ++s.refMain;
        out = &s.outMain;
        break;
    case kOutSine:
        ++s.refSine;
        s.sineGain = 0.0f;
        out = &s.outSine;
        break;
    case kOutSync:
        ++s.refSync;
        out = &s.outSync;
        break;
    default:
        return nullptr;
    }
    mUse.Take();
    return out;
}

void COscillateur::LibereAdrOutput(int kind, int voice)
{
    if (mVoices == nullptr || voice < 0 || voice >= kNbVoices)
        return;
    Voice& s = mVoices[voice];
    int* ref = nullptr;
    switch (kind) {
    case kOutMain:
        ref = &s.refMain;
        break;
    case kOutSine:
        ref = &s.refSine;
        break;
    case kOutSync:
        ref = &s.refSync;
        break;
    default:
        return;
    }
    if (*ref <= 0)
        return;
    if (--*ref == 0) {
        if (kind == kOutMain)
            s.outMain.Clear();
        else if (kind == kOutSine)
            s.outSine.Clear();
        else
            Fill64(s.syncBuf, mGuard + kBlock, kNoEdge);
    }
    if (mUse.Release()) {
        for (int v = 0; v < kNbVoices; ++v)
            ReInitVoie(v);
    }
}

int COscillateur::SetAdrBufferModulation(int kind, BufferAudio* buffer, int voice, long sourceId)
{
    if (mVoices == nullptr || voice < 0 || voice >= kNbVoices)
        return 1;
    Voice& s = mVoices[voice];
    ModulationSlots* slots = nullptr;
    switch (kind) {
    case kInSync:
        s.inSync = (buffer != nullptr && buffer->kind == kBufferWide && buffer->gate != nullptr) ? buffer : nullptr;
        return 0;
    case kModPitchLfo:
        s.inPitchLfo = buffer;
        return 0;
    case kModBend:
        s.inBend = buffer;
        return 0;
    case kModPitchDepth:
        s.inPitchDepth = buffer;
        return 0;
    case kModWidth:
        s.inWidth = buffer;
        return 0;
    case kModPitch:
        slots = &s.pitchMod;
        break;
    case kModWidthSum:
        slots = &s.widthMod;
        break;
    case kModNoise:
        slots = &s.noiseMod;
        break;
    default:
        return 1;
    }
    return slots->Add(buffer, sourceId) ? 0 : 1;
}

void COscillateur::LibereAdrInput(int kind, int voice, long sourceId)
{
    if (mVoices == nullptr || voice < 0 || voice >= kNbVoices)
        return;
    Voice& s = mVoices[voice];
    ModulationSlots* slots = nullptr;
    switch (kind) {
    case kInSync:
        s.inSync = nullptr;
        return;
    case kModPitchLfo:
        s.inPitchLfo = nullptr;
        return;
    case kModBend:
        s.inBend = nullptr;
        return;
    case kModPitchDepth:
        s.inPitchDepth = nullptr;
        return;
    case kModWidth:
        s.inWidth = nullptr;
        return;
    case kModPitch:
        slots = &s.pitchMod;
        break;
    case kModWidthSum:
        slots = &s.widthMod;
        break;
    case kModNoise:
        slots = &s.noiseMod;
        break;
    default:
        return;
    }
    slots->Remove(sourceId);
}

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

double COscillateur::NextLogistic()
{
    mLogistic = 4.0 * 0.999 * mLogistic * (1.0 - mLogistic);
    if (mLogistic == 0.0)
        mLogistic = 1e-6;
    else if (mLogistic == 1.0)
        mLogistic = 0.999999;
    return mLogistic;
}

void COscillateur::ReInitVoie(int v)
{
    Voice& s = mVoices[v];
    s.integrator = 0.0;
    s.norm = 1.0;
    s.normWidth = s.normPeriod = 0.0f;
    s.dcState = 0.0;
    s.countdown = 0;
    s.outMain.Clear();
    s.outSine.Clear();
    Fill64(s.syncBuf, mGuard + kBlock, kNoEdge);
    Fill64(s.edgeDist, kRingSize, kNoEdge);
    std::memset(s.saw, 0, sizeof(float) * kRingSize);
    std::memset(s.pulse, 0, sizeof(float) * kRingSize);
    std::memset(s.dcPulse, 0, sizeof(float) * kRingSize);
    std::memset(s.tri, 0, sizeof(float) * kRingSize);
    std::memset(s.sine, 0, sizeof(float) * kRingSize);
    for (int i = 0; i < kRingSize; ++i) {
        s.histPeriod[i] = 1.0f;
        s.histWidth[i] = 0.5f;
        s.histHigh[i] = 0;
    }
    s.freq = 1.0f;
    s.period = 1.0f;
    s.appliedWidth = 0.0f;
    s.pending = Pending::kNone;
    s.pendCount = 0;
    s.widthChanged = s.freqChanged = false;
    s.restarted = false;
    s.gliding = false;
    s.sinePhase = 0.0;
    s.restartRequested = true;
    s.sawWasOn = false;
    s.sineWasRef = false;
    s.silentBlocks = 0;
}

__attribute__((always_inline)) inline void COscillateur::ApplyFrequency(Voice& s)
{
    // The sine steps so far at the increment they were written with.
    if (s.stepped < s.fresh && (s.triOn || s.sineRef))
        StepFresh(s);
    s.period = 1.0f / s.freq;
    s.periodUnits = static_cast<int64_t>(mOversampledRate * s.period + 0.5);
    if (s.periodUnits < 1)
        s.periodUnits = 1;
    s.invPeriodUnits = 1.0 / static_cast<double>(s.periodUnits);
    s.inc = mFactor * s.invPeriodUnits;
    s.lowThr = 0.5 * s.inc - 0.5;
    s.highUnits = static_cast<int64_t>(static_cast<double>(s.periodUnits) * s.appliedWidth + 0.5);
    s.highThr = 0.5 - static_cast<double>(s.highUnits) * s.invPeriodUnits + 0.5 * s.inc;
    s.sineInc = static_cast<double>(mSineSize) * s.freq / mSampleRate;
    s.freqChanged = false;
}

void COscillateur::ApplyWidth(Voice& s)
{
    s.appliedWidth = s.width;
    if (s.pulseState == 1)
        s.naiveDc = 0.5f * (1.0f - s.appliedWidth);
    s.widthChanged = false;
    ApplyFrequency(s);
}

void COscillateur::Restart(Voice& s)
{
    StepFresh(s);  // before the countdown and the sine phase start again
    s.restartRequested = false;
    s.restarted = true;
    s.countdown = 4 * mLookahead;
    s.phase = -0.5 * NextLogistic();
    if (s.highThr <= s.phase) {
        s.pulseState = 1;
        s.naivePulse = 0.5f;
        s.naiveDc = 0.5f * (1.0f - s.appliedWidth);
    } else {
        s.pulseState = 0;
        s.naivePulse = -0.5f;
        s.naiveDc = -0.5f * s.appliedWidth;
    }
    s.sinePhase = 0.0;
    s.pending = Pending::kNone;
    s.distance = static_cast<int64_t>((0.5 - s.phase) * static_cast<double>(s.periodUnits) + 0.5);
    s.fresh = s.pos;
    s.stepped = s.pos;
}

__attribute__((always_inline)) inline void COscillateur::GestionNote(int v)
{
    Voice& s = mVoices[v];
    const WidthGlide glide = GlideOf(s, mWidthCoef);
    s.widthTarget = glide.toward;
    const bool arrived = glide.Step(s.width);
    if (s.restartRequested || arrived) {
        s.width = glide.target;
        s.gliding = false;
    }

    const float f = s.chunkFreq;
    if (f != s.freq) {
        s.freq = f;
        s.freqChanged = true;
    }
    if (s.pending == Pending::kNone) {
        s.latchedSync = s.syncMode;
        if (s.width != s.appliedWidth)
            s.widthChanged = true;
        if (s.freqChanged)
            ApplyFrequency(s);
        if (s.restartRequested) {
            ApplyWidth(s);
            Restart(s);
        }
    }
}

void COscillateur::WriteEdge(Voice& s, int64_t distance, int64_t base, float sawJump, float pulseJump, float dcJump)
{
    const bool pulseRing = s.pulseOn || s.triOn;
    if (s.sawOn) {
        if (s.triOn)
            WriteEdgeOf<true, true, true>(s, distance, base, sawJump, pulseJump, dcJump);
        else if (pulseRing)
            WriteEdgeOf<true, true, false>(s, distance, base, sawJump, pulseJump, dcJump);
        else
            WriteEdgeOf<true, false, false>(s, distance, base, sawJump, pulseJump, dcJump);
    } else {
        if (s.triOn)
            WriteEdgeOf<false, true, true>(s, distance, base, sawJump, pulseJump, dcJump);
        else if (pulseRing)
            WriteEdgeOf<false, true, false>(s, distance, base, sawJump, pulseJump, dcJump);
        else
            WriteEdgeOf<false, false, false>(s, distance, base, sawJump, pulseJump, dcJump);
    }
}

namespace {

// The taps of one side of an edge: table values from a and b on, into count
// ring slots from slot on.
struct EdgeSide {
    const float* a = nullptr;
    const float* b = nullptr;
    int slot = 0;
    int count = 0;
};

// A register's worth of lanes from p on, or (kPart) only the first `left`.
template <class L, bool kPart>
__attribute__((always_inline)) inline typename L::F LoadLanes(const float* p, int left)
{
    return kPart ? L::LoadFirst(p, left) : L::LoadU(p);
}

template <class L, bool kPart>
__attribute__((always_inline)) inline void StoreLanes(float* p, typename L::F v, int left)
{
    if (kPart)
        L::StoreFirst(p, v, left);
    else
        L::StoreU(p, v);
}

template <class L, bool kPart>
__attribute__((always_inline)) inline void AddLanes(float* p, typename L::F v, int left)
{
    StoreLanes<L, kPart>(p, L::Add(LoadLanes<L, kPart>(p, left), v), left);
}

// An edge's taps into the rings: before the edge the rings take the table's
// step, after it the step less its height. The slots are distinct, so their
// order is free and the arithmetic runs a register of slots at a time, the
// last few under a mask.
template <bool kSaw, bool kPulseRing, bool kTri>
struct EdgeTaps {
    template <class L>
    __attribute__((always_inline)) static inline void Run(float* saw, float* pulse, float* dcPulse, EdgeSide before,
                                                          EdgeSide after, float sawJump, float pulseJump, float dcJump)
    {
        Side<L, false>(saw, pulse, dcPulse, before, sawJump, pulseJump, dcJump);
        Side<L, true>(saw, pulse, dcPulse, after, sawJump, pulseJump, dcJump);
    }

    template <class L, bool kAfter>
    __attribute__((always_inline)) static inline void Side(float* saw, float* pulse, float* dcPulse, const EdgeSide& e,
                                                           float sawJump, float pulseJump, float dcJump)
    {
        const int start = e.slot & kRingMask;
        const int first = e.count < COscillateur::kRingSize - start ? e.count : COscillateur::kRingSize - start;
        Stretch<L, kAfter>(saw, pulse, dcPulse, e, start, 0, first, sawJump, pulseJump, dcJump);
        if (first < e.count)
            Stretch<L, kAfter>(saw, pulse, dcPulse, e, 0, first, e.count - first, sawJump, pulseJump, dcJump);
    }

    template <class L, bool kAfter>
    __attribute__((always_inline)) static inline void Stretch(float* saw, float* pulse, float* dcPulse,
                                                              const EdgeSide& e, int slot, int offset, int count,
                                                              float sawJump, float pulseJump, float dcJump)
    {
        const float* const a = e.a + offset;
        const float* const b = e.b + offset;
        int i = 0;
        for (; i + L::kWidth <= count; i += L::kWidth)
            Taps<L, kAfter, false>(saw + slot + i, pulse + slot + i, dcPulse + slot + i, a + i, b + i, sawJump,
                                   pulseJump, dcJump, L::kWidth);
        if (i < count)
            Taps<L, kAfter, true>(saw + slot + i, pulse + slot + i, dcPulse + slot + i, a + i, b + i, sawJump,
                                  pulseJump, dcJump, count - i);
    }

    template <class L, bool kAfter, bool kPart>
    __attribute__((always_inline)) static inline void Taps(float* sr, float* pr, float* dr, const float* a,
                                                           const float* b, float sawJump, float pulseJump,
                                                           float dcJump, int left)
    {
        if (kSaw) {
            // After the edge (b - 1) * jump rounds in double first; before it
            // two floats multiply exactly in double, one rounding as the float product.
            const typename L::F bs = LoadLanes<L, kPart>(b, left);
            AddLanes<L, kPart>(sr, kAfter ? L::SubMulInDouble(bs, 1.0, sawJump) : L::Mul(bs, L::Set(sawJump)), left);
        }
        if (kPulseRing || kTri) {
            typename L::F as = LoadLanes<L, kPart>(a, left);
            if (kAfter)
                as = L::Sub(as, L::Set(1.0f));
            if (kPulseRing)
                AddLanes<L, kPart>(pr, L::Mul(as, L::Set(pulseJump)), left);
            if (kTri)
                AddLanes<L, kPart>(dr, L::Mul(as, L::Set(dcJump)), left);
        }
    }
};

}  // namespace

template <bool kSaw, bool kPulseRing, bool kTri>
void COscillateur::WriteEdgeOf(Voice& s, int64_t distance, int64_t base, float sawJump, float pulseJump, float dcJump)
{
    const int64_t length = mTableLength;
    const int64_t factor = mFactor;
    // The taps of one edge lie side by side in the by-phase tables.
    const int64_t rows = mTableA->rows;
    const int wp = static_cast<int>(s.pos & kRingMask);
    // The factor is a power of two and k >= 0 below: shifts in place of divisions.
    const int shift = __builtin_ctzll(static_cast<unsigned long long>(factor));
    const int64_t phaseMask = factor - 1;

    // Table units k = r + j * factor, from the one before the write position
    // back while k > 0.
    EdgeSide before;
    int64_t k = base - factor + distance;
    if (k > length - 1)
        k = length - 1;
    if (k > 0) {
        const int64_t r = k & phaseMask;
        const int64_t last = r == 0 ? 1 : 0;
        const int count = static_cast<int>((k >> shift) - last + 1);
        before.a = mTableA->byPhase + r * rows + last;
        before.b = mTableB->byPhase + r * rows + last;
        before.slot = wp - count;
        before.count = count;
    }
    // From the write position on while k < length.
    EdgeSide after;
    k = base + distance;
    if (k < 0)
        k = 0;
    if (k < length) {
        const int64_t r = k & phaseMask;
        const int64_t end = (length - r + factor - 1) >> shift;
        after.a = mTableA->byPhase + r * rows + (k >> shift);
        after.b = mTableB->byPhase + r * rows + (k >> shift);
        after.slot = wp;
        after.count = static_cast<int>(end - (k >> shift));
    }
    RunOnSet<EdgeTaps<kSaw, kPulseRing, kTri>>(mWideRuns, s.saw, s.pulse, s.dcPulse, before, after, sawJump,
                                               pulseJump, dcJump);
}

namespace {

// The naive values logged for the slots from .. from + n - 1, taken out of
// the rings with the edge's jumps; the slots are distinct, so the
// subtractions run a register of slots at a time, the last few under a mask.
template <bool kSaw, bool kPulseRing, bool kTri>
struct TakeBack {
    template <class L>
    __attribute__((always_inline)) static inline void Run(float* saw, float* pulse, float* dcPulse,
                                                          const float* logSaw, const float* logPulse,
                                                          const float* logDc, int from, int n, float sawJump,
                                                          float pulseJump, float dcJump)
    {
        const int start = from & kRingMask;
        const int first = n < COscillateur::kRingSize - start ? n : COscillateur::kRingSize - start;
        Stretch<L>(saw, pulse, dcPulse, logSaw, logPulse, logDc, start, first, sawJump, pulseJump, dcJump);
        if (first < n)
            Stretch<L>(saw, pulse, dcPulse, logSaw, logPulse, logDc, 0, n - first, sawJump, pulseJump, dcJump);
    }

    template <class L>
    __attribute__((always_inline)) static inline void Stretch(float* saw, float* pulse, float* dcPulse,
                                                              const float* logSaw, const float* logPulse,
                                                              const float* logDc, int slot, int count, float sawJump,
                                                              float pulseJump, float dcJump)
    {
        int i = slot;
        const int end = slot + count;
        for (; i + L::kWidth <= end; i += L::kWidth) {
            if (kSaw)
                Take<L, false>(saw + i, logSaw + i, sawJump, L::kWidth);
            if (kPulseRing)
                Take<L, false>(pulse + i, logPulse + i, pulseJump, L::kWidth);
            if (kTri)
                Take<L, false>(dcPulse + i, logDc + i, dcJump, L::kWidth);
        }
        if (i < end) {
            if (kSaw)
                Take<L, true>(saw + i, logSaw + i, sawJump, end - i);
            if (kPulseRing)
                Take<L, true>(pulse + i, logPulse + i, pulseJump, end - i);
            if (kTri)
                Take<L, true>(dcPulse + i, logDc + i, dcJump, end - i);
        }
    }

    template <class L, bool kPart>
    __attribute__((always_inline)) static inline void Take(float* ring, const float* log, float jump, int left)
    {
        const typename L::F taken = L::Add(LoadLanes<L, kPart>(log, left), L::Set(jump));
        StoreLanes<L, kPart>(ring, L::Sub(LoadLanes<L, kPart>(ring, left), taken), left);
    }
};

}  // namespace

template <bool kSaw, bool kPulseRing, bool kTri>
void COscillateur::RewindOf(Voice& s, float sawJump, float pulseJump, float dcJump)
{
    const int n = mLookahead + 1;
    const int from = static_cast<int>((s.pos - n) & kRingMask);
    RunOnSet<TakeBack<kSaw, kPulseRing, kTri>>(mWideRuns, s.saw, s.pulse, s.dcPulse, static_cast<const float*>(s.logSaw),
                                               static_cast<const float*>(s.logPulse), static_cast<const float*>(s.logDc),
                                               from, n, sawJump, pulseJump, dcJump);
    s.pos -= n;
    s.counter -= n;
    s.phase = s.logPhase[s.pos & kRingMask] + sawJump;
    s.distance -= static_cast<int64_t>(n + 1) * mFactor;
}

void COscillateur::Rewind(Voice& s, float sawJump, float pulseJump, float dcJump)
{
    // The D + 1 samples since the crossing were written with the values
    // before the edge; the table step already carries them across it, so the
    // naive part is taken out here and written again after the jump.
    const bool pulseRing = s.pulseOn || s.triOn;
    if (s.sawOn) {
        if (s.triOn)
            RewindOf<true, true, true>(s, sawJump, pulseJump, dcJump);
        else if (pulseRing)
            RewindOf<true, true, false>(s, sawJump, pulseJump, dcJump);
        else
            RewindOf<true, false, false>(s, sawJump, pulseJump, dcJump);
    } else {
        if (s.triOn)
            RewindOf<false, true, true>(s, sawJump, pulseJump, dcJump);
        else if (pulseRing)
            RewindOf<false, true, false>(s, sawJump, pulseJump, dcJump);
        else
            RewindOf<false, false, false>(s, sawJump, pulseJump, dcJump);
    }
}

__attribute__((always_inline)) inline void COscillateur::TriangleStep(Voice& s)
{
    const int p = static_cast<int>((s.pos - 2 * mLookahead) & kRingMask);
    if (s.countdown > 1) {
        s.tri[p] = 0.0f;
        s.dcState = 0.0;
        --s.countdown;
        return;
    }
    const float T = s.histPeriod[p];
    const float W = s.histWidth[p];
    if (s.countdown == 1) {
        s.countdown = 0;
        // The edge distance ring holds what a history of distances would.
        const double sd = static_cast<double>(s.edgeDist[p]);
        const double h = static_cast<double>(s.histHigh[p]);
        s.norm = 1.0 / (W * 0.5 * (1.0 - W) * mSampleRate * T);
        s.normWidth = W;
        s.normPeriod = T;
        if (sd > h)
            s.integrator = -0.5 * W * (sd - h) / mFactor + 0.5 / s.norm;
        else
            s.integrator = 0.5 * (1.0 - W) * sd / mFactor - 0.5 / s.norm;
    }
    if (T != s.normPeriod || W != s.normWidth) {
        // Keep the output continuous across a change of scale.
        const double next = 1.0 / (W * 0.5 * (1.0 - W) * mSampleRate * T);
        s.integrator *= s.norm / next;
        s.norm = next;
        s.normPeriod = T;
        s.normWidth = W;
    }
    s.integrator += s.dcPulse[p];
    const double y = s.integrator * s.norm;
    s.dcState = mDcPole * s.dcState + (1.0 - mDcPole) * y;
    s.tri[p] = static_cast<float>(y - s.dcState);
}

__attribute__((always_inline)) inline void COscillateur::SineBatchFrom(Voice& s, int64_t pos)
{
    // A restart steps again from an earlier position: the batch so far goes
    // to the ring first, so the later steps still write last.
    if (s.batchCount > 0 && s.batchStart + s.batchCount != pos)
        SineFlush(s);
    if (s.batchCount == 0)
        s.batchStart = pos;
}

namespace {

// How many of the n slots from the first on hold the scale given, as the
// triangle's float comparison sees it (a NaN equals nothing).
int SameScaleCount(const float* periods, const float* widths, int n, float period, float width)
{
    const __m128 p = _mm_set1_ps(period);
    const __m128 w = _mm_set1_ps(width);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const int differ = _mm_movemask_ps(
            _mm_or_ps(_mm_cmpneq_ps(_mm_loadu_ps(periods + i), p), _mm_cmpneq_ps(_mm_loadu_ps(widths + i), w)));
        if (differ != 0)
            return i + __builtin_ctz(static_cast<unsigned>(differ));
    }
    for (; i < n; ++i)
        if (periods[i] != period || widths[i] != width)
            return i;
    return n;
}

}  // namespace

__attribute__((always_inline)) inline void COscillateur::StepFresh(Voice& s)
{
    // A voice with neither has no steps; the next call starts from its fresh samples.
    if (s.stepped >= s.fresh || !(s.triOn || s.sineRef))
        return;
    const int64_t pos = s.pos;
    if (s.triOn) {
        if (s.sineRef)
            StepRun<true, true>(s, s.stepped, s.fresh);
        else
            StepRun<true, false>(s, s.stepped, s.fresh);
    } else if (s.sineRef) {
        StepRun<false, true>(s, s.stepped, s.fresh);
    }
    s.pos = pos;
    s.stepped = s.fresh;
}

void COscillateur::SineStep(Voice& s)
{
    const int size = mSineSize;
    s.sinePhase += s.sineInc;
    while (s.sinePhase > size - 1)
        s.sinePhase -= size;
    SineBatchFrom(s, s.pos);
    s.batchPhase[s.batchCount] = s.sinePhase;
    if (++s.batchCount == kSineBatch)
        SineFlush(s);
}

namespace {

// floor() for the sine phases without a library call: exact for every finite
// phase, and zeros keep their sign.
inline double FloorPhase(double phase)
{
    if (!(phase > -9.0e15 && phase < 9.0e15) || phase == 0.0)
        return std::floor(phase);
    double fl = static_cast<double>(static_cast<int64_t>(phase));
    if (fl > phase)
        fl -= 1.0;
    return fl;
}

}  // namespace

namespace {

// The sine a fraction t past y1, from the four table points around it: one
// expression for a sample or a register of them (taken by reference, so a
// register's type never crosses a call of the baseline's conventions).
template <typename T>
__attribute__((always_inline)) inline void Interpolate(T& out, const T& t, const T& y0, const T& y1, const T& y2,
                                                       const T& y3)
{
    out = y1 + 0.5f * t *
                   ((y2 - y0) + t * ((y0 - 2.0f * y1 + y2) + t * (9.0f * (y2 - y1) + 3.0f * (y0 - y3) +
                                                                  t * (15.0f * (y1 - y2) + 5.0f * (y3 - y0) +
                                                                       t * (6.0f * (y2 - y1) + 2.0f * (y0 - y3))))));
}

// The four table points around a phase and its fraction past the second, for
// any phase (the batch's registers take the usual ones).
inline void SinePoints(const float* table, int size, double phase, float& t, float& y0, float& y1, float& y2, float& y3)
{
    const double fl = FloorPhase(phase);
    t = static_cast<float>(phase - fl);
    int i = static_cast<int>(fl);
    if (i < 0)
        i += size;
    int i0, i1, i2, i3;
    if (i >= 0 && i < size && size > 2) {
        // The usual case, wrapped without the four divisions.
        i0 = i == 0 ? size - 1 : i - 1;
        i1 = i;
        i2 = i + 1 < size ? i + 1 : i + 1 - size;
        i3 = i + 2 < size ? i + 2 : i + 2 - size;
    } else {
        i0 = (i - 1 + size) % size;
        i1 = i % size;
        i2 = (i + 1) % size;
        i3 = (i + 2) % size;
    }
    y0 = table[i0];
    y1 = table[i1];
    y2 = table[i2];
    y3 = table[i3];
}

// A batch of sine samples into their ring slots, a register of phases at a
// time, each register read and interpolated in one go. A register whose
// phases all have their four points inside the table (all but about one in a
// thousand) is floored in the register and its points come in one load a
// lane; one holding another phase takes the single steps. The last phase
// fills the batch up to a whole register; the extra samples are never stored.
struct SineBatch {
    template <class L>
    __attribute__((always_inline)) static inline void Run(const float* table, int size, double* phases, int64_t start,
                                                          int count, float* ring)
    {
        using F = typename L::F;
        constexpr int kWidth = L::kWidth;
        static_assert(kSineBatch % kWidth == 0, "a sine batch fills whole registers");
        float out[kSineBatch];
        const int padded = (count + kWidth - 1) / kWidth * kWidth;
        for (int k = count; k < padded; ++k)
            phases[k] = phases[count - 1];
        const bool reads = size > 3;
        // 1 <= floor <= size - 3, as an unsigned bound on floor - 1.
        const uint32_t inside = static_cast<uint32_t>(size - 4);
        for (int n = 0; n < padded; n += kWidth) {
            // Truncation is the floor for the phases that take the loads; any
            // other (negative, too high, not a number) fails the bound.
            const typename L::I below = L::AddI(L::TruncateDoubles(phases + n), L::SetI(~0u));
            F t;
            F y[4];
            if (reads && L::AllAtMost(below, inside)) {
                t = L::FractionsOfPositive(phases + n);
                L::LoadFours(table, below, y);
            } else {
                alignas(32) float a[5][kWidth];
                for (int k = 0; k < kWidth; ++k)
                    SinePoints(table, size, phases[n + k], a[0][k], a[1][k], a[2][k], a[3][k], a[4][k]);
                t = L::Load(a[0]);
                for (int j = 0; j < 4; ++j)
                    y[j] = L::Load(a[j + 1]);
            }
            F v;
            Interpolate(v, t, y[0], y[1], y[2], y[3]);
            L::StoreU(out + n, v);
        }
        ForRingRuns(static_cast<int>(start & kRingMask), count, [&](int slot, int offset, int n) {
            std::memcpy(ring + slot, out + offset, sizeof(float) * static_cast<size_t>(n));
        });
    }
};

// The triangle's steady steps and the sine's of a voice over positions pos ..
// to - 1, in one loop so that their two chains overlap, with the state in
// locals (stores into the rings would otherwise reload every float of the
// voice). The samples go in stretches of consecutive slots, within one sine
// batch; those whose history holds the scale in use skip the per-sample check
// (both compare as floats), the history changing only now and then. A full
// batch goes to the ring. Compiled per set for the encoding too: AVX's
// three-operand forms spare the loop the copies the baseline's two-operand
// ones need.
template <bool kTri, bool kSine>
struct StepSteady {
template <class L, class Voice>
__attribute__((always_inline)) static inline void Run(Voice* voice, const float* table, int size, int lag, float rate,
                                                      float dcPole, int64_t pos, int64_t to)
{
    Voice& s = *voice;
    // The values the double arithmetic promotes, once: with every register
    // busy, recomputing them per stretch pushed the DC blocker's state through
    // the stack (a store and a reload on its chain).
    const double pole = dcPole;
    const double pass = 1.0 - pole;
    const float* const histPeriod = s.histPeriod;
    const float* const histWidth = s.histWidth;
    const float* const dcPulse = s.dcPulse;
    float* const tri = s.tri;
    double integrator = s.integrator;
    double norm = s.norm;
    double dcState = s.dcState;
    float normPeriod = s.normPeriod;
    float normWidth = s.normWidth;
    const double top = size - 1;
    const double span = size;
    const double inc = s.sineInc;
    double phase = s.sinePhase;
    int count = s.batchCount;
    auto stepStretch = [&](auto checked, int slot, int at, int n) {
        const float* const periods = histPeriod + slot;
        const float* const widths = histWidth + slot;
        const float* const dc = dcPulse + slot;
        float* const out = tri + slot;
        double* const phases = s.batchPhase + at;
        for (int i = 0; i < n; ++i) {
            if (kTri) {
                if (decltype(checked)::value) {
                    const float T = periods[i];
                    const float W = widths[i];
                    if (T != normPeriod || W != normWidth) {
                        const double next = 1.0 / (W * 0.5 * (1.0 - W) * rate * T);
                        integrator *= norm / next;
                        norm = next;
                        normPeriod = T;
                        normWidth = W;
                    }
                }
                integrator += dc[i];
                const double y = integrator * norm;
                dcState = pole * dcState + pass * y;
                out[i] = static_cast<float>(y - dcState);
            }
            if (kSine) {
                phase += inc;
                while (phase > top)
                    phase -= span;
                phases[i] = phase;
            }
        }
    };
    while (pos < to) {
        const int slot = static_cast<int>((pos - lag) & kRingMask);
        int n = static_cast<int>(to - pos);
        if (kTri && n > COscillateur::kRingSize - slot)
            n = COscillateur::kRingSize - slot;
        if (kSine && n > kSineBatch - count)
            n = kSineBatch - count;
        for (int done = 0; done < n;) {
            const int steady = kTri ? SameScaleCount(histPeriod + slot + done, histWidth + slot + done, n - done,
                                                     normPeriod, normWidth)
                                    : n - done;
            stepStretch(std::false_type(), slot + done, count + done, steady);
            done += steady;
            if (done < n) {
                stepStretch(std::true_type(), slot + done, count + done, 1);
                ++done;
            }
        }
        pos += n;
        if (kSine) {
            count += n;
            if (count == kSineBatch) {
                RunOn<L, SineBatch>(table, size, s.batchPhase, s.batchStart, count, s.sine);
                s.batchStart = pos;
                count = 0;
            }
        }
    }
    if (kTri) {
        s.integrator = integrator;
        s.norm = norm;
        s.dcState = dcState;
        s.normPeriod = normPeriod;
        s.normWidth = normWidth;
    }
    if (kSine) {
        s.sinePhase = phase;
        s.batchCount = count;
    }
}
};

}  // namespace

// Kept out of line: StepFresh, inlined where it is called, stays a check,
// and most of its calls find nothing to step.
template <bool kTri, bool kSine>
__attribute__((noinline)) void COscillateur::StepRun(Voice& s, int64_t from, int64_t to)
{
    int64_t pos = from;
    if (kTri) {
        for (; pos < to && s.countdown > 0; ++pos) {
            s.pos = pos;
            TriangleStep(s);
            if (kSine)
                SineStep(s);
        }
    }
    if (pos >= to)
        return;
    if (kSine)
        SineBatchFrom(s, pos);
    RunOnSet<StepSteady<kTri, kSine>>(ActiveInstructionSet() != InstructionSet::kBaseline, &s, mSine, mSineSize,
                                      2 * mLookahead, mSampleRate, mDcPole, pos, to);
}

void COscillateur::SineFlush(Voice& s)
{
    // Voices without the sine output flush an empty batch every block.
    if (s.batchCount == 0)
        return;
    RunOnSet<SineBatch>(ActiveInstructionSet() != InstructionSet::kBaseline, mSine, mSineSize, s.batchPhase,
                        s.batchStart, s.batchCount, s.sine);
    s.batchCount = 0;
}

void COscillateur::GenerationOscillateurs(int v)
{
    Voice& s = mVoices[v];
    const int D = mLookahead;
    const bool edgeOn = s.triOn || s.pulseOn || s.sawOn;
    const bool pulseRing = s.pulseOn || s.triOn;
    const bool steps = s.triOn || s.sineRef;
    const int64_t factor = mFactor;
    const int half = mTableLength / 2;

    mWideRuns = ActiveInstructionSet() != InstructionSet::kBaseline;
    const PlainRun plain = ChoosePlainRun<kRunPlain>(s);
    const PlainRun pendingRun = ChoosePlainRun<kRunPending>(s);
    const PlainRun glideRun = ChoosePlainRun<kRunGlide>(s);
    // Every call ends with all its samples stepped; the bank may have moved
    // the write position since.
    s.stepped = s.fresh;

    while (((static_cast<int>(s.pos & kRingMask) - mReadPos) & kRingMask) < mLead) {
        s.counter = 0;

        // Analog drift: a fresh offset each chunk (the engine re-sends the note frequency every block).
        s.noteFreq += static_cast<float>(mDrift.Next() * (0.3 / kTwo31));

        float pitch = 0.0f;
        s.freqFactor = 1.0f;
        if (s.inPitchLfo != nullptr) {
            float depth = mPitchDepth;
            if (s.inPitchDepth != nullptr)
                depth += s.inPitchDepth->data[0] * mPitchDepthScale;
            pitch = s.inPitchLfo->data[0] * 12.0f * depth;
        }
        if (s.inBend != nullptr) {
            if (mBendAmount > 0.0f)
                pitch += s.inBend->data[0] * mBendAmount;
            else if (mBendAmount == 0.0f)
                s.freqFactor = 1.0f + s.inBend->data[0];
        }
        float width = s.inWidth != nullptr ? s.inWidth->data[0] * s.widthDepth : 0.0f;
        float noise = 0.0f;
        // Each sum takes its wired sources in slot order.
        for (int k = 0; k < s.pitchMod.wiredCount; ++k)
            pitch += 24.0f * s.pitchMod.wired[k]->data[0];
        for (int k = 0; k < s.widthMod.wiredCount; ++k)
            width += s.widthMod.wired[k]->data[0];
        for (int k = 0; k < s.noiseMod.wiredCount; ++k)
            noise += s.noiseMod.wired[k]->data[0];
        s.pitchSum = pitch;
        s.widthSum = width;
        s.noiseSum = noise;
        s.gliding = true;

        // The pitch the note glides at holds for the whole chunk.
        {
            // The semitone table covers +-120 semitones around its centre; a larger
            // sum (possible with several cords at full depth) is held at its edge.
            float sum = s.pitchSum;
            if (!(sum >= -119.0f))
                sum = -119.0f;
            else if (sum > 119.0f)
                sum = 119.0f;
            // The interval below the sum's own semitone, so a negative sum
            // interpolates between its two neighbours as a positive one does.
            const int index = static_cast<int>(std::floor(sum)) + kSemitoneCentre;
            const float fraction = (static_cast<float>(kSemitoneCentre) + sum) - static_cast<float>(index);
            float ratio = mSemitone[index];
            if (fraction != 0.0f)
                ratio += fraction * (mSemitone[index + 1] - mSemitone[index]);
            s.chunkFreq = s.noteFreq * ratio * s.freqFactor;
            if (!(s.chunkFreq >= kMinFrequency))
                s.chunkFreq = kMinFrequency;
            else if (s.chunkFreq > mMaxFrequency)
                s.chunkFreq = mMaxFrequency;
        }

        while (s.counter < kBlock) {
            // Between crossings, with nothing to watch or apply, the samples
            // take the short way.
            if (!s.gliding && s.pending == Pending::kNone && !(s.latchedSync > 0 && !s.triOn && s.inSync != nullptr) &&
                !(s.pulseState == 1 && (s.widthChanged || s.freqChanged))) {
                (this->*plain)(s);
                continue;
            }
            if (s.pending == Pending::kEdge && s.pendCount < D && edgeOn) {
                (this->*pendingRun)(s);
                continue;
            }
            if (s.gliding && s.pending == Pending::kNone && !s.restartRequested && !s.freqChanged &&
                s.chunkFreq == s.freq && edgeOn && !(s.syncMode > 0 && !s.triOn && s.inSync != nullptr)) {
                (this->*glideRun)(s);
                continue;
            }
            if (s.gliding)
                GestionNote(v);

            const int wp = static_cast<int>(s.pos & kRingMask);
            const int l = wp;
            s.logPhase[l] = s.phase;

            if (edgeOn) {
                s.distance += factor;
                s.phase -= s.inc;
                const double threshold = s.pulseState == 0 ? s.lowThr : s.highThr;

                bool fire = false;
                float sawJump = 0.0f, pulseJump = 0.0f, dcJump = 0.0f;
                int64_t base = half;  // highUnits can pass 2^31 table units for notes far below 1 Hz
                int64_t edgeDistance = 0;

                if (s.pending == Pending::kNone) {
                    bool synced = false;
                    if (s.latchedSync > 0 && !s.triOn && s.inSync != nullptr) {
                        const BufferAudio* m = s.inSync;
                        const int64_t g = m->guard;
                        if (s.counter - 1 >= -g && s.counter < m->block) {
                            const int64_t c = m->gate[s.counter];
                            const int64_t prev = m->gate[s.counter - 1];
                            const int64_t q = static_cast<int64_t>((mOversampledRate * m->extra[1] + 0.5) * 0.25);
                            if (prev - c > q && c < q && c > -30 * factor) {
                                m->gate[s.counter - 1] = kNoEdge;  // each master edge is taken once
                                if (s.latchedSync == 1 ||
                                    static_cast<double>(s.distance) > 0.75 * static_cast<double>(s.periodUnits)) {
                                    s.pending = Pending::kSync;
                                    s.pendCount = 0;
                                    s.syncDist = c;
                                    s.syncPhase = s.phase + static_cast<double>(c) * s.invPeriodUnits;
                                    synced = true;
                                }
                            }
                        }
                    }
                    if (!synced && s.phase <= threshold) {
                        s.pending = Pending::kEdge;
                        s.pendCount = 0;
                    }
                } else if (s.pending == Pending::kSync) {
                    s.syncDist += factor;
                    if (++s.pendCount > D) {
                        fire = true;
                        sawJump = static_cast<float>(0.5 - s.syncPhase);
                        pulseJump = s.pulseState == 0 ? 1.0f : 0.0f;
                        dcJump = s.pulseState == 0 ? 0.5f : 0.0f;
                        s.pulseState = 1;
                        edgeDistance = s.syncDist;
                    }
                } else if (++s.pendCount > D) {
                    fire = true;
                    if (s.pulseState == 0) {
                        s.pulseState = 1;
                        sawJump = 1.0f;
                        pulseJump = 1.0f;
                        dcJump = 0.5f;
                        edgeDistance = static_cast<int64_t>((0.5 - s.phase) * static_cast<double>(s.periodUnits) +
                                                            0.5) -
                                       s.periodUnits;
                    } else {
                        s.pulseState = 0;
                        pulseJump = -1.0f;
                        dcJump = -0.5f;
                        base = half - s.highUnits;
                        edgeDistance = static_cast<int64_t>((0.5 - s.phase) * static_cast<double>(s.periodUnits) + 0.5);
                    }
                }

                if (fire) {
                    // Low notes lose a little of their step height, more on bank II.
                    float sawDroop = 1.0f, pulseDroop = 1.0f;
                    const float f = s.freq, d = mDroop;
                    if (f < 32.0f)
                        sawDroop = pulseDroop = 1.0f - 0.01f * d;
                    else if (f < 65.0f)
                        sawDroop = 1.0f - 0.005f * d, pulseDroop = 1.0f - 0.004f * d;
                    else if (f < 130.0f)
                        sawDroop = 1.0f - 0.004f * d, pulseDroop = 1.0f - 0.003f * d;
                    else if (f < 500.0f)
                        sawDroop = 1.0f - 0.001f * d, pulseDroop = 1.0f - 0.0005f * d;
                    else if (f < 1000.0f)
                        sawDroop = 1.0f - 0.0005f * d, pulseDroop = 1.0f - 0.0001f * d;
                    else if (f < 1500.0f)
                        sawDroop = pulseDroop = 1.0f - 0.0001f * d;
                    sawJump *= sawDroop;
                    pulseJump *= pulseDroop;

                    if (steps)
                        StepFresh(s);  // an edge's taps reach back further than the triangle's lag
                    WriteEdge(s, edgeDistance, base, sawJump, pulseJump, dcJump);
                    s.distance = edgeDistance;
                    s.phase += sawJump;
                    s.naivePulse += pulseJump;
                    s.naiveDc += dcJump;
                    s.pending = Pending::kNone;
                    Rewind(s, sawJump, pulseJump, dcJump);
                    continue;  // generate the rewound samples again
                }
            }

            if (s.pending == Pending::kNone && s.pulseState == 1) {
                if (s.widthChanged) {
                    ApplyWidth(s);
                    if (s.restartRequested)
                        Restart(s);
                } else if (s.freqChanged) {
                    ApplyFrequency(s);
                }
            }

            // Naive values at the write position.
            const float sawValue = static_cast<float>(s.phase);
            if (s.sawOn)
                s.saw[wp] += sawValue;
            if (pulseRing)
                s.pulse[wp] += s.naivePulse;
            if (s.triOn)
                s.dcPulse[wp] += s.naiveDc;
            // What was added, so a rewind takes out exactly that (a waveform
            // may have been off when the slot was written).
            s.logSaw[l] = s.sawOn ? sawValue : 0.0f;
            s.logPulse[l] = pulseRing ? s.naivePulse : 0.0f;
            s.logDc[l] = s.triOn ? s.naiveDc : 0.0f;
            s.edgeDist[wp] = s.distance;
            s.histPeriod[wp] = s.period;
            s.histWidth[wp] = s.appliedWidth;
            s.histHigh[wp] = s.highUnits;

            if (s.pos >= s.fresh)
                s.fresh = s.pos + 1;

            ++s.pos;
            ++s.counter;
        }
    }
    StepFresh(s);
    SineFlush(s);
}

namespace {

// What a run adds to and writes into its ring slots, sample i of the run
// going to slot (start + i) masked: the naive values, the edge distances
// (a running sum) and, from historyFrom on, the history.
struct RingRun {
    float* saw;
    float* pulse;
    float* dcPulse;
    int64_t* edgeDist;
    float* histPeriod;
    float* histWidth;
    int64_t* histHigh;
    const double* phases;
    const float* dcs;      // gliding: the DC-free pulse's value of each sample
    const float* widths;   // gliding: the width of each sample
    const int64_t* highs;  // gliding: highUnits of each sample
    float naivePulse;
    float naiveDc;
    float period;
    float width;
    int64_t high;
    int64_t distance;  // before the run
    int64_t step;
    int historyFrom;
};

// The run's writes a register of slots at a time, the last few under a mask.
template <bool kSaw, bool kPulseRing, bool kTri, bool kGlide, bool kRewritten>
struct RingWrites {
    template <class L>
    __attribute__((always_inline)) static inline void Run(RingRun w, int start, int n)
    {
        start &= kRingMask;
        const int first = n < COscillateur::kRingSize - start ? n : COscillateur::kRingSize - start;
        Stretch<L>(w, start, 0, first);
        if (first < n)
            Stretch<L>(w, 0, first, n - first);
    }

    template <class L>
    __attribute__((always_inline)) static inline void Stretch(const RingRun& w, int slot, int offset, int count)
    {
        constexpr int kWidth = L::kWidth;
        typename L::Q distance = L::RampQ(w.distance + static_cast<int64_t>(offset + 1) * w.step, w.step);
        int i = 0;
        for (; i + kWidth <= count; i += kWidth)
            Samples<L, false>(w, slot, offset, i, kWidth, distance);
        if (i < count)
            Samples<L, true>(w, slot, offset, i, count - i, distance);
        const int historyFrom = w.historyFrom;
        i = historyFrom > offset ? (historyFrom < offset + count ? historyFrom - offset : count) : 0;
        for (; i + kWidth <= count; i += kWidth)
            History<L, false>(w, slot, offset, i, kWidth);
        if (i < count)
            History<L, true>(w, slot, offset, i, count - i);
    }

    // A register of samples of a stretch from i on; kPart: only the first `left`.
    template <class L, bool kPart>
    __attribute__((always_inline)) static inline void Samples(const RingRun& w, int slot, int offset, int i, int left,
                                                              typename L::Q& distance)
    {
        if (kSaw) {
            const double* p = w.phases + offset + i;
            AddLanes<L, kPart>(w.saw + slot + i, kPart ? L::LoadFirstRounded(p, left) : L::LoadRounded(p), left);
        }
        if (kPulseRing)
            AddLanes<L, kPart>(w.pulse + slot + i, L::Set(w.naivePulse), left);
        if (kTri)
            AddLanes<L, kPart>(w.dcPulse + slot + i,
                               kGlide ? LoadLanes<L, kPart>(w.dcs + offset + i, left) : L::Set(w.naiveDc), left);
        if (!kRewritten) {
            int64_t* r = w.edgeDist + slot + i;
            if (kPart)
                L::StoreFirstQ(r, distance, left);
            else
                L::StoreQU(r, distance);
            distance = L::AddQ(distance, L::SetQ(L::kWidth * w.step));
        }
    }

    template <class L, bool kPart>
    __attribute__((always_inline)) static inline void History(const RingRun& w, int slot, int offset, int i, int left)
    {
        StoreLanes<L, kPart>(w.histPeriod + slot + i, L::Set(w.period), left);
        typename L::F width;
        typename L::Q high;
        if (kGlide) {
            width = LoadLanes<L, kPart>(w.widths + offset + i, left);
            high = kPart ? L::LoadFirstQ(w.highs + offset + i, left) : L::LoadQU(w.highs + offset + i);
        } else {
            width = L::Set(w.width);
            high = L::SetQ(w.high);
        }
        StoreLanes<L, kPart>(w.histWidth + slot + i, width, left);
        if (kPart)
            L::StoreFirstQ(w.histHigh + slot + i, high, left);
        else
            L::StoreQU(w.histHigh + slot + i, high);
    }
};

}  // namespace

template <bool kSaw, bool kPulseRing, bool kTri, bool kSine, int kMode>
void COscillateur::RunPlain(Voice& s)
{
    // The general loop's steps for samples with no edge pending, no sync to
    // watch and no width or frequency to apply, up to the end of the chunk or
    // through the sample whose phase crosses the threshold; or (kPending) for
    // the samples between a crossing and the sample its edge fires at; or
    // (kGlide) while the width glides, through the sample it arrives at. Only the phase
    // waits on the sample before, so it runs first on its own; the ring
    // writes then run over whole stretches of slots; the triangle and sine
    // steps wait for StepFresh.
    constexpr bool kEdge = kSaw || kPulseRing;
    constexpr bool kPending = kMode == kRunPending;
    // Only voices with edges glide here (GenerationOscillateurs sees to it).
    constexpr bool kGlide = kMode == kRunGlide && kEdge;
    const int64_t factor = mFactor;
    const int64_t pos0 = s.pos;
    const int counter0 = s.counter;
    const int room = kBlock - counter0;

    // A rewind can take the counter below 0, by up to D + 1 samples.
    double phases[kBlock + kMaxRewind];
    // What a gliding width leaves in each sample.
    float dcs[kGlide ? kBlock + kMaxRewind : 1];
    float widths[kGlide ? kBlock + kMaxRewind : 1];
    int64_t highs[kGlide ? kBlock + kMaxRewind : 1];
    double phase = s.phase;
    double before = phase;
    int n = room;
    if (kPending && mLookahead - s.pendCount < n)
        n = mLookahead - s.pendCount;
    bool crossed = false;
    int cross = n - 1;                // the crossing sample, when crossed
    int pendFrom = kPending ? 0 : n;  // the samples from here on wait for an edge
    if (kPending && s.gliding) {
        // GestionNote for each pending sample: only the width glides, on its
        // own chain, until it arrives; the chunk's frequency waits for the edge.
        const WidthGlide glide = GlideOf(s, mWidthCoef);
        float width = s.width;
        bool gliding = !s.restartRequested;
        if (!gliding)
            width = glide.target;
        for (int i = 0; gliding && i < n; ++i)
            if (glide.Step(width))
                gliding = false;
        s.widthTarget = glide.toward;
        s.width = width;
        s.gliding = gliding;
        if (s.chunkFreq != s.freq) {
            s.freq = s.chunkFreq;
            s.freqChanged = true;
        }
    }
    if (kEdge && kGlide) {
        // GestionNote's glide with the frequency already applied and no edge
        // pending; a width reaches the edge machine while the pulse is high.
        const double inc = s.inc;
        const double lowThr = s.lowThr;
        const double invPeriodUnits = s.invPeriodUnits;
        const double periodUnits = static_cast<double>(s.periodUnits);
        const bool high = s.pulseState == 1;
        const WidthGlide glide = GlideOf(s, mWidthCoef);
        float width = s.width;
        float applied = s.appliedWidth;
        float dc = s.naiveDc;
        int64_t highUnits = s.highUnits;
        double highThr = s.highThr;
        bool changed = s.widthChanged;
        bool gliding = true;
        // One sample after the width's step; answers whether it crossed.
        auto step = [&](int i) {
            if (width != applied)
                changed = true;
            before = phase;
            phase -= inc;
            phases[i] = phase;
            if (phase <= (high ? highThr : lowThr)) {
                dcs[i] = dc;
                widths[i] = applied;
                highs[i] = highUnits;
                n = i + 1;
                crossed = true;
                return true;
            }
            if (high && changed) {
                // ApplyWidth: of ApplyFrequency's values only these move.
                applied = width;
                dc = 0.5f * (1.0f - applied);
                changed = false;
                highUnits = static_cast<int64_t>(periodUnits * applied + 0.5);
                highThr = 0.5 - static_cast<double>(highUnits) * invPeriodUnits + 0.5 * inc;
            }
            dcs[i] = dc;
            widths[i] = applied;
            highs[i] = highUnits;
            return false;
        };
        for (int i = 0; i < n; ++i) {
            // The arrival leaves the loop: taken as a branch, the check stays
            // off the width's chain from sample to sample.
            if (glide.Step(width)) {
                gliding = false;
                step(i);
                n = i + 1;
                break;
            }
            if (step(i))
                break;
        }
        s.widthTarget = glide.toward;
        s.latchedSync = s.syncMode;
        s.width = width;
        s.gliding = gliding;
        s.widthChanged = changed;
        s.appliedWidth = applied;
        s.naiveDc = dc;
        s.highUnits = highUnits;
        s.highThr = highThr;
        cross = n - 1;
        pendFrom = n;
    } else if (kEdge) {
        const double inc = s.inc;
        const double threshold = s.pulseState == 0 ? s.lowThr : s.highThr;
        int i = 0;
        if (kPending) {
            for (; i < n; ++i) {
                phase -= inc;
                phases[i] = phase;
            }
        } else {
            for (; i < n; ++i) {
                phase -= inc;
                phases[i] = phase;
                if (phase <= threshold)
                    break;
            }
            if (i < n) {
                before = i == 0 ? s.phase : phases[i - 1];
                crossed = true;
                cross = i;
                // The samples up to the edge (or the end of the chunk) follow
                // as a pending run would write them.
                pendFrom = i + 1;
                n = room - pendFrom < mLookahead ? room : pendFrom + mLookahead;
                for (++i; i < n; ++i) {
                    phase -= inc;
                    phases[i] = phase;
                }
            }
        }
    }

    const float naivePulse = s.naivePulse;
    const float naiveDc = s.naiveDc;
    const int64_t distance0 = s.distance;
    const int64_t step = kEdge ? factor : 0;
    // The triangle reads its history 2D samples behind the write position and
    // every switch-on finds it there: while it is off, only the end of the
    // chunk has to be kept. A pending run's samples are all written again
    // after its edge's rewind, before anything reads their distances or
    // history.
    constexpr bool kRewritten = kPending && kEdge;
    RingRun w;
    w.saw = s.saw;
    w.pulse = s.pulse;
    w.dcPulse = s.dcPulse;
    w.edgeDist = s.edgeDist;
    w.histPeriod = s.histPeriod;
    w.histWidth = s.histWidth;
    w.histHigh = s.histHigh;
    w.phases = phases;
    w.dcs = dcs;
    w.widths = widths;
    w.highs = highs;
    w.naivePulse = naivePulse;
    w.naiveDc = naiveDc;
    w.period = s.period;
    w.width = s.appliedWidth;
    w.high = s.highUnits;
    w.distance = distance0;
    w.step = step;
    w.historyFrom = kRewritten ? n : (kTri ? 0 : kBlock - 2 * mLookahead - 1 - counter0);
    // A pending run is at most D samples long: too short for the wide path's call to pay.
    RunOnSet<RingWrites<kSaw, kPulseRing, kTri, kGlide, kRewritten>>(!kRewritten && mWideRuns, w,
                                                                     static_cast<int>(pos0 & kRingMask), n);

    if (kEdge) {
        // These samples are taken back when the edge fires (a pending edge
        // needs a waveform with edges).
        for (int i = pendFrom; i < n; ++i) {
            const int l = static_cast<int>((pos0 + i) & kRingMask);
            s.logPhase[l] = i == 0 ? s.phase : phases[i - 1];
            s.logSaw[l] = kSaw ? static_cast<float>(phases[i]) : 0.0f;
            s.logPulse[l] = kPulseRing ? naivePulse : 0.0f;
            s.logDc[l] = kTri ? naiveDc : 0.0f;
        }
        if (kPending)
            s.pendCount += n;
    }
    s.distance = distance0 + static_cast<int64_t>(n) * step;
    s.phase = phase;
    s.counter = counter0 + n;
    if (crossed) {
        // A rewind reads the log from the crossing on; the samples before it
        // are never taken back.
        const int l = static_cast<int>((pos0 + cross) & kRingMask);
        s.logPhase[l] = before;
        s.logSaw[l] = kSaw ? static_cast<float>(phases[cross]) : 0.0f;
        s.logPulse[l] = kPulseRing ? naivePulse : 0.0f;
        s.logDc[l] = kTri ? (kGlide ? dcs[cross] : naiveDc) : 0.0f;
        s.pending = Pending::kEdge;
        s.pendCount = n - pendFrom;
    }

    const int64_t end = pos0 + n;
    if (s.fresh < end)
        s.fresh = end;
    s.pos = end;
}

template <int kMode>
COscillateur::PlainRun COscillateur::ChoosePlainRun(const Voice& s) const
{
    const bool pulseRing = s.pulseOn || s.triOn;
    static constexpr PlainRun kRuns[2][2][2][2] = {
        {{{&COscillateur::RunPlain<false, false, false, false, kMode>,
           &COscillateur::RunPlain<false, false, false, true, kMode>},
          {&COscillateur::RunPlain<false, false, true, false, kMode>,
           &COscillateur::RunPlain<false, false, true, true, kMode>}},
         {{&COscillateur::RunPlain<false, true, false, false, kMode>,
           &COscillateur::RunPlain<false, true, false, true, kMode>},
          {&COscillateur::RunPlain<false, true, true, false, kMode>,
           &COscillateur::RunPlain<false, true, true, true, kMode>}}},
        {{{&COscillateur::RunPlain<true, false, false, false, kMode>,
           &COscillateur::RunPlain<true, false, false, true, kMode>},
          {&COscillateur::RunPlain<true, false, true, false, kMode>,
           &COscillateur::RunPlain<true, false, true, true, kMode>}},
         {{&COscillateur::RunPlain<true, true, false, false, kMode>,
           &COscillateur::RunPlain<true, true, false, true, kMode>},
          {&COscillateur::RunPlain<true, true, true, false, kMode>,
           &COscillateur::RunPlain<true, true, true, true, kMode>}}},
    };
    return kRuns[s.sawOn][pulseRing][s.triOn][s.sineRef];
}

namespace {

// The noise's logistic map: the gain is below 4, so (gain x)(1 - x) stays below 1 even rounded: of the
// two clamps of a step (0 becomes 1e-6, 1 becomes 0.999999) only the first
// can ever act, and the second is left out.
constexpr double kNoiseGain = 3.999999523162842;
static_assert(kNoiseGain < 4.0, "a step never reaches 1");
static_assert(COscillateur::kBlock % 4 == 0, "the chains step four samples between stores");

// kGroups registers of chains step together, each kept in its register
// through the block: the steps of one register wait on each other, those of
// the others fill the wait. x holds one chain a lane.
template <class L, int kGroups>
__attribute__((always_inline)) inline void NoiseGroups(double* x, float* rows)
{
    using D = typename L::D;
    constexpr int kChains = L::kDoubles;
    const D gain = L::SetD(kNoiseGain), one = L::SetD(1.0), two = L::SetD(2.0);
    const D zero = L::SetD(0.0), low = L::SetD(1e-6);
    D v[kGroups];
    for (int j = 0; j < kGroups; ++j)
        v[j] = L::LoadDU(x + kChains * j);
    for (int i = 0; i < COscillateur::kBlock; i += 4) {
        __m128 f[kGroups][4];
        for (int k = 0; k < 4; ++k) {
            for (int j = 0; j < kGroups; ++j) {
                v[j] = L::MulD(L::MulD(gain, v[j]), L::SubD(one, v[j]));
                v[j] = L::ReplaceEqualD(v[j], zero, low);
                f[j][k] = L::RoundD(L::SubD(L::MulD(two, v[j]), one));
            }
        }
        for (int j = 0; j < kGroups; ++j)
            L::StoreRowsOfFour(rows + kChains * j * COscillateur::kBlock + i, COscillateur::kBlock, f[j]);
    }
    for (int j = 0; j < kGroups; ++j)
        L::StoreDU(x + kChains * j, v[j]);
}

// Each voice's noise is a logistic map of its own, so the chains of all the
// voices stepping a block run side by side, four samples at a time between
// stores. x holds count chains (a multiple of the lanes' doubles); rows
// receive 2x - 1 per sample, one row of kBlock a chain.
struct NoiseChains {
    template <class L>
    __attribute__((always_inline)) static inline void Run(double* x, int count, float* rows)
    {
        constexpr int kChains = L::kDoubles;
        int g = 0;
        for (; g + 4 * kChains <= count; g += 4 * kChains)
            NoiseGroups<L, 4>(x + g, rows + g * COscillateur::kBlock);
        switch ((count - g) / kChains) {
        case 3:
            NoiseGroups<L, 3>(x + g, rows + g * COscillateur::kBlock);
            break;
        case 2:
            NoiseGroups<L, 2>(x + g, rows + g * COscillateur::kBlock);
            break;
        case 1:
            NoiseGroups<L, 1>(x + g, rows + g * COscillateur::kBlock);
            break;
        default:
            break;
        }
    }
};

// The main output at steady levels in one pass: the triangle copied, then
// the pulse and the saw added, each sample summed in the order of the
// waveforms written one after the other.
template <bool kTri, bool kPulse, bool kSaw>
__attribute__((always_inline)) inline void MainStretch(float* __restrict o, const float* __restrict t,
                                                       const float* __restrict p, float pulseGain,
                                                       const float* __restrict w, float sawGain, int n)
{
    for (int i = 0; i < n; ++i) {
        float v = 0.0f;
        if (kTri)
            v = t[i];
        if (kPulse)
            v = kTri ? v + -p[i] * pulseGain : -p[i] * pulseGain;
        if (kSaw)
            v = kTri || kPulse ? v + -w[i] * sawGain : -w[i] * sawGain;
        o[i] = v;
    }
}

// The stretch's loop is left to the compiler's vectoriser, for each set.
template <bool kTri, bool kPulse, bool kSaw>
struct MainFromRings {
template <class L>
__attribute__((always_inline)) static inline void Run(float* out, const float* tri, const float* pulse,
                                                      float pulseGain, const float* saw, float sawGain, int readPos)
{
    constexpr int n = COscillateur::kBlock;
    const int r = readPos & kRingMask;
    if (r <= COscillateur::kRingSize - n) {
        // The usual case: one stretch of a known length.
        MainStretch<kTri, kPulse, kSaw>(out, tri + r, pulse + r, pulseGain, saw + r, sawGain, n);
        return;
    }
    const int first = COscillateur::kRingSize - r;
    MainStretch<kTri, kPulse, kSaw>(out, tri + r, pulse + r, pulseGain, saw + r, sawGain, first);
    MainStretch<kTri, kPulse, kSaw>(out + first, tri, pulse, pulseGain, saw, sawGain, n - first);
}
};

// The slots served a lead ago are cleared in every ring summed into: one
// stretch by vector stores (a plain loop becomes a string store, slow at this
// length), or two where the block wraps.
void ClearServedWrapped(float* saw, float* pulse, float* dcPulse, float* sine, int pos)
{
    ForRingRuns(pos, COscillateur::kBlock, [&](int slot, int, int count) {
        const size_t bytes = sizeof(float) * static_cast<size_t>(count);
        std::memset(saw + slot, 0, bytes);
        std::memset(pulse + slot, 0, bytes);
        std::memset(dcPulse + slot, 0, bytes);
        if (sine != nullptr)
            std::memset(sine + slot, 0, bytes);
    });
}

static_assert(COscillateur::kBlock % 4 == 0, "a block is whole registers of four");

// A block of slots set to zero, a register at a time (the last register of a
// wider set overlapping the one before); written out store by store, since a
// loop of them is turned into a string store, slow at this length.
template <class L>
__attribute__((always_inline)) inline void ZeroBlock(float* p)
{
    constexpr int kWidth = L::kWidth;
    const typename L::F z = L::Zero();
    for (int i = 0; i + kWidth <= COscillateur::kBlock; i += kWidth)
        L::StoreU(p + i, z);
    if (COscillateur::kBlock % kWidth != 0)
        L::StoreU(p + COscillateur::kBlock - kWidth, z);
}

struct ZeroBlocks {
    template <class L>
    __attribute__((always_inline)) static inline void Run(float* saw, float* pulse, float* dcPulse, float* sine)
    {
        ZeroBlock<L>(saw);
        ZeroBlock<L>(pulse);
        ZeroBlock<L>(dcPulse);
        if (sine != nullptr)
            ZeroBlock<L>(sine);
    }
};

void ClearServed(float* saw, float* pulse, float* dcPulse, float* sine, int pos, bool wide)
{
    const int r = pos & kRingMask;
    if (r > COscillateur::kRingSize - COscillateur::kBlock) {
        ClearServedWrapped(saw, pulse, dcPulse, sine, r);
        return;
    }
    RunOnSet<ZeroBlocks>(wide, saw + r, pulse + r, dcPulse + r, sine != nullptr ? sine + r : nullptr);
}

// The output pass's copies, written out load by load: at these lengths a
// memcpy becomes a string move or a library call, both slow here.
static_assert(kMaxGuard >= 2 && kMaxGuard <= 10, "a history fits the copies below");

// The sync record's last guard distances become the history in front of its
// block: p is its storage, the history its first guard entries (history and
// block never overlap: the guard is shorter than a block). The eight entries
// stored whatever the guard reach into the block, which the copy of the
// distances overwrites next.
inline void ShiftSyncHistory(int64_t* p, int guard)
{
    const int64_t* src = p + COscillateur::kBlock;
    if (guard < 2 || guard > 10) {
        std::memmove(p, src, sizeof(int64_t) * static_cast<size_t>(guard));
        return;
    }
    __m128i v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * k));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + guard - 2));
    for (int k = 0; k < 4; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * k), v[k]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + guard - 2), tail);
}

// kFloats floats, or half as many 64-bit entries, a register at a time (the
// last register of a wider set overlapping the one before).
template <int kFloats>
struct CopyFloats {
    template <class L>
    __attribute__((always_inline)) static inline void Run(void* dst, const void* src)
    {
        constexpr int kWidth = L::kWidth;
        static_assert(kFloats % 4 == 0 && kFloats >= kWidth, "whole registers");
        const float* s = static_cast<const float*>(src);
        float* d = static_cast<float*>(dst);
        for (int i = 0; i + kWidth <= kFloats; i += kWidth)
            L::StoreU(d + i, L::LoadU(s + i));
        if (kFloats % kWidth != 0)
            L::StoreU(d + kFloats - kWidth, L::LoadU(s + kFloats - kWidth));
    }
};

using MainRun = void (*)(float*, const float*, const float*, float, const float*, float, int);

template <bool kWide, bool kTri, bool kPulse, bool kSaw>
constexpr MainRun kMainRun = kRunOn<kWide, MainFromRings<kTri, kPulse, kSaw>, float*, const float*, const float*,
                                    float, const float*, float, int>;

template <bool kWide>
MainRun ChooseMainRun(bool tri, bool pulse, bool saw)
{
    static constexpr MainRun kRuns[2][2][2] = {
        {{nullptr, kMainRun<kWide, false, false, true>},
         {kMainRun<kWide, false, true, false>, kMainRun<kWide, false, true, true>}},
        {{kMainRun<kWide, true, false, false>, kMainRun<kWide, true, false, true>},
         {kMainRun<kWide, true, true, false>, kMainRun<kWide, true, true, true>}},
    };
    return kRuns[tri][pulse][saw];
}

}  // namespace

void COscillateur::SortieEchRing(Voice& s, float* ring, float& level, float target, bool add)
{
    float* out = s.outMain.data;
    if (level == target) {
        // A steady level: plain runs over the ring.
        const float g = level;
        ForRingRuns(mReadPos, kBlock, [&](int slot, int offset, int count) {
            const float* r = ring + slot;
            float* o = out + offset;
            if (add) {
                for (int i = 0; i < count; ++i)
                    o[i] = o[i] + -r[i] * g;
            } else {
                for (int i = 0; i < count; ++i)
                    o[i] = -r[i] * g;
            }
        });
        return;
    }
    for (int i = 0; i < kBlock; ++i) {
        if (level != target) {
            if (std::fabs(level - target) > 0.01f)
                level += (target - level) * mLevelCoef;
            else
                level = target;
        }
        const float value = -ring[(mReadPos + i) & kRingMask] * level;
        out[i] = add ? out[i] + value : value;
    }
}

void COscillateur::SortieEchTriangle(Voice& s)
{
    float* out = s.outMain.data;
    if (s.triLevel == s.triTarget) {
        const bool silent = s.triLevel == 0.0f;
        ForRingRuns(mReadPos, kBlock, [&](int slot, int offset, int count) {
            if (silent)
                std::memset(out + offset, 0, sizeof(float) * static_cast<size_t>(count));
            else
                std::memcpy(out + offset, s.tri + slot, sizeof(float) * static_cast<size_t>(count));
        });
        return;
    }
    for (int i = 0; i < kBlock; ++i) {
        if (s.triLevel != s.triTarget) {
            if (std::fabs(s.triLevel - s.triTarget) > 0.01f)
                s.triLevel += (s.triTarget - s.triLevel) * mLevelCoef;
            else
                s.triLevel = s.triTarget;
        }
        out[i] = s.triLevel == 0.0f && s.triTarget == 0.0f ? 0.0f : s.tri[(mReadPos + i) & kRingMask];
    }
}

void COscillateur::SortieEchNoise(Voice& s, const float* raw, bool add)
{
    float level = s.noiseLevel;
    if (s.noiseSum != 0.0f)
        level *= std::pow(10.0f, 1.2f * s.noiseSum);
    // Scaled, filtered and added to the output later, in the band's own passes.
    mNoiseWork[mNoiseWorkCount++] = NoiseWork{raw, level, s.outMain.data, add};
}

void COscillateur::FilterNoise(int n)
{
    while (n > 0 && mNoiseWorkDone < mNoiseWorkCount) {
        const NoiseWork& w = mNoiseWork[mNoiseWorkDone];
        const int from = mNoiseWorkSamples;
        const int count = n < kBlock - from ? n : kBlock - from;
        if (from == 0)
            mNoiseBand.ProcessScaled(w.raw, w.level, w.out, w.add, count);
        else
            mNoiseBand.ProcessScaledOn(w.raw + from, w.level, w.out + from, w.add, count);
        n -= count;
        mNoiseWorkSamples = from + count;
        if (mNoiseWorkSamples == kBlock) {
            mNoiseWorkSamples = 0;
            ++mNoiseWorkDone;
        }
    }
}

void COscillateur::RunNoiseBands(COscillateur& a, COscillateur& b)
{
    const int pairs = a.mNoiseWorkCount < b.mNoiseWorkCount ? a.mNoiseWorkCount : b.mNoiseWorkCount;
    for (int k = 0; k < pairs; ++k) {
        const NoiseWork& x = a.mNoiseWork[k];
        const NoiseWork& y = b.mNoiseWork[k];
        EQBand::ProcessScaledPair(a.mNoiseBand, x.raw, x.level, x.out, x.add, b.mNoiseBand, y.raw, y.level, y.out,
                                  y.add, kBlock);
    }
    auto rest = [pairs](COscillateur& bank) {
        for (int k = pairs; k < bank.mNoiseWorkCount; ++k) {
            const NoiseWork& w = bank.mNoiseWork[k];
            bank.mNoiseBand.ProcessScaled(w.raw, w.level, w.out, w.add, kBlock);
        }
        bank.mNoiseWorkCount = 0;
        bank.mDeferNoise = false;
    };
    rest(a);
    rest(b);
}

bool COscillateur::SortieEchLevels(Voice& s)
{
    bool written = false;
    if (s.triOn) {
        SortieEchTriangle(s);
        written = true;
    }
    if (s.pulseOn) {
        SortieEchRing(s, s.pulse, s.pulseLevel, s.pulseTarget, written);
        written = true;
    }
    if (s.sawOn) {
        SortieEchRing(s, s.saw, s.sawLevel, s.sawTarget, written);
        written = true;
    }
    return written;
}

void COscillateur::SortieEch(int v, float* noise)
{
    Voice& s = mVoices[v];
    const bool any = s.triOn || s.pulseOn || s.sawOn || s.noiseOn;

    const bool wide = ActiveInstructionSet() != InstructionSet::kBaseline;
    if (any || s.silentBlocks < 3) {
        s.outMain.KeepHistory();
        bool written = false;
        const bool steady = (!s.triOn || s.triLevel == s.triTarget) && (!s.pulseOn || s.pulseLevel == s.pulseTarget) &&
                            (!s.sawOn || s.sawLevel == s.sawTarget);
        if (steady && (s.triOn || s.pulseOn || s.sawOn)) {
            const MainRun run = wide ? ChooseMainRun<true>(s.triOn, s.pulseOn, s.sawOn)
                                     : ChooseMainRun<false>(s.triOn, s.pulseOn, s.sawOn);
            run(s.outMain.data, s.tri, s.pulse, s.pulseLevel, s.saw, s.sawLevel, mReadPos);
            written = true;
        } else {
            written = SortieEchLevels(s);
        }
        if (s.noiseOn) {
            SortieEchNoise(s, noise, written);
            written = true;
        }
        if (!written) {
            // A breath of noise keeps the filters after the bank out of denormals.
            for (int i = 0; i < kBlock; ++i)
                s.outMain.data[i] = static_cast<float>((2.0 * NextLogistic() - 1.0) * 1e-20);
            ++s.silentBlocks;
        } else {
            s.silentBlocks = 0;
        }
    }

    if (s.sawWasOn && !s.sawOn)
        std::memset(s.saw, 0, sizeof(float) * kRingSize);
    s.sawWasOn = s.sawOn;

    if (s.sineRef) {
        s.outSine.KeepHistory();
        float* out = s.outSine.data;
        // The gain rises to 0.99 once per connection and is then left out.
        int i = 0;
        for (; i < kBlock && s.sineGain < 0.99f; ++i) {
            s.sineGain += (1.0f - s.sineGain) * mLevelCoef;
            out[i] = s.sine[(mReadPos + i) & kRingMask] * s.sineGain;
        }
        if (i == 0 && mReadPos <= kRingSize - kBlock) {
            RunOnSet<CopyFloats<kBlock>>(wide, static_cast<void*>(out), static_cast<const void*>(s.sine + mReadPos));
        } else {
            ForRingRuns(mReadPos + i, kBlock - i, [&](int slot, int offset, int count) {
                std::memcpy(out + i + offset, s.sine + slot, sizeof(float) * static_cast<size_t>(count));
            });
        }
    } else if (s.sineWasRef) {
        s.outSine.Clear();
    }
    s.sineWasRef = s.sineRef;

    // Slots are accumulated into: clear each one once it has served. The sine
    // slots read a lead ago are written afresh by the steps ahead.
    float* sine = s.sineRef ? s.sine : nullptr;
    ClearServed(s.saw, s.pulse, s.dcPulse, sine, mReadPos - mLead, wide);

    if (s.refSync > 0) {
        ShiftSyncHistory(s.syncBuf, mGuard);
        int64_t* out = s.outSync.gate;
        if (mReadPos <= kRingSize - kBlock) {
            RunOnSet<CopyFloats<2 * kBlock>>(wide, static_cast<void*>(out),
                                               static_cast<const void*>(s.edgeDist + mReadPos));
        } else {
            ForRingRuns(mReadPos, kBlock, [&](int slot, int offset, int count) {
                std::memcpy(out + offset, s.edgeDist + slot, sizeof(int64_t) * static_cast<size_t>(count));
            });
        }
        s.outSync.extra[0] = s.freq;
        s.outSync.extra[1] = s.period;
    }
}

void COscillateur::Synthese()
{
    if (mVoices == nullptr)
        return;
    if (!mUse.on) {
        if (mUse.ClearDue()) {
            for (int v = 0; v < kNbVoices; ++v) {
                Voice& s = mVoices[v];
                s.restartRequested = true;
                s.outMain.Clear();
                s.outSine.Clear();
                Fill64(s.syncBuf, mGuard + kBlock, kNoEdge);
            }
        }
        return;
    }
    // Only voices sounding or still to be reset have work; the others are left
    // out of both passes.
    const uint32_t visit = mVoiceCount >= 32 ? mAwake : mAwake & ((1u << mVoiceCount) - 1);
    auto sounds = [](const Voice& s) {
        return s.state == kVoiceSounding && (s.refMain > 0 || s.refSine > 0 || s.refSync > 0);
    };
    // The noise chains step first, all side by side: no other step reads or
    // writes them, and the shared band filter still takes the voices in order.
    float* noiseRows = mScratch;
    double chains[kNbVoices];
    int noisy[kNbVoices];
    int lanes = 0;
    for (uint32_t m = visit; m != 0; m &= m - 1) {
        const int v = __builtin_ctz(m);
        if (sounds(mVoices[v]) && mVoices[v].noiseOn) {
            chains[lanes] = mVoices[v].noise;
            noisy[lanes++] = v;
        }
    }
    if (lanes > 0) {
        const bool wide = ActiveInstructionSet() != InstructionSet::kBaseline;
        const int width = wide ? OscAvx2Lanes::kDoubles : OscSseLanes::kDoubles;
        int padded = lanes;
        for (; padded % width != 0; ++padded)
            chains[padded] = 0.5;
        RunOnSet<NoiseChains>(wide, chains, padded, noiseRows);
        for (int k = 0; k < lanes; ++k)
            mVoices[noisy[k]].noise = chains[k];
    }
    int lane = 0;
    const bool slices = !mDeferNoise && lanes > 0;
    for (uint32_t m = visit; m != 0; m &= m - 1) {
        const int v = __builtin_ctz(m);
        Voice& s = mVoices[v];
        if (sounds(s)) {
            // A voice whose outputs were all let go while it sounded has fallen
            // behind the read position: it starts again like a new note.
            const int ahead = (static_cast<int>(s.pos & kRingMask) - mReadPos) & kRingMask;
            if (ahead > mLead)
                s.restartRequested = true;
            if (s.restartRequested) {
                // Start writing at the read position, over clean rings.
                s.pos = mReadPos;
                s.fresh = s.pos;
                s.pending = Pending::kNone;
                std::memset(s.saw, 0, sizeof(float) * kRingSize);
                std::memset(s.pulse, 0, sizeof(float) * kRingSize);
                std::memset(s.dcPulse, 0, sizeof(float) * kRingSize);
            }
            s.sineRef = s.refSine > 0;
            s.pulseOn = s.pulseLevel != 0.0f || s.pulseTarget != 0.0f;
            s.sawOn = s.sawLevel != 0.0f || s.sawTarget != 0.0f;
            s.triOn = s.triLevel != 0.0f || s.triTarget != 0.0f;
            // The band's chain waits on each sample: its work, a voice behind,
            // goes in two parts among the voices' larger work, which runs in
            // the waits. Nothing in the bank reads a main output within the block.
            if (slices)
                FilterNoise(kNoiseSlice);
            GenerationOscillateurs(v);
            if (slices)
                FilterNoise(kBlock - kNoiseSlice);
            SortieEch(v, s.noiseOn ? noiseRows + kBlock * lane++ : nullptr);
        } else if (s.state != kVoiceSounding && s.restarted) {
            ReInitVoie(v);
        }
        if (s.state != kVoiceSounding)
            mAwake &= ~(1u << v);
    }
    if (slices) {
        FilterNoise(kNbVoices * kBlock);
        mNoiseWorkCount = mNoiseWorkDone = 0;
    }
    mReadPos = (mReadPos + kBlock) & kRingMask;
}
