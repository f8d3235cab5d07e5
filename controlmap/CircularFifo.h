#pragma once
#include <atomic>
#include <cstddef>

// A single-producer single-consumer ring of Size + 1 slots holding at most Size
// items. The producer fills a slot before it publishes the write index, the
// consumer copies a slot before it publishes the read index; neither waits or
// allocates.
template <typename T, unsigned Size>
class CircularFifo {
public:
    static constexpr unsigned kCapacity = Size + 1;

    CircularFifo() = default;
    virtual ~CircularFifo() = default;

    // Copies the ring as it stands; not while a producer or consumer runs.
    CircularFifo(const CircularFifo& other) { *this = other; }
    CircularFifo& operator=(const CircularFifo& other)
    {
        if (this != &other) {
            for (unsigned i = 0; i < kCapacity; ++i)
                mSlots[i] = other.mSlots[i];
            mWrite.store(other.mWrite.load(std::memory_order_acquire), std::memory_order_relaxed);
            mRead.store(other.mRead.load(std::memory_order_acquire), std::memory_order_relaxed);
        }
        return *this;
    }

    // Producer side: false, and the item dropped, when the ring is full.
    bool push(const T& item)
    {
        const unsigned write = mWrite.load(std::memory_order_relaxed);
        const unsigned next = increment(write);
        if (next == mRead.load(std::memory_order_acquire))
            return false;
        mSlots[write] = item;
        mWrite.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side: false when the ring is empty.
    bool pop(T& item)
    {
        const unsigned read = mRead.load(std::memory_order_relaxed);
        if (read == mWrite.load(std::memory_order_acquire))
            return false;
        item = mSlots[read];
        mRead.store(increment(read), std::memory_order_release);
        return true;
    }

    bool isEmpty() const { return mRead.load(std::memory_order_acquire) == mWrite.load(std::memory_order_acquire); }
    bool isFull() const
    {
        return increment(mWrite.load(std::memory_order_acquire)) == mRead.load(std::memory_order_acquire);
    }
    unsigned writeIndex() const { return mWrite.load(std::memory_order_acquire); }
    unsigned readIndex() const { return mRead.load(std::memory_order_acquire); }

private:
    static unsigned increment(unsigned index) { return (index + 1) % kCapacity; }

    std::atomic<unsigned> mWrite{0};
    T mSlots[kCapacity]{};
    std::atomic<unsigned> mRead{0};
};
