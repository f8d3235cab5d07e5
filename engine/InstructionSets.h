#pragma once

// The render path's vector loops come in one build for each instruction set;
// the widest the processor runs is chosen at run time. Every path does the
// same float operations in the same order, so all give the same bits; the
// baseline x86-64 path is the reference the others are held to.
enum class InstructionSet { kBaseline, kAvx2, kAvx512 };

// The widest set this processor runs.
InstructionSet BestInstructionSet();
// The set the render path uses unless pinned: the best one. (The AVX-512
// path keeps eight lanes to a register, and reads the voice filter's table
// with its wider permutes.)
InstructionSet DefaultInstructionSet();
// The set the render path uses now.
InstructionSet ActiveInstructionSet();
// Pins the render path to a set (tests hold every path to the same output);
// a set the processor lacks gives the best one it has. Answers the set in use.
InstructionSet PinInstructionSet(InstructionSet set);

// Pins a set for as long as it lives and gives back the set that was in use,
// however the scope ends (a failed test assertion returns from the middle of
// a loop over the sets).
class InstructionSetPin {
public:
    explicit InstructionSetPin(InstructionSet set) : mPrevious(ActiveInstructionSet()), mUsed(PinInstructionSet(set)) {}
    ~InstructionSetPin() { PinInstructionSet(mPrevious); }
    InstructionSetPin(const InstructionSetPin&) = delete;
    InstructionSetPin& operator=(const InstructionSetPin&) = delete;

    // The set in use while the pin holds: the one asked for, or the best
    // this processor has if it lacks that one.
    InstructionSet Used() const { return mUsed; }

private:
    InstructionSet mPrevious;
    InstructionSet mUsed;
};
