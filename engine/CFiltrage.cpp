#include "engine/CFiltrage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/EngineTables.h"
#include "engine/InstructionSets.h"
#include "engine/VectorSquares.h"

// The engine builds for x86-64 alone: SSE2 is its baseline, the wider paths
// are chosen at run time.
#include <immintrin.h>

namespace {

inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

}  // namespace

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
    // The baseline path's table reads, per sample.
    alignas(16) float frac[kMaxLanes];
    alignas(16) int32_t index[kMaxLanes];
    alignas(16) int32_t inside[kMaxLanes];
    alignas(16) int32_t negative[kMaxLanes];
    alignas(16) float low[kMaxLanes];
    alignas(16) float high[kMaxLanes];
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

inline float CFiltrage::ExpLookup(float s) const
{
    if (s >= mExpEnd)
        return mExpTable[mExpSize - 1];
    if (!(s > mExpStart))  // also a NaN sum
        return mExpTable[0];
    const float index = s * mExpScale - mExpBias;
    int i = static_cast<int>(index);
    if (i >= mExpSize - 1)
        return mExpTable[mExpSize - 1];
    if (i < 0)
        return mExpTable[0];
    const float f = index - static_cast<float>(i);
    return mExpTable[i] * (1.0f - f) + mExpTable[i + 1] * f;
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

// This filter's sounding voices into the lanes from lanes.count on, each
// lane's voice into voices[].
void CFiltrage::PrepareVoices(Lanes& lanes, int* voices)
{
    if (ActiveInstructionSet() != InstructionSet::kBaseline) {
        PrepareVoicesAvx2(lanes, voices);
        return;
    }
    const int firstLane = lanes.count;
    for (int v = 0; v < mVoiceCount; ++v) {
        if (mState[v] != kVoiceSounding || !mInput[v] || !mInput[v]->data)
            continue;
        mCutoff[v] += (mCutoffTarget[v] - mCutoff[v]) * 0.05f;

        BufferAudio& out = mOutput[v];
        out.KeepHistory();

        const float s = CutoffModulation(v);
        const bool slope24 = mSlope[v] == kSlope24;
        const float r = ResonanceModulation(v, slope24);

        const bool restart = mPrevState[v] == kVoiceIdle;
        if (restart) {
            mCutoff[v] = mCutoffTarget[v];
            for (int j = 0; j < 4; ++j)
                mStageIn[j][v] = 0.0f;
        }

        float f = mCutoff[v];
        if (s != 0.0f)
            f *= ExpLookup(s);
        if (!(f >= kMinCutoff))  // also catches NaN
            f = kMinCutoff;
        if (f > mMaxCutoff)
            f = mMaxCutoff;

        float q = mBaseQ[v];
        if (r != 0.0f)
            q += 20.0f * r;
        if (!(q >= kMinQ))
            q = kMinQ;
        if (q > kMaxQ)
            q = kMaxQ;
        if (slope24)
            q *= 2.8f;

        const bool highPass = mType[v] == kHighPass;
        float k = q / 5.8f;
        if (highPass)
            k += 1.0f;
        mLastCutoff[v] = f;
        mLastQ[v] = q;
        mLastK[v] = k;

        // The cutoff mostly holds from block to block (often at a clamp), and
        // the gain with it.
        const float g = mG[v];
        float gNew = g;
        if (f != mGCutoff[v]) {
            const float w = 6.2831853f * f * mInvSampleRate;
            gNew = 0.9892f * w - 0.4342f * w * w + 0.1381f * w * w * w - 0.0202f * w * w * w * w;
            mG[v] = gNew;
            mGCutoff[v] = f;
        }

        // The voices share one dither sequence, taken a block at a time in voice
        // order: this voice starts where the voices before it leave it.
        const int l = lanes.count++;
        voices[l] = v;
        if (restart)
            lanes.restarted |= uint64_t{1} << l;
        lanes.dither[l] = l == firstLane ? mDither.state
                                         : ((lanes.dither[l - 1] * mDitherJump) & 0x007FFFFFu) | 0x40000000u;
        lanes.x[l] = mInput[v]->data;
        lanes.y[l] = out.data;
        lanes.g[l] = g;
        lanes.gStep[l] = (gNew - g) / static_cast<float>(mBlock);
        lanes.kf[l] = 0.52f * k;
        lanes.highPass[l] = highPass ? -1 : 0;  // all bits: a vector select mask
        lanes.slope24[l] = slope24 ? -1 : 0;
    }
    MoveStages(lanes, voices, firstLane, lanes.count, true);
}

void CFiltrage::RunLanes(Lanes& L, int block, const float* table)
{
    const InstructionSet set = ActiveInstructionSet();
    const int width = set == InstructionSet::kBaseline ? 4 : 8;
    const int count = L.count;
    L.padded = (count + width - 1) / width * width;
    // Lanes past the last voice run on silence; nothing reads them.
    for (int l = count; l < L.padded; ++l) {
        for (int j = 0; j < 4; ++j)
            L.in[j][l] = L.st[j][l] = 0.0f;
        L.fb[l] = L.g[l] = L.gStep[l] = L.kf[l] = 0.0f;
        L.highPass[l] = L.slope24[l] = 0;
        L.low[l] = L.high[l] = 0.0f;
    }
    if (L.padded > count)
        for (int i = 0; i < Lanes::kChunk; ++i)
            std::memset(L.u[i] + count, 0, sizeof(float) * (L.padded - count));
    const float beyond = table[48] + (table[49] - table[48]) * 0.99998856f;

    for (int start = 0; start < block; start += Lanes::kChunk) {
        const int n = block - start < Lanes::kChunk ? block - start : Lanes::kChunk;
        if (set != InstructionSet::kBaseline) {
            InputsAvx2(L, start, n);
            if (set == InstructionSet::kAvx512)
                LadderAvx512(L, n, table, beyond);
            else
                LadderAvx2(L, n, table, beyond);
            L.restarted = 0;  // the next chunk's kept inputs are the stages' last outputs
            OutputsAvx2(L, start, n);
            continue;
        }
        Inputs(L, start, n);
        LadderBaseline(L, n, table, beyond);
        Outputs(L, start, n, 0);
    }
}

// The dithered input of a chunk, lanes side by side: each voice takes its own
// dither sequence, a step a sample.
void CFiltrage::Inputs(Lanes& L, int start, int n)
{
    for (int l = 0; l < L.count; ++l) {
        const float* x = L.x[l] + start;
        uint32_t state = L.dither[l];
        for (int i = 0; i < n; ++i) {
            state = ((state * 16807u) & 0x007FFFFFu) | 0x40000000u;
            float value;
            std::memcpy(&value, &state, sizeof value);
            L.u[i][l] = x[i] + (value - 3.0f) * 1e-30f;
        }
        L.dither[l] = state;
    }
}

// A chunk's output into each voice's buffer, from lane `from` on.
void CFiltrage::Outputs(Lanes& L, int start, int n, int from)
{
    for (int l = from; l < L.count; ++l) {
        float* y = L.y[l] + start;
        for (int i = 0; i < n; ++i)
            y[i] = L.out[i][l];
    }
}

namespace {
constexpr float kA0 = 10.0f / 13.0f;
constexpr float kA1 = 3.0f / 13.0f;
}  // namespace

void CFiltrage::LadderBaseline(Lanes& L, int n, const float* table, float beyond)
{
    const int count = L.count;
    const int padded = L.padded;
    for (int i = 0; i < n; ++i) {
        const __m128 va0 = _mm_set1_ps(kA0);
        const __m128 va1 = _mm_set1_ps(kA1);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        for (int l = 0; l < padded; l += 4) {
            const __m128 u = _mm_sub_ps(_mm_load_ps(L.u[i] + l),
                                        _mm_mul_ps(_mm_load_ps(L.kf + l), _mm_load_ps(L.fb + l)));
            const __m128 g = _mm_load_ps(L.g + l);
            __m128 vin = u;
            __m128 st[4];
            for (int j = 0; j < 4; ++j) {
                const __m128 previous = _mm_load_ps(L.in[j] + l);
                const __m128 t = _mm_add_ps(_mm_mul_ps(va0, vin), _mm_mul_ps(va1, previous));
                _mm_store_ps(L.in[j] + l, vin);
                const __m128 s0 = _mm_load_ps(L.st[j] + l);
                st[j] = _mm_add_ps(s0, _mm_mul_ps(_mm_sub_ps(t, s0), g));
                _mm_store_ps(L.st[j] + l, st[j]);
                vin = st[j];
            }
            const __m128 lp = Select(_mm_load_ps(reinterpret_cast<const float*>(L.slope24 + l)), st[3], st[1]);
            _mm_store_ps(L.out[i] + l,
                         Select(_mm_load_ps(reinterpret_cast<const float*>(L.highPass + l)), _mm_sub_ps(u, lp), lp));
            _mm_store_ps(L.g + l, _mm_add_ps(g, _mm_load_ps(L.gStep + l)));
            // The feedback's tanh from the table: interpolated at 10 |a|, or
            // just short of the last entry from 48.99999 on.
            const __m128 a = _mm_mul_ps(_mm_set1_ps(0.75f), st[3]);
            const __m128 x = _mm_mul_ps(_mm_and_ps(a, magnitude), _mm_set1_ps(10.0f));
            const __m128 inside = _mm_cmplt_ps(x, _mm_set1_ps(48.99999f));
            const __m128 xi = _mm_and_ps(inside, x);
            const __m128i index = _mm_cvttps_epi32(xi);
            _mm_store_si128(reinterpret_cast<__m128i*>(L.index + l), index);
            _mm_store_ps(L.frac + l, _mm_sub_ps(xi, _mm_cvtepi32_ps(index)));
            _mm_store_ps(reinterpret_cast<float*>(L.inside + l), inside);
            _mm_store_ps(reinterpret_cast<float*>(L.negative + l), _mm_cmplt_ps(a, _mm_setzero_ps()));
        }
        for (int l = 0; l < count; ++l) {
            L.low[l] = table[L.index[l]];
            L.high[l] = table[L.index[l] + 1];
        }
        for (int l = 0; l < padded; l += 4) {
            const __m128 f = _mm_load_ps(L.frac + l);
            __m128 t = _mm_add_ps(_mm_mul_ps(_mm_load_ps(L.low + l), _mm_sub_ps(_mm_set1_ps(1.0f), f)),
                                  _mm_mul_ps(_mm_load_ps(L.high + l), f));
            t = Select(_mm_load_ps(reinterpret_cast<const float*>(L.inside + l)), t, _mm_set1_ps(beyond));
            t = Select(_mm_load_ps(reinterpret_cast<const float*>(L.negative + l)), _mm_xor_ps(t, _mm_set1_ps(-0.0f)),
                       t);
            _mm_store_ps(L.fb + l, _mm_mul_ps(_mm_set1_ps(1.33f), t));
        }
    }
}

// GCC 12 warns about the undefined source lanes its own AVX-512 headers use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace {

// The dither states k + 1 steps on from `state` (its low 23 bits times
// 16807^(k+1)), and the noise of each: a square's eight steps are eight
// independent products, not a chain of eight multiplies.
__attribute__((target("avx2"))) inline __m256 NoiseAfter(__m256i state, int k, __m256i& stepped)
{
    static constexpr uint32_t kPowers[8] = {DitherJump(1), DitherJump(2), DitherJump(3), DitherJump(4),
                                            DitherJump(5), DitherJump(6), DitherJump(7), DitherJump(8)};
    const __m256i low = _mm256_and_si256(_mm256_mullo_epi32(state, _mm256_set1_epi32(kPowers[k])),
                                         _mm256_set1_epi32(0x007FFFFF));
    stepped = _mm256_or_si256(low, _mm256_set1_epi32(0x40000000));
    return _mm256_mul_ps(_mm256_sub_ps(_mm256_castsi256_ps(stepped), _mm256_set1_ps(3.0f)), _mm256_set1_ps(1e-30f));
}

// table[index] and table[index + 1] in eight lanes without a gather: gathers
// are slow on some processors, and this read sits on the ladder's feedback.
// Each row of eight entries is permuted by the index's low bits, then the
// rows are picked by its bits 3, 4 and 5 (shifted up to the sign bit the
// blends test). Four rows serve indices below 32, seven all of them.
template <int Rows>
__attribute__((target("avx2"))) inline void ReadTanh(const float* table, __m256i index, __m256& low, __m256& high)
{
    static_assert(Rows == 4 || Rows == kTanhRows, "a run reads four rows or all");
    const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(index, 28));
    const __m256 bit4 = _mm256_castsi256_ps(_mm256_slli_epi32(index, 27));
    const __m256 bit5 = _mm256_castsi256_ps(_mm256_slli_epi32(index, 26));
    __m256* const value[2] = {&low, &high};
    for (int next = 0; next < 2; ++next) {
        __m256 row[Rows];
        for (int k = 0; k < Rows; ++k)
            row[k] = _mm256_permutevar8x32_ps(_mm256_loadu_ps(table + next + 8 * k), index);
        __m256 v = _mm256_blendv_ps(_mm256_blendv_ps(row[0], row[1], bit3), _mm256_blendv_ps(row[2], row[3], bit3),
                                    bit4);
        if (Rows > 4) {
            const __m256 upper = _mm256_blendv_ps(_mm256_blendv_ps(row[4], row[5], bit3), row[6], bit4);
            v = _mm256_blendv_ps(v, upper, bit5);
        }
        *value[next] = v;
    }
}

