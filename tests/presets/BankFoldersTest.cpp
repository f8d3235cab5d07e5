/*
 * Checks that the in-memory lists of banks, sub-banks and presets stay in step with their numbered
 * folders on disk. The tests build a small library, then create, sort, remove or rename entries
 * and compare the records' indices with the name files found in the folders. A file double logs
 * the calls and can make a chosen one fail, while the real files still change. Sorting moves
 * folders in two phases, first to bare numbers and then to their final prefixed names, and many
 * expectations rest on that order. Failures must leave records and folders in agreement.
 */
#include "LibraryRig.h"
#include "presets/CBank.h"
#include "presets/CPreset.h"
#include "presets/CSubBank.h"
#include "presets/LibraryFolders.h"
#include "presets/SortOrders.h"
#include "support/FileIODoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace orvana::test;

namespace {

const std::string kBank = "save/P0";

class BankFolders : public LibraryRig {
protected:
    // Sub-bank B0 of bank P0 on disk, with presets created in the given order.
    std::unique_ptr<CSubBank> subBankWith(const std::vector<std::string>& names)
    {
        // The sub-bank is built directly and not through AddSubBank, so its name file is written
        // by hand and its index set to match folder B0.
        put("save/P0/B0/NomBanque", "Soft");
        auto subBank = std::make_unique<CSubBank>(&specific);
        subBank->SetName("Soft");
        subBank->SetIndex(0);
        for (const auto& name : names) {
            auto* preset = new CPreset;
            preset->SetName(name.c_str());
            EXPECT_EQ(subBank->AddPreset(preset, kBank, 0, true), 0);
        }
        return subBank;
    }

    std::vector<std::string> presetNames(const CSubBank& subBank) const
    {
        // Gives the names in list order, whatever folder numbers the presets have.
        std::vector<std::string> names;
        for (int k = 0; k < subBank.GetNbPresets(); ++k)
            names.push_back(subBank.GetPresetAt(k)->GetName());
        return names;
    }

    // Every record's folder holds its name: the records agree with the disk.
    void expectRecordsMatchFolders(const CSubBank& subBank) const
    {
        // Looks up the folder by the preset's own index and not by its list position, so the check
        // also holds when a sort failed and the two may differ.
        for (int k = 0; k < subBank.GetNbPresets(); ++k) {
            const CPreset* preset = subBank.GetPresetAt(k);
            EXPECT_EQ(bytesOf("save/P0/B0/I" + std::to_string(preset->GetIndex()) + "/NomInstrument"),
                      preset->GetName());
        }
    }

    // Banks in folders P0, P1 ... in list order, with the given types.
    std::vector<CBank*> banksOnDisk(const std::vector<std::pair<std::string, bool>>& banks)
    {
        // The list's size before the push serves as both index and folder number. The file holds a
        // type word after the name, and the writable flag is the opposite of factory. The caller
        // must delete the banks.
        std::vector<CBank*> list;
        for (const auto& [name, factory] : banks) {
            auto* bank = new CBank(&specific);
            bank->SetName(name.c_str());
            bank->SetWritable(!factory);
            bank->SetIndex(static_cast<int>(list.size()));
            put("save/P" + std::to_string(list.size()) + "/NomPreset", name + (factory ? " FACTORY" : " USER"));
            list.push_back(bank);
        }
        return list;
    }
};

}  // namespace

