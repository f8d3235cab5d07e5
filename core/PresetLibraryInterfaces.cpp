/*
 * Decides which preset tree is built: the installed factory's, or an empty one that accepts every
 * call. The factory is process-wide, so changing it affects only trees created afterwards.
 */
#include "core/PresetLibraryInterfaces.h"

#include <algorithm>
#include <vector>

namespace {

// The tree before the preset library exists: only the "All" bank, and every
// load keeps the programme's defaults.
class EmptyPresetTree : public IPresetTree {
public:
    void AddPresetTreeListener(PresetTreeListener* listener) override { listeners_.push_back(listener); }
    void RemovePresetTreeListener(PresetTreeListener* listener) override
    {
        // Removes every entry equal to the listener, so one call undoes repeated additions; an
        // unknown listener changes nothing.
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    }
    long GetNbSessions() override { return 1; }
    void CheckRootDir() override {}
    long GetNbrFichiers() override { return 1; }
    long GetNbrBanque(long) override { return 0; }
    long GetNbrInstrument(long, long) override { return 0; }
    void ClearAll() override {}
    // Reports success with the programme untouched, so the caller keeps the values it passed in.
    bool ReadPreset(long, long, long, ParamProgramme&) override { return true; }
    bool WritePreset(long, long, long, const ParamProgramme&) override { return true; }

private:
    std::vector<PresetTreeListener*> listeners_;
};

PresetTreeFactory gFactory = nullptr;

}  // namespace

void setPresetTreeFactory(PresetTreeFactory factory)
{
    gFactory = factory;
}

std::unique_ptr<IPresetTree> createPresetTree(PluginSpecific* pluginSpecific)
{
    // The factory's result is returned unchecked, including null.
    if (gFactory != nullptr)
        return gFactory(pluginSpecific);
    return std::make_unique<EmptyPresetTree>();
}
