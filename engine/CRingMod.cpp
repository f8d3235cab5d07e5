#include "engine/CRingMod.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kFrequencyBound = 1.0e6f;  // far past any carrier; keeps the sweep finite

// A NaN takes the lower bound, as in the other modules' commands.
float Held(float v, float lo, float hi)
{
    return !(v >= lo) ? lo : (v > hi ? hi : v);
}
}  // namespace

int CRingMod::Init(const ParamRingMod& param)
{
    Fin();
    mSampleRate = param.sampleRate;
    mSamplesPerMs = mSampleRate * 0.001f;
    mBlock = static_cast<int>(param.blockLength);
    mScratchLength = mBlock > 0 ? 2 * mBlock : 0;
    if (mScratchLength > 0) {
        mScratch = new (std::nothrow) float[static_cast<size_t>(2 * mScratchLength)]();
        if (!mScratch) {
            mScratchLength = 0;
            return 1;
        }
    }
    mBaseFreq = 100.0f;
    mSweepBase = 16.0f;
    mEnv = 0.0f;
    mDepth = 0.0f;
    mAttackCoef = mDecayCoef = 1.0f;
    mDecayPhase = 0;
    mGate = 0;
    mLevel = mLevelTarget = 1.0f;
    ChgtFreq(mSampleRate);
    return 0;
}

void CRingMod::Fin()
{
    delete[] mScratch;
    mScratch = nullptr;
    mScratchLength = 0;
}

void CRingMod::ChgtFreq(float sampleRate)
{
    mSampleRate = sampleRate;
    mSamplesPerMs = sampleRate * 0.001f;
    mLevelCoef = OnePoleSampleCoef(sampleRate * 0.03 * 0.0001);
    mReleaseCoef = OnePoleBlockCoef(10.0, mSamplesPerMs, mBlock);
}

int CRingMod::Parametrage(const ParamRingMod& param, int command)
{
    switch (command) {
    case kCmdSet: {
        // Level, depth and frequency feed the carrier states, which run on for
        // the object's life: one NaN or infinity there would silence the bus
        // for good, so each is held to what a command can mean.
        mLevelTarget = Held(param.level, 0.0f, 1.0f);
        const float frequency = std::isnan(param.frequency) ? 0.0f : param.frequency;
        mBaseFreq = Held(frequency, -kFrequencyBound, kFrequencyBound) * 0.5f;
        // The smallest power of two that sweeps the base past the top frequency.
        // A base of zero or below has none: the sweep then stays at 1.
        float p = 1.0f;
        if (mBaseFreq > 0.0f)
            while (p * mBaseFreq <= kMaxFrequency)
                p *= 2.0f;
        mSweepBase = p;
        mAttackCoef = param.attack >= 0.01f ? OnePoleCoef(param.attack, mSamplesPerMs) : 1.0f;
        mDecayCoef = OnePoleCoef(param.decay > 0.01f ? param.decay : 0.01f, mSamplesPerMs);
        mDepth = Held(param.depth, 0.0f, 1.0f);
        break;
    }
    case kCmdGateOn:
        if (!mGate) {
            mGate = 1;
            mDecayPhase = 0;
        }
        break;
    case kCmdGateOff:
        mGate = 0;
        mDecayPhase = 0;
        break;
    default:
        break;
    }
    return 0;
}

void CRingMod::TraitementSurech(float* left, float* right, float*, float*, int n)
{
    // Envelope, once per block.
    if (mGate) {
        if (!mDecayPhase) {
            if (mAttackCoef == 1.0f) {
                mEnv = 1.0f;
                mDecayPhase = 1;
            } else {
                mEnv -= (mEnv - 1.1f) * mAttackCoef;
                if (mEnv > 0.99f)
                    mDecayPhase = 1;
            }
        } else {
            mEnv -= 0.03125f * mDecayCoef + 0.00005f;
            if (mEnv < 0.01f)
                mEnv = 0.01f;
        }
    } else {
        mEnv -= mEnv * mReleaseCoef;
        if (mEnv < 0.0001f)
            mEnv = 0.0f;
    }

    float target = mBaseFreq * std::pow(mSweepBase, mEnv * mDepth);
    if (target > kMaxFrequency)
        target = kMaxFrequency;

    if (std::fabs(mLevel - mLevelTarget) > 0.0001f)
        mLevel -= (mLevel - mLevelTarget) * mLevelCoef;
    else
        mLevel = mLevelTarget;

    if (n > 0 && (2 * n > mScratchLength || !left || !right))
        n = 0;  // never more than the scratch that Init sized
    if (n <= 0) {
        mPhase -= kTwoPi * std::trunc(mPhase / kTwoPi);
        return;
    }

    const int count = 2 * n;
    float* random = mScratch;
    float* carrier = mScratch + mScratchLength;
    mRandom.FillUnits(random, count);

    mPhase -= kTwoPi * std::trunc(mPhase / kTwoPi);
    if (!std::isfinite(mPhase + mW + mU + mX1 + mX2 + mY1 + mY2))
        ResetCarrier();

    // The states in locals: the stores into the buffers cannot touch them.
    const float u0 = mU;
    const float halfTarget = target * 0.5f;
    const float toPhase = kTwoPi / mSampleRate;
    const float level = mLevel;
    float phase = mPhase, w = mW, u = mU;
    // The phases and levels first, then the library's sines and tanhs, each
    // in a pass of its own, where the calls do not wait on one another and
    // the shorter calls let more of them run at once. The random values'
    // slots take the levels.
    float* levels = random;
    if (SameBits(w + (halfTarget - w) * 0.001f, w) && SameBits(u + (0.98f * level - u) * 0.001f, u)) {
        // Frequency and level glides settled to the last bit: they stay, and
        // only the phase passes from sample to sample.
        for (int j = 0; j < count; ++j) {
            carrier[j] = phase;
            const float r = random[j];
            levels[j] = u;
            phase += (20.0f * r + w) * toPhase;
        }
    } else {
        for (int j = 0; j < count; ++j) {
            carrier[j] = phase;
            const float r = random[j];
            levels[j] = u;
            phase += (20.0f * r + w) * toPhase;
            w += (halfTarget - w) * 0.001f;
            u += (0.98f * level - u) * 0.001f;
        }
    }
    for (int j = 0; j < count; ++j)
        carrier[j] = 0.5f * std::sin(carrier[j]) + 0.3f;
    for (int j = 0; j < count; ++j)
        carrier[j] = 2.0f * levels[j] * std::tanh(carrier[j]) + (1.0f - u0);
    mPhase = phase;
    mW = w;
    mU = u;

    float x1 = mX1, x2 = mX2, y1 = mY1, y2 = mY2;
    for (int j = 0; j < count; ++j) {
        const float x = carrier[j];
        const float y = 0.34450814f * (x + 2.0f * x1 + x2) - 0.064064056f * y1 - 0.3139685f * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        carrier[j] = y;
    }
    mX1 = x1;
    mX2 = x2;
    mY1 = y1;
    mY2 = y2;
    for (int j = 0; j < count; ++j) {
        left[j] *= carrier[j];
        right[j] *= carrier[j];
    }
}

void CRingMod::ResetCarrier()
{
    mPhase = 0.0f;
    mW = 440.0f;
    mU = 1.0f;
    mX1 = mX2 = mY1 = mY2 = 0.0f;
}
