#pragma once

#include <string>
#include <vector>

class CPreset;
class PluginSpecific;

// A sub-bank: the folder B{m} of a bank and its presets I{k}, kept in step.
// bankPath is the bank folder relative to the data folder ("save/P{i}").
class CSubBank {
public:
    // A sub-bank of the synthetic "All" bank only lists presets that real
    // sub-banks own: made with ownsPresets false, it never frees them.
    explicit CSubBank(PluginSpecific* specific, bool ownsPresets = true);
    ~CSubBank();
    CSubBank(const CSubBank&) = delete;
    CSubBank& operator=(const CSubBank&) = delete;

    // Keeps at most 23 bytes; null leaves the name alone.
    int SetName(const char* name);
    const char* GetName() const { return mName.c_str(); }
    int GetIndex() const { return mIndex; }
    void SetIndex(int index) { mIndex = index; }

    int GetNbPresets() const { return static_cast<int>(mPresets.size()); }
    CPreset* GetPresetAt(int k) const;
    int SearchPresetName(const char* name) const;

    // Appends the preset as the last, numbered by its position; with create,
    // its folder is written first, and when that fails the result is returned
    // and the caller keeps the preset. A null preset is ignored.
    int AddPreset(CPreset* preset, const std::string& bankPath, int m, bool create);
    // Lists a preset of another sub-bank, index untouched (the "All" bank).
    void AddPresetAll(CPreset* preset, const std::string& bankPath, int m);
    int ClearPresets();

    // Folder I{k} of sub-bank folder B{m}: "NomInstrument" holding the name and
    // an empty "Parametres". -21 when an entry of that name exists.
    int CreatePresetFile(const char* name, const std::string& bankPath, int m, int k);
    // Removes folder I{k} whole or not at all.
    int DeletePresetFile(const std::string& bankPath, int m, int k);
    // Deletes preset k's folder, then frees the record; when the folder stays,
    // the record stays listed and the failure is returned.
    int RemovePresetAt(const std::string& bankPath, int m, int k);

    // Sorts by name (stable) and renumbers the folders after the new order.
    int Sort(const std::string& bankPath, int m);
    int SortFiles(const std::string& bankPath, int m);
    // B{m}/I{oldNumber} to B{m}/{newNumber}, and B{m}/{j} to B{m}/I{j}.
    static int RenameFileTemp(PluginSpecific* specific, const std::string& bankPath, int m, int oldNumber,
                              int newNumber);
    static int RenameFile(PluginSpecific* specific, const std::string& bankPath, int m, int j);

private:
    std::string folderOf(const std::string& bankPath, int m) const;

    std::vector<CPreset*> mPresets;
    int mIndex = -1;
    PluginSpecific* mPluginSpecific;
    std::string mName = "SubBank?";
    bool mOwnsPresets;
};
