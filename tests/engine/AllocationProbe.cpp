/*
 * Replaces the global operator new and delete, which funnel through one allocate and one release
 * routine over malloc and free. Shared atomics count the traffic and hold a process-wide limit,
 * which a scope object's constructor switches on and its destructor lifts. That state is global,
 * so keep one such scope alive at a time.
 */
#include "AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocations{0};
std::atomic<long> gLive{0};
std::atomic<bool> gLimited{false};
std::atomic<long> gRemaining{0};
std::atomic<bool> gRefused{false};

void* Allocate(std::size_t n) noexcept
{
    if (gLimited.load(std::memory_order_relaxed)) {
        // fetch_sub returns the count before the decrement: with 2 allowed, successive calls see
        // 2, 1 and 0, so the third is refused.
        if (gRemaining.fetch_sub(1) <= 0) {
            gRefused = true;
            return nullptr;
        }
    }
    // malloc may answer null for zero bytes, which would pass for a failure, so one byte is
    // requested.
    void* p = std::malloc(n ? n : 1);
    if (p) {
        ++gAllocations;
        ++gLive;
    }
    return p;
}

void Release(void* p) noexcept
{
    if (p) {
        --gLive;
        std::free(p);
    }
}
}  // namespace

namespace orvana::test {

AllocationStats CurrentAllocations()
{
    AllocationStats s;
    s.allocations = gAllocations.load();
    s.live = gLive.load();
    return s;
}

FailingAllocations::FailingAllocations(long allowed)
{
    gRefused = false;
    gRemaining = allowed;
    gLimited = true;
}

FailingAllocations::~FailingAllocations()
{
    gLimited = false;
}

bool FailingAllocations::failed() const
{
    return gRefused.load();
}

}  // namespace orvana::test

void* operator new(std::size_t n)
{
    if (void* p = Allocate(n))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t n)
{
    if (void* p = Allocate(n))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
