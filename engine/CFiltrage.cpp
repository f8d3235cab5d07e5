#include "engine/CFiltrage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/EngineTables.h"
#include "engine/InstructionSets.h"
#include "engine/Lanes.h"
#include "engine/VectorSquares.h"

// The engine builds for x86-64 alone: SSE2 is its baseline, the wider paths
// are chosen at run time.
#include <immintrin.h>

void FillTanhTable(float* table)
{
    for (int n = 0; n < kTanhTableSize; ++n)
        table[n] = static_cast<float>(std::tanh(n / 10.0));
}

namespace {

// The dither's low 23 bits step as s <- s * 16807 mod 2^23; `steps` steps at once.
constexpr uint32_t DitherJump(int steps)
{
    uint32_t m = 1;
    for (int i = 0; i < steps; ++i)
        m = (m * 16807u) & 0x007FFFFFu;
    return m;
}

}  // namespace

// The voices of a block run side by side, one per lane, as many lanes to a
// vector register as the instruction set holds: the ladder recursion of one
// voice is too sequential to keep a core busy on its own. Each lane does the
// same float operations in the same order as a voice run alone, so the output
// is the same to the bit on every path. Samples pass through in chunks with
// the lanes side by side, so the ladder reads and writes whole vectors.
struct CFiltrage::Lanes {
    static constexpr int kChunk = kBlockLength;
    static constexpr int kMaxLanes = 2 * kNbVoices;  // two filters run together
    int count = 0;
    int padded = 0;  // count rounded up to whole vectors
    // Lanes whose voice starts from idle: its stages' kept inputs are cleared,
    // elsewhere each equals the stage before's output.
    uint64_t restarted = 0;
    const float* x[kMaxLanes];
    float* y[kMaxLanes];
    uint32_t dither[kMaxLanes];
    alignas(64) float in[4][kMaxLanes];
    alignas(64) float st[4][kMaxLanes];
    alignas(64) float fb[kMaxLanes];
    alignas(64) float g[kMaxLanes];
    alignas(64) float gStep[kMaxLanes];
    alignas(64) float kf[kMaxLanes];
    alignas(64) int32_t highPass[kMaxLanes];
    alignas(64) int32_t slope24[kMaxLanes];
    // One chunk: the dithered input and the output, lanes side by side.
    alignas(64) float u[kChunk][kMaxLanes];
    alignas(64) float out[kChunk][kMaxLanes];
};

CFiltrage::CFiltrage()
    : mSampleRate(44100.0f), mInvSampleRate(1.0f / 44100.0f), mVoiceCount(kNbVoices), mBlock(kBlockLength),
      mGuard(kDefaultGuardLength), mExpTable(nullptr), mOwnExpTable(nullptr), mExpSize(0), mExpStart(0.0f),
      mExpEnd(0.0f), mOffsetCoef(0.0f), mOffsetTarget(0.0f), mOffset(0.0f), mResonanceOffset(0.0f), mDepthKind16(0.0f),
      mDepthKind16Scale(0.0f), mDitherJump(DitherJump(kBlockLength))
{
    FillTanhTable(mTanh);
    ResetVoices();
}

CFiltrage::~CFiltrage()
{
    Fin();
}

void CFiltrage::ResetVoices()
{
    ++mWiring;
    for (int v = 0; v < kNbVoices; ++v) {
        mState[v] = mPrevState[v] = kVoiceIdle;
        mType[v] = kLowPass;
        mSlope[v] = kSlope12;
        mCutoffTarget[v] = mCutoff[v] = 200.0f;
        mBaseQ[v] = 1.0f;
        mDepthKind18[v] = mDepthKind19[v] = 0.0f;
        for (int j = 0; j < 4; ++j)
            mStageIn[j][v] = mStageOut[j][v] = 0.0f;
        mFeedback[v] = 0.0f;
        mG[v] = 0.0f;
        mGCutoff[v] = 0.0f;
        mLastCutoff[v] = 200.0f;
        mLastQ[v] = 1.0f;
        mLastK[v] = 1.0f / 5.8f;
        mInput[v] = mMod16[v] = mMod17[v] = mMod18[v] = mMod19[v] = mMod22[v] = nullptr;
        mMod20[v].Clear();
        mMod21[v].Clear();
    }
}

int CFiltrage::Init(const ParamFiltrage& param, int mode, float sampleRate)
{
    Fin();
    TakeSizes(param, mode == kInitMode, kNbVoices, mVoiceCount, mBlock, mGuard);
    mDitherJump = DitherJump(mBlock);
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
    mMaxCutoff = TopCutoff(sampleRate);

    if (param.expTable && param.expSize > 1 && param.expEnd > param.expStart) {
        mExpTable = param.expTable;
        mExpSize = static_cast<int>(param.expSize);
        mExpStart = param.expStart;
        mExpEnd = param.expEnd;
    } else {
        mOwnExpTable = new (std::nothrow) float[kExpTableSize];
        if (!mOwnExpTable) {
            Fin();
            return 1;
        }
        FillExponentialTable(mOwnExpTable);
        mExpTable = mOwnExpTable;
        mExpSize = kExpTableSize;
        mExpStart = kExpRangeStart;
        mExpEnd = kExpRangeEnd;
    }

    mExpScale = static_cast<float>(mExpSize) / (mExpEnd - mExpStart);
    mExpBias = static_cast<float>(mExpSize) * mExpStart / (mExpEnd - mExpStart);

    mLanes.reset(new (std::nothrow) Lanes);
    if (!mLanes || !mOutStorage.AllocateFor(mOutput, kNbVoices, mGuard, mBlock)) {
        Fin();
        return 1;
    }

    ResetVoices();
    mOffsetTarget = mOffset = 0.0f;
    mResonanceOffset = 0.0f;
    mDepthKind16 = mDepthKind16Scale = 0.0f;
    mUse.Reset();
    ChgtFreq(sampleRate);
    return 0;
}

