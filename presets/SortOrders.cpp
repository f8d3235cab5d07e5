/*
 * Orders banks, sub-banks and presets by name and brings bank folder numbers in line with the
 * list. SortBanks arranges the pointers in memory; RenumberBankFolders then takes that order to
 * disk and back into each bank's index.
 */
#include "presets/SortOrders.h"

#include "common/PluginSpecific.h"
#include "presets/CBank.h"
#include "presets/CCPFileIO.h"
#include "presets/CPreset.h"
#include "presets/CSubBank.h"
#include "presets/LibraryFolders.h"

#include <cstring>

bool CompareBanks::operator()(const CBank* a, const CBank* b) const
{
    // User "A" against factory "B" gives false both ways, so the two count as equal.
    return std::strcmp(a->GetName(), b->GetName()) < 0 && !(a->IsWritable() && !b->IsWritable());
}

bool CompareSubBanks::operator()(const CSubBank* a, const CSubBank* b) const
{
    return std::strcmp(a->GetName(), b->GetName()) < 0;
}

bool ComparePresets::operator()(const CPreset* a, const CPreset* b) const
{
    return std::strcmp(a->GetName(), b->GetName()) < 0;
}

void SortBanks(std::vector<CBank*>& banks)
{
    const CompareBanks before;
    for (size_t i = 1; i < banks.size(); ++i) {
        CBank* bank = banks[i];
        size_t j = i;
        // The move stops at the first bank that need not give way, even if one further up would.
        for (; j > 0 && before(bank, banks[j - 1]); --j)
            banks[j] = banks[j - 1];
        banks[j] = bank;
    }
}

int RenumberBankFolders(PluginSpecific* specific, std::vector<CBank*>& banks)
{
    std::vector<int> numbers;
    for (const CBank* bank : banks)
        numbers.push_back(bank->GetIndex());
    const int result = RenumberFolders(specific, specific->saveFolder, CCPFileIO::FICHIER_STRING, numbers);
    // Indexes are copied back whatever the result.
    for (size_t j = 0; j < banks.size(); ++j)
        banks[j]->SetIndex(numbers[j]);
    return result;
}