// Whether every sample of a square is too loud for the dither to move it:
// from 2^-50 on, half a step of the float is far above the dither's 1e-30,
// so x plus the dither rounds back to x. Zero, the quietest samples, infinity
// and NaN take the sum.
__attribute__((target("avx2"))) inline bool DitherCannotMove(const __m256 (&r)[8])
{
    constexpr int32_t kQuietest = 0x26800000;  // 2^-50
    constexpr int32_t kLargest = 0x7F7FFFFF;   // the largest finite float
    const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF);
    // |x| - 2^-50, as unsigned, is at most the span below only for the
    // finite samples from 2^-50 on; a quieter one wraps around.
    __m256i offset = _mm256_setzero_si256();
    for (int k = 0; k < 8; ++k)
        offset = _mm256_max_epu32(offset, _mm256_sub_epi32(_mm256_and_si256(_mm256_castps_si256(r[k]), magnitude),
                                                           _mm256_set1_epi32(kQuietest)));
    const __m256i span = _mm256_set1_epi32(kLargest - kQuietest);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(offset, span), span)) == -1;
}

}  // namespace

namespace {

// Per-voice values of up to eight lanes' voices (which rise strictly), read
// and written where the voices are, the lanes past `count` left alone.
// Mostly the voices are consecutive: whole loads and stores then, gathers
// and single stores otherwise.
struct VoiceLanes {
    const int32_t* voice;  // padded to eight with valid voices
    int count;
    __m256i real;  // the first `count` lanes
    bool together;

