// The toolbar's preset menus, save menus and name fields.
//
// The menus report positions, so a position must always mean the entry it
// meant when the menu was built: the bank menu's positions are recorded while
// building (a tree without user banks has one separator fewer), and the
// counts each menu was built with are kept beside it.

#include "editor/OrvanBar.h"

#include <cstdio>
#include <cstring>

#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "widgets/BitmapManager.h"

namespace {

// One row per kind of menu, six in all; makeMenu turns a row into a control. The transparent flag
// picks which BitmapManager getter loads both bitmaps, so it applies to the normal and pressed
// images alike.
struct MenuLook {
    long tag;
    CRect rect;
    int bitmap;
    int pressedBitmap;
    bool transparent;
    long style;
    const char* tooltip;
};

const MenuLook kBankMenuLook = {OrvanBar::kBankMenuTag, CRect(99, 3, 106, 20), 132, 133, true, 3073, "Current Bank"};
const MenuLook kSaveMenuLook = {OrvanBar::kSaveMenuTag, CRect(45, 1, 76, 23), 130, 131, false, 2048, "Save As ..."};
const MenuLook kSubBankMenuLook = {OrvanBar::kSubBankMenuTag, CRect(229, 3, 236, 20), 135, 136, false, 3073,
                                   "Current Sub-bank"};
const MenuLook kSaveSubBankMenuLook = {
    OrvanBar::kSaveSubBankMenuTag, CRect(229, 3, 236, 20), 135, 135, false, 2048, "Save sub-bank"};
const MenuLook kPresetMenuLook = {OrvanBar::kPresetMenuTag, CRect(359, 3, 366, 20), 137, 138, false, 3073,
                                  "Current Preset"};
const MenuLook kSavePresetMenuLook = {
    OrvanBar::kSavePresetMenuTag, CRect(359, 3, 366, 20), 137, 137, false, 2048, "Save preset"};

// The longest title is "Delete sub bank" with a quoted 31-character name, 49 characters and a
// terminator, so 128 leaves ample room. snprintf would cut anything longer rather than overrun.
constexpr int kTitleSize = 128;

// The caller receives a new menu holding one reference. The two top menus keep it until
// releaseMenus; a nested menu's reference is given up in nest.
COptionMenu* makeMenu(const MenuLook& look, CControlListener* listener)
{
    auto bitmap = [&look](int id) {
        return look.transparent ? BitmapManager::getTransparentBitmap(id) : BitmapManager::getBitmap(id);
    };
    auto* menu = new COptionMenu(look.rect, listener, look.tag, bitmap(look.bitmap), bitmap(look.pressedBitmap),
                                 look.style);
    OrvanBar::setTooltip(menu, look.tooltip);
    return menu;
}

// Passing the current entry count as the index puts the entry at the end, so the count read just
// before an append is the position the new entry will report.
void append(COptionMenu* menu, const char* entry)
{
    menu->addEntry(entry, menu->getNbEntries(), 0);
}

// Names from the tree show as typed: "-x" is a preset, not a separator.
void appendName(COptionMenu* menu, const char* name)
{
    menu->addEntryLiteral(name, menu->getNbEntries(), 0);
}

// The parent's entry holds the nested menu from now on.
void nest(COptionMenu* parent, COptionMenu* child, const char* title)
{
    // Order matters: the parent's entry must hold the child before the creator's reference is
    // dropped, or the child would be destroyed here. The raw pointers kept in BankMenus stay valid
    // as long as the parent menu lives.
    parent->addEntry(child, title);
    child->forget();
}

// Adds two entries, a separator and the title, so the delete entry sits two positions after the
// "New ..." entry before it. menuChosen relies on that distance.
void appendDelete(COptionMenu* menu, const char* what, const char* name)
{
    char title[kTitleSize];
    std::snprintf(title, sizeof(title), "Delete %s \"%s\"", what, name);
    append(menu, "-");
    appendName(menu, title);
}

}  // namespace

