/*
 * Fills one envelope buffer per voice, block by block, with a one-pole glide that snaps to its
 * level once it passes a bound. Commands and trigger records set a voice's state; GestionAdsr then
 * has RunVoice turn state, settings and modulation into either a constant block or a queued lane.
 * RunLanes computes the queued lanes together and writes back their levels and states, which are
 * out of date until then. mQuiet marks a voice whose next block would repeat its buffer, so a
 * change to what that block depends on must clear it. Init comes before wiring and processing.
 */
#include "engine/CAdsr.h"
#include "engine/Generators.h"
#include "engine/InstructionSets.h"
#include "engine/Lanes.h"

#include <cmath>

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace {
// One group of modulation sources per input, indexed as RunVoice reads them: initial level, attack
// level, attack time, decay time, release time. The sustain level has none.
constexpr int kGroups = 5;

}  // namespace

CAdsr::CAdsr()
{
    // Nothing is allocated here: Init does the real set-up.
    mSampleRate = 44100.0f;
    mSamplesPerMs = 44.1f;
    mInvSampleRate = 1.0f / 44100.0f;
    mVoiceCount = 0;
    mBlock = kBlockLength;
    mGuard = kDefaultGuardLength;
    mType = 1;
    mThreshold = 0.001f;
    mOvershoot = 1.05f;
    mTargetOffset = 0.2f;
    mFastReleaseCoef = 1.0f;
    mReleaseExtension = 0.0f;
    mSustain = 0;
    mUse.Reset();
    ResetVoices();
}

// Every voice idle, at its default settings, with nothing wired in.
void CAdsr::ResetVoices()
{
    for (int v = 0; v < kNbVoices; ++v) {
        mState[v] = kIdle;
        mLevel[v] = 0.0f;
        mIL[v] = 0.0f;
        mAL[v] = 0.0f;
        mS[v] = 1.0f;
        mAttackMs[v] = mDecayMs[v] = mReleaseMs[v] = 1.0f;
        mAttackCoef[v] = mDecayCoef[v] = mReleaseCoef[v] = mExtReleaseCoef[v] = 1.0f;
        mSettled[v] = false;
        mHeldBlocks[v] = 0;
        mQuiet[v] = false;
        mPrevGate[v] = 0;
        mKeyb[v] = 0;
        mTrigg[v] = nullptr;
        for (int g = 0; g < kGroups; ++g)
            mMod[v][g].Clear();
    }
}

int CAdsr::Init(const ParamAdsr& param, int mode, float sampleRate)
{
    // The old storage goes before the sizes are checked, so an Init refused for its sizes leaves
    // the records without data rather than with buffers of the old layout.
    Fin();
    TakeSizes(param, mode == kInitMode, 1, mVoiceCount, mBlock, mGuard);
    mType = param.envelopeType;
    if (mBlock <= 0 || mGuard < 0)
        return 1;

    mSampleRate = sampleRate;
    mSamplesPerMs = sampleRate * 0.001f;
    mInvSampleRate = 1.0f / sampleRate;
    mThreshold = 0.001f;
    mOvershoot = 1.05f;
    mTargetOffset = 0.2f;
    mFastReleaseCoef = OnePoleCoef(10.0f, mSamplesPerMs);
    mReleaseExtension = 0.0f;
    mSustain = 0;
    mUse.Reset();

    // Every one of the 32 voices gets its buffer, whatever the voice count, so
    // a record handed out for any voice always points at real storage.
    if (!mOutStorage.AllocateFor(mOutput, kNbVoices, mGuard, mBlock))
        return 1;
    // This also drops the trigger and modulation wiring, so both have to be connected after Init;
    // anything wired earlier is lost.
    ResetVoices();
    return 0;
}

void CAdsr::Fin()
{
    mOutStorage.Release();
    // Modules wired to these records keep their pointers to them, so the data pointers are nulled
    // to keep them from reaching released storage. Clear and KeepHistory do nothing on a null
    // pointer.
    for (int v = 0; v < kNbVoices; ++v)
        mOutput[v].data = nullptr;
}

