/*
 * Builds preset libraries as folders and name files on disk, lets a PresetTree load them, and
 * compares its text form, its lookups and the files it leaves behind with fixed expectations. A
 * tree comes either from the cache ambt.dat, which is read only when the marker session.dat is
 * present, or from a scan of "save", which also rewrites the cache. Destroying a tree touches the
 * disk too, so many tests end a tree's scope or reset it before they look at files. Later tests
 * cover markers shared between sessions, sorting, locking and reloads during lookups.
 */
#include "TreeRig.h"
#include "presets/CBank.h"
#include "presets/CPreset.h"
#include "presets/CSubBank.h"
#include "presets/PresetTree.h"
#include "support/FileIODoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace orvana::test;

namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

// Counts come before the items they announce: NBBK 01 is followed by one BANK, NBPR 02 by two
// PRST. Other tests change records by position (1 is NBBK, 2 the bank name, 6 NBPR, 7 the first
// preset), so a record inserted here would make them damage the wrong field.
Records padsCache(const std::string& version = "0000")
{
    return {{"ORVN", version}, {"NBBK", "01"}, {"BANK", "Pads"}, {"TYPE", "FACTORY"}, {"NBSB", "01"},
            {"SBNK", "Soft"},  {"NBPR", "02"}, {"PRST", "Air"},  {"PRST", "Glass"}};
}

}  // namespace

// GetNbBank counts the banks on disk while GetNbrFichiers also counts "All". With no bank on disk
// they give 0 and 1, and "All" takes index 0.
TEST_F(Tree, ALibraryWithoutABankHasOnlyTheAllBank)
{
    // An empty "save" is repaired into a first bank; a file in its place cannot be.
    put("save", "not a folder");
    auto tree = newTree();
    EXPECT_EQ(tree->GetNbBank(), 0);
    EXPECT_EQ(tree->GetNbrFichiers(), 1);
    EXPECT_STREQ(tree->lectureNomFichier(0), "All");
    EXPECT_EQ(tree->GetNbrBanque(0), 0);
    EXPECT_FALSE(tree->IsBankWritable(0));
}

// "All" sits just after the real banks, so its index equals GetNbBank, here 2. Sub-banks with the
// same name share one entry there: Leads of bank 0 and Leads of bank 1 give Saw, Square, Sync. The
// comparison heeds case, so "leads" gets an entry of its own.
TEST_F(Tree, LookupsAndTheAllBankGatherSubBanksByExactName)
{
    library({{"Synths", {{"Leads", {"Saw", "Square"}}, {"Pads", {"Warm"}}}},
             {"More", {{"Leads", {"Sync"}}, {"leads", {"Soft"}}}}});
    auto tree = newTree();
    const int all = 2;
    ASSERT_EQ(tree->GetNbBank(), 2);
    EXPECT_EQ(tree->GetNbrFichiers(), 3);
    EXPECT_EQ(tree->GetBankAt(all), tree->GetBankAt(2));
    EXPECT_STREQ(tree->lectureNomFichier(all), "All");
    EXPECT_EQ(describe(*tree), "Synths user [Leads: Saw Square; Pads: Warm; ] More user [Leads: Sync; leads: Soft; ] "
                               "All fixed [Leads: Saw Square Sync; Pads: Warm; leads: Soft; ] ");

    // The very records, with their home folders.
    CPreset* sync = tree->GetBankAt(all)->GetSubBankAt(0)->GetPresetAt(2);
    // Sync is third under Leads in "All" but first in its own sub-bank. Both lookups give the same
    // pointer, so its index and home numbers describe the place in bank 1, which is what an edit
    // made through "All" needs to reach the right folder.
    EXPECT_EQ(sync, tree->GetBankAt(1)->GetSubBankAt(0)->GetPresetAt(0));
    EXPECT_EQ(sync->GetHomeBank(), 1);
    EXPECT_EQ(sync->GetHomeSubBank(), 0);
    EXPECT_EQ(sync->GetHomePreset(), 0);
    EXPECT_EQ(sync->GetIndex(), 0);
    const CPreset* soft = tree->GetBankAt(all)->GetSubBankAt(2)->GetPresetAt(0);
    // Position and home differ here as well: sub-bank 2 of "All" is sub-bank 1 of bank 1.
    EXPECT_EQ(soft->GetHomeBank(), 1);
    EXPECT_EQ(soft->GetHomeSubBank(), 1);

    // What missing items answer.
    EXPECT_EQ(tree->GetNbrInstrument(0, 2), -1);
    // A sub-bank past the end counts 0 presets in "All" but -1 in a real bank, as the line above
    // shows. A caller that tests for -1 alone would miss the first case.
    EXPECT_EQ(tree->GetNbrInstrument(all, 3), 0);
    EXPECT_EQ(tree->GetNbrInstrument(3, 0), -1);
    EXPECT_EQ(tree->GetNbPresets(0, 0), 2);
    EXPECT_STREQ(tree->lectureNomFichier(-1), "Error");
    EXPECT_STREQ(tree->lectureNomFichier(3), "Error");
    EXPECT_STREQ(tree->lectureNomBanque(0, 2), "Error");
    EXPECT_STREQ(tree->lectureNomBanque(-1, 0), "Error");
    EXPECT_STREQ(tree->lectureNomInstrument(0, 0, 2), "Error");
    EXPECT_STREQ(tree->GetPresetName(0, 0, 1), "Square");
    EXPECT_EQ(tree->GetBankAt(-1), nullptr);
    EXPECT_EQ(tree->GetBankAt(3), nullptr);
    EXPECT_EQ(tree->GetNbrBanque(3), 0);
    EXPECT_FALSE(tree->IsBankWritable(all));
    EXPECT_FALSE(tree->IsBankWritable(-1));
    EXPECT_EQ(tree->SearchBankName("More"), 1);
    // The search by name covers the real banks only, so "All" is not found although lookups by
    // index reach it.
    EXPECT_EQ(tree->SearchBankName("All"), -1);
    EXPECT_EQ(tree->FillSubBankAll(2), -1);
}