TEST_F(BankFolders, CreatedPresetsGetTheirNumbersAndFolders)
{
    // Set up before the presets are created, so that the log holds their folder and file calls.
    ScopedFileIODouble double_;
    auto subBank = subBankWith({"Pad", "Bass", "Lead"});
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(subBank->GetPresetAt(k)->GetIndex(), k);
        EXPECT_EQ(bytesOf("save/P0/B0/I" + std::to_string(k) + "/Parametres"), "");
    }
    EXPECT_EQ(bytesOf("save/P0/B0/I0/NomInstrument"), "Pad");
    EXPECT_EQ(bytesOf("save/P0/B0/I2/NomInstrument"), "Lead");
    EXPECT_EQ(double_.script.logOf("Mkdir"),
              (std::vector<std::string>{"Mkdir save/P0/B0 I0", "Mkdir save/P0/B0 I1", "Mkdir save/P0/B0 I2"}));
    // The name file is the first one opened in a new folder; the counting functions look for that
    // file.
    EXPECT_EQ(double_.script.logOf("Open")[0], "Open save/P0/B0/I0/NomInstrument w");

    CBank bank(&specific);
    auto* created = new CSubBank(&specific);
    created->SetName("Keys");
    // The bank's list is empty, so the new sub-bank takes number 0 in save/P1, independent of the
    // B0 that exists under P0.
    EXPECT_EQ(bank.AddSubBank(created, "save/P1", true), 0);
    EXPECT_EQ(created->GetIndex(), 0);
    EXPECT_EQ(bytesOf("save/P1/B0/NomBanque"), "Keys");
    EXPECT_EQ(CBank::GetNbSubBankFile(&specific, "save/P1"), 1);
}

TEST_F(BankFolders, SortRenumbersPresetFoldersThroughBareNumbers)
{
    auto subBank = subBankWith({"Pad", "Bass", "Lead"});
    ScopedFileIODouble double_;
    EXPECT_EQ(subBank->Sort(kBank, 0), 0);
    EXPECT_EQ(presetNames(*subBank), (std::vector<std::string>{"Bass", "Lead", "Pad"}));
    // Pad, Bass, Lead in I0, I1, I2 become Bass, Lead, Pad. Moving I1 straight to I0 would meet
    // Pad's folder, so the folders first go to the bare numbers 0, 1, 2 and get their prefix back
    // once the old names are free.
    EXPECT_EQ(double_.script.logOf("Rename"),
              (std::vector<std::string>{"Rename save/P0/B0 I1 0", "Rename save/P0/B0 I2 1", "Rename save/P0/B0 I0 2",
                                        "Rename save/P0/B0 0 I0", "Rename save/P0/B0 1 I1", "Rename save/P0/B0 2 I2"}));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(subBank->GetPresetAt(k)->GetIndex(), k);
    expectRecordsMatchFolders(*subBank);

    // Cleared so that the next check sees only the second sort.
    double_.script.log.clear();
    EXPECT_EQ(subBank->Sort(kBank, 0), 0);
    EXPECT_TRUE(double_.script.logOf("Rename").empty()) << "a list in order renames nothing";
}

TEST_F(BankFolders, NamesSortByteByByteAndStably)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> sorted;
    };
    // Upper-case letters have smaller byte values than lower-case ones, so Zeta comes before
    // alpha. The last row has a duplicate, to show that equal names are not swapped.
    const Case cases[] = {
        {{"alpha", "Zeta"}, {"Zeta", "alpha"}},
        {{"b", "B", "a"}, {"B", "a", "b"}},
        {{"Pad", "Bass", "Pad"}, {"Bass", "Pad", "Pad"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names[0] + "...");
        fs::remove_all(at("save"));
        auto subBank = subBankWith(c.names);
        // Keeps the record pointers from before the sort, since two presets called Pad cannot be
        // told apart by name.
        std::vector<const CPreset*> before;
        for (int k = 0; k < subBank->GetNbPresets(); ++k)
            before.push_back(subBank->GetPresetAt(k));
        EXPECT_EQ(subBank->Sort(kBank, 0), 0);
        EXPECT_EQ(presetNames(*subBank), c.sorted);
        expectRecordsMatchFolders(*subBank);

        // Sub-banks sort by the same order.
        CBank bank(&specific);
        for (const auto& name : c.names) {
            auto* sb = new CSubBank(&specific);
            sb->SetName(name.c_str());
            ASSERT_EQ(bank.AddSubBank(sb, "save/P1", true), 0);
        }
        const CSubBank* firstOfEqual = bank.GetSubBankAt(0);
        EXPECT_EQ(bank.Sort("save/P1"), 0);
        std::vector<std::string> sorted;
        for (int m = 0; m < bank.GetNbSubBank(); ++m) {
            sorted.push_back(bank.GetSubBankAt(m)->GetName());
            EXPECT_EQ(bytesOf("save/P1/B" + std::to_string(m) + "/NomBanque"), sorted.back());
        }
        EXPECT_EQ(sorted, c.sorted);
        // True only for the row with two Pads. Bass moves to the front, so the Pad that was first
        // must now be at position 1.
        if (c.names.size() == 3 && c.names[0] == c.names[2]) {
            EXPECT_EQ(subBank->GetPresetAt(1), before[0]) << "equal names keep their order";
            EXPECT_EQ(bank.GetSubBankAt(1), firstOfEqual);
        }
    }
}

