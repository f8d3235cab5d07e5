#pragma once

// Lookup tables built once when the engine starts and lent to the modules:
// oscillators, LFOs, ring modulators and chorus read the harmonic sine and
// the semitone ratios, the filters the tangent and exponential tables.

constexpr int kSemitoneTableSize = 241;
constexpr int kSemitoneCentre = 120;  // ratio 1
constexpr int kSineTableSize = 8192;  // the arrays hold one more entry, repeating entry 0
constexpr int kTangentTableSize = 8192;
constexpr float kTangentRangeStart = 0.0f;
constexpr float kTangentRangeEnd = 1.5707963267948966f;
constexpr int kExpTableSize = 8192;
constexpr float kExpRangeStart = -3.0f;
constexpr float kExpRangeEnd = 3.0f;
constexpr int kVelocityTableSize = 128;
constexpr int kPitchRatioTableSize = 108;
constexpr int kPitchRatioCentre = 36;  // entry of 2^0
constexpr int kNoteFrequencyTableSize = 128;

// The equal-tempered semitone, kept in double so that 241 powers of it stay exact at the centre.
constexpr double kSemitoneRatio = 1.0594630943592953;

// Fillers: write a whole table into caller storage of the size given above
// (the sine fillers write kSineTableSize + 1 entries).
void FillSemitoneTable(float* table);
void FillHarmonicSineTable(float* table);
void FillPureSineTable(float* table);
void FillTangentTable(float* table);
void FillExponentialTable(float* table);
void FillVelocityTable(float* table);
void FillPitchRatioTable(float* table);
void FillNoteFrequencyTable(float* table);

// The engine's set of tables. Build allocates every table and answers 0, or 1
// when an allocation failed (what was allocated stays until Free). Free is
// safe at any time and leaves every pointer null.
struct EngineTables {
    float* semitone = nullptr;       // kSemitoneTableSize
    float* sine = nullptr;           // kSineTableSize + 1, harmonic sine
    float* tangent = nullptr;        // kTangentTableSize
    float* exponential = nullptr;    // kExpTableSize
    float* velocity = nullptr;       // kVelocityTableSize
    float* pitchRatio = nullptr;     // kPitchRatioTableSize
    float* noteFrequency = nullptr;  // kNoteFrequencyTableSize

    EngineTables() = default;
    ~EngineTables() { Free(); }
    EngineTables(const EngineTables&) = delete;
    EngineTables& operator=(const EngineTables&) = delete;

    int Build();
    void Free();
};
