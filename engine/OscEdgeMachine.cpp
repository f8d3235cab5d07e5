// The oscillator bank's chunk loop and edge machine: each chunk's pitch and
// width, the phase crossing its thresholds, an edge's band-limited step
// written into the rings and the samples since its crossing written again.
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "engine/COscillateur.h"
#include "engine/EngineTables.h"
#include "engine/InstructionSets.h"
#include "engine/OscLanes.h"
#include "engine/OscVoice.h"

using namespace osc;

__attribute__((always_inline)) inline void COscillateur::ApplyFrequency(Voice& voice)
{
    // The sine steps so far at the increment they were written with.
    if (voice.stepped < voice.fresh && (voice.triOn || voice.sineRef))
        StepFresh(voice);
    voice.period = 1.0f / voice.freq;
    voice.periodUnits = static_cast<int64_t>(mOversampledRate * voice.period + 0.5);
    if (voice.periodUnits < 1)
        voice.periodUnits = 1;
    voice.invPeriodUnits = 1.0 / static_cast<double>(voice.periodUnits);
    voice.inc = mFactor * voice.invPeriodUnits;
    voice.lowThr = 0.5 * voice.inc - 0.5;
    voice.highUnits = static_cast<int64_t>(static_cast<double>(voice.periodUnits) * voice.appliedWidth + 0.5);
    voice.highThr = 0.5 - static_cast<double>(voice.highUnits) * voice.invPeriodUnits + 0.5 * voice.inc;
    voice.sineInc = static_cast<double>(mSineSize) * voice.freq / mSampleRate;
    voice.freqChanged = false;
}

void COscillateur::ApplyWidth(Voice& voice)
{
    voice.appliedWidth = voice.width;
    if (voice.pulseState == 1)
        voice.naiveDc = 0.5f * (1.0f - voice.appliedWidth);
    voice.widthChanged = false;
    ApplyFrequency(voice);
}

void COscillateur::Restart(Voice& voice)
{
    StepFresh(voice);  // before the countdown and the sine phase start again
    voice.restartRequested = false;
    voice.restarted = true;
    voice.countdown = 4 * mLookahead;
    voice.phase = -0.5 * NextLogistic();
    if (voice.highThr <= voice.phase) {
        voice.pulseState = 1;
        voice.naivePulse = 0.5f;
        voice.naiveDc = 0.5f * (1.0f - voice.appliedWidth);
    } else {
        voice.pulseState = 0;
        voice.naivePulse = -0.5f;
        voice.naiveDc = -0.5f * voice.appliedWidth;
    }
    voice.sinePhase = 0.0;
    voice.pending = Pending::kNone;
    voice.distance = static_cast<int64_t>((0.5 - voice.phase) * static_cast<double>(voice.periodUnits) + 0.5);
    voice.fresh = voice.pos;
    voice.stepped = voice.pos;
}

__attribute__((always_inline)) inline void COscillateur::GestionNote(int v)
{
    Voice& voice = mVoices[v];
    const WidthGlide glide = GlideOf(voice, mWidthCoef);
    voice.widthTarget = glide.toward;
    const bool arrived = glide.Step(voice.width);
    if (voice.restartRequested || arrived) {
        voice.width = glide.target;
        voice.gliding = false;
    }

    const float chunkFreq = voice.chunkFreq;
    if (chunkFreq != voice.freq) {
        voice.freq = chunkFreq;
        voice.freqChanged = true;
    }
    if (voice.pending == Pending::kNone) {
        voice.latchedSync = voice.syncMode;
        if (voice.width != voice.appliedWidth)
            voice.widthChanged = true;
        if (voice.freqChanged)
            ApplyFrequency(voice);
        if (voice.restartRequested) {
            ApplyWidth(voice);
            Restart(voice);
        }
    }
}

void COscillateur::WriteEdge(Voice& voice, int64_t distance, int64_t base, float sawJump, float pulseJump, float dcJump)
{
    const bool pulseRing = voice.pulseOn || voice.triOn;
    if (voice.sawOn) {
        if (voice.triOn)
            WriteEdgeOf<true, true, true>(voice, distance, base, sawJump, pulseJump, dcJump);
        else if (pulseRing)
            WriteEdgeOf<true, true, false>(voice, distance, base, sawJump, pulseJump, dcJump);
        else
            WriteEdgeOf<true, false, false>(voice, distance, base, sawJump, pulseJump, dcJump);
    } else {
        if (voice.triOn)
            WriteEdgeOf<false, true, true>(voice, distance, base, sawJump, pulseJump, dcJump);
        else if (pulseRing)
            WriteEdgeOf<false, true, false>(voice, distance, base, sawJump, pulseJump, dcJump);
        else
            WriteEdgeOf<false, false, false>(voice, distance, base, sawJump, pulseJump, dcJump);
    }
}

