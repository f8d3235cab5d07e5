#include "engine/COscillateur.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include <immintrin.h>

#include "engine/EngineTables.h"
#include "engine/InstructionSets.h"
#include "engine/ModulationSlots.h"

namespace {

constexpr int kRingMask = COscillateur::kRingSize - 1;
constexpr int kMaxRewind = 16;  // the longest rewind is 9 samples
constexpr int kSineBatch = 64;
static_assert(kSineBatch % 8 == 0, "a sine batch fills whole registers");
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

// Before the edge the rings take the table's step, after it the step less its
// height; the slots are distinct, so their order is free and the arithmetic
// runs side by side.
template <bool kSaw, bool kPulseRing, bool kTri, bool kAfter>
__attribute__((always_inline)) inline void AddEdgeSide(float* saw, float* pulse, float* dcPulse, const EdgeSide& e,
                                                       float sawJump, float pulseJump, float dcJump)
{
    ForRingRuns(e.slot, e.count, [&](int slot, int offset, int count) {
        float* __restrict const sr = saw + slot;
        float* __restrict const pr = pulse + slot;
        float* __restrict const dr = dcPulse + slot;
        const float* __restrict const a = e.a + offset;
        const float* __restrict const b = e.b + offset;
        for (int i = 0; i < count; ++i) {
            if (kSaw)
                sr[i] += kAfter ? static_cast<float>((static_cast<double>(b[i]) - 1.0) * sawJump)
                                : static_cast<float>(static_cast<double>(b[i]) * sawJump);
            if (kPulseRing)
                pr[i] += kAfter ? (a[i] - 1.0f) * pulseJump : a[i] * pulseJump;
            if (kTri)
                dr[i] += kAfter ? (a[i] - 1.0f) * dcJump : a[i] * dcJump;
        }
    });
}

template <bool kSaw, bool kPulseRing, bool kTri>
__attribute__((always_inline)) inline void AddEdge(float* saw, float* pulse, float* dcPulse, const EdgeSide& before,
                                                   const EdgeSide& after, float sawJump, float pulseJump, float dcJump)
{
    AddEdgeSide<kSaw, kPulseRing, kTri, false>(saw, pulse, dcPulse, before, sawJump, pulseJump, dcJump);
    AddEdgeSide<kSaw, kPulseRing, kTri, true>(saw, pulse, dcPulse, after, sawJump, pulseJump, dcJump);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The first `left` of eight lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i FirstLanesAvx2(int left)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(left), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

template <bool kMasked>
__attribute__((target("avx2"), always_inline)) inline __m256 LoadEightAvx2(const float* p, __m256i mask)
{
    return kMasked ? _mm256_maskload_ps(p, mask) : _mm256_loadu_ps(p);
}

template <bool kMasked>
__attribute__((target("avx2"), always_inline)) inline void StoreEightAvx2(float* p, __m256 v, __m256i mask)
{
    if (kMasked)
        _mm256_maskstore_ps(p, mask, v);
    else
        _mm256_storeu_ps(p, v);
}

// Eight taps of one side of an edge (the first `left` under a mask), as AddEdgeSide takes them.
template <bool kSaw, bool kPulseRing, bool kTri, bool kAfter, bool kMasked>
__attribute__((target("avx2"), always_inline)) inline void EdgeEightAvx2(float* sr, float* pr, float* dr,
                                                                         const float* a, const float* b, float sawJump,
                                                                         float pulseJump, float dcJump, int left)
{
    const __m256i mask = kMasked ? FirstLanesAvx2(left) : __m256i{};
    if (kSaw) {
        const __m256 bs = LoadEightAvx2<kMasked>(b, mask);
        __m256 v;
        if (kAfter) {
            // (b - 1) * jump rounds in double first.
            const __m256d one = _mm256_set1_pd(1.0);
            const __m256d jump = _mm256_set1_pd(sawJump);
            const __m256d lo = _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(bs)), one), jump);
            const __m256d hi = _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(bs, 1)), one), jump);
            v = _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
        } else {
            // Two floats multiply exactly in double: one rounding, as the float product.
            v = _mm256_mul_ps(bs, _mm256_set1_ps(sawJump));
        }
        StoreEightAvx2<kMasked>(sr, _mm256_add_ps(LoadEightAvx2<kMasked>(sr, mask), v), mask);
    }
    if (kPulseRing || kTri) {
        __m256 as = LoadEightAvx2<kMasked>(a, mask);
        if (kAfter)
            as = _mm256_sub_ps(as, _mm256_set1_ps(1.0f));
        if (kPulseRing)
            StoreEightAvx2<kMasked>(
                pr, _mm256_add_ps(LoadEightAvx2<kMasked>(pr, mask), _mm256_mul_ps(as, _mm256_set1_ps(pulseJump))),
                mask);
        if (kTri)
            StoreEightAvx2<kMasked>(
                dr, _mm256_add_ps(LoadEightAvx2<kMasked>(dr, mask), _mm256_mul_ps(as, _mm256_set1_ps(dcJump))), mask);
    }
}

