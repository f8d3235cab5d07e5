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

    // Whether the name files on disk in folder P{i} (and B{m}, I{k} below it
    // when m, k are not negative) carry the names the tree shows at bank i,
    // sub-bank m, preset k of a real bank. A stale tree (an old cache, folders
    // renumbered by another session or by the repair) would put a save into
    // another preset's folder: writers check this first.
    bool MatchesDisk(int i, int m, int k);

    // Editing: every change of the library, on disk first and then in memory,
    // the lists kept sorted and numbered, "All" refreshed, the listeners told
    // (presets, then sub-banks, then banks) and the other sessions asked to
    // reload. Results: 0; -1 when a level is missing or a name is refused (a
    // byte outside 33..122, a "/", or empty for a rename); -21 when the disk
    // refused, memory then as before. The create operations give each level a
    // name no sibling carries (an empty name gives Default0, Default1 ...),
    // within 23 bytes, and write it back into the caller's buffer, which holds
    // 24 bytes. A creation whose folder number is taken on disk reloads the
    // tree from the folders and gives -21; a retry lands on a free number.
    int CreerRepertoireFichier(char* bankName, char* subBankName, char* presetName);
    int CreerRepertoireBanque(char* subBankName, char* presetName, int i);
    int CreerRepertoireInstrument(char* presetName, int i, int m);
    int EcritureNomFichier(const char* name, int i);
    int EcritureNomBanque(const char* name, int i, int m);
    int EcritureNomInstrument(const char* name, int i, int m, int k);
    // Bank i's "NomPreset": the name, " FACTORY" for a factory bank, one NUL.
    int SetBankFileName(const char* name, int i);
    // i naming no real bank ("All" included) does nothing and gives 0.
    int SuprimeRepertoireFichier(int i);
    int SuprimeRepertoireBanque(int i, int m);
    int SuprimeRepertoireInstrument(int i, int m, int k);
    // Removes folder save/P{i} whole or not at all; -21 when it stays or
    // bank i is missing.
    int DeleteBankFile(int i);
    // Takes bank i out of the list and frees it; -1 when missing.
    int RemoveBank(int i);
    int DeleteSubBank(int i, int m);
    int DeletePreset(int i, int m, int k);
    // Appends the bank as number N; with create, its folder and bare-name
    // "NomPreset" are written first, and when that fails the result is
    // returned and the caller keeps the bank. Neither sorts nor notifies.
    int AddBank(CBank* bank, bool create);

    // A preset's text files, opened: "Parametres" read as text, "Patch{j}"
    // read, either written. The caller closes and deletes; null on failure.
    CCPFileIO* OuvrirFichierMultiPatchLecture(long i, long m, long k);
    CCPFileIO* OuvrirFichierMultiPatchEcriture(long i, long m, long k);
    CCPFileIO* OuvrirFichierSinglePatchLecture(long i, long m, long k, long j);
    CCPFileIO* OuvrirFichierSinglePatchEcriture(long i, long m, long k, long j);

    // Folder repair: brings "save" into the shape the scan expects, level by
    // level: only the expected files, only numbered folders, numbers
    // contiguous from 0, and each level holding at least one entry with its
    // name file; always 0. A "save" that is a file is left alone, and so is
    // every link, FIFO or device. When it changed anything after the tree was
    // built, the tree is read again from the folders and the listeners told,
    // so no one goes on using the old folder numbers.
    int CheckRootDir();
    int CheckBankDir(int n);
    int CheckSubBankDir(int n, int m);
    int CheckPresetDir(int n, int m, int k);

private:
    CBank* bankAt(int i) const;
    CSubBank* subBankAt(int i, int m) const;
    void releaseBanks(std::vector<CBank*>& banks);
    void clearAllBank();
    void reload(bool removeMarker);
    // The name in a name file: its words up to the terminator, joined by
    // single blanks ("Pad Alpha" stays whole). In a bank's file a last word
    // "FACTORY" or "USER" after the name is the bank's type, given in type
    // when asked, not part of the name. False when the file does not open.
    bool readNameFile(const std::string& path, std::string& name, std::string* type = nullptr);
    int readRecord(const char* id, std::string* text, int* number);
    void writeRecord(const char* id, const std::string& text);
    void writeRecord(const char* id, int number);
    std::string markerName(int n) const;
    std::string bankPath(int i) const;
    // Editing helpers: a failed creation reloads when the number it wanted is
    // taken on disk; a failed renumbering reloads the tree from the folders.
    int creationRefused(const std::string& parent, const std::string& entry);
    int reloadAfterChange();
    // The end of a change at one level: sort and renumber it, refresh "All",
    // notify, post the notice; a failed renumbering reloads instead.
    int presetListChanged(CSubBank* subBank, int i, int m);
    int subBankListChanged(CBank* bank, int i);
    int bankListChanged();
    CCPFileIO* openPresetFile(long i, long m, long k, const std::string& file, const char* mode);
    // Repair helpers: one listing through the name buffers; the numbered
    // folders of a level kept, the others removed, the kept ones renumbered,
    // giving the name each position's folder has afterwards.
    std::vector<std::string> listNames(const std::string& folder, bool folders);
    std::vector<std::string> keepNumberedFolders(const std::string& folder, const char* prefix);
    // A bank or sub-bank folder: only its name file (the default one when it
    // has none) and its numbered folders; gives their names.
    std::vector<std::string> repairLevel(const std::string& folder, const char* nameFile, const char* level,
                                         const char* childPrefix);
    // Counts what the repair changed on disk.
    bool repaired(bool changed);

    std::recursive_mutex mLock;
    std::vector<CBank*> mBanks;
    std::vector<PresetTreeListener*> mListeners;
    std::unique_ptr<CBank> mAll;
    int mSessionNumber = 1;
    char mCacheVersion[5] = {'0', '0', '0', '0', '\0'};
    std::unique_ptr<CChunk> mChunk;
    bool mRebuild = false;
    bool mUpdating = false;
    bool mBuilt = false;
    int mRepairChanges = 0;
    PluginSpecific* mPluginSpecific;
    // Listings of the marker folder land here, so they allocate nothing.
    std::vector<std::array<char, 256>> mNameBuffers;
    std::vector<char*> mNames;
};