void CAdsr::ComputeBaseCoefs(int v)
{
    const float m = mSamplesPerMs;
    const float a = mAttackMs[v];
    // Below 1 ms, type 2 keeps a 1 ms ramp while the other types get coefficient 1, which lands on
    // the target in one step: with attack level 1 the first sample computes 1.05, passes the bound
    // 0.999 and is stored as 1.
    if (a >= 1.0f)
        mAttackCoef[v] = OnePoleCoef(a, m);
    else
        mAttackCoef[v] = mType == 2 ? OnePoleCoef(1.0f, m) : 1.0f;

    const float d = mDecayMs[v] < 1.0f ? 1.0f : mDecayMs[v];
    mDecayCoef[v] = OnePoleCoef(d, m);

    // The release runs on half its time constant.
    const float r = mReleaseMs[v] < 4.0f ? 4.0f : mReleaseMs[v];
    mReleaseCoef[v] = OnePoleCoef(0.5f * r, m);
    mExtReleaseCoef[v] = OnePoleCoef(0.5f * (r + mReleaseExtension), m);
}

int CAdsr::Parametrage(const ParamAdsr& param, int command)
{
    const int v = ClampVoice(param.voice);
    // Cleared ahead of the switch for every command, since a quiet voice is skipped and would not
    // notice a new state or new settings.
    mQuiet[v] = false;
    switch (command) {
    case kCmdNoteStart:
        if (mUse.on)
            mState[v] = kStart;
        break;
    case kCmdVoiceCount:
        // Voices from this number upward are no longer run; their buffers keep the last block
        // written and their states stay as they were.
        mVoiceCount = ClampVoiceCount(param.voiceCount);
        break;
    case kCmdReset:
        // The level is left where it was. If it differs from the initial level, the next idle
        // block makes the jump and rewrites history and block together.
        mState[v] = kIdle;
        break;
    case kCmdSetEnvelope:
        mIL[v] = param.initialLevel;
        mAL[v] = param.attackLevel;
        mS[v] = param.sustainLevel;
        mAttackMs[v] = param.attackMs;
        mDecayMs[v] = param.decayMs;
        mReleaseMs[v] = param.releaseMs;
        ComputeBaseCoefs(v);
        break;
    case kCmdReleaseExtension:
        mReleaseExtension = param.releaseMs;
        // The extension is shared, so all voices are recomputed. Only the addressed one is woken:
        // a quiet voice is idle or holding its sustain, and neither reads a release coefficient.
        for (int i = 0; i < kNbVoices; ++i) {
            const float t = (mReleaseMs[i] + mReleaseExtension) * 0.5f;
            // A total of zero or less releases at once instead of running away.
            mExtReleaseCoef[i] = t > 0.0f ? OnePoleCoef(t, mSamplesPerMs) : 1.0f;
        }
        break;
    default:
        break;
    }
    return 0;
}

void CAdsr::ChgtFreq(float sampleRate)
{
    mSampleRate = sampleRate;
    mSamplesPerMs = sampleRate * 0.001f;
    mInvSampleRate = 1.0f / sampleRate;
    // Times are kept in ms, so every coefficient follows the new rate.
    mFastReleaseCoef = OnePoleCoef(10.0f, mSamplesPerMs);
    // States and levels are untouched, so a running envelope carries on from its present level and
    // only its speed per sample changes.
    for (int v = 0; v < kNbVoices; ++v) {
        ComputeBaseCoefs(v);
        mQuiet[v] = false;
    }
}

void CAdsr::SustainOn(int flag)
{
    // No voice needs waking here: the flag only chooses between two release coefficients, and
    // RunVoice reads it afresh when a release is computed.
    mSustain = flag;
}