// The last word of a name file is the type when it is FACTORY or USER and another word stands
// before it. "FACTORY" alone is therefore a name, and without a type the bank is writable. Words
// are joined again with one blank, so "Pad  Alpha" loses its second blank, and an empty file still
// counts as a bank with an empty name.
TEST_F(Tree, BankNameFilesGiveNameAndType)
{
    struct Case {
        const char* nameFile;
        const char* name;
        bool writable;
    };
    const Case cases[] = {
        {"Pads FACTORY", "Pads", false},
        {"Pads USER", "Pads", true},
        {"Pads", "Pads", true},
        {"Old Strings FACTORY", "Old Strings", false},
        {"Pads\nFACTORY\n", "Pads", false},
        {"", "", true},
        {"FACTORY", "FACTORY", true},
        {"Pad  Alpha\n", "Pad Alpha", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameFile);
        // Clears the folders of the previous case, so that P0 holds this case's files alone.
        fs::remove_all(at("save"));
        library({{c.nameFile, {{"Soft", {"Air"}}}}});
        auto tree = newTree();
        ASSERT_EQ(tree->GetNbBank(), 1);
        EXPECT_STREQ(tree->lectureNomFichier(0), c.name);
        EXPECT_EQ(tree->IsBankWritable(0), c.writable);
    }
}

// A name is every word of its file, so a name with a blank is read back whole
// by the scan, kept whole in the cache and found again by a save's check.
TEST_F(Tree, NamesWithABlankStayWholeThroughScanCacheAndTheSavesCheck)
{
    library({{"My Sounds", {{"Soft Pads", {"Air Glow", "Pad Alpha"}}}}});
    const std::string
        expected = "My Sounds user [Soft Pads: Air Glow Pad Alpha; ] All fixed [Soft Pads: Air Glow Pad Alpha; ] ";
    EXPECT_EQ(scanned(), expected);
    EXPECT_NE(bytesOf("ambt.dat").find("Pad Alpha"), std::string::npos);
    // The first tree above came from the folders. With the marker in place the next one comes from
    // the cache, so equal text shows that the blanks survived the writing and the reading of the
    // records.
    put("session.dat", "");
    auto tree = newTree();
    EXPECT_EQ(describe(*tree), expected);
    EXPECT_TRUE(tree->MatchesDisk(0, 0, 1));
    // The tree goes before the name file changes, because its destruction writes to the disk as
    // well.
    tree.reset();

    // A name file written with its terminator reads the same.
    put("save/P0/B0/I0/NomInstrument", std::string("Lead Beta\0", 10));
    EXPECT_NE(scanned().find("Soft Pads: Lead Beta Pad Alpha;"), std::string::npos);
}

