/*
 * Keeps the preset library in memory as banks, sub-banks and presets, and adds an "All" bank that
 * merges the sub-banks of the real banks by name. With n real banks, indices 0 to n - 1 are those
 * banks and n is "All". mBanks owns its banks through raw pointers, while "All" only lists their
 * presets, so it has to be emptied before the banks are deleted. One recursive lock guards the
 * tree, which lets locked methods call each other. After a change of order, Sort brings folders
 * and "All" back in line with mBanks.
 */
#include "presets/PresetTree.h"

#include "common/PluginSpecific.h"
#include "presets/CBank.h"
#include "presets/CCPFileIO.h"
#include "presets/CChunk.h"
#include "presets/CPreset.h"
#include "presets/CSubBank.h"
#include "presets/LibraryFolders.h"
#include "presets/SortOrders.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kAllBankName = "All";
constexpr const char* kError = "Error";
constexpr int kMaxListedNames = 1024;

std::unique_ptr<CBank> newAllBank(PluginSpecific* specific)
{
    auto all = std::make_unique<CBank>(specific);
    all->SetName(kAllBankName);
    all->SetWritable(false);
    return all;
}

}  // namespace

using Hold = std::lock_guard<std::recursive_mutex>;

PresetTree::PresetTree(PluginSpecific* specific)
    : mAll(newAllBank(specific)), mChunk(std::make_unique<CChunk>()), mPluginSpecific(specific),
      mNameBuffers(kMaxListedNames)
{
    // mNames points into mNameBuffers, one pointer per buffer, so the buffers must stay where they
    // are.
    for (auto& buffer : mNameBuffers)
        mNames.push_back(buffer.data());

    const Hold hold(mLock);
    // What writers killed in an earlier process left behind.
    SweepStaleWrites(mPluginSpecific);
    mSessionNumber = GetNbSessions() + 1;
    CheckSessionFileLaunch();
    // Without a first bank no instance could load its start preset, and the
    // repair of a single session would wait for a marker nothing creates yet.
    if (CBank::IsBankExisting(mPluginSpecific, 0) != 0) {
        CheckRootDir();
        mRebuild = true;
    }
    // Banks from a failed first attempt are released before the second, which runs with mRebuild
    // set; otherwise they would stay in the list beside the new ones.
    if (BuildTreeCache() != 0) {
        mRebuild = true;
        releaseBanks(mBanks);
        BuildTreeCache();
    }
    // "All" is filled only now, because it refers to presets of the finished banks.
    for (int i = 0; i < GetNbBank(); ++i)
        if (FillSubBankAll(i) != 0)
            break;
    mBuilt = true;
}

// The order matters: BuildTreeFile runs while the banks still exist, and "All" is cleared before
// the presets it lists are deleted.
PresetTree::~PresetTree()
{
    const Hold hold(mLock);
    BuildTreeFile(false);
    CheckSessionFileQuit();
    clearAllBank();
    releaseBanks(mBanks);
}

// Does not wait. After true the same thread must call Unlock once; a thread that already holds the
// lock can take it again.
bool PresetTree::TryLock()
{
    return mLock.try_lock();
}

void PresetTree::Unlock()
{
    mLock.unlock();
}

void PresetTree::Lock()
{
    mLock.lock();
}

// --- lookups ---------------------------------------------------------------

CBank* PresetTree::bankAt(int i) const
{
    // Real banks only: the index of "All" gives null here. It takes no lock itself, so callers
    // hold it.
    return i >= 0 && static_cast<size_t>(i) < mBanks.size() ? mBanks[static_cast<size_t>(i)] : nullptr;
}

std::string PresetTree::bankPath(int i) const
{
    return BankPath(mPluginSpecific, i);
}

// Unlike bankAt, this also resolves "All": with three banks, 3 is "All", while 4 and -1 give null.
CSubBank* PresetTree::subBankAt(int i, int m) const
{
    const int n = static_cast<int>(mBanks.size());
    const CBank* bank = i == n ? mAll.get() : bankAt(i);
    return bank != nullptr ? bank->GetSubBankAt(m) : nullptr;
}

int PresetTree::GetNbBank()
{
    const Hold hold(mLock);
    return static_cast<int>(mBanks.size());
}

// Counts "All" as well, so three banks give 4 here and 3 from GetNbBank.
int PresetTree::GetNbrFichiers()
{
    const Hold hold(mLock);
    return static_cast<int>(mBanks.size()) + 1;
}

