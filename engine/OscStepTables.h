#pragma once

// Oversampled band-limited unit steps for the oscillator edges. The sample
// rate picks one of three classes; each class has a mild step (table A, for
// the pulse) and a sharper, more ringing one (table B, for the sawtooth).
// Index length / 2 is the instant of the ideal step; the tables are built
// once per process and shared read-only by every bank.

struct OscRateClass {
    int rateClass;  // 1: up to 44100 Hz, 2: up to 48000 Hz, 3: above
    int factor;     // table units per sample, a power of two
    int length;     // table units
    int taps;       // length / factor
    int lookahead;  // taps / 4
};

OscRateClass GetOscRateClass(float sampleRate);

struct StepTable {
    const float* values = nullptr;
    int length = 0;
    int factor = 0;
    // The same values by phase: the taps one edge reads, values[r + j * factor]
    // for j = 0, 1, ..., lie side by side at byPhase[r * rows + j].
    const float* byPhase = nullptr;
    int rows = 0;
};

// sharp = false: table A, true: table B. Answers null for a class outside 1..3.
const StepTable* GetOscStepTable(int rateClass, bool sharp);