// ---- Building ---------------------------------------------------------------------

void OrvanBar::releaseMenus()
{
    // The shown sub-bank and preset menus are also nested inside bankMenu, so they must leave the
    // view list before bankMenu is forgotten and takes them with it. Passing false keeps the
    // references, which are dropped just below.
    for (COptionMenu* menu : {saveMenu, shownBankMenu, shownSubBankMenu, shownPresetMenu})
        if (menu != nullptr)
            removeView(menu, false);
    if (saveMenu != nullptr)
        saveMenu->forget();
    if (bankMenu != nullptr)
        bankMenu->forget();
    saveMenu = bankMenu = shownBankMenu = shownSubBankMenu = shownPresetMenu = nullptr;
    // The records hold plain pointers into the menus just released, so they go at the same time.
    // The recorded positions return to -1, which means there is no such entry.
    banks.clear();
    newBankEntry = deleteBankEntry = saveNewBankEntry = -1;
}

// Rebuilds from nothing: releases the old menus, builds each bank's nested menus from the
// innermost outwards, records the positions menuChosen will compare with, then ticks and shows the
// menus of the current preset. It destroys the existing menus, so it must not run while one of
// them is still reporting a choice.
void OrvanBar::buildMenuBanks()
{
    releaseMenus();
    bankMenu = makeMenu(kBankMenuLook, this);
    saveMenu = makeMenu(kSaveMenuLook, this);

    bankCount = static_cast<int>(adapter->GetNbrFichier());
    // A negative count would become a huge size in the resize below.
    if (bankCount < 0)
        bankCount = 0;
    factoryBanks = 0;
    // Stops at the first writable bank, or at bankCount if there is none. The save menus' bank
    // numbers are counted from this index.
    while (factoryBanks < bankCount && !adapter->IsBankWritable(factoryBanks))
        ++factoryBanks;
    // The last bank is left out of the count. With 5 banks of which the first 2 are read-only,
    // this gives 5 - 2 - 1 = 2; with no writable bank it gives -1, which becomes 0.
    writableBanks = bankCount - factoryBanks - 1;
    if (writableBanks < 0)
        writableBanks = 0;
    banks.resize(static_cast<size_t>(bankCount));

    const long currentBank = adapter->GetIndiceFichier();
    const long currentSubBank = adapter->GetIndiceBanque();
    const long currentPreset = adapter->GetIndiceInstrument();
    char name[kNameSize];
    char current[kNameSize];
    // Terminates the buffer in place, so once a name has passed through here the same buffer can
    // be used again as it is, as the save menus do.
    auto terminated = [](char* text) {
        text[kNameSize - 1] = 0;
        return text;
    };

    for (int i = 0; i < bankCount; ++i) {
        BankMenus& bank = banks[static_cast<size_t>(i)];
        bank.writable = adapter->IsBankWritable(i);
        const bool w = bank.writable;
        bank.subBankMenu = makeMenu(kSubBankMenuLook, this);
        long n = adapter->GetNbrBanque(i);
        if (n < 0)
            n = 0;
        if (w)
            bank.saveSubBankMenu = makeMenu(kSaveSubBankMenuLook, this);

        for (long j = 0; j < n; ++j) {
            COptionMenu* presets = makeMenu(kPresetMenuLook, this);
            // A read-only bank still gets a null in savePresetMenus for each sub-bank, which keeps
            // that list in step with presetMenus and presetCounts under the same index j.
            COptionMenu* savePresets = w ? makeMenu(kSavePresetMenuLook, this) : nullptr;
            long c = adapter->GetNbrInstrument(i, j);
            if (c < 0)
                c = 0;
            bank.presetMenus.push_back(presets);
            bank.savePresetMenus.push_back(savePresets);
            bank.presetCounts.push_back(c);

            for (long p = 0; p < c; ++p) {
                adapter->GetNomInstrument(name, p, i, j);
                appendName(presets, terminated(name));
                if (w)
                    appendName(savePresets, name);
            }
            // The names fill positions 0 to c - 1, and both menus then get one entry at c and "New
            // preset ..." at c + 1. Adding an entry before these, or to one menu alone, would
            // break the arithmetic in menuChosen.
            if (w) {
                append(presets, "-");
                append(savePresets, "");
                append(presets, "New preset ...");
                append(savePresets, "New preset ...");
                // Deleting acts on the current preset, so the entry appears just in the menu of
                // the current sub-bank, at c + 3. With fewer than two presets it is left out, so
                // the last one cannot be deleted from here.
                if (i == currentBank && j == currentSubBank && c >= 2) {
                    adapter->GetNomInstrument(current, currentPreset, i, j);
                    appendDelete(presets, "preset", terminated(current));
                }
            }

            adapter->GetNomBanque(name, j, i);
            nest(bank.subBankMenu, presets, terminated(name));
            if (w)
                nest(bank.saveSubBankMenu, savePresets, name);
        }

        // Same layout as the preset menus, with n sub-banks in place of c presets: new at n + 1,
        // delete at n + 3.
        if (w) {
            append(bank.subBankMenu, "-");
            append(bank.saveSubBankMenu, "");
            append(bank.subBankMenu, "New subbank ...");
            append(bank.saveSubBankMenu, "New subbank ...");
            if (i == currentBank && n >= 2) {
                adapter->GetNomBanque(current, currentSubBank, i);
                appendDelete(bank.subBankMenu, "sub bank", terminated(current));
            }
        }
        // With 5 banks, the first 2 read-only and the next 2 writable, the banks land at 0, 1, 3,
        // 4 and 6, with separators at 2 and 5. "New bank ..." is then at 8 and a delete entry at
        // 10.
        if (w && i == factoryBanks)
            append(bankMenu, "-");
        if (i == bankCount - 1)
            append(bankMenu, "-");

        adapter->GetNomFichier(name, i);
        // Must be read before nest appends the entry, while the count still equals the position it
        // will get.
        bank.entry = bankMenu->getNbEntries();
        nest(bankMenu, bank.subBankMenu, terminated(name));
        if (w)
            nest(saveMenu, bank.saveSubBankMenu, name);
    }

    append(bankMenu, "-");
    newBankEntry = bankMenu->getNbEntries();
    append(bankMenu, "New bank ...");
    append(saveMenu, "-");
    saveNewBankEntry = saveMenu->getNbEntries();
    append(saveMenu, "New bank ...");

    const bool currentInTree = currentBank >= 0 && currentBank < bankCount;
    int writableCount = 0;
    for (const BankMenus& bank : banks)
        writableCount += bank.writable ? 1 : 0;
    // The current bank can be deleted if it is writable and at least one other writable bank would
    // remain.
    if (currentInTree && banks[static_cast<size_t>(currentBank)].writable && writableCount >= 2) {
        adapter->GetNomFichier(current, currentBank);
        appendDelete(bankMenu, "bank", terminated(current));
        deleteBankEntry = bankMenu->getNbEntries() - 1;
    }

    shownBankMenu = bankMenu;
    // If the current bank index is outside the tree, nothing is ticked and the toolbar shows just
    // the bank and save menus.
    if (currentInTree) {
        const BankMenus& bank = banks[static_cast<size_t>(currentBank)];
        // The bank needs its recorded position because separators shift it. Sub-bank and preset
        // indices serve directly as positions, since their names come first in their menus.
        bankMenu->checkEntryAlone(bank.entry);
        shownSubBankMenu = bank.subBankMenu;
        shownSubBankMenu->checkEntryAlone(currentSubBank);
        if (currentSubBank >= 0 && currentSubBank < static_cast<long>(bank.presetMenus.size())) {
            shownPresetMenu = bank.presetMenus[static_cast<size_t>(currentSubBank)];
            shownPresetMenu->checkEntryAlone(currentPreset);
        }
    }

    // The other banks' menus are not added as views; they are reached through the entries that
    // nest them.
    addView(saveMenu);
    addView(bankMenu);
    if (shownSubBankMenu != nullptr)
        addView(shownSubBankMenu);
    if (shownPresetMenu != nullptr)
        addView(shownPresetMenu);
}

