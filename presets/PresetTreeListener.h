#pragma once

// Notices of the process-wide preset tree: its bank, sub-bank or preset lists
// changed. Every instance and the editor's toolbar listen, so they can find
// their selection again. Called on the changing thread, with the tree held.
class PresetTreeListener {
public:
    virtual ~PresetTreeListener() = default;
    virtual void BankListChanged() = 0;
    virtual void SubBankListChanged() = 0;
    virtual void PresetListChanged() = 0;
};