TEST_F(BankFolders, RemovingASubBankDeletesItsFolderAndTheSortClosesTheGap)
{
    CBank bank(&specific);
    for (const char* name : {"Bass", "Keys", "Pads"}) {
        auto* subBank = new CSubBank(&specific);
        subBank->SetName(name);
        ASSERT_EQ(bank.AddSubBank(subBank, kBank, true), 0);
        auto* preset = new CPreset;
        preset->SetName(name);
        ASSERT_EQ(subBank->AddPreset(preset, kBank, subBank->GetIndex(), true), 0);
    }
    // Created after the set-up, so its log covers only the removal and the sort.
    ScopedFileIODouble double_;
    EXPECT_EQ(bank.RemoveSubBankAt(kBank, 1), 0);
    EXPECT_FALSE(exists("save/P0/B1"));
    EXPECT_EQ(bank.GetNbSubBank(), 2);
    EXPECT_EQ(CBank::GetNbSubBankFile(&specific, kBank), 1) << "the gap hides B2 until the sort";

    EXPECT_EQ(bank.Sort(kBank), 0);
    // Only Pads has to move: its folder B2 goes to bare 1 and then to B1, while Bass already sits
    // in B0.
    EXPECT_EQ(double_.script.logOf("Rename").back(), "Rename save/P0 1 B1");
    EXPECT_EQ(double_.script.logOf("Rename").end()[-2], "Rename save/P0 B2 1");
    EXPECT_EQ(bytesOf("save/P0/B1/NomBanque"), "Pads");
    EXPECT_EQ(bytesOf("save/P0/B1/I0/NomInstrument"), "Pads");
    EXPECT_EQ(bank.GetSubBankAt(1)->GetIndex(), 1);
    EXPECT_EQ(CBank::GetNbSubBankFile(&specific, kBank), 2);
    // Nothing is left beside the numbered folders.
    EXPECT_EQ(std::distance(fs::directory_iterator(at(kBank)), {}), 2);

    // The two calls differ for a number that does not exist: removing from the list gives 0,
    // deleting the folder itself gives -1.
    EXPECT_EQ(bank.RemoveSubBankAt(kBank, 5), 0) << "outside the list: nothing";
    EXPECT_EQ(bank.DeleteSubBankFile(kBank, 5), -1);
    EXPECT_EQ(bank.GetNbSubBank(), 2);
}

TEST_F(BankFolders, RemovingAPresetDeletesItsWholeFolder)
{
    auto subBank = subBankWith({"Air", "Glass"});
    // An extra patch file, so the folder holds more than what creation wrote and the deletion has
    // to take that too.
    put("save/P0/B0/I1/Patch1", "single");
    EXPECT_EQ(subBank->RemovePresetAt(kBank, 0, 1), 0);
    EXPECT_EQ(subBank->GetNbPresets(), 1);
    EXPECT_FALSE(exists("save/P0/B0/I1"));
    EXPECT_EQ(std::distance(fs::directory_iterator(at("save/P0/B0")), {}), 2) << "NomBanque and I0";
    EXPECT_EQ(subBank->RemovePresetAt(kBank, 0, 4), 0) << "outside the list: nothing";
    EXPECT_EQ(subBank->GetNbPresets(), 1);

    // A folder someone else removed already is deleted as far as the list goes.
    fs::remove_all(at("save/P0/B0/I0"));
    // A folder that is already gone counts as deleted: the call gives 0 and the record leaves the
    // list.
    EXPECT_EQ(subBank->RemovePresetAt(kBank, 0, 0), 0);
    EXPECT_EQ(subBank->GetNbPresets(), 0);
}

