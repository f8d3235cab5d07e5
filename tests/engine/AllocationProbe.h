#pragma once

// Replaces the global operator new/delete of the engine test program so tests
// can count heap traffic (the render path must allocate nothing) and make
// allocations fail (module set-up must report the failure and release what
// it took).
namespace orvana::test {

struct AllocationStats {
    long allocations = 0;  // successful calls of operator new since start
    long live = 0;         // allocations not yet freed
};

AllocationStats CurrentAllocations();

// While alive, lets `allowed` more allocations succeed and makes every later
// one fail (nothrow forms answer null, the others throw std::bad_alloc).
class FailingAllocations {
public:
    explicit FailingAllocations(long allowed);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
    bool failed() const;  // some allocation was refused
};

}  // namespace orvana::test
