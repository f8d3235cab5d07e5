// The oscillator bank's chunk loop and edge machine: each chunk's pitch and
// width, the phase crossing its thresholds and the pending edge firing, and
// the fast runs that take the samples between crossings, their phases first
// and their ring writes in stretches. An edge's writes are in OscEdgeTaps.cpp.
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

    mRunSet = ActiveInstructionSet();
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
    if (voice.batchCount > 0)
        SineFlush(voice);
}

namespace {

// What a run adds to and writes into its ring slots, sample i of the run
// going to slot (start + i) masked: the naive values, the edge distances
// (a running sum) and, from historyFrom on, the history.
struct RingRun {
    float* saw;
    float* pulse;
    float* dcPulse;
    int64_t* edgeDist;
    float* histPeriod;
    float* histWidth;
    int64_t* histHigh;
    const double* phases;
    const float* dcs;      // gliding: the DC-free pulse's value of each sample
    const float* widths;   // gliding: the width of each sample
    const int64_t* highs;  // gliding: highUnits of each sample
    float naivePulse;
    float naiveDc;
    float period;
    float width;
    int64_t high;
    int64_t distance;  // before the run
    int64_t step;
    int historyFrom;
};

ORVAN_LANE_BODIES_BEGIN
// The run's writes a register of slots at a time, the last few under a mask.
template <bool kSaw, bool kPulseRing, bool kTri, bool kGlide, bool kRewritten>
struct RingWrites {
    template <class L>
    __attribute__((always_inline)) static inline void Run(RingRun w, int start, int n)
    {
        start &= kRingMask;
        const int first = n < COscillateur::kRingSize - start ? n : COscillateur::kRingSize - start;
        Stretch<L>(w, start, 0, first);
        if (first < n)
            Stretch<L>(w, 0, first, n - first);
    }

    template <class L>
    __attribute__((always_inline)) static inline void Stretch(const RingRun& w, int slot, int offset, int count)
    {
        constexpr int kWidth = L::kWidth;
        typename L::Q distance = L::RampQ(w.distance + static_cast<int64_t>(offset + 1) * w.step, w.step);
        int i = 0;
        for (; i + kWidth <= count; i += kWidth)
            Samples<L, false>(w, slot, offset, i, kWidth, distance);
        if (i < count)
            Samples<L, true>(w, slot, offset, i, count - i, distance);
        const int historyFrom = w.historyFrom;
        i = historyFrom > offset ? (historyFrom < offset + count ? historyFrom - offset : count) : 0;
        for (; i + kWidth <= count; i += kWidth)
            History<L, false>(w, slot, offset, i, kWidth);
        if (i < count)
            History<L, true>(w, slot, offset, i, count - i);
    }

    // A register of samples of a stretch from i on; kPart: only the first `left`.
    template <class L, bool kPart>
    __attribute__((always_inline)) static inline void Samples(const RingRun& w, int slot, int offset, int i, int left,
                                                              typename L::Q& distance)
    {
        if (kSaw) {
            const double* p = w.phases + offset + i;
            AddLanes<L, kPart>(w.saw + slot + i, kPart ? L::LoadFirstRounded(p, left) : L::LoadRounded(p), left);
        }
        if (kPulseRing)
            AddLanes<L, kPart>(w.pulse + slot + i, L::Set(w.naivePulse), left);
        if (kTri)
            AddLanes<L, kPart>(w.dcPulse + slot + i,
                               kGlide ? L::template LoadPart<kPart>(w.dcs + offset + i, left) : L::Set(w.naiveDc),
                               left);
        if (!kRewritten) {
            int64_t* r = w.edgeDist + slot + i;
            if (kPart)
                L::StoreFirstQ(r, distance, left);
            else
                L::StoreQU(r, distance);
            distance = L::AddQ(distance, L::SetQ(L::kWidth * w.step));
        }
    }

    template <class L, bool kPart>
    __attribute__((always_inline)) static inline void History(const RingRun& w, int slot, int offset, int i, int left)
    {
        StoreLanes<L, kPart>(w.histPeriod + slot + i, L::Set(w.period), left);
        typename L::F width;
        typename L::Q high;
        if (kGlide) {
            width = L::template LoadPart<kPart>(w.widths + offset + i, left);
            high = kPart ? L::LoadFirstQ(w.highs + offset + i, left) : L::LoadQU(w.highs + offset + i);
        } else {
            width = L::Set(w.width);
            high = L::SetQ(w.high);
        }
        StoreLanes<L, kPart>(w.histWidth + slot + i, width, left);
        if (kPart)
            L::StoreFirstQ(w.histHigh + slot + i, high, left);
        else
            L::StoreQU(w.histHigh + slot + i, high);
    }
};

}  // namespace

