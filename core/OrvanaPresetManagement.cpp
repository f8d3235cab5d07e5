// Creating, deleting and renaming banks, sub-banks and presets for the
// editor, the names the toolbar edits, voice slots for the multi view, and the
// tuning kept in the preferences store.

#include "core/Orvana.h"

#include <array>
#include <cstring>

#include "core/PresetSelectionTools.h"
#include "core/TunePreferences.h"
#include "presets/PresetTree.h"

using namespace PresetSelection;

namespace {

constexpr int kNumParts = 8;

}  // namespace

// ---- Creating ------------------------------------------------------------------------

long Orvana::createThroughWriter(int64_t& request, int level)
{
    if (ptree == nullptr)
        return 1;
    const TreeHold tree(ptree, true);
    request = 1;
    const long result = WriteModularParameter();
    // A save that stopped before it took the request must not create at the next save.
    request = 0;
    if (result == 0)
        storeSelectionValue(level);
    return result;
}

long Orvana::NewFichier()
{
    return createThroughWriter(mNewBankRequest, 0);
}

long Orvana::NewBanque()
{
    return createThroughWriter(mNewSubBankRequest, 1);
}

long Orvana::NewInstrument()
{
    return createThroughWriter(mNewPresetRequest, 2);
}

// ---- Where a save goes ---------------------------------------------------------------
// Through "All" the bank stays "All", folders are those of the selected
// preset's home, and a level that cannot be found is not created.