// ---- Which menu reported ---------------------------------------------------------------

bool OrvanBar::lookForSBankMenu(COptionMenu* menu, int& bank) const
{
    // Menus of one level share a tag, so the pointer is what tells which bank reported.
    for (size_t i = 0; i < banks.size(); ++i)
        if (banks[i].subBankMenu == menu) {
            bank = static_cast<int>(i);
            return true;
        }
    return false;
}

bool OrvanBar::lookForPresetMenu(COptionMenu* menu, int& bank, int& subBank) const
{
    for (size_t i = 0; i < banks.size(); ++i)
        for (size_t j = 0; j < banks[i].presetMenus.size(); ++j)
            if (banks[i].presetMenus[j] == menu) {
                bank = static_cast<int>(i);
                subBank = static_cast<int>(j);
                return true;
            }
    return false;
}

bool OrvanBar::lookForSBankSaveMenu(COptionMenu* menu, int& bank) const
{
    for (size_t i = 0; i < banks.size(); ++i)
        if (banks[i].writable && banks[i].saveSubBankMenu == menu) {
            // Writable banks start at factoryBanks, so the result is never negative. With 2
            // read-only banks in front, bank 3 is returned as 1, and menuChosen adds the 2 back.
            bank = static_cast<int>(i) - factoryBanks;
            return true;
        }
    return false;
}

