#pragma once
#include "presets/PresetTreeListener.h"

#include <memory>

class PluginSpecific;
struct ParamProgramme;

// What an instance asks of the preset tree while it starts and stops. The
// preset library's tree implements it; until then the tree is empty: only the
// synthetic "All" bank, no sub-bank, no preset.
class IPresetTree {
public:
    virtual ~IPresetTree() = default;

    virtual void AddPresetTreeListener(PresetTreeListener* listener) = 0;
    virtual void RemovePresetTreeListener(PresetTreeListener* listener) = 0;

    // Running sessions that share the data folder; the folders are repaired
    // when this process is the only one.
    virtual long GetNbSessions() = 0;
    virtual void CheckRootDir() = 0;

    // Banks including "All", sub-banks of a bank, presets of a sub-bank.
    virtual long GetNbrFichiers() = 0;
    virtual long GetNbrBanque(long bank) = 0;
    virtual long GetNbrInstrument(long bank, long subBank) = 0;

    // Empties the lists before the last instance deletes the tree.
    virtual void ClearAll() = 0;

    // Start-up load and save of one preset into and from a programme that was
    // reset to the defaults: false when the preset's file cannot be opened.
    // Until the library's text preset files exist, loading keeps the defaults.
    virtual bool ReadPreset(long bank, long subBank, long preset, ParamProgramme& programme) = 0;
    virtual bool WritePreset(long bank, long subBank, long preset, const ParamProgramme& programme) = 0;
};

// Builds the process-wide tree for the first instance. This is the one place
// the preset library changes to put its own tree behind the instances.
std::unique_ptr<IPresetTree> createPresetTree(PluginSpecific* pluginSpecific);

// Replaces what createPresetTree makes (null restores the default); used by
// tests to start instances on a tree of their own.
using PresetTreeFactory = std::unique_ptr<IPresetTree> (*)(PluginSpecific* pluginSpecific);
void setPresetTreeFactory(PresetTreeFactory factory);