void CAdsr::FinRelease(int voice)
{
    const int v = ClampVoice(voice);
    mQuiet[v] = false;
    // Only a voice already releasing is hurried, onto the 10 ms coefficient; a held or idle voice
    // is left alone, so calling this early has no later effect.
    if (mState[v] == kRelease)
        mState[v] = kFastRelease;
}

uint32_t CAdsr::ActiveVoices() const
{
    if (!mUse.on)
        return 0;
    static_assert(sizeof mState[0] == 4 && kNbVoices % 4 == 0, "four states to a vector");
    const __m128i finished = _mm_set1_epi32(kFinished);
    const __m128i idle = _mm_set1_epi32(kIdle);
    uint32_t active = 0;
    for (int v = 0; v < kNbVoices; v += 4) {
        const __m128i state = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&mState[v]));
        const __m128i resting = _mm_or_si128(_mm_cmpeq_epi32(state, finished), _mm_cmpeq_epi32(state, idle));
        // The sign mask has a bit set for each resting voice, and the exclusive or turns it into
        // the active ones. If voices 4 to 7 are in attack, idle, finished and decay, 0110 becomes
        // 1001 and, shifted by 4, sets bits 4 and 7.
        active |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(resting)) ^ 0xF) << v;
    }
    return active;
}

void CAdsr::KeybEnCours(int flag, int voice)
{
    mKeyb[ClampVoice(voice)] = flag;
}

int CAdsr::SetAdrBufferTrigg(int which, BufferAudio* buffer, int voice)
{
    // mQuiet can stay as it is, because GateUnchanged looks at the current trigger record before
    // each skip. Any other selector is ignored, yet still answers 0.
    if (which == 1)
        mTrigg[ClampVoice(voice)] = buffer;
    return 0;
}

void CAdsr::LibereAdrTrigg(int which, int voice)
{
    if (which == 1)
        mTrigg[ClampVoice(voice)] = nullptr;
}

int CAdsr::SetAdrModulation(int kind, BufferAudio* buffer, int voice, long sourceId)
{
    if (kind < kModInitialLevel || kind > kModReleaseTime)
        return 1;
    // Quietness was decided from the wiring as it stood, so the voice must run again to take the
    // new source into account. A kind out of range has already returned 1 without touching the
    // voice.
    mQuiet[ClampVoice(voice)] = false;
    return mMod[ClampVoice(voice)][kind - kModInitialLevel].Add(buffer, sourceId) ? 0 : 1;
}

void CAdsr::LibereAdrModulation(int kind, int voice, long sourceId)
{
    if (kind < kModInitialLevel || kind > kModReleaseTime)
        return;
    mQuiet[ClampVoice(voice)] = false;
    mMod[ClampVoice(voice)][kind - kModInitialLevel].Remove(sourceId);
}

BufferAudio* CAdsr::GetAdrOutput(int voice)
{
    // The use is recorded in mUse, whose flag decides whether notes start, voices count as active
    // and blocks are computed. LibereAdrOutput is the counterpart.
    mUse.Take();
    return &mOutput[ClampVoice(voice)];
}

void CAdsr::LibereAdrOutput(int)
{
    mUse.Release();
}

// Each source contributes its first sample only, so a modulation value is fixed for the whole
// block.
float CAdsr::ModulationSum(int voice, int group) const
{
    float sum = 0.0f;
    mMod[voice][group].AddFirstSamples(sum);
    return sum;
}

void CAdsr::FlushTinyHistory(float* history) const
{
    // Squaring 1e-20 already gives 1e-40, below the smallest normal float, so zeroing such
    // remnants spares later arithmetic slow subnormal operands. Only the history is scanned, not
    // the new block.
    for (int i = 0; i < mGuard; ++i)
        if (std::fabs(history[i]) < 1e-20f)
            history[i] = 0.0f;
}