void CFiltrage::Fin()
{
    mOutStorage.Release();
    mLanes.reset();
    delete[] mOwnExpTable;
    mOwnExpTable = nullptr;
    mExpTable = nullptr;
    for (int v = 0; v < kNbVoices; ++v)
        mOutput[v] = BufferAudio();
}

void CFiltrage::ChgtFreq(float sampleRate)
{
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
    mOffsetCoef = OnePoleBlockCoef(50.0, sampleRate * 0.001, mBlock);
    mMaxCutoff = TopCutoff(sampleRate);
    // A rate change silences every voice: a ladder left non-finite by an
    // earlier rate must not carry it into the next one.
    for (int v = 0; v < kNbVoices; ++v) {
        float sum = mFeedback[v] + mG[v];
        for (int j = 0; j < 4; ++j)
            sum += mStageIn[j][v] + mStageOut[j][v];
        if (!std::isfinite(sum)) {
            mFeedback[v] = mG[v] = 0.0f;
            for (int j = 0; j < 4; ++j)
                mStageIn[j][v] = mStageOut[j][v] = 0.0f;
        }
        mGCutoff[v] = 0.0f;  // the gain follows the rate
    }
}

// The gain polynomial holds up to the angle the top cutoff makes at 44.1 kHz;
// below that rate the top cutoff comes down with the rate (beyond that angle
// the ladder turns unstable).
float CFiltrage::TopCutoff(float sampleRate)
{
    return sampleRate < kReferenceRate ? kMaxCutoff * (sampleRate / kReferenceRate) : kMaxCutoff;
}

int CFiltrage::Parametrage(const ParamFiltrage& param, int command)
{
    const int v = ClampVoice(param.voice);
    switch (command) {
    case kCmdCutoff:
        SetCutoff(v, param.cutoff, param.resonance, param.type);
        break;
    case kCmdVoiceState:
        SetVoiceState(mState[v], param.voiceState, mOutput[v]);
        break;
    case kCmdVoiceDepths:
        mDepthKind18[v] = param.depthKind18;
        mDepthKind19[v] = param.depthKind19;
        break;
    case kCmdDepthKind16:
        mDepthKind16 = param.depthKind16;
        mDepthKind16Scale = param.depthKind16Scale;
        break;
    case kCmdVoiceCount:
        mVoiceCount = ClampVoiceCount(param.voiceCount);
        break;
    case kCmdGlobalOffset:
        mOffsetTarget = param.cutoffOffset;
        mResonanceOffset = param.resonance;
        break;
    case kCmdSlope:
        mSlope[v] = param.type == 0 ? kSlope12 : kSlope24;
        break;
    default:
        break;
    }
    return 0;
}

void CFiltrage::SetVoices(uint32_t voices, const float* cutoff, const float* drift, const float* resonance,
                          int64_t type, const int64_t* state)
{
    for (; voices != 0; voices &= voices - 1u) {
        const int v = __builtin_ctz(voices);
        SetCutoff(v, cutoff[v] * drift[v], resonance[v], type);
        SetVoiceState(mState[v], state[v], mOutput[v]);
    }
}

BufferAudio* CFiltrage::GetAdrOutput(int voice)
{
    mUse.Take();
    return &mOutput[ClampVoice(voice)];
}

void CFiltrage::LibereAdrOutput()
{
    mUse.Release();
}

void CFiltrage::SetAdrBufferInput(BufferAudio* buffer, int voice)
{
    ++mWiring;
    mInput[ClampVoice(voice)] = buffer;
}

int CFiltrage::SetAdrBufferModulation(int kind, BufferAudio* buffer, int voice, long sourceId)
{
    ++mWiring;
    const int v = ClampVoice(voice);
    switch (kind) {
    case kModLfo:
        mMod16[v] = buffer;
        return 0;
    case kModEnvelope:
        mMod17[v] = buffer;
        return 0;
    case kModPressure:
        mMod18[v] = buffer;
        return 0;
    case kModVelocity:
        mMod19[v] = buffer;
        return 0;
    case kModKeyTrack:
        mMod22[v] = buffer;
        return 0;
    case kModCutoff:
        return mMod20[v].Add(buffer, sourceId) ? 0 : 1;
    case kModResonance:
        return mMod21[v].Add(buffer, sourceId) ? 0 : 1;
    default:
        return 1;
    }
}

void CFiltrage::LibereAdrInput(int kind, int voice, long sourceId)
{
    ++mWiring;
    const int v = ClampVoice(voice);
    switch (kind) {
    case kModLfo:
        mMod16[v] = nullptr;
        return;
    case kModEnvelope:
        mMod17[v] = nullptr;
        return;
    case kModPressure:
        mMod18[v] = nullptr;
        return;
    case kModVelocity:
        mMod19[v] = nullptr;
        return;
    case kModKeyTrack:
        mMod22[v] = nullptr;
        return;
    case kAudioInput:
        mInput[v] = nullptr;
        return;
    case kModCutoff:
        mMod20[v].Remove(sourceId);
        return;
    case kModResonance:
        mMod21[v].Remove(sourceId);
        return;
    default:
        return;
    }
}

bool CFiltrage::BeginBlock()
{
    if (!mUse.on) {
        if (mUse.ClearDue()) {
            for (int v = 0; v < kNbVoices; ++v)
                mOutput[v].Clear();
        }
        return false;
    }
    if (mOutStorage.Empty() || !mLanes)
        return false;
    mOffset += (mOffsetTarget - mOffset) * mOffsetCoef;
    return true;
}

void CFiltrage::Filtrage()
{
    if (BeginBlock())
        RunBlock(this, nullptr);
}

void CFiltrage::Filtrage(CFiltrage& first, CFiltrage& second)
{
    if (!first.BeginBlock()) {
        second.Filtrage();
        return;
    }
    // A second filter that is off clears its outputs at its turn, after the
    // first has read them.
    const bool together = second.mUse.on && !second.mOutStorage.Empty() && second.mLanes &&
                          first.mBlock == second.mBlock && first.ApartFrom(second);
    if (!together) {
        RunBlock(&first, nullptr);
        second.Filtrage();
        return;
    }
    second.BeginBlock();
    RunBlock(&first, &second);
}

