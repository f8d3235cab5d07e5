// The instance's selection in the shared preset tree as the editor's toolbar
// and the browser move and read it, and the tree listener that keeps the
// selection on its preset when the tree changes.

#include "core/Orvana.h"

#include <climits>

#include "core/ParamIds.h"
#include "core/PresetSelectionTools.h"
#include "core/BusyCounterScope.h"
#include "presets/CBank.h"
#include "presets/CSubBank.h"
#include "presets/PresetTree.h"

using namespace PresetSelection;

namespace {

// Stands in for a name when there is no tree, so the copying methods still have a text to copy.
constexpr const char* kMissingName = "Error";

// An index from the editor as the tree takes it: beyond the int range names no entry.
int treeIndex(long index)
{
    // Where long has 64 bits, a plain cast could turn an index such as 4294967296 into 0, a real
    // entry.
    return index > INT_MAX ? INT_MAX : index < INT_MIN ? INT_MIN : static_cast<int>(index);
}

}  // namespace

// ---- Moving the selection ----------------------------------------------------------

long Orvana::selectAndLoad(int firstLevel, int64_t bank, int64_t subBank, int64_t preset, bool wrapLower)
{
    if (ptree == nullptr)
        return 1;
    // The three guards are taken in the order busy counter, tree, record, and are released in
    // reverse only after the load at the end has returned.
    const BusyCounterScope busy(getProcessLock());
    const TreeHold tree(ptree, true);
    // The selection's indices, its words and the programme change together,
    // and a MIDI program change asked before this click loses to it.
    std::unique_lock<std::recursive_mutex> record;
    lockRecord(record);
    markProgrammeReplaced();
    const int64_t wanted[3] = {bank, subBank, preset};
    // Pointers to the members let one loop treat the levels alike, from the bank (0) down to the
    // preset (2). Levels above firstLevel keep their index, count and stored word.
    int64_t* const index[3] = {&mSelBank, &mSelSubBank, &mSelPreset};
    int64_t* const count[3] = {&mNbBank, &mNbSubBank, &mNbPreset};
    for (int level = firstLevel; level < 3; ++level) {
        // The count of the first level is used as last recorded. Each lower count depends on the
        // index just chosen above it, so the loop has to run from the top down.
        if (level > firstLevel)
            *count[level] = level == 1
                                ? ptree->GetNbrBanque(static_cast<int>(mSelBank))
                                : ptree->GetNbrInstrument(static_cast<int>(mSelBank), static_cast<int>(mSelSubBank));
        // Without wrapLower the wanted values of the lower levels are not used: an index that
        // still fits stays, any other becomes 0. Preset 12 is kept in a sub-bank of 20 presets and
        // becomes 0 in one of 8.
        if (level == firstLevel || wrapLower)
            *index[level] = wrapIndex(wanted[level], *count[level]);
        else if (*index[level] < 0 || *index[level] >= *count[level])
            *index[level] = 0;
        // Comes after count and index are both settled, since the stored word is computed from the
        // two.
        storeSelectionValue(level);
    }
    // The caller gets the result of the load; the selection has moved whatever that result is.
    return ReadModularParameter();
}

void Orvana::storeSelectionValue(int level)
{
    const int64_t index[3] = {mSelBank, mSelSubBank, mSelPreset};
    const int64_t count[3] = {mNbBank, mNbSubBank, mNbPreset};
    // The word is a ratio of index and count, so it also goes out of date when only the count
    // changes. With no current programme nothing is written.
    if (ParamProgramme* programme = getCurrentProgramme())
        storeWord(programme->selection[level], selectionRatio(index[level], count[level]));
}

long Orvana::SetIndicePreset(long bank, long subBank, long preset)
{
    // All three levels come from the arguments and go through wrapIndex, unlike in the
    // single-level setters below.
    return selectAndLoad(0, bank, subBank, preset, true);
}