TEST_F(Tree, AGapInTheBankNumbersHidesTheFoldersAfterIt)
{
    library({{"A", {{"S", {"p"}}}}, {"B", {{"S", {"p"}}}}, {"C", {{"S", {"p"}}}}, {"D", {{"S", {"p"}}}}});
    // The three renames leave P0, P1, P3 and P3x. The scan counts upwards from P0 and stops at the
    // missing P2, so C, now in P3, is not seen and the count is 2.
    fs::rename(at("save/P2"), at("save/P9"));
    fs::rename(at("save/P3"), at("save/P3x"));
    fs::rename(at("save/P9"), at("save/P3"));
    EXPECT_EQ(newTree()->GetNbBank(), 2);
}

TEST_F(Tree, ListenersHearEveryRegistrationInOrder)
{
    fs::create_directories(at("save"));
    auto tree = newTree();
    RecordingListener a;
    RecordingListener b;
    tree->AddPresetTreeListener(&a);
    tree->AddPresetTreeListener(&b);
    // A listener added twice is registered twice and hears each notice twice. One removal takes
    // away one registration, which is why a still hears the preset notice after the first removal.
    tree->AddPresetTreeListener(&a);
    tree->NotifyBankList();
    EXPECT_EQ(a.heard, (std::vector<std::string>{"bank", "bank"}));
    tree->RemovePresetTreeListener(&a);
    tree->NotifyPresetList();
    EXPECT_EQ(a.heard, (std::vector<std::string>{"bank", "bank", "preset"}));
    EXPECT_EQ(b.heard, (std::vector<std::string>{"bank", "preset"}));
    tree->RemovePresetTreeListener(&a);
    tree->RemovePresetTreeListener(&a);  // absent: nothing happens
    tree->NotifySubBankList();
    EXPECT_EQ(a.heard.size(), 3u);
    EXPECT_EQ(b.heard.back(), "subbank");
    // ClearAll ends the registrations too: b has heard three notices by now, and the notice sent
    // after it leaves the number at three.
    tree->ClearAll();
    tree->NotifySubBankList();
    EXPECT_EQ(b.heard.size(), 3u);
}

// The size follows from the record layout of four id bytes, two length bytes and the payload. Nine
// records take 9 * 6 = 54 bytes of headers, the payloads 4+2+4+7+2+4+2+3+5 = 33, together 87.
TEST_F(Tree, TheScanWritesTheCacheRecordsExactly)
{
    library(kPads);
    newTree();
    EXPECT_EQ(bytesOf("ambt.dat"), recordBytes(padsCache()));
    EXPECT_EQ(bytesOf("ambt.dat").size(), 87u);

    fs::remove_all(at("save"));
    library({{"Pads", {{"Soft", {"Air"}}}}});
    newTree();
    // This name file has no type word, yet the cache states USER outright. The length 10 is given
    // because the literal contains a NUL.
    EXPECT_NE(bytesOf("ambt.dat").find(std::string("TYPE\x00\x04USER", 10)), std::string::npos);

    fs::remove_all(at("save"));
    std::vector<BankSpec> many(123, BankSpec{"Bank", {{"Soft", {"Air"}}}});
    library(many);
    auto tree = newTree();
    EXPECT_EQ(tree->GetNbBank(), 123);
    // The version record takes 4 + 2 + 4 = 10 bytes, so the bank count starts at offset 10 and
    // fills 4 + 2 + 3 = 9. The literal is split after \x03 because a hex escape takes in every hex
    // digit that follows and would swallow "123".
    EXPECT_EQ(bytesOf("ambt.dat").substr(10, 9), std::string("NBBK\x00\x03"
                                                             "123",
                                                             9));
}