// Asked again only after either filter's wiring changed.
bool CFiltrage::ApartFrom(const CFiltrage& second)
{
    PairCheck& c = mPairCheck;
    if (c.second != &second || c.wiring != mWiring || c.secondWiring != second.mWiring) {
        c.second = &second;
        c.wiring = mWiring;
        c.secondWiring = second.mWiring;
        c.apart = !ReadsFrom(second) && !second.ReadsFrom(*this);
    }
    return c.apart;
}

// Whether any voice reads one of the other's outputs.
bool CFiltrage::ReadsFrom(const CFiltrage& other) const
{
    const auto from = reinterpret_cast<uintptr_t>(other.mOutput);
    const auto to = reinterpret_cast<uintptr_t>(other.mOutput + kNbVoices);
    const auto inside = [from, to](const BufferAudio* b) {
        const auto p = reinterpret_cast<uintptr_t>(b);
        return p >= from && p < to;
    };
    for (int v = 0; v < kNbVoices; ++v) {
        if (inside(mInput[v]) || inside(mMod16[v]) || inside(mMod17[v]) || inside(mMod18[v]) || inside(mMod19[v]) ||
            inside(mMod22[v]))
            return true;
        for (int s = 0; s < kModulationSlots; ++s)
            if (inside(mMod20[v].source[s]) || inside(mMod21[v].source[s]))
                return true;
    }
    return false;
}

namespace {

// `n` floats, eight at a time where they can.
inline void CopyFloats(float* to, const float* from, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        std::memcpy(to + i, from + i, 8 * sizeof(float));
    for (; i < n; ++i)
        to[i] = from[i];
}

}  // namespace

// Each voice's stage state moves between the filter and its lane by runs of
// consecutive voices: mostly the voices sound together, one run.
void CFiltrage::MoveStages(Lanes& lanes, const int* voices, int begin, int end, bool in)
{
    for (int l = begin; l < end;) {
        const int v = voices[l];
        // The voices rise strictly: the rest is one run when its last lies as
        // far from its first in voices as in lanes.
        int n = voices[end - 1] - v == end - 1 - l ? end - l : 1;
        while (l + n < end && voices[l + n] == v + n)
            ++n;
        for (int j = 0; j < 4; ++j) {
            if (in) {
                CopyFloats(lanes.in[j] + l, mStageIn[j] + v, n);
                CopyFloats(lanes.st[j] + l, mStageOut[j] + v, n);
            } else {
                CopyFloats(mStageIn[j] + v, lanes.in[j] + l, n);
                CopyFloats(mStageOut[j] + v, lanes.st[j] + l, n);
            }
        }
        if (in)
            CopyFloats(lanes.fb + l, mFeedback + v, n);
        else
            CopyFloats(mFeedback + v, lanes.fb + l, n);
        l += n;
    }
}

void CFiltrage::RunBlock(CFiltrage* first, CFiltrage* second)
{
    Lanes& lanes = *first->mLanes;
    lanes.count = 0;
    lanes.restarted = 0;
    int voices[Lanes::kMaxLanes];
    CFiltrage* const filters[2] = {first, second};
    int begin[2] = {0, 0};
    int end[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        if (filters[k]) {
            begin[k] = lanes.count;
            filters[k]->PrepareVoices(lanes, voices);
            end[k] = lanes.count;
        }
    }
    if (lanes.count > 0)
        RunLanes(lanes, first->mBlock, first->mTanh);
    for (int k = 0; k < 2; ++k) {
        CFiltrage* f = filters[k];
        if (!f)
            continue;
        f->MoveStages(lanes, voices, begin[k], end[k], false);
        if (end[k] > begin[k])
            f->mDither.state = lanes.dither[end[k] - 1];
        std::memcpy(f->mPrevState, f->mState, sizeof f->mState);
    }
}

// Modulation is read once per block, from each input's first sample.
inline float CFiltrage::CutoffModulation(int v) const
{
    float s = mOffset;
    if (mMod17[v])
        s += mMod17[v]->data[0];
    if (mMod16[v]) {
        if (mMod18[v])
            s += mMod16[v]->data[0] * 0.5f * (mDepthKind16 + mMod18[v]->data[0] * mDepthKind16Scale);
        else
            s += mMod16[v]->data[0] * 0.5f * mDepthKind16;
    }
    if (mMod18[v])
        s += mMod18[v]->data[0] * mDepthKind18[v];
    if (mMod19[v])
        s += mMod19[v]->data[0] * mDepthKind19[v];
    if (mMod22[v])
        s += mMod22[v]->data[0];
    mMod20[v].AddFirstSamples(s);
    return s;
}

inline float CFiltrage::ResonanceModulation(int v, bool slope24) const
{
    float r = slope24 ? mResonanceOffset * 0.25f : mResonanceOffset;
    mMod21[v].AddFirstSamples(r);
    return r;
}

namespace {

ORVAN_LANE_BODIES_BEGIN
// Per-voice values of a register's lanes' voices (which rise strictly), read
// and written where the voices are, the lanes past `count` left alone.
// Mostly the voices are consecutive: whole runs then, one voice at a time
// otherwise.
template <class L>
struct VoiceRun {
    using F = typename L::F;
    const int* voice;  // padded to a whole register with valid voices
    int count;
    bool together;

