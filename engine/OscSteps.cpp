// The oscillator bank's triangle and sine steps: the triangle integrates the
// band-limited DC-free pulse 2D samples behind the write position; the sine
// reads its table at phases gathered in batches.
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "engine/COscillateur.h"
#include "engine/InstructionSets.h"
#include "engine/OscLanes.h"
#include "engine/OscVoice.h"

using namespace osc;

__attribute__((always_inline)) inline void COscillateur::TriangleStep(Voice& voice)
{
    const int slot = static_cast<int>((voice.pos - 2 * mLookahead) & kRingMask);
    if (voice.countdown > 1) {
        voice.tri[slot] = 0.0f;
        voice.dcState = 0.0;
        --voice.countdown;
        return;
    }
    const float period = voice.histPeriod[slot];
    const float width = voice.histWidth[slot];
    if (voice.countdown == 1) {
        voice.countdown = 0;
        // The edge distance ring holds what a history of distances would.
        const double distance = static_cast<double>(voice.edgeDist[slot]);
        const double high = static_cast<double>(voice.histHigh[slot]);
        voice.norm = 1.0 / (width * 0.5 * (1.0 - width) * mSampleRate * period);
        voice.normWidth = width;
        voice.normPeriod = period;
        if (distance > high)
            voice.integrator = -0.5 * width * (distance - high) / mFactor + 0.5 / voice.norm;
        else
            voice.integrator = 0.5 * (1.0 - width) * distance / mFactor - 0.5 / voice.norm;
    }
    if (period != voice.normPeriod || width != voice.normWidth) {
        // Keep the output continuous across a change of scale.
        const double next = 1.0 / (width * 0.5 * (1.0 - width) * mSampleRate * period);
        voice.integrator *= voice.norm / next;
        voice.norm = next;
        voice.normPeriod = period;
        voice.normWidth = width;
    }
    voice.integrator += voice.dcPulse[slot];
    const double level = voice.integrator * voice.norm;
    voice.dcState = mDcPole * voice.dcState + (1.0 - mDcPole) * level;
    voice.tri[slot] = static_cast<float>(level - voice.dcState);
}

__attribute__((always_inline)) inline void COscillateur::SineBatchFrom(Voice& voice, int64_t pos)
{
    // A restart steps again from an earlier position: the batch so far goes
    // to the ring first, so the later steps still write last.
    if (voice.batchCount > 0 && voice.batchStart + voice.batchCount != pos)
        SineFlush(voice);
    if (voice.batchCount == 0)
        voice.batchStart = pos;
}

namespace {

// How many of the n slots from the first on hold the scale given, as the
// triangle's float comparison sees it (a NaN equals nothing).
int SameScaleCount(const float* periods, const float* widths, int n, float period, float width)
{
    const __m128 p = _mm_set1_ps(period);
    const __m128 w = _mm_set1_ps(width);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const int differ = _mm_movemask_ps(
            _mm_or_ps(_mm_cmpneq_ps(_mm_loadu_ps(periods + i), p), _mm_cmpneq_ps(_mm_loadu_ps(widths + i), w)));
        if (differ != 0)
            return i + __builtin_ctz(static_cast<unsigned>(differ));
    }
    for (; i < n; ++i)
        if (periods[i] != period || widths[i] != width)
            return i;
    return n;
}

}  // namespace

void COscillateur::SineStep(Voice& voice)
{
    const int size = mSineSize;
    voice.sinePhase += voice.sineInc;
    while (voice.sinePhase > size - 1)
        voice.sinePhase -= size;
    SineBatchFrom(voice, voice.pos);
    voice.batchPhase[voice.batchCount] = voice.sinePhase;
    if (++voice.batchCount == kSineBatch)
        SineFlush(voice);
}

namespace {

// floor() for the sine phases without a library call: exact for every finite
// phase, and zeros keep their sign.
inline double FloorPhase(double phase)
{
    if (!(phase > -9.0e15 && phase < 9.0e15) || phase == 0.0)
        return std::floor(phase);
    double fl = static_cast<double>(static_cast<int64_t>(phase));
    if (fl > phase)
        fl -= 1.0;
    return fl;
}

}  // namespace