template <bool kSaw, bool kPulseRing, bool kTri, bool kAfter>
__attribute__((target("avx2"), always_inline)) inline void
EdgeStretchAvx2(float* saw, float* pulse, float* dcPulse, const EdgeSide& e, int slot, int offset, int count,
                float sawJump, float pulseJump, float dcJump)
{
    const float* const a = e.a + offset;
    const float* const b = e.b + offset;
    int i = 0;
    for (; i + 8 <= count; i += 8)
        EdgeEightAvx2<kSaw, kPulseRing, kTri, kAfter, false>(saw + slot + i, pulse + slot + i, dcPulse + slot + i,
                                                             a + i, b + i, sawJump, pulseJump, dcJump, 8);
    if (i < count)
        EdgeEightAvx2<kSaw, kPulseRing, kTri, kAfter, true>(saw + slot + i, pulse + slot + i, dcPulse + slot + i, a + i,
                                                            b + i, sawJump, pulseJump, dcJump, count - i);
}

template <bool kSaw, bool kPulseRing, bool kTri, bool kAfter>
__attribute__((target("avx2"), always_inline)) inline void
EdgeSideAvx2(float* saw, float* pulse, float* dcPulse, const EdgeSide& e, float sawJump, float pulseJump, float dcJump)
{
    const int start = e.slot & kRingMask;
    const int first = e.count < COscillateur::kRingSize - start ? e.count : COscillateur::kRingSize - start;
    EdgeStretchAvx2<kSaw, kPulseRing, kTri, kAfter>(saw, pulse, dcPulse, e, start, 0, first, sawJump, pulseJump,
                                                    dcJump);
    if (first < e.count)
        EdgeStretchAvx2<kSaw, kPulseRing, kTri, kAfter>(saw, pulse, dcPulse, e, 0, first, e.count - first, sawJump,
                                                        pulseJump, dcJump);
}

// AddEdge eight taps at a time, the last few under a mask.
template <bool kSaw, bool kPulseRing, bool kTri>
__attribute__((target("avx2"))) void AddEdgeAvx2(float* saw, float* pulse, float* dcPulse, const EdgeSide& before,
                                                 const EdgeSide& after, float sawJump, float pulseJump, float dcJump)
{
    EdgeSideAvx2<kSaw, kPulseRing, kTri, false>(saw, pulse, dcPulse, before, sawJump, pulseJump, dcJump);
    EdgeSideAvx2<kSaw, kPulseRing, kTri, true>(saw, pulse, dcPulse, after, sawJump, pulseJump, dcJump);
}
#endif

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
#if defined(__x86_64__) && defined(__GNUC__)
    if (mWideRuns)
        AddEdgeAvx2<kSaw, kPulseRing, kTri>(s.saw, s.pulse, s.dcPulse, before, after, sawJump, pulseJump, dcJump);
    else
#endif
        AddEdge<kSaw, kPulseRing, kTri>(s.saw, s.pulse, s.dcPulse, before, after, sawJump, pulseJump, dcJump);
}

