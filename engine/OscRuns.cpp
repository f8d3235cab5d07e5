// The oscillator bank's fast runs: the samples between crossings, the ones
// waiting for an edge to fire and those of a gliding width, their phases
// first and their ring writes in stretches.
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "engine/COscillateur.h"
#include "engine/InstructionSets.h"
#include "engine/OscLanes.h"
#include "engine/OscVoice.h"

using namespace osc;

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
                               kGlide ? LoadLanes<L, kPart>(w.dcs + offset + i, left) : L::Set(w.naiveDc), left);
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
            width = LoadLanes<L, kPart>(w.widths + offset + i, left);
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
    RunOnSet<RingWrites<kSaw, kPulseRing, kTri, kGlide, kRewritten>>(!kRewritten && mWideRuns, w,
                                                                     static_cast<int>(pos0 & kRingMask), n);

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

template COscillateur::PlainRun COscillateur::ChoosePlainRun<COscillateur::kRunPlain>(const Voice&) const;
template COscillateur::PlainRun COscillateur::ChoosePlainRun<COscillateur::kRunPending>(const Voice&) const;
template COscillateur::PlainRun COscillateur::ChoosePlainRun<COscillateur::kRunGlide>(const Voice&) const;
