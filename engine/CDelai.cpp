#include "engine/CDelai.h"

#include <cmath>

int CDelai::Init(float sampleRate)
{
    mSampleRate = sampleRate;
    if (mLine.Init(sampleRate, kMaxDelayMs) != 0)
        return 1;
    ParamGestionFifo lineParam;
    lineParam.readMode = CGestionFifo::kQuadraticInverted;
    mLine.Parametrage(lineParam, 2);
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
        for (int k = 0; k < n; ++k) {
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
        }
    }
    mLine.Close(line);
    mDither = dither;
    mFeedback = feedback;
    mWet = wet;
    mDry = dry;
    mGlideA = glideA;
}
