#pragma once

#include "presets/PresetTreeListener.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBank;
class CCPFileIO;
class CChunk;
class CPreset;
class CSubBank;
class PluginSpecific;

// The process-wide picture of the preset folders: banks ("Fichier"), their
// sub-banks ("Banque") and presets ("Instrument"), and after the N real banks
// the synthetic bank "All" at index N, which lists the presets of every real
// sub-bank by sub-bank name. Built from the cache "ambt.dat" or by a scan of
// the folders that rewrites the cache.
//
// Every public operation holds the tree's recursive lock, waiting for it; a
// name or record handed out stays valid while the caller holds the lock (see
// TryLock) or until the next change. Listeners are called with the lock held.
class PresetTree {
public:
    // Results besides 0 of the cache reader.
    enum { kBadCount = -5 };

    explicit PresetTree(PluginSpecific* specific);
    ~PresetTree();
    PresetTree(const PresetTree&) = delete;
    PresetTree& operator=(const PresetTree&) = delete;

    // The audio thread's single try around its whole selection and load: true
    // when the tree is now held by the caller, who then calls Unlock. Never waits.
    bool TryLock();
    void Unlock();
    // Waits for the tree; for callers that use several lookups as one.
    void Lock();

    // Lookups. i = N names the "All" bank; missing items answer "Error", 0,
    // -1, null or false.
    int GetNbBank();
    int GetNbrFichiers();
    CBank* GetBankAt(int i);
    const char* lectureNomFichier(int i);
    int GetNbrBanque(int i);
    const char* lectureNomBanque(int i, int m);
    int GetNbrInstrument(int i, int m);
    const char* lectureNomInstrument(int i, int m, int k);
    int GetNbPresets(int i, int m);
    const char* GetPresetName(int i, int m, int k);
    bool IsBankWritable(int i);
    int SearchBankName(const char* name);

    // Listeners: no duplicate check; removal takes the first equal entry.
    void AddPresetTreeListener(PresetTreeListener* listener);
    void RemovePresetTreeListener(PresetTreeListener* listener);
    void NotifyBankList();
    void NotifySubBankList();
    void NotifyPresetList();

    // Empties the listener and bank lists and the "All" bank.
    void ClearAll();

    // The "All" bank: FillSubBankAll adds bank i's sub-banks by name (-1 when
    // bank i is missing), FillPresetBankAll lists one sub-bank's presets with
    // their home coordinates, RefreshBankAll rebuilds it from every bank.
    int FillSubBankAll(int i);
    int FillPresetBankAll(int i, int m, CSubBank* subBank, CSubBank* allSubBank);
    void RefreshBankAll();

    // Banks in their order (factory banks first, then by name), folders
    // renumbered, "All" refreshed.
    int Sort();
    int SortFiles();
    // save/P{old} to save/{new}, and save/{j} to save/P{j}.
    static int RenameFileTemp(PluginSpecific* specific, int oldNumber, int newNumber);
    static int RenameFile(PluginSpecific* specific, int j);

    // The cache. The writer scans the folders, writes what it finds and with
    // build adds the records to the tree; the reader builds the tree from it.
    int BuildTreeFile(bool build);
    int BuildTreeFile(CCPFileIO* file, bool build);
    int BuildBankCacheFile(int bank, bool build);
    int BuildSubBankCacheFile(CBank* bankRecord, int bank, int subBank);
    int BuildPresetCacheFile(int bank, CSubBank* subBankRecord, int subBank, int preset);
    int BuildTreeCache(CCPFileIO* file);
    int BuildBankCache(int bank);
    int BuildSubBankCache(CBank* bankRecord);
    int BuildPresetCache(CSubBank* subBankRecord);
    // The start-up choice: read the cache when it opens and no rebuild is
    // forced, else scan and write it.
    int BuildTreeCache();

    // Session markers shared by the processes that use the data folder.
    int GetNbSessions();
    int GetSessionNumber();
    void CheckSessionFileLaunch();
    void CheckSessionFileQuit();
    void FileSessionModified();
    bool IsMSFExisting(int n);
    void CreateMSF(int n);
    void RemoveMSF(int n);
    // Reloads the tree when another session marked it modified; 0.
    int UpdateSessionTree();
    // Reloads the tree from the folders now, whatever the markers say: for
    // callers that found the folders differ from the tree.
    void ReloadTree();

    const char* GetCacheVersion() const { return mCacheVersion; }

private:
    CBank* bankAt(int i) const;
    CSubBank* subBankAt(int i, int m) const;
    void releaseBanks(std::vector<CBank*>& banks);
    void clearAllBank();
    void reload(bool removeMarker);
    // The first word of a name file, and the second when asked; false when
    // the file does not open.
    bool readNameFile(const std::string& path, std::string& firstWord, std::string* secondWord = nullptr);
    int readRecord(const char* id, std::string* text, int* number);
    void writeRecord(const char* id, const std::string& text);
    void writeRecord(const char* id, int number);
    std::string markerName(int n) const;
    std::string bankPath(int i) const;

    std::recursive_mutex mLock;
    std::vector<CBank*> mBanks;
    std::vector<PresetTreeListener*> mListeners;
    std::unique_ptr<CBank> mAll;
    int mSessionNumber = 1;
    char mCacheVersion[5] = {'0', '0', '0', '0', '\0'};
    std::unique_ptr<CChunk> mChunk;
    bool mRebuild = false;
    bool mUpdating = false;
    PluginSpecific* mPluginSpecific;
    // Listings of the marker folder land here, so they allocate nothing.
    std::vector<std::array<char, 256>> mNameBuffers;
    std::vector<char*> mNames;
};