TEST_F(BankFolders, CountsStopAtTheFirstMissingNameFile)
{
    for (const char* folder : {"I0", "I1", "I3"})
        put(std::string("save/P0/B0/") + folder + "/NomInstrument", "x");
    fs::create_directories(at("save/P0/B0/I2"));  // a folder without its name file
    put("save/P0/B0/NomBanque", "Soft");
    put("save/P0/NomPreset", "Pads");
    put("save/P1/NomPreset", "Keys");
    // The path makes NomPreset a directory, which must not count as a name file, so the bank count
    // below stays at 2.
    put("save/P2/NomPreset/oops", "a folder named like the name file");

    EXPECT_EQ(CBank::GetNbPrstFile(&specific, kBank, 0), 2);
    // Asks for one number and ignores the gap: I3 has its name file and gives 0, meaning present,
    // although the count above stops at 2 because I2 has none.
    EXPECT_EQ(CBank::IsPresetExisting(&specific, kBank, 0, 3), 0);
    EXPECT_EQ(CBank::IsPresetExisting(&specific, kBank, 0, 2), -1);
    EXPECT_EQ(CBank::GetNbSubBankFile(&specific, kBank), 1);
    EXPECT_EQ(CBank::IsSubBankExisting(&specific, kBank, 1), -1);
    EXPECT_EQ(CBank::GetNbBank(&specific), 2);
    EXPECT_EQ(CBank::IsBankExisting(&specific, 1), 0);
    EXPECT_EQ(CBank::GetNbPrstFile(&specific, "save/P9", 0), 0);
}

TEST_F(BankFolders, AtMost999PresetsCount)
{
    for (int k = 0; k < 1200; ++k)
        put("save/P0/B0/I" + std::to_string(k) + "/NomInstrument", "x");
    // All 1200 folders have their name file, so it is the limit and not a gap that ends the count.
    EXPECT_EQ(CBank::GetNbPrstFile(&specific, kBank, 0), 999);
}