// The lock ends with the call. A caller that goes on using the pointer should hold Lock around
// both, since ClearAll deletes the banks.
CBank* PresetTree::GetBankAt(int i)
{
    const Hold hold(mLock);
    return i == static_cast<int>(mBanks.size()) ? mAll.get() : bankAt(i);
}

const char* PresetTree::lectureNomFichier(int i)
{
    const Hold hold(mLock);
    const CBank* bank = GetBankAt(i);
    return bank != nullptr ? bank->GetName() : kError;
}

int PresetTree::GetNbrBanque(int i)
{
    const Hold hold(mLock);
    const CBank* bank = GetBankAt(i);
    return bank != nullptr ? bank->GetNbSubBank() : 0;
}

const char* PresetTree::lectureNomBanque(int i, int m)
{
    const Hold hold(mLock);
    const CSubBank* subBank = subBankAt(i, m);
    return subBank != nullptr ? subBank->GetName() : kError;
}

int PresetTree::GetNbrInstrument(int i, int m)
{
    return GetNbPresets(i, m);
}

int PresetTree::GetNbPresets(int i, int m)
{
    const Hold hold(mLock);
    if (GetBankAt(i) == nullptr)
        return -1;
    const CSubBank* subBank = subBankAt(i, m);
    // A missing sub-bank is -1 in a real bank but 0 in "All".
    if (subBank == nullptr)
        return i == static_cast<int>(mBanks.size()) ? 0 : -1;
    return subBank->GetNbPresets();
}

const char* PresetTree::lectureNomInstrument(int i, int m, int k)
{
    return GetPresetName(i, m, k);
}

const char* PresetTree::GetPresetName(int i, int m, int k)
{
    const Hold hold(mLock);
    const CSubBank* subBank = subBankAt(i, m);
    const CPreset* preset = subBank != nullptr ? subBank->GetPresetAt(k) : nullptr;
    return preset != nullptr ? preset->GetName() : kError;
}

bool PresetTree::IsBankWritable(int i)
{
    const Hold hold(mLock);
    // Looks through bankAt, so the index of "All" gives false.
    const CBank* bank = bankAt(i);
    return bank != nullptr && bank->IsWritable();
}

// The first bank of that name wins. "All" is not searched, and a null name gives -1.
int PresetTree::SearchBankName(const char* name)
{
    const Hold hold(mLock);
    for (size_t i = 0; name != nullptr && i < mBanks.size(); ++i)
        if (std::strcmp(mBanks[i]->GetName(), name) == 0)
            return static_cast<int>(i);
    return -1;
}

// Compares the names in memory with the name files, from the bank down. A negative m or k ends the
// check at the level above, so (2, -1, -1) looks at bank 2 alone.
bool PresetTree::MatchesDisk(int i, int m, int k)
{
    const Hold hold(mLock);
    const auto shows = [&](const std::string& folder, const char* nameFile, const char* name) {
        std::string word;
        return readNameFile(JoinPath(mPluginSpecific, folder, nameFile), word) && LibraryName(word.c_str()) == name;
    };
    const CBank* bank = bankAt(i);
    if (bank == nullptr || !shows(bankPath(i), CCPFileIO::PRESET_NAME, bank->GetName()))
        return false;
    if (m < 0)
        return true;
    const CSubBank* subBank = bank->GetSubBankAt(m);
    if (subBank == nullptr || !shows(SubBankPath(mPluginSpecific, i, m), CCPFileIO::BANQUE_NAME, subBank->GetName()))
        return false;
    if (k < 0)
        return true;
    const CPreset* preset = subBank->GetPresetAt(k);
    return preset != nullptr &&
           shows(PresetPath(mPluginSpecific, i, m, k), CCPFileIO::INSTRUMENT_NAME, preset->GetName());
}

// --- listeners ---------------------------------------------------------------

void PresetTree::AddPresetTreeListener(PresetTreeListener* listener)
{
    // Registering twice means being called twice, and each removal takes out one registration.
    const Hold hold(mLock);
    mListeners.push_back(listener);
}

void PresetTree::RemovePresetTreeListener(PresetTreeListener* listener)
{
    const Hold hold(mLock);
    const auto found = std::find(mListeners.begin(), mListeners.end(), listener);
    if (found != mListeners.end())
        mListeners.erase(found);
}

