// An edge of the oscillator bank written into the rings: the band-limited
// step's taps on both sides of its instant, and the rewind that takes back the
// naive values of the samples since its crossing.
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "engine/COscillateur.h"
#include "engine/EngineTables.h"
#include "engine/InstructionSets.h"
#include "engine/OscLanes.h"
#include "engine/OscVoice.h"

using namespace osc;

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

ORVAN_LANE_BODIES_BEGIN
// An edge's taps into the rings: before the edge the rings take the table's
// step, after it the step less its height. The slots are distinct, so their
// order is free and the arithmetic runs a register of slots at a time, the
// last few under a mask.
template <bool kSaw, bool kPulseRing, bool kTri>
struct EdgeTaps {
    template <class L>
    __attribute__((always_inline)) static inline void Run(float* saw, float* pulse, float* dcPulse,
                                                          const EdgeSide* before, const EdgeSide* after, float sawJump,
                                                          float pulseJump, float dcJump)
    {
        Side<L, false>(saw, pulse, dcPulse, *before, sawJump, pulseJump, dcJump);
        Side<L, true>(saw, pulse, dcPulse, *after, sawJump, pulseJump, dcJump);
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
            const typename L::F bs = L::template LoadPart<kPart>(b, left);
            AddLanes<L, kPart>(sr, kAfter ? L::SubMulInDouble(bs, 1.0, sawJump) : L::Mul(bs, L::Set(sawJump)), left);
        }
        if (kPulseRing || kTri) {
            typename L::F as = L::template LoadPart<kPart>(a, left);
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
    RunOnSet<EdgeTaps<kSaw, kPulseRing, kTri>, OscLanes>(mRunSet, voice.saw, voice.pulse, voice.dcPulse, &before,
                                                         &after, sawJump, pulseJump, dcJump);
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
        const typename L::F taken = L::Add(L::template LoadPart<kPart>(log, left), L::Set(jump));
        StoreLanes<L, kPart>(ring, L::Sub(L::template LoadPart<kPart>(ring, left), taken), left);
    }
};

}  // namespace

template <bool kSaw, bool kPulseRing, bool kTri>
__attribute__((always_inline)) inline void COscillateur::RewindOf(Voice& voice, float sawJump, float pulseJump,
                                                                  float dcJump)
{
    const int n = mLookahead + 1;
    const int from = static_cast<int>((voice.pos - n) & kRingMask);
    RunOnSet<TakeBack<kSaw, kPulseRing, kTri>, OscLanes>(
        mRunSet, voice.saw, voice.pulse, voice.dcPulse, static_cast<const float*>(voice.logSaw),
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
ORVAN_LANE_BODIES_END
