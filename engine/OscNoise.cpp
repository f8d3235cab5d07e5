// The oscillator bank's noise: each voice's logistic chain, all of a
// block's chains side by side, and the band filter that shapes them.
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "engine/COscillateur.h"
#include "engine/InstructionSets.h"
#include "engine/OscLanes.h"
#include "engine/OscVoice.h"

using namespace osc;

namespace {

// The noise's logistic map: its gain is below 4, so (gain x)(1 - x) stays
// below 1 even rounded; of the two clamps of a step (0 becomes 1e-6, 1 becomes
// 0.999999) only the first can ever act, and the second is left out.
constexpr double kNoiseGain = 3.999999523162842;
static_assert(kNoiseGain < 4.0, "a step never reaches 1");
static_assert(COscillateur::kBlock % 4 == 0, "the chains step four samples between stores");

ORVAN_LANE_BODIES_BEGIN
// kGroups registers of chains step together, each kept in its register
// through the block: the steps of one register wait on each other, those of
// the others fill the wait. x holds one chain a lane.
template <class L, int kGroups>
__attribute__((always_inline)) inline void NoiseGroups(double* x, float* rows)
{
    using D = typename L::D;
    constexpr int kChains = L::kDoubles;
    const D gain = L::SetD(kNoiseGain), one = L::SetD(1.0), two = L::SetD(2.0);
    const D zero = L::SetD(0.0), low = L::SetD(1e-6);
    D v[kGroups];
    for (int j = 0; j < kGroups; ++j)
        v[j] = L::LoadDU(x + kChains * j);
    for (int i = 0; i < COscillateur::kBlock; i += 4) {
        __m128 f[kGroups][4];
        for (int k = 0; k < 4; ++k) {
            for (int j = 0; j < kGroups; ++j) {
                v[j] = L::MulD(L::MulD(gain, v[j]), L::SubD(one, v[j]));
                v[j] = L::ReplaceEqualD(v[j], zero, low);
                f[j][k] = L::RoundD(L::SubD(L::MulD(two, v[j]), one));
            }
        }
        for (int j = 0; j < kGroups; ++j)
            L::StoreRowsOfFour(rows + kChains * j * COscillateur::kBlock + i, COscillateur::kBlock, f[j]);
    }
    for (int j = 0; j < kGroups; ++j)
        L::StoreDU(x + kChains * j, v[j]);
}

// Each voice's noise is a logistic map of its own, so the chains of all the
// voices stepping a block run side by side, four samples at a time between
// stores. x holds count chains, and room for 0.5 in the lanes past them up
// to whole registers; rows receive 2x - 1 per sample, one row of kBlock a
// chain.
struct NoiseChains {
    template <class L>
    __attribute__((always_inline)) static inline void Run(double* x, int count, float* rows)
    {
        constexpr int kChains = L::kDoubles;
        for (; count % kChains != 0; ++count)
            x[count] = 0.5;
        int g = 0;
        for (; g + 4 * kChains <= count; g += 4 * kChains)
            NoiseGroups<L, 4>(x + g, rows + g * COscillateur::kBlock);
        switch ((count - g) / kChains) {
        case 3:
            NoiseGroups<L, 3>(x + g, rows + g * COscillateur::kBlock);
            break;
        case 2:
            NoiseGroups<L, 2>(x + g, rows + g * COscillateur::kBlock);
            break;
        case 1:
            NoiseGroups<L, 1>(x + g, rows + g * COscillateur::kBlock);
            break;
        default:
            break;
        }
    }
};

}  // namespace

void osc::StepNoiseChains(InstructionSet set, double* x, int count, float* rows)
{
    RunOnSet<NoiseChains, OscLanes>(set, x, count, rows);
}

void COscillateur::FilterNoise(int n)
{
    while (n > 0 && mNoiseWorkDone < mNoiseWorkCount) {
        const NoiseWork& w = mNoiseWork[mNoiseWorkDone];
        const int from = mNoiseWorkSamples;
        const int count = n < kBlock - from ? n : kBlock - from;
        if (from == 0)
            mNoiseBand.ProcessScaled(w.raw, w.level, w.out, w.add, count);
        else
            mNoiseBand.ProcessScaledOn(w.raw + from, w.level, w.out + from, w.add, count);
        n -= count;
        mNoiseWorkSamples = from + count;
        if (mNoiseWorkSamples == kBlock) {
            mNoiseWorkSamples = 0;
            ++mNoiseWorkDone;
        }
    }
}

void COscillateur::RunNoiseBands(COscillateur& a, COscillateur& b)
{
    const int pairs = a.mNoiseWorkCount < b.mNoiseWorkCount ? a.mNoiseWorkCount : b.mNoiseWorkCount;
    for (int k = 0; k < pairs; ++k) {
        const NoiseWork& x = a.mNoiseWork[k];
        const NoiseWork& y = b.mNoiseWork[k];
        EQBand::ProcessScaledPair(a.mNoiseBand, x.raw, x.level, x.out, x.add, b.mNoiseBand, y.raw, y.level, y.out,
                                  y.add, kBlock);
    }
    auto rest = [pairs](COscillateur& bank) {
        for (int k = pairs; k < bank.mNoiseWorkCount; ++k) {
            const NoiseWork& w = bank.mNoiseWork[k];
            bank.mNoiseBand.ProcessScaled(w.raw, w.level, w.out, w.add, kBlock);
        }
        bank.mNoiseWorkCount = 0;
        bank.mDeferNoise = false;
    };
    rest(a);
    rest(b);
}
ORVAN_LANE_BODIES_END
