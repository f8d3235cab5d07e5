/*
 * Blends several programmes into one by walking the plug-in's parameter ids and writing one value
 * for each: a weighted mean, a rounded mean or the value of the heaviest source.
 */
#include "browser/CMorphEngine.h"

#include "core/ISoundMapSupport.h"

#include <cmath>

namespace {

enum MorphingMethod { kLinear = 0, kNearest = 1, kRounded = 2 };

}  // namespace

void CMorphEngine::morph(ParamProgramme* result, const ParamProgramme* const* sources, const float* weights, int count)
{
    // A null result would address the live programme.
    if (mSupport == nullptr || result == nullptr)
        return;
    float total = 0.0f;
    for (int k = 0; k < count; ++k)
        total += weights[k];
    // Written as a negation so that a NaN total stops here too, before anything is written.
    if (!(total > 0.0f))
        return;

    for (int id = mSupport->getNextParameterID(-1); id != -1; id = mSupport->getNextParameterID(id)) {
        const int method = mSupport->getMorphingMethod(id);
        float value = 0.0f;
        if (method == kLinear || method == kRounded) {
            for (int k = 0; k < count; ++k)
                if (weights[k] > 0.0f && sources[k] != nullptr)
                    value += weights[k] * mSupport->getParameterValue(id, sources[k]);
            // Dividing by the total means that weights need not add up to 1: values 0 and 8 with
            // weights 1 and 3 give 24 / 4 = 6.
            value /= total;
            if (method == kRounded)
                value = std::floor(value + 0.5f);
        } else if (method == kNearest) {
            // The first of equal largest weights wins.
            float largest = 0.0f;
            for (int k = 0; k < count; ++k) {
                if (weights[k] > largest && sources[k] != nullptr) {
                    largest = weights[k];
                    value = mSupport->getParameterValue(id, sources[k]);
                }
            }
        }
        mSupport->setParameterValue(id, result, value);
    }
}
