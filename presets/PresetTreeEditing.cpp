// Changes of the library: creating, renaming and deleting banks, sub-banks and
// presets on disk and in the tree, and opening a preset's text files. The disk
// goes first; memory follows only what the disk took.

#include "common/PluginSpecific.h"
#include "presets/CBank.h"
#include "presets/CCPFileIO.h"
#include "presets/CPreset.h"
#include "presets/CSubBank.h"
#include "presets/LibraryFolders.h"
#include "presets/PresetTree.h"

#include <climits>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

// Means that the request itself was wrong and the disk was not touched; a refusal by the disk is
// reported as kFailed instead.
constexpr int kRefused = -1;
// The leading blank keeps the word apart from the name, so that readNameFile can split "Pad
// FACTORY" into name and type again.
constexpr const char* kFactoryWord = " FACTORY";

std::unique_ptr<CCPFileIO> newFileIO(PluginSpecific* specific)
{
    return std::unique_ptr<CCPFileIO>(CCPFileIO::GetFileIO(specific));
}

// Names are read back as runs of the bytes 33..122, and "/" splits the
// programme's path name: anything else could not come back as the same name.
bool acceptableName(const char* name)
{
    if (name == nullptr)
        return false;
    // The blank is byte 32, so "Pad Alpha" is refused and "Pad_Alpha" passes. An empty name passes
    // too, since a creation replaces it with a default one.
    for (const char* c = name; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 33 || byte > 122 || byte == '/')
            return false;
    }
    return true;
}

bool acceptableNewName(const char* name)
{
    // The order matters: acceptableName refuses null before name[0] is read.
    return acceptableName(name) && name[0] != '\0';
}

// The caller's buffer holds 24 bytes; a library name needs at most that.
void giveBack(char* buffer, const std::string& name)
{
    // The copy includes the terminator: a name of 23 bytes, the most a creation gives, fills the
    // buffer exactly.
    std::memcpy(buffer, name.c_str(), name.size() + 1);
}

// A renamed level's name file: the text and one NUL byte, replaced whole or not at all.
int writeNameFile(PluginSpecific* specific, const std::string& path, const std::string& text)
{
    auto io = newFileIO(specific);
    int result = io->Open(path.c_str(), "wb");
    if (result != 0)
        return result;
    // The size plus one writes the terminator as well, so "Pad" takes four bytes. After a failed
    // write the new content is abandoned and the old name file stays.
    if (io->Write(text.c_str(), static_cast<int>(text.size()) + 1, 1) != 0) {
        io->Abandon();
        return CCPFileIO::kFailed;
    }
    // A failing Close counts as a failed rename, so the caller leaves the name in memory
    // unchanged.
    return io->Close() == 0 ? 0 : CCPFileIO::kFailed;
}

}  // namespace

int PresetTree::creationRefused(const std::string& parent, const std::string& entry)
{
    // Another session (or a stray entry) holds the number: the folders say what the library is now.
    auto io = newFileIO(mPluginSpecific);
    // Only a number really taken on disk calls for a reload; after any other failure the tree
    // still matches the folders. The result is a failure either way, and the caller has to retry.
    if (HasEntry(*io, parent, entry))
        ReloadTree();
    return CCPFileIO::kFailed;
}

int PresetTree::reloadAfterChange()
{
    // A renumbering that failed may have moved some folders and not others, so only the folders
    // can tell the numbers now. The result is a failure although the change itself may be on disk.
    // Records and names obtained earlier must not be used after this call.
    ReloadTree();
    FileSessionModified();
    return CCPFileIO::kFailed;
}

int PresetTree::presetListChanged(CSubBank* subBank, int i, int m)
{
    if (subBank->Sort(bankPath(i), m) != 0)
        return reloadAfterChange();
    // "All" carries the presets' coordinates, which the sort may have changed, so it is rebuilt
    // before listeners are called and look at it.
    RefreshBankAll();
    NotifyPresetList();
    FileSessionModified();
    return 0;
}

int PresetTree::subBankListChanged(CBank* bank, int i)
{
    if (bank->Sort(bankPath(i)) != 0)
        return reloadAfterChange();
    RefreshBankAll();
    NotifySubBankList();
    FileSessionModified();
    return 0;
}

int PresetTree::bankListChanged()
{
    // Unlike the two levels below, there is no separate refresh of "All" here, because Sort
    // includes it.
    if (Sort() != 0)
        return reloadAfterChange();
    NotifyBankList();
    FileSessionModified();
    return 0;
}