long Orvana::SetIndiceFichier(long bank)
{
    // A new bank keeps the sub-bank and preset numbers where they exist there, otherwise the first
    // entry is taken.
    return selectAndLoad(0, bank, mSelSubBank, mSelPreset, false);
}

long Orvana::SetIndiceBanque(long subBank)
{
    return selectAndLoad(1, mSelBank, subBank, mSelPreset, false);
}

long Orvana::SetIndiceInstrument(long preset)
{
    // No count is refreshed on this path; the preset is wrapped against mNbPreset as it stands.
    return selectAndLoad(2, mSelBank, mSelSubBank, preset, false);
}

void Orvana::CopieEnCours(long flag)
{
    const TreeHold tree(ptree, true);
    // Only the flag is recorded here, under the tree's hold; nothing is copied.
    mCopyFlag = flag;
}

// ---- Queries --------------------------------------------------------------------------

long Orvana::GetIndiceFichier()
{
    return static_cast<long>(mSelBank);
}
long Orvana::GetIndiceBanque()
{
    return static_cast<long>(mSelSubBank);
}
long Orvana::GetIndiceInstrument()
{
    return static_cast<long>(mSelPreset);
}
// This and the two counts after it are the numbers recorded when the selection last moved or the
// tree last gave notice. GetNbrFichiers, GetNbrBanque and GetNbrInstrument ask the tree itself.
long Orvana::GetNbrFichierCourant()
{
    return static_cast<long>(mNbBank);
}
long Orvana::GetNbrBanqueCourante()
{
    return static_cast<long>(mNbSubBank);
}
long Orvana::GetNbrInstrumentCourant()
{
    return static_cast<long>(mNbPreset);
}

long Orvana::GetNbrFichiers()
{
    return ptree != nullptr ? ptree->GetNbrFichiers() : 0;
}

long Orvana::GetNbrBanque(long bank)
{
    return ptree != nullptr ? ptree->GetNbrBanque(treeIndex(bank)) : 0;
}

long Orvana::GetNbrInstrument(long bank, long subBank)
{
    // Without a tree the answer is -1, where the two counts above give 0, so a caller must not use
    // it as a size unchecked.
    return ptree != nullptr ? ptree->GetNbrInstrument(treeIndex(bank), treeIndex(subBank)) : -1;
}

bool Orvana::IsBankWritable(long bank)
{
    return ptree != nullptr && ptree->IsBankWritable(treeIndex(bank));
}

const char* Orvana::LectureNomFichier(long bank)
{
    // The name is returned as a pointer and no hold is taken here, so it may not outlive a change
    // of the tree. GetNomFichier wraps this call in a hold and copies the text.
    return ptree != nullptr ? ptree->lectureNomFichier(treeIndex(bank)) : kMissingName;
}

const char* Orvana::LectureNomBanque(long bank, long subBank)
{
    return ptree != nullptr ? ptree->lectureNomBanque(treeIndex(bank), treeIndex(subBank)) : kMissingName;
}

const char* Orvana::LectureNomInstrument(long bank, long subBank, long preset)
{
    return ptree != nullptr ? ptree->lectureNomInstrument(treeIndex(bank), treeIndex(subBank), treeIndex(preset))
                            : kMissingName;
}

// The copies hold the tree while they copy, so no change frees the name meanwhile.
void Orvana::GetNomFichier(char* name, long bank)
{
    if (name == nullptr)
        return;
    const TreeHold tree(ptree, true);
    copyName(name, LectureNomFichier(bank));
}

// The sub-bank comes before the bank, the reverse of LectureNomBanque. A negative bank means the
// selected one.
void Orvana::GetNomBanque(char* name, long subBank, long bank)
{
    if (name == nullptr)
        return;
    const TreeHold tree(ptree, true);
    // The selected bank is read inside the hold, so that index and name belong to the same state
    // of the tree.
    copyName(name, LectureNomBanque(bank < 0 ? static_cast<long>(mSelBank) : bank, subBank));
}

