#include "engine/CDelai.h"

#include <cmath>
#include <cstring>

#include "engine/FifoEight.h"
#include "engine/InstructionSets.h"
#include "engine/Lanes.h"

int CDelai::Init(float sampleRate)
{
    mSampleRate = sampleRate;
    if (mLine.Init(sampleRate, kMaxDelayMs) != 0)
        return 1;
    ParamGestionFifo lineParam;
    lineParam.readMode = CGestionFifo::kQuadraticInverted;
    mLine.Parametrage(lineParam, CGestionFifo::kCmdReadMode);
    mFeedback = mFeedbackTarget = 1.0f;
    mWet = mWetTarget = 1.0f;
    mDry = mDryTarget = 0.0f;
    mActive = mRequested = mPending = 1000.0f;
    mCrossfade = 1.0f;
    mGlideA = mGlideB = 0.0f;
    ChgtFreq(sampleRate);
    return 0;
}

void CDelai::Fin()
{
    mLine.Fin();
}

void CDelai::ChgtFreq(float sampleRate)
{
    mSampleRate = sampleRate;
    // A 0.3 us time constant: 1 in single precision at audio rates, so the
    // levels reach their targets at the first sample.
    mCoef = OnePoleSampleCoef(sampleRate * 0.003 * 0.0001);
    mLine.ChgtFreq(sampleRate);
}

void CDelai::ReInitDelai()
{
    mLine.ReInitFifo();
}

int CDelai::Parametrage(const ParamDelaiSte& param, int command)
{
    if (command != kCmdSet)
        return 0;
    float mix = param.mix;
    if (!(mix >= 0.0f))
        mix = 0.0f;
    if (mix > 1.0f)
        mix = 1.0f;
    mWetTarget = std::sqrt(mix);
    mDryTarget = std::sqrt(1.0f - mix);
    // Below -1 the feedback would grow without end and a NaN would stay in the
    // line: either leaves the echo stuck on a non-finite value.
    float feedback = param.feedback;
    if (std::isnan(feedback))
        feedback = 0.0f;
    mFeedbackTarget = feedback > 0.99f ? 0.99f : (feedback < -0.99f ? -0.99f : feedback);

    float time = param.time;
    if (param.sync && param.tempo != 0.0f) {
        const float division = static_cast<float>(param.division);
        if (param.division < 0)
            time = -division * 60000.0f / param.tempo;
        else
            time = 60000.0f / (param.tempo * division);
    }
    if (mSampleRate < 48000.0f) {
        if (time > kMaxDelayMs)
            time = kMaxDelayMs;
    } else {
        const float capacityMs = static_cast<float>(mLine.GetCapacity()) * 1000.0f / mSampleRate;
        if (time > capacityMs)
            time = capacityMs;
    }
    // The reads look two samples behind the delayed position.
    const float lineMaxMs = static_cast<float>(mLine.GetCapacity() - 2) * 1000.0f / mSampleRate;
    if (time > lineMaxMs)
        time = lineMaxMs;
    // An extrapolating curve or a negative host tempo can ask for a negative
    // (or, with division 0, a NaN) time: nothing earlier than now exists.
    if (!(time >= 0.0f))
        time = 0.0f;
    mRequested = time;
    return 0;
}

namespace {

ORVAN_LANE_BODIES_BEGIN
// The line's quadratic read at one tap for a register of samples in a row: p
// points at the first sample's newest tap, the runs before it at its older
// ones. The weights are those of CGestionFifo::Cursor::Read, worked out once.
struct QuadraticTap {
    float w0, w1, w2;

    explicit QuadraticTap(const CGestionFifo::Cursor::Tap& tap)
    {
        const float f = tap.fraction;
        const float g = 1.0f - f;
        w0 = 0.5f * g * g;
        w1 = 0.5f + f - f * f;
        w2 = 0.5f * f * f;
    }
    template <class L>
    __attribute__((always_inline)) void Run(const float* p, typename L::F& read) const
    {
        const auto sum = L::Add(L::Add(L::Mul(L::Set(w0), L::LoadU(p)), L::Mul(L::Set(w1), L::LoadU(p - 1))),
                                L::Mul(L::Set(w2), L::LoadU(p - 2)));
        read = L::Xor(sum, L::Set(-0.0f));
    }
};

// The steady loop's samples from k on, a register a turn, while a turn stays
// within the block and the line's upper half; answers where it stopped.
template <class L>
__attribute__((always_inline)) inline int
SteadyRunsWith(CGestionFifo::Cursor& line, DitherGenerator& dither, const CGestionFifo::Cursor::Tap& tap1,
               const CGestionFifo::Cursor::Tap& tap2, const float* inL, const float* inR, float* outL, float* outR,
               float feedback, float wet, float dry, int k, int n)
{
    using F = typename L::F;
    constexpr int W = L::kWidth;
    const QuadraticTap read1(tap1), read2(tap2);
    const F feedbackLanes = L::Set(feedback), wetLanes = L::Set(wet), dryLanes = L::Set(dry);
    for (; k + W <= n && line.newest + 1 == line.write && line.write + W <= 2 * line.capacity; k += W) {
        alignas(64) float d[W];
        for (float& x : d)
            x = dither.Next();
        F a1, a2;
        read1.Run<L>(line.buffer + line.newest - tap1.whole, a1);
        read2.Run<L>(line.buffer + line.newest - tap2.whole, a2);
        const F l = L::LoadU(inL + k);
        const F r = L::LoadU(inR + k);
        const F x = L::Add(L::Add(L::Mul(a1, feedbackLanes), L::Mul(L::Set(0.5f), L::Add(l, r))), L::Load(d));
        WriteLanes<L>(line, x);
        L::StoreU(outL + k, L::Add(L::Mul(l, dryLanes), L::Mul(a1, wetLanes)));
        L::StoreU(outR + k, L::Add(L::Mul(r, dryLanes), L::Mul(a2, wetLanes)));
    }
    return k;
}

struct SteadyRuns {
    template <class L>
    __attribute__((always_inline)) static inline int
    Run(CGestionFifo::Cursor* line, DitherGenerator* dither, const CGestionFifo::Cursor::Tap* tap1,
        const CGestionFifo::Cursor::Tap* tap2, const float* inL, const float* inR, float* outL, float* outR,
        float feedback, float wet, float dry, int k, int n)
    {
        return SteadyRunsWith<L>(*line, *dither, *tap1, *tap2, inL, inR, outL, outR, feedback, wet, dry, k, n);
    }
};
}  // namespace