    __attribute__((target("avx2"), always_inline)) VoiceLanes(const int32_t* voices, int n)
        : voice(voices), count(n), real(FirstLanes8(n)), together(voices[n - 1] - voices[0] == n - 1)
    {
    }
    __attribute__((target("avx2"), always_inline)) __m256 Load(const float* from) const
    {
        if (together)
            return _mm256_maskload_ps(from + voice[0], real);
        return _mm256_i32gather_ps(from, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(voice)), 4);
    }
    // All bits in the lanes whose voice's value is `value`.
    __attribute__((target("avx2"), always_inline)) __m256i Equal(const int64_t* from, int64_t value) const
    {
        __m256i half[2];
        if (together) {
            const auto* at = reinterpret_cast<const long long*>(from + voice[0]);
            const __m256i count4 = _mm256_set1_epi64x(count);
            half[0] = _mm256_maskload_epi64(at, _mm256_cmpgt_epi64(count4, _mm256_setr_epi64x(0, 1, 2, 3)));
            half[1] = _mm256_maskload_epi64(at + 4, _mm256_cmpgt_epi64(count4, _mm256_setr_epi64x(4, 5, 6, 7)));
        } else {
            const auto* at = reinterpret_cast<const long long*>(from);
            const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(voice));
            half[0] = _mm256_i32gather_epi64(at, _mm256_castsi256_si128(index), 8);
            half[1] = _mm256_i32gather_epi64(at, _mm256_extracti128_si256(index, 1), 8);
        }
        // Each 64-bit answer's low half, lanes 0..3 from the first, 4..7 from the second.
        const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
        const __m256i wanted = _mm256_set1_epi64x(value);
        return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(_mm256_cmpeq_epi64(half[0], wanted), lowHalves),
                                  _mm256_permutevar8x32_epi32(_mm256_cmpeq_epi64(half[1], wanted), lowHalves), 0xF0);
    }
    __attribute__((target("avx2"), always_inline)) void Store(float* to, __m256 value) const
    {
        if (together) {
            _mm256_maskstore_ps(to + voice[0], real, value);
            return;
        }
        alignas(32) float values[8];
        _mm256_store_ps(values, value);
        for (int k = 0; k < count; ++k)
            to[voice[k]] = values[k];
    }
};

}  // namespace

