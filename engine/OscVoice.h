#pragma once
// The oscillator bank's voice state and what the files of its parts share:
// COscillateur.cpp (set-up, commands, connections and the block pass),
// OscEdgeMachine.cpp (the chunk loop, the edge machine and the fast runs
// between edges), OscEdgeTaps.cpp (an edge's step written into the rings and
// the rewind), OscSteps.cpp (the triangle's and the sine's steps),
// OscOutput.cpp (the output pass) and OscNoise.cpp (the noise chains and
// their filter). Only those include it.
#include <cstdint>
#include <new>

#include "engine/COscillateur.h"
#include "engine/ModulationSlots.h"

namespace osc {

constexpr int kRingMask = COscillateur::kRingSize - 1;
constexpr int kMaxRewind = 16;  // the longest rewind is 9 samples
constexpr int kSineBatch = 64;
constexpr int kMaxGuard = 9;  // D + 1 of the classes with the longest lookahead
constexpr double kTwo31 = 2147483648.0;
static_assert(kNbVoices <= 32, "a voice mask holds every voice");

template <typename T>
T* Allocate(int n)
{
    return new (std::nothrow) T[static_cast<size_t>(n)];
}

template <typename T>
void Release(T*& p)
{
    delete[] p;
    p = nullptr;
}

inline void Fill64(int64_t* p, int n, int64_t value)
{
    for (int i = 0; i < n; ++i)
        p[i] = value;
}

// The ring slots start .. start + n - 1, wrapped, as at most two runs of
// consecutive slots: f(first slot, offset in the block, count).
template <class F>
__attribute__((always_inline)) inline void ForRingRuns(int start, int n, F&& f)
{
    start &= kRingMask;
    const int first = n < COscillateur::kRingSize - start ? n : COscillateur::kRingSize - start;
    f(start, 0, first);
    if (first < n)
        f(0, first, n - first);
}

// NaN takes the lower bound: a width becomes an integer edge position.
inline float Clamp(float x, float lo, float hi)
{
    return !(x >= lo) ? lo : (x > hi ? hi : x);
}

// A voice's width gliding toward its chunk's target, one step a sample.
struct WidthGlide {
    float lo;
    float hi;
    float toward;
    float target;
    float coef;

    // Answers whether the width arrived; it then takes the target.
    bool Step(float& width) const
    {
        width = Clamp(width + (toward - width) * coef, lo, hi);
        if (std::fabs(width - target) < 0.001f) {
            width = target;
            return true;
        }
        return false;
    }
};

template <class V>
WidthGlide GlideOf(const V& voice, float coef)
{
    WidthGlide g;
    g.lo = voice.triOn ? 0.2f : 0.02f;
    g.hi = voice.triOn ? 0.8f : 0.98f;
    g.toward = voice.baseWidth + 0.48f * voice.widthSum;
    g.target = Clamp(g.toward, g.lo, g.hi);
    g.coef = coef;
    return g;
}

// What a voice's edge machine waits on, D samples before it fires: its own
// edge (the phase crossed its threshold) or a sync from the master.
enum class Pending { kNone, kEdge, kSync };

// The noise chains of a block side by side (engine/OscNoise.cpp): count of
// them, each stepping its x through kBlock samples into its row of rows; x
// and rows have room for whole registers of chains (a multiple of four).
void StepNoiseChains(InstructionSet set, double* x, int count, float* rows);

}  // namespace osc

struct COscillateur::Voice {
    // Rings, indexed by the write position masked to the ring size.
    float* saw = nullptr;
    float* pulse = nullptr;
    float* dcPulse = nullptr;  // band-limited DC-free pulse, integrated by the triangle
    float* tri = nullptr;
    float* sine = nullptr;
    int64_t* edgeDist = nullptr;
    float* histPeriod = nullptr;
    float* histWidth = nullptr;
    int64_t* histHigh = nullptr;