template <bool kSaw, bool kPulseRing, bool kTri, bool kSine, int kMode>
void COscillateur::RunPlain(Voice& voice)
{
    // The general loop's steps for samples with no edge pending, no sync to
    // watch and no width or frequency to apply, up to the end of the chunk or
    // through the sample whose phase crosses the threshold; or (kPending) for
    // the samples between a crossing and the sample its edge fires at; or
    // (kGlide) while the width glides, through the sample it arrives at. Only the phase
    // waits on the sample before, so it runs first on its own; the ring
    // writes then run over whole stretches of slots; the triangle and sine
    // steps wait for StepFresh.
    constexpr bool kEdge = kSaw || kPulseRing;
    constexpr bool kPending = kMode == kRunPending;
    // Only voices with edges glide here (GenerationOscillateurs sees to it).
    constexpr bool kGlide = kMode == kRunGlide && kEdge;
    const int64_t factor = mFactor;
    const int64_t pos0 = voice.pos;
    const int counter0 = voice.counter;
    const int room = kBlock - counter0;

    // A rewind can take the counter below 0, by up to D + 1 samples.
    double phases[kBlock + kMaxRewind];
    // What a gliding width leaves in each sample.
    float dcs[kGlide ? kBlock + kMaxRewind : 1];
    float widths[kGlide ? kBlock + kMaxRewind : 1];
    int64_t highs[kGlide ? kBlock + kMaxRewind : 1];
    double phase = voice.phase;
    double before = phase;
    int n = room;
    if (kPending && mLookahead - voice.pendCount < n)
        n = mLookahead - voice.pendCount;
    bool crossed = false;
    int cross = n - 1;                // the crossing sample, when crossed
    int pendFrom = kPending ? 0 : n;  // the samples from here on wait for an edge
    if (kPending && voice.gliding) {
        // GestionNote for each pending sample: only the width glides, on its
        // own chain, until it arrives; the chunk's frequency waits for the edge.
        const WidthGlide glide = GlideOf(voice, mWidthCoef);
        float width = voice.width;
        bool gliding = !voice.restartRequested;
        if (!gliding)
            width = glide.target;
        for (int i = 0; gliding && i < n; ++i)
            if (glide.Step(width))
                gliding = false;
        voice.widthTarget = glide.toward;
        voice.width = width;
        voice.gliding = gliding;
        if (voice.chunkFreq != voice.freq) {
            voice.freq = voice.chunkFreq;
            voice.freqChanged = true;
        }
    }
    if (kEdge && kGlide) {
        // GestionNote's glide with the frequency already applied and no edge
        // pending; a width reaches the edge machine while the pulse is high.
        const double inc = voice.inc;
        const double lowThr = voice.lowThr;
        const double invPeriodUnits = voice.invPeriodUnits;
        const double periodUnits = static_cast<double>(voice.periodUnits);
        const bool high = voice.pulseState == 1;
        const WidthGlide glide = GlideOf(voice, mWidthCoef);
        float width = voice.width;
        float applied = voice.appliedWidth;
        float dc = voice.naiveDc;
        int64_t highUnits = voice.highUnits;
        double highThr = voice.highThr;
        bool changed = voice.widthChanged;
        bool gliding = true;
        // One sample after the width's step; answers whether it crossed.
        auto step = [&](int i) {
            if (width != applied)
                changed = true;
            before = phase;
            phase -= inc;
            phases[i] = phase;
            if (phase <= (high ? highThr : lowThr)) {
                dcs[i] = dc;
                widths[i] = applied;
                highs[i] = highUnits;
                n = i + 1;
                crossed = true;
                return true;
            }
            if (high && changed) {
                // ApplyWidth: of ApplyFrequency's values only these move.
                applied = width;
                dc = 0.5f * (1.0f - applied);
                changed = false;
                highUnits = static_cast<int64_t>(periodUnits * applied + 0.5);
                highThr = 0.5 - static_cast<double>(highUnits) * invPeriodUnits + 0.5 * inc;
            }
            dcs[i] = dc;
            widths[i] = applied;
            highs[i] = highUnits;
            return false;
        };
        for (int i = 0; i < n; ++i) {
            // The arrival leaves the loop: taken as a branch, the check stays
            // off the width's chain from sample to sample.
            if (glide.Step(width)) {
                gliding = false;
                step(i);
                n = i + 1;
                break;
            }
            if (step(i))
                break;
        }
        voice.widthTarget = glide.toward;
        voice.latchedSync = voice.syncMode;
        voice.width = width;
        voice.gliding = gliding;
        voice.widthChanged = changed;
        voice.appliedWidth = applied;
        voice.naiveDc = dc;
        voice.highUnits = highUnits;
        voice.highThr = highThr;
        cross = n - 1;
        pendFrom = n;
    } else if (kEdge) {
        const double inc = voice.inc;
        const double threshold = voice.pulseState == 0 ? voice.lowThr : voice.highThr;
        int i = 0;
        if (kPending) {
            for (; i < n; ++i) {
                phase -= inc;
                phases[i] = phase;
            }
        } else {
            for (; i < n; ++i) {
                phase -= inc;
                phases[i] = phase;
                if (phase <= threshold)
                    break;
            }
            if (i < n) {
                before = i == 0 ? voice.phase : phases[i - 1];
                crossed = true;
                cross = i;
                // The samples up to the edge (or the end of the chunk) follow
                // as a pending run would write them.
                pendFrom = i + 1;
                n = room - pendFrom < mLookahead ? room : pendFrom + mLookahead;
                for (++i; i < n; ++i) {
                    phase -= inc;
                    phases[i] = phase;
                }
            }
        }
    }

    const float naivePulse = voice.naivePulse;
    const float naiveDc = voice.naiveDc;
    const int64_t distance0 = voice.distance;
    const int64_t step = kEdge ? factor : 0;
    // The triangle reads its history 2D samples behind the write position and
    // every switch-on finds it there: while it is off, only the end of the
    // chunk has to be kept. A pending run's samples are all written again
    // after its edge's rewind, before anything reads their distances or
    // history.
    constexpr bool kRewritten = kPending && kEdge;
    RingRun w;
    w.saw = voice.saw;
    w.pulse = voice.pulse;
    w.dcPulse = voice.dcPulse;
    w.edgeDist = voice.edgeDist;
    w.histPeriod = voice.histPeriod;
    w.histWidth = voice.histWidth;
    w.histHigh = voice.histHigh;
    w.phases = phases;
    w.dcs = dcs;
    w.widths = widths;
    w.highs = highs;
    w.naivePulse = naivePulse;
    w.naiveDc = naiveDc;
    w.period = voice.period;
    w.width = voice.appliedWidth;
    w.high = voice.highUnits;
    w.distance = distance0;
    w.step = step;
    w.historyFrom = kRewritten ? n : (kTri ? 0 : kBlock - 2 * mLookahead - 1 - counter0);
    // A pending run is at most D samples long: too short for the wide path's call to pay.
    RunOnSet<RingWrites<kSaw, kPulseRing, kTri, kGlide, kRewritten>, OscLanes>(
        kRewritten ? InstructionSet::kBaseline : mRunSet, w, static_cast<int>(pos0 & kRingMask), n);

    if (kEdge) {
        // These samples are taken back when the edge fires (a pending edge
        // needs a waveform with edges).
        for (int i = pendFrom; i < n; ++i) {
            const int slot = static_cast<int>((pos0 + i) & kRingMask);
            voice.logPhase[slot] = i == 0 ? voice.phase : phases[i - 1];
            voice.logSaw[slot] = kSaw ? static_cast<float>(phases[i]) : 0.0f;
            voice.logPulse[slot] = kPulseRing ? naivePulse : 0.0f;
            voice.logDc[slot] = kTri ? naiveDc : 0.0f;
        }
        if (kPending)
            voice.pendCount += n;
    }
    voice.distance = distance0 + static_cast<int64_t>(n) * step;
    voice.phase = phase;
    voice.counter = counter0 + n;
    if (crossed) {
        // A rewind reads the log from the crossing on; the samples before it
        // are never taken back.
        const int slot = static_cast<int>((pos0 + cross) & kRingMask);
        voice.logPhase[slot] = before;
        voice.logSaw[slot] = kSaw ? static_cast<float>(phases[cross]) : 0.0f;
        voice.logPulse[slot] = kPulseRing ? naivePulse : 0.0f;
        voice.logDc[slot] = kTri ? (kGlide ? dcs[cross] : naiveDc) : 0.0f;
        voice.pending = Pending::kEdge;
        voice.pendCount = n - pendFrom;
    }

    const int64_t end = pos0 + n;
    if (voice.fresh < end)
        voice.fresh = end;
    voice.pos = end;
}

