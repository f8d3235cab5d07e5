#pragma once
#include <cmath>
#include <cstdint>

// Conversions from normalised parameter values (0..1) to engine units. Both
// parameter application and the value texts use them, so the value shown and
// the value applied agree.
//
// Stored words are never clamped (chunks, preset files and automation can hold
// anything), so every curve takes any float without reading outside its table:
// table curves answer their end points outside 0..1; NaN reads as 0 in every
// curve. The straight-line curves extrapolate beyond 0..1; those answering an
// int saturate instead of overflowing.

// A stored normalised word as the value it stands for, for the handlers that
// pass a word on to the engine as it is or through an extrapolating curve:
// NaN reads as 0, anything else is held to 0..1.
inline float unitValue(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// A float taken as a whole number: truncated toward zero and held to lo..hi,
// so that no value reaches a conversion it cannot survive. NaN reads as 0
// (held to lo..hi as well).
inline int64_t truncateToRange(float x, int64_t lo, int64_t hi)
{
    if (std::isnan(x))
        x = 0.0f;
    if (x <= static_cast<float>(lo))
        return lo;
    if (x >= static_cast<float>(hi))
        return hi;
    return static_cast<int64_t>(x);
}

// Table curves: linear interpolation through N + 1 points at x = 0, 1/N, .., 1.
float ParamToBrillance(float x);        // filter brilliance and resonance offsets
float ParamToFreqVib(float x);          // Hz, vibrato rate
float ParamToVibAmount(float x);        // vibrato depth
float ParamToLfoSpeed(float x);         // Hz, per-voice LFO rate
float ParamToAmountPwm(float x);        // pulse-width modulation depth
float ParamToWidth(float x);            // pulse-width complement
float ParamToVolGen(float x);           // master volume
float ParamToMilliSecAttaque(float x);  // ms, envelope attack
float ParamToMilliSecDecay(float x);    // ms, envelope decay
float ParamToMilliSecRelease(float x);  // ms, envelope release
float ParamToMilliSecSustain(float x);  // ms, sustain pedal time
float ParamToMilliSecPort(float x);     // ms, portamento
float ParamToMilliSecAttRing(float x);  // ms, ring modulator attack
float ParamToMilliSecDecRing(float x);  // ms, ring modulator decay
float ParamToFreq(float x);             // Hz, filter cutoff
float ParamToFreqRing(float x);         // Hz, ring modulator speed
float ParamToResonnance(float x);       // filter resonance
float ParamToInitialLevel(float x);     // filter envelope start level
float ParamToAttaqueLevel(float x);     // filter envelope attack level
float ParamToVolNoise(float x);         // noise level
float ParamToVolSinus(float x);         // sine level
float ParamToVolVca(float x);           // amplifier level
float ParamToVolVcf(float x);           // filter output level

// Straight segments between breakpoints, extrapolated beyond 0 and 1.
float ParamToMilliSecDelaiSte(float x);  // ms, delay time and arpeggiator step
float ParamToLowFreq(float x);           // Hz, chorus speed

float ParamToFineTune(float x);      // pitch ratio near 1
int ParamToTransposeMulti(float x);  // semitones, -36..36 over 0..1
float ParamTodBVolMulti(float x);    // part volume as a linear gain

// Tempo divisions, one of sixteen per 1/16 of the range; never 0 or -1.
int ParamToSyncLfo(float x);
int ParamToSyncArp(float x);

// Patch-cord amount -1..1 through a 64-point bipolar table; x is clamped to
// -1..1. The second argument is unused.
float ParamToGainModul(float x, long unused = 0);