namespace {

// The taps of one side of an edge: table values from a and b on, into count
// ring slots from slot on.
struct EdgeSide {
    const float* a = nullptr;
    const float* b = nullptr;
    int slot = 0;
    int count = 0;
};

// An edge's taps into the rings: before the edge the rings take the table's
// step, after it the step less its height. The slots are distinct, so their
// order is free and the arithmetic runs a register of slots at a time, the
// last few under a mask.
template <bool kSaw, bool kPulseRing, bool kTri>
struct EdgeTaps {
    template <class L>
    __attribute__((always_inline)) static inline void Run(float* saw, float* pulse, float* dcPulse, EdgeSide before,
                                                          EdgeSide after, float sawJump, float pulseJump, float dcJump)
    {
        Side<L, false>(saw, pulse, dcPulse, before, sawJump, pulseJump, dcJump);
        Side<L, true>(saw, pulse, dcPulse, after, sawJump, pulseJump, dcJump);
    }

    template <class L, bool kAfter>
    __attribute__((always_inline)) static inline void Side(float* saw, float* pulse, float* dcPulse, const EdgeSide& e,
                                                           float sawJump, float pulseJump, float dcJump)
    {
        const int start = e.slot & kRingMask;
        const int first = e.count < COscillateur::kRingSize - start ? e.count : COscillateur::kRingSize - start;
        Stretch<L, kAfter>(saw, pulse, dcPulse, e, start, 0, first, sawJump, pulseJump, dcJump);
        if (first < e.count)
            Stretch<L, kAfter>(saw, pulse, dcPulse, e, 0, first, e.count - first, sawJump, pulseJump, dcJump);
    }

    template <class L, bool kAfter>
    __attribute__((always_inline)) static inline void Stretch(float* saw, float* pulse, float* dcPulse,
                                                              const EdgeSide& e, int slot, int offset, int count,
                                                              float sawJump, float pulseJump, float dcJump)
    {
        const float* const a = e.a + offset;
        const float* const b = e.b + offset;
        int i = 0;
        for (; i + L::kWidth <= count; i += L::kWidth)
            Taps<L, kAfter, false>(saw + slot + i, pulse + slot + i, dcPulse + slot + i, a + i, b + i, sawJump,
                                   pulseJump, dcJump, L::kWidth);
        if (i < count)
            Taps<L, kAfter, true>(saw + slot + i, pulse + slot + i, dcPulse + slot + i, a + i, b + i, sawJump,
                                  pulseJump, dcJump, count - i);
    }

    template <class L, bool kAfter, bool kPart>
    __attribute__((always_inline)) static inline void Taps(float* sr, float* pr, float* dr, const float* a,
                                                           const float* b, float sawJump, float pulseJump, float dcJump,
                                                           int left)
    {
        if (kSaw) {
            // After the edge (b - 1) * jump rounds in double first; before it
            // two floats multiply exactly in double, one rounding as the float product.
            const typename L::F bs = LoadLanes<L, kPart>(b, left);
            AddLanes<L, kPart>(sr, kAfter ? L::SubMulInDouble(bs, 1.0, sawJump) : L::Mul(bs, L::Set(sawJump)), left);
        }
        if (kPulseRing || kTri) {
            typename L::F as = LoadLanes<L, kPart>(a, left);
            if (kAfter)
                as = L::Sub(as, L::Set(1.0f));
            if (kPulseRing)
                AddLanes<L, kPart>(pr, L::Mul(as, L::Set(pulseJump)), left);
            if (kTri)
                AddLanes<L, kPart>(dr, L::Mul(as, L::Set(dcJump)), left);
        }
    }
};

}  // namespace