// The baseline's per-voice preparation, eight voices to a register: the
// modulation sums and the bookkeeping stay scalar, the cutoff, resonance and
// gain arithmetic runs in lanes with the same operations in the same order,
// each branch a blend.
__attribute__((target("avx2"))) void CFiltrage::PrepareVoicesAvx2(Lanes& lanes, int* voices)
{
    const int firstLane = lanes.count;
    uint32_t sounding = 0;
    for (int v = 0; v < kNbVoices; v += 4) {
        const __m256i state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mState + v));
        const __m256i equal = _mm256_cmpeq_epi64(state, _mm256_set1_epi64x(kVoiceSounding));
        sounding |= static_cast<uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(equal))) << v;
    }
    sounding &= static_cast<uint32_t>((uint64_t{1} << mVoiceCount) - 1u);

    // This filter's lanes from firstLane on, padded to whole registers with
    // its first voice, so every lane reads some voice's values. The padding
    // stays within voices[]: a pair's first filter holds at most 32 lanes.
    int* const voice = voices + firstLane;
    alignas(32) float cutoffSum[kNbVoices + 8];
    alignas(32) float resonanceSum[kNbVoices + 8];
    int n = 0;
    for (; sounding != 0; sounding &= sounding - 1u) {
        const int v = __builtin_ctz(sounding);
        if (!mInput[v] || !mInput[v]->data)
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
    for (int l = n; l < (n + 7) / 8 * 8; ++l) {
        voice[l] = voice[0];
        cutoffSum[l] = resonanceSum[l] = 0.0f;
    }

    // Lane k of the first register steps the dither k times (none for the
    // first), each register after eight more.
    alignas(32) uint32_t powers[8];
    powers[0] = 1u;
    for (int k = 1; k < 8; ++k)
        powers[k] = powers[k - 1] * mDitherJump;
    const __m256i stepEight = _mm256_set1_epi32(static_cast<int>(powers[7] * mDitherJump));
    __m256i power = _mm256_load_si256(reinterpret_cast<const __m256i*>(powers));
    const __m256i ditherStart = _mm256_set1_epi32(static_cast<int>(mDither.state));

    const __m256 minCutoff = _mm256_set1_ps(kMinCutoff);
    const __m256 maxCutoff = _mm256_set1_ps(mMaxCutoff);
    const __m256 minQ = _mm256_set1_ps(kMinQ);
    const __m256 maxQ = _mm256_set1_ps(kMaxQ);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 expFirst = _mm256_set1_ps(mExpTable[0]);
    const __m256 expLast = _mm256_set1_ps(mExpTable[mExpSize - 1]);
    for (int j = 0; j < n; j += 8) {
        const int m = n - j < 8 ? n - j : 8;
        const VoiceLanes at(voice + j, m);
        const __m256i real = at.real;
        const int l = firstLane + j;
        const __m256i slope24Mask = at.Equal(mSlope, kSlope24);
        const __m256i highPassMask = at.Equal(mType, kHighPass);
        _mm256_maskstore_epi32(lanes.slope24 + l, real, slope24Mask);
        _mm256_maskstore_epi32(lanes.highPass + l, real, highPassMask);
        const __m256 slope24 = _mm256_castsi256_ps(slope24Mask);
        const __m256 highPass = _mm256_castsi256_ps(highPassMask);
        const __m256 restarts = _mm256_castsi256_ps(_mm256_and_si256(at.Equal(mPrevState, kVoiceIdle), real));
        // A voice that starts from idle has its stages' kept inputs cleared.
        for (uint32_t bits = static_cast<uint32_t>(_mm256_movemask_ps(restarts)); bits != 0; bits &= bits - 1u) {
            const int k = __builtin_ctz(bits);
            lanes.restarted |= uint64_t{1} << (l + k);
            for (int stage = 0; stage < 4; ++stage)
                mStageIn[stage][voice[j + k]] = 0.0f;
        }

        const __m256 target = at.Load(mCutoffTarget);
        __m256 cutoff = at.Load(mCutoff);
        cutoff = _mm256_add_ps(cutoff, _mm256_mul_ps(_mm256_sub_ps(target, cutoff), _mm256_set1_ps(0.05f)));
        cutoff = _mm256_blendv_ps(cutoff, target, restarts);
        at.Store(mCutoff, cutoff);

        // ExpLookup's cases, each a blend, the first taken last.
        const __m256 s = _mm256_load_ps(cutoffSum + j);
        const __m256 position = _mm256_sub_ps(_mm256_mul_ps(s, _mm256_set1_ps(mExpScale)), _mm256_set1_ps(mExpBias));
        const __m256i entry = _mm256_cvttps_epi32(position);
        const __m256i beyondLast = _mm256_cmpgt_epi32(entry, _mm256_set1_epi32(mExpSize - 2));
        const __m256i beforeFirst = _mm256_cmpgt_epi32(_mm256_setzero_si256(), entry);
        const __m256i inside = _mm256_andnot_si256(_mm256_or_si256(beyondLast, beforeFirst), _mm256_set1_epi32(-1));
        const __m256i read = _mm256_and_si256(entry, inside);
        const __m256 frac = _mm256_sub_ps(position, _mm256_cvtepi32_ps(entry));
        __m256 scale = _mm256_add_ps(_mm256_mul_ps(_mm256_i32gather_ps(mExpTable, read, 4), _mm256_sub_ps(one, frac)),
                                     _mm256_mul_ps(_mm256_i32gather_ps(mExpTable + 1, read, 4), frac));
        scale = _mm256_blendv_ps(scale, expFirst, _mm256_castsi256_ps(beforeFirst));
        scale = _mm256_blendv_ps(scale, expLast, _mm256_castsi256_ps(beyondLast));
        scale = _mm256_blendv_ps(scale, expFirst, _mm256_cmp_ps(s, _mm256_set1_ps(mExpStart), _CMP_NGT_UQ));
        scale = _mm256_blendv_ps(scale, expLast, _mm256_cmp_ps(s, _mm256_set1_ps(mExpEnd), _CMP_GE_OQ));

        __m256 f = _mm256_blendv_ps(cutoff, _mm256_mul_ps(cutoff, scale), _mm256_cmp_ps(s, zero, _CMP_NEQ_UQ));
        f = _mm256_blendv_ps(f, minCutoff, _mm256_cmp_ps(f, minCutoff, _CMP_NGE_UQ));
        f = _mm256_blendv_ps(f, maxCutoff, _mm256_cmp_ps(f, maxCutoff, _CMP_GT_OQ));

        const __m256 r = _mm256_load_ps(resonanceSum + j);
        __m256 q = at.Load(mBaseQ);
        q = _mm256_blendv_ps(q, _mm256_add_ps(q, _mm256_mul_ps(_mm256_set1_ps(20.0f), r)),
                             _mm256_cmp_ps(r, zero, _CMP_NEQ_UQ));
        q = _mm256_blendv_ps(q, minQ, _mm256_cmp_ps(q, minQ, _CMP_NGE_UQ));
        q = _mm256_blendv_ps(q, maxQ, _mm256_cmp_ps(q, maxQ, _CMP_GT_OQ));
        q = _mm256_blendv_ps(q, _mm256_mul_ps(q, _mm256_set1_ps(2.8f)), slope24);

        __m256 k = _mm256_div_ps(q, _mm256_set1_ps(5.8f));
        k = _mm256_blendv_ps(k, _mm256_add_ps(k, one), highPass);
        at.Store(mLastCutoff, f);
        at.Store(mLastQ, q);
        at.Store(mLastK, k);

        // The gain polynomial in the baseline's order, kept where the cutoff held.
        const __m256 g = at.Load(mG);
        const __m256 w = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(6.2831853f), f), _mm256_set1_ps(mInvSampleRate));
        const __m256 w2 = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.4342f), w), w);
        const __m256 w3 = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.1381f), w), w), w);
        const __m256 w4 = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.0202f), w), w), w),
                                        w);
        const __m256 polynomial = _mm256_sub_ps(
            _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(0.9892f), w), w2), w3), w4);
        const __m256 gNew = _mm256_blendv_ps(g, polynomial, _mm256_cmp_ps(f, at.Load(mGCutoff), _CMP_NEQ_UQ));
        at.Store(mG, gNew);
        at.Store(mGCutoff, f);  // where it held, f is already there

        _mm256_maskstore_ps(lanes.g + l, real, g);
        _mm256_maskstore_ps(lanes.gStep + l, real,
                            _mm256_div_ps(_mm256_sub_ps(gNew, g), _mm256_set1_ps(static_cast<float>(mBlock))));
        _mm256_maskstore_ps(lanes.kf + l, real, _mm256_mul_ps(_mm256_set1_ps(0.52f), k));

        __m256i dither = _mm256_or_si256(
            _mm256_and_si256(_mm256_mullo_epi32(ditherStart, power), _mm256_set1_epi32(0x007FFFFF)),
            _mm256_set1_epi32(0x40000000));
        if (j == 0)
            dither = _mm256_blend_epi32(dither, ditherStart, 1);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(lanes.dither + l), real, dither);
        power = _mm256_mullo_epi32(power, stepEight);
    }
    MoveStages(lanes, voices, firstLane, lanes.count, true);
}