TEST_F(BankFolders, BanksSortFactoryFirstAndRenumberInSave)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, bool>> banks;  // name, factory
        std::vector<std::string> sorted;
        std::vector<std::string> renames;
    };
    // A factory bank passes a user bank before it only when its own name is smaller: Brass moves
    // ahead of Zoo but not ahead of Alpha. In the first row Bass and Keys change places through
    // bare numbers, and Alpha keeps P2 without a rename.
    const Case cases[] = {
        {"factory banks by name, the user bank after",
         {{"Keys", true}, {"Bass", true}, {"Alpha", false}},
         {"Bass", "Keys", "Alpha"},
         {"Rename save P1 0", "Rename save P0 1", "Rename save 0 P0", "Rename save 1 P1"}},
        {"a user bank before a factory bank of greater name stays",
         {{"Alpha", false}, {"Brass", true}},
         {"Alpha", "Brass"},
         {}},
        {"a factory bank moves before a user bank of greater name",
         {{"Zoo", false}, {"Brass", true}},
         {"Brass", "Zoo"},
         {"Rename save P1 0", "Rename save P0 1", "Rename save 0 P0", "Rename save 1 P1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(at("save"));
        std::vector<CBank*> banks = banksOnDisk(c.banks);
        ScopedFileIODouble double_;
        SortBanks(banks);
        // Works on the list as SortBanks left it, bringing folders and indices to the new
        // positions.
        EXPECT_EQ(RenumberBankFolders(&specific, banks), 0);
        std::vector<std::string> sorted;
        for (size_t i = 0; i < banks.size(); ++i) {
            sorted.push_back(banks[i]->GetName());
            EXPECT_EQ(banks[i]->GetIndex(), static_cast<int>(i));
            // Compares only as many characters as the name has, because the type word follows it
            // in the file.
            EXPECT_EQ(bytesOf("save/P" + std::to_string(i) + "/NomPreset").substr(0, sorted.back().size()),
                      sorted.back());
        }
        EXPECT_EQ(sorted, c.sorted);
        EXPECT_EQ(double_.script.logOf("Rename"), c.renames);
        for (CBank* bank : banks)
            delete bank;
    }
}

TEST_F(BankFolders, RandomMixedBankListsSortSafely)
{
    std::mt19937 random(7);
    // Keys appears twice, so equal names are frequent, and alpha tests the byte order.
    const char* names[] = {"Alpha", "Bass", "Brass", "Keys", "Pads", "Zoo", "alpha", "Keys"};
    for (int round = 0; round < 200; ++round) {
        // Owns the banks apart from the list being sorted, so the sort only moves plain pointers
        // and the banks are freed once per round.
        std::vector<std::unique_ptr<CBank>> owned;
        std::vector<CBank*> banks;
        const int size = 1 + static_cast<int>(random() % 40);
        for (int n = 0; n < size; ++n) {
            owned.push_back(std::make_unique<CBank>(&specific));
            owned.back()->SetName(names[random() % 8]);
            owned.back()->SetWritable(random() % 2 == 0);
            banks.push_back(owned.back().get());
        }
        std::vector<CBank*> before = banks;
        SortBanks(banks);
        // Sorting both lists by address leaves out the order and shows whether a pointer was lost
        // or doubled. The rule itself is no strict weak ordering, since a user bank Alpha may
        // stand on either side of factory banks that are ordered among themselves.
        std::sort(before.begin(), before.end());
        std::vector<CBank*> after = banks;
        std::sort(after.begin(), after.end());
        ASSERT_EQ(after, before) << "the same banks, each once";
        // Factory banks in name order followed by user banks stay as they are.
        std::vector<CBank*> ordered = banks;
        // Builds a list that already obeys the rule, factory banks by name and then user banks by
        // name; SortBanks must return it unchanged.
        std::stable_sort(ordered.begin(), ordered.end(), [](const CBank* a, const CBank* b) {
            if (a->IsWritable() != b->IsWritable())
                return !a->IsWritable();
            return std::string(a->GetName()) < b->GetName();
        });
        std::vector<CBank*> again = ordered;
        SortBanks(again);
        EXPECT_EQ(again, ordered);
    }
}

TEST_F(BankFolders, CreatingNeverReusesANumberTakenOnDisk)
{
    auto subBank = subBankWith({"Air", "Glass", "Pad"});
    // The list holds three presets, so the next number would be 3, which is taken on disk without
    // the list knowing it.
    put("save/P0/B0/I3/NomInstrument", "another session's preset");
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        if (!folder) {
            fs::remove_all(at("save/P0/B0/I3"));
            put("save/P0/B0/I3", "a stray file");
        }
        // A local object will do, because a refused AddPreset does not put the record into the
        // list.
        CPreset preset;
        preset.SetName("Lead");
        EXPECT_EQ(subBank->AddPreset(&preset, kBank, 0, true), -21);
        EXPECT_EQ(subBank->GetNbPresets(), 3);
        EXPECT_EQ(bytesOf(folder ? "save/P0/B0/I3/NomInstrument" : "save/P0/B0/I3"),
                  folder ? "another session's preset" : "a stray file");
    }
    // A new bank has an empty list and so would pick B0, which exists on disk already; the refusal
    // must leave its name file alone.
    CBank bank(&specific);
    put("save/P0/B0/NomBanque", "Soft");
    CSubBank subBankRecord(&specific);
    EXPECT_EQ(bank.AddSubBank(&subBankRecord, kBank, true), -21);
    EXPECT_EQ(bank.GetNbSubBank(), 0);
    EXPECT_EQ(bytesOf("save/P0/B0/NomBanque"), "Soft");
}

TEST_F(BankFolders, AReadOnlySubBankFolderRefusesCreationAndDeletion)
{
    auto subBank = subBankWith({"Air", "Glass"});
    put("save/P0/B0/I1/Patch1", "single");
    openToOthers(home.path());
    ReadOnlyFolder readOnly(at("save/P0/B0"));

    const std::string report = inChild(
        [&] {
            // Collects what went wrong as text, so one run reports several failures at once; an
            // empty string means success.
            std::string failures;
            // Confirms first that the folder can still be read, so the -21 results below come from
            // writing and not from a folder that cannot be seen.
            if (CBank::GetNbPrstFile(&specific, kBank, 0) != 2)
                failures += "the folder is not even readable; ";
            auto* preset = new CPreset;
            preset->SetName("Lead");
            if (subBank->AddPreset(preset, kBank, 0, true) != -21)
                failures += "creation did not give -21; ";
            if (subBank->GetNbPresets() != 2)
                failures += "a record was added; ";
            if (subBank->RemovePresetAt(kBank, 0, 1) != -21)
                failures += "deletion did not give -21; ";
            if (subBank->GetNbPresets() != 2)
                failures += "the record was dropped; ";
            return failures;
        },
        true);
    EXPECT_EQ(report, "");
    // A refused deletion must not have emptied the folder on its way: the name, the parameters and
    // the patch file are still there.
    EXPECT_EQ(bytesOf("save/P0/B0/I1/NomInstrument"), "Glass");
    EXPECT_EQ(bytesOf("save/P0/B0/I1/Parametres"), "");
    EXPECT_EQ(bytesOf("save/P0/B0/I1/Patch1"), "single");
    EXPECT_FALSE(exists("save/P0/B0/I2"));
}

