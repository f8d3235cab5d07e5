/*
 * Stores a controller's value first, then its mark, then the shared flag, the reverse of the order
 * in which take reads them, so a taker that sees a mark also sees a value at least that recent.
 */
#include "controlmap/LatestControlValues.h"

static_assert(LatestControlValues::kControls % 64 == 0, "whole words of marks");

LatestControlValues::LatestControlValues()
    : mValues(new std::atomic<float>[kControls]), mMarks(new std::atomic<std::uint64_t>[kWords])
{
    for (int id = 0; id < kControls; ++id)
        mValues[id].store(0.0f, std::memory_order_relaxed);
    for (int word = 0; word < kWords; ++word)
        mMarks[word].store(0, std::memory_order_relaxed);
}

bool LatestControlValues::put(Type type, int id, float value)
{
    const bool valid = (type == Type::cc && id >= 0 && id < 128) || (type == Type::nrpn && id >= 128 && id < kControls);
    if (!valid)
        return false;
    mValues[id].store(value, std::memory_order_relaxed);
    // Id 130 sets bit 2 of word 2.
    mMarks[id / 64].fetch_or(std::uint64_t{1} << (id % 64), std::memory_order_acq_rel);
    mAny.store(true, std::memory_order_release);
    return true;
}