template <bool kSaw, bool kPulseRing, bool kTri>
void COscillateur::WriteEdgeOf(Voice& voice, int64_t distance, int64_t base, float sawJump, float pulseJump,
                               float dcJump)
{
    const int64_t length = mTableLength;
    const int64_t factor = mFactor;
    // The taps of one edge lie side by side in the by-phase tables.
    const int64_t rows = mTableA->rows;
    const int wp = static_cast<int>(voice.pos & kRingMask);
    // The factor is a power of two and k >= 0 below: shifts in place of divisions.
    const int shift = __builtin_ctzll(static_cast<unsigned long long>(factor));
    const int64_t phaseMask = factor - 1;

    // Table units k = r + j * factor, from the one before the write position
    // back while k > 0.
    EdgeSide before;
    int64_t k = base - factor + distance;
    if (k > length - 1)
        k = length - 1;
    if (k > 0) {
        const int64_t r = k & phaseMask;
        const int64_t last = r == 0 ? 1 : 0;
        const int count = static_cast<int>((k >> shift) - last + 1);
        before.a = mTableA->byPhase + r * rows + last;
        before.b = mTableB->byPhase + r * rows + last;
        before.slot = wp - count;
        before.count = count;
    }
    // From the write position on while k < length.
    EdgeSide after;
    k = base + distance;
    if (k < 0)
        k = 0;
    if (k < length) {
        const int64_t r = k & phaseMask;
        const int64_t end = (length - r + factor - 1) >> shift;
        after.a = mTableA->byPhase + r * rows + (k >> shift);
        after.b = mTableB->byPhase + r * rows + (k >> shift);
        after.slot = wp;
        after.count = static_cast<int>(end - (k >> shift));
    }
    RunOnSet<EdgeTaps<kSaw, kPulseRing, kTri>>(mWideRuns, voice.saw, voice.pulse, voice.dcPulse, before, after, sawJump,
                                               pulseJump, dcJump);
}

namespace {

// The naive values logged for the slots from .. from + n - 1, taken out of
// the rings with the edge's jumps; the slots are distinct, so the
// subtractions run a register of slots at a time, the last few under a mask.
template <bool kSaw, bool kPulseRing, bool kTri>
struct TakeBack {
    template <class L>
    __attribute__((always_inline)) static inline void Run(float* saw, float* pulse, float* dcPulse, const float* logSaw,
                                                          const float* logPulse, const float* logDc, int from, int n,
                                                          float sawJump, float pulseJump, float dcJump)
    {
        const int start = from & kRingMask;
        const int first = n < COscillateur::kRingSize - start ? n : COscillateur::kRingSize - start;
        Stretch<L>(saw, pulse, dcPulse, logSaw, logPulse, logDc, start, first, sawJump, pulseJump, dcJump);
        if (first < n)
            Stretch<L>(saw, pulse, dcPulse, logSaw, logPulse, logDc, 0, n - first, sawJump, pulseJump, dcJump);
    }

    template <class L>
    __attribute__((always_inline)) static inline void
    Stretch(float* saw, float* pulse, float* dcPulse, const float* logSaw, const float* logPulse, const float* logDc,
            int slot, int count, float sawJump, float pulseJump, float dcJump)
    {
        int i = slot;
        const int end = slot + count;
        for (; i + L::kWidth <= end; i += L::kWidth) {
            if (kSaw)
                Take<L, false>(saw + i, logSaw + i, sawJump, L::kWidth);
            if (kPulseRing)
                Take<L, false>(pulse + i, logPulse + i, pulseJump, L::kWidth);
            if (kTri)
                Take<L, false>(dcPulse + i, logDc + i, dcJump, L::kWidth);
        }
        if (i < end) {
            if (kSaw)
                Take<L, true>(saw + i, logSaw + i, sawJump, end - i);
            if (kPulseRing)
                Take<L, true>(pulse + i, logPulse + i, pulseJump, end - i);
            if (kTri)
                Take<L, true>(dcPulse + i, logDc + i, dcJump, end - i);
        }
    }

    template <class L, bool kPart>
    __attribute__((always_inline)) static inline void Take(float* ring, const float* log, float jump, int left)
    {
        const typename L::F taken = L::Add(LoadLanes<L, kPart>(log, left), L::Set(jump));
        StoreLanes<L, kPart>(ring, L::Sub(LoadLanes<L, kPart>(ring, left), taken), left);
    }
};

}  // namespace