float CAdsr::EffectiveTimeCoef(float t) const
{
    // Modulated attack and decay times: very short ones jump (filter envelope)
    // or ramp with a 1 ms time constant (amplifier envelope).
    if (t >= 0.01f)
        return OnePoleCoef(t, mSamplesPerMs);
    return mType == 2 ? OnePoleCoef(1.0f, mSamplesPerMs) : 1.0f;
}

// This has to match the gate test that opens RunVoice: if it answered true where that test would
// act, a quiet voice would miss its note on or note off.
bool CAdsr::GateUnchanged(int v) const
{
    const BufferAudio* trigg = mTrigg[v];
    return trigg == nullptr || trigg->kind != kBufferTrigger || trigg->gate == nullptr ||
           (trigg->gate[kGateWord] == mPrevGate[v] && trigg->gate[kRetriggWord] != 1);
}

void CAdsr::RunVoice(int v)
{
    // Gate from the trigger record.
    const BufferAudio* trigg = mTrigg[v];
    if (trigg != nullptr && trigg->kind == kBufferTrigger && trigg->gate != nullptr) {
        const int64_t gate = trigg->gate[kGateWord];
        // From 0 to 1 the note starts and from 1 to 0 it releases. Staying at 1 changes nothing,
        // as in a legato note, unless the retrigger word is 1, which starts the attack again.
        if (gate != mPrevGate[v] || trigg->gate[kRetriggWord] == 1) {
            if (gate == 1)
                mState[v] = kStart;
            else if (gate == 0)
                mState[v] = kRelease;
        }
        mPrevGate[v] = gate;
    }

    // Effective values for this block.
    float sum = ModulationSum(v, 0);
    // Level modulation is a factor: a sum of 0.5 multiplies by 10 to the power 0.6, about 3.98,
    // and a sum of -0.5 by about 0.25. A level of 0 therefore stays 0, and a zero sum avoids the
    // costly pow.
    const float il = sum != 0.0f ? mIL[v] * std::pow(10.0f, 1.2f * sum) : mIL[v];
    float level = mLevel[v];
    BufferAudio& out = mOutput[v];
    float* data = out.data;
    float* history = out.Storage();

    if (mState[v] == kIdle) {
        mHeldBlocks[v] = 0;
        // Keeping the history and flushing it are the same again once done.
        if (mSettled[v] && il == level) {
            mQuiet[v] = mMod[v][0].used == 0;
            return;
        }
        out.KeepHistory();
        FlushTinyHistory(history);
        mSettled[v] = il == level;
        if (il != level) {
            level = il;
            // The history takes the new level as well as the block, so no step is left inside the
            // buffer. The voice settles on a later block, once level and initial level agree.
            for (int i = 0; i < mGuard + mBlock; ++i)
                history[i] = il;
        }
        mLevel[v] = level;
        mQuiet[v] = mSettled[v] && mMod[v][0].used == 0;
        return;
    }
    mSettled[v] = false;
    mQuiet[v] = false;
    const int heldBlocks = mHeldBlocks[v];
    // The run of held blocks is broken in advance; only the held sustain branch below puts the
    // count back, raised by one.
    mHeldBlocks[v] = 0;

    sum = ModulationSum(v, 1);
    const float al = sum != 0.0f ? mAL[v] * std::pow(10.0f, 1.2f * sum) : mAL[v];
    sum = ModulationSum(v, 2);
    // Time modulation is an offset in milliseconds: a sum of 0.1 on a 20 ms attack gives 70 ms. A
    // zero sum reuses the stored coefficient.
    const float attackEff = sum != 0.0f ? EffectiveTimeCoef(500.0f * sum + mAttackMs[v]) : mAttackCoef[v];
    sum = ModulationSum(v, 3);
    const float decayEff = sum != 0.0f ? EffectiveTimeCoef(500.0f * sum + mDecayMs[v]) : mDecayCoef[v];
    sum = ModulationSum(v, 4);
    float releaseEff;
    if (sum != 0.0f) {
        float t = 500.0f * sum + mReleaseMs[v];
        if (mSustain)
            t += mReleaseExtension;
        if (t < 1.0f)
            releaseEff = mType == 2 ? OnePoleCoef(1.0f, mSamplesPerMs) : 1.0f;
        else
            releaseEff = OnePoleCoef(t, mSamplesPerMs);
    } else {
        releaseEff = mSustain ? mExtReleaseCoef[v] : mReleaseCoef[v];
    }

    // The history must move before anything writes the block, because it is taken from the end of
    // the previous one. A queued lane writes its samples only later, in RunLanes.
    out.KeepHistory();
    FlushTinyHistory(history);
    const float s = mS[v];

    int blockState = mState[v];
    if (blockState == kStart) {
        mState[v] = kAttack;
        // A voice restarted while still sounding differs from the initial level and skips this
        // block, so its attack rises from the present level without dropping back first.
        if (level == il) {
            // One block at the initial level before the attack.
            for (int i = 0; i < mBlock; ++i)
                data[i] = il;
            mLevel[v] = level;
            return;
        }
        blockState = kAttack;
    }

    float coef = 0.0f;
    float target = 0.0f;
    // Targets lie beyond the level to be reached, so the curve crosses its bound while still
    // moving instead of flattening out. With attack level 1, sustain 0.5 and initial level 0 they
    // are 1.05 for the attack, 0.3 for the decay and -0.2 for the release.
    switch (blockState) {
    case kAttack:
        coef = attackEff;
        target = mOvershoot * al;
        break;
    case kDecay:
    case kSustain:
        coef = decayEff;
        target = s - mTargetOffset * al;
        break;
    case kFastRelease:
        coef = mFastReleaseCoef;
        target = il - mTargetOffset * al;
        break;
    // A finished voice comes through here every block: from the initial level it steps below the
    // bound and snaps back, so it keeps putting out that level until it is restarted or reset.
    default:  // release, finished
        coef = releaseEff;
        target = il - mTargetOffset * al;
        break;
    }

    // A held sustain: the first step lands below the bound and snaps to the
    // sustain level, and from there every step (with no coefficient left)
    // lands on it again. The whole block is that level.
    if (blockState == kSustain && level == s) {
        const float bound = s + mThreshold;
        const float first = level + coef * (target - level);
        const float held = s + 0.0f * (target - s);
        // Both tests can fail: a negative attack level puts the target above the sustain level,
        // and an infinite target makes the second value NaN. Such a block takes the general path.
        if (first < bound && held < bound) {
            for (int i = 0; i < mBlock; ++i)
                data[i] = s;
            // Once every history sample has come from held blocks, another
            // held block rewrites the same buffer.
            mHeldBlocks[v] = heldBlocks + 1;
            // The division rounds up: 12 history samples and a block of 44 give 1, so the second
            // held block is the first with a history made wholly of held samples, and the voice
            // turns quiet there. A source on attack level or decay time prevents it, as it could
            // move the first step.
            const int historyBlocks = (mGuard + mBlock - 1) / mBlock;
            mQuiet[v] = mHeldBlocks[v] > historyBlocks && mMod[v][1].wiredCount == 0 && mMod[v][3].wiredCount == 0;
            return;
        }
    }

    // The test of the state that began the block stays in force for the whole
    // block: the level passing its bound snaps it and moves the state on.
    GlideLane& lane = mLanes[mLaneCount++];
    lane.voice = v;
    lane.data = data;
    lane.level = level;
    lane.coef = coef;
    lane.target = target;
    switch (blockState) {
    case kAttack:
        lane.rising = true;
        // This bound also governs the samples after the peak. With levels 1 and 0.5 and a decay
        // coefficient of 0.001, the next step gives 0.9993, still above 0.999, and snaps back to 1
        // until the block ends; a coefficient of 0.01 gives 0.993 and the fall begins at once.
        lane.bound = al - mThreshold;
        lane.snap = al;
        lane.next = kDecay;
        lane.nextCoef = decayEff;
        lane.nextTarget = s - mTargetOffset * al;
        break;
    case kDecay:
    case kSustain:
        lane.rising = false;
        // A sustain level raised from 0.5 to 0.7 leaves the voice below the bound, so it jumps
        // there on the first sample; lowered to 0.3, it glides down at the decay speed.
        lane.bound = s + mThreshold;
        lane.snap = s;
        lane.next = kSustain;
        lane.nextCoef = 0.0f;
        lane.nextTarget = target;
        break;
    default:  // release, fast release, finished
        lane.rising = false;
        lane.bound = il + mThreshold;
        lane.snap = il;
        lane.next = kFinished;
        lane.nextCoef = 0.0f;
        lane.nextTarget = target;
        break;
    }
    if (mLaneCount == kLanes)
        RunLanes();
}

