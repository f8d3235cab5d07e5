#pragma once
#include <cstdint>

#include "engine/ConnectionTables.h"

// How parameter application reads switches and choices from stored words, and
// the engine numbers both the voice-slot and the global handlers send.

// A switch is on from 0.5 up; NaN reads as off.
inline int64_t isOn(float word)
{
    return word >= 0.5f ? 1 : 0;
}

// The engine's LFO wave for a stored choice, one per sixth: random, noise,
// square, saw up, saw down, sine. Compared in double so the sixths fall where
// they are meant to.
inline int64_t lfoWave(double w)
{
    if (w < 1.0 / 6.0)
        return 70;
    if (w < 1.0 / 3.0)
        return 69;
    if (w < 1.0 / 2.0)
        return 65;
    if (w < 2.0 / 3.0)
        return 66;
    if (w < 5.0 / 6.0)
        return 67;
    return 64;
}

constexpr int64_t kFirstCordSource = kSrcMatrix;  // matrix output k
constexpr int64_t kFirstCordInput = kInMatrix;    // matrix input k