void PresetTree::NotifyBankList()
{
    const Hold hold(mLock);
    // Loops over a copy, so a listener may add or remove listeners from its callback. One removed
    // during the round is still called in it, so it must live until the round ends.
    for (PresetTreeListener* listener : std::vector<PresetTreeListener*>(mListeners))
        listener->BankListChanged();
}

void PresetTree::NotifySubBankList()
{
    const Hold hold(mLock);
    for (PresetTreeListener* listener : std::vector<PresetTreeListener*>(mListeners))
        listener->SubBankListChanged();
}

void PresetTree::NotifyPresetList()
{
    const Hold hold(mLock);
    for (PresetTreeListener* listener : std::vector<PresetTreeListener*>(mListeners))
        listener->PresetListChanged();
}

void PresetTree::ClearAll()
{
    const Hold hold(mLock);
    mListeners.clear();
    // "All" lists the presets of the banks released here: it goes with them.
    clearAllBank();
    releaseBanks(mBanks);
}

// The caller clears "All" first when it lists presets of these banks.
void PresetTree::releaseBanks(std::vector<CBank*>& banks)
{
    for (CBank* bank : banks)
        delete bank;
    banks.clear();
}

// --- the "All" bank ------------------------------------------------------------

void PresetTree::clearAllBank()
{
    // Its sub-bank records go with it; the presets they list stay with their banks.
    mAll = newAllBank(mPluginSpecific);
}

// Sub-banks of the same name in different banks share one sub-bank in "All". This only adds, which
// is why RefreshBankAll starts from an empty "All".
int PresetTree::FillSubBankAll(int i)
{
    const Hold hold(mLock);
    CBank* bank = bankAt(i);
    if (bank == nullptr)
        return -1;
    for (int m = 0; m < bank->GetNbSubBank(); ++m) {
        CSubBank* subBank = bank->GetSubBankAt(m);
        const int found = mAll->SearchSubBankName(subBank->GetName());
        CSubBank* allSubBank = found >= 0 ? mAll->GetSubBankAt(found) : nullptr;
        if (allSubBank == nullptr) {
            allSubBank = new CSubBank(mPluginSpecific, false);
            allSubBank->SetName(subBank->GetName());
            mAll->AddSubBank(allSubBank, std::string(), false);
        }
        FillPresetBankAll(i, m, subBank, allSubBank);
    }
    return 0;
}

int PresetTree::FillPresetBankAll(int i, int m, CSubBank* subBank, CSubBank* allSubBank)
{
    const Hold hold(mLock);
    for (int k = 0; k < subBank->GetNbPresets(); ++k) {
        CPreset* preset = subBank->GetPresetAt(k);
        // The preset keeps its place in the real bank, as its position in "All" says nothing about
        // its folder.
        preset->SetHome(i, m, k);
        allSubBank->AddPresetAll(preset, std::string(), m);
    }
    return 0;
}

void PresetTree::RefreshBankAll()
{
    const Hold hold(mLock);
    clearAllBank();
    for (int i = 0; i < static_cast<int>(mBanks.size()); ++i)
        if (FillSubBankAll(i) != 0)
            break;
}

// --- order ---------------------------------------------------------------------

int PresetTree::Sort()
{
    // Sorts in memory first, then makes the folders follow. "All" is refilled even when SortFiles
    // fails, because each preset's home must match the new order.
    const Hold hold(mLock);
    SortBanks(mBanks);
    const int result = SortFiles();
    RefreshBankAll();
    return result;
}

int PresetTree::SortFiles()
{
    const Hold hold(mLock);
    return RenumberBankFolders(mPluginSpecific, mBanks);
}

// First of two steps: 4 to 2 renames the folder of bank 4 to a bare "2", and RenameFile with 2
// then gives it the prefix. specific must not be null here.
int PresetTree::RenameFileTemp(PluginSpecific* specific, int oldNumber, int newNumber)
{
    return RenameInFolder(specific, specific->saveFolder, NumberedName(CCPFileIO::FICHIER_STRING, oldNumber),
                          std::to_string(newNumber));
}

int PresetTree::RenameFile(PluginSpecific* specific, int j)
{
    return RenameInFolder(specific, specific->saveFolder, std::to_string(j),
                          NumberedName(CCPFileIO::FICHIER_STRING, j));
}
