#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "controlmap/ControlMapEntry.h"

// The latest value of every controller that arrived while its mapping could
// not take it, kept until it can: a fader's last position is never lost, and
// a burst of moves costs one application per controller. Any thread may put;
// one thread at a time takes. Neither waits nor allocates.
class LatestControlValues {
public:
    // cc 0..127, then nrpn 128..16511 (128 + the 14-bit number).
    static constexpr int kControls = 128 + 16384;

    LatestControlValues();
    LatestControlValues(const LatestControlValues&) = delete;
    LatestControlValues& operator=(const LatestControlValues&) = delete;

    // False, and nothing kept, for a key no MIDI message names (type none, a
    // cc id past 127, an nrpn id outside its range).
    bool put(Type type, int id, float value);

    // apply(type, id, value) for every controller put since the last take,
    // with its latest value, in id order; they are then forgotten.
    template <typename Apply>
    void take(Apply&& apply)
    {
        // Read first: the audio thread takes at every controller and every
        // slice, almost always finding nothing.
        if (!mAny.load(std::memory_order_acquire) || !mAny.exchange(false, std::memory_order_acq_rel))
            return;
        for (int word = 0; word < kWords; ++word) {
            std::uint64_t bits = mMarks[word].exchange(0, std::memory_order_acq_rel);
            while (bits != 0) {
                const int id = word * 64 + __builtin_ctzll(bits);
                bits &= bits - 1;
                apply(id < 128 ? Type::cc : Type::nrpn, id, mValues[id].load(std::memory_order_relaxed));
            }
        }
    }

    bool empty() const { return !mAny.load(std::memory_order_acquire); }

private:
    static constexpr int kWords = kControls / 64;

    std::unique_ptr<std::atomic<float>[]> mValues;
    std::unique_ptr<std::atomic<std::uint64_t>[]> mMarks;
    std::atomic<bool> mAny{false};
};
