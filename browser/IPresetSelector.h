#pragma once

struct CPresetCacheEntry;

// How a browser view hands the user's pick to the browser root, which records
// the history and loads the preset into the plug-in.
class IPresetSelector {
public:
    virtual void selectPreset(const CPresetCacheEntry* entry) = 0;
    // The map's data were rebuilt: the browser closes, and may be deleted
    // before this returns.
    virtual void forceReloading() {}

protected:
    ~IPresetSelector() = default;
};