// Inputs' steps, eight lanes to a register: each group of eight voices reads
// its samples as 8x8 squares turned in registers (the last, short one by
// masked loads). Lanes past the last voice read the group's first voice;
// nothing reads them.
__attribute__((target("avx2"))) void CFiltrage::InputsAvx2(Lanes& L, int start, int n)
{
    const int count = L.count;
    for (int l = count; l < L.padded; ++l)
        L.dither[l] = 0x40000000u;
    for (int l = 0; l < L.padded; l += 8) {
        const float* x[8];
        for (int k = 0; k < 8; ++k)
            x[k] = L.x[l + k < count ? l + k : (l < count ? l : 0)] + start;
        __m256i state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.dither + l));
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            __m256 r[8];
            for (int k = 0; k < 8; ++k)
                r[k] = _mm256_loadu_ps(x[k] + i);
            TransposeSquare8(r);
            __m256i stepped;
            if (DitherCannotMove(r)) {
                for (int k = 0; k < 8; ++k)
                    _mm256_store_ps(L.u[i + k] + l, r[k]);
                NoiseAfter(state, 7, stepped);  // only the state, eight steps on
            } else {
                for (int k = 0; k < 8; ++k)
                    _mm256_store_ps(L.u[i + k] + l, _mm256_add_ps(r[k], NoiseAfter(state, k, stepped)));
            }
            state = stepped;
        }
        if (i < n) {
            const int rows = n - i;
            const __m256i first = FirstLanes8(rows);
            __m256 r[8];
            for (int k = 0; k < 8; ++k)
                r[k] = _mm256_maskload_ps(x[k] + i, first);
            TransposeSquare8(r);
            __m256i stepped = state;
            for (int k = 0; k < rows; ++k)
                _mm256_store_ps(L.u[i + k] + l, _mm256_add_ps(r[k], NoiseAfter(state, k, stepped)));
            state = stepped;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(L.dither + l), state);
    }
}

