#include "core/EngineHandOff.h"

// Each cell's sequence number says whose turn it is: equal to a post position
// the cell is free for that post, one more than a take position it holds the
// task for that take. Positions wrap; differences are read as signed.

namespace {

constexpr std::uint32_t kMask = EngineHandOff::kCapacity - 1;
static_assert((EngineHandOff::kCapacity & kMask) == 0, "capacity is a power of two");

std::int32_t distance(std::uint32_t a, std::uint32_t b)
{
    return static_cast<std::int32_t>(a - b);
}

}  // namespace

EngineHandOff::EngineHandOff()
{
    for (std::uint32_t i = 0; i < kCapacity; ++i)
        mCells[i].sequence.store(i, std::memory_order_relaxed);
    for (std::atomic<std::uint64_t>& word : mMarks)
        word.store(0, std::memory_order_relaxed);
}

void EngineHandOff::post(const EngineTask& task)
{
    if (task.kind == EngineTask::Kind::apply && task.id >= 0 && task.id < kMarkableIds) {
        mark(task.id);
        return;
    }
    if (enqueue(task))
        return;
    std::uint32_t dropped = kDroppedValues;
    if (task.kind == EngineTask::Kind::panic || (task.kind == EngineTask::Kind::reapplyAll && task.panicFirst))
        dropped |= kDroppedPanic;
    if (task.kind == EngineTask::Kind::reapplyAll && task.restore)
        dropped |= kDroppedRestore;
    mDropped.fetch_or(dropped, std::memory_order_acq_rel);
}

// The mark is set before the marker is looked at, and the audio thread
// clears the marker's flag before it takes the marks: a mark either goes with
// the marker being taken or finds the flag clear and queues a new one.
void EngineHandOff::mark(std::int32_t id)
{
    mMarks[id / 64].fetch_or(std::uint64_t{1} << (id % 64));
    if (mMarkerQueued.exchange(true))
        return;
    EngineTask marker;
    marker.kind = EngineTask::Kind::applyMarked;
    if (enqueue(marker))
        return;
    // The drain performs it last; until then it counts as queued.
    mDropped.fetch_or(kDroppedMarker, std::memory_order_acq_rel);
}

bool EngineHandOff::enqueue(const EngineTask& task)
{
    std::uint32_t position = mPostPosition.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = mCells[position & kMask];
        const std::int32_t d = distance(cell.sequence.load(std::memory_order_acquire), position);
        if (d == 0) {
            if (mPostPosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.task = task;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (d < 0) {
            return false;
        } else {
            position = mPostPosition.load(std::memory_order_relaxed);
        }
    }
}

bool EngineHandOff::take(EngineTask& task)
{
    Cell& cell = mCells[mTakePosition & kMask];
    if (distance(cell.sequence.load(std::memory_order_acquire), mTakePosition + 1) != 0)
        return false;
    task = cell.task;
    cell.sequence.store(mTakePosition + kCapacity, std::memory_order_release);
    ++mTakePosition;
    if (task.kind == EngineTask::Kind::applyMarked)
        takeMarks();
    return true;
}

void EngineHandOff::takeMarks()
{
    mMarkerQueued.store(false);
    for (std::int32_t word = 0; word < kMarkWords; ++word)
        mTakenMarks[word] |= mMarks[word].exchange(0);
}

bool EngineHandOff::pending() const
{
    const Cell& cell = mCells[mTakePosition & kMask];
    return distance(cell.sequence.load(std::memory_order_acquire), mTakePosition + 1) == 0 ||
           mDropped.load(std::memory_order_acquire) != 0;
}
