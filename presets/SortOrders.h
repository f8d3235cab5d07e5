#pragma once
// The orders of the library's lists. Names compare byte by byte, so "Z" goes
// before "a".

#include <vector>

class CBank;
class CSubBank;
class CPreset;
class PluginSpecific;

// a before b when its name is smaller, unless a is a user bank and b a
// factory bank: a user bank never moves before a factory bank.
struct CompareBanks {
    bool operator()(const CBank* a, const CBank* b) const;
};
struct CompareSubBanks {
    bool operator()(const CSubBank* a, const CSubBank* b) const;
};
struct ComparePresets {
    bool operator()(const CPreset* a, const CPreset* b) const;
};
struct CompareInt {
    bool operator()(int a, int b) const { return a < b; }
};

// Stable sort of a bank list by CompareBanks. That comparison is no strict
// weak order (a user bank and a factory bank of greater name go before each
// other in neither direction), so a standard sort could read outside the
// list; an insertion sort is safe with any comparison.
void SortBanks(std::vector<CBank*>& banks);

// Renames the bank folders P{i} in "save" after the list order and sets each
// bank's index to the number its folder has.
int RenumberBankFolders(PluginSpecific* specific, std::vector<CBank*>& banks);
