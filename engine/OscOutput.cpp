// The oscillator bank's output pass: each voice's main output summed from
// its rings at the read position, the sine and sync outputs copied, and the
// served slots cleared.
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "engine/COscillateur.h"
#include "engine/InstructionSets.h"
#include "engine/OscLanes.h"
#include "engine/OscVoice.h"

using namespace osc;

namespace {

// The main output at steady levels in one pass: the triangle copied, then
// the pulse and the saw added, each sample summed in the order of the
// waveforms written one after the other.
template <bool kTri, bool kPulse, bool kSaw>
__attribute__((always_inline)) inline void MainStretch(float* __restrict out, const float* __restrict tri,
                                                       const float* __restrict pulse, float pulseGain,
                                                       const float* __restrict saw, float sawGain, int n)
{
    for (int i = 0; i < n; ++i) {
        float sum = 0.0f;
        if (kTri)
            sum = tri[i];
        if (kPulse)
            sum = kTri ? sum + -pulse[i] * pulseGain : -pulse[i] * pulseGain;
        if (kSaw)
            sum = kTri || kPulse ? sum + -saw[i] * sawGain : -saw[i] * sawGain;
        out[i] = sum;
    }
}

ORVAN_LANE_BODIES_BEGIN
// The stretch's loop is left to the compiler's vectoriser, for each set.
template <bool kTri, bool kPulse, bool kSaw>
struct MainFromRings {
    template <class L>
    __attribute__((always_inline)) static inline void Run(float* out, const float* tri, const float* pulse,
                                                          float pulseGain, const float* saw, float sawGain, int readPos)
    {
        constexpr int n = COscillateur::kBlock;
        const int slot = readPos & kRingMask;
        if (slot <= COscillateur::kRingSize - n) {
            // The usual case: one stretch of a known length.
            MainStretch<kTri, kPulse, kSaw>(out, tri + slot, pulse + slot, pulseGain, saw + slot, sawGain, n);
            return;
        }
        const int first = COscillateur::kRingSize - slot;
        MainStretch<kTri, kPulse, kSaw>(out, tri + slot, pulse + slot, pulseGain, saw + slot, sawGain, first);
        MainStretch<kTri, kPulse, kSaw>(out + first, tri, pulse, pulseGain, saw, sawGain, n - first);
    }
};

// The slots served a lead ago are cleared in every ring summed into: one
// stretch by vector stores (a plain loop becomes a string store, slow at this
// length), or two where the block wraps.
void ClearServedWrapped(float* saw, float* pulse, float* dcPulse, float* sine, int pos)
{
    ForRingRuns(pos, COscillateur::kBlock, [&](int slot, int, int count) {
        const size_t bytes = sizeof(float) * static_cast<size_t>(count);
        std::memset(saw + slot, 0, bytes);
        std::memset(pulse + slot, 0, bytes);
        std::memset(dcPulse + slot, 0, bytes);
        if (sine != nullptr)
            std::memset(sine + slot, 0, bytes);
    });
}

static_assert(COscillateur::kBlock % 4 == 0, "a block is whole registers of four");

// A block of slots set to zero, a register at a time (the last register of a
// wider set overlapping the one before); written out store by store, since a
// loop of them is turned into a string store, slow at this length.
template <class L>
__attribute__((always_inline)) inline void ZeroBlock(float* p)
{
    constexpr int kWidth = L::kWidth;
    const typename L::F z = L::Zero();
    for (int i = 0; i + kWidth <= COscillateur::kBlock; i += kWidth)
        L::StoreU(p + i, z);
    if (COscillateur::kBlock % kWidth != 0)
        L::StoreU(p + COscillateur::kBlock - kWidth, z);
}

struct ZeroBlocks {
    template <class L>
    __attribute__((always_inline)) static inline void Run(float* saw, float* pulse, float* dcPulse, float* sine)
    {
        ZeroBlock<L>(saw);
        ZeroBlock<L>(pulse);
        ZeroBlock<L>(dcPulse);
        if (sine != nullptr)
            ZeroBlock<L>(sine);
    }
};

void ClearServed(float* saw, float* pulse, float* dcPulse, float* sine, int pos, InstructionSet set)
{
    const int r = pos & kRingMask;
    if (r > COscillateur::kRingSize - COscillateur::kBlock) {
        ClearServedWrapped(saw, pulse, dcPulse, sine, r);
        return;
    }
    RunOnSet<ZeroBlocks, OscLanes>(set, saw + r, pulse + r, dcPulse + r, sine != nullptr ? sine + r : nullptr);
}

// The output pass's copies, written out load by load: at these lengths a
// memcpy becomes a string move or a library call, both slow here.
static_assert(kMaxGuard >= 2 && kMaxGuard <= 10, "a history fits the copies below");

// The sync record's last guard distances become the history in front of its
// block: p is its storage, the history its first guard entries (history and
// block never overlap: the guard is shorter than a block). The eight entries
// stored whatever the guard reach into the block, which the copy of the
// distances overwrites next.
inline void ShiftSyncHistory(int64_t* p, int guard)
{
    const int64_t* src = p + COscillateur::kBlock;
    if (guard < 2 || guard > 10) {
        std::memmove(p, src, sizeof(int64_t) * static_cast<size_t>(guard));
        return;
    }
    __m128i v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * k));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + guard - 2));
    for (int k = 0; k < 4; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * k), v[k]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + guard - 2), tail);
}

