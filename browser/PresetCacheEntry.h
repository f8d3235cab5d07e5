#pragma once
#include <cstdint>

// One preset as the browser knows it: what the cache file stores per line.
struct CPresetCacheEntry {
    std::int32_t id = 0;        // preset id
    std::int32_t category = 0;  // 0..11
    float x = 0.0f;             // map position, 0..1023 after a rebuild
    float y = 0.0f;
    std::uint8_t flagA = 0;  // kept through the file; nothing reads them
    std::uint8_t flagB = 0;
    char name[24] = {};    // zero-terminated, at most 23 characters
    char author[24] = {};  // the preset's top-level bank
};

// A position on the map plane, as the scaler engines produce it.
struct MapPoint {
    float x = 0.0f;
    float y = 0.0f;
};
