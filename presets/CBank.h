#pragma once

#include <functional>
#include <string>
#include <vector>

class CCPFileIO;

class CSubBank;
class PluginSpecific;

// A bank: the folder P{i} under "save" and its sub-banks B{m}, kept in step.
// A factory bank is not writable. bankPath is "save/P{i}".
class CBank {
public:
    explicit CBank(PluginSpecific* specific);
    ~CBank();
    CBank(const CBank&) = delete;
    CBank& operator=(const CBank&) = delete;

    // Keeps at most 23 bytes; null leaves the name alone.
    int SetName(const char* name);
    const char* GetName() const { return mName.c_str(); }
    int GetIndex() const { return mIndex; }
    void SetIndex(int index) { mIndex = index; }
    bool IsWritable() const { return mWritable; }
    void SetWritable(bool writable) { mWritable = writable; }
    // Four characters, "0000" for a new bank.
    const char* GetVersion() const { return mVersion; }
    void SetVersion(const char* version);

    int GetNbSubBank() const { return static_cast<int>(mSubBanks.size()); }
    CSubBank* GetSubBankAt(int m) const;
    int SearchSubBankName(const char* name) const;

    // Appends the sub-bank as the last, numbered by its position; with create,
    // its folder is written first, and when that fails the result is returned
    // and the caller keeps the sub-bank. A null sub-bank is ignored.
    int AddSubBank(CSubBank* subBank, const std::string& bankPath, bool create);
    // Empties the list without freeing the sub-banks; 0.
    int RemoveAllSubBank();

    // Folder B{m} holding "NomBanque" with the name. -21 when an entry of that
    // name exists.
    int CreateSubBankFile(const char* name, const std::string& bankPath, int m);
    // Removes folder B{m} and its presets whole or not at all; -1 when m is
    // outside the list.
    int DeleteSubBankFile(const std::string& bankPath, int m);
    // Deletes sub-bank m's folder, then frees the record; when the folder
    // stays, the record stays listed and the failure is returned.
    int RemoveSubBankAt(const std::string& bankPath, int m);

    int Sort(const std::string& bankPath);
    int SortFiles(const std::string& bankPath);
    static int RenameFileTemp(PluginSpecific* specific, const std::string& bankPath, int oldNumber, int newNumber);
    static int RenameFile(PluginSpecific* specific, const std::string& bankPath, int j);

    // The folders on disk: a level counts from 0 up to the first number whose
    // name file does not open, at most 999.
    static int IsBankExisting(PluginSpecific* specific, int n);
    static int GetNbBank(PluginSpecific* specific);
    static int IsSubBankExisting(PluginSpecific* specific, const std::string& bankPath, int m);
    static int GetNbSubBankFile(PluginSpecific* specific, const std::string& bankPath);
    static int IsPresetExisting(PluginSpecific* specific, const std::string& bankPath, int m, int k);
    static int GetNbPrstFile(PluginSpecific* specific, const std::string& bankPath, int m);

    // Bank files. Export modes: the whole bank, one sub-bank, one preset.
    enum { kExportBank = 0, kExportSubBank = 1, kExportPreset = 2 };
    // Writes bank i (sub-bank m, preset k by mode) of root to the open file;
    // 0, or a negative code with the file abandoned.
    int ExportBank(CCPFileIO* file, int mode, const std::string& root, int bank, int subBank, int preset);
    // Reads a bank file into a new bank folder P{number} (a negative number:
    // the first free one); it is built in a hidden folder and appears whole
    // or not at all, and an existing entry of that name gives -1. 0; -1 for a
    // wrong "BANK" record or a write failure, -2 for a short file, -5 for
    // refused content. On success the name, number, sub-banks and presets
    // (their names) are this bank's.
    int ImportBank(const std::string& root, CCPFileIO* file, int number = -1);
    // Shows "Import failed"; replaceable so tests run headless.
    using AlertSeam = std::function<void(const char* title, const char* message)>;
    static void SetImportAlert(AlertSeam alert);

private:
    int ExportRecords(CCPFileIO* file, int mode, const std::string& root, int bank, int subBank, int preset);

    std::vector<CSubBank*> mSubBanks;
    char mVersion[5] = {'0', '0', '0', '0', '\0'};
    int mIndex = -1;
    bool mWritable = true;
    PluginSpecific* mPluginSpecific;
    std::string mName = "Bank?";
};