template <int kMode>
COscillateur::PlainRun COscillateur::ChoosePlainRun(const Voice& voice) const
{
    const bool pulseRing = voice.pulseOn || voice.triOn;
    static constexpr PlainRun kRuns[2][2][2][2] = {
        {{{&COscillateur::RunPlain<false, false, false, false, kMode>,
           &COscillateur::RunPlain<false, false, false, true, kMode>},
          {&COscillateur::RunPlain<false, false, true, false, kMode>,
           &COscillateur::RunPlain<false, false, true, true, kMode>}},
         {{&COscillateur::RunPlain<false, true, false, false, kMode>,
           &COscillateur::RunPlain<false, true, false, true, kMode>},
          {&COscillateur::RunPlain<false, true, true, false, kMode>,
           &COscillateur::RunPlain<false, true, true, true, kMode>}}},
        {{{&COscillateur::RunPlain<true, false, false, false, kMode>,
           &COscillateur::RunPlain<true, false, false, true, kMode>},
          {&COscillateur::RunPlain<true, false, true, false, kMode>,
           &COscillateur::RunPlain<true, false, true, true, kMode>}},
         {{&COscillateur::RunPlain<true, true, false, false, kMode>,
           &COscillateur::RunPlain<true, true, false, true, kMode>},
          {&COscillateur::RunPlain<true, true, true, false, kMode>,
           &COscillateur::RunPlain<true, true, true, true, kMode>}}},
    };
    return kRuns[voice.sawOn][pulseRing][voice.triOn][voice.sineRef];
}
ORVAN_LANE_BODIES_END
