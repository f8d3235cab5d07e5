#include "engine/CVca.h"
#include "engine/Generators.h"
#include "engine/InstructionSets.h"
#include "engine/VectorSquares.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

CVca::CVca()
{
    // Nothing is allocated here: Init does the real set-up.
    mVoiceCount = 0;
    mBlock = kBlockLength;
    mGuard = kDefaultGuardLength;
    mSampleRate = 44100.0f;
    mLfoDepth = 0.0f;
    mLevelCoef = 1.0f;
    mFactorCoef = 1.0f;
    mOn = false;
    mResetRequested = false;
    mInputCount = 0;
    mOutputCount = 0;
    ResetVoices();
}

// Every voice idle at full level, with nothing wired in.
void CVca::ResetVoices()
{
    mSoundingCount = 0;
    for (int v = 0; v < kNbVoices; ++v) {
        mState[v] = kVoiceIdle;
        mLevelTarget[v] = 1.0f;
        mLevel[v] = 1.0f;
        mFactor[v] = 0.0f;
        mPressureDepth[v] = 0.0f;
        mVelocityDepth[v] = 0.0f;
        mInput[v] = mEnvelope[v] = mLfoMod[v] = mKeyTrackingMod[v] = mPressureMod[v] = mVelocityMod[v] = nullptr;
        mMod3[v].Clear();
    }
}

int CVca::Init(const ParamVca& param, int mode, float sampleRate)
{
    Fin();
    TakeSizes(param, mode == kInitMode, 1, mVoiceCount, mBlock, mGuard);
    if (mBlock <= 0 || mGuard < 0)
        return 1;
    mSampleRate = sampleRate;
    mLfoDepth = 0.0f;
    // Until the first rate change, level and factor follow their targets at once.
    mLevelCoef = 1.0f;
    mFactorCoef = 1.0f;
    mOn = false;
    mResetRequested = false;
    mInputCount = 0;
    mOutputCount = 0;

    if (!mOutStorage.AllocateFor(mOutput, kNbVoices, mGuard, mBlock)) {
        Fin();
        return 1;
    }
    ResetVoices();
    return 0;
}

void CVca::Fin()
{
    mOutStorage.Release();
    for (int v = 0; v < kNbVoices; ++v)
        mOutput[v].data = nullptr;
}

int CVca::Parametrage(const ParamVca& param, int command)
{
    const int v = ClampVoice(param.voice);
    switch (command) {
    case kCmdVoiceCount:
        mVoiceCount = ClampVoiceCount(param.voiceCount);
        break;
    case kCmdVoiceState:
        mSoundingCount -= mState[v] == kVoiceSounding ? 1 : 0;
        SetVoiceState(mState[v], param.voiceState, mOutput[v]);
        mSoundingCount += mState[v] == kVoiceSounding ? 1 : 0;
        break;
    case kCmdLevel:
        mLevelTarget[v] = param.level;
        break;
    case kCmdVoiceDepths:
        mPressureDepth[v] = param.pressureDepth;
        mVelocityDepth[v] = param.velocityDepth;
        break;
    case kCmdLfoDepth:
        mLfoDepth = param.lfoDepth * 0.25f;
        break;
    default:
        break;
    }
    return 0;
}

void CVca::ChgtFreq(float sampleRate)
{
    mSampleRate = sampleRate;
    const double fiveMs = 5.0 * sampleRate * 0.001;
    mLevelCoef = OnePoleSampleCoef(fiveMs, mBlock);
    mFactorCoef = OnePoleSampleCoef(fiveMs);
}

void CVca::UpdateOn()
{
    const bool on = mInputCount > 0 && mOutputCount > 0;
    if (on && !mOn)
        mResetRequested = true;
    mOn = on;
}

void CVca::SetAdrBufferInput(int slot, BufferAudio* buffer, int voice)
{
    if (slot == kAudioInput)
        mInput[ClampVoice(voice)] = buffer;
    ++mInputCount;
    UpdateOn();
}

void CVca::LibereAdrInput(int slot, int voice, long)
{
    if (slot == kAudioInput)
        mInput[ClampVoice(voice)] = nullptr;
    if (mInputCount > 0)
        --mInputCount;
    UpdateOn();
}