namespace {

// The naive values logged for the slots from .. from + n - 1, taken out of
// the rings with the edge's jumps; the slots are distinct, so the
// subtractions run side by side.
template <bool kSaw, bool kPulseRing, bool kTri>
__attribute__((always_inline)) inline void TakeBack(float* saw, float* pulse, float* dcPulse, const float* logSaw,
                                                    const float* logPulse, const float* logDc, int from, int n,
                                                    float sawJump, float pulseJump, float dcJump)
{
    ForRingRuns(from, n, [&](int slot, int, int count) {
        float* __restrict const sr = saw + slot;
        float* __restrict const pr = pulse + slot;
        float* __restrict const dr = dcPulse + slot;
        const float* __restrict const sl = logSaw + slot;
        const float* __restrict const pl = logPulse + slot;
        const float* __restrict const dl = logDc + slot;
        for (int i = 0; i < count; ++i) {
            if (kSaw)
                sr[i] -= sl[i] + sawJump;
            if (kPulseRing)
                pr[i] -= pl[i] + pulseJump;
            if (kTri)
                dr[i] -= dl[i] + dcJump;
        }
    });
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool kMasked>
__attribute__((target("avx2"), always_inline)) inline void TakeEightAvx2(float* ring, const float* log, float jump,
                                                                         __m256i mask)
{
    const __m256 taken = _mm256_add_ps(LoadEightAvx2<kMasked>(log, mask), _mm256_set1_ps(jump));
    StoreEightAvx2<kMasked>(ring, _mm256_sub_ps(LoadEightAvx2<kMasked>(ring, mask), taken), mask);
}

template <bool kSaw, bool kPulseRing, bool kTri>
__attribute__((target("avx2"), always_inline)) inline void
TakeStretchAvx2(float* saw, float* pulse, float* dcPulse, const float* logSaw, const float* logPulse,
                const float* logDc, int slot, int count, float sawJump, float pulseJump, float dcJump)
{
    int i = slot;
    const int end = slot + count;
    for (; i + 8 <= end; i += 8) {
        if (kSaw)
            TakeEightAvx2<false>(saw + i, logSaw + i, sawJump, __m256i{});
        if (kPulseRing)
            TakeEightAvx2<false>(pulse + i, logPulse + i, pulseJump, __m256i{});
        if (kTri)
            TakeEightAvx2<false>(dcPulse + i, logDc + i, dcJump, __m256i{});
    }
    if (i < end) {
        const __m256i mask = FirstLanesAvx2(end - i);
        if (kSaw)
            TakeEightAvx2<true>(saw + i, logSaw + i, sawJump, mask);
        if (kPulseRing)
            TakeEightAvx2<true>(pulse + i, logPulse + i, pulseJump, mask);
        if (kTri)
            TakeEightAvx2<true>(dcPulse + i, logDc + i, dcJump, mask);
    }
}

// TakeBack eight slots at a time, the last few under a mask.
template <bool kSaw, bool kPulseRing, bool kTri>
__attribute__((target("avx2"))) void TakeBackAvx2(float* saw, float* pulse, float* dcPulse, const float* logSaw,
                                                  const float* logPulse, const float* logDc, int from, int n,
                                                  float sawJump, float pulseJump, float dcJump)
{
    const int start = from & kRingMask;
    const int first = n < COscillateur::kRingSize - start ? n : COscillateur::kRingSize - start;
    TakeStretchAvx2<kSaw, kPulseRing, kTri>(saw, pulse, dcPulse, logSaw, logPulse, logDc, start, first, sawJump,
                                            pulseJump, dcJump);
    if (first < n)
        TakeStretchAvx2<kSaw, kPulseRing, kTri>(saw, pulse, dcPulse, logSaw, logPulse, logDc, 0, n - first, sawJump,
                                                pulseJump, dcJump);
}
#endif

}  // namespace

template <bool kSaw, bool kPulseRing, bool kTri>
void COscillateur::RewindOf(Voice& s, float sawJump, float pulseJump, float dcJump)
{
    const int n = mLookahead + 1;
    const int from = static_cast<int>((s.pos - n) & kRingMask);
#if defined(__x86_64__) && defined(__GNUC__)
    if (mWideRuns)
        TakeBackAvx2<kSaw, kPulseRing, kTri>(s.saw, s.pulse, s.dcPulse, s.logSaw, s.logPulse, s.logDc, from, n, sawJump,
                                             pulseJump, dcJump);
    else
#endif
        TakeBack<kSaw, kPulseRing, kTri>(s.saw, s.pulse, s.dcPulse, s.logSaw, s.logPulse, s.logDc, from, n, sawJump,
                                         pulseJump, dcJump);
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

// The table reads of a batch of sine phases, four at a time: the phases lie
// in (-1, size - 1], so floor and the wrapped indices take a few integer
// steps. Answers how many phases it read; a phase outside (a damaged state)
// leaves the rest of the batch to the general steps.
int SineReads(const float* table, int size, const double* phases, int count, float* tt, float* y0s, float* y1s,
              float* y2s, float* y3s)
{
    int n = 0;
    alignas(16) int32_t idx[4][kSineBatch];
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d lowest = _mm_set1_pd(-1.0);
    const __m128d highest = _mm_set1_pd(static_cast<double>(size - 1));
    const __m128i vsize = _mm_set1_epi32(size);
    const __m128i top = _mm_set1_epi32(size - 1);
    const __m128i vone = _mm_set1_epi32(1);
    const __m128i two = _mm_set1_epi32(2);
    int inRange = 0xF;
    for (; n + 4 <= count && inRange == 0xF; n += 4) {
        __m128i whole[2];
        __m128 fractions[2];
        for (int h = 0; h < 2; ++h) {
            const __m128d phase = _mm_loadu_pd(phases + n + 2 * h);
            const int ok = _mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(phase, lowest), _mm_cmple_pd(phase, highest)));
            inRange &= h == 0 ? (ok | 0xC) : ((ok << 2) | 0x3);
            __m128d fl = _mm_cvtepi32_pd(_mm_cvttpd_epi32(phase));
            fl = _mm_sub_pd(fl, _mm_and_pd(_mm_cmpgt_pd(fl, phase), one));
            fl = _mm_or_pd(fl, _mm_and_pd(phase, sign));  // floor keeps the sign: floor(-0) is -0
            fractions[h] = _mm_cvtpd_ps(_mm_sub_pd(phase, fl));
            whole[h] = _mm_cvttpd_epi32(fl);
        }
        if (inRange != 0xF)
            break;
        _mm_storeu_ps(tt + n, _mm_movelh_ps(fractions[0], fractions[1]));
        __m128i i = _mm_unpacklo_epi64(whole[0], whole[1]);
        i = _mm_add_epi32(i, _mm_and_si128(_mm_cmplt_epi32(i, _mm_setzero_si128()), vsize));
        const __m128i i0 = _mm_sub_epi32(i, vone);
        const __m128i wrapped0 = _mm_add_epi32(i0, _mm_and_si128(_mm_cmplt_epi32(i0, _mm_setzero_si128()), vsize));
        __m128i i2 = _mm_add_epi32(i, vone);
        i2 = _mm_sub_epi32(i2, _mm_and_si128(_mm_cmpgt_epi32(i2, top), vsize));
        __m128i i3 = _mm_add_epi32(i, two);
        i3 = _mm_sub_epi32(i3, _mm_and_si128(_mm_cmpgt_epi32(i3, top), vsize));
        _mm_store_si128(reinterpret_cast<__m128i*>(&idx[0][n]), wrapped0);
        _mm_store_si128(reinterpret_cast<__m128i*>(&idx[1][n]), i);
        _mm_store_si128(reinterpret_cast<__m128i*>(&idx[2][n]), i2);
        _mm_store_si128(reinterpret_cast<__m128i*>(&idx[3][n]), i3);
    }
    for (int k = 0; k < n; ++k) {
        y0s[k] = table[idx[0][k]];
        y1s[k] = table[idx[1][k]];
        y2s[k] = table[idx[2][k]];
        y3s[k] = table[idx[3][k]];
    }
    return n;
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

// A batch of sine samples into their ring slots: the table reads first, then
// the interpolation over the whole batch, where samples do not wait on each
// other and the arithmetic runs side by side.
void SineBatch(const float* table, int size, double* phases, int64_t start, int count, float* ring)
{
    float tt[kSineBatch], y0s[kSineBatch], y1s[kSineBatch], y2s[kSineBatch], y3s[kSineBatch], out[kSineBatch];
    int n = 0;
    if (size > 2 && count > 0) {
        // The last phase fills the batch up to a whole register, so no phase
        // is left to the single steps; the extra samples are never stored.
        const int padded = (count + 3) / 4 * 4;
        for (int k = count; k < padded; ++k)
            phases[k] = phases[count - 1];
        n = SineReads(table, size, phases, padded, tt, y0s, y1s, y2s, y3s);
    }
    const int interpolated = n > count ? n : count;
    for (; n < count; ++n)
        SinePoints(table, size, phases[n], tt[n], y0s[n], y1s[n], y2s[n], y3s[n]);
    for (int n = 0; n < interpolated; ++n)
        Interpolate(out[n], tt[n], y0s[n], y1s[n], y2s[n], y3s[n]);
    ForRingRuns(static_cast<int>(start & kRingMask), count, [&](int slot, int offset, int n) {
        std::memcpy(ring + slot, out + offset, sizeof(float) * static_cast<size_t>(n));
    });
}

#if defined(__x86_64__) && defined(__GNUC__)
// SineBatch eight phases at a time, each register read and interpolated in
// one go. A phase with its four points inside the table (all but about one
// in a thousand) is floored in a register and its points come in one load;
// a register holding another takes the single steps.
__attribute__((target("avx2"))) void SineBatchAvx2(const float* table, int size, double* phases, int64_t start,
                                                   int count, float* ring)
{
    float out[kSineBatch];
    const int padded = (count + 7) / 8 * 8;
    for (int k = count; k < padded; ++k)
        phases[k] = phases[count - 1];
    const __m256i one = _mm256_set1_epi32(1);
    // 1 <= floor <= size - 3, as an unsigned bound on floor - 1.
    const __m256i inside = _mm256_set1_epi32(size - 4);
    const bool reads = size > 3;
    for (int n = 0; n < padded; n += 8) {
        const __m256d p0 = _mm256_loadu_pd(phases + n);
        const __m256d p1 = _mm256_loadu_pd(phases + n + 4);
        // Truncation is the floor for the phases that take the loads; any
        // other (negative, too high, not a number) fails the bound.
        const __m256i below = _mm256_sub_epi32(_mm256_set_m128i(_mm256_cvttpd_epi32(p1), _mm256_cvttpd_epi32(p0)), one);
        __m256 t, y0, y1, y2, y3;
        if (reads && _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(below, inside), inside)) == -1) {
            t = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(p1, _mm256_floor_pd(p1))),
                                _mm256_cvtpd_ps(_mm256_sub_pd(p0, _mm256_floor_pd(p0))));
            alignas(32) int32_t at[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at), below);
            const __m256 r0 = _mm256_loadu2_m128(table + at[4], table + at[0]);
            const __m256 r1 = _mm256_loadu2_m128(table + at[5], table + at[1]);
            const __m256 r2 = _mm256_loadu2_m128(table + at[6], table + at[2]);
            const __m256 r3 = _mm256_loadu2_m128(table + at[7], table + at[3]);
            const __m256d lo01 = _mm256_castps_pd(_mm256_unpacklo_ps(r0, r1));
            const __m256d hi01 = _mm256_castps_pd(_mm256_unpackhi_ps(r0, r1));
            const __m256d lo23 = _mm256_castps_pd(_mm256_unpacklo_ps(r2, r3));
            const __m256d hi23 = _mm256_castps_pd(_mm256_unpackhi_ps(r2, r3));
            y0 = _mm256_castpd_ps(_mm256_unpacklo_pd(lo01, lo23));
            y1 = _mm256_castpd_ps(_mm256_unpackhi_pd(lo01, lo23));
            y2 = _mm256_castpd_ps(_mm256_unpacklo_pd(hi01, hi23));
            y3 = _mm256_castpd_ps(_mm256_unpackhi_pd(hi01, hi23));
        } else {
            alignas(32) float a[5][8];
            for (int k = 0; k < 8; ++k)
                SinePoints(table, size, phases[n + k], a[0][k], a[1][k], a[2][k], a[3][k], a[4][k]);
            t = _mm256_load_ps(a[0]);
            y0 = _mm256_load_ps(a[1]);
            y1 = _mm256_load_ps(a[2]);
            y2 = _mm256_load_ps(a[3]);
            y3 = _mm256_load_ps(a[4]);
        }
        __m256 y;
        Interpolate(y, t, y0, y1, y2, y3);
        _mm256_storeu_ps(out + n, y);
    }
    ForRingRuns(static_cast<int>(start & kRingMask), count, [&](int slot, int offset, int n) {
        std::memcpy(ring + slot, out + offset, sizeof(float) * static_cast<size_t>(n));
    });
}
#endif

