/*
 * Multiplies each voice's input by its envelope, its level and a modulation factor, and puts out
 * silence where that gain is negative. Once per block GestionVca moves the levels of the sounding
 * voices, turns the first samples of their modulation sources into factor targets and gathers up
 * to eight voices as lanes. RunLanes glides the factors sample by sample and writes the outputs,
 * with vector code for blocks up to kBlockLength and a plain loop beyond. The final factors return
 * to mFactor, where the next block resumes. The amplifier runs only while both its input and
 * output counts are above zero.
 */
#include "engine/CVca.h"
#include "engine/Generators.h"
#include "engine/InstructionSets.h"
#include "engine/Lanes.h"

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
    // Matches the idle states set below; mSoundingCount must equal the number of sounding entries
    // in mState, or GestionVca could return early with voices still to play.
    mSoundingCount = 0;
    for (int v = 0; v < kNbVoices; ++v) {
        mState[v] = kVoiceIdle;
        mLevelTarget[v] = 1.0f;
        mLevel[v] = 1.0f;
        // From 0, a voice whose first block is not flagged as a note start fades in from silence.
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
    // Init does not call ChgtFreq, so a caller that wants the 5 ms glides calls it after every
    // Init.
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
        // The old state is taken out of the count and the state actually stored is put back in, so
        // a repeated command changes nothing: sounding to sounding is -1 then +1.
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
        // The quarter is applied here once: a depth of 1 and an LFO sample of 1 add 0.25 to the
        // modulation sum, which alone gives a factor of 10^0.75, about 5.6.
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
    // 5 ms in samples, 220.5 at 44100 Hz. The level moves once per block and the factor at every
    // sample, so only the level's coefficient takes mBlock, which Init must have set before.
    const double fiveMs = 5.0 * sampleRate * 0.001;
    mLevelCoef = OnePoleSampleCoef(fiveMs, mBlock);
    mFactorCoef = OnePoleSampleCoef(fiveMs);
}

void CVca::UpdateOn()
{
    const bool on = mInputCount > 0 && mOutputCount > 0;
    // Switching on arms the clear that GestionVca does once after the amplifier goes off again, so
    // readers do not keep the last block.
    if (on && !mOn)
        mResetRequested = true;
    mOn = on;
}

void CVca::SetAdrBufferInput(int slot, BufferAudio* buffer, int voice)
{
    if (slot == kAudioInput)
        mInput[ClampVoice(voice)] = buffer;
    // Every call counts, also one for another slot or for a voice already wired, so each needs its
    // own LibereAdrInput for the amplifier to switch off.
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

// Modulation sources do not enter mInputCount, so they cannot switch the amplifier on. Apart from
// kModSummed, a kind holds one source per voice and a new one replaces it. Returns 1 for an
// unknown kind or when the summed slots refuse the source.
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
    // Only kModSummed looks at sourceId; the other kinds drop whatever source the voice holds.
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
// An unwired source, or one without samples, counts as 0 and so leaves the modulation sum
// unchanged.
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

// Lanes without an input read these zeros, so the vector loop needs no null test per sample.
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
    // Lane arrays, packed without gaps: if voices 0, 2 and 5 sound, they take lanes 0, 1 and 2,
    // and voice[] remembers which is which.
    float factor[kLanes];
    float target[kLanes];
    float level[kLanes];
    const float* env[kLanes];
    const float* in[kLanes];
    float* out[kLanes];
    int voice[kLanes];
    // Runs the gathered lanes, hands each final factor back to its voice and empties the batch.
    // With 19 sounding voices it runs three times, for 8, 8 and 3 lanes.
    auto run = [&]() {
        RunLanes(count, factor, target, level, env, in, out);
        for (int l = 0; l < count; ++l)
            mFactor[voice[l]] = factor[l];
        count = 0;
    };
    for (int v = 0; v < mVoiceCount; ++v) {
        if (mState[v] != kVoiceSounding)
            continue;

        // One step per block towards the target. A level fading to 0 would otherwise shrink into
        // subnormal floats, which are slow on many processors, so tiny values become exactly 0.
        float lv = mLevel[v] + (mLevelTarget[v] - mLevel[v]) * mLevelCoef;
        if (std::fabs(lv) < 1e-30f)
            lv = 0.0f;
        mLevel[v] = lv;

        // Modulation is read once per block.
        float sum = FirstSample(mLfoMod[v]) * mLfoDepth + FirstSample(mPressureMod[v]) * mPressureDepth[v] +
                    FirstSample(mVelocityMod[v]) * mVelocityDepth[v] + FirstSample(mKeyTrackingMod[v]);
        mMod3[v].AddFirstSamples(sum);
        // Without modulation the factor is exactly 1 and no power is needed. A sum of 0.1 gives
        // 10^0.3, about 2, and a sum of -1 gives 0.001.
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
        // Called before RunLanes writes, while the buffer still holds the previous block.
        o.KeepHistory();
        out[count] = o.data;
        const BufferAudio* input = mInput[v];
        in[count] = input != nullptr && input->data != nullptr ? input->data : nullptr;
        if (++count == kLanes)
            run();
    }
    // The last batch is usually not full and still has to run.
    if (count > 0)
        run();
}

ORVAN_LANE_BODIES_BEGIN
struct CVca::LanesBody {
    template <class L>
    __attribute__((always_inline)) static void Run(const CVca* vca, int count, float* factor, const float* target,
                                                   const float* level, const float* const* env, const float* const* in,
                                                   float* const* out)
    {
        vca->RunLanesWith<L>(count, factor, target, level, env, in, out);
    }
};