bool OrvanBar::lookForPresetSaveMenu(COptionMenu* menu, int& bank, int& subBank) const
{
    for (size_t i = 0; i < banks.size(); ++i)
        for (size_t j = 0; j < banks[i].savePresetMenus.size(); ++j)
            if (banks[i].writable && banks[i].savePresetMenus[j] == menu) {
                bank = static_cast<int>(i) - factoryBanks;
                subBank = static_cast<int>(j);
                return true;
            }
    return false;
}

// ---- Menu events -----------------------------------------------------------------

void OrvanBar::menuChosen(COptionMenu* menu)
{
    // The condition is written as a negation so that NaN is refused too. Below a million a float
    // holds whole numbers exactly, so the cast gives the true position.
    const float value = menu->getValue();
    // A dismissed menu reports -1.
    if (!(value >= 0.0f && value < 1e6f))
        return;
    const long v = static_cast<long>(value);
    int i = 0;
    int j = 0;
    bool handled = false;

    switch (menu->getTag()) {
    case kBankMenuTag:
        if (menu != bankMenu)
            break;
        if (v == newBankEntry) {
            adapter->createBank();
            handled = true;
        } else if (deleteBankEntry >= 0 && v == deleteBankEntry) {
            adapter->deleteBank(adapter->GetIndiceFichier());
            handled = true;
        }
        break;
    case kSubBankMenuTag: {
        if (!lookForSBankMenu(menu, i) || !banks[static_cast<size_t>(i)].writable)
            break;
        const long n = static_cast<long>(banks[static_cast<size_t>(i)].presetMenus.size());
        // With 4 sub-banks, 5 creates one and 7 deletes the current one; the separators at 4 and 6
        // match nothing.
        if (v == n + 1) {
            adapter->createSubBank(i);
            handled = true;
        } else if (v == n + 3) {
            adapter->deleteSubbank(i, adapter->GetIndiceBanque());
            handled = true;
        }
        break;
    }
    case kPresetMenuTag: {
        if (!lookForPresetMenu(menu, i, j))
            break;
        const BankMenus& bank = banks[static_cast<size_t>(i)];
        const long c = bank.presetCounts[static_cast<size_t>(j)];
        // Positions below c are presets, and c is the count from when the menu was built, not a
        // fresh one, so the position keeps its meaning even if the tree has changed since.
        if (v < c) {
            // The current preset is not read again: its unsaved changes stay.
            const bool isCurrent = adapter->GetIndiceFichier() == i && adapter->GetIndiceBanque() == j &&
                                   adapter->GetIndiceInstrument() == v;
            if (!isCurrent) {
                adapter->SetIndicePreset(i, j, v);
                handled = true;
            }
        } else if (bank.writable && v == c + 1) {
            adapter->createPreset(i, j);
            handled = true;
        } else if (bank.writable && v == c + 3) {
            adapter->deletePreset(i, j, adapter->GetIndiceInstrument());
            handled = true;
        }
        break;
    }
    case kSaveMenuTag:
        if (menu == saveMenu && v == saveNewBankEntry) {
            // An index one past the last stands for a new item: bankCount here, n for a sub-bank
            // and c for a preset further down.
            adapter->saveAs(bankCount, 0, 0);
            handled = true;
        }
        break;
    case kSaveSubBankMenuTag: {
        if (!lookForSBankSaveMenu(menu, i))
            break;
        const int b = factoryBanks + i;
        const long n = static_cast<long>(banks[static_cast<size_t>(b)].presetMenus.size());
        if (v == n + 1) {
            adapter->saveAs(b, n, 0);
            handled = true;
        }
        break;
    }
    case kSavePresetMenuTag: {
        if (!lookForPresetSaveMenu(menu, i, j))
            break;
        const int b = factoryBanks + i;
        const long c = banks[static_cast<size_t>(b)].presetCounts[static_cast<size_t>(j)];
        // The blank entry at c, like "New preset ...", saves a new preset.
        if (v <= c + 1) {
            // With 5 presets, 0 to 4 save over that preset, while 5 and 6 both pass 5, the first
            // free index.
            adapter->saveAs(b, j, v == c + 1 ? c : v);
            handled = true;
        }
        break;
    }
    default:
        break;
    }
    // The rebuild is left to a flag because it would release the very menu whose choice is being
    // handled here.
    if (handled)
        rebuildAll = true;
}

