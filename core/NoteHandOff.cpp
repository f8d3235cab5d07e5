#include "core/NoteHandOff.h"

static_assert((NoteHandOff::kCapacity & (NoteHandOff::kCapacity - 1)) == 0,
              "the counts wrap onto the same cell: a power of two");

bool NoteHandOff::post(int note, int velocity, int channel)
{
    if (note < 0 || note >= kNotes)
        return false;
    const std::uint32_t written = mWritten.load(std::memory_order_relaxed);
    const std::uint32_t used = written - mRead.load(std::memory_order_acquire);
    if (velocity != 0) {
        // The note and the place of its release.
        if (used + static_cast<std::uint32_t>(mKept) + 2 > kCapacity)
            return false;
        ++mOpen[note];
        ++mKept;
    } else {
        // Its place was kept when its note on was taken.
        if (mOpen[note] == 0)
            return false;
        --mOpen[note];
        --mKept;
    }
    mNotes[written % kCapacity] = Note{note, velocity, channel};
    mWritten.store(written + 1, std::memory_order_release);
    return true;
}