// The triangle's steady steps and the sine's of a voice over positions pos ..
// to - 1, in one loop so that their two chains overlap, with the state in
// locals (stores into the rings would otherwise reload every float of the
// voice). The samples go in stretches of consecutive slots, within one sine
// batch; those whose history holds the scale in use skip the per-sample check
// (both compare as floats), the history changing only now and then. A full
// batch goes to the ring.
template <bool kTri, bool kSine, bool kAvx2, class Voice>
__attribute__((always_inline)) inline void StepSteady(Voice& s, const float* table, int size, int lag, float rate,
                                                      float dcPole, int64_t pos, int64_t to)
{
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
#if defined(__x86_64__) && defined(__GNUC__)
                if (kAvx2)
                    SineBatchAvx2(table, size, s.batchPhase, s.batchStart, count, s.sine);
                else
#endif
                    SineBatch(table, size, s.batchPhase, s.batchStart, count, s.sine);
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

template <bool kTri, bool kSine, class Voice>
void StepSteadyBaseline(Voice& s, const float* table, int size, int lag, float rate, float dcPole, int64_t pos,
                        int64_t to)
{
    StepSteady<kTri, kSine, false>(s, table, size, lag, rate, dcPole, pos, to);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same steps in the AVX encoding: its three-operand forms spare the loop
// the copies the baseline's two-operand ones need.
template <bool kTri, bool kSine, class Voice>
__attribute__((target("avx2"))) void StepSteadyAvx2(Voice& s, const float* table, int size, int lag, float rate,
                                                    float dcPole, int64_t pos, int64_t to)
{
    StepSteady<kTri, kSine, true>(s, table, size, lag, rate, dcPole, pos, to);
}
#endif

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
#if defined(__x86_64__) && defined(__GNUC__)
    if (ActiveInstructionSet() != InstructionSet::kBaseline)
        StepSteadyAvx2<kTri, kSine>(s, mSine, mSineSize, 2 * mLookahead, mSampleRate, mDcPole, pos, to);
    else
#endif
        StepSteadyBaseline<kTri, kSine>(s, mSine, mSineSize, 2 * mLookahead, mSampleRate, mDcPole, pos, to);
}

void COscillateur::SineFlush(Voice& s)
{
    // Voices without the sine output flush an empty batch every block.
    if (s.batchCount == 0)
        return;
#if defined(__x86_64__) && defined(__GNUC__)
    if (ActiveInstructionSet() != InstructionSet::kBaseline)
        SineBatchAvx2(mSine, mSineSize, s.batchPhase, s.batchStart, s.batchCount, s.sine);
    else
#endif
        SineBatch(mSine, mSineSize, s.batchPhase, s.batchStart, s.batchCount, s.sine);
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

template <bool kSaw, bool kPulseRing, bool kTri, bool kGlide, bool kRewritten>
__attribute__((always_inline)) inline void WriteRingRun(const RingRun& w, int start, int n)
{
    ForRingRuns(start, n, [&](int slot, int offset, int count) {
        if (kSaw) {
            float* r = w.saw + slot;
            const double* p = w.phases + offset;
            for (int i = 0; i < count; ++i)
                r[i] += static_cast<float>(p[i]);
        }
        if (kPulseRing) {
            float* r = w.pulse + slot;
            for (int i = 0; i < count; ++i)
                r[i] += w.naivePulse;
        }
        if (kTri) {
            float* r = w.dcPulse + slot;
            if (kGlide) {
                const float* d = w.dcs + offset;
                for (int i = 0; i < count; ++i)
                    r[i] += d[i];
            } else {
                for (int i = 0; i < count; ++i)
                    r[i] += w.naiveDc;
            }
        }
        if (!kRewritten) {
            int64_t* r = w.edgeDist + slot;
            int64_t d = w.distance + static_cast<int64_t>(offset) * w.step;
            for (int i = 0; i < count; ++i) {
                d += w.step;
                r[i] = d;
            }
        }
        const int historyFrom = w.historyFrom;
        const int from = historyFrom > offset ? (historyFrom < offset + count ? historyFrom - offset : count) : 0;
        float* const histPeriod = w.histPeriod;
        float* const histWidth = w.histWidth;
        int64_t* const histHigh = w.histHigh;
        if (kGlide) {
            for (int i = from; i < count; ++i) {
                histPeriod[slot + i] = w.period;
                histWidth[slot + i] = w.widths[offset + i];
                histHigh[slot + i] = w.highs[offset + i];
            }
            return;
        }
        for (int i = from; i < count; ++i) {
            histPeriod[slot + i] = w.period;
            histWidth[slot + i] = w.width;
            histHigh[slot + i] = w.high;
        }
    });
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool kMasked>
__attribute__((target("avx2"), always_inline)) inline void AddEightAvx2(float* r, __m256 v, __m256i mask)
{
    if (kMasked)
        _mm256_maskstore_ps(r, mask, _mm256_add_ps(_mm256_maskload_ps(r, mask), v));
    else
        _mm256_storeu_ps(r, _mm256_add_ps(_mm256_loadu_ps(r), v));
}

// Eight samples of a stretch from i on; kMasked: only the first `left`.
template <bool kSaw, bool kPulseRing, bool kTri, bool kGlide, bool kRewritten, bool kMasked>
__attribute__((target("avx2"), always_inline)) inline void RingEightAvx2(const RingRun& w, int slot, int offset, int i,
                                                                         int left, __m256i& distance)
{
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i m32 = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), iota);
    const __m256i m64lo = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(m32));
    const __m256i m64hi = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(m32, 1));
    if (kSaw) {
        const double* p = w.phases + offset + i;
        const __m128 lo = _mm256_cvtpd_ps(kMasked ? _mm256_maskload_pd(p, m64lo) : _mm256_loadu_pd(p));
        const __m128 hi = _mm256_cvtpd_ps(kMasked ? _mm256_maskload_pd(p + 4, m64hi) : _mm256_loadu_pd(p + 4));
        AddEightAvx2<kMasked>(w.saw + slot + i, _mm256_set_m128(hi, lo), m32);
    }
    if (kPulseRing)
        AddEightAvx2<kMasked>(w.pulse + slot + i, _mm256_set1_ps(w.naivePulse), m32);
    if (kTri) {
        const float* d = w.dcs + offset + i;
        AddEightAvx2<kMasked>(
            w.dcPulse + slot + i,
            kGlide ? (kMasked ? _mm256_maskload_ps(d, m32) : _mm256_loadu_ps(d)) : _mm256_set1_ps(w.naiveDc), m32);
    }
    if (!kRewritten) {
        long long* r = reinterpret_cast<long long*>(w.edgeDist + slot + i);
        const __m256i step4 = _mm256_set1_epi64x(4 * w.step);
        const __m256i upper = _mm256_add_epi64(distance, step4);
        if (kMasked) {
            _mm256_maskstore_epi64(r, m64lo, distance);
            _mm256_maskstore_epi64(r + 4, m64hi, upper);
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(r), distance);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + 4), upper);
        }
        distance = _mm256_add_epi64(upper, step4);
    }
}