template <bool kSaw, bool kPulseRing, bool kTri>
void COscillateur::RewindOf(Voice& voice, float sawJump, float pulseJump, float dcJump)
{
    const int n = mLookahead + 1;
    const int from = static_cast<int>((voice.pos - n) & kRingMask);
    RunOnSet<TakeBack<kSaw, kPulseRing, kTri>>(
        mWideRuns, voice.saw, voice.pulse, voice.dcPulse, static_cast<const float*>(voice.logSaw),
        static_cast<const float*>(voice.logPulse), static_cast<const float*>(voice.logDc), from, n, sawJump, pulseJump,
        dcJump);
    voice.pos -= n;
    voice.counter -= n;
    voice.phase = voice.logPhase[voice.pos & kRingMask] + sawJump;
    voice.distance -= static_cast<int64_t>(n + 1) * mFactor;
}

void COscillateur::Rewind(Voice& voice, float sawJump, float pulseJump, float dcJump)
{
    // The D + 1 samples since the crossing were written with the values
    // before the edge; the table step already carries them across it, so the
    // naive part is taken out here and written again after the jump.
    const bool pulseRing = voice.pulseOn || voice.triOn;
    if (voice.sawOn) {
        if (voice.triOn)
            RewindOf<true, true, true>(voice, sawJump, pulseJump, dcJump);
        else if (pulseRing)
            RewindOf<true, true, false>(voice, sawJump, pulseJump, dcJump);
        else
            RewindOf<true, false, false>(voice, sawJump, pulseJump, dcJump);
    } else {
        if (voice.triOn)
            RewindOf<false, true, true>(voice, sawJump, pulseJump, dcJump);
        else if (pulseRing)
            RewindOf<false, true, false>(voice, sawJump, pulseJump, dcJump);
        else
            RewindOf<false, false, false>(voice, sawJump, pulseJump, dcJump);
    }
}

__attribute__((always_inline)) inline void COscillateur::StepFresh(Voice& voice)
{
    // A voice with neither has no steps; the next call starts from its fresh samples.
    if (voice.stepped >= voice.fresh || !(voice.triOn || voice.sineRef))
        return;
    const int64_t pos = voice.pos;
    if (voice.triOn) {
        if (voice.sineRef)
            StepRun<true, true>(voice, voice.stepped, voice.fresh);
        else
            StepRun<true, false>(voice, voice.stepped, voice.fresh);
    } else if (voice.sineRef) {
        StepRun<false, true>(voice, voice.stepped, voice.fresh);
    }
    voice.pos = pos;
    voice.stepped = voice.fresh;
}

