/*
 * Maps the scattered parameter ids to a gapless row of slots and records each notice there as a
 * value plus a pending bit. Posting stores the value first and sets its bit second; drain() takes
 * the bits first and reads the values second, so a repeated post before a drain simply replaces
 * the earlier value.
 */
#include "editor/EditorNoticeTable.h"

namespace {

// Slots run host ids, then slot-internal ids, then global internal ids; storedSlot() and
// storedId() both rely on this order and must change together.
constexpr int kSlotInternalFirst = kNumHostParams;
constexpr int kGlobalInternalFirst = kSlotInternalFirst + (kLastSlotInternalId - kFirstSlotInternalId + 1);

int storedSlot(long id)
{
    if (id >= 0 && id < kNumHostParams)
        return static_cast<int>(id);
    if (id >= kFirstSlotInternalId && id <= kLastSlotInternalId)
        return kSlotInternalFirst + static_cast<int>(id - kFirstSlotInternalId);
    if (id >= kFirstGlobalInternalId && id <= kLastGlobalInternalId)
        return kGlobalInternalFirst + static_cast<int>(id - kFirstGlobalInternalId);
    return -1;
}

// Undoes storedSlot() for slots 0 to kStoredIds - 1; it checks no range, so the caller must.
long storedId(int slot)
{
    if (slot < kSlotInternalFirst)
        return slot;
    if (slot < kGlobalInternalFirst)
        return kFirstSlotInternalId + (slot - kSlotInternalFirst);
    return kFirstGlobalInternalId + (slot - kGlobalInternalFirst);
}

}  // namespace

int EditorNoticeTable::slotOf(long index)
{
    // Highlights fill the second half: index 100005 is the highlight of host id 5 and gets slot
    // kStoredIds + 5.
    if (index >= kHighlightBase) {
        const int slot = storedSlot(index - kHighlightBase);
        return slot < 0 ? -1 : kStoredIds + slot;
    }
    return storedSlot(index);
}

long EditorNoticeTable::indexOf(int slot)
{
    return slot < kStoredIds ? storedId(slot) : kHighlightBase + storedId(slot - kStoredIds);
}

bool EditorNoticeTable::postValue(long index, float value)
{
    const int slot = slotOf(index);
    if (slot < 0)
        return false;
    // The value before its mark: whoever sees the mark finds this value or a newer one.
    values[slot].store(value, std::memory_order_release);
    pendingValues[slot / kWordBits].fetch_or(std::uint64_t{1} << (slot % kWordBits), std::memory_order_acq_rel);
    return true;
}

void EditorNoticeTable::dropValue(long index)
{
    const int slot = slotOf(index);
    if (slot >= 0)
        pendingValues[slot / kWordBits].fetch_and(~(std::uint64_t{1} << (slot % kWordBits)), std::memory_order_acq_rel);
}

void EditorNoticeTable::postNote(int note, bool on)
{
    if (note < 0 || note >= kNotes)
        return;
    noteOn[note].store(on, std::memory_order_release);
    pendingNotes[note / kWordBits].fetch_or(std::uint64_t{1} << (note % kWordBits), std::memory_order_acq_rel);
}

void EditorNoticeTable::dropNote(int note)
{
    if (note >= 0 && note < kNotes)
        pendingNotes[note / kWordBits].fetch_and(~(std::uint64_t{1} << (note % kWordBits)), std::memory_order_acq_rel);
}

// Clears the marks and leaves the stored values, which drain() does not read until a new post
// marks them.
void EditorNoticeTable::clear()
{
    for (auto& word : pendingValues)
        word.store(0, std::memory_order_release);
    for (auto& word : pendingNotes)
        word.store(0, std::memory_order_release);
    programChange.store(false, std::memory_order_release);
}