// --- creating --------------------------------------------------------------------

int PresetTree::AddBank(CBank* bank, bool create)
{
    const Hold hold(mLock);
    if (bank == nullptr)
        return 0;
    // The new bank's number is the current count: after P0, P1 and P2 it is P3. This relies on the
    // folders being numbered without gaps.
    const int n = static_cast<int>(mBanks.size());
    if (create) {
        // The bare name without a type word makes the folder read back as a user bank. The disk
        // comes first, so a failure leaves the list unchanged.
        const int result = CreateNamedFolder(mPluginSpecific, mPluginSpecific->saveFolder,
                                             NumberedName(CCPFileIO::FICHIER_STRING, n), CCPFileIO::PRESET_NAME,
                                             LibraryName(bank->GetName()), nullptr);
        if (result != 0)
            return result;
    }
    bank->SetIndex(n);
    mBanks.push_back(bank);
    return 0;
}

int PresetTree::CreerRepertoireFichier(char* bankName, char* subBankName, char* presetName)
{
    const Hold hold(mLock);
    // All three names are checked before anything is created, so a bad preset name cannot leave a
    // bank behind without its lower levels.
    if (!acceptableName(bankName) || !acceptableName(subBankName) || !acceptableName(presetName))
        return kRefused;
    const std::string name = UniqueLibraryName(
        bankName, [this](const char* candidate) { return SearchBankName(candidate) >= 0; });
    auto bank = std::make_unique<CBank>(mPluginSpecific);
    bank->SetName(name.c_str());
    // Noted before the attempt, because creationRefused needs the very number that AddBank tried
    // to use.
    const int n = static_cast<int>(mBanks.size());
    if (AddBank(bank.get(), true) != 0)
        return creationRefused(mPluginSpecific->saveFolder, NumberedName(CCPFileIO::FICHIER_STRING, n));
    // Ownership passes only after success. Until then the unique_ptr frees the bank on failure,
    // since AddBank leaves a refused bank with its caller.
    bank.release();
    giveBack(bankName, name);
    if (Sort() != 0)
        return reloadAfterChange();

    // The sort may have moved the new bank, so it is looked up again by its name, which is unique.
    // With user banks "Bass" and "Pad", a new "Alpha" is created as number 2 and ends up as 0.
    const int result = CreerRepertoireBanque(subBankName, presetName, SearchBankName(name.c_str()));
    RefreshBankAll();
    NotifyBankList();
    FileSessionModified();
    // When a lower level fails, the new bank stays and is announced all the same; the caller still
    // gets a failure.
    return result == 0 ? 0 : CCPFileIO::kFailed;
}

int PresetTree::CreerRepertoireBanque(char* subBankName, char* presetName, int i)
{
    const Hold hold(mLock);
    CBank* bank = bankAt(i);
    if (bank == nullptr || !acceptableName(subBankName) || !acceptableName(presetName))
        return kRefused;
    // The name has to be unique within this bank only. Sub-banks of the same name in different
    // banks are allowed and share one entry in "All".
    const std::string name = UniqueLibraryName(
        subBankName, [bank](const char* candidate) { return bank->SearchSubBankName(candidate) >= 0; });
    auto subBank = std::make_unique<CSubBank>(mPluginSpecific);
    subBank->SetName(name.c_str());
    const std::string path = bankPath(i);
    const int m = bank->GetNbSubBank();
    if (bank->AddSubBank(subBank.get(), path, true) != 0)
        return creationRefused(path, NumberedName(CCPFileIO::BANQUE_STRING, m));
    subBank.release();
    giveBack(subBankName, name);
    if (bank->Sort(path) != 0)
        return reloadAfterChange();

    // The sub-bank may have moved in the sort, so its number is found by name. The nested call
    // notifies the preset list first, which gives the order presets, sub-banks, banks.
    const int result = CreerRepertoireInstrument(presetName, i, bank->SearchSubBankName(name.c_str()));
    RefreshBankAll();
    NotifySubBankList();
    FileSessionModified();
    return result == 0 ? 0 : CCPFileIO::kFailed;
}

