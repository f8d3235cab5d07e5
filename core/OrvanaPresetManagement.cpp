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

namespace {

using Folders = std::array<int, 3>;

// The tree at one level (bank, sub-bank, preset), entries being addressed by
// the folder indices from the bank down: how many there are under the
// folders above the level, the name of folders[level], a new entry (with a
// first one under it down to a preset) named by the tree or from names[level]
// down, and the renaming of folders[level].
struct TreeLevel {
    int (*count)(PresetTree&, const Folders&);
    const char* (*name)(PresetTree&, const Folders&);
    int (*create)(PresetTree&, char* const names[3], const Folders&);
    int (*rename)(PresetTree&, const char* name, const Folders&);
};

constexpr TreeLevel kTreeLevels[3] = {
    {[](PresetTree& t, const Folders&) { return t.GetNbrFichiers(); },
     [](PresetTree& t, const Folders& f) { return t.lectureNomFichier(f[0]); },
     [](PresetTree& t, char* const n[3], const Folders&) { return t.CreerRepertoireFichier(n[0], n[1], n[2]); },
     [](PresetTree& t, const char* name, const Folders& f) { return t.EcritureNomFichier(name, f[0]); }},
    {[](PresetTree& t, const Folders& f) { return t.GetNbrBanque(f[0]); },
     [](PresetTree& t, const Folders& f) { return t.lectureNomBanque(f[0], f[1]); },
     [](PresetTree& t, char* const n[3], const Folders& f) { return t.CreerRepertoireBanque(n[1], n[2], f[0]); },
     [](PresetTree& t, const char* name, const Folders& f) { return t.EcritureNomBanque(name, f[0], f[1]); }},
    {[](PresetTree& t, const Folders& f) { return t.GetNbrInstrument(f[0], f[1]); },
     [](PresetTree& t, const Folders& f) { return t.lectureNomInstrument(f[0], f[1], f[2]); },
     [](PresetTree& t, char* const n[3], const Folders& f) { return t.CreerRepertoireInstrument(n[2], f[0], f[1]); },
     [](PresetTree& t, const char* name, const Folders& f) { return t.EcritureNomInstrument(name, f[0], f[1], f[2]); }},
};

}  // namespace

long Orvana::prepareSaveTarget(PresetTree& t)
{
    // The selection's own state at each level.
    struct Level {
        int64_t& selected;
        int64_t& count;
        char* selName;
        char* editName;
        int64_t& request;
    };
    const Level levels[3] = {
        {mSelBank, mNbBank, mSelBankName, mEditBankName, mNewBankRequest},
        {mSelSubBank, mNbSubBank, mSelSubBankName, mEditSubBankName, mNewSubBankRequest},
        {mSelPreset, mNbPreset, mSelPresetName, mEditPresetName, mNewPresetRequest},
    };
    const auto selected = [&] {
        return Folders{static_cast<int>(mSelBank), static_cast<int>(mSelSubBank), static_cast<int>(mSelPreset)};
    };
    const auto viaAll = [&] { return mSelBank == t.GetNbBank(); };
    const auto found = [&] { return mSelBank >= 0 && mSelSubBank >= 0 && mSelPreset >= 0; };
    // "All" counts among the banks but is never found by name.
    const auto locate = [&](int level) {
        const Level& row = levels[level];
        const Folders folders = selected();
        row.count = kTreeLevels[level].count(t, folders);
        if (level == 0 && viaAll())
            return;
        const int64_t searched = level == 0 ? t.GetNbBank() : row.count;
        row.selected = locateByName(row.selected, searched, row.selName, [&](int64_t n) {
            Folders at = folders;
            at[level] = static_cast<int>(n);
            return kTreeLevels[level].name(t, at);
        });
    };
    const auto locateFrom = [&](int level) {
        for (int below = level; below < 3; ++below)
            locate(below);
    };
    const auto takeSelectionNames = [&] {
        for (const Level& row : levels)
            std::memcpy(row.editName, row.selName, kNameBytes);
    };
    // The selection's own folders: through "All" its home ones.
    const auto home = [&] {
        const PresetPlace place = placeOfSelection(t);
        return Folders{static_cast<int>(place.bank), static_cast<int>(place.subBank), static_cast<int>(place.preset)};
    };

    // Locate, or create what is missing under the selection's names.
    for (int level = 0; level < 3; ++level) {
        locate(level);
        if (levels[level].selected >= 0)
            continue;
        char* const names[3] = {mSelBankName, mSelSubBankName, mSelPresetName};
        if (viaAll() || kTreeLevels[level].create(t, names, selected()) != 0)
            return 1;
        locate(level);
        takeSelectionNames();
    }
    if (!found())
        return 1;

    // From here the selection's names are the edited ones; when the tree
    // refuses, the names it has are put back, so the next save finds the
    // preset again.
    char located[3][kNameBytes];
    for (int level = 0; level < 3; ++level)
        std::memcpy(located[level], levels[level].selName, kNameBytes);
    const auto refused = [&] {
        for (int level = 0; level < 3; ++level)
            std::memcpy(levels[level].selName, located[level], kNameBytes);
        findSelectionAgain();
        return 1L;
    };
    for (const Level& row : levels)
        std::memcpy(row.selName, row.editName, kNameBytes);

    // The requests: the tree names the new entries (Default0, Default1 ...).
    for (int level = 0; level < 3; ++level) {
        int64_t& request = levels[level].request;
        if (request == 0)
            continue;
        request = 0;
        char fresh[3][kNameBytes] = {};
        char* const names[3] = {fresh[0], fresh[1], fresh[2]};
        if (kTreeLevels[level].create(t, names, level == 0 ? Folders{} : home()) != 0)
            return refused();
        for (int below = level; below < 3; ++below)
            copyName(levels[below].selName, fresh[below]);
        locateFrom(level);
    }
    if (!found())
        return refused();

    // The renames, level by level from the bank down; the bank of "All" keeps
    // its name. A level takes its edited name only at its own rename: until
    // then it carries the tree's name, so it is found again after the sort
    // that a rename above it made.
    char wanted[3][kNameBytes];
    for (int level = 0; level < 3; ++level)
        std::memcpy(wanted[level], levels[level].selName, kNameBytes);
    const auto treeName = [&](int level) { return kTreeLevels[level].name(t, selected()); };
    // A refused rename leaves the tree with the new names above that level
    // and the old ones from it down; the selection takes them.
    const auto takeTreeNames = [&](int from) {
        for (int level = from; level < 3; ++level)
            copyName(levels[level].selName, treeName(level));
    };
    takeTreeNames(1);
    for (int level = viaAll() ? 1 : 0; level < 3; ++level) {
        if (std::strcmp(treeName(level), wanted[level]) == 0)
            continue;
        std::memcpy(levels[level].selName, wanted[level], kNameBytes);
        if (kTreeLevels[level].rename(t, levels[level].selName, home()) != 0) {
            takeTreeNames(viaAll() ? 1 : 0);
            findSelectionAgain();
            return 1;
        }
        locateFrom(level);
        if (!found())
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