namespace {

// The sine a fraction t past y1, from the four table points around it: one
// expression for a sample or a register of them (taken by reference, so a
// register's type never crosses a call of the baseline's conventions).
template <typename T>
__attribute__((always_inline)) inline void Interpolate(T& out, const T& t, const T& y0, const T& y1, const T& y2,
                                                       const T& y3)
{
    out = y1 + 0.5f * t *
                   ((y2 - y0) + t * ((y0 - 2.0f * y1 + y2) + t * (9.0f * (y2 - y1) + 3.0f * (y0 - y3) +
                                                                  t * (15.0f * (y1 - y2) + 5.0f * (y3 - y0) +
                                                                       t * (6.0f * (y2 - y1) + 2.0f * (y0 - y3))))));
}

// The four table points around a phase and its fraction past the second, for
// any phase (the batch's registers take the usual ones).
inline void SinePoints(const float* table, int size, double phase, float& t, float& y0, float& y1, float& y2, float& y3)
{
    const double fl = FloorPhase(phase);
    t = static_cast<float>(phase - fl);
    int i = static_cast<int>(fl);
    if (i < 0)
        i += size;
    int i0, i1, i2, i3;
    if (i >= 0 && i < size && size > 2) {
        // The usual case, wrapped without the four divisions.
        i0 = i == 0 ? size - 1 : i - 1;
        i1 = i;
        i2 = i + 1 < size ? i + 1 : i + 1 - size;
        i3 = i + 2 < size ? i + 2 : i + 2 - size;
    } else {
        i0 = (i - 1 + size) % size;
        i1 = i % size;
        i2 = (i + 1) % size;
        i3 = (i + 2) % size;
    }
    y0 = table[i0];
    y1 = table[i1];
    y2 = table[i2];
    y3 = table[i3];
}

ORVAN_LANE_BODIES_BEGIN
// A batch of sine samples into their ring slots, a register of phases at a
// time, each register read and interpolated in one go. A register whose
// phases all have their four points inside the table (all but about one in a
// thousand) is floored in the register and its points come in one load a
// lane; one holding another phase takes the single steps. The last phase
// fills the batch up to a whole register; the extra samples are never stored.
struct SineBatch {
    template <class L>
    __attribute__((always_inline)) static inline void Run(const float* table, int size, double* phases, int64_t start,
                                                          int count, float* ring)
    {
        using F = typename L::F;
        constexpr int kWidth = L::kWidth;
        static_assert(kSineBatch % kWidth == 0, "a sine batch fills whole registers");
        float out[kSineBatch];
        const int padded = (count + kWidth - 1) / kWidth * kWidth;
        for (int k = count; k < padded; ++k)
            phases[k] = phases[count - 1];
        const bool reads = size > 3;
        // 1 <= floor <= size - 3, as an unsigned bound on floor - 1.
        const uint32_t inside = static_cast<uint32_t>(size - 4);
        for (int n = 0; n < padded; n += kWidth) {
            // Truncation is the floor for the phases that take the loads; any
            // other (negative, too high, not a number) fails the bound.
            const typename L::I below = L::AddI(L::TruncateDoubles(phases + n), L::SetI(~0u));
            F t;
            F y[4];
            if (reads && L::AllAtMost(below, inside)) {
                t = L::FractionsOfPositive(phases + n);
                L::LoadFours(table, below, y);
            } else {
                alignas(32) float a[5][kWidth];
                for (int k = 0; k < kWidth; ++k)
                    SinePoints(table, size, phases[n + k], a[0][k], a[1][k], a[2][k], a[3][k], a[4][k]);
                t = L::Load(a[0]);
                for (int j = 0; j < 4; ++j)
                    y[j] = L::Load(a[j + 1]);
            }
            F v;
            Interpolate(v, t, y[0], y[1], y[2], y[3]);
            L::StoreU(out + n, v);
        }
        ForRingRuns(static_cast<int>(start & kRingMask), count, [&](int slot, int offset, int n) {
            std::memcpy(ring + slot, out + offset, sizeof(float) * static_cast<size_t>(n));
        });
    }
};

// The triangle's steady steps and the sine's of a voice over positions pos ..
// to - 1, in one loop so that their two chains overlap, with the state in
// locals (stores into the rings would otherwise reload every float of the
// voice). The samples go in stretches of consecutive slots, within one sine
// batch; those whose history holds the scale in use skip the per-sample check
// (both compare as floats), the history changing only now and then. A full
// batch goes to the ring. Compiled per set for the encoding too: AVX's
// three-operand forms spare the loop the copies the baseline's two-operand
// ones need.
template <bool kTri, bool kSine>
struct StepSteady {
    template <class L, class Voice>
    __attribute__((always_inline)) static inline void Run(Voice* voicePointer, const float* table, int size, int lag,
                                                          float rate, float dcPole, int64_t pos, int64_t to)
    {
        Voice& voice = *voicePointer;
        // The values the double arithmetic promotes, once: with every register
        // busy, recomputing them per stretch pushed the DC blocker's state through
        // the stack (a store and a reload on its chain).
        const double pole = dcPole;
        const double pass = 1.0 - pole;
        const float* const histPeriod = voice.histPeriod;
        const float* const histWidth = voice.histWidth;
        const float* const dcPulse = voice.dcPulse;
        float* const tri = voice.tri;
        double integrator = voice.integrator;
        double norm = voice.norm;
        double dcState = voice.dcState;
        float normPeriod = voice.normPeriod;
        float normWidth = voice.normWidth;
        const double top = size - 1;
        const double span = size;
        const double inc = voice.sineInc;
        double phase = voice.sinePhase;
        int count = voice.batchCount;
        auto stepStretch = [&](auto checked, int slot, int at, int n) {
            const float* const periods = histPeriod + slot;
            const float* const widths = histWidth + slot;
            const float* const dc = dcPulse + slot;
            float* const out = tri + slot;
            double* const phases = voice.batchPhase + at;
            for (int i = 0; i < n; ++i) {
                if (kTri) {
                    if (decltype(checked)::value) {
                        const float period = periods[i];
                        const float width = widths[i];
                        if (period != normPeriod || width != normWidth) {
                            const double next = 1.0 / (width * 0.5 * (1.0 - width) * rate * period);
                            integrator *= norm / next;
                            norm = next;
                            normPeriod = period;
                            normWidth = width;
                        }
                    }
                    integrator += dc[i];
                    const double y = integrator * norm;
                    dcState = pole * dcState + pass * y;
                    out[i] = static_cast<float>(y - dcState);
                }
                if (kSine) {
                    phase += inc;
                    while (phase > top)
                        phase -= span;
                    phases[i] = phase;
                }
            }
        };
        while (pos < to) {
            const int slot = static_cast<int>((pos - lag) & kRingMask);
            int n = static_cast<int>(to - pos);
            if (kTri && n > COscillateur::kRingSize - slot)
                n = COscillateur::kRingSize - slot;
            if (kSine && n > kSineBatch - count)
                n = kSineBatch - count;
            for (int done = 0; done < n;) {
                const int steady = kTri ? SameScaleCount(histPeriod + slot + done, histWidth + slot + done, n - done,
                                                         normPeriod, normWidth)
                                        : n - done;
                stepStretch(std::false_type(), slot + done, count + done, steady);
                done += steady;
                if (done < n) {
                    stepStretch(std::true_type(), slot + done, count + done, 1);
                    ++done;
                }
            }
            pos += n;
            if (kSine) {
                count += n;
                if (count == kSineBatch) {
                    RunOn<L, SineBatch>(table, size, voice.batchPhase, voice.batchStart, count, voice.sine);
                    voice.batchStart = pos;
                    count = 0;
                }
            }
        }
        if (kTri) {
            voice.integrator = integrator;
            voice.norm = norm;
            voice.dcState = dcState;
            voice.normPeriod = normPeriod;
            voice.normWidth = normWidth;
        }
        if (kSine) {
            voice.sinePhase = phase;
            voice.batchCount = count;
        }
    }
};

}  // namespace