int PresetTree::CreerRepertoireInstrument(char* presetName, int i, int m)
{
    const Hold hold(mLock);
    CSubBank* subBank = bankAt(i) != nullptr ? bankAt(i)->GetSubBankAt(m) : nullptr;
    if (subBank == nullptr || !acceptableName(presetName))
        return kRefused;
    const std::string name = UniqueLibraryName(
        presetName, [subBank](const char* candidate) { return subBank->SearchPresetName(candidate) >= 0; });
    auto preset = std::make_unique<CPreset>();
    preset->SetName(name.c_str());
    const std::string path = bankPath(i);
    // Taken before the attempt: it is the folder number the preset asks for, and creationRefused
    // checks whether that number is occupied.
    const int k = subBank->GetNbPresets();
    if (subBank->AddPreset(preset.get(), path, m, true) != 0)
        return creationRefused(SubBankPath(mPluginSpecific, i, m), NumberedName(CCPFileIO::INSTRUMENT_STRING, k));
    preset.release();
    giveBack(presetName, name);
    // There is no lower level to fill, so the common end of a change does the sorting, refreshing
    // and notifying.
    return presetListChanged(subBank, i, m);
}

// --- renaming --------------------------------------------------------------------

int PresetTree::SetBankFileName(const char* name, int i)
{
    const Hold hold(mLock);
    const CBank* bank = bankAt(i);
    if (bank == nullptr || name == nullptr)
        return kRefused;
    // The type word is written again on each rename. Without it, renaming a factory bank would
    // turn it into a user bank at the next scan. Memory is not changed here.
    const std::string text = LibraryName(name) + (bank->IsWritable() ? "" : kFactoryWord);
    return writeNameFile(mPluginSpecific, JoinPath(mPluginSpecific, bankPath(i), CCPFileIO::PRESET_NAME), text);
}

int PresetTree::EcritureNomFichier(const char* name, int i)
{
    const Hold hold(mLock);
    CBank* bank = bankAt(i);
    if (bank == nullptr || !acceptableNewName(name))
        return kRefused;
    if (SetBankFileName(name, i) != 0)
        return CCPFileIO::kFailed;
    // Reached only once the file is written, so after a disk failure the tree still shows the old
    // name.
    bank->SetName(name);
    return bankListChanged();
}

int PresetTree::EcritureNomBanque(const char* name, int i, int m)
{
    const Hold hold(mLock);
    CBank* bank = bankAt(i);
    CSubBank* subBank = bank != nullptr ? bank->GetSubBankAt(m) : nullptr;
    if (subBank == nullptr || !acceptableNewName(name))
        return kRefused;
    const std::string nameFile = JoinPath(mPluginSpecific, SubBankPath(mPluginSpecific, i, m), CCPFileIO::BANQUE_NAME);
    if (writeNameFile(mPluginSpecific, nameFile, LibraryName(name)) != 0)
        return CCPFileIO::kFailed;
    subBank->SetName(name);
    // The new name can move the sub-bank in the sorted list, so after this call m may stand for
    // another one.
    return subBankListChanged(bank, i);
}

int PresetTree::EcritureNomInstrument(const char* name, int i, int m, int k)
{
    const Hold hold(mLock);
    CSubBank* subBank = bankAt(i) != nullptr ? bankAt(i)->GetSubBankAt(m) : nullptr;
    CPreset* preset = subBank != nullptr ? subBank->GetPresetAt(k) : nullptr;
    if (preset == nullptr || !acceptableNewName(name))
        return kRefused;
    // The path is built from the tree's positions, so it reaches the right folder only while
    // positions and folder numbers agree.
    const std::string nameFile = JoinPath(mPluginSpecific, PresetPath(mPluginSpecific, i, m, k),
                                          CCPFileIO::INSTRUMENT_NAME);
    if (writeNameFile(mPluginSpecific, nameFile, LibraryName(name)) != 0)
        return CCPFileIO::kFailed;
    preset->SetName(name);
    return presetListChanged(subBank, i, m);
}

// --- deleting --------------------------------------------------------------------

int PresetTree::DeleteBankFile(int i)
{
    const Hold hold(mLock);
    if (bankAt(i) == nullptr)
        return CCPFileIO::kFailed;
    // Only the disk changes here. The list still shows the bank until RemoveBank, and the
    // remaining folders have a gap until the sort renumbers them.
    return RemoveFolderWhole(mPluginSpecific, mPluginSpecific->saveFolder, NumberedName(CCPFileIO::FICHIER_STRING, i));
}