int CVca::SetAdrModulation(int kind, BufferAudio* buffer, int voice, long sourceId)
{
    const int v = ClampVoice(voice);
    switch (kind) {
    case kModEnvelope:
        mEnvelope[v] = buffer;
        return 0;
    case kModLfo:
        mLfoMod[v] = buffer;
        return 0;
    case kModKeyTracking:
        mKeyTrackingMod[v] = buffer;
        return 0;
    case kModPressure:
        mPressureMod[v] = buffer;
        return 0;
    case kModVelocity:
        mVelocityMod[v] = buffer;
        return 0;
    case kModSummed:
        return mMod3[v].Add(buffer, sourceId) ? 0 : 1;
    default:
        return 1;
    }
}

void CVca::LibereAdrModulation(int kind, int voice, long sourceId)
{
    const int v = ClampVoice(voice);
    switch (kind) {
    case kModEnvelope:
        mEnvelope[v] = nullptr;
        break;
    case kModLfo:
        mLfoMod[v] = nullptr;
        break;
    case kModKeyTracking:
        mKeyTrackingMod[v] = nullptr;
        break;
    case kModPressure:
        mPressureMod[v] = nullptr;
        break;
    case kModVelocity:
        mVelocityMod[v] = nullptr;
        break;
    case kModSummed:
        mMod3[v].Remove(sourceId);
        break;
    default:
        break;
    }
}

BufferAudio* CVca::GetAdrOutput(int, int voice)
{
    ++mOutputCount;
    UpdateOn();
    return &mOutput[ClampVoice(voice)];
}

void CVca::LibereAdrOutput(int, int)
{
    if (mOutputCount > 0)
        --mOutputCount;
    UpdateOn();
}

namespace {
inline float FirstSample(const BufferAudio* b)
{
    return (b != nullptr && b->data != nullptr) ? b->data[0] : 0.0f;
}

constexpr std::array<float, kBlockLength> Ones()
{
    std::array<float, kBlockLength> ones{};
    for (float& x : ones)
        x = 1.0f;
    return ones;
}

const float kSilence[kBlockLength] = {};
// A lane without an envelope reads ones: 1 times its level is its level to the bit.
constexpr std::array<float, kBlockLength> kOnes = Ones();
}  // namespace

void CVca::GestionVca(const unsigned char* noteStart)
{
    if (!mOn) {
        if (mResetRequested) {
            mResetRequested = false;
            for (int v = 0; v < kNbVoices; ++v)
                mOutput[v].Clear();
        }
        return;
    }
    if (mOutStorage.Empty() || mSoundingCount == 0)
        return;
    // Per voice the gain glide is one long chain of dependent steps; eight
    // voices share a pass so their chains overlap. Each voice's arithmetic is
    // unchanged.
    constexpr int kLanes = kLaneCount;
    int count = 0;
    float factor[kLanes];
    float target[kLanes];
    float level[kLanes];
    const float* env[kLanes];
    const float* in[kLanes];
    float* out[kLanes];
    int voice[kLanes];
    auto run = [&]() {
        RunLanes(count, factor, target, level, env, in, out);
        for (int l = 0; l < count; ++l)
            mFactor[voice[l]] = factor[l];
        count = 0;
    };
    for (int v = 0; v < mVoiceCount; ++v) {
        if (mState[v] != kVoiceSounding)
            continue;

        float lv = mLevel[v] + (mLevelTarget[v] - mLevel[v]) * mLevelCoef;
        if (std::fabs(lv) < 1e-30f)
            lv = 0.0f;
        mLevel[v] = lv;

        // Modulation is read once per block.
        float sum = FirstSample(mLfoMod[v]) * mLfoDepth + FirstSample(mPressureMod[v]) * mPressureDepth[v] +
                    FirstSample(mVelocityMod[v]) * mVelocityDepth[v] + FirstSample(mKeyTrackingMod[v]);
        mMod3[v].AddFirstSamples(sum);
        const float t = sum != 0.0f ? mModPower[v].Of(10.0f, 3.0f * sum) : 1.0f;
        // A new note starts at its own factor instead of gliding from the last note's.
        const bool fresh = noteStart != nullptr && noteStart[v];
        factor[count] = fresh ? t : mFactor[v];
        voice[count] = v;

        const BufferAudio* e = mEnvelope[v];
        env[count] = e != nullptr && e->data != nullptr ? e->data : nullptr;
        target[count] = t;
        level[count] = lv;
        BufferAudio& o = mOutput[v];
        o.KeepHistory();
        out[count] = o.data;
        const BufferAudio* input = mInput[v];
        in[count] = input != nullptr && input->data != nullptr ? input->data : nullptr;
        if (++count == kLanes)
            run();
    }
    if (count > 0)
        run();
}