void COscillateur::GenerationOscillateurs(int v)
{
    Voice& voice = mVoices[v];
    const int lookahead = mLookahead;
    const bool edgeOn = voice.triOn || voice.pulseOn || voice.sawOn;
    const bool pulseRing = voice.pulseOn || voice.triOn;
    const bool steps = voice.triOn || voice.sineRef;
    const int64_t factor = mFactor;
    const int half = mTableLength / 2;

    mWideRuns = ActiveInstructionSet() != InstructionSet::kBaseline;
    const PlainRun plain = ChoosePlainRun<kRunPlain>(voice);
    const PlainRun pendingRun = ChoosePlainRun<kRunPending>(voice);
    const PlainRun glideRun = ChoosePlainRun<kRunGlide>(voice);
    // Every call ends with all its samples stepped; the bank may have moved
    // the write position since.
    voice.stepped = voice.fresh;

    while (((static_cast<int>(voice.pos & kRingMask) - mReadPos) & kRingMask) < mLead) {
        voice.counter = 0;

        // Analog drift: a fresh offset each chunk (the engine re-sends the note frequency every block).
        voice.noteFreq += static_cast<float>(mDrift.Next() * (0.3 / kTwo31));

        float pitch = 0.0f;
        voice.freqFactor = 1.0f;
        if (voice.inPitchLfo != nullptr) {
            float depth = mPitchDepth;
            if (voice.inPitchDepth != nullptr)
                depth += voice.inPitchDepth->data[0] * mPitchDepthScale;
            pitch = voice.inPitchLfo->data[0] * 12.0f * depth;
        }
        if (voice.inBend != nullptr) {
            if (mBendAmount > 0.0f)
                pitch += voice.inBend->data[0] * mBendAmount;
            else if (mBendAmount == 0.0f)
                voice.freqFactor = 1.0f + voice.inBend->data[0];
        }
        float width = voice.inWidth != nullptr ? voice.inWidth->data[0] * voice.widthDepth : 0.0f;
        float noise = 0.0f;
        // Each sum takes its wired sources in slot order.
        for (int k = 0; k < voice.pitchMod.wiredCount; ++k)
            pitch += 24.0f * voice.pitchMod.wired[k]->data[0];
        for (int k = 0; k < voice.widthMod.wiredCount; ++k)
            width += voice.widthMod.wired[k]->data[0];
        for (int k = 0; k < voice.noiseMod.wiredCount; ++k)
            noise += voice.noiseMod.wired[k]->data[0];
        voice.pitchSum = pitch;
        voice.widthSum = width;
        voice.noiseSum = noise;
        voice.gliding = true;

        // The pitch the note glides at holds for the whole chunk.
        {
            // The semitone table covers +-120 semitones around its centre; a larger
            // sum (possible with several cords at full depth) is held at its edge.
            float sum = voice.pitchSum;
            if (!(sum >= -119.0f))
                sum = -119.0f;
            else if (sum > 119.0f)
                sum = 119.0f;
            // The interval below the sum's own semitone, so a negative sum
            // interpolates between its two neighbours as a positive one does.
            const int index = static_cast<int>(std::floor(sum)) + kSemitoneCentre;
            const float fraction = (static_cast<float>(kSemitoneCentre) + sum) - static_cast<float>(index);
            float ratio = mSemitone[index];
            if (fraction != 0.0f)
                ratio += fraction * (mSemitone[index + 1] - mSemitone[index]);
            voice.chunkFreq = voice.noteFreq * ratio * voice.freqFactor;
            if (!(voice.chunkFreq >= kMinFrequency))
                voice.chunkFreq = kMinFrequency;
            else if (voice.chunkFreq > mMaxFrequency)
                voice.chunkFreq = mMaxFrequency;
        }

        while (voice.counter < kBlock) {
            // Between crossings, with nothing to watch or apply, the samples
            // take the short way.
            if (!voice.gliding && voice.pending == Pending::kNone &&
                !(voice.latchedSync > 0 && !voice.triOn && voice.inSync != nullptr) &&
                !(voice.pulseState == 1 && (voice.widthChanged || voice.freqChanged))) {
                (this->*plain)(voice);
                continue;
            }
            if (voice.pending == Pending::kEdge && voice.pendCount < lookahead && edgeOn) {
                (this->*pendingRun)(voice);
                continue;
            }
            if (voice.gliding && voice.pending == Pending::kNone && !voice.restartRequested && !voice.freqChanged &&
                voice.chunkFreq == voice.freq && edgeOn &&
                !(voice.syncMode > 0 && !voice.triOn && voice.inSync != nullptr)) {
                (this->*glideRun)(voice);
                continue;
            }
            if (voice.gliding)
                GestionNote(v);

            const int wp = static_cast<int>(voice.pos & kRingMask);
            voice.logPhase[wp] = voice.phase;

            if (edgeOn) {
                voice.distance += factor;
                voice.phase -= voice.inc;
                const double threshold = voice.pulseState == 0 ? voice.lowThr : voice.highThr;

                bool fire = false;
                float sawJump = 0.0f, pulseJump = 0.0f, dcJump = 0.0f;
                int64_t base = half;  // highUnits can pass 2^31 table units for notes far below 1 Hz
                int64_t edgeDistance = 0;

                if (voice.pending == Pending::kNone) {
                    bool synced = false;
                    if (voice.latchedSync > 0 && !voice.triOn && voice.inSync != nullptr) {
                        // The master's edge distances: one that falls by more than a
                        // quarter of the master's period marks its edge.
                        const BufferAudio* master = voice.inSync;
                        if (voice.counter - 1 >= -master->guard && voice.counter < master->block) {
                            const int64_t masterDistance = master->gate[voice.counter];
                            const int64_t before = master->gate[voice.counter - 1];
                            const int64_t quarter = static_cast<int64_t>((mOversampledRate * master->extra[1] + 0.5) *
                                                                         0.25);
                            if (before - masterDistance > quarter && masterDistance < quarter &&
                                masterDistance > -30 * factor) {
                                master->gate[voice.counter - 1] = kNoEdge;  // each master edge is taken once
                                if (voice.latchedSync == 1 || static_cast<double>(voice.distance) >
                                                                  0.75 * static_cast<double>(voice.periodUnits)) {
                                    voice.pending = Pending::kSync;
                                    voice.pendCount = 0;
                                    voice.syncDist = masterDistance;
                                    voice.syncPhase = voice.phase +
                                                      static_cast<double>(masterDistance) * voice.invPeriodUnits;
                                    synced = true;
                                }
                            }
                        }
                    }
                    if (!synced && voice.phase <= threshold) {
                        voice.pending = Pending::kEdge;
                        voice.pendCount = 0;
                    }
                } else if (voice.pending == Pending::kSync) {
                    voice.syncDist += factor;
                    if (++voice.pendCount > lookahead) {
                        fire = true;
                        sawJump = static_cast<float>(0.5 - voice.syncPhase);
                        pulseJump = voice.pulseState == 0 ? 1.0f : 0.0f;
                        dcJump = voice.pulseState == 0 ? 0.5f : 0.0f;
                        voice.pulseState = 1;
                        edgeDistance = voice.syncDist;
                    }
                } else if (++voice.pendCount > lookahead) {
                    fire = true;
                    if (voice.pulseState == 0) {
                        voice.pulseState = 1;
                        sawJump = 1.0f;
                        pulseJump = 1.0f;
                        dcJump = 0.5f;
                        edgeDistance = static_cast<int64_t>(
                                           (0.5 - voice.phase) * static_cast<double>(voice.periodUnits) + 0.5) -
                                       voice.periodUnits;
                    } else {
                        voice.pulseState = 0;
                        pulseJump = -1.0f;
                        dcJump = -0.5f;
                        base = half - voice.highUnits;
                        edgeDistance = static_cast<int64_t>(
                            (0.5 - voice.phase) * static_cast<double>(voice.periodUnits) + 0.5);
                    }
                }

                if (fire) {
                    // Low notes lose a little of their step height, more on bank II.
                    float sawDroop = 1.0f, pulseDroop = 1.0f;
                    const float freq = voice.freq, droop = mDroop;
                    if (freq < 32.0f)
                        sawDroop = pulseDroop = 1.0f - 0.01f * droop;
                    else if (freq < 65.0f)
                        sawDroop = 1.0f - 0.005f * droop, pulseDroop = 1.0f - 0.004f * droop;
                    else if (freq < 130.0f)
                        sawDroop = 1.0f - 0.004f * droop, pulseDroop = 1.0f - 0.003f * droop;
                    else if (freq < 500.0f)
                        sawDroop = 1.0f - 0.001f * droop, pulseDroop = 1.0f - 0.0005f * droop;
                    else if (freq < 1000.0f)
                        sawDroop = 1.0f - 0.0005f * droop, pulseDroop = 1.0f - 0.0001f * droop;
                    else if (freq < 1500.0f)
                        sawDroop = pulseDroop = 1.0f - 0.0001f * droop;
                    sawJump *= sawDroop;
                    pulseJump *= pulseDroop;

                    if (steps)
                        StepFresh(voice);  // an edge's taps reach back further than the triangle's lag
                    WriteEdge(voice, edgeDistance, base, sawJump, pulseJump, dcJump);
                    voice.distance = edgeDistance;
                    voice.phase += sawJump;
                    voice.naivePulse += pulseJump;
                    voice.naiveDc += dcJump;
                    voice.pending = Pending::kNone;
                    Rewind(voice, sawJump, pulseJump, dcJump);
                    continue;  // generate the rewound samples again
                }
            }

            if (voice.pending == Pending::kNone && voice.pulseState == 1) {
                if (voice.widthChanged) {
                    ApplyWidth(voice);
                    if (voice.restartRequested)
                        Restart(voice);
                } else if (voice.freqChanged) {
                    ApplyFrequency(voice);
                }
            }

            // Naive values at the write position.
            const float sawValue = static_cast<float>(voice.phase);
            if (voice.sawOn)
                voice.saw[wp] += sawValue;
            if (pulseRing)
                voice.pulse[wp] += voice.naivePulse;
            if (voice.triOn)
                voice.dcPulse[wp] += voice.naiveDc;
            // What was added, so a rewind takes out exactly that (a waveform
            // may have been off when the slot was written).
            voice.logSaw[wp] = voice.sawOn ? sawValue : 0.0f;
            voice.logPulse[wp] = pulseRing ? voice.naivePulse : 0.0f;
            voice.logDc[wp] = voice.triOn ? voice.naiveDc : 0.0f;
            voice.edgeDist[wp] = voice.distance;
            voice.histPeriod[wp] = voice.period;
            voice.histWidth[wp] = voice.appliedWidth;
            voice.histHigh[wp] = voice.highUnits;

            if (voice.pos >= voice.fresh)
                voice.fresh = voice.pos + 1;

            ++voice.pos;
            ++voice.counter;
        }
    }
    StepFresh(voice);
    SineFlush(voice);
}
