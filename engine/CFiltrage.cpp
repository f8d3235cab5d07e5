#include "engine/CFiltrage.h"

#include <cmath>
#include <new>

#include "engine/EngineTables.h"

void FillTanhTable(float* table)
{
    for (int n = 0; n < kTanhTableSize; ++n)
        table[n] = static_cast<float>(std::tanh(n / 10.0));
}

float TanhLookup(const float* table, float a)
{
    float x = std::fabs(a) * 10.0f;
    float t;
    if (x < 48.99999f) {
        int i = static_cast<int>(x);
        float f = x - static_cast<float>(i);
        t = table[i] * (1.0f - f) + table[i + 1] * f;
    } else {
        t = table[48] + (table[49] - table[48]) * 0.99998856f;
    }
    return a < 0.0f ? -t : t;
}

CFiltrage::CFiltrage()
    : mSampleRate(44100.0f), mInvSampleRate(1.0f / 44100.0f), mVoiceCount(kNbVoices), mBlock(kBlockLength),
      mGuard(kDefaultGuardLength), mExpTable(nullptr), mOwnExpTable(nullptr), mExpSize(0), mExpStart(0.0f),
      mExpEnd(0.0f), mOffsetCoef(0.0f), mOffsetTarget(0.0f), mOffset(0.0f), mResonanceOffset(0.0f),
      mDepthKind16(0.0f), mDepthKind16Scale(0.0f)
{
    FillTanhTable(mTanh);
    ResetVoices();
}

void CFiltrage::ResetVoices()
{
    for (int v = 0; v < kNbVoices; ++v) {
        mState[v] = mPrevState[v] = kVoiceIdle;
        mType[v] = kLowPass;
        mSlope[v] = kSlope12;
        mCutoffTarget[v] = mCutoff[v] = 200.0f;
        mBaseQ[v] = 1.0f;
        mDepthKind18[v] = mDepthKind19[v] = 0.0f;
        for (int j = 0; j < 4; ++j)
            mStageIn[v][j] = mStageOut[v][j] = 0.0f;
        mFeedback[v] = 0.0f;
        mG[v] = 0.0f;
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
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;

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

    if (!mOutStorage.AllocateFor(mOutput, kNbVoices, mGuard, mBlock)) {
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
}

int CFiltrage::Parametrage(const ParamFiltrage& param, int command)
{
    const int v = ClampVoice(param.voice);
    switch (command) {
    case kCmdCutoff:
        mCutoffTarget[v] = param.cutoff;
        mType[v] = param.type == kHighPass ? kHighPass : kLowPass;
        mBaseQ[v] = param.resonance + 0.707f;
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
    mInput[ClampVoice(voice)] = buffer;
}

int CFiltrage::SetAdrBufferModulation(int kind, BufferAudio* buffer, int voice, long sourceId)
{
    const int v = ClampVoice(voice);
    switch (kind) {
    case kModLfo: mMod16[v] = buffer; return 0;
    case kModEnvelope: mMod17[v] = buffer; return 0;
    case kModPressure: mMod18[v] = buffer; return 0;
    case kModVelocity: mMod19[v] = buffer; return 0;
    case kModKeyTrack: mMod22[v] = buffer; return 0;
    case kModCutoff: return mMod20[v].Add(buffer, sourceId) ? 0 : 1;
    case kModResonance: return mMod21[v].Add(buffer, sourceId) ? 0 : 1;
    default: return 1;
    }
}

void CFiltrage::LibereAdrInput(int kind, int voice, long sourceId)
{
    const int v = ClampVoice(voice);
    switch (kind) {
    case kModLfo: mMod16[v] = nullptr; return;
    case kModEnvelope: mMod17[v] = nullptr; return;
    case kModPressure: mMod18[v] = nullptr; return;
    case kModVelocity: mMod19[v] = nullptr; return;
    case kModKeyTrack: mMod22[v] = nullptr; return;
    case kAudioInput: mInput[v] = nullptr; return;
    case kModCutoff: mMod20[v].Remove(sourceId); return;
    case kModResonance: mMod21[v].Remove(sourceId); return;
    default: return;
    }
}

float CFiltrage::ExpLookup(float s) const
{
    if (s >= mExpEnd)
        return mExpTable[mExpSize - 1];
    if (!(s > mExpStart))  // also a NaN sum
        return mExpTable[0];
    const float scale = static_cast<float>(mExpSize) / (mExpEnd - mExpStart);
    const float index = s * scale - static_cast<float>(mExpSize) * mExpStart / (mExpEnd - mExpStart);
    int i = static_cast<int>(index);
    if (i >= mExpSize - 1)
        return mExpTable[mExpSize - 1];
    if (i < 0)
        return mExpTable[0];
    const float f = index - static_cast<float>(i);
    return mExpTable[i] * (1.0f - f) + mExpTable[i + 1] * f;
}

void CFiltrage::Filtrage()
{
    if (!mUse.on) {
        if (mUse.ClearDue()) {
            for (int v = 0; v < kNbVoices; ++v)
                mOutput[v].Clear();
        }
        return;
    }
    if (mOutStorage.Empty())
        return;
    mOffset += (mOffsetTarget - mOffset) * mOffsetCoef;
    for (int v = 0; v < mVoiceCount; ++v) {
        if (mState[v] == kVoiceSounding && mInput[v] && mInput[v]->data)
            RunVoice(v);
    }
    for (int v = 0; v < kNbVoices; ++v)
        mPrevState[v] = mState[v];
}

void CFiltrage::RunVoice(int v)
{
    mCutoff[v] += (mCutoffTarget[v] - mCutoff[v]) * 0.05f;

    BufferAudio& out = mOutput[v];
    out.KeepHistory();

    // Modulation is read once per block, from each input's first sample.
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

    const bool slope24 = mSlope[v] == kSlope24;
    float r = slope24 ? mResonanceOffset * 0.25f : mResonanceOffset;
    mMod21[v].AddFirstSamples(r);

    if (mPrevState[v] == kVoiceIdle) {
        mCutoff[v] = mCutoffTarget[v];
        for (int j = 0; j < 4; ++j)
            mStageIn[v][j] = 0.0f;
    }

    float f = mCutoff[v];
    if (s != 0.0f)
        f *= ExpLookup(s);
    if (!(f >= kMinCutoff))  // also catches NaN
        f = kMinCutoff;
    if (f > kMaxCutoff)
        f = kMaxCutoff;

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

    const float w = 6.2831853f * f * mInvSampleRate;
    const float gNew = 0.9892f * w - 0.4342f * w * w + 0.1381f * w * w * w - 0.0202f * w * w * w * w;
    float g = mG[v];
    const float gStep = (gNew - g) / static_cast<float>(mBlock);
    mG[v] = gNew;

    const float* x = mInput[v]->data;
    float* y = out.data;
    float* in = mStageIn[v];
    float* st = mStageOut[v];
    float fb = mFeedback[v];
    const float kf = 0.52f * k;
    const float a0 = 10.0f / 13.0f;
    const float a1 = 3.0f / 13.0f;
    for (int i = 0; i < mBlock; ++i) {
        const float u = x[i] + mDither.Next() - kf * fb;
        float vin = u;
        for (int j = 0; j < 4; ++j) {
            const float t = a0 * vin + a1 * in[j];
            in[j] = vin;
            st[j] += (t - st[j]) * g;
            vin = st[j];
        }
        fb = 1.33f * TanhLookup(mTanh, 0.75f * st[3]);
        const float lp = slope24 ? st[3] : st[1];
        y[i] = highPass ? u - lp : lp;
        g += gStep;
    }
    mFeedback[v] = fb;
}