int PresetTree::RemoveBank(int i)
{
    const Hold hold(mLock);
    CBank* bank = bankAt(i);
    if (bank == nullptr)
        return kRefused;
    // The null test above also proves that i lies inside the list, which the iterator arithmetic
    // needs.
    mBanks.erase(mBanks.begin() + i);
    // "All" lists the bank's presets: it lets go of them before they are freed.
    RefreshBankAll();
    delete bank;
    return 0;
}

int PresetTree::SuprimeRepertoireFichier(int i)
{
    const Hold hold(mLock);
    if (bankAt(i) == nullptr)
        return 0;
    // When the folder stays, the bank stays in the list too, so both still agree.
    if (DeleteBankFile(i) != 0)
        return CCPFileIO::kFailed;
    RemoveBank(i);
    // Deleting number 1 of P0, P1 and P2 leaves P0 and P2; the sort inside this call closes the
    // gap.
    return bankListChanged();
}

int PresetTree::SuprimeRepertoireBanque(int i, int m)
{
    return DeleteSubBank(i, m);
}

int PresetTree::DeleteSubBank(int i, int m)
{
    const Hold hold(mLock);
    CBank* bank = bankAt(i);
    if (bank == nullptr)
        return kRefused;
    // "All" lets go of the sub-bank's presets, freed with it.
    const int removed = bank->RemoveSubBankAt(bankPath(i), m);
    RefreshBankAll();
    // On success "All" is refreshed a second time after the sort, because closing the gap changes
    // the numbers of the sub-banks behind the deleted one.
    return removed != 0 ? CCPFileIO::kFailed : subBankListChanged(bank, i);
}

int PresetTree::SuprimeRepertoireInstrument(int i, int m, int k)
{
    return DeletePreset(i, m, k);
}

int PresetTree::DeletePreset(int i, int m, int k)
{
    const Hold hold(mLock);
    CSubBank* subBank = bankAt(i) != nullptr ? bankAt(i)->GetSubBankAt(m) : nullptr;
    if (subBank == nullptr)
        return kRefused;
    const int removed = subBank->RemovePresetAt(bankPath(i), m, k);
    RefreshBankAll();
    // As with sub-banks, the second refresh inside presetListChanged picks up the presets' new
    // numbers.
    return removed != 0 ? CCPFileIO::kFailed : presetListChanged(subBank, i, m);
}

// --- a preset's text files ----------------------------------------------------------

CCPFileIO* PresetTree::openPresetFile(long i, long m, long k, const std::string& file, const char* mode)
{
    // Numbers an int cannot hold name no folder of the library.
    if (i < INT_MIN || i > INT_MAX || m < INT_MIN || m > INT_MAX || k < INT_MIN || k > INT_MAX)
        return nullptr;
    // The range test above keeps the casts exact: where long has 64 bits, 4294967296 would
    // otherwise become 0 and open a file of the first bank. The path comes from the numbers alone
    // and no lock is taken, so a caller who needs them to keep their meaning holds the tree.
    const std::string path = JoinPath(
        mPluginSpecific, PresetPath(mPluginSpecific, static_cast<int>(i), static_cast<int>(m), static_cast<int>(k)),
        file);
    std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(mPluginSpecific));
    if (io->Open(path.c_str(), mode) != 0)
        return nullptr;
    // Ownership goes to the caller; on the failure path above, the unique_ptr deletes the object.
    return io.release();
}

CCPFileIO* PresetTree::OuvrirFichierMultiPatchLecture(long i, long m, long k)
{
    return openPresetFile(i, m, k, CCPFileIO::PARAMETERS_NAME, "rt");
}

CCPFileIO* PresetTree::OuvrirFichierMultiPatchEcriture(long i, long m, long k)
{
    return openPresetFile(i, m, k, CCPFileIO::PARAMETERS_NAME, "wb");
}

CCPFileIO* PresetTree::OuvrirFichierSinglePatchLecture(long i, long m, long k, long j)
{
    // The number j is appended in decimal, so 3 opens "Patch3". It is not range checked; a number
    // without a file gives null.
    return openPresetFile(i, m, k, CCPFileIO::SINGLE_NAME + std::to_string(j), "rb");
}

CCPFileIO* PresetTree::OuvrirFichierSinglePatchEcriture(long i, long m, long k, long j)
{
    return openPresetFile(i, m, k, CCPFileIO::SINGLE_NAME + std::to_string(j), "wb");
}