    __attribute__((always_inline)) VoiceRun(const int* voices, int n)
        : voice(voices), count(n), together(voices[n - 1] - voices[0] == n - 1)
    {
    }
    __attribute__((always_inline)) void Load(const float* from, F& value) const
    {
        if (together) {
            value = L::LoadFirst(from + voice[0], count);
            return;
        }
        value = L::Pick(from, voice);
    }
    // All bits in the lanes whose voice's value is `value`, also written to
    // the first `count` of `to` unless it is null. The answers gather in an
    // integer, not in memory read back as a register, which would stall.
    __attribute__((always_inline)) void Equal(const int64_t* from, int64_t value, int32_t* to, F& mask) const
    {
        int bits = 0;
        if (together)
            for (int k = 0; k < count; ++k)
                bits |= static_cast<int>(from[voice[0] + k] == value) << k;
        else
            for (int k = 0; k < count; ++k)
                bits |= static_cast<int>(from[voice[k]] == value) << k;
        if (to)
            for (int k = 0; k < count; ++k)
                to[k] = -((bits >> k) & 1);
        mask = L::FromBits(bits);
    }
    __attribute__((always_inline)) void Store(float* to, const F& value) const
    {
        if (together) {
            L::StoreFirst(to + voice[0], value, count);
            return;
        }
        alignas(64) float values[L::kWidth];
        L::Store(values, value);
        for (int k = 0; k < count; ++k)
            to[voice[k]] = values[k];
    }
};

}  // namespace

// This filter's sounding voices into the lanes from lanes.count on, each
// lane's voice into voices[]: the modulation sums and the bookkeeping one
// voice at a time, the cutoff, resonance and gain arithmetic a register of
// voices at a time, each branch a select.
template <class L>
__attribute__((always_inline)) inline void CFiltrage::PrepareVoicesWith(Lanes& lanes, int* voices)
{
    using F = typename L::F;
    using I = typename L::I;
    constexpr int W = L::kWidth;
    // This filter's lanes from firstLane on, padded to whole registers with
    // its first voice, so every lane reads some voice's values. The padding
    // stays within voices[]: a pair's first filter holds at most 32 lanes.
    const int firstLane = lanes.count;
    int* const voice = voices + firstLane;
    alignas(64) float cutoffSum[kNbVoices + W];
    alignas(64) float resonanceSum[kNbVoices + W];
    int n = 0;
    for (int v = 0; v < mVoiceCount; ++v) {
        if (mState[v] != kVoiceSounding || !mInput[v] || !mInput[v]->data)
            continue;
        BufferAudio& out = mOutput[v];
        out.KeepHistory();
        cutoffSum[n] = CutoffModulation(v);
        resonanceSum[n] = ResonanceModulation(v, mSlope[v] == kSlope24);
        voice[n] = v;
        lanes.x[firstLane + n] = mInput[v]->data;
        lanes.y[firstLane + n] = out.data;
        ++n;
    }
    lanes.count = firstLane + n;
    if (n == 0)
        return;
    for (int l = n; l < (n + W - 1) / W * W; ++l) {
        voice[l] = voice[0];
        cutoffSum[l] = resonanceSum[l] = 0.0f;
    }

    const F minCutoff = L::Set(kMinCutoff);
    const F maxCutoff = L::Set(mMaxCutoff);
    const F minQ = L::Set(kMinQ);
    const F maxQ = L::Set(kMaxQ);
    const F zero = L::Zero();
    const F one = L::Set(1.0f);
    const F expFirst = L::Set(mExpTable[0]);
    const F expLast = L::Set(mExpTable[mExpSize - 1]);
    // The voices share one dither sequence, taken a block at a time in voice
    // order: each lane starts where the lanes before it leave it, the first
    // where the last block left it.
    const uint32_t ditherStart = mDither.state;
    uint32_t power = 1u;
    for (int j = 0; j < n; j += W) {
        const int m = n - j < W ? n - j : W;
        const VoiceRun<L> at(voice + j, m);
        const int l = firstLane + j;
        F slope24, highPass, restarts;
        at.Equal(mSlope, kSlope24, lanes.slope24 + l, slope24);
        at.Equal(mType, kHighPass, lanes.highPass + l, highPass);
        at.Equal(mPrevState, kVoiceIdle, nullptr, restarts);
        // A voice that starts from idle has its stages' kept inputs cleared.
        for (uint32_t bits = static_cast<uint32_t>(L::Bits(restarts)); bits != 0; bits &= bits - 1u) {
            const int k = __builtin_ctz(bits);
            lanes.restarted |= uint64_t{1} << (l + k);
            for (int stage = 0; stage < 4; ++stage)
                mStageIn[stage][voice[j + k]] = 0.0f;
        }

        F target, cutoff;
        at.Load(mCutoffTarget, target);
        at.Load(mCutoff, cutoff);
        cutoff = L::Add(cutoff, L::Mul(L::Sub(target, cutoff), L::Set(0.05f)));
        cutoff = L::Select(restarts, target, cutoff);
        at.Store(mCutoff, cutoff);

        // 256^s from the table, interpolated; its ends beyond them, the last
        // case taken first.
        const F s = L::Load(cutoffSum + j);
        const F position = L::Sub(L::Mul(s, L::Set(mExpScale)), L::Set(mExpBias));
        const I entry = L::Truncate(position);
        const I beyondLast = L::GreaterI(entry, L::SetI(static_cast<uint32_t>(mExpSize - 2)));
        const I beforeFirst = L::GreaterI(L::SetI(0u), entry);
        const I read = L::AndNotI(L::OrI(beyondLast, beforeFirst), entry);
        const F frac = L::Sub(position, L::ToFloat(entry));
        const F low = L::Gather(mExpTable, read);
        const F high = L::Gather(mExpTable + 1, read);
        F scale = L::Add(L::Mul(low, L::Sub(one, frac)), L::Mul(high, frac));
        scale = L::Select(L::AsFloat(beforeFirst), expFirst, scale);
        scale = L::Select(L::AsFloat(beyondLast), expLast, scale);
        scale = L::Select(L::NotGreater(s, L::Set(mExpStart)), expFirst, scale);  // also a NaN sum
        scale = L::Select(L::GreaterEqual(s, L::Set(mExpEnd)), expLast, scale);

        F f = L::Select(L::NotEqual(s, zero), L::Mul(cutoff, scale), cutoff);
        f = L::Select(L::NotGreaterEqual(f, minCutoff), minCutoff, f);  // also a NaN cutoff
        f = L::Select(L::Greater(f, maxCutoff), maxCutoff, f);

        const F r = L::Load(resonanceSum + j);
        F q;
        at.Load(mBaseQ, q);
        q = L::Select(L::NotEqual(r, zero), L::Add(q, L::Mul(L::Set(20.0f), r)), q);
        q = L::Select(L::NotGreaterEqual(q, minQ), minQ, q);
        q = L::Select(L::Greater(q, maxQ), maxQ, q);
        q = L::Select(slope24, L::Mul(q, L::Set(2.8f)), q);

        F k = L::Div(q, L::Set(5.8f));
        k = L::Select(highPass, L::Add(k, one), k);
        at.Store(mLastCutoff, f);
        at.Store(mLastQ, q);
        at.Store(mLastK, k);

        // The cutoff mostly holds from block to block (often at a clamp), and
        // the gain with it: the polynomial is kept only where it moved.
        F g, heldCutoff;
        at.Load(mG, g);
        at.Load(mGCutoff, heldCutoff);
        const F w = L::Mul(L::Mul(L::Set(6.2831853f), f), L::Set(mInvSampleRate));
        const F w2 = L::Mul(L::Mul(L::Set(0.4342f), w), w);
        const F w3 = L::Mul(L::Mul(L::Mul(L::Set(0.1381f), w), w), w);
        const F w4 = L::Mul(L::Mul(L::Mul(L::Mul(L::Set(0.0202f), w), w), w), w);
        const F polynomial = L::Sub(L::Add(L::Sub(L::Mul(L::Set(0.9892f), w), w2), w3), w4);
        const F gNew = L::Select(L::NotEqual(f, heldCutoff), polynomial, g);
        at.Store(mG, gNew);
        at.Store(mGCutoff, f);  // where it held, f is already there

        L::StoreFirst(lanes.g + l, g, m);
        L::StoreFirst(lanes.gStep + l, L::Div(L::Sub(gNew, g), L::Set(static_cast<float>(mBlock))), m);
        L::StoreFirst(lanes.kf + l, L::Mul(L::Set(0.52f), k), m);
        // Lane t steps the dither t times: its low bits times 16807^t.
        for (int t = 0; t < m; ++t) {
            lanes.dither[l + t] = j + t == 0 ? ditherStart : ((ditherStart * power) & 0x007FFFFFu) | 0x40000000u;
            power *= mDitherJump;
        }
    }
    MoveStages(lanes, voices, firstLane, lanes.count, true);
}

