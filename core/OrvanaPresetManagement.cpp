// Creating, deleting and renaming banks, sub-banks and presets for the
// editor, the names the toolbar edits, voice slots for the multi view, and the
// tuning kept in the preferences store.

#include "core/Orvana.h"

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
    if (part < 0 || part >= kNumParts || programme == nullptr || mSlotsInUse >= kNumVoiceSlots ||
        !lockRecord(lock))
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