// Outputs' steps in squares of eight lanes by eight samples, each turned in
// registers so every voice's eight samples are stored at once (the last,
// short square by masked stores).
__attribute__((target("avx2"))) void CFiltrage::OutputsAvx2(Lanes& L, int start, int n)
{
    int l = 0;
    for (; l + 8 <= L.count; l += 8) {
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            __m256 r[8];
            for (int k = 0; k < 8; ++k)
                r[k] = _mm256_load_ps(L.out[i + k] + l);
            TransposeSquare8(r);
            for (int k = 0; k < 8; ++k)
                _mm256_storeu_ps(L.y[l + k] + start + i, r[k]);
        }
        if (i < n) {
            const int rows = n - i;
            __m256 r[8];
            for (int k = 0; k < 8; ++k)
                r[k] = k < rows ? _mm256_load_ps(L.out[i + k] + l) : _mm256_setzero_ps();
            TransposeSquare8(r);
            const __m256i first = FirstLanes8(rows);
            for (int k = 0; k < 8; ++k)
                _mm256_maskstore_ps(L.y[l + k] + start + i, first, r[k]);
        }
    }
    Outputs(L, start, n, l);
}

#define ORVAN_EACH_REGISTER _Pragma("GCC unroll 4") for (int r = 0; r < R; ++r)

// The ladder state of R registers of lanes, held in registers across a run's
// samples, and its stages' steps; the AVX2 and AVX-512 runs share them and
// differ only in how they choose outputs and read the tanh table.
template <int R, bool kFirst>
struct CFiltrage::LadderRegisters {
    __m256 in[R], st[4][R], fb[R], g[R];

    __attribute__((target("avx2"), always_inline)) void Load(const Lanes& L, int first)
    {
        ORVAN_EACH_REGISTER
        {
            const int l = first + 8 * r;
            in[r] = _mm256_load_ps(L.in[0] + l);
            for (int j = 0; j < 4; ++j)
                st[j][r] = _mm256_load_ps(L.st[j] + l);
            fb[r] = _mm256_load_ps(L.fb + l);
            g[r] = _mm256_load_ps(L.g + l);
        }
    }

    // Sample i's input less the feedback (into u) through the four stages.
    __attribute__((target("avx2"), always_inline)) void Stages(const Lanes& L, int first, int i, __m256 (&u)[R])
    {
        const __m256 va0 = _mm256_set1_ps(kA0);
        const __m256 va1 = _mm256_set1_ps(kA1);
        __m256 vin[R], t[R], previous[R];
        ORVAN_EACH_REGISTER
        {
            const int l = first + 8 * r;
            u[r] = _mm256_sub_ps(_mm256_load_ps(L.u[i] + l), _mm256_mul_ps(_mm256_load_ps(L.kf + l), fb[r]));
            vin[r] = u[r];
        }
        ORVAN_EACH_REGISTER
        {
            previous[r] = in[r];
            in[r] = u[r];
        }
        _Pragma("GCC unroll 4") for (int j = 0; j < 4; ++j)
        {
            ORVAN_EACH_REGISTER t[r] = _mm256_add_ps(_mm256_mul_ps(va0, vin[r]), _mm256_mul_ps(va1, previous[r]));
            ORVAN_EACH_REGISTER t[r] = _mm256_sub_ps(t[r], st[j][r]);
            ORVAN_EACH_REGISTER t[r] = _mm256_mul_ps(t[r], g[r]);
            ORVAN_EACH_REGISTER
            {
                if (j < 3)
                    previous[r] = kFirst ? _mm256_load_ps(L.in[j + 1] + first + 8 * r) : st[j][r];
                st[j][r] = _mm256_add_ps(st[j][r], t[r]);
                vin[r] = st[j][r];
            }
        }
    }

    // Register r's output when the run's lanes choose alike (kSelect names
    // how); false when they choose lane by lane.
    template <int kSelect>
    __attribute__((target("avx2"), always_inline)) bool Output(int r, const __m256 (&u)[R], __m256& out) const
    {
        if constexpr (kSelect == kLow12)
            out = st[1][r];
        else if constexpr (kSelect == kLow24)
            out = st[3][r];
        else if constexpr (kSelect == kHigh12)
            out = _mm256_sub_ps(u[r], st[1][r]);
        else if constexpr (kSelect == kHigh24)
            out = _mm256_sub_ps(u[r], st[3][r]);
        return kSelect != kByLane;
    }

    __attribute__((target("avx2"), always_inline)) void Store(Lanes& L, int first) const
    {
        ORVAN_EACH_REGISTER
        {
            const int l = first + 8 * r;
            _mm256_store_ps(L.in[0] + l, in[r]);
            for (int j = 0; j < 4; ++j) {
                if (j < 3)
                    _mm256_store_ps(L.in[j + 1] + l, st[j][r]);
                _mm256_store_ps(L.st[j] + l, st[j][r]);
            }
            _mm256_store_ps(L.fb + l, fb[r]);
            _mm256_store_ps(L.g + l, g[r]);
        }
    }
};

#undef ORVAN_EACH_REGISTER

