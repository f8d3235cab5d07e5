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
    mEngine->PanicReStart();
    if (mCopyFlag == 0)
        OrvanaDefaut();

    if (ptree == nullptr)
        return 1;
    mNbBank = ptree->GetNbrFichiers();
    mSelBank = wrapIndex(mSelBank, mNbBank);
    mNbSubBank = ptree->GetNbrBanque(mSelBank);
    mSelSubBank = wrapIndex(mSelSubBank, mNbSubBank);
    mNbPreset = ptree->GetNbrInstrument(mSelBank, mSelSubBank);
    mSelPreset = wrapIndex(mSelPreset, mNbPreset);

    ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr)
        return 1;
    if (mCopyFlag == 0 && !ptree->ReadPreset(mSelBank, mSelSubBank, mSelPreset, *programme))
        return 1;

    setProgram(0);
    updateDisplay();
    return 0;
}

long Orvana::WriteModularParameter()
{
    const ParamProgramme* programme = getCurrentProgramme();
    if (ptree == nullptr || programme == nullptr)
        return 1;
    return ptree->WritePreset(mSelBank, mSelSubBank, mSelPreset, *programme) ? 0 : 1;
}

// The tree changed under the selection: the library finds the selected preset
// again by its names.
void Orvana::BankListChanged() {}
void Orvana::SubBankListChanged() {}
void Orvana::PresetListChanged() {}
