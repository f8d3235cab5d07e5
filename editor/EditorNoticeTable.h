#pragma once
// Notices the plug-in raises on other threads than the editor's (the audio
// thread, the map builder, a host's automation thread), kept for the editor's
// next idle. One slot per stored parameter id and one per highlight of it
// holds the latest value only; programme changes fold into one flag and each
// note keeps its latest state. Posting takes no lock and allocates nothing:
// it runs inside the render call.

#include <array>
#include <atomic>
#include <cstdint>

#include "core/ParamIds.h"

class EditorNoticeTable {
public:
    static constexpr int kStoredIds = kNumHostParams + (kLastSlotInternalId - kFirstSlotInternalId + 1) +
                                      (kLastGlobalInternalId - kFirstGlobalInternalId + 1);
    static constexpr int kSlots = 2 * kStoredIds;  // values, then highlights
    static constexpr int kNotes = 128;
    static constexpr long kHighlightBase = 100000;

    // The slot of a value notice (index as the plug-in passes it, highlights
    // from kHighlightBase on), or -1 for an id that holds no stored value.
    static int slotOf(long index);
    // The notice index a slot stands for.
    static long indexOf(int slot);

    // False when the index has no slot (the notice is dropped).
    bool postValue(long index, float value);
    void postProgramChange() { programChange.store(true, std::memory_order_release); }
    void postNote(int note, bool on);
    // Forget a pending entry: a newer one was just applied directly.
    void dropValue(long index);
    void dropNote(int note);
    void clear();

    // Hands everything pending to sink, oldest kind first: values (in slot
    // order), then the programme change, then the notes. A notice posted
    // meanwhile is either handed now or stays pending.
    template <typename Sink>
    void drain(Sink& sink);

private:
    static constexpr int kWordBits = 64;
    static constexpr int kValueWords = (kSlots + kWordBits - 1) / kWordBits;
    static constexpr int kNoteWords = kNotes / kWordBits;

    std::array<std::atomic<float>, kSlots> values{};
    std::array<std::atomic<std::uint64_t>, kValueWords> pendingValues{};
    std::atomic<bool> programChange{false};
    std::array<std::atomic<bool>, kNotes> noteOn{};
    std::array<std::atomic<std::uint64_t>, kNoteWords> pendingNotes{};
};

template <typename Sink>
void EditorNoticeTable::drain(Sink& sink)
{
    for (int w = 0; w < kValueWords; ++w) {
        std::uint64_t bits = pendingValues[w].exchange(0, std::memory_order_acq_rel);
        while (bits != 0) {
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            const int slot = w * kWordBits + bit;
            sink.value(indexOf(slot), values[slot].load(std::memory_order_acquire));
        }
    }
    if (programChange.exchange(false, std::memory_order_acq_rel))
        sink.programChange();
    for (int w = 0; w < kNoteWords; ++w) {
        std::uint64_t bits = pendingNotes[w].exchange(0, std::memory_order_acq_rel);
        while (bits != 0) {
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            const int note = w * kWordBits + bit;
            sink.note(note, noteOn[note].load(std::memory_order_acquire));
        }
    }
}