// ---- Names ------------------------------------------------------------------------

bool OrvanBar::checkName(const char* name)
{
    if (name == nullptr)
        return false;
    size_t length = 0;
    for (; name[length] != 0; ++length) {
        // Reached when a 32nd character is present, so 31 pass and 32 fail. It also bounds the
        // read on overlong text.
        if (length == kNameSize - 1)
            return false;
        const char c = name[length];
        // The loop ends at the terminator, so strchr is never asked for a zero character, which it
        // would find in any string.
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             std::strchr("_()+-.&", c) != nullptr;
        if (!allowed)
            return false;
    }
    return length > 0;
}

// Renames one level of the current preset's path. A read-only bank, a name that is too long or has
// a refused character, or one already taken at that level ends it with nothing written.
void OrvanBar::nameCommitted(long tag, const ToolbarTextEdit& field)
{
    const long bank = adapter->GetIndiceFichier();
    if (!adapter->IsBankWritable(bank))
        return;
    const std::string& text = field.getText();
    // The stored limit of 23 is tighter than the 31 checkName accepts, so it is tested separately.
    if (text.size() > static_cast<size_t>(kLongestStoredName) || !checkName(text.c_str()))
        return;

    // All three names are passed together, so the two that were not edited are sent as they are
    // currently held.
    const char* names[3] = {bankName, subBankName, presetName};
    switch (tag) {
    case kBankNameTag:
        if (adapter->bankNameExists(text.c_str()))
            return;
        names[0] = text.c_str();
        break;
    case kSubBankNameTag:
        if (adapter->subbankNameExists(text.c_str(), bank))
            return;
        names[1] = text.c_str();
        break;
    default:
        if (adapter->presetNameExists(text.c_str(), bank, adapter->GetIndiceBanque()))
            return;
        names[2] = text.c_str();
        break;
    }
    adapter->SetNouveauxNoms(names[0], names[1], names[2]);
    adapter->WriteModularParameter();
    rebuildAll = true;
}