void CVca::RunLanes(int count, float* factor, const float* target, const float* level, const float* const* env,
                    const float* const* in, float* const* out) const
{
#if defined(ORVAN_VECTOR_SQUARES)
    if (mBlock <= kBlockLength && ActiveInstructionSet() != InstructionSet::kBaseline) {
        RunLanesAvx2(count, factor, target, level, env, in, out);
        return;
    }
#endif
    if (mBlock % 4 == 0 && mBlock <= kBlockLength) {
        constexpr int kHalf = kLaneCount / 2;
        RunLanesVector(count < kHalf ? count : kHalf, factor, target, level, env, in, out);
        if (count > kHalf)
            RunLanesVector(count - kHalf, factor + kHalf, target + kHalf, level + kHalf, env + kHalf, in + kHalf,
                           out + kHalf);
        return;
    }
    // Locals, so the stores to the outputs do not reload them.
    float f[kLaneCount], t[kLaneCount], lv[kLaneCount];
    for (int l = 0; l < count; ++l) {
        f[l] = factor[l];
        t[l] = target[l];
        lv[l] = level[l];
    }
    const float c = mFactorCoef;
    for (int i = 0; i < mBlock; ++i) {
        for (int l = 0; l < count; ++l) {
            f[l] += (t[l] - f[l]) * c;
            const float gain = (env[l] != nullptr ? env[l][i] * lv[l] : lv[l]) * f[l];
            // A negative gain silences instead of inverting.
            out[l][i] = in[l] == nullptr ? 0.0f : (gain >= 0.0f ? gain * in[l][i] : 0.0f);
        }
    }
    for (int l = 0; l < count; ++l)
        factor[l] = f[l];
}

void CVca::RunLanesVector(int count, float* factor, const float* target, const float* level, const float* const* env,
                          const float* const* in, float* const* out) const
{
    // Missing envelopes and inputs read silence and are masked out; unused
    // lanes write into a scratch block.
    float scratch[kBlockLength];
    alignas(16) float f0[4], t0[4], lv0[4];
    alignas(16) uint32_t envPresent[4], inPresent[4];
    const float* e[4];
    const float* x[4];
    float* o[4];
    for (int l = 0; l < 4; ++l) {
        const bool used = l < count;
        f0[l] = used ? factor[l] : 0.0f;
        t0[l] = used ? target[l] : 0.0f;
        lv0[l] = used ? level[l] : 0.0f;
        const bool hasEnv = used && env[l] != nullptr;
        const bool hasIn = used && in[l] != nullptr;
        e[l] = hasEnv ? env[l] : kSilence;
        x[l] = hasIn ? in[l] : kSilence;
        envPresent[l] = hasEnv ? 0xffffffffu : 0u;
        inPresent[l] = hasIn ? 0xffffffffu : 0u;
        o[l] = used ? out[l] : scratch;
    }
    __m128 f = _mm_load_ps(f0);
    const __m128 t = _mm_load_ps(t0);
    const __m128 lv = _mm_load_ps(lv0);
    const __m128 envMask = _mm_load_ps(reinterpret_cast<const float*>(envPresent));
    const __m128 inMask = _mm_load_ps(reinterpret_cast<const float*>(inPresent));
    const __m128 c = _mm_set1_ps(mFactorCoef);
    const __m128 zero = _mm_setzero_ps();
    for (int i = 0; i < mBlock; i += 4) {
        __m128 ev[4], xv[4], r[4];
        for (int l = 0; l < 4; ++l) {
            ev[l] = _mm_loadu_ps(e[l] + i);
            xv[l] = _mm_loadu_ps(x[l] + i);
        }
        _MM_TRANSPOSE4_PS(ev[0], ev[1], ev[2], ev[3]);
        _MM_TRANSPOSE4_PS(xv[0], xv[1], xv[2], xv[3]);
        for (int k = 0; k < 4; ++k) {
            f = _mm_add_ps(f, _mm_mul_ps(_mm_sub_ps(t, f), c));
            const __m128 scaled = _mm_or_ps(_mm_and_ps(envMask, _mm_mul_ps(ev[k], lv)), _mm_andnot_ps(envMask, lv));
            const __m128 gain = _mm_mul_ps(scaled, f);
            // A negative gain silences instead of inverting.
            const __m128 pass = _mm_and_ps(inMask, _mm_cmpge_ps(gain, zero));
            r[k] = _mm_and_ps(pass, _mm_mul_ps(gain, xv[k]));
        }
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        for (int l = 0; l < 4; ++l)
            _mm_storeu_ps(o[l] + i, r[l]);
    }
    _mm_store_ps(f0, f);
    for (int l = 0; l < count; ++l)
        factor[l] = f0[l];
}