TEST_F(Tree, ACacheLeftByACleanExitIsReadAndItsVersionWrittenBack)
{
    // Folders and cache disagree, so the test sees which one the tree came from.
    library({{"Keys", {{"Hard", {"Rhodes"}}}}});
    put("ambt.dat", recordBytes(padsCache("ABCD")));
    put("session.dat", "");
    {
        // The inner block destroys the tree before the cache is examined below, since the rewrite
        // happens on destruction.
        auto tree = newTree();
        EXPECT_FALSE(exists("session.dat")) << "the marker is used up";
        // Pads exists only in the cache and Keys only in the folders, so this text can come from
        // nowhere but the records.
        EXPECT_EQ(describe(*tree), "Pads fixed [Soft: Air Glass; ] All fixed [Soft: Air Glass; ] ");
        EXPECT_STREQ(tree->GetCacheVersion(), "ABCD");
    }
    // Destruction rewrote the cache from the folders, with the version read.
    EXPECT_EQ(bytesOf("ambt.dat").substr(0, 10), std::string("ORVN\x00\x04"
                                                             "ABCD",
                                                             10));
    EXPECT_NE(bytesOf("ambt.dat").find("Rhodes"), std::string::npos);

    // A second record of another id but with a number is taken as NBBK.
    Records records = padsCache();
    records[1].first = "XXXX";
    put("ambt.dat", recordBytes(records));
    put("session.dat", "");
    EXPECT_EQ(describe(*newTree()), "Pads fixed [Soft: Air Glass; ] All fixed [Soft: Air Glass; ] ");

    // A tree read from the cache equals the scanned one.
    const std::string fromFolders = scanned();
    put("session.dat", "");
    EXPECT_EQ(describe(*newTree()), fromFolders);
}

// A tree is built from a cache only if the whole of it can be read. One bad record makes the tree
// come from the folders, and the scan replaces the file with good bytes. Valid but overlong names
// are a different case: they are accepted and shortened.
TEST_F(Tree, ACacheIsTrustedNoFurtherThanItProves)
{
    library({{"Keys FACTORY", {{"Hard", {"Rhodes", "Wurli"}}, {"Soft", {"Felt"}}}}, {"Mine", {{"Hard", {"Clav"}}}}});
    const std::string expected = scanned();
    const std::string good = bytesOf("ambt.dat");
    const auto folders = saveFolder();
    const std::string name512(512, 'n');

    std::vector<std::pair<std::string, std::string>> caches;
    // Cuts the cache at each length from 0 to one byte short of whole, so it ends inside an id, a
    // length, a payload or exactly between two records. The last kind reads without error until
    // the next expected record is missing.
    for (size_t cut = 0; cut < good.size(); ++cut)
        caches.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
    Records records = padsCache();
    // Counts that can be read may still be refused: neither 00 nor 1000 presets is accepted for a
    // sub-bank. The two NBBK cases below fail earlier, as the text gives no usable int.
    records[6].second = "00";
    caches.emplace_back("NBPR 00", recordBytes(records));
    records[6].second = "1000";
    caches.emplace_back("NBPR 1000", recordBytes(records));
    records = padsCache();
    records[1].second = "99999999999";
    caches.emplace_back("NBBK 99999999999", recordBytes(records));
    records[1].second = "many";
    caches.emplace_back("NBBK not a number", recordBytes(records));
    // The version record in front is sound, so the failure comes from the second record. Its
    // length bytes 02 01 mean 2 * 256 + 1 = 513, one more than a payload may hold, although the
    // 513 bytes are really there.
    caches.emplace_back("a length of 513", good.substr(0, 10) + std::string("NBBK\x02\x01", 6) + std::string(513, '1'));

    for (const auto& [name, bytes] : caches) {
        SCOPED_TRACE(name);
        put("ambt.dat", bytes);
        put("session.dat", "");
        auto tree = newTree();
        EXPECT_EQ(describe(*tree), expected);
        EXPECT_EQ(bytesOf("ambt.dat"), good) << "the scan rewrote it";
    }

    // Names of 512 bytes are cut to the library's 23.
    records = padsCache();
    records[2].second = name512;
    records[7].second = name512;
    put("ambt.dat", recordBytes(records));
    put("session.dat", "");
    auto tree = newTree();
    EXPECT_EQ(std::string(tree->lectureNomFichier(0)), name512.substr(0, 23));
    EXPECT_EQ(std::string(tree->lectureNomInstrument(0, 0, 0)), name512.substr(0, 23));
    // Destroying the tree first includes whatever its destructor writes in the comparison, so the
    // shortened names are shown not to reach the folders.
    tree.reset();
    EXPECT_EQ(saveFolder(), folders) << "nothing on disk changed but the cache";
}