// Kept out of line: StepFresh, inlined where it is called, stays a check,
// and most of its calls find nothing to step.
template <bool kTri, bool kSine>
__attribute__((noinline)) void COscillateur::StepRun(Voice& voice, int64_t from, int64_t to)
{
    int64_t pos = from;
    if (kTri) {
        for (; pos < to && voice.countdown > 0; ++pos) {
            voice.pos = pos;
            TriangleStep(voice);
            if (kSine)
                SineStep(voice);
        }
    }
    if (pos >= to)
        return;
    if (kSine)
        SineBatchFrom(voice, pos);
    RunOnSet<Apart<StepSteady<kTri, kSine>>, OscLanes>(mRunSet, &voice, mSine, mSineSize, 2 * mLookahead, mSampleRate,
                                                       mDcPole, pos, to);
}

void COscillateur::SineFlush(Voice& voice)
{
    // Voices without the sine output flush an empty batch every block. The
    // count is taken first, so the batch's run ends the call.
    const int count = voice.batchCount;
    if (count == 0)
        return;
    voice.batchCount = 0;
    RunOnSet<Apart<SineBatch>, OscLanes>(mRunSet, mSine, mSineSize, voice.batchPhase, voice.batchStart, count,
                                         voice.sine);
}

template void COscillateur::StepRun<true, true>(Voice&, int64_t, int64_t);
template void COscillateur::StepRun<true, false>(Voice&, int64_t, int64_t);
template void COscillateur::StepRun<false, true>(Voice&, int64_t, int64_t);
ORVAN_LANE_BODIES_END