// Eight history slots from i on, of which the first `left`.
template <bool kGlide, bool kMasked>
__attribute__((target("avx2"), always_inline)) inline void HistoryEightAvx2(const RingRun& w, int slot, int offset,
                                                                            int i, int left)
{
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i m32 = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), iota);
    const __m256i m64lo = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(m32));
    const __m256i m64hi = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(m32, 1));
    float* const period = w.histPeriod + slot + i;
    float* const width = w.histWidth + slot + i;
    long long* const high = reinterpret_cast<long long*>(w.histHigh + slot + i);
    const __m256 p = _mm256_set1_ps(w.period);
    __m256 wd;
    __m256i h0, h1;
    if (kGlide) {
        const float* ws = w.widths + offset + i;
        const long long* hs = reinterpret_cast<const long long*>(w.highs + offset + i);
        wd = kMasked ? _mm256_maskload_ps(ws, m32) : _mm256_loadu_ps(ws);
        h0 = kMasked ? _mm256_maskload_epi64(hs, m64lo) : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hs));
        h1 = kMasked ? _mm256_maskload_epi64(hs + 4, m64hi)
                     : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hs + 4));
    } else {
        wd = _mm256_set1_ps(w.width);
        h0 = h1 = _mm256_set1_epi64x(w.high);
    }
    if (kMasked) {
        _mm256_maskstore_ps(period, m32, p);
        _mm256_maskstore_ps(width, m32, wd);
        _mm256_maskstore_epi64(high, m64lo, h0);
        _mm256_maskstore_epi64(high + 4, m64hi, h1);
    } else {
        _mm256_storeu_ps(period, p);
        _mm256_storeu_ps(width, wd);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(high), h0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(high + 4), h1);
    }
}