struct CFiltrage::PrepareVoicesBody {
    template <class L>
    __attribute__((always_inline)) static void Run(CFiltrage* filter, Lanes* lanes, int* voices)
    {
        filter->PrepareVoicesWith<L>(*lanes, voices);
    }
};

void CFiltrage::PrepareVoices(Lanes& lanes, int* voices)
{
    RunOnSet<PrepareVoicesBody>(ActiveInstructionSet(), this, &lanes, voices);
}

// A block through the lanes, a chunk at a time: its dithered inputs into
// them, the ladders, its outputs out of them.
struct CFiltrage::LanesBody {
    template <class L>
    __attribute__((always_inline)) static void Run(Lanes* lanes, int block, const float* table)
    {
        Lanes& Ln = *lanes;
        const int count = Ln.count;
        Ln.padded = (count + L::kWidth - 1) / L::kWidth * L::kWidth;
        // Lanes past the last voice run on silence; nothing reads them.
        for (int l = count; l < Ln.padded; ++l) {
            for (int j = 0; j < 4; ++j)
                Ln.in[j][l] = Ln.st[j][l] = 0.0f;
            Ln.fb[l] = Ln.g[l] = Ln.gStep[l] = Ln.kf[l] = 0.0f;
            Ln.highPass[l] = Ln.slope24[l] = 0;
        }
        if (Ln.padded > count)
            for (int i = 0; i < Lanes::kChunk; ++i)
                std::memset(Ln.u[i] + count, 0, sizeof(float) * (Ln.padded - count));
        const float beyond = table[48] + (table[49] - table[48]) * 0.99998856f;

        for (int start = 0; start < block; start += Lanes::kChunk) {
            const int n = block - start < Lanes::kChunk ? block - start : Lanes::kChunk;
            InputsWith<L>(Ln, start, n);
            LaddersWith<L>(Ln, n, table, beyond);
            Ln.restarted = 0;  // the next chunk's kept inputs are the stages' last outputs
            OutputsWith<L>(Ln, start, n);
        }
    }
};

void CFiltrage::RunLanes(Lanes& lanes, int block, const float* table)
{
    RunOnSet<Apart<LanesBody>>(ActiveInstructionSet(), &lanes, block, table);
}

namespace {

// The dither states k + 1 steps on from `state` (its low 23 bits times
// 16807^(k+1)), and the noise of each: a square's steps are independent
// products, not a chain of multiplies.
template <class L>
__attribute__((always_inline)) inline void NoiseAfter(const typename L::I& state, int k, typename L::I& stepped,
                                                      typename L::F& noise)
{
    static constexpr uint32_t kPowers[8] = {DitherJump(1), DitherJump(2), DitherJump(3), DitherJump(4),
                                            DitherJump(5), DitherJump(6), DitherJump(7), DitherJump(8)};
    stepped = L::OrI(L::AndI(L::MulLowI(state, kPowers[k]), L::SetI(0x007FFFFFu)), L::SetI(0x40000000u));
    noise = L::Mul(L::Sub(L::AsFloat(stepped), L::Set(3.0f)), L::Set(1e-30f));
}

// Whether every sample of a square is too loud for the dither to move it:
// from 2^-50 on, half a step of the float is far above the dither's 1e-30,
// so x plus the dither rounds back to x. Zero, the quietest samples, infinity
// and NaN take the sum.
template <class L>
__attribute__((always_inline)) inline bool DitherCannotMove(const typename L::F (&r)[L::kWidth])
{
    // The bits of |x| moved down by 2^-50's and the sign bit flipped: from
    // 2^-50 up to the largest float they are the lowest values a signed lane
    // holds, anything quieter wraps to the top and infinity and NaN lie above
    // them, so one signed maximum over the square tells.
    constexpr uint32_t kQuietest = 0x26800000u;  // 2^-50
    constexpr uint32_t kLargest = 0x7F7FFFFFu;   // the largest finite float
    const auto magnitude = L::SetI(0x7FFFFFFFu);
    const auto moved = L::SetI(0x80000000u - kQuietest);
    auto top = L::SetI(0x80000000u);
    for (int k = 0; k < L::kWidth; ++k)
        top = L::MaxI(top, L::AddI(L::AndI(L::AsInt(r[k]), magnitude), moved));
    return L::Bits(L::AsFloat(L::GreaterI(top, L::SetI(0x80000000u + (kLargest - kQuietest))))) == 0;
}

}  // namespace

