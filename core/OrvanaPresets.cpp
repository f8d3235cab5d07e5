#include "core/Orvana.h"

namespace {

// Wraps an index into 0..count - 1: past the end is the first entry, before the
// start the last; an empty level gives 0.
int64_t wrapIndex(int64_t index, int64_t count)
{
    if (count <= 0 || index >= count)
        return 0;
    if (index < 0)
        return count - 1;
    return index;
}

}  // namespace

long Orvana::ReadModularParameter()
{
    // One writer of the whole record at a time. A MIDI program change on the
    // audio thread only tries, and loads at its next block when it must wait.
    std::unique_lock<std::recursive_mutex> lock;
    if (!lockRecord(lock)) {
        mPresetLoadDeferred = true;
        return 0;
    }
    ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr) {
        Panic();
        return 1;
    }
    // Read into a copy and stored whole, so no other thread sees half a preset.
    ParamProgramme staged;
    loadProgramme(*programme, staged);
    if (mCopyFlag == 0)
        resetToDefaults(staged);

    long result = 0;
    if (ptree == nullptr) {
        result = 1;
    } else {
        mNbBank = ptree->GetNbrFichiers();
        mSelBank = wrapIndex(mSelBank, mNbBank);
        mNbSubBank = ptree->GetNbrBanque(mSelBank);
        mSelSubBank = wrapIndex(mSelSubBank, mNbSubBank);
        mNbPreset = ptree->GetNbrInstrument(mSelBank, mSelSubBank);
        mSelPreset = wrapIndex(mSelPreset, mNbPreset);
        if (mCopyFlag == 0 && !ptree->ReadPreset(mSelBank, mSelSubBank, mSelPreset, staged))
            result = 1;
    }
    storeProgramme(*programme, staged);
    if (result != 0) {
        Panic();
        return result;
    }

    reapplyProgramme(true, false);
    updateDisplay();
    return 0;
}

long Orvana::WriteModularParameter()
{
    std::unique_lock<std::recursive_mutex> lock;
    const ParamProgramme* programme = getCurrentProgramme();
    if (ptree == nullptr || programme == nullptr || !lockRecord(lock))
        return 1;
    ParamProgramme snapshot;
    loadProgramme(*programme, snapshot);
    return ptree->WritePreset(mSelBank, mSelSubBank, mSelPreset, snapshot) ? 0 : 1;
}

// The tree changed under the selection: the library finds the selected preset
// again by its names.
void Orvana::BankListChanged() {}
void Orvana::SubBankListChanged() {}
void Orvana::PresetListChanged() {}