// Here the preset comes first. With bank and subBank both -1, preset 4 is looked up in the
// selected sub-bank; either one can also be given alone.
void Orvana::GetNomInstrument(char* name, long preset, long bank, long subBank)
{
    if (name == nullptr)
        return;
    const TreeHold tree(ptree, true);
    copyName(name, LectureNomInstrument(bank < 0 ? static_cast<long>(mSelBank) : bank,
                                        subBank < 0 ? static_cast<long>(mSelSubBank) : subBank, preset));
}

bool Orvana::bankNameExists(const char* name)
{
    return ptree != nullptr && name != nullptr && ptree->SearchBankName(name) >= 0;
}

bool Orvana::subbankNameExists(const char* name, long bank)
{
    if (ptree == nullptr || name == nullptr)
        return false;
    // The hold covers both steps, because the record pointer is only good while the tree does not
    // change.
    const TreeHold tree(ptree, true);
    const CBank* record = ptree->GetBankAt(treeIndex(bank));
    return record != nullptr && record->SearchSubBankName(name) >= 0;
}

bool Orvana::presetNameExists(const char* name, long bank, long subBank)
{
    if (ptree == nullptr || name == nullptr)
        return false;
    const TreeHold tree(ptree, true);
    const CBank* bankRecord = ptree->GetBankAt(treeIndex(bank));
    // A bank that does not exist gives a null record here too, so a bad index at either level
    // answers false.
    const CSubBank* record = bankRecord != nullptr ? bankRecord->GetSubBankAt(treeIndex(subBank)) : nullptr;
    return record != nullptr && record->SearchPresetName(name) >= 0;
}

// ---- The tree changed ------------------------------------------------------------------

// Called by the tree, with its lock held, on the thread that changed it: a
// level whose name is gone keeps its index, which the next load wraps.
// Nothing is loaded and no selection value is written.
void Orvana::findSelectionAgain()
{
    // The tree is used without a null test: this may be called only while ptree is set.
    PresetTree& t = *ptree;
    mNbBank = t.GetNbrFichiers();
    // The range is the full count, so the "All" entry can be matched here, whereas
    // prepareSaveTarget searches the real banks only.
    const int64_t bank = locateByName(mSelBank, mNbBank, mSelBankName,
                                      [&](int64_t i) { return t.lectureNomFichier(static_cast<int>(i)); });
    if (bank >= 0)
        mSelBank = bank;
    // The bank has to be settled first. If an insertion moved it from 2 to 3, sub-banks counted or
    // searched under 2 would be those of a neighbour.
    mNbSubBank = t.GetNbrBanque(static_cast<int>(mSelBank));
    const int64_t subBank = locateByName(mSelSubBank, mNbSubBank, mSelSubBankName, [&](int64_t m) {
        return t.lectureNomBanque(static_cast<int>(mSelBank), static_cast<int>(m));
    });
    if (subBank >= 0)
        mSelSubBank = subBank;
    // Likewise read under the sub-bank just found. The count is updated even when the preset's
    // name is gone, so mSelPreset may then lie at or beyond it.
    mNbPreset = t.GetNbrInstrument(static_cast<int>(mSelBank), static_cast<int>(mSelSubBank));
    const int64_t preset = locateByName(mSelPreset, mNbPreset, mSelPresetName, [&](int64_t k) {
        return t.lectureNomInstrument(static_cast<int>(mSelBank), static_cast<int>(mSelSubBank), static_cast<int>(k));
    });
    if (preset >= 0)
        mSelPreset = preset;
}

void Orvana::BankListChanged()
{
    // Each of the three notices repeats the search on all levels, since a change higher up also
    // affects which entries lie below it.
    findSelectionAgain();
}

void Orvana::SubBankListChanged()
{
    findSelectionAgain();
}

void Orvana::PresetListChanged()
{
    findSelectionAgain();
}