template <bool kSaw, bool kPulseRing, bool kTri, bool kGlide, bool kRewritten>
__attribute__((target("avx2"), always_inline)) inline void RingStretchAvx2(const RingRun& w, int slot, int offset,
                                                                           int count)
{
    const int64_t first = w.distance + static_cast<int64_t>(offset + 1) * w.step;
    __m256i distance = _mm256_setr_epi64x(first, first + w.step, first + 2 * w.step, first + 3 * w.step);
    int i = 0;
    for (; i + 8 <= count; i += 8)
        RingEightAvx2<kSaw, kPulseRing, kTri, kGlide, kRewritten, false>(w, slot, offset, i, 8, distance);
    if (i < count)
        RingEightAvx2<kSaw, kPulseRing, kTri, kGlide, kRewritten, true>(w, slot, offset, i, count - i, distance);
    const int historyFrom = w.historyFrom;
    i = historyFrom > offset ? (historyFrom < offset + count ? historyFrom - offset : count) : 0;
    for (; i + 8 <= count; i += 8)
        HistoryEightAvx2<kGlide, false>(w, slot, offset, i, 8);
    if (i < count)
        HistoryEightAvx2<kGlide, true>(w, slot, offset, i, count - i);
}

// The same writes eight slots at a time, the last few under a mask.
template <bool kSaw, bool kPulseRing, bool kTri, bool kGlide, bool kRewritten>
__attribute__((target("avx2"))) void WriteRingRunAvx2(RingRun w, int start, int n)
{
    // A copy of its own, so the stores cannot touch it: its values stay in registers.
    start &= kRingMask;
    const int first = n < COscillateur::kRingSize - start ? n : COscillateur::kRingSize - start;
    RingStretchAvx2<kSaw, kPulseRing, kTri, kGlide, kRewritten>(w, start, 0, first);
    if (first < n)
        RingStretchAvx2<kSaw, kPulseRing, kTri, kGlide, kRewritten>(w, 0, first, n - first);
}
#endif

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
#if defined(__x86_64__) && defined(__GNUC__)
    // A pending run is at most D samples long: too short for the wide path's call to pay.
    if (!kRewritten && mWideRuns)
        WriteRingRunAvx2<kSaw, kPulseRing, kTri, kGlide, kRewritten>(w, static_cast<int>(pos0 & kRingMask), n);
    else
