/*
 * Keeps a bank's list of sub-banks in step with its numbered folders on disk. The bank owns the
 * listed objects and deletes them with itself. Adding and removing touch the folder first and the
 * list only if that worked, while sorting reorders the list and then renumbers the folders to
 * match. The static functions need no bank object: they count, find and rename folders through the
 * shared library helpers.
 */
#include "presets/CBank.h"

#include "common/PluginSpecific.h"
#include "presets/CCPFileIO.h"
#include "presets/CPreset.h"
#include "presets/CSubBank.h"
#include "presets/LibraryFolders.h"
#include "presets/SortOrders.h"

#include <algorithm>
#include <cstring>

CBank::CBank(PluginSpecific* specific) : mPluginSpecific(specific)
{
}

CBank::~CBank()
{
    for (CSubBank* subBank : mSubBanks)
        delete subBank;
}

int CBank::SetName(const char* name)
{
    if (name != nullptr)
        mName = LibraryName(name);
    return 0;
}

void CBank::SetVersion(const char* version)
{
    if (version == nullptr)
        return;
    // Takes at most four bytes and zeroes the rest, so a shorter version leaves nothing of the
    // previous one: "1.2" copies three bytes, "10.25" keeps "10.2".
    const size_t length = strnlen(version, 4);
    std::memcpy(mVersion, version, length);
    std::memset(mVersion + length, 0, sizeof mVersion - length);
}

CSubBank* CBank::GetSubBankAt(int m) const
{
    return m >= 0 && m < GetNbSubBank() ? mSubBanks[static_cast<size_t>(m)] : nullptr;
}

// Returns the first exact, case-sensitive match, or -1 for no match or a null name.
int CBank::SearchSubBankName(const char* name) const
{
    for (int m = 0; name != nullptr && m < GetNbSubBank(); ++m)
        if (std::strcmp(mSubBanks[static_cast<size_t>(m)]->GetName(), name) == 0)
            return m;
    return -1;
}

// On success the bank takes ownership. If creating the folder fails, the object is neither listed
// nor deleted and stays with the caller. Pass create as false when the folder already exists.
int CBank::AddSubBank(CSubBank* subBank, const std::string& bankPath, bool create)
{
    if (subBank == nullptr)
        return 0;
    const int m = GetNbSubBank();
    if (create) {
        const int result = CreateSubBankFile(subBank->GetName(), bankPath, m);
        if (result != 0)
            return result;
    }
    subBank->SetIndex(m);
    mSubBanks.push_back(subBank);
    return 0;
}

int CBank::RemoveAllSubBank()
{
    mSubBanks.clear();
    return 0;
}

int CBank::CreateSubBankFile(const char* name, const std::string& bankPath, int m)
{
    return CreateNamedFolder(mPluginSpecific, bankPath, NumberedName(CCPFileIO::BANQUE_STRING, m),
                             CCPFileIO::BANQUE_NAME, LibraryName(name != nullptr ? name : ""), nullptr);
}

// An index outside the list gives -1 here, while RemoveSubBankAt treats it as nothing to do and
// returns 0.
int CBank::DeleteSubBankFile(const std::string& bankPath, int m)
{
    if (m < 0 || m >= GetNbSubBank())
        return -1;
    return RemoveFolderWhole(mPluginSpecific, bankPath, NumberedName(CCPFileIO::BANQUE_STRING, m));
}

int CBank::RemoveSubBankAt(const std::string& bankPath, int m)
{
    if (m < 0 || m >= GetNbSubBank())
        return 0;
    // The folder goes first, so if that fails the object stays listed. The sub-banks after it keep
    // their index values here; SortFiles is what sets them anew.
    const int result = DeleteSubBankFile(bankPath, m);
    if (result != 0)
        return result;
    CSubBank* subBank = mSubBanks[static_cast<size_t>(m)];
    mSubBanks.erase(mSubBanks.begin() + m);
    delete subBank;
    return 0;
}

int CBank::Sort(const std::string& bankPath)
{
    // Stable, so sub-banks that compare equal keep their order and are not renumbered among
    // themselves without need.
    std::stable_sort(mSubBanks.begin(), mSubBanks.end(), CompareSubBanks());
    return SortFiles(bankPath);
}

int CBank::SortFiles(const std::string& bankPath)
{
    // Holds the current folder number of each sub-bank in the new list order: {2, 0, 1} means
    // folder 2 now comes first.
    std::vector<int> numbers;
    for (const CSubBank* subBank : mSubBanks)
        numbers.push_back(subBank->GetIndex());
    const int result = RenumberFolders(mPluginSpecific, bankPath, CCPFileIO::BANQUE_STRING, numbers);
    // Runs even when renumbering reported an error, and that error is still returned.
    for (size_t m = 0; m < mSubBanks.size(); ++m)
        mSubBanks[m]->SetIndex(numbers[m]);
    return result;
}

// First of two steps: the folder gets its new number as a bare name, which RenameFile then turns
// into the full one. To swap 0 and 1, both move to bare names first, so neither lands on a folder
// still in use.
int CBank::RenameFileTemp(PluginSpecific* specific, const std::string& bankPath, int oldNumber, int newNumber)
{
    return RenameInFolder(specific, bankPath, NumberedName(CCPFileIO::BANQUE_STRING, oldNumber),
                          std::to_string(newNumber));
}

int CBank::RenameFile(PluginSpecific* specific, const std::string& bankPath, int j)
{
    return RenameInFolder(specific, bankPath, std::to_string(j), NumberedName(CCPFileIO::BANQUE_STRING, j));
}

int CBank::IsBankExisting(PluginSpecific* specific, int n)
{
    return NumberedEntryExists(specific, specific->saveFolder, CCPFileIO::FICHIER_STRING, n, CCPFileIO::PRESET_NAME);
}

int CBank::GetNbBank(PluginSpecific* specific)
{
    return CountNumberedEntries(specific, specific->saveFolder, CCPFileIO::FICHIER_STRING, CCPFileIO::PRESET_NAME);
}

int CBank::IsSubBankExisting(PluginSpecific* specific, const std::string& bankPath, int m)
{
    return NumberedEntryExists(specific, bankPath, CCPFileIO::BANQUE_STRING, m, CCPFileIO::BANQUE_NAME);
}

int CBank::GetNbSubBankFile(PluginSpecific* specific, const std::string& bankPath)
{
    return CountNumberedEntries(specific, bankPath, CCPFileIO::BANQUE_STRING, CCPFileIO::BANQUE_NAME);
}

int CBank::IsPresetExisting(PluginSpecific* specific, const std::string& bankPath, int m, int k)
{
    return NumberedEntryExists(specific, JoinPath(specific, bankPath, NumberedName(CCPFileIO::BANQUE_STRING, m)),
                               CCPFileIO::INSTRUMENT_STRING, k, CCPFileIO::INSTRUMENT_NAME);
}

int CBank::GetNbPrstFile(PluginSpecific* specific, const std::string& bankPath, int m)
{
    return CountNumberedEntries(specific, JoinPath(specific, bankPath, NumberedName(CCPFileIO::BANQUE_STRING, m)),
                                CCPFileIO::INSTRUMENT_STRING, CCPFileIO::INSTRUMENT_NAME);
}