ORVAN_LANE_BODIES_BEGIN
struct CAdsr::LanesBody {
    template <class L>
    __attribute__((always_inline)) static void Run(CAdsr* envelope)
    {
        envelope->RunLanesWith<L>();
    }
};

void CAdsr::RunLanes()
{
    // The same body is built for several instruction sets and the one in force is chosen here,
    // once per batch rather than per voice.
    RunOnSet<LanesBody>(ActiveInstructionSet(), this);
}

namespace {
// One sample of the glides of a register's lanes: step, test against the
// bound, snap and move on where it is passed.
template <class V, class F = typename V::F>
__attribute__((always_inline)) inline void GlideStep(F& x, F& coef, F& target, const F& bound, const F& snap,
                                                     const F& nextCoef, const F& nextTarget, const F& rising, F& moved)
{
    F v = V::Add(x, V::Mul(coef, V::Sub(target, x)));
    // From level 0.95 with coefficient 0.5 and target 1.05 the step gives 1.0, above a bound of
    // 0.999, so the snap level and the next coefficient and target replace the old. Landing
    // exactly on the bound does not pass it.
    const F passed = V::Select(rising, V::Greater(v, bound), V::Less(v, bound));
    v = V::Select(passed, snap, v);
    coef = V::Select(passed, nextCoef, coef);
    target = V::Select(passed, nextTarget, target);
    moved = V::Or(moved, passed);
    x = v;
}
}  // namespace