void CVca::RunLanes(int count, float* factor, const float* target, const float* level, const float* const* env,
                    const float* const* in, float* const* out) const
{
    // The vector code reads kOnes and kSilence, which hold kBlockLength samples; a longer block
    // would run past their end, so it takes the loop below.
    if (mBlock <= kBlockLength) {
        RunOnSet<LanesBody>(ActiveInstructionSet(), this, count, factor, target, level, env, in, out);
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
            // Each sample closes the fraction c of the remaining distance: from 0 towards 1 with c
            // = 0.5 the factor goes 0.5, 0.75, 0.875.
            f[l] += (t[l] - f[l]) * c;
            // The product is taken in the same order as in RunLanesWith, envelope times level
            // first, so both round alike.
            const float gain = (env[l] != nullptr ? env[l][i] * lv[l] : lv[l]) * f[l];
            // A negative gain silences instead of inverting.
            out[l][i] = in[l] == nullptr ? 0.0f : (gain >= 0.0f ? gain * in[l][i] : 0.0f);
        }
    }
    for (int l = 0; l < count; ++l)
        factor[l] = f[l];
}

// The steps of RunLanes, blocks up to kBlockLength. Only the glide runs
// across the lanes; each square of its steps is turned so every voice scales
// its own run of samples. Lanes past count glide on zeros and write nothing.
template <class V>
__attribute__((always_inline)) inline void CVca::RunLanesWith(int count, float* factor, const float* target,
                                                              const float* level, const float* const* env,
                                                              const float* const* in, float* const* out) const
{
    using F = typename V::F;
    constexpr int W = V::kWidth;
    // The eight lanes fill two registers at a width of 4 and one at a width of 8.
    constexpr int kRegisters = kLaneCount / W;
    alignas(32) float f0[kLaneCount], t0[kLaneCount];
    F lv[kLaneCount], inMask[kLaneCount];
    const float* e[kLaneCount];
    const float* x[kLaneCount];
    for (int l = 0; l < kLaneCount; ++l) {
        const bool used = l < count;
        f0[l] = used ? factor[l] : 0.0f;
        t0[l] = used ? target[l] : 0.0f;
        lv[l] = V::Set(used ? level[l] : 0.0f);
        const bool hasIn = used && in[l] != nullptr;
        // The mask forces the output of a lane without input to zero whatever its gain is.
        inMask[l] = V::Mask(hasIn);
        e[l] = used && env[l] != nullptr ? env[l] : kOnes.data();
        x[l] = hasIn ? in[l] : kSilence;
    }
    F f[kRegisters], t[kRegisters];
    for (int r = 0; r < kRegisters; ++r) {
        f[r] = V::Load(f0 + W * r);
        t[r] = V::Load(t0 + W * r);
    }
    // Rounded up, so a partly filled register still runs: 5 lanes at width 4 need two registers, 3
    // lanes need one.
    const int registers = (count + W - 1) / W;
    const F c = V::Set(mFactorCoef);
    const F zero = V::Zero();
    const int block = mBlock;
    for (int i = 0; i < block; i += W) {
        // The last round may be short: a block of 30 at width 8 ends with i = 24 and n = 6.
        const int n = block - i < W ? block - i : W;
        F g[kRegisters][W];
        for (int r = 0; r < registers; ++r) {
            // The square is turned in registers and stored once.
            F square[W];
            F step = f[r];
            for (int k = 0; k < W; ++k) {
                // In a short round the glide stops after n steps, so the factor carried to the
                // next block has moved exactly mBlock times. The rows left over repeat the last
                // step and are not stored.
                if (n == W || k < n)
                    step = V::Add(step, V::Mul(V::Sub(t[r], step), c));
                square[k] = step;
            }
            f[r] = step;
            // Before the turn, row k holds sample k of W voices; after it, row k holds W
            // successive samples of one voice. Lane 6 at width 4 is then found in g[1][2].
            V::Transpose(square);
            for (int k = 0; k < W; ++k)
                g[r][k] = square[k];
        }
        if (n == W) {
            for (int l = 0; l < count; ++l) {
                const F gain = V::Mul(V::Mul(V::LoadU(e[l] + i), lv[l]), g[l / W][l % W]);
                // A negative gain silences instead of inverting.
                const F pass = V::And(inMask[l], V::GreaterEqual(gain, zero));
                V::StoreU(out[l] + i, V::And(pass, V::Mul(gain, V::LoadU(x[l] + i))));
            }
        } else {
            // Full-width access here would leave the block: with 30 samples and width 8, it would
            // reach sample 31.
            for (int l = 0; l < count; ++l) {
                const F gain = V::Mul(V::Mul(V::LoadFirst(e[l] + i, n), lv[l]), g[l / W][l % W]);
                const F pass = V::And(inMask[l], V::GreaterEqual(gain, zero));
                V::StoreFirst(out[l] + i, V::And(pass, V::Mul(gain, V::LoadFirst(x[l] + i, n))), n);
            }
        }
    }
    for (int r = 0; r < kRegisters; ++r)
        V::Store(f0 + W * r, f[r]);
    // Only the lanes in use go back; the caller's entries past count stay as they were.
    for (int l = 0; l < count; ++l)
        factor[l] = f0[l];
}
ORVAN_LANE_BODIES_END