TEST_F(Tree, OddEntriesWhereTheLibraryExpectsFiles)
{
    library(kPads);
    const std::string expected = scanned();

    // A folder named like the cache: read fails, the scan cannot write it.
    fs::remove(at("ambt.dat"));
    // A folder in the cache's place can be neither read as records nor opened for writing. The
    // tree must still come from the scan, and the folder must still be there afterwards.
    fs::create_directories(at("ambt.dat"));
    put("session.dat", "");
    EXPECT_EQ(describe(*newTree()), expected);
    EXPECT_TRUE(fs::is_directory(at("ambt.dat")));
    fs::remove_all(at("ambt.dat"));

    // "NomPreset" a folder or a FIFO: that bank is not counted, nothing blocks.
    library({{"Pads FACTORY", {{"Soft", {"Air"}}}}, {"Keys", {{"Soft", {"Air"}}}}});
    fs::remove(at("save/P1/NomPreset"));
    ASSERT_EQ(::mkfifo(at("save/P1/NomPreset").c_str(), 0644), 0);
    // Opening a FIFO for reading normally waits for a writer, and none will come here. The child
    // process and its alarm turn such a wait into a failed test after 20 seconds instead of a test
    // run that hangs.
    const std::string report = inChild([&] {
        ::alarm(20);
        return PresetTree(&specific).GetNbBank() == 1 ? std::string() : std::string("FIFO bank counted");
    });
    EXPECT_EQ(report, "");
    fs::remove(at("save/P1/NomPreset"));
    fs::create_directories(at("save/P1/NomPreset"));
    // The bank in P0 is intact and still counts, so an unreadable name file in P1 ends the count
    // at 1 and not at 0.
    EXPECT_EQ(newTree()->GetNbBank(), 1);

    // "save" a file: no bank.
    fs::remove_all(at("save"));
    put("save", "not a folder");
    EXPECT_EQ(newTree()->GetNbBank(), 0);
    EXPECT_EQ(bytesOf("save"), "not a folder");
}