#endif
        WriteRingRun<kSaw, kPulseRing, kTri, kGlide, kRewritten>(w, static_cast<int>(pos0 & kRingMask), n);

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

// Each voice's noise is a logistic map of its own, so the chains of all the
// voices stepping a block run side by side, four samples at a time. x holds
// one chain a lane (count lanes, a multiple of the width); rows receive
// 2x - 1 per sample, one row of kBlock a lane.
// The gain is below 4, so (gain x)(1 - x) stays below 1 even rounded: of the
// two clamps of a step (0 becomes 1e-6, 1 becomes 0.999999) only the first
// can ever act, and the second is left out.
constexpr double kNoiseGain = 3.999999523162842;
static_assert(kNoiseGain < 4.0, "a step never reaches 1");
static_assert(COscillateur::kBlock % 4 == 0, "the chains step four samples between stores");

void NoiseChains(double* x, int count, float* rows)
{
    const __m128d gain = _mm_set1_pd(kNoiseGain), one = _mm_set1_pd(1.0), two = _mm_set1_pd(2.0);
    const __m128d zero = _mm_setzero_pd(), low = _mm_set1_pd(1e-6);
    for (int i = 0; i < COscillateur::kBlock; i += 4) {
        for (int g = 0; g < count; g += 2) {
            __m128d v = _mm_loadu_pd(x + g);
            __m128 f[4];
            for (int k = 0; k < 4; ++k) {
                v = _mm_mul_pd(_mm_mul_pd(gain, v), _mm_sub_pd(one, v));
                const __m128d atZero = _mm_cmpeq_pd(v, zero);
                v = _mm_or_pd(_mm_and_pd(atZero, low), _mm_andnot_pd(atZero, v));
                f[k] = _mm_cvtpd_ps(_mm_sub_pd(_mm_mul_pd(two, v), one));
            }
            const __m128 s01 = _mm_unpacklo_ps(f[0], f[1]);
            const __m128 s23 = _mm_unpacklo_ps(f[2], f[3]);
            _mm_storeu_ps(rows + g * COscillateur::kBlock + i, _mm_movelh_ps(s01, s23));
            _mm_storeu_ps(rows + (g + 1) * COscillateur::kBlock + i, _mm_movehl_ps(s23, s01));
            _mm_storeu_pd(x + g, v);
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// kGroups registers of four chains step together, each kept in its register
// through the block: the steps of one register wait on each other, those of
// the others fill the wait.
template <int kGroups>
__attribute__((target("avx2"))) inline void NoiseGroupsAvx2(double* x, float* rows)
{
    const __m256d gain = _mm256_set1_pd(kNoiseGain), one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0);
    const __m256d zero = _mm256_setzero_pd(), low = _mm256_set1_pd(1e-6);
    __m256d v[kGroups];
    for (int j = 0; j < kGroups; ++j)
        v[j] = _mm256_loadu_pd(x + 4 * j);
    for (int i = 0; i < COscillateur::kBlock; i += 4) {
        __m128 f[kGroups][4];
        for (int k = 0; k < 4; ++k) {
            for (int j = 0; j < kGroups; ++j) {
                v[j] = _mm256_mul_pd(_mm256_mul_pd(gain, v[j]), _mm256_sub_pd(one, v[j]));
                v[j] = _mm256_blendv_pd(v[j], low, _mm256_cmp_pd(v[j], zero, _CMP_EQ_OQ));
                f[j][k] = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(two, v[j]), one));
            }
        }
        for (int j = 0; j < kGroups; ++j) {
            _MM_TRANSPOSE4_PS(f[j][0], f[j][1], f[j][2], f[j][3]);
            for (int k = 0; k < 4; ++k)
                _mm_storeu_ps(rows + (4 * j + k) * COscillateur::kBlock + i, f[j][k]);
        }
    }
    for (int j = 0; j < kGroups; ++j)
        _mm256_storeu_pd(x + 4 * j, v[j]);
}

__attribute__((target("avx2"))) void NoiseChainsAvx2(double* x, int count, float* rows)
{
    int g = 0;
    for (; g + 16 <= count; g += 16)
        NoiseGroupsAvx2<4>(x + g, rows + g * COscillateur::kBlock);
    switch ((count - g) / 4) {
    case 3:
        NoiseGroupsAvx2<3>(x + g, rows + g * COscillateur::kBlock);
        break;
    case 2:
        NoiseGroupsAvx2<2>(x + g, rows + g * COscillateur::kBlock);
        break;
    case 1:
        NoiseGroupsAvx2<1>(x + g, rows + g * COscillateur::kBlock);
        break;
    default:
        break;
    }
}
#endif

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