long Orvana::prepareSaveTarget(PresetTree& t)
{
    const auto viaAll = [&] { return mSelBank == t.GetNbBank(); };
    const auto locateBank = [&] {
        mNbBank = t.GetNbrFichiers();
        if (!viaAll())
            mSelBank = locateByName(mSelBank, t.GetNbBank(), mSelBankName,
                                    [&](int64_t i) { return t.lectureNomFichier(static_cast<int>(i)); });
    };
    const auto locateSubBank = [&] {
        mNbSubBank = t.GetNbrBanque(static_cast<int>(mSelBank));
        mSelSubBank = locateByName(mSelSubBank, mNbSubBank, mSelSubBankName, [&](int64_t m) {
            return t.lectureNomBanque(static_cast<int>(mSelBank), static_cast<int>(m));
        });
    };
    const auto locatePreset = [&] {
        mNbPreset = t.GetNbrInstrument(static_cast<int>(mSelBank), static_cast<int>(mSelSubBank));
        mSelPreset = locateByName(mSelPreset, mNbPreset, mSelPresetName, [&](int64_t k) {
            return t.lectureNomInstrument(static_cast<int>(mSelBank), static_cast<int>(mSelSubBank),
                                          static_cast<int>(k));
        });
    };
    const auto takeSelectionNames = [&] {
        std::memcpy(mEditBankName, mSelBankName, kNameBytes);
        std::memcpy(mEditSubBankName, mSelSubBankName, kNameBytes);
        std::memcpy(mEditPresetName, mSelPresetName, kNameBytes);
    };
    // The selection's own folders: through "All" its home ones.
    const auto home = [&] {
        const PresetPlace place = placeOfSelection(t);
        return std::array<int, 3>{static_cast<int>(place.bank), static_cast<int>(place.subBank),
                                  static_cast<int>(place.preset)};
    };

    // Locate, or create what is missing under the selection's names.
    locateBank();
    if (mSelBank < 0) {
        if (t.CreerRepertoireFichier(mSelBankName, mSelSubBankName, mSelPresetName) != 0)
            return 1;
        locateBank();
        takeSelectionNames();
    }
    locateSubBank();
    if (mSelSubBank < 0) {
        if (viaAll() || t.CreerRepertoireBanque(mSelSubBankName, mSelPresetName, static_cast<int>(mSelBank)) != 0)
            return 1;
        locateSubBank();
        takeSelectionNames();
    }
    locatePreset();
    if (mSelPreset < 0) {
        if (viaAll() ||
            t.CreerRepertoireInstrument(mSelPresetName, static_cast<int>(mSelBank), static_cast<int>(mSelSubBank)) != 0)
            return 1;
        locatePreset();
        takeSelectionNames();
    }
    if (mSelBank < 0 || mSelSubBank < 0 || mSelPreset < 0)
        return 1;

    // From here the selection's names are the edited ones; when the tree
    // refuses, the names it has are put back, so the next save finds the
    // preset again.
    char located[3][kNameBytes];
    std::memcpy(located[0], mSelBankName, kNameBytes);
    std::memcpy(located[1], mSelSubBankName, kNameBytes);
    std::memcpy(located[2], mSelPresetName, kNameBytes);
    const auto refused = [&] {
        std::memcpy(mSelBankName, located[0], kNameBytes);
        std::memcpy(mSelSubBankName, located[1], kNameBytes);
        std::memcpy(mSelPresetName, located[2], kNameBytes);
        findSelectionAgain();
        return 1L;
    };
    std::memcpy(mSelBankName, mEditBankName, kNameBytes);
    std::memcpy(mSelSubBankName, mEditSubBankName, kNameBytes);
    std::memcpy(mSelPresetName, mEditPresetName, kNameBytes);

    // The requests: the tree names the new entries (Default0, Default1 ...).
    if (mNewBankRequest != 0) {
        mNewBankRequest = 0;
        char bank[kNameBytes] = {}, subBank[kNameBytes] = {}, preset[kNameBytes] = {};
        if (t.CreerRepertoireFichier(bank, subBank, preset) != 0)
            return refused();
        copyName(mSelBankName, bank);
        copyName(mSelSubBankName, subBank);
        copyName(mSelPresetName, preset);
        locateBank();
        locateSubBank();
        locatePreset();
    }
    if (mNewSubBankRequest != 0) {
        mNewSubBankRequest = 0;
        char subBank[kNameBytes] = {}, preset[kNameBytes] = {};
        if (t.CreerRepertoireBanque(subBank, preset, home()[0]) != 0)
            return refused();
        copyName(mSelSubBankName, subBank);
        copyName(mSelPresetName, preset);
        locateSubBank();
        locatePreset();
    }
    if (mNewPresetRequest != 0) {
        mNewPresetRequest = 0;
        char preset[kNameBytes] = {};
        const std::array<int, 3> folders = home();
        if (t.CreerRepertoireInstrument(preset, folders[0], folders[1]) != 0)
            return refused();
        copyName(mSelPresetName, preset);
        locatePreset();
    }
    if (mSelBank < 0 || mSelSubBank < 0 || mSelPreset < 0)
        return refused();

    // The renames, level by level from the bank down; the bank of "All" keeps
    // its name. A level takes its edited name only at its own rename: until
    // then it carries the tree's name, so it is found again after the sort
    // that a rename above it made.
    char wanted[3][kNameBytes];
    std::memcpy(wanted[0], mSelBankName, kNameBytes);
    std::memcpy(wanted[1], mSelSubBankName, kNameBytes);
    std::memcpy(wanted[2], mSelPresetName, kNameBytes);
    const auto treeName = [&](int level) {
        const int i = static_cast<int>(mSelBank), m = static_cast<int>(mSelSubBank);
        return level == 0   ? t.lectureNomFichier(i)
               : level == 1 ? t.lectureNomBanque(i, m)
                            : t.lectureNomInstrument(i, m, static_cast<int>(mSelPreset));
    };
    copyName(mSelSubBankName, treeName(1));
    copyName(mSelPresetName, treeName(2));
    // A refused rename leaves the tree with the new names above that level
    // and the old ones from it down; the selection takes them.
    const auto renameRefused = [&] {
        if (!viaAll())
            copyName(mSelBankName, treeName(0));
        copyName(mSelSubBankName, treeName(1));
        copyName(mSelPresetName, treeName(2));
        findSelectionAgain();
        return 1L;
    };
    for (int level = viaAll() ? 1 : 0; level < 3; ++level) {
        if (std::strcmp(treeName(level), wanted[level]) == 0)
            continue;
        char* selected = level == 0 ? mSelBankName : level == 1 ? mSelSubBankName : mSelPresetName;
        std::memcpy(selected, wanted[level], kNameBytes);
        const std::array<int, 3> folders = home();
        const int renamed = level == 0   ? t.EcritureNomFichier(selected, folders[0])
                            : level == 1 ? t.EcritureNomBanque(selected, folders[0], folders[1])
                                         : t.EcritureNomInstrument(selected, folders[0], folders[1], folders[2]);
        if (renamed != 0)
            return renameRefused();
        if (level == 0)
            locateBank();
        if (level <= 1)
            locateSubBank();
        locatePreset();
        if (mSelBank < 0 || mSelSubBank < 0 || mSelPreset < 0)
            return refused();
    }
    takeSelectionNames();
    return 0;
}

// ---- Deleting ------------------------------------------------------------------------
// Only entries of real banks are deleted. Whether the selection goes with the
// entry is decided before the deletion: the tree's notice re-finds the
// selection by name, after which a neighbour can sit at the deleted index.
// When the disk refuses, selection and sound stay where they were.

void Orvana::SupprimeRepertoireFichier(long bank)
{
    if (ptree == nullptr)
        return;
    const TreeHold tree(ptree, true);
    if (bank < 0 || bank >= ptree->GetNbBank())
        return;
    const bool selected = mSelBank == bank;
    if (ptree->SuprimeRepertoireFichier(static_cast<int>(bank)) != 0)
        return;
    if (selected)
        SetIndicePreset(0, 0, 0);
    else
        findSelectionAgain();
}

