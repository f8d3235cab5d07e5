#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include "engine/BufferAudio.h"

// An index from a caller kept inside 0..count-1.
inline int ClampIndex(int64_t i, int count)
{
    return i < 0 ? 0 : (i > count - 1 ? count - 1 : static_cast<int>(i));
}

inline int ClampVoice(int64_t v)
{
    return ClampIndex(v, kNbVoices);
}

// A voice count from a caller kept inside 0..32.
inline int ClampVoiceCount(int64_t n)
{
    return static_cast<int>(n < 0 ? 0 : (n > kNbVoices ? kNbVoices : n));
}

// Voice count and sizes a module takes at Init: from its record in its own
// init mode, else `otherVoices` voices with the default sizes.
template <class Param>
void TakeSizes(const Param& param, bool fromRecord, int otherVoices, int& voiceCount, int& block, int& guard)
{
    if (fromRecord) {
        voiceCount = ClampVoiceCount(param.voiceCount);
        block = static_cast<int>(param.blockLength);
        guard = static_cast<int>(param.guardLength);
    } else {
        voiceCount = otherVoices;
        block = kBlockLength;
        guard = kDefaultGuardLength;
    }
}

// One zeroed allocation holding `count` signal buffers of guard + block floats
// each: a module's output storage, taken at Init and kept until Fin.
class BlockStorage {
public:
    BlockStorage() = default;
    ~BlockStorage() { Release(); }
    BlockStorage(const BlockStorage&) = delete;
    BlockStorage& operator=(const BlockStorage&) = delete;

    // Answers false when out of memory.
    bool Allocate(int count, int guard, int block)
    {
        Release();
        mGuard = guard;
        mBlock = block;
        mLength = static_cast<size_t>(guard + block);
        mData = new (std::nothrow) float[mLength * static_cast<size_t>(count)]();
        return mData != nullptr;
    }

    // Allocates a buffer for each of `count` records and attaches them in order.
    bool AllocateFor(BufferAudio* records, int count, int guard, int block)
    {
        if (!Allocate(count, guard, block))
            return false;
        for (int i = 0; i < count; ++i)
            Attach(records[i], i);
        return true;
    }

    void Release()
    {
        delete[] mData;
        mData = nullptr;
    }

    bool Empty() const { return mData == nullptr; }

    // Makes the record a fresh per-sample record on buffer `index`.
    void Attach(BufferAudio& record, int index) const
    {
        record = BufferAudio();
        record.Attach(mData + mLength * static_cast<size_t>(index), mGuard, mBlock, 0);
    }

private:
    float* mData = nullptr;
    size_t mLength = 0;
    int mGuard = 0;
    int mBlock = 0;
};

// Counts the modules reading a module's outputs. The module runs while one
// does; after the last one lets go, its outputs are cleared once, so a later
// reader starts from silence instead of a stale block.
struct OutputUse {
    int consumers = 0;
    bool on = false;
    bool clearPending = false;

    void Reset()
    {
        consumers = 0;
        on = false;
        clearPending = false;
    }

    void Take()
    {
        ++consumers;
        on = true;
        clearPending = true;
    }

    // Answers true when the last consumer let go.
    bool Release()
    {
        if (consumers == 0)
            return false;
        if (--consumers > 0)
            return false;
        on = false;
        return true;
    }

    // Asked while off: true once after the module last ran.
    bool ClearDue()
    {
        if (!clearPending)
            return false;
        clearPending = false;
        return true;
    }
};

// A voice falling silent leaves a cleared output, so its next note starts
// from silence.
inline void SetVoiceState(int64_t& state, int64_t newState, BufferAudio& output)
{
    if (state == kVoiceSounding && newState == kVoiceIdle)
        output.Clear();
    state = newState;
}