// Whether a run's real lanes (those past the voices are never read) all
// choose their outputs alike, and how.
int CFiltrage::ChooseOutputs(const Lanes& L, int first, int registers)
{
    // The masks are all bits or none: alike where every lane's AND equals
    // their OR (a loop the compiler turns into vector reductions).
    const int end = std::min(L.count, first + 8 * registers);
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

// Runs of up to four registers; a chunk's first step apart where a run
// holds a voice that starts from idle.
void CFiltrage::RunLadders(Lanes& L, int n, const float* table, float beyond, const LadderRun (&firstSteps)[4],
                           const LadderRun (&runs)[4][kSelects])
{
    for (int l = 0; l < L.padded; l += 32) {
        const int registers = std::min(4, (L.padded - l) / 8);
        const LadderRun run = runs[registers - 1][ChooseOutputs(L, l, registers)];
        if ((L.restarted >> l) & 0xFFFFFFFFu) {
            firstSteps[registers - 1](L, l, 0, 1, table, beyond);
            run(L, l, 1, n, table, beyond);
        } else {
            run(L, l, 0, n, table, beyond);
        }
    }
}

#define ORVAN_LADDER_RUNS(Run, R)                                                                                      \
    {                                                                                                                  \
        Run<R, false, kByLane>, Run<R, false, kLow12>, Run<R, false, kLow24>, Run<R, false, kHigh12>,                  \
            Run<R, false, kHigh24>                                                                                     \
    }

// The baseline's steps, eight lanes to a register, in runs of up to four
// registers whose ladders advance together, one operation at a time across
// the run: a ladder's step is one long chain of dependent operations, and
// only chains interleaved this finely keep the core busy (one register's
// whole step after another fills the reorder window with a single chain).
__attribute__((target("avx2"))) void CFiltrage::LadderAvx2(Lanes& L, int n, const float* table, float beyond)
{
    static constexpr LadderRun kFirstSteps[4] = {LadderAvx2Run<1, true, kByLane>, LadderAvx2Run<2, true, kByLane>,
                                                 LadderAvx2Run<3, true, kByLane>, LadderAvx2Run<4, true, kByLane>};
    static constexpr LadderRun kRuns[4][kSelects] = {
        ORVAN_LADDER_RUNS(LadderAvx2Run, 1), ORVAN_LADDER_RUNS(LadderAvx2Run, 2), ORVAN_LADDER_RUNS(LadderAvx2Run, 3),
        ORVAN_LADDER_RUNS(LadderAvx2Run, 4)};
    RunLadders(L, n, table, beyond, kFirstSteps, kRuns);
}

// The AVX2 lookup with AVX-512's two-register permutes, sixteen entries to
// one, and mask blends. Index 48 is the only one past 47.
template <int Rows>
__attribute__((target("avx512f,avx512dq,avx512vl"))) inline void ReadTanhAvx512(const float* table, __m256i index,
                                                                                __m256& low, __m256& high)
{
    static_assert(Rows == 4 || Rows == kTanhRows, "a run reads four rows or all");
    const __mmask8 bit4 = _mm256_test_epi32_mask(index, _mm256_set1_epi32(16));
    const __mmask8 bit5 = _mm256_test_epi32_mask(index, _mm256_set1_epi32(32));
    __m256* const value[2] = {&low, &high};
    for (int next = 0; next < 2; ++next) {
        const float* t = table + next;
        const __m256 q0 = _mm256_permutex2var_ps(_mm256_loadu_ps(t), index, _mm256_loadu_ps(t + 8));
        const __m256 q1 = _mm256_permutex2var_ps(_mm256_loadu_ps(t + 16), index, _mm256_loadu_ps(t + 24));
        __m256 v = _mm256_mask_blend_ps(bit4, q0, q1);
        if (Rows > 4) {
            const __m256 q2 = _mm256_permutex2var_ps(_mm256_loadu_ps(t + 32), index, _mm256_loadu_ps(t + 40));
            v = _mm256_mask_blend_ps(bit5, v, _mm256_mask_blend_ps(bit4, q2, _mm256_set1_ps(t[48])));
        }
        *value[next] = v;
    }
}

#define ORVAN_EACH_REGISTER _Pragma("GCC unroll 4") for (int r = 0; r < R; ++r)

// How a run's lanes hold their choices: AVX2 keeps a mask in a register of
// all-bits lanes and blends by it; AVX-512 keeps it in a mask register, and
// reads the tanh table with its wider permutes.
struct Avx2Masks {
    using M = __m256;
    static __attribute__((target("avx2"))) inline M Load(const int32_t* p)
    {
        return _mm256_load_ps(reinterpret_cast<const float*>(p));
    }
    static __attribute__((target("avx2"))) inline M Less(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    // Where the mask is set b, else a.
    static __attribute__((target("avx2"))) inline __m256 Blend(M mask, __m256 a, __m256 b)
    {
        return _mm256_blendv_ps(a, b, mask);
    }
    // Where the mask is set x, else zero.
    static __attribute__((target("avx2"))) inline __m256 Keep(M mask, __m256 x) { return _mm256_and_ps(mask, x); }
    template <int Rows>
    static __attribute__((target("avx2"))) inline void ReadTanh(const float* table, __m256i index, __m256& low,
                                                                __m256& high)
    {
        ::ReadTanh<Rows>(table, index, low, high);
    }
};

#define ORVAN_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl"))) inline
struct Avx512Masks {
    using M = __mmask8;
    static ORVAN_AVX512 M Load(const int32_t* p)
    {
        return _mm256_movepi32_mask(_mm256_load_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static ORVAN_AVX512 M Less(__m256 a, __m256 b) { return _mm256_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static ORVAN_AVX512 __m256 Blend(M mask, __m256 a, __m256 b) { return _mm256_mask_blend_ps(mask, a, b); }
    static ORVAN_AVX512 __m256 Keep(M mask, __m256 x) { return _mm256_maskz_mov_ps(mask, x); }
    template <int Rows>
    static ORVAN_AVX512 void ReadTanh(const float* table, __m256i index, __m256& low, __m256& high)
    {
        ReadTanhAvx512<Rows>(table, index, low, high);
    }
};
#undef ORVAN_AVX512

// R registers of lanes from `first` on, their state held in registers across
// the samples. A stage's previous input is the stage before's output at the
// last step, so only the first stage's is carried, except at the first step
// of a run holding a voice that starts from idle (kFirst), where the kept ones
// are read: that voice has its stages' inputs cleared but not their outputs.
template <class Masks, int R, bool kFirst, int kSelect>
__attribute__((target("avx2"), always_inline)) inline void
CFiltrage::LadderRunWith(Lanes& L, int first, int begin, int end, const float* table, float beyond)
{
    using M = typename Masks::M;
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    LadderRegisters<R, kFirst> ladder;
    ladder.Load(L, first);
    __m256(&st)[4][R] = ladder.st;
    __m256(&fb)[R] = ladder.fb;
    __m256(&g)[R] = ladder.g;
    for (int i = begin; i < end; ++i) {
        __m256 u[R], t[R];
        ladder.Stages(L, first, i, u);
        ORVAN_EACH_REGISTER
        {
            const int l = first + 8 * r;
            __m256 out;
            if (!ladder.template Output<kSelect>(r, u, out)) {
                const __m256 lp = Masks::Blend(Masks::Load(L.slope24 + l), st[1][r], st[3][r]);
                out = Masks::Blend(Masks::Load(L.highPass + l), lp, _mm256_sub_ps(u[r], lp));
            }
            _mm256_store_ps(L.out[i] + l, out);
            g[r] = _mm256_add_ps(g[r], _mm256_load_ps(L.gStep + l));
        }
        __m256 a[R], x[R], f[R];
        M inside[R];
        __m256i index[R];
        ORVAN_EACH_REGISTER a[r] = _mm256_mul_ps(_mm256_set1_ps(0.75f), st[3][r]);
        ORVAN_EACH_REGISTER x[r] = _mm256_mul_ps(_mm256_and_ps(a[r], magnitude), _mm256_set1_ps(10.0f));
        ORVAN_EACH_REGISTER inside[r] = Masks::Less(x[r], _mm256_set1_ps(48.99999f));
        ORVAN_EACH_REGISTER x[r] = Masks::Keep(inside[r], x[r]);
        ORVAN_EACH_REGISTER index[r] = _mm256_cvttps_epi32(x[r]);
        ORVAN_EACH_REGISTER f[r] = _mm256_sub_ps(x[r], _mm256_cvtepi32_ps(index[r]));
        // The feedback mostly stays below index 32: a run reads four rows then.
        __m256i any = index[0];
        for (int r = 1; r < R; ++r)
            any = _mm256_or_si256(any, index[r]);
        __m256 low[R], high[R];
        if (_mm256_testz_si256(any, _mm256_set1_epi32(~31))) {
            ORVAN_EACH_REGISTER Masks::template ReadTanh<4>(table, index[r], low[r], high[r]);
        } else {
            ORVAN_EACH_REGISTER Masks::template ReadTanh<kTanhRows>(table, index[r], low[r], high[r]);
        }
        ORVAN_EACH_REGISTER t[r] = _mm256_add_ps(_mm256_mul_ps(low[r], _mm256_sub_ps(_mm256_set1_ps(1.0f), f[r])),
                                                 _mm256_mul_ps(high[r], f[r]));
        ORVAN_EACH_REGISTER t[r] = Masks::Blend(inside[r], _mm256_set1_ps(beyond), t[r]);
        ORVAN_EACH_REGISTER
        {
            const M negative = Masks::Less(a[r], _mm256_setzero_ps());
            t[r] = Masks::Blend(negative, t[r], _mm256_xor_ps(t[r], _mm256_set1_ps(-0.0f)));
        }
        ORVAN_EACH_REGISTER fb[r] = _mm256_mul_ps(_mm256_set1_ps(1.33f), t[r]);
    }
    ladder.Store(L, first);
}

template <int R, bool kFirst, int kSelect>
__attribute__((target("avx2"))) void CFiltrage::LadderAvx2Run(Lanes& L, int first, int begin, int end,
                                                              const float* table, float beyond)
{
    LadderRunWith<Avx2Masks, R, kFirst, kSelect>(L, first, begin, end, table, beyond);
}

template <int R, bool kFirst, int kSelect>
__attribute__((target("avx512f,avx512dq,avx512vl"))) void
CFiltrage::LadderAvx512Run(Lanes& L, int first, int begin, int end, const float* table, float beyond)
{
    LadderRunWith<Avx512Masks, R, kFirst, kSelect>(L, first, begin, end, table, beyond);
}
#undef ORVAN_EACH_REGISTER

// Eight lanes to a register as under AVX2: sixteen would halve the ladders
// side by side (and lower the clock on some processors).
__attribute__((target("avx512f,avx512dq,avx512vl"))) void CFiltrage::LadderAvx512(Lanes& L, int n, const float* table,
                                                                                  float beyond)
{
    static constexpr LadderRun kFirstSteps[4] = {LadderAvx512Run<1, true, kByLane>, LadderAvx512Run<2, true, kByLane>,
                                                 LadderAvx512Run<3, true, kByLane>, LadderAvx512Run<4, true, kByLane>};
    static constexpr LadderRun kRuns[4][kSelects] = {
        ORVAN_LADDER_RUNS(LadderAvx512Run, 1), ORVAN_LADDER_RUNS(LadderAvx512Run, 2),
        ORVAN_LADDER_RUNS(LadderAvx512Run, 3), ORVAN_LADDER_RUNS(LadderAvx512Run, 4)};
    RunLadders(L, n, table, beyond, kFirstSteps, kRuns);
}
#undef ORVAN_LADDER_RUNS
#pragma GCC diagnostic pop