// kFloats floats, or half as many 64-bit entries, a register at a time (the
// last register of a wider set overlapping the one before).
template <int kFloats>
struct CopyFloats {
    template <class L>
    __attribute__((always_inline)) static inline void Run(void* dst, const void* src)
    {
        constexpr int kWidth = L::kWidth;
        static_assert(kFloats % 4 == 0 && kFloats >= kWidth, "whole registers");
        const float* from = static_cast<const float*>(src);
        float* to = static_cast<float*>(dst);
        for (int i = 0; i + kWidth <= kFloats; i += kWidth)
            L::StoreU(to + i, L::LoadU(from + i));
        if (kFloats % kWidth != 0)
            L::StoreU(to + kFloats - kWidth, L::LoadU(from + kFloats - kWidth));
    }
};

// The main output's run for the waveforms that are on, on L's set: one
// entry a combination, picked from a table, so each entry is only its loop.
using MainRun = void (*)(float*, const float*, const float*, float, const float*, float, int);

#define ORVAN_MAIN_RUN(kTri, kPulse, kSaw)                                                                             \
    EntryOn<L, MainFromRings<kTri, kPulse, kSaw>, float*, const float*, const float*, float, const float*, float, int>()

struct MainRunChoice {
    // Indexed by triangle * 4 + pulse * 2 + saw; none on has no run.
    template <class L>
    __attribute__((always_inline)) static inline MainRun Run(int on)
    {
        static constexpr MainRun kRuns[8] = {nullptr,
                                             ORVAN_MAIN_RUN(false, false, true),
                                             ORVAN_MAIN_RUN(false, true, false),
                                             ORVAN_MAIN_RUN(false, true, true),
                                             ORVAN_MAIN_RUN(true, false, false),
                                             ORVAN_MAIN_RUN(true, false, true),
                                             ORVAN_MAIN_RUN(true, true, false),
                                             ORVAN_MAIN_RUN(true, true, true)};
        return kRuns[on];
    }
};
#undef ORVAN_MAIN_RUN

}  // namespace

void COscillateur::SortieEchRing(Voice& voice, float* ring, float& level, float target, bool add)
{
    float* out = voice.outMain.data;
    if (level == target) {
        // A steady level: plain runs over the ring.
        const float gain = level;
        ForRingRuns(mReadPos, kBlock, [&](int slot, int offset, int count) {
            const float* from = ring + slot;
            float* to = out + offset;
            if (add) {
                for (int i = 0; i < count; ++i)
                    to[i] = to[i] + -from[i] * gain;
            } else {
                for (int i = 0; i < count; ++i)
                    to[i] = -from[i] * gain;
            }
        });
        return;
    }
    for (int i = 0; i < kBlock; ++i) {
        if (level != target) {
            if (std::fabs(level - target) > 0.01f)
                level += (target - level) * mLevelCoef;
            else
                level = target;
        }
        const float value = -ring[(mReadPos + i) & kRingMask] * level;
        out[i] = add ? out[i] + value : value;
    }
}

void COscillateur::SortieEchTriangle(Voice& voice)
{
    float* out = voice.outMain.data;
    if (voice.triLevel == voice.triTarget) {
        const bool silent = voice.triLevel == 0.0f;
        ForRingRuns(mReadPos, kBlock, [&](int slot, int offset, int count) {
            if (silent)
                std::memset(out + offset, 0, sizeof(float) * static_cast<size_t>(count));
            else
                std::memcpy(out + offset, voice.tri + slot, sizeof(float) * static_cast<size_t>(count));
        });
        return;
    }
    for (int i = 0; i < kBlock; ++i) {
        if (voice.triLevel != voice.triTarget) {
            if (std::fabs(voice.triLevel - voice.triTarget) > 0.01f)
                voice.triLevel += (voice.triTarget - voice.triLevel) * mLevelCoef;
            else
                voice.triLevel = voice.triTarget;
        }
        out[i] = voice.triLevel == 0.0f && voice.triTarget == 0.0f ? 0.0f : voice.tri[(mReadPos + i) & kRingMask];
    }
}