// The dithered input of a chunk, lanes side by side, each voice on its own
// dither sequence, a step a sample. Each group of a register's voices reads
// its samples as squares turned in registers (the last, short one by loads
// of its first samples). Lanes past the last voice read the group's first
// voice; nothing reads them.
template <class L>
__attribute__((always_inline)) inline void CFiltrage::InputsWith(Lanes& Ln, int start, int n)
{
    using F = typename L::F;
    using I = typename L::I;
    constexpr int W = L::kWidth;
    const int count = Ln.count;
    for (int l = count; l < Ln.padded; ++l)
        Ln.dither[l] = 0x40000000u;
    for (int l = 0; l < Ln.padded; l += W) {
        const float* x[W];
        for (int k = 0; k < W; ++k)
            x[k] = Ln.x[l + k < count ? l + k : l] + start;
        I state = L::LoadIU(Ln.dither + l);
        I stepped = state;
        F noise;
        int i = 0;
        for (; i + W <= n; i += W) {
            F r[W];
            for (int k = 0; k < W; ++k)
                r[k] = L::LoadU(x[k] + i);
            L::Transpose(r);
            if (DitherCannotMove<L>(r)) {
                for (int k = 0; k < W; ++k)
                    L::Store(Ln.u[i + k] + l, r[k]);
                NoiseAfter<L>(state, W - 1, stepped, noise);  // only the state, a square's steps on
            } else {
                for (int k = 0; k < W; ++k) {
                    NoiseAfter<L>(state, k, stepped, noise);
                    L::Store(Ln.u[i + k] + l, L::Add(r[k], noise));
                }
            }
            state = stepped;
        }
        if (i < n) {
            const int rows = n - i;
            F r[W];
            for (int k = 0; k < W; ++k)
                r[k] = L::LoadFirst(x[k] + i, rows);
            L::Transpose(r);
            for (int k = 0; k < rows; ++k) {
                NoiseAfter<L>(state, k, stepped, noise);
                L::Store(Ln.u[i + k] + l, L::Add(r[k], noise));
            }
            state = stepped;
        }
        L::StoreI(reinterpret_cast<int32_t*>(Ln.dither + l), state);
    }
}

// A chunk's output into each voice's buffer: squares of a register's lanes by
// as many samples, each turned in registers so every voice's samples are
// stored at once (the last, short square by stores of its first samples);
// the voices past the last whole register one by one.
template <class L>
__attribute__((always_inline)) inline void CFiltrage::OutputsWith(Lanes& Ln, int start, int n)
{
    using F = typename L::F;
    constexpr int W = L::kWidth;
    int l = 0;
    for (; l + W <= Ln.count; l += W) {
        int i = 0;
        for (; i + W <= n; i += W) {
            F r[W];
            for (int k = 0; k < W; ++k)
                r[k] = L::Load(Ln.out[i + k] + l);
            L::Transpose(r);
            for (int k = 0; k < W; ++k)
                L::StoreU(Ln.y[l + k] + start + i, r[k]);
        }
        if (i < n) {
            const int rows = n - i;
            F r[W];
            for (int k = 0; k < W; ++k)
                r[k] = k < rows ? L::Load(Ln.out[i + k] + l) : L::Zero();
            L::Transpose(r);
            for (int k = 0; k < W; ++k)
                L::StoreFirst(Ln.y[l + k] + start + i, r[k], rows);
        }
    }
    for (; l < Ln.count; ++l) {
        float* y = Ln.y[l] + start;
        for (int i = 0; i < n; ++i)
            y[i] = Ln.out[i][l];
    }
}

namespace {
constexpr float kA0 = 10.0f / 13.0f;
constexpr float kA1 = 3.0f / 13.0f;
}  // namespace

namespace {

// The rows of a table read, picked pairwise by the index's bits from kBit on
// (those above the rows' span): the lowest picks within pairs of rows, the
// next between pairs of pairs, until one is left in row[0].
template <class L, int kBit, int kRows, int N>
__attribute__((always_inline)) inline void PickRows(const typename L::I& index, typename L::F (&row)[N])
{
    if constexpr (kRows > 1) {
        const typename L::M chosen = L::template BitM<kBit>(index);
        for (int k = 0; 2 * k < kRows; ++k)
            row[k] = 2 * k + 1 < kRows ? L::SelectM(chosen, row[2 * k + 1], row[2 * k]) : row[2 * k];
        PickRows<L, kBit + 1, (kRows + 1) / 2>(index, row);
    }
}

constexpr int Log2(int n)
{
    return n > 1 ? 1 + Log2(n / 2) : 0;
}

// table[index] and table[index + 1] lane by lane, for indices below kEntries,
// without a gather: gathers are slow on some processors, and this read sits
// on the ladder's feedback. Each row of the table a permute spans is
// permuted by the index's low bits, then the rows are picked by its higher
// ones (one row on the baseline, whose permute reads each lane's entry).
template <class L, int kEntries>
__attribute__((always_inline)) inline void ReadTanh(const float* table, const typename L::I& index, typename L::F& low,
                                                    typename L::F& high)
{
    constexpr int kSpan = L::kPermuteSpan;
    constexpr int kRows = (kEntries + kSpan - 1) / kSpan;
    static_assert(kRows * kSpan + 1 <= kTanhPadded, "the rows read lie within the padded table");
    typename L::F* const value[2] = {&low, &high};
    for (int next = 0; next < 2; ++next) {
        typename L::F row[kRows];
        for (int k = 0; k < kRows; ++k)
            row[k] = L::Permute(table + next + kSpan * k, index);
        PickRows<L, Log2(kSpan), kRows>(index, row);
        *value[next] = row[0];
    }
}

}  // namespace

