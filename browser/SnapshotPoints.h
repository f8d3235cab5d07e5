#pragma once
#include <cstring>

// The four snapshot slots of the browser, by compass point. The slot index is
// what the browser, the morph view and the list store; the memory number is
// what the user sees ("snapshot memory #1" is West); the commands are what
// the bar and the morph view send for the point.
struct SnapshotPoint {
    const char* name;          // "North", ...
    int memoryNumber;          // 1..4
    const char* loadCommand;   // "FN": load the slot, or store into it when empty
    const char* storeCommand;  // "fn": store the current preset into the slot
};

constexpr int kSnapshotSlots = 4;
enum SnapshotSlot { kSnapNorth = 0, kSnapEast = 1, kSnapSouth = 2, kSnapWest = 3 };

constexpr SnapshotPoint kSnapshotPoints[kSnapshotSlots] = {
    {"North", 2, "FN", "fn"},
    {"East", 4, "FE", "fe"},
    {"South", 3, "FS", "fs"},
    {"West", 1, "FW", "fw"},
};

// The slot a command names, or -1 for any other text.
inline int snapshotSlotOfLoadCommand(const char* command)
{
    for (int slot = 0; slot < kSnapshotSlots; ++slot)
        if (std::strcmp(command, kSnapshotPoints[slot].loadCommand) == 0)
            return slot;
    return -1;
}

inline int snapshotSlotOfStoreCommand(const char* command)
{
    for (int slot = 0; slot < kSnapshotSlots; ++slot)
        if (std::strcmp(command, kSnapshotPoints[slot].storeCommand) == 0)
            return slot;
    return -1;
}
