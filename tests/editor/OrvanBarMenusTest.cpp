// The toolbar's preset menus, save menus and name fields over the recording
// plug-in's tree of 2 factory banks, 3 user banks and "All" (N = 6).

#include "editor/ToolbarRig.h"

namespace {

using namespace toolbar_test;
using Calls = std::vector<std::string>;
using Entries = std::vector<std::string>;

// In the notation of shown(), ">" opens a submenu, "---" is a separator and " *" marks the checked
// entry. Separators take up positions: factory banks sit at 0 and 1, user banks 2 to 4 at 3 to 5,
// All (bank 5) at 7 and "New bank ..." at 9.
const Entries kBanks = {">Factory A", ">Factory B", "---",  ">User 1", ">User 2",
                        ">User 3",    "---",        ">All", "---",     "New bank ..."};

// Works on its own copy, so kBanks stays unchanged. The position counts separators and must lie
// inside the list.
Entries withCheck(Entries entries, size_t at)
{
    entries[at] += " *";
    return entries;
}

TEST_F(ToolbarTest, TheBankMenuPutsEachBankAtItsPositionAndChecksTheCurrentOne)
{
    // User bank b is checked at entry b + 1 because of the first separator: bank 2 at 3, bank 3 at
    // 4. All passes two separators, so bank 5 is at 7. The user banks add a delete entry naming
    // the current bank, at position 11.
    struct Case {
        long bank;
        Entries entries;
    } cases[] = {
        {0, withCheck(kBanks, 0)},
        {1, withCheck(kBanks, 1)},
        {2,
         [] {
             Entries e = withCheck(kBanks, 3);
             e.insert(e.end(), {"---", "Delete bank \"User 1\""});
             return e;
         }()},
        {3,
         [] {
             Entries e = withCheck(kBanks, 4);
             e.insert(e.end(), {"---", "Delete bank \"User 2\""});
             return e;
         }()},
        {5, withCheck(kBanks, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bank);
        plugin.select(c.bank, 0, 0);
        openBar();
        EXPECT_EQ(shown(bar->getBankMenu()), c.entries);
        closeBar();
    }
}

TEST_F(ToolbarTest, OnlyUserBanksOfferNewAndDeleteEntriesAndOnlyForTheCurrentLevel)
{
    plugin.select(2, 0, 1);
    openBar();
    COptionMenu* banks = bar->getBankMenu();

    EXPECT_EQ(shown(nested(banks, 0)), (Entries{">S00", ">S01"})) << "factory sub-banks";
    EXPECT_EQ(shown(nested(nested(banks, 0), 0)), (Entries{"P000", "P001", "P002"})) << "factory presets";
    EXPECT_EQ(shown(nested(banks, 7)), (Entries{">S50"})) << "All";

    EXPECT_EQ(shown(bar->getShownSubBankMenu()),
              (Entries{">S20 *", ">S21", "---", "New subbank ...", "---", "Delete sub bank \"S20\""}));
    // The sub-bank menu on the toolbar is the very menu nested under the current bank, not a copy,
    // so both routes lead to the same entries.
    EXPECT_EQ(bar->getShownSubBankMenu(), nested(banks, 3));
    EXPECT_EQ(shown(bar->getShownPresetMenu()),
              (Entries{"P200", "P201 *", "P202", "---", "New preset ...", "---", "Delete preset \"P201\""}));
    EXPECT_EQ(bar->getShownPresetMenu(), nested(nested(banks, 3), 0));
    EXPECT_EQ(shown(nested(nested(banks, 3), 1)), (Entries{"P210", "---", "New preset ..."})) << "not current";
    EXPECT_EQ(shown(nested(banks, 4)), (Entries{">S30", "---", "New subbank ..."})) << "not the current bank";

    // A current sub-bank with one preset, in a current bank with one sub-bank.
    closeBar();
    plugin.select(3, 0, 0);
    // Cut to one preset, in a bank that has the one sub-bank S30: the last item of a level gets no
    // delete entry.
    plugin.tree[3].subBanks[0].presets.resize(1);
    openBar();
    EXPECT_EQ(shown(bar->getShownSubBankMenu()), (Entries{">S30 *", "---", "New subbank ..."}));
    EXPECT_EQ(shown(bar->getShownPresetMenu()), (Entries{"P300 *", "---", "New preset ..."}));
}

TEST_F(ToolbarTest, TheSaveMenusListTheUserBanksWithBlankAndNewEntries)
{
    openBar();
    COptionMenu* save = bar->getSaveMenu();
    // The save menu starts at the first user bank, so its entry 0 is bank 2. No entry is checked,
    // and the inner lists carry a blank entry where the bank menu has a separator.
    EXPECT_EQ(shown(save), (Entries{">User 1", ">User 2", ">User 3", "---", "New bank ..."}));
    EXPECT_EQ(shown(nested(save, 0)), (Entries{">S20", ">S21", "", "New subbank ..."}));
    EXPECT_EQ(shown(nested(nested(save, 0), 0)), (Entries{"P200", "P201", "P202", "", "New preset ..."}));
    EXPECT_EQ(shown(nested(nested(save, 2), 1)), (Entries{"P410", "P411", "P412", "P413", "", "New preset ..."}));
}

TEST_F(ToolbarTest, MenuChoicesRouteToTheOperationOfTheirPosition)
{
    // Paths count separators and blanks. Under {3, 0} the presets P200 to P202 take 0 to 2, so new
    // is 4 and delete is 6; under save {0, 1} the one preset P210 leaves the blank at 1 and new at
    // 2. Save entry n stands for bank n + 2, so {1, 0, 1} selects preset 3 0 1. The current
    // preset, the blank sub-bank entry and an empty path call nothing.
    struct Case {
        const char* what;
        bool save;  // the save menu, else the bank menu
        std::vector<long> path;
        // Compared in order. For a new or saved item in an existing bank, CopieEnCours 1 and 0
        // enclose the SetIndicePreset to its place, then the creation runs, and a save writes
        // last.
        Calls calls;
    } cases[] = {
        {"a preset", false, {0, 1, 0}, {"SetIndicePreset 0 1 0"}},
        {"the current preset", false, {3, 0, 1}, {}},
        {"new preset",
         false,
         {3, 0, 4},
         {"CopieEnCours 1", "SetIndicePreset 2 0 0", "CopieEnCours 0", "NewInstrument"}},
        {"delete preset", false, {3, 0, 6}, {"SupprimeRepertoireInstrument 2 0 1"}},
        {"new sub-bank", false, {4, 2}, {"CopieEnCours 1", "SetIndicePreset 3 0 0", "CopieEnCours 0", "NewBanque"}},
        {"delete sub-bank", false, {3, 5}, {"SupprimeRepertoireBanque 2 0"}},
        {"new bank", false, {9}, {"NewFichier"}},
        {"delete bank", false, {11}, {"SupprimeRepertoireFichier 2"}},
        {"a dismissed bank menu", false, {}, {}},
        {"save into a new bank", true, {4}, {"NewFichier", "WriteModularParameter"}},
        {"save into a new sub-bank of the first user bank",
         true,
         {0, 3},
         {"CopieEnCours 1", "SetIndicePreset 2 0 0", "CopieEnCours 0", "NewBanque", "WriteModularParameter"}},
        {"save into a new sub-bank of the last user bank",
         true,
         {2, 4},
         {"CopieEnCours 1", "SetIndicePreset 4 0 0", "CopieEnCours 0", "NewBanque", "WriteModularParameter"}},
        {"save over a preset",
         true,
         {1, 0, 1},
         {"CopieEnCours 1", "SetIndicePreset 3 0 1", "CopieEnCours 0", "WriteModularParameter"}},
        {"save on the blank entry",
         true,
         {0, 1, 1},
         {"CopieEnCours 1", "SetIndicePreset 2 1 0", "CopieEnCours 0", "NewInstrument", "WriteModularParameter"}},
        {"save as a new preset",
         true,
         {0, 1, 2},
         {"CopieEnCours 1", "SetIndicePreset 2 1 0", "CopieEnCours 0", "NewInstrument", "WriteModularParameter"}},
        {"the blank sub-bank entry", true, {0, 2}, {}},
        {"a dismissed save menu", true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plugin.select(2, 0, 1);
        openBar();
        choose(c.save ? bar->getSaveMenu() : bar->getBankMenu(), c.path);
        EXPECT_EQ(plugin.calls, c.calls);
        // Counted after the choice, so the read has to come from the idle: the operation by itself
        // does not rebuild the menus.
        const int before = plugin.treeReads;
        bar->idle();
        EXPECT_EQ(plugin.treeReads, before + (c.calls.empty() ? 0 : 1)) << "rebuilt after every operation";
        closeBar();
    }
}

TEST_F(ToolbarTest, TheShownMenusReportLikeTheNestedOnes)
{
    plugin.select(2, 0, 1);
    openBar();
    // Paths are relative to the shown menu: 2 is P202 here, and 3 below is "New subbank ..." after
    // S20, S21 and a separator.
    choose(bar->getShownPresetMenu(), {2});
    EXPECT_EQ(plugin.calls, Calls{"SetIndicePreset 2 0 2"});
    plugin.clear();
    choose(bar->getShownSubBankMenu(), {3});
    EXPECT_EQ(plugin.calls, (Calls{"CopieEnCours 1", "SetIndicePreset 2 0 0", "CopieEnCours 0", "NewBanque"}));
}

TEST_F(ToolbarTest, ATreeWithoutUserBanksStillRoutesNewBankAndChecksTheCurrentBank)
{
    // N is 3 now, so All turns from bank 5 into bank 2 and the two factory banks keep their
    // places.
    plugin.tree = {plugin.tree[0], plugin.tree[1], plugin.tree[5]};
    for (long current : {1L, 2L}) {
        SCOPED_TRACE(current);
        plugin.select(current, 0, 0);
        openBar();
        Entries expected = {">Factory A", ">Factory B", "---", ">All", "---", "New bank ..."};
        // The separator at 2 shifts All to entry 3, while bank 1 is entry 1.
        expected[current == 2 ? 3 : 1] += " *";
        EXPECT_EQ(shown(bar->getBankMenu()), expected);
        EXPECT_EQ(shown(bar->getSaveMenu()), (Entries{"---", "New bank ..."}));
        choose(bar->getBankMenu(), {5});
        EXPECT_EQ(plugin.calls, Calls{"NewFichier"});
        plugin.clear();
        choose(bar->getSaveMenu(), {1});
        EXPECT_EQ(plugin.calls, (Calls{"NewFichier", "WriteModularParameter"})) << "saveAs(3, 0, 0)";
        closeBar();
    }
}

TEST_F(ToolbarTest, APresetNamedLikeMenuMarkupShowsAndLoadsLikeAnyOther)
{
    // Names starting with a dash could be taken for menu markup; as preset names they must stay
    // plain, enabled entries.
    plugin.tree[0].subBanks[0].presets = {"P000", "-x", "-GREY", "-"};
    openBar();
    EXPECT_EQ(shown(nested(nested(bar->getBankMenu(), 0), 0)), (Entries{"P000 *", "-x", "-GREY", "-"}));
    const COptionMenu* presets = bar->getShownPresetMenu();
    for (long i = 1; i < 4; ++i) {
        EXPECT_FALSE(presets->getEntry(i)->isSeparator());
        EXPECT_TRUE(presets->getEntry(i)->isEnabled());
    }
    choose(bar->getBankMenu(), {0, 0, 1});
    EXPECT_EQ(plugin.calls, Calls{"SetIndicePreset 0 0 1"});
}

TEST_F(ToolbarTest, CheckNameTakesOneTo31OfItsCharacters)
{
    // The length limit is tried from both sides, 31 and 32, and the empty name is refused. The
    // accented letter is two bytes in UTF-8, both outside ASCII.
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {std::string(31, 'a'), true},
        {std::string(32, 'a'), false},
        {"", false},
        {"Warm pad", false},
        {"AZaz09_()+-.&", true},
        {"x/y", false},
        {"caf\xc3\xa9", false},
        {"tab\t", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrvanBar::checkName(c.name.c_str()), c.ok) << c.name;
    EXPECT_FALSE(OrvanBar::checkName(nullptr));
}

TEST_F(ToolbarTest, CommittedNamesAreStoredOnlyWhenAllowedFreeAndShort)
{
    // A name passes two length checks: checkName allows 31, yet a commit stores at most 23, so 24
    // and 31 letters are refused here. Clashes count among siblings alone: P202 is taken in S20,
    // while P210 of S21 is free to use. The call carries bank, sub-bank and preset names together,
    // with the edited one replaced.
    struct Case {
        const char* what;
        long bank;
        int level;
        std::string typed;
        Calls calls;
    } cases[] = {
        {"a preset name", 2, 2, "Warm_2", {"SetNouveauxNoms User 1 S20 Warm_2", "WriteModularParameter"}},
        {"23 letters",
         2,
         2,
         std::string(23, 'w'),
         {"SetNouveauxNoms User 1 S20 " + std::string(23, 'w'), "WriteModularParameter"}},
        {"24 letters", 2, 2, std::string(24, 'w'), {}},
        {"31 letters", 2, 2, std::string(31, 'w'), {}},
        {"a space", 2, 2, "Warm 2", {}},
        {"nothing", 2, 2, "", {}},
        {"taken in the same sub-bank", 2, 2, "P202", {}},
        {"used in another sub-bank", 2, 2, "P210", {"SetNouveauxNoms User 1 S20 P210", "WriteModularParameter"}},
        {"a sub-bank name", 2, 1, "Leads", {"SetNouveauxNoms User 1 Leads P201", "WriteModularParameter"}},
        {"a sub-bank name taken in the bank", 2, 1, "S21", {}},
        {"a sub-bank name of another bank", 2, 1, "S30", {"SetNouveauxNoms User 1 S30 P201", "WriteModularParameter"}},
        {"a bank name", 2, 0, "User_4", {"SetNouveauxNoms User_4 S20 P201", "WriteModularParameter"}},
        {"a bank name taken", 2, 0, "Factory_B", {}},
        {"on a factory bank", 1, 2, "Warm_2", {}},
        {"a sub-bank on a factory bank", 0, 1, "Leads", {}},
        {"a bank on All", 5, 0, "Mine", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plugin.select(c.bank, 0, 1);
        // The usual "Factory B" contains a space and would be refused for that; with the
        // underscore the clash is what refuses it.
        plugin.tree[1].name = "Factory_B";
        openBar();
        const std::string before = fieldText(c.level);
        commitName(c.level, c.typed);
        EXPECT_EQ(plugin.calls, c.calls);
        EXPECT_EQ(fieldText(c.level), c.calls.empty() ? before : c.typed) << "the stored name shows again";
        closeBar();
        // Puts back the renamed bank, so each case starts from the same tree.
        plugin.tree = sixBanks();
    }
}

TEST_F(ToolbarTest, ANameCommittedWhileModifiedIsShownWithoutTheMarkOnceWritten)
{
    plugin.select(2, 0, 1);
    openBar();
    bar->presetModified();
    EXPECT_EQ(fieldText(2), "* P201");
    commitName(2, "Warm_2");
    EXPECT_EQ(fieldText(2), "Warm_2");
    EXPECT_FALSE(bar->isPresetModified());

    // A non-zero answer makes the write fail: the new name is shown, but the sound still counts as
    // modified.
    plugin.writeAnswer = 1;
    bar->presetModified();
    commitName(2, "Warm_3");
    EXPECT_EQ(fieldText(2), "* Warm_3") << "a failed write keeps the mark";
}

TEST_F(ToolbarTest, TheFieldKnowsWhileItIsBeingEdited)
{
    openBar();
    ToolbarTextEdit* field = bar->getNameField(2);
    EXPECT_FALSE(field->hasFocus());
    field->takeFocus();
    EXPECT_TRUE(field->hasFocus());
    field->looseFocus();
    EXPECT_FALSE(field->hasFocus());
    field->takeFocus();
    // Committing ends the edit by itself, with no looseFocus needed.
    field->commit("x");
    EXPECT_FALSE(field->hasFocus());
}

}  // namespace