template <bool kTri, bool kPulse, bool kSaw>
__attribute__((always_inline)) inline void MainFromRings(float* out, const float* tri, const float* pulse,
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

static_assert(COscillateur::kBlock % 4 == 0 && COscillateur::kBlock % 8 == 4, "stores of eight, then one of four");

// A block of slots set to zero; written out store by store, since a loop of
// them is turned into a string store, slow at this length.
inline void ZeroBlock(float* p)
{
    const __m128 z = _mm_setzero_ps();
    for (int i = 0; i + 8 <= COscillateur::kBlock; i += 8) {
        _mm_storeu_ps(p + i, z);
        _mm_storeu_ps(p + i + 4, z);
    }
    _mm_storeu_ps(p + COscillateur::kBlock - 4, z);
}

void ZeroBlocks(float* saw, float* pulse, float* dcPulse, float* sine)
{
    ZeroBlock(saw);
    ZeroBlock(pulse);
    ZeroBlock(dcPulse);
    if (sine != nullptr)
        ZeroBlock(sine);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) inline void ZeroBlockAvx2(float* p)
{
    const __m256 z = _mm256_setzero_ps();
    for (int i = 0; i + 8 <= COscillateur::kBlock; i += 8)
        _mm256_storeu_ps(p + i, z);
    _mm_storeu_ps(p + COscillateur::kBlock - 4, _mm_setzero_ps());
}

__attribute__((target("avx2"))) void ZeroBlocksAvx2(float* saw, float* pulse, float* dcPulse, float* sine)
{
    ZeroBlockAvx2(saw);
    ZeroBlockAvx2(pulse);
    ZeroBlockAvx2(dcPulse);
    if (sine != nullptr)
        ZeroBlockAvx2(sine);
}
#endif

void ClearServed(float* saw, float* pulse, float* dcPulse, float* sine, int pos, bool wide)
{
    const int r = pos & kRingMask;
    if (r > COscillateur::kRingSize - COscillateur::kBlock) {
        ClearServedWrapped(saw, pulse, dcPulse, sine, r);
        return;
    }
    float* s = sine != nullptr ? sine + r : nullptr;
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide)
        ZeroBlocksAvx2(saw + r, pulse + r, dcPulse + r, s);
    else
#endif
        ZeroBlocks(saw + r, pulse + r, dcPulse + r, s);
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

// kBlock floats, or 2 kBlock for 64-bit entries.
template <int kFloats>
inline void CopyFloats(void* dst, const void* src)
{
    static_assert(kFloats % 4 == 0, "whole registers");
    const float* s = static_cast<const float*>(src);
    float* d = static_cast<float*>(dst);
    for (int i = 0; i < kFloats; i += 4)
        _mm_storeu_ps(d + i, _mm_loadu_ps(s + i));
}

#if defined(__x86_64__) && defined(__GNUC__)
template <int kFloats>
__attribute__((target("avx2"))) void CopyFloatsAvx2(void* dst, const void* src)
{
    static_assert(kFloats % 4 == 0, "whole registers");
    const float* s = static_cast<const float*>(src);
    float* d = static_cast<float*>(dst);
    for (int i = 0; i + 8 <= kFloats; i += 8)
        _mm256_storeu_ps(d + i, _mm256_loadu_ps(s + i));
    if (kFloats % 8 != 0)
        _mm_storeu_ps(d + kFloats - 4, _mm_loadu_ps(s + kFloats - 4));
}
#endif

template <int kFloats>
inline void CopyFloats(void* dst, const void* src, bool wide)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide) {
        CopyFloatsAvx2<kFloats>(dst, src);
        return;
    }
#endif
    CopyFloats<kFloats>(dst, src);
}

using MainRun = void (*)(float*, const float*, const float*, float, const float*, float, int);

template <bool kTri, bool kPulse, bool kSaw>
void MainFromRingsBaseline(float* out, const float* tri, const float* pulse, float pulseGain, const float* saw,
                           float sawGain, int readPos)
{
    MainFromRings<kTri, kPulse, kSaw>(out, tri, pulse, pulseGain, saw, sawGain, readPos);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool kTri, bool kPulse, bool kSaw>
__attribute__((target("avx2"))) void MainFromRingsAvx2(float* out, const float* tri, const float* pulse,
                                                       float pulseGain, const float* saw, float sawGain, int readPos)
{
    MainFromRings<kTri, kPulse, kSaw>(out, tri, pulse, pulseGain, saw, sawGain, readPos);
}
#endif

template <bool kAvx2>
MainRun ChooseMainRun(bool tri, bool pulse, bool saw)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (kAvx2) {
        static constexpr MainRun kRuns[2][2][2] = {
            {{nullptr, &MainFromRingsAvx2<false, false, true>},
             {&MainFromRingsAvx2<false, true, false>, &MainFromRingsAvx2<false, true, true>}},
            {{&MainFromRingsAvx2<true, false, false>, &MainFromRingsAvx2<true, false, true>},
             {&MainFromRingsAvx2<true, true, false>, &MainFromRingsAvx2<true, true, true>}},
        };
        return kRuns[tri][pulse][saw];
    }
#endif
    static constexpr MainRun kRuns[2][2][2] = {
        {{nullptr, &MainFromRingsBaseline<false, false, true>},
         {&MainFromRingsBaseline<false, true, false>, &MainFromRingsBaseline<false, true, true>}},
        {{&MainFromRingsBaseline<true, false, false>, &MainFromRingsBaseline<true, false, true>},
         {&MainFromRingsBaseline<true, true, false>, &MainFromRingsBaseline<true, true, true>}},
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
            CopyFloats<kBlock>(out, s.sine + mReadPos, wide);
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
            CopyFloats<2 * kBlock>(out, s.edgeDist + mReadPos, wide);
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
        const int width = wide ? 4 : 2;
        int padded = lanes;
        for (; padded % width != 0; ++padded)
            chains[padded] = 0.5;
#if defined(__x86_64__) && defined(__GNUC__)
        if (wide)
            NoiseChainsAvx2(chains, padded, noiseRows);
        else
#endif
            NoiseChains(chains, padded, noiseRows);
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