// One voice's glide is a chain of dependent steps: a register's lanes take as
// many voices, and the registers' chains overlap. Each lane does exactly the
// scalar steps (step, test against its bound, snap and move on); lanes past
// the last voice are computed and not stored. Each square of samples is
// turned so every voice stores its own run.
template <class V>
__attribute__((always_inline)) inline void CAdsr::RunLanesWith()
{
    using F = typename V::F;
    constexpr int W = V::kWidth;
    // Within this function the name means the registers needed for all lanes, hiding the file's
    // count of modulation groups.
    constexpr int kGroups = kLanes / W;
    alignas(32) float lane[8][kLanes];
    const int count = mLaneCount;
    for (int l = 0; l < kLanes; ++l) {
        const bool used = l < count;
        const GlideLane& g = mLanes[used ? l : 0];
        // Unused lanes hold zeros: their step gives 0, which is not below a bound of 0, so they
        // never move and bring in no stray values.
        lane[0][l] = used ? g.level : 0.0f;
        lane[1][l] = used ? g.coef : 0.0f;
        lane[2][l] = used ? g.target : 0.0f;
        lane[3][l] = used ? g.bound : 0.0f;
        lane[4][l] = used ? g.snap : 0.0f;
        lane[5][l] = used ? g.nextCoef : 0.0f;
        lane[6][l] = used ? g.nextTarget : 0.0f;
        // Select needs a mask of all ones or all zeros. As a float, all ones is a NaN, so the bits
        // are copied rather than converted.
        std::uint32_t rising = used && g.rising ? 0xffffffffu : 0u;
        std::memcpy(&lane[7][l], &rising, sizeof rising);
    }
    F x[kGroups], coef[kGroups], target[kGroups], bound[kGroups], snap[kGroups], nextCoef[kGroups], nextTarget[kGroups],
        rising[kGroups], moved[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        x[g] = V::Load(&lane[0][W * g]);
        coef[g] = V::Load(&lane[1][W * g]);
        target[g] = V::Load(&lane[2][W * g]);
        bound[g] = V::Load(&lane[3][W * g]);
        snap[g] = V::Load(&lane[4][W * g]);
        nextCoef[g] = V::Load(&lane[5][W * g]);
        nextTarget[g] = V::Load(&lane[6][W * g]);
        rising[g] = V::Load(&lane[7][W * g]);
        moved[g] = V::Zero();
    }
    // Rounded up, so 5 voices in registers of 4 take 2 registers, and empty registers are not
    // stepped.
    const int groups = (count + W - 1) / W;
    const int block = mBlock;
    for (int i = 0; i < block; i += W) {
        const int n = block - i < W ? block - i : W;
        for (int g = 0; g < groups; ++g) {
            F out[W];
            if (n == W) {
                for (int k = 0; k < W; ++k) {
                    GlideStep<V>(x[g], coef[g], target[g], bound[g], snap[g], nextCoef[g], nextTarget[g], rising[g],
                                 moved[g]);
                    out[k] = x[g];
                }
            } else {
                for (int k = 0; k < W; ++k) {
                    // Stepping stops at the block's end, or the level carried into the next block
                    // would be ahead of the last stored sample. The remaining rows only fill the
                    // square for the turn, and StoreFirst leaves them out.
                    if (k < n)
                        GlideStep<V>(x[g], coef[g], target[g], bound[g], snap[g], nextCoef[g], nextTarget[g], rising[g],
                                     moved[g]);
                    out[k] = x[g];
                }
            }
            // Before the turn each register holds one sample of W voices; afterwards each holds W
            // successive samples of one voice.
            V::Transpose(out);
            const int stored = count - W * g < W ? count - W * g : W;
            if (n == W) {
                for (int l = 0; l < stored; ++l)
                    V::StoreU(mLanes[W * g + l].data + i, out[l]);
            } else {
                for (int l = 0; l < stored; ++l)
                    V::StoreFirst(mLanes[W * g + l].data + i, out[l], n);
            }
        }
    }
    alignas(32) float level[kLanes];
    int movedMask[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        V::Store(&level[W * g], x[g]);
        movedMask[g] = V::Bits(moved[g]);
    }
    for (int l = 0; l < count; ++l) {
        const GlideLane& g = mLanes[l];
        // One passing anywhere in the block is enough to move the state on. With registers of 4,
        // lane 6 is bit 2 of the second mask.
        if (movedMask[l / W] & (1 << (l % W)))
            mState[g.voice] = g.next;
        mLevel[g.voice] = level[l];
    }
    mLaneCount = 0;
}

void CAdsr::GestionAdsr()
{
    if (!mUse.on) {
        if (mUse.ClearDue()) {
            for (int v = 0; v < kNbVoices; ++v) {
                mOutput[v].Clear();
                mState[v] = kIdle;
                mSettled[v] = false;
                mHeldBlocks[v] = 0;
                // The buffer has just been zeroed, so it no longer holds what a quiet voice relied
                // on when it was skipped.
                mQuiet[v] = false;
            }
        }
        return;
    }
    if (mOutStorage.Empty())
        return;
    mLaneCount = 0;
    for (int v = 0; v < mVoiceCount; ++v) {
        // The common case of a silent or held voice, decided without the call.
        if (mQuiet[v] && GateUnchanged(v))
            continue;
        RunVoice(v);
    }
    // A last batch short of kLanes is still waiting. Left unrun, its voices would keep the
    // previous block's samples behind an already moved history, with states and levels not
    // advanced.
    if (mLaneCount > 0)
        RunLanes();
}
ORVAN_LANE_BODIES_END
