/*
 * Computes the engine's lookup tables in double precision and stores them as floats. Build walks
 * one list that pairs each table pointer with its size and filler, allocating where the pointer is
 * null and then filling. The fillers depend on no state and check no sizes, so a new table needs
 * an entry in that list and a Release in Free.
 */
#include "engine/EngineTables.h"

#include <cmath>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979323846;

float* Allocate(int n)
{
    // The nothrow form gives null on failure, which Build turns into its return value of 1.
    return new (std::nothrow) float[static_cast<size_t>(n)];
}

void Release(float*& table)
{
    delete[] table;
    table = nullptr;
}

}  // namespace

void FillSemitoneTable(float* table)
{
    // Entry 120 is exactly 1; twelve entries on, 132 is about 2, and the ends are about 1/1024 and
    // 1024.
    for (int j = 0; j < kSemitoneTableSize; ++j)
        table[j] = static_cast<float>(std::pow(kSemitoneRatio, j - kSemitoneCentre));
}

void FillHarmonicSineTable(float* table)
{
    for (int j = 0; j < kSineTableSize; ++j) {
        const double w = 2.0 * kPi * j / kSineTableSize;
        table[j] = static_cast<float>(std::sin(w) + 0.013867 * std::sin(2.0 * w) + 0.005203 * std::sin(3.0 * w) +
                                      0.0015 * std::sin(5.0 * w));
    }
    // Lets a reader interpolating from entry 8191 take its upper neighbour without wrapping the
    // index.
    table[kSineTableSize] = table[0];
}

void FillPureSineTable(float* table)
{
    for (int j = 0; j < kSineTableSize; ++j)
        table[j] = static_cast<float>(std::sin(2.0 * kPi * j / kSineTableSize));
    table[kSineTableSize] = table[0];
}

void FillTangentTable(float* table)
{
    // The angle stops one step short of pi/2, so the last entry stays finite, about 5215; entry
    // 4096 is about 1.
    for (int j = 0; j < kTangentTableSize; ++j)
        table[j] = static_cast<float>(std::tan(0.5 * kPi * j / kTangentTableSize));
}

void FillExponentialTable(float* table)
{
    // Exponents run from -3 up to just under 3: entry 0 is 2^-24 and entry 4096 is 1.
    for (int j = 0; j < kExpTableSize; ++j)
        table[j] = static_cast<float>(std::pow(256.0, -3.0 + 6.0 * j / kExpTableSize));
}

void FillVelocityTable(float* table)
{
    for (int i = 0; i < kVelocityTableSize; ++i)
        table[i] = static_cast<float>(i / 127.0);
}

void FillPitchRatioTable(float* table)
{
    for (int i = 0; i < kPitchRatioTableSize; ++i)
        table[i] = static_cast<float>(std::pow(2.0, (i - kPitchRatioCentre) / 12.0));
}

void FillNoteFrequencyTable(float* table)
{
    // Cut (not rounded) to two decimals, which gives middle C as 261.62 Hz;
    // notes below A0 have no frequency.
    for (int n = 0; n < kNoteFrequencyTableSize; ++n) {
        if (n < 21) {
            table[n] = 0.0f;
            continue;
        }
        const double hz = 440.0 * std::pow(2.0, (n - 69) / 12.0);
        // The 1e-6 keeps a product that rounding left just under a whole hundredth from losing
        // 0.01.
        table[n] = static_cast<float>(std::floor(hz * 100.0 + 1e-6) / 100.0);
    }
}

int EngineTables::Build()
{
    struct Entry {
        float** table;
        int size;
        void (*fill)(float*);
    };
    const Entry entries[] = {
        {&semitone, kSemitoneTableSize, FillSemitoneTable},
        {&sine, kSineTableSize + 1, FillHarmonicSineTable},
        {&tangent, kTangentTableSize, FillTangentTable},
        {&exponential, kExpTableSize, FillExponentialTable},
        {&velocity, kVelocityTableSize, FillVelocityTable},
        {&pitchRatio, kPitchRatioTableSize, FillPitchRatioTable},
        {&noteFrequency, kNoteFrequencyTableSize, FillNoteFrequencyTable},
    };
    for (const Entry& e : entries) {
        // A table kept from an earlier call is refilled in place, so Build can be called again
        // after a failure.
        if (*e.table == nullptr) {
            *e.table = Allocate(e.size);
            if (*e.table == nullptr)
                return 1;
        }
        e.fill(*e.table);
    }
    return 0;
}

void EngineTables::Free()
{
    Release(semitone);
    Release(sine);
    Release(tangent);
    Release(exponential);
    Release(velocity);
    Release(pitchRatio);
    Release(noteFrequency);
}