TEST_F(Tree, AnUnreadableCacheOrAnUnwritableDataFolderStillGivesTheTree)
{
    library(kPads);
    const std::string expected = scanned();
    put("session.dat", "");
    fs::permissions(at("ambt.dat"), fs::perms::none);
    openToOthers(home.path());
    // The mode is set again because the call in between works on the same folders, and the test
    // needs the cache to be unreadable whatever that call did.
    fs::permissions(at("ambt.dat"), fs::perms::none);
    {
        // The inner block ends the read-only state before the permissions are given back below.
        // The marker asks for the cache, the cache cannot be opened, and the scan that replaces it
        // cannot save its result.
        ReadOnlyFolder readOnly(data);
        const std::string report = inChild(
            [&] {
                PresetTree tree(&specific);
                return describe(tree) == expected ? std::string() : "got " + describe(tree);
            },
            true);
        EXPECT_EQ(report, "");
    }
    fs::permissions(at("ambt.dat"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(bytesOf("ambt.dat").size(), 87u) << "the old cache stays whole";
}

// The session number is the count of running files plus one: 0, 1 and 2 files give sessions 1, 2
// and 3. The marker for a clean exit is left on destruction only when exactly one file is counted.
TEST_F(Tree, SessionMarkers)
{
    library(kPads);
    struct Case {
        int running;
        int sessionNumber;
        bool writesSessionFile;
    };
    for (const Case c : {Case{0, 1, false}, Case{1, 2, true}, Case{2, 3, false}}) {
        SCOPED_TRACE(c.running);
        fs::remove_all(at(kOrvanaProductFolder));
        runningFiles(c.running);
        // A marker left by an earlier case would hide whether this tree wrote one.
        fs::remove(at("session.dat"));
        {
            auto tree = newTree();
            EXPECT_EQ(tree->GetNbSessions(), c.running);
            EXPECT_EQ(tree->GetSessionNumber(), c.sessionNumber);
        }
        EXPECT_EQ(exists("session.dat"), c.writesSessionFile);
    }

    // Only names starting exactly with "running" count.
    fs::remove_all(at(kOrvanaProductFolder));
    put(std::string(kOrvanaProductFolder) + "/runningX", "");
    put(std::string(kOrvanaProductFolder) + "/Running1", "");
    fs::create_directories(at(std::string(kOrvanaProductFolder) + "/running-folder"));
    // The count of 1 is runningX alone. Running1 differs in case, and running-folder has the right
    // beginning but is a folder.
    EXPECT_EQ(newTree()->GetNbSessions(), 1);
}

TEST_F(Tree, WithoutACleanExitMarkerTheCacheIsDroppedAndTheFoldersScanned)
{
    library({{"Keys", {{"Hard", {"Rhodes"}}}}});
    put("ambt.dat", recordBytes(padsCache()));
    auto tree = newTree();
    EXPECT_EQ(describe(*tree), "Keys user [Hard: Rhodes; ] All fixed [Hard: Rhodes; ] ");
    EXPECT_NE(bytesOf("ambt.dat").find("Rhodes"), std::string::npos);
}

TEST_F(Tree, OtherSessionsAskForAReloadThroughModifiedMarkers)
{
    library(kPads);
    runningFiles(2);
    auto tree = newTree();
    ASSERT_EQ(tree->GetSessionNumber(), 3);
    // This is session 3 of three, so the markers go to 1 and 2 and not to itself; otherwise it
    // would answer its own change with a reload.
    tree->FileSessionModified();
    EXPECT_TRUE(exists("modified1"));
    EXPECT_TRUE(exists("modified2"));
    EXPECT_FALSE(exists("modified3"));

    RecordingListener listener;
    tree->AddPresetTreeListener(&listener);
    library({{"Pads FACTORY", {{"Soft", {"Air", "Glass", "Haze"}}}}});  // another session added Haze
    EXPECT_EQ(tree->UpdateSessionTree(), 0);
    EXPECT_TRUE(listener.heard.empty()) << "no marker for session 3";

    tree->CreateMSF(3);
    EXPECT_TRUE(tree->IsMSFExisting(3));
    // Without a cache the update leaves the marker in place, so the request is not lost and the
    // next update can still act on it.
    fs::remove(at("ambt.dat"));
    tree->UpdateSessionTree();
    EXPECT_TRUE(listener.heard.empty()) << "without a cache nothing changes";
    EXPECT_TRUE(exists("modified3"));
    EXPECT_EQ(tree->GetNbrInstrument(0, 0), 2);

    // An empty cache is enough to let the update go ahead. The new preset Haze appears although
    // the file holds no record, so the reload takes its data from the folders.
    put("ambt.dat", "");
    tree->UpdateSessionTree();
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"bank", "subbank", "preset"}));
    EXPECT_FALSE(exists("modified3"));
    EXPECT_EQ(describe(*tree), "Pads fixed [Soft: Air Glass Haze; ] All fixed [Soft: Air Glass Haze; ] ");

    // A forced reload needs no marker.
    library({{"Pads FACTORY", {{"Soft", {"Air"}}}}});
    // Writing the library again does not remove older folders, so the two extra presets are
    // deleted by hand before the reload.
    fs::remove_all(at("save/P0/B0/I1"));
    fs::remove_all(at("save/P0/B0/I2"));
    tree->ReloadTree();
    EXPECT_EQ(tree->GetNbrInstrument(1, 0), 1);
    // Three notices came from the update and three more from the forced reload.
    EXPECT_EQ(listener.heard.size(), 6u);

    // With fewer than two sessions edits post nothing.
    fs::remove_all(at(kOrvanaProductFolder));
    // The marker posted earlier is removed first, so that its absence afterwards proves that this
    // call wrote nothing.
    fs::remove(at("modified1"));
    tree->FileSessionModified();
    EXPECT_FALSE(exists("modified1"));
    tree->RemoveMSF(2);
    EXPECT_FALSE(tree->IsMSFExisting(2));
}

