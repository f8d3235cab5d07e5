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
}

void EngineHandOff::post(const EngineTask& task)
{
    std::uint32_t position = mPostPosition.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = mCells[position & kMask];
        const std::int32_t d = distance(cell.sequence.load(std::memory_order_acquire), position);
        if (d == 0) {
            if (mPostPosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.task = task;
                cell.sequence.store(position + 1, std::memory_order_release);
                return;
            }
        } else if (d < 0) {
            mOverflowed.store(true, std::memory_order_release);
            return;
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
    return true;
}

bool EngineHandOff::pending() const
{
    const Cell& cell = mCells[mTakePosition & kMask];
    return distance(cell.sequence.load(std::memory_order_acquire), mTakePosition + 1) == 0 ||
           mOverflowed.load(std::memory_order_acquire);
}