void CDelai::TraitementStereo(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    if (mCrossfade == 1.0f)
        mPending = mRequested;

    // The state in locals: the stores into the line and the outputs cannot touch them.
    const float feedbackTarget = mFeedbackTarget, wetTarget = mWetTarget, dryTarget = mDryTarget;
    const float coef = mCoef, active = mActive, pending = mPending;
    float feedback = mFeedback, wet = mWet, dry = mDry, glideA = mGlideA;
    DitherGenerator dither = mDither;
    CGestionFifo::Cursor line = mLine.Open();
    const InstructionSet set = ActiveInstructionSet();

    if (active != pending) {
        float crossfade = 0.0f;
        float glideB = mGlideB;
        for (int k = 0; k < n; ++k) {
            feedback += (feedbackTarget - feedback) * coef;
            wet += (wetTarget - wet) * coef;
            dry += (dryTarget - dry) * coef;
            crossfade += (1.0f - crossfade) * coef;
            glideA += (active - glideA) * 0.0005f;
            const float a1 = line.Read(glideA);
            const float a2 = line.Read(glideA * 0.5f);
            glideB += (pending - glideB) * 0.0005f;
            const float b1 = line.Read(glideB);
            const float b2 = line.Read(glideB * 0.5f);
            const float x = crossfade;
            const float d = a1 * (1.0f - x) + b1 * x;
            const float l = inL[k];
            const float r = inR[k];
            line.Write(d * feedback + 0.5f * (l + r) + dither.Next());
            outL[k] = l * dry + d * wet;
            outR[k] = r * dry + (x * b2 + (1.0f - x) * a2) * wet;
        }
        mGlideB = glideB;
        mCrossfade = crossfade;
        if (mCrossfade > 0.99f) {
            mCrossfade = 1.0f;
            mActive = mPending;
        }
    } else {
        const bool moving = mCrossfade < 1.0f || std::fabs(feedback - feedbackTarget) > 0.0001f ||
                            std::fabs(wet - wetTarget) > 0.0001f;
        if (!moving) {
            feedback = feedbackTarget;
            wet = wetTarget;
            dry = dryTarget;
        }
        // Once the time's glide has settled and the levels hold still, every
        // sample reads the line at the same two taps: a register of samples
        // a turn then reads its taps as runs and writes the line together,
        // with each sample's arithmetic unchanged. The runs lie behind the
        // register's writes and clear of their copies N places back.
        bool runs = false;
        CGestionFifo::Cursor::Tap tap1{}, tap2{};
        if (!moving && line.buffer != nullptr && line.readMode == CGestionFifo::kQuadraticInverted &&
            SameBits(glideA + (active - glideA) * 0.0005f, glideA)) {
            tap1 = line.TapAt(glideA);
            tap2 = line.TapAt(glideA * 0.5f);
            const int64_t farthest = line.capacity - 12;
            // The runs read the buffer as it stands: after a clear, only once
            // both taps reach samples written since (the count only grows).
            const int64_t written = line.Written();
            if (tap1.whole >= 8 && tap2.whole >= 8 && tap1.whole <= farthest && tap2.whole <= farthest &&
                tap1.whole + 2 < written && tap2.whole + 2 < written)
                runs = true;
        }
        for (int k = 0; k < n;) {
            if (runs) {
                k = RunOnSet<Apart<SteadyRuns>>(set, &line, &dither, &tap1, &tap2, inL, inR, outL, outR, feedback, wet,
                                                dry, k, n);
                if (k >= n)
                    break;
            }
            if (moving) {
                feedback += (feedbackTarget - feedback) * coef;
                wet += (wetTarget - wet) * coef;
                dry += (dryTarget - dry) * coef;
            }
            glideA += (active - glideA) * 0.0005f;
            const float a1 = line.Read(glideA);
            const float a2 = line.Read(glideA * 0.5f);
            const float l = inL[k];
            const float r = inR[k];
            // The dither keeps a long feedback tail out of denormal numbers.
            line.Write(a1 * feedback + 0.5f * (l + r) + dither.Next());
            outL[k] = l * dry + a1 * wet;
            outR[k] = r * dry + a2 * wet;
            ++k;
        }
    }
    mLine.Close(line);
    mDither = dither;
    mFeedback = feedback;
    mWet = wet;
    mDry = dry;
    mGlideA = glideA;
}
ORVAN_LANE_BODIES_END