TEST_F(BankFolders, ALeftoverBareNumberStopsTheRenumbering)
{
    auto subBank = subBankWith({"Pad", "Bass", "Lead"});
    // Bare number 1 is needed in the first phase, for the second preset in the new order. The sort
    // has to refuse before its first rename, as the empty log shows, so nothing needs undoing.
    fs::create_directories(at("save/P0/B0/1"));
    ScopedFileIODouble double_;
    EXPECT_EQ(subBank->Sort(kBank, 0), -21);
    EXPECT_TRUE(double_.script.logOf("Rename").empty());
    expectRecordsMatchFolders(*subBank);
}

TEST_F(BankFolders, AFailingRenameIsUndoneAndTheRecordsAgreeWithTheDisk)
{
    // When the second rename fails, only Bass has moved, from I1 to 0, and goes back. When the
    // fourth fails, all three folders have bare numbers and must get their old ones again.
    for (int failing : {2, 4}) {  // the second rename of phase 1, the first of phase 2
        SCOPED_TRACE("rename " + std::to_string(failing) + " fails");
        fs::remove_all(at("save"));
        auto subBank = subBankWith({"Pad", "Bass", "Lead"});
        ScopedFileIODouble double_;
        double_.script.failNth("Rename", failing, -21);
        EXPECT_EQ(subBank->Sort(kBank, 0), -21);
        for (const auto& [folder, name] : {std::pair{"I0", "Pad"}, {"I1", "Bass"}, {"I2", "Lead"}})
            EXPECT_EQ(bytesOf(std::string("save/P0/B0/") + folder + "/NomInstrument"), name);
        expectRecordsMatchFolders(*subBank);
        // The four entries are NomBanque and the folders I0 to I2.
        EXPECT_EQ(std::distance(fs::directory_iterator(at("save/P0/B0")), {}), 4) << "no bare number left";
    }
}

TEST_F(BankFolders, RenameStaticsMoveOneFolderOfTheirLevelThroughItsBareNumber)
{
    put("save/P2/B1/I3/NomInstrument", "Air");
    ScopedFileIODouble double_;
    // The preset-level calls take the bank's path and the sub-bank number first: I3 in B1 goes to
    // bare 0 and then to I0. The CBank calls do the same one level up, moving B1 to 4 and then to
    // B4.
    EXPECT_EQ(CSubBank::RenameFileTemp(&specific, "save/P2", 1, 3, 0), 0);
    EXPECT_EQ(CSubBank::RenameFile(&specific, "save/P2", 1, 0), 0);
    EXPECT_EQ(CBank::RenameFileTemp(&specific, "save/P2", 1, 4), 0);
    EXPECT_EQ(CBank::RenameFile(&specific, "save/P2", 4), 0);
    // The rename is still attempted, so the last log line appears twice; the error comes from the
    // missing source folder.
    EXPECT_EQ(CBank::RenameFile(&specific, "save/P2", 4), -21) << "nothing bare left to move";
    EXPECT_EQ(double_.script.logOf("Rename"),
              (std::vector<std::string>{"Rename save/P2/B1 I3 0", "Rename save/P2/B1 0 I0", "Rename save/P2 B1 4",
                                        "Rename save/P2 4 B4", "Rename save/P2 4 B4"}));
    // The preset was moved within B1 first and then along with it, so it ends up under both new
    // numbers.
    EXPECT_EQ(bytesOf("save/P2/B4/I0/NomInstrument"), "Air");
}