TEST_F(Tree, SortPutsFactoryBanksFirstRenamesTheFoldersAndRefreshesAll)
{
    library({{"Keys FACTORY", {{"Soft", {"Rhodes"}}}},
             {"Bass FACTORY", {{"Soft", {"Moog"}}}},
             {"Alpha", {{"Soft", {"Mine"}}}}});
    auto tree = newTree();
    ScopedFileIODouble double_;
    EXPECT_EQ(tree->Sort(), 0);
    // Banks that change places go through plain numbers first: P1 to 0 and P0 to 1, then 0 to P0
    // and 1 to P1. Renaming P1 straight to P0 would meet the folder still standing there. Alpha
    // keeps its place as P2, so it is not renamed.
    EXPECT_EQ(double_.script.logOf("Rename"), (std::vector<std::string>{"Rename save P1 0", "Rename save P0 1",
                                                                        "Rename save 0 P0", "Rename save 1 P1"}));
    EXPECT_EQ(describe(*tree), "Bass fixed [Soft: Moog; ] Keys fixed [Soft: Rhodes; ] Alpha user [Soft: Mine; ] "
                               "All fixed [Soft: Moog Rhodes Mine; ] ");
    EXPECT_EQ(bytesOf("save/P0/NomPreset"), "Bass FACTORY");
    // "All" was rebuilt in the new order, so Rhodes comes second under Soft, and its home bank
    // follows the move from 0 to 1.
    const CPreset* rhodes = tree->GetBankAt(3)->GetSubBankAt(0)->GetPresetAt(1);
    EXPECT_EQ(rhodes->GetHomeBank(), 1);
    EXPECT_EQ(tree->GetBankAt(1)->GetIndex(), 1);
}

TEST_F(Tree, TheAudioThreadsSingleTryNeverWaits)
{
    library(kPads);
    auto tree = newTree();
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        tree->Lock();
        // The flag is set after the lock is taken, so the main thread tries only when the lock is
        // surely held by another thread.
        held = true;
        while (!release)
            std::this_thread::yield();
        tree->Unlock();
    });
    while (!held)
        std::this_thread::yield();
    // EXPECT and not ASSERT: an early return here would destroy a thread that was never joined,
    // and that ends the whole program.
    EXPECT_FALSE(tree->TryLock());
    release = true;
    holder.join();
    ASSERT_TRUE(tree->TryLock());
    EXPECT_TRUE(tree->TryLock()) << "recursive for the thread that holds it";
    // The lock counts its holds, so two successful tries need two unlocks before another thread
    // could take it.
    tree->Unlock();
    tree->Unlock();
}

// Run under AddressSanitizer: a reader never meets a freed record.
TEST_F(Tree, LookupsDuringReloadsAndSortsSeeOnlyLiveRecords)
{
    library({{"Keys FACTORY", {{"Soft", {"Rhodes", "Wurli"}}}}, {"Bass", {{"Soft", {"Moog"}}}}});
    auto tree = newTree();
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        for (int n = 0; n < 30; ++n) {
            tree->ReloadTree();
            tree->Sort();
        }
        stop = true;
    });
    size_t characters = 0;
    while (!stop) {
        // The lock is held over the whole walk, counts included. A reload or sort between two
        // lookups could change the indices and free the record that the pointer refers to.
        tree->Lock();
        const int all = tree->GetNbBank();
        for (int m = 0; m < tree->GetNbrBanque(all); ++m)
            for (int k = 0; k < tree->GetNbrInstrument(all, m); ++k) {
                const CPreset* preset = tree->GetBankAt(all)->GetSubBankAt(m)->GetPresetAt(k);
                // Reading the name and the home number touches the record's memory, which is what
                // lets the sanitizer notice a freed one. The sum keeps the reads in use.
                characters += std::string(preset->GetName()).size() + preset->GetHomeBank();
            }
        tree->Unlock();
    }
    editor.join();
    EXPECT_GT(characters, 0u);
    EXPECT_EQ(tree->GetNbrInstrument(2, 0), 3);
}

// No tree is needed: the first call moves save/P3 to the plain number save/0, the second moves
// save/0 to save/P0. These are the two halves of a renumbering.
TEST_F(Tree, BankRenameStaticsWorkInSave)
{
    put("save/P3/NomPreset", "Pads");
    EXPECT_EQ(PresetTree::RenameFileTemp(&specific, 3, 0), 0);
    EXPECT_EQ(PresetTree::RenameFile(&specific, 0), 0);
    EXPECT_EQ(bytesOf("save/P0/NomPreset"), "Pads");
    EXPECT_FALSE(exists("save/0"));
}
