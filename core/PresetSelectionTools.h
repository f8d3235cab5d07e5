#pragma once
// What the instance's preset loader, writer, selection and management share:
// the place a selection names, index wrapping, selection values, the 24-byte
// names and the tree's lock.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Orvana.h"
#include "presets/PresetTree.h"

// The preset record and folder a selection names: through "All" its home.
struct Orvana::PresetPlace {
    CPreset* record = nullptr;
    int64_t bank = 0, subBank = 0, preset = 0;
    bool throughAll = false;
};

namespace PresetSelection {

// Names of banks, sub-banks and presets: at most 23 bytes and a terminator.
constexpr int kNameBytes = 24;

// Wraps an index into 0..count - 1: past the end is the first entry, before the
// start the last; an empty level gives 0.
inline int64_t wrapIndex(int64_t index, int64_t count)
{
    if (count <= 0 || index >= count)
        return 0;
    if (index < 0)
        return count - 1;
    return index;
}

// The selection value of a level (index / count); 0 for an empty level.
inline float selectionRatio(int64_t index, int64_t count)
{
    return count > 0 ? static_cast<float>(index) / static_cast<float>(count) : 0.0f;
}

// Copies at most 23 bytes into a buffer of kNameBytes or more, the rest of
// the kNameBytes zeroed (as strncpy pads; chunks store the whole field).
inline void copyName(char* to, const char* from)
{
    const char* text = from != nullptr ? from : "";
    std::memset(to, 0, kNameBytes);
    std::memcpy(to, text, strnlen(text, kNameBytes - 1));
}

// Locates a level by its selection name: the entry at the selected index when
// it carries the name (names repeat: copies, imports, names cut to 23 bytes),
// else the first entry of that name; -1 when none.
template <typename NameAt>
int64_t locateByName(int64_t selected, int64_t count, const char* name, NameAt nameAt)
{
    if (selected >= 0 && selected < count && std::strcmp(nameAt(selected), name) == 0)
        return selected;
    for (int64_t n = 0; n < count; ++n)
        if (std::strcmp(nameAt(n), name) == 0)
            return n;
    return -1;
}

// Holds the tree for one load or save: the audio thread only tries once.
class TreeHold {
public:
    TreeHold(PresetTree* tree, bool wait) : mTree(tree)
    {
        if (mTree == nullptr)
            return;
        if (wait)
            mTree->Lock();
        mHeld = wait || mTree->TryLock();
    }
    ~TreeHold()
    {
        if (mHeld)
            mTree->Unlock();
    }
    TreeHold(const TreeHold&) = delete;
    TreeHold& operator=(const TreeHold&) = delete;
    bool held() const { return mHeld; }

private:
    PresetTree* mTree;
    bool mHeld = false;
};

// Nearest index into a level of count entries, held inside it; an empty level
// gives 0. Unlike the loader's index setters this never wraps around.
inline int64_t selectionIndex(int64_t count, float ratio)
{
    const float x = static_cast<float>(count) * ratio + 0.5f;
    int64_t index;
    if (std::isnan(x))
        index = 0;
    else if (x >= static_cast<float>(count))
        index = count - 1;
    else
        index = x > 0.0f ? static_cast<int64_t>(x) : 0;
    return index < 0 ? 0 : index;
}

}  // namespace PresetSelection