#define ORVAN_EACH_REGISTER _Pragma("GCC unroll 4") for (int r = 0; r < R; ++r)

// The ladder state of R registers of lanes, held in registers across a run's
// samples, and its stages' steps; the runs of every set share them and
// differ only in how they choose outputs and read the tanh table.
template <class L, int R, bool kFirst>
struct CFiltrage::LadderRegisters {
    using F = typename L::F;
    static constexpr int W = L::kWidth;
    F in[R], st[4][R], fb[R], g[R];

    __attribute__((always_inline)) void Load(const Lanes& Ln, int first)
    {
        ORVAN_EACH_REGISTER
        {
            const int l = first + W * r;
            in[r] = L::Load(Ln.in[0] + l);
            for (int j = 0; j < 4; ++j)
                st[j][r] = L::Load(Ln.st[j] + l);
            fb[r] = L::Load(Ln.fb + l);
            g[r] = L::Load(Ln.g + l);
        }
    }

    // Sample i's input less the feedback (into u) through the four stages.
    __attribute__((always_inline)) void Stages(const Lanes& Ln, int first, int i, F (&u)[R])
    {
        const F va0 = L::Set(kA0);
        const F va1 = L::Set(kA1);
        F vin[R], t[R], previous[R];
        ORVAN_EACH_REGISTER
        {
            const int l = first + W * r;
            u[r] = L::Sub(L::Load(Ln.u[i] + l), L::Mul(L::Load(Ln.kf + l), fb[r]));
            vin[r] = u[r];
        }
        ORVAN_EACH_REGISTER
        {
            previous[r] = in[r];
            in[r] = u[r];
        }
        _Pragma("GCC unroll 4") for (int j = 0; j < 4; ++j)
        {
            ORVAN_EACH_REGISTER t[r] = L::Add(L::Mul(va0, vin[r]), L::Mul(va1, previous[r]));
            ORVAN_EACH_REGISTER t[r] = L::Sub(t[r], st[j][r]);
            ORVAN_EACH_REGISTER t[r] = L::Mul(t[r], g[r]);
            ORVAN_EACH_REGISTER
            {
                if (j < 3)
                    previous[r] = kFirst ? L::Load(Ln.in[j + 1] + first + W * r) : st[j][r];
                st[j][r] = L::Add(st[j][r], t[r]);
                vin[r] = st[j][r];
            }
        }
    }

    // Register r's output when the run's lanes choose alike (kSelect names
    // how); false when they choose lane by lane.
    template <int kSelect>
    __attribute__((always_inline)) bool Output(int r, const F (&u)[R], F& out) const
    {
        if constexpr (kSelect == kLow12)
            out = st[1][r];
        else if constexpr (kSelect == kLow24)
            out = st[3][r];
        else if constexpr (kSelect == kHigh12)
            out = L::Sub(u[r], st[1][r]);
        else if constexpr (kSelect == kHigh24)
            out = L::Sub(u[r], st[3][r]);
        return kSelect != kByLane;
    }

    __attribute__((always_inline)) void Store(Lanes& Ln, int first) const
    {
        ORVAN_EACH_REGISTER
        {
            const int l = first + W * r;
            L::Store(Ln.in[0] + l, in[r]);
            for (int j = 0; j < 4; ++j) {
                if (j < 3)
                    L::Store(Ln.in[j + 1] + l, st[j][r]);
                L::Store(Ln.st[j] + l, st[j][r]);
            }
            L::Store(Ln.fb + l, fb[r]);
            L::Store(Ln.g + l, g[r]);
        }
    }
};

#undef ORVAN_EACH_REGISTER

// Whether a run's real lanes (those past the voices are never read) all
// choose their outputs alike, and how.
int CFiltrage::ChooseOutputs(const Lanes& L, int first, int lanes)
{
    // The masks are all bits or none: alike where every lane's AND equals
    // their OR (a loop the compiler turns into vector reductions).
    const int end = std::min(L.count, first + lanes);
    int32_t highPassAll = -1, highPassAny = 0, slope24All = -1, slope24Any = 0;
    for (int l = first; l < end; ++l) {
        highPassAll &= L.highPass[l];
        highPassAny |= L.highPass[l];
        slope24All &= L.slope24[l];
        slope24Any |= L.slope24[l];
    }
    if (highPassAll != highPassAny || slope24All != slope24Any)
        return kByLane;
    return highPassAny ? (slope24Any ? kHigh24 : kHigh12) : (slope24Any ? kLow24 : kLow12);
}

// Runs of up to four registers of `width` lanes; a chunk's first step apart
// where a run holds a voice that starts from idle.
void CFiltrage::RunLadders(Lanes& L, int n, int width, const float* table, float beyond,
                           const LadderRun (&firstSteps)[4], const LadderRun (&runs)[4][kSelects])
{
    const uint64_t runLanes = (uint64_t{1} << (4 * width)) - 1u;
    for (int l = 0; l < L.padded; l += 4 * width) {
        const int registers = std::min(4, (L.padded - l) / width);
        const LadderRun run = runs[registers - 1][ChooseOutputs(L, l, registers * width)];
        if ((L.restarted >> l) & runLanes) {
            firstSteps[registers - 1](&L, l, 0, 1, table, beyond);
            run(&L, l, 1, n, table, beyond);
        } else {
            run(&L, l, 0, n, table, beyond);
        }
    }
}

