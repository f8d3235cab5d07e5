/*
 * Keeps a list of presets in step with their numbered folders on disk. Adding with create and
 * removing do the folder work first and touch the list only when it succeeded; sorting orders the
 * list first and then renumbers the folders. The bank path and sub-bank number come with each
 * call, and mIndex is not consulted for them.
 */
#include "presets/CSubBank.h"

#include "presets/CCPFileIO.h"
#include "presets/CPreset.h"
#include "presets/LibraryFolders.h"
#include "presets/SortOrders.h"

#include <algorithm>
#include <cstring>

CSubBank::CSubBank(PluginSpecific* specific, bool ownsPresets) : mPluginSpecific(specific), mOwnsPresets(ownsPresets)
{
}

CSubBank::~CSubBank()
{
    ClearPresets();
}

int CSubBank::SetName(const char* name)
{
    if (name != nullptr)
        mName = LibraryName(name);
    return 0;
}

CPreset* CSubBank::GetPresetAt(int k) const
{
    return k >= 0 && k < GetNbPresets() ? mPresets[static_cast<size_t>(k)] : nullptr;
}

int CSubBank::SearchPresetName(const char* name) const
{
    // A null name skips the loop and gives -1; among equal names the lowest position wins.
    for (int k = 0; name != nullptr && k < GetNbPresets(); ++k)
        if (std::strcmp(mPresets[static_cast<size_t>(k)]->GetName(), name) == 0)
            return k;
    return -1;
}

int CSubBank::AddPreset(CPreset* preset, const std::string& bankPath, int m, bool create)
{
    if (preset == nullptr)
        return 0;
    // The count before the append is both folder number and list position: with three presets
    // listed, the new one gets 3.
    const int k = GetNbPresets();
    if (create) {
        const int result = CreatePresetFile(preset->GetName(), bankPath, m, k);
        if (result != 0)
            return result;
    }
    preset->SetIndex(k);
    mPresets.push_back(preset);
    return 0;
}

void CSubBank::AddPresetAll(CPreset* preset, const std::string&, int)
{
    // SetIndex is left out because the index belongs to the preset's own sub-bank, where SortFiles
    // uses it as the folder number.
    if (preset != nullptr)
        mPresets.push_back(preset);
}

int CSubBank::ClearPresets()
{
    // Only memory is released here; the folders stay on disk.
    if (mOwnsPresets)
        for (CPreset* preset : mPresets)
            delete preset;
    mPresets.clear();
    return 0;
}

std::string CSubBank::folderOf(const std::string& bankPath, int m) const
{
    return JoinPath(mPluginSpecific, bankPath, NumberedName(CCPFileIO::BANQUE_STRING, m));
}

int CSubBank::CreatePresetFile(const char* name, const std::string& bankPath, int m, int k)
{
    return CreateNamedFolder(mPluginSpecific, folderOf(bankPath, m), NumberedName(CCPFileIO::INSTRUMENT_STRING, k),
                             CCPFileIO::INSTRUMENT_NAME, LibraryName(name != nullptr ? name : ""),
                             CCPFileIO::PARAMETERS_NAME);
}

int CSubBank::DeletePresetFile(const std::string& bankPath, int m, int k)
{
    return RemoveFolderWhole(mPluginSpecific, folderOf(bankPath, m), NumberedName(CCPFileIO::INSTRUMENT_STRING, k));
}

int CSubBank::RemovePresetAt(const std::string& bankPath, int m, int k)
{
    if (k < 0 || k >= GetNbPresets())
        return 0;
    // Here k serves as folder number and list position, so the two must agree on entry. Later
    // presets keep their index: removing 1 from 0, 1, 2 leaves 0, 2 until SortFiles runs.
    const int result = DeletePresetFile(bankPath, m, k);
    if (result != 0)
        return result;
    CPreset* preset = mPresets[static_cast<size_t>(k)];
    mPresets.erase(mPresets.begin() + k);
    if (mOwnsPresets)
        delete preset;
    return 0;
}

int CSubBank::Sort(const std::string& bankPath, int m)
{
    std::stable_sort(mPresets.begin(), mPresets.end(), ComparePresets());
    return SortFiles(bankPath, m);
}

int CSubBank::SortFiles(const std::string& bankPath, int m)
{
    std::vector<int> numbers;
    // Each index still holds the folder number from before the sort: C, A, B numbered 0, 1, 2 sort
    // to A, B, C and give 1, 2, 0.
    for (const CPreset* preset : mPresets)
        numbers.push_back(preset->GetIndex());
    const int result = RenumberFolders(mPluginSpecific, folderOf(bankPath, m), CCPFileIO::INSTRUMENT_STRING, numbers);
    // The indexes are taken back from numbers even when result reports a failure.
    for (size_t k = 0; k < mPresets.size(); ++k)
        mPresets[k]->SetIndex(numbers[k]);
    return result;
}

int CSubBank::RenameFileTemp(PluginSpecific* specific, const std::string& bankPath, int m, int oldNumber, int newNumber)
{
    // The bare number cannot clash with a prefixed folder still waiting its turn, so I0 and I1 can
    // swap through 1 and 0 before RenameFile restores the prefix.
    return RenameInFolder(specific, JoinPath(specific, bankPath, NumberedName(CCPFileIO::BANQUE_STRING, m)),
                          NumberedName(CCPFileIO::INSTRUMENT_STRING, oldNumber), std::to_string(newNumber));
}

int CSubBank::RenameFile(PluginSpecific* specific, const std::string& bankPath, int m, int j)
{
    return RenameInFolder(specific, JoinPath(specific, bankPath, NumberedName(CCPFileIO::BANQUE_STRING, m)),
                          std::to_string(j), NumberedName(CCPFileIO::INSTRUMENT_STRING, j));
}
