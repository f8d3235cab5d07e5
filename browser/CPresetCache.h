#pragma once
#include "browser/MapBackground.h"
#include "browser/PresetCacheEntry.h"
#include "browser/ScalerEngines.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

class ISoundMapSupport;
class PluginSpecific;

// The browser's table of presets: id, category, map position, name and
// author of each, as the file "presetCache.dat" keeps them. The map builder
// rebuilds it from the library and computes the feature vectors the scaler
// engines place on the map; the map view loads it when it opens.
class CPresetCache {
public:
    // Weights of the feature vector's parts: category, attributes (unused),
    // parameters, matrix cells. Shared by every instance; edited only by the
    // settings dialog, never stored.
    static float sWeights[4];

    // Loads every preset in turn under the busy counter and appends one
    // feature vector per preset; the entries follow the preset walk. However
    // the walk ends, the preset selected before is selected again and the
    // live programme is what it was, byte for byte. A cancel, asked before each
    // preset, ends the walk: false. Out of memory throws, the counter lowered.
    bool buildCache(ISoundMapSupport* support, FeatureVectors& features, const CancelCheck& cancelled = {});
    // Puts point k into the k-th preset's entry, as far as the walk, the
    // entries and the points reach, then saves the file: true when saved.
    bool updateCache(ISoundMapSupport* support, const std::vector<MapPoint>& points);
    // The file replaces the old one only when written whole: true when it did.
    bool saveCache(const char* relativePath, PluginSpecific* pluginSpecific) const;
    // Replaces the entries by the file's well-formed lines; a file that cannot
    // be opened leaves them as they were.
    void loadCache(const char* relativePath, PluginSpecific* pluginSpecific);

    // The first entry with that id, or null.
    const CPresetCacheEntry* lookupEntry(int id) const;
    static CPresetCacheEntry makeEntry(ISoundMapSupport* support, int id, int category);

    juce::Image createBackground(const CancelCheck& cancelled = {}) const;
    // The picture of the entries as the file the support names: true when written.
    bool computeBackImage(ISoundMapSupport* support, const CancelCheck& cancelled = {}) const;

    // Twelve values: weight at the category's index, 0 elsewhere.
    static void buildInstContrib(int category, float weight, std::vector<float>& vector);
    // "\"InstDim00\", \"InstDim01\", ... \"InstDim11\"".
    static std::string buildInstHeader();
    // 100 entries at random places with random categories.
    void testRandomFill();

    const std::vector<CPresetCacheEntry>& entries() const { return mEntries; }
    std::vector<CPresetCacheEntry>& entries() { return mEntries; }

    // One file line, and its reading: false for a line that is not one.
    static std::string formatLine(const CPresetCacheEntry& entry);
    static bool parseLine(const std::string& line, CPresetCacheEntry& entry);

private:
    std::vector<CPresetCacheEntry> mEntries;
};