template <int R, bool kFirst, int kSelect>
struct CFiltrage::LadderBody {
    template <class L>
    __attribute__((always_inline)) static void Run(Lanes* lanes, int first, int begin, int end, const float* table,
                                                   float beyond)
    {
        LadderRunWith<L, R, kFirst, kSelect>(*lanes, first, begin, end, table, beyond);
    }
};

#define ORVAN_LADDER_RUN(R, kFirst, kSelect)                                                                           \
    EntryOn<L, LadderBody<R, kFirst, kSelect>, Lanes*, int, int, int, const float*, float>()
#define ORVAN_LADDER_RUNS(R)                                                                                           \
    {                                                                                                                  \
        ORVAN_LADDER_RUN(R, false, kByLane), ORVAN_LADDER_RUN(R, false, kLow12), ORVAN_LADDER_RUN(R, false, kLow24),   \
            ORVAN_LADDER_RUN(R, false, kHigh12), ORVAN_LADDER_RUN(R, false, kHigh24)                                   \
    }

// The ladders' steps in runs of up to four registers whose ladders advance
// together, one operation at a time across the run: a ladder's step is one
// long chain of dependent operations, and only chains interleaved this finely
// keep the core busy (one register's whole step after another fills the
// reorder window with a single chain). Each run is compiled for L's set.
template <class L>
__attribute__((always_inline)) inline void CFiltrage::LaddersWith(Lanes& Ln, int n, const float* table, float beyond)
{
    static constexpr LadderRun kFirstSteps[4] = {ORVAN_LADDER_RUN(1, true, kByLane), ORVAN_LADDER_RUN(2, true, kByLane),
                                                 ORVAN_LADDER_RUN(3, true, kByLane),
                                                 ORVAN_LADDER_RUN(4, true, kByLane)};
    static constexpr LadderRun kRuns[4][kSelects] = {ORVAN_LADDER_RUNS(1), ORVAN_LADDER_RUNS(2), ORVAN_LADDER_RUNS(3),
                                                     ORVAN_LADDER_RUNS(4)};
    RunLadders(Ln, n, L::kWidth, table, beyond, kFirstSteps, kRuns);
}
#undef ORVAN_LADDER_RUNS
#undef ORVAN_LADDER_RUN

#define ORVAN_EACH_REGISTER _Pragma("GCC unroll 4") for (int r = 0; r < R; ++r)

// R registers of lanes from `first` on, their state held in registers across
// the samples. A stage's previous input is the stage before's output at the
// last step, so only the first stage's is carried, except at the first step
// of a run holding a voice that starts from idle (kFirst), where the kept ones
// are read: that voice has its stages' inputs cleared but not their outputs.
template <class L, int R, bool kFirst, int kSelect>
__attribute__((always_inline)) inline void CFiltrage::LadderRunWith(Lanes& Ln, int first, int begin, int end,
                                                                    const float* table, float beyond)
{
    using F = typename L::F;
    using I = typename L::I;
    using M = typename L::M;
    constexpr int W = L::kWidth;
    LadderRegisters<L, R, kFirst> ladder;
    ladder.Load(Ln, first);
    F(&st)[4][R] = ladder.st;
    F(&fb)[R] = ladder.fb;
    F(&g)[R] = ladder.g;
    for (int i = begin; i < end; ++i) {
        F u[R], t[R];
        ladder.Stages(Ln, first, i, u);
        ORVAN_EACH_REGISTER
        {
            const int l = first + W * r;
            F out;
            if (!ladder.template Output<kSelect>(r, u, out)) {
                const F lp = L::SelectM(L::LoadM(Ln.slope24 + l), st[3][r], st[1][r]);
                out = L::SelectM(L::LoadM(Ln.highPass + l), L::Sub(u[r], lp), lp);
            }
            L::Store(Ln.out[i] + l, out);
            g[r] = L::Add(g[r], L::Load(Ln.gStep + l));
        }
        // The feedback's tanh from the table: interpolated at 10 |a|, or just
        // short of the last entry from 48.99999 on.
        F a[R], x[R], f[R];
        M inside[R];
        I index[R];
        ORVAN_EACH_REGISTER a[r] = L::Mul(L::Set(0.75f), st[3][r]);
        ORVAN_EACH_REGISTER x[r] = L::Mul(L::Abs(a[r]), L::Set(10.0f));
        ORVAN_EACH_REGISTER inside[r] = L::LessM(x[r], L::Set(48.99999f));
        ORVAN_EACH_REGISTER x[r] = L::KeepM(inside[r], x[r]);
        ORVAN_EACH_REGISTER index[r] = L::Truncate(x[r]);
        ORVAN_EACH_REGISTER f[r] = L::Sub(x[r], L::ToFloat(index[r]));
        // The feedback mostly stays below index 32: a run reads fewer rows then.
        I any = index[0];
        for (int r = 1; r < R; ++r)
            any = L::OrI(any, index[r]);
        F low[R], high[R];
        if (L::NoneSet(L::AndI(any, L::SetI(~31u)))) {
            ORVAN_EACH_REGISTER ReadTanh<L, 32>(table, index[r], low[r], high[r]);
        } else {
            ORVAN_EACH_REGISTER ReadTanh<L, kTanhEntries>(table, index[r], low[r], high[r]);
        }
        ORVAN_EACH_REGISTER t[r] = L::Add(L::Mul(low[r], L::Sub(L::Set(1.0f), f[r])), L::Mul(high[r], f[r]));
        ORVAN_EACH_REGISTER t[r] = L::SelectM(inside[r], t[r], L::Set(beyond));
        ORVAN_EACH_REGISTER
        {
            const M negative = L::LessM(a[r], L::Zero());
            t[r] = L::SelectM(negative, L::Xor(t[r], L::Set(-0.0f)), t[r]);
        }
        ORVAN_EACH_REGISTER fb[r] = L::Mul(L::Set(1.33f), t[r]);
    }
    ladder.Store(Ln, first);
}

#undef ORVAN_EACH_REGISTER
ORVAN_LANE_BODIES_END