void COscillateur::SortieEchNoise(Voice& voice, const float* raw, bool add)
{
    float level = voice.noiseLevel;
    if (voice.noiseSum != 0.0f)
        level *= std::pow(10.0f, 1.2f * voice.noiseSum);
    // Scaled, filtered and added to the output later, in the band's own passes.
    mNoiseWork[mNoiseWorkCount++] = NoiseWork{raw, level, voice.outMain.data, add};
}

bool COscillateur::SortieEchLevels(Voice& voice)
{
    bool written = false;
    if (voice.triOn) {
        SortieEchTriangle(voice);
        written = true;
    }
    if (voice.pulseOn) {
        SortieEchRing(voice, voice.pulse, voice.pulseLevel, voice.pulseTarget, written);
        written = true;
    }
    if (voice.sawOn) {
        SortieEchRing(voice, voice.saw, voice.sawLevel, voice.sawTarget, written);
        written = true;
    }
    return written;
}

void COscillateur::SortieEch(int v, float* noise)
{
    Voice& voice = mVoices[v];
    const bool any = voice.triOn || voice.pulseOn || voice.sawOn || voice.noiseOn;

    const InstructionSet set = ActiveInstructionSet();
    if (any || voice.silentBlocks < 3) {
        voice.outMain.KeepHistory();
        bool written = false;
        const bool steady = (!voice.triOn || voice.triLevel == voice.triTarget) &&
                            (!voice.pulseOn || voice.pulseLevel == voice.pulseTarget) &&
                            (!voice.sawOn || voice.sawLevel == voice.sawTarget);
        if (steady && (voice.triOn || voice.pulseOn || voice.sawOn)) {
            const int on = (voice.triOn ? 4 : 0) + (voice.pulseOn ? 2 : 0) + (voice.sawOn ? 1 : 0);
            RunOnSet<MainRunChoice, OscLanes>(set, on)(voice.outMain.data, voice.tri, voice.pulse, voice.pulseLevel,
                                                       voice.saw, voice.sawLevel, mReadPos);
            written = true;
        } else {
            written = SortieEchLevels(voice);
        }
        if (voice.noiseOn) {
            SortieEchNoise(voice, noise, written);
            written = true;
        }
        if (!written) {
            // A breath of noise keeps the filters after the bank out of denormals.
            for (int i = 0; i < kBlock; ++i)
                voice.outMain.data[i] = static_cast<float>((2.0 * NextLogistic() - 1.0) * 1e-20);
            ++voice.silentBlocks;
        } else {
            voice.silentBlocks = 0;
        }
    }

    if (voice.sawWasOn && !voice.sawOn)
        std::memset(voice.saw, 0, sizeof(float) * kRingSize);
    voice.sawWasOn = voice.sawOn;

    if (voice.sineRef) {
        voice.outSine.KeepHistory();
        float* out = voice.outSine.data;
        // The gain rises to 0.99 once per connection and is then left out.
        int i = 0;
        for (; i < kBlock && voice.sineGain < 0.99f; ++i) {
            voice.sineGain += (1.0f - voice.sineGain) * mLevelCoef;
            out[i] = voice.sine[(mReadPos + i) & kRingMask] * voice.sineGain;
        }
        if (i == 0 && mReadPos <= kRingSize - kBlock) {
            RunOnSet<CopyFloats<kBlock>, OscLanes>(set, static_cast<void*>(out),
                                                   static_cast<const void*>(voice.sine + mReadPos));
        } else {
            ForRingRuns(mReadPos + i, kBlock - i, [&](int slot, int offset, int count) {
                std::memcpy(out + i + offset, voice.sine + slot, sizeof(float) * static_cast<size_t>(count));
            });
        }
    } else if (voice.sineWasRef) {
        voice.outSine.Clear();
    }
    voice.sineWasRef = voice.sineRef;

    // Slots are accumulated into: clear each one once it has served. The sine
    // slots read a lead ago are written afresh by the steps ahead.
    float* sine = voice.sineRef ? voice.sine : nullptr;
    ClearServed(voice.saw, voice.pulse, voice.dcPulse, sine, mReadPos - mLead, set);

    if (voice.refSync > 0) {
        ShiftSyncHistory(voice.syncBuf, mGuard);
        int64_t* out = voice.outSync.gate;
        if (mReadPos <= kRingSize - kBlock) {
            RunOnSet<CopyFloats<2 * kBlock>, OscLanes>(set, static_cast<void*>(out),
                                                       static_cast<const void*>(voice.edgeDist + mReadPos));
        } else {
            ForRingRuns(mReadPos, kBlock, [&](int slot, int offset, int count) {
                std::memcpy(out + offset, voice.edgeDist + slot, sizeof(int64_t) * static_cast<size_t>(count));
            });
        }
        voice.outSync.extra[0] = voice.freq;
        voice.outSync.extra[1] = voice.period;
    }
}
ORVAN_LANE_BODIES_END
