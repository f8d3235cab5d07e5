#pragma once
#include <cstdint>
#include "engine/BufferAudio.h"

// Expression volume and wah: the smoothed expression value scales the voice
// (about -36 dB at 0, unity at 1) and, with the wah on, sweeps a resonant
// peak from 250 Hz to 2000 Hz. Coefficients are shared, states are per voice.
class CExpWha {
public:
    enum Mode { kExpression = 0, kWah = 1, kExpressionWah = 2 };

    CExpWha() = default;

    int Init(float sampleRate);
    // n samples of one voice; in and out may be the same buffer.
    void Traitement(int mode, int voice, const float* in, float* out, int n, float value);
    // Traitement(mode, voices[i], signals[i], signals[i], n, value) for each i
    // in turn (distinct voices): the same bits, with the voices side by side
    // where nothing passes from one voice to the next.
    void TraitementVoices(int mode, const int* voices, float* const* signals, int count, int n, float value);
    void ChgtFreq(float sampleRate);
    void Fin() {}

    float GetGain() const { return mGain; }
    bool IsSettled() const { return mSettled != 0; }
    // b0, b1, b2, a1, a2 as they stand.
    void GetCoefs(double coefs[5]) const;

private:
    // Inline where called: in place, its loop runs without an overlap check.
    inline void Expression(const float* in, float* out, int n, float value);
    void Wah(int voice, const float* in, float* out, int n, float value);
    // The targets for value and whether the coefficients hold still (answers that).
    bool PrepareWah(float value);

    float mSampleRate = 44100.0f;
    float mCoef = 0.0f;
    float mGain = 1.0f;
    double mCoefs[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    double mTargets[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    float mTargetsValue = 0.0f;  // the value mTargets were computed for; 0: none
    int64_t mSettled = 0;
    double mX1[kNbVoices] = {}, mX2[kNbVoices] = {}, mY1[kNbVoices] = {}, mY2[kNbVoices] = {};
};