void Orvana::SupprimeRepertoireBanque(long bank, long subBank)
{
    if (ptree == nullptr)
        return;
    const TreeHold tree(ptree, true);
    if (bank < 0 || bank >= ptree->GetNbBank() || subBank < 0 || subBank >= ptree->GetNbrBanque(static_cast<int>(bank)))
        return;
    const bool selected = mSelBank == bank && mSelSubBank == subBank;
    if (ptree->SuprimeRepertoireBanque(static_cast<int>(bank), static_cast<int>(subBank)) != 0)
        return;
    findSelectionAgain();
    if (selected)
        selectAndLoad(1, bank, 0, 0, true);
}

void Orvana::SupprimeRepertoireInstrument(long bank, long subBank, long preset)
{
    if (ptree == nullptr)
        return;
    const TreeHold tree(ptree, true);
    if (bank < 0 || bank >= ptree->GetNbBank() || subBank < 0 || preset < 0 ||
        preset >= ptree->GetNbrInstrument(static_cast<int>(bank), static_cast<int>(subBank)))
        return;
    const bool selected = mSelBank == bank && mSelSubBank == subBank && mSelPreset == preset;
    if (ptree->SuprimeRepertoireInstrument(static_cast<int>(bank), static_cast<int>(subBank),
                                           static_cast<int>(preset)) != 0)
        return;
    findSelectionAgain();
    if (selected)
        selectAndLoad(2, bank, subBank, 0, true);
}

// ---- The edited names -------------------------------------------------------------------
// Each name keeps at most 23 bytes, the library's limit.

void Orvana::GetNouveauxNoms(char* bank, char* subBank, char* preset)
{
    const TreeHold tree(ptree, true);
    if (bank != nullptr)
        copyName(bank, mEditBankName);
    if (subBank != nullptr)
        copyName(subBank, mEditSubBankName);
    if (preset != nullptr)
        copyName(preset, mEditPresetName);
}

void Orvana::SetNouveauxNoms(const char* bank, const char* subBank, const char* preset)
{
    const TreeHold tree(ptree, true);
    if (bank != nullptr)
        copyName(mEditBankName, bank);
    if (subBank != nullptr)
        copyName(mEditSubBankName, subBank);
    if (preset != nullptr)
        copyName(mEditPresetName, preset);
}

// ---- Voice slots of the multi view ---------------------------------------------------------
// The links are the programme's words as the engine plays them: the patch
// numbers of the last load do not follow a chunk or the multi view's link
// menu, and a slot they no longer name may still be played.

long Orvana::NewSinglePatch(long part)
{
    ParamProgramme* programme = getCurrentProgramme();
    std::unique_lock<std::recursive_mutex> lock;
    if (part < 0 || part >= kNumParts || programme == nullptr || mSlotsInUse >= kNumVoiceSlots || !lockRecord(lock))
        return -1;
    bool named[kNumVoiceSlots] = {};
    for (int p = 0; p < kNumParts; ++p) {
        const int64_t slot = linkedSlotOf(loadWord(programme->globals[p]));
        if (slot >= 0)
            named[slot] = true;
    }
    int slot = 0;
    while (slot < kNumVoiceSlots && named[slot])
        ++slot;
    if (slot == kNumVoiceSlots)
        return -1;

    SinglePatchDefaut(slot);
    // The editor sets the part's link parameter next, which applies it.
    storeWord(programme->globals[part], static_cast<float>(slot));
    mPartPatch[part] = slot;
    int64_t inUse = 0;
    for (int s = 0; s < kNumVoiceSlots; ++s)
        inUse += PatchPresent(s) ? 1 : 0;
    mSlotsInUse = inUse;
    return slot;
}

bool Orvana::PatchPresent(long slot)
{
    const ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr || slot < 0 || slot >= kNumVoiceSlots)
        return false;
    for (int p = 0; p < kNumParts; ++p)
        if (linkedSlotOf(loadWord(programme->globals[p])) == slot)
            return true;
    return false;
}

// ---- Tuning ------------------------------------------------------------------------

int Orvana::ReadModularControlMidi()
{
    ParamProgramme* programme = getCurrentProgramme();
    std::unique_lock<std::recursive_mutex> lock;
    if (programme == nullptr || !lockRecord(lock))
        return 0;
    ParamProgramme staged;
    loadProgramme(*programme, staged);
    TunePreferences::ReadModularControlMidi(staged);
    // Word 1345 between them is not a tuning word: another thread may change it.
    storeProgramme(*programme, staged, kWordMasterTune, kWordRingModOn - 1);
    storeProgramme(*programme, staged, kWordPopupOver, kWordPopupClic);
    return 0;
}

int Orvana::WriteModularControlMidi()
{
    if (const ParamProgramme* programme = getCurrentProgramme()) {
        ParamProgramme snapshot;
        loadProgramme(*programme, snapshot);
        TunePreferences::WriteModularControlMidi(snapshot);
    }
    return 0;
}

juce::File Orvana::getPluginDataDirectory()
{
    return TunePreferences::getPluginDataDirectory();
}

juce::File Orvana::getFichierPreference()
{
    return TunePreferences::getFichierPreference();
}
