/*
 * Moves a mapping's smoothed value towards its target by one exponential step per pass, with
 * coefficients shared by all entries, until it is near enough to snap.
 */
#include "controlmap/ControlMapEntry.h"

#include <cmath>

namespace {

// x = rate / 1000 in float; the exponentials in double, kept as float.
float fastCoeff(float x)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / static_cast<double>(x)));
}

// Eight times the fast time constant: at x = 44.1 a step covers about 0.0028 of the distance,
// against 0.0224.
float slowCoeff(float x)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / static_cast<double>(8.0f * x)));
}

}  // namespace

float ControlSmoothing::sSmoothingCoeffFast = fastCoeff(44100.0f / 1000.0f);
float ControlSmoothing::sSmoothingCoeffSlow = slowCoeff(44100.0f / 1000.0f);

float ControlSmoothing::process(float target, float current)
{
    const float distance = target - current;
    // The sign is ignored, and a distance of exactly the threshold is already slow.
    const float coeff = std::fabs(distance) > kSmoothingCoeffThreshold ? sSmoothingCoeffFast : sSmoothingCoeffSlow;
    return current + distance * coeff;
}

void ControlSmoothing::initCoeff(int sampleRate)
{
    const float x = static_cast<float>(sampleRate) / 1000.0f;
    sSmoothingCoeffFast = fastCoeff(x);
    sSmoothingCoeffSlow = slowCoeff(x);
}

bool ControlMapEntry::processSmoothedValue()
{
    if (!mActive)
        return false;
    const float next = ControlSmoothing::process(mTarget, mSmoothed);
    // Each step covers only a fraction of the distance, so this snap is what ends the smoothing;
    // its pass still returns true, handing out the exact target.
    if (std::fabs(next - mTarget) < kSmoothingActiveEpsilon) {
        mActive = false;
        mSmoothed = mTarget;
    } else {
        mSmoothed = next;
    }
    return true;
}