#if defined(ORVAN_VECTOR_SQUARES)
__attribute__((target("avx2"))) void CVca::RunLanesAvx2(int count, float* factor, const float* target,
                                                        const float* level, const float* const* env,
                                                        const float* const* in, float* const* out) const
{
    // Only the glide runs across the lanes; each square of its steps is turned
    // so every voice scales its own run of samples. Lanes past count glide on
    // zeros and write nothing.
    alignas(32) float f0[kLaneCount], t0[kLaneCount];
    __m256 lv[kLaneCount], inMask[kLaneCount];
    const float* e[kLaneCount];
    const float* x[kLaneCount];
    for (int l = 0; l < kLaneCount; ++l) {
        const bool used = l < count;
        f0[l] = used ? factor[l] : 0.0f;
        t0[l] = used ? target[l] : 0.0f;
        lv[l] = _mm256_set1_ps(used ? level[l] : 0.0f);
        const bool hasIn = used && in[l] != nullptr;
        inMask[l] = _mm256_castsi256_ps(_mm256_set1_epi32(hasIn ? -1 : 0));
        e[l] = used && env[l] != nullptr ? env[l] : kOnes.data();
        x[l] = hasIn ? in[l] : kSilence;
    }
    __m256 f = _mm256_load_ps(f0);
    const __m256 t = _mm256_load_ps(t0);
    const __m256 c = _mm256_set1_ps(mFactorCoef);
    const __m256 zero = _mm256_setzero_ps();
    const int block = mBlock;
    for (int i = 0; i < block; i += 8) {
        const int n = block - i < 8 ? block - i : 8;
        __m256 g[8];
        for (int k = 0; k < 8; ++k) {
            if (k < n)
                f = _mm256_add_ps(f, _mm256_mul_ps(_mm256_sub_ps(t, f), c));
            g[k] = f;
        }
        TransposeSquare8(g);
        if (n == 8) {
            for (int l = 0; l < count; ++l) {
                const __m256 gain = _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(e[l] + i), lv[l]), g[l]);
                // A negative gain silences instead of inverting.
                const __m256 pass = _mm256_and_ps(inMask[l], _mm256_cmp_ps(gain, zero, _CMP_GE_OQ));
                _mm256_storeu_ps(out[l] + i, _mm256_and_ps(pass, _mm256_mul_ps(gain, _mm256_loadu_ps(x[l] + i))));
            }
        } else {
            const __m256i first = FirstLanes8(n);
            for (int l = 0; l < count; ++l) {
                const __m256 gain = _mm256_mul_ps(_mm256_mul_ps(_mm256_maskload_ps(e[l] + i, first), lv[l]), g[l]);
                const __m256 pass = _mm256_and_ps(inMask[l], _mm256_cmp_ps(gain, zero, _CMP_GE_OQ));
                _mm256_maskstore_ps(out[l] + i, first,
                                    _mm256_and_ps(pass, _mm256_mul_ps(gain, _mm256_maskload_ps(x[l] + i, first))));
            }
        }
    }
    _mm256_store_ps(f0, f);
    for (int l = 0; l < count; ++l)
        factor[l] = f0[l];
}
#endif
