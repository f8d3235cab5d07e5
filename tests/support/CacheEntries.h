#pragma once
// A preset cache entry placed on the map, for the browser's view tests.

#include "browser/PresetCacheEntry.h"

#include <cstring>

namespace orvana::test {

inline CPresetCacheEntry placedEntry(int id, int category, float x, float y, const char* name = "")
{
    CPresetCacheEntry e;
    e.id = id;
    e.category = category;
    e.x = x;
    e.y = y;
    std::strncpy(e.name, name, sizeof e.name - 1);
    return e;
}

}  // namespace orvana::test
