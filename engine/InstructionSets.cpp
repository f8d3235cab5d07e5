/*
 * Detects the widest instruction set once and holds the active choice in one atomic, which pinning
 * replaces.
 */
#include "engine/InstructionSets.h"

#include <atomic>

namespace {

InstructionSet Detect()
{
    // Needed first because gActive's initializer can run this during static initialization.
    __builtin_cpu_init();
    // All three are required together, since the AVX-512 entries are compiled for all three.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        return InstructionSet::kAvx512;
    if (__builtin_cpu_supports("avx2"))
        return InstructionSet::kAvx2;
    return InstructionSet::kBaseline;
}

InstructionSet Best()
{
    static const InstructionSet best = Detect();
    return best;
}

InstructionSet Default()
{
    return Best();
}

// Read once per module pass on the audio thread: a relaxed load.
std::atomic<InstructionSet> gActive{Default()};

}  // namespace

InstructionSet BestInstructionSet()
{
    return Best();
}

InstructionSet DefaultInstructionSet()
{
    return Default();
}

InstructionSet ActiveInstructionSet()
{
    return gActive.load(std::memory_order_relaxed);
}

InstructionSet PinInstructionSet(InstructionSet set)
{
    // Relies on the enum running from narrowest to widest: kAvx512 (2) asked of an AVX2 processor
    // (1) gives kAvx2.
    const InstructionSet used = static_cast<int>(set) <= static_cast<int>(Best()) ? set : Best();
    gActive.store(used, std::memory_order_relaxed);
    return used;
}