    // Absolute write position (the ring slot is pos & mask); samples before
    // `fresh` have been written at least once, those before `stepped` have
    // had their triangle and sine steps too.
    int64_t pos = 0;
    int64_t fresh = 0;
    int64_t stepped = 0;
    int counter = 0;  // sample counter of the chunk being generated

    float noteFreq = 1.0f;
    float baseWidth = 0.1f;
    int64_t syncMode = 0;
    int64_t latchedSync = 0;
    int64_t state = kVoiceIdle;

    float freq = 1.0f;
    float period = 1.0f;
    float widthTarget = 0.1f;
    float width = 0.1f;
    float appliedWidth = 0.1f;
    bool gliding = false;

    // Edge machine.
    int64_t periodUnits = 1;  // the period in units of the oversampled rate
    double invPeriodUnits = 1.0;
    double inc = 0.0;
    double phase = 0.0;
    double lowThr = -0.5;
    int64_t highUnits = 0;  // the pulse's high part, of periodUnits
    double highThr = 0.5;
    int64_t distance = 0;
    int pulseState = 0;
    float naivePulse = -0.5f;
    float naiveDc = -0.5f;
    osc::Pending pending = osc::Pending::kNone;
    int pendCount = 0;
    double syncPhase = 0.0;
    int64_t syncDist = 0;
    bool restartRequested = true;
    bool restarted = false;
    bool widthChanged = false;
    bool freqChanged = false;

    // Waveform levels and switches.
    float triLevel = 0.0f, triTarget = 0.0f;
    float pulseLevel = 0.0f, pulseTarget = 0.0f;
    float sawLevel = 0.0f, sawTarget = 0.0f;
    bool triOn = false, pulseOn = false, sawOn = false;
    bool sawWasOn = false;
    int silentBlocks = 0;  // blocks since the last waveform went off

    // Triangle.
    double integrator = 0.0;
    double norm = 1.0;
    float normWidth = 0.0f;
    float normPeriod = 0.0f;
    double dcState = 0.0;
    int countdown = 0;

    // Sine.
    double sinePhase = 0.0;
    double sineInc = 0.0;
    float sineGain = 0.0f;
    bool sineRef = false;
    bool sineWasRef = false;
    // Phases of the samples stepped but not yet read from the table: the
    // interpolation runs over a batch, where samples do not wait on each other.
    // A batch holds consecutive positions from batchStart on.
    double batchPhase[osc::kSineBatch];
    int64_t batchStart = 0;
    int batchCount = 0;

    // Noise.
    double noise = 0.1;
    float noiseLevel = 0.0f;
    bool noiseOn = false;

    float widthDepth = 0.0f;

    // Modulation read once per chunk.
    float pitchSum = 0.0f;
    float freqFactor = 1.0f;
    float chunkFreq = 1.0f;  // from the three above and the note
    float widthSum = 0.0f;
    float noiseSum = 0.0f;

    // Naive values written per slot and the state before each sample, so a
    // rewind can take the samples back exactly; indexed like the rings, so a
    // rewind's slots and their log entries are the same stretches.
    float logSaw[kRingSize] = {};
    float logPulse[kRingSize] = {};
    float logDc[kRingSize] = {};
    double logPhase[kRingSize] = {};

    // Outputs.
    float* mainBuf = nullptr;
    float* sineBuf = nullptr;
    int64_t* syncBuf = nullptr;
    BufferAudio outMain, outSine, outSync;
    int refMain = 0, refSine = 0, refSync = 0;

    // Inputs.
    BufferAudio* inPitchLfo = nullptr;
    BufferAudio* inBend = nullptr;
    BufferAudio* inPitchDepth = nullptr;
    BufferAudio* inWidth = nullptr;
    BufferAudio* inSync = nullptr;
    ModulationSlots pitchMod;
    ModulationSlots widthMod;
    ModulationSlots noiseMod;
};
