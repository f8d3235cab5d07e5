/*
 * Tests bank import and export by writing record files into a temporary library, running CBank on
 * them and comparing the resulting folders byte for byte. Most tests go through the fixture's
 * import and exportTo, then look at the disk through bytesOf or the saveFolder snapshot. A refused
 * import must leave that snapshot unchanged, and an accepted one must add a whole bank under the
 * next number. The later tests press on this with mutated input and with child processes killed in
 * the middle of an import.
 */
#include "LibraryRig.h"
#include "presets/CBank.h"
#include "presets/PresetTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace orvana::test;

namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

Records padsRecords()
{
    return padsBankRecords();
}

class BankFile : public LibraryRig {
protected:
    BankFile()
    {
        fs::create_directories(at("save"));
        // The callback is set on the class, not on one bank, so it also counts alerts from the
        // banks that import creates. It captures this, which is why the destructor has to replace
        // it.
        CBank::SetImportAlert([this](const char*, const char*) { ++alerts; });
    }
    ~BankFile() override
    {
        CBank::SetImportAlert([](const char*, const char*) {});
    }

    // Stores the bytes as in.kvt2 beside the save folder, imports them with a fresh CBank and
    // returns the raw result code. The alert count is not reset here, so a test that calls this
    // repeatedly must do that itself.
    int import(const std::string& bytes)
    {
        put("in.kvt2", bytes);
        auto file = newFile();
        EXPECT_EQ(file->Open("in.kvt2", "rb"), 0);
        CBank bank(&specific);
        const int result = bank.ImportBank("save", file.get());
        file->Close();
        return result;
    }

    // A level that the mode does not use is passed as -1, as in a whole-bank export with bank 0,
    // sub-bank -1 and preset -1. The target is opened for writing before ExportBank can refuse.
    int exportTo(const std::string& name, int mode, int bank, int subBank, int preset)
    {
        auto file = newFile();
        EXPECT_EQ(file->Open(name.c_str(), "wb"), 0);
        CBank record(&specific);
        const int result = record.ExportBank(file.get(), mode, "save", bank, subBank, preset);
        file->Close();
        return result;
    }

    // Every entry under "save" with a file's bytes.
    std::map<std::string, std::string> saveFolder() const
    {
        // Directories are entered as well, marked "<dir>", so a stray empty folder makes two
        // snapshots differ just as a changed file does.
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(at("save")))
            entries[fs::relative(entry.path(), data).string()] = entry.is_regular_file() ? bytesAt(entry.path())
                                                                                         : std::string("<dir>");
        return entries;
    }

    int alerts = 0;
};

TEST_F(BankFile, ImportWritesTheTextFilesAndExportGivesTheSameBytesBack)
{
    const std::string file = recordBytes(padsRecords());
    ASSERT_EQ(file.size(), 210u);
    ASSERT_EQ(import(file), 0);
    EXPECT_EQ(bytesOf("save/P0/NomPreset"), "Pads");
    EXPECT_EQ(bytesOf("save/P0/B0/NomBanque"), "Soft");
    EXPECT_EQ(bytesOf("save/P0/B0/I0/NomInstrument"), "Air");
    EXPECT_EQ(bytesOf("save/P0/B0/I0/Parametres"), "@ATTR Type=Pad\nVIB_RATE 5.000000e-01\nNUM_PATCH_VOIE1 0\n");
    EXPECT_EQ(bytesOf("save/P0/B0/I0/Patch1"), "LFO1_SPEED 2.500000e-01\n");
    EXPECT_FALSE(exists("save/.importing"));
    EXPECT_EQ(alerts, 0);

    // Exporting the bank just imported must reproduce the input, so the text files on disk have to
    // carry everything the record file held, including number formatting and order.
    ASSERT_EQ(exportTo("out.kvt2", CBank::kExportBank, 0, -1, -1), 0);
    EXPECT_EQ(bytesOf("out.kvt2"), file);
}

TEST_F(BankFile, ExportCarriesTheSelectedLevelAndSkipsHeadersAndOtherFiles)
{
    put("save/P0/NomPreset", "Strings 1");  // a factory bank's type word stays home
    for (const std::string sub : {"B0", "B1", "B2"})
        put("save/P0/" + sub + "/NomBanque", "Sub" + sub + std::string(1, '\0'));  // as a rename writes it
    put("save/P0/B1/I0/NomInstrument", "Warm");
    // Only two of these lines are parameters for the export: @ATTR and VIB_RATE, hence the count
    // 02 below. The comment lines, the Nom line and the key without a value are left out.
    put("save/P0/B1/I0/Parametres", "# header\nNom Warm\n#v 2\n@ATTR Type=Pad\nVIB_RATE 1.0\nDANGLING");
    put("save/P0/B1/I0/Patch1", "A 1\n");
    // The lower-case name still counts as a patch file and keeps its spelling in the export, while
    // Notes is left out, so the patch count is 02.
    put("save/P0/B1/I0/patch3", "B 2\n");
    put("save/P0/B1/I0/Notes", "not a patch");

    // Selects sub-bank 1 and preset 0 of bank 0. Although three sub-banks exist, the file says one
    // sub-bank and one preset, and the name loses the zero byte stored after it.
    ASSERT_EQ(exportTo("one.kvt2", CBank::kExportPreset, 0, 1, 0), 0);
    EXPECT_EQ(bytesOf("one.kvt2"),
              recordBytes({{"ORVN", "0000"},     {"BANK", "Strings"},  {"NBSB", "01"},  {"SBNK", "SubB1"},
                           {"NBPR", "01"},       {"PRST", "Warm"},     {"NBPA", "02"},  {"PARA", "@ATTR"},
                           {"PARV", "Type=Pad"}, {"PARA", "VIB_RATE"}, {"PARV", "1.0"}, {"NBPT", "02"},
                           {"PATC", "Patch1"},   {"NBPA", "01"},       {"PARA", "A"},   {"PARV", "1"},
                           {"PATC", "patch3"},   {"NBPA", "01"},       {"PARA", "B"},   {"PARV", "2"}}));

    // The "All" bank has no folder: nothing is written over the chosen file.
    put("keep.kvt2", "old bytes");
    // exportTo has already opened keep.kvt2 with "wb" when the export fails, so the next check
    // also covers that open and the close: neither may replace the old content.
    EXPECT_NE(exportTo("keep.kvt2", CBank::kExportBank, 7, -1, -1), 0);
    EXPECT_EQ(bytesOf("keep.kvt2"), "old bytes");
}

TEST_F(BankFile, HostileFilesAreRefusedWithNothingChangedOnDisk)
{
    put("save/P0/NomPreset", "Default_Bank");
    put("save/P0/B0/NomBanque", "Default");
    put("save/P0/B0/I0/NomInstrument", "Init");
    put("save/P0/B0/I0/Parametres", "VIB_RATE 1\n");
    const auto before = saveFolder();

    // Copies the valid record list and swaps out one record by position, so a case differs from a
    // good file in one place only. Index 1 is the bank name, 6 the preset's parameter count and 14
    // the patch file name.
    auto with = [](size_t index, const std::string& id, const std::string& payload) {
        Records records = padsRecords();
        records[index] = {id, payload};
        return recordBytes(records);
    };
    const std::string pads = recordBytes(padsRecords());
    struct Case {
        std::string bytes;
        int result;
    };
    // The codes tell the kinds of refusal apart: -1 for a wrong bank id, -5 for a value that is
    // not accepted, -2 when the data runs out. A parameter count of 99999 is refused as a value,
    // whereas 1000 is accepted as a count and then fails like a truncated file.
    std::vector<Case> cases = {
        {with(1, "BNK1", "Pads"), -1},
        {with(1, "BANK", std::string(512, 'x')), -5},
        {with(1, "BANK", "Pa ds"), -5},
        {with(1, "BANK", "a/b"), -5},
        {with(1, "BANK", std::string("P\0d", 3)), -5},
        {with(1, "BANK", "P\xc8"), -5},
        {with(2, "NBSB", "00"), -5},
        {with(2, "NBSB", "1000"), -5},
        {with(4, "NBPR", "00"), -5},
        {with(6, "NBPA", "-1"), -5},
        {with(6, "NBPA", "99999"), -5},
        {with(6, "NBPA", "1000"), -2},
        {with(13, "NBPT", "65"), -5},
        {with(8, "PARV", "Type"), -5},
        {with(8, "PARV", "Type =Pad"), -5},
        {pads.substr(0, 6) + std::string("\x02\x01", 2), -2},
    };
    // A patch name becomes a file name inside the preset's folder, so paths, dot names and the
    // names of the preset's own files must be refused. The explicit length 6 keeps the zero byte
    // in the last name.
    for (const std::string& name :
         std::vector<std::string>{"../../x", "a/b", "/etc/x", ".", "..", "", "Notes", "Parametres", "NomInstrument",
                                  "Patch 1", "Patch1/..", std::string("Patch\0", 6)})
        cases.push_back({with(14, "PATC", name), -5});
    // Adds every proper prefix of the valid file, from zero bytes up to one byte short, so a cut
    // at any position must be noticed.
    for (size_t length = 0; length < pads.size(); ++length)
        cases.push_back({pads.substr(0, length), -2});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        alerts = 0;
        EXPECT_EQ(import(c.bytes), c.result);
        EXPECT_EQ(alerts, 1);
        EXPECT_EQ(saveFolder(), before);
    }
}

TEST_F(BankFile, ImportTakesTheFirstFreeNumberAndNeverWritesIntoAStrayFolder)
{
    put("save/P0/NomPreset", "Default_Bank");
    ASSERT_EQ(import(recordBytes(padsRecords())), 0);
    EXPECT_EQ(bytesOf("save/P1/NomPreset"), "Pads");

    // P2 exists without a bank name: somebody's files, kept as they are.
    put("save/P2/mine", "keep");
    const auto before = saveFolder();
    // The same code as for a wrong bank id, but here without an alert; the counter is what tells
    // the two apart.
    EXPECT_EQ(import(recordBytes(padsRecords())), -1);
    EXPECT_EQ(saveFolder(), before);
    EXPECT_EQ(alerts, 0);
}

TEST_F(BankFile, AReadOnlySaveFolderFailsWithoutAnAlert)
{
    put("in.kvt2", recordBytes(padsRecords()));
    const auto before = saveFolder();
    openToOthers(home.path());
    ReadOnlyFolder readOnly(at("save"));
    // The lambda returns its finding as text, empty for success, and the check on that text is
    // made out here.
    const std::string report = inChild(
        [&] {
            auto file = newFile();
            if (file->Open("in.kvt2", "rb") != 0)
                return std::string("the file did not open");
            CBank bank(&specific);
            const int result = bank.ImportBank("save", file.get());
            file->Close();
            return result == -1 ? std::string() : "import gave " + std::to_string(result);
        },
        true);
    EXPECT_EQ(report, "");
    EXPECT_EQ(saveFolder(), before);
}

TEST_F(BankFile, ALongSubBankNameArrivesCutAndOtherIdsAreReadInOrder)
{
    Records records = padsRecords();
    // Index 3 is the sub-bank's name. Its id is not checked, unlike the bank's, and of the 40
    // characters the first 23 reach the disk.
    records[3] = {"XXXX", std::string(40, 'n')};
    ASSERT_EQ(import(recordBytes(records)), 0);
    EXPECT_EQ(bytesOf("save/P0/B0/NomBanque"), std::string(23, 'n'));
}

// A bank of several sub-banks, presets and patch files.
Records largerRecords(int subBanks, int presets, int patches, int pairs)
{
    Records records = {{"ORVN", "0000"}, {"BANK", "Large"}, {"NBSB", std::to_string(subBanks)}};
    const auto addPairs = [&](int count) {
        records.push_back({"NBPA", std::to_string(count)});
        for (int n = 0; n < count; ++n) {
            records.push_back({"PARA", "KEY_" + std::to_string(n)});
            records.push_back({"PARV", std::to_string(n) + ".500000e-01"});
        }
    };
    for (int m = 0; m < subBanks; ++m) {
        records.push_back({"SBNK", "Sub" + std::to_string(m)});
        records.push_back({"NBPR", std::to_string(presets)});
        for (int k = 0; k < presets; ++k) {
            records.push_back({"PRST", "Pre" + std::to_string(k)});
            addPairs(pairs);
            records.push_back({"NBPT", std::to_string(patches)});
            for (int t = 1; t <= patches; ++t) {
                records.push_back({"PATC", "Patch" + std::to_string(t)});
                addPairs(pairs);
            }
        }
    }
    return records;
}

TEST_F(BankFile, MutatedFilesAreImportedWholeOrRefusedWithNothingLeftBehind)
{
    put("save/P0/NomPreset", "Default_Bank");
    put("save/P0/B0/NomBanque", "Default");
    put("save/P0/B0/I0/NomInstrument", "Init");
    const auto before = saveFolder();
    const std::string seeds[] = {recordBytes(padsRecords()), recordBytes(largerRecords(2, 2, 2, 3))};

    // The fixed seed makes a failing round repeatable; the trace below gives its number.
    std::mt19937 random(20261216);
    const auto below = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(random() % n); };
    int imported = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = seeds[round % 2];
        for (int edits = 1 + static_cast<int>(below(4)); edits > 0; --edits) {
            const size_t at = below(bytes.size());
            switch (below(6)) {
            case 0:
                bytes[at] = static_cast<char>(random());
                break;  // any byte
            case 1:
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8)));
                break;  // one bit
            case 2:
                bytes.erase(at, 1 + below(8));
                break;
            case 3:
                // Copies 1 to 12 bytes from elsewhere in the same data, which can repeat pieces of
                // records and shift what follows.
                bytes.insert(at, bytes.substr(below(bytes.size()), 1 + below(12)));
                break;
            case 4:
                bytes.resize(at);
                break;
            default:
                // The literal has 15 characters to choose from, the embedded zero byte and the
                // space included.
                bytes[at] = "0123456789-/.\0 "[below(15)];
                break;  // digits, signs, separators
            }
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const int result = import(bytes);
        ASSERT_TRUE(result == 0 || result == -1 || result == -2 || result == -5) << result;
        ASSERT_FALSE(exists("save/.importing"));
        // A mutation may hit only a name or value and leave a valid file. The new bank is then P1,
        // since P0 is taken, and removing it lets the comparison below serve both outcomes.
        if (result == 0) {
            ++imported;
            ASSERT_TRUE(exists("save/P1/NomPreset"));
            fs::remove_all(at("save/P1"));
        }
        ASSERT_EQ(saveFolder(), before);
    }
    EXPECT_GT(imported, 0) << "some mutations leave a valid file";
}

TEST_F(BankFile, AnImportKilledAtAnyMomentLeavesNoPartialBankAndTheLibraryLoads)
{
    put("save/P0/NomPreset", "Default_Bank");
    put("save/P0/B0/NomBanque", "Default");
    put("save/P0/B0/I0/NomInstrument", "Init");
    put("save/P0/B0/I0/Parametres", "VIB_RATE 1\n");
    // 8 sub-banks of 8 presets with 3 patches and 8 pairs per block give 4691 records, so the
    // import has many files to write while it can be killed.
    put("in.kvt2", recordBytes(largerRecords(8, 8, 3, 8)));

    // A whole import, timed, gives the complete bank to compare with.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(import(bytesOf("in.kvt2")), 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const auto complete = saveFolder();
    fs::remove_all(at("save/P1"));
    const auto without = saveFolder();

    // A child process that imports in.kvt2.
    const auto importingChild = [this] {
        const pid_t child = ::fork();
        // The child leaves through _exit, so it runs neither the fixture's destructor nor the test
        // runner's exit code, which would act on the parent's temporary folder and results.
        if (child == 0) {
            auto file = newFile();
            CBank bank(&specific);
            if (file->Open("in.kvt2", "rb") == 0)
                bank.ImportBank("save", file.get());
            ::_exit(0);
        }
        return child;
    };
    std::mt19937 random(7);
    int whole = 0, none = 0;
    for (int round = 0; round < 8; ++round) {
        const pid_t child = importingChild();
        // Must hold before the kill below: a failed fork gives -1, and kill with -1 signals every
        // process the user may signal.
        ASSERT_GT(child, 0);
        // Moments spread over the whole import, the folder set-up and the rename included.
        ::usleep(static_cast<useconds_t>(random() % (took.count() + 2000)));
        ::kill(child, SIGKILL);
        // Waiting for the child's end guarantees that it no longer writes when the folder is read.
        int status = 0;
        ::waitpid(child, &status, 0);

        fs::remove_all(at("save/.importing"));  // the working folder is no part of the library
        auto now = saveFolder();
        SCOPED_TRACE("round " + std::to_string(round));
        // Only two states are accepted, the complete bank or no bank; a partial P1 equals neither
        // snapshot and fails the assertion. Timing decides how often each one occurs.
        if (now == complete) {
            ++whole;
            fs::remove_all(at("save/P1"));
        } else {
            ++none;
            ASSERT_EQ(now, without);
        }
    }
    EXPECT_EQ(whole + none, 8);

    // A killed import's working folder stays hidden: the library loads as it was.
    const pid_t child = importingChild();
    ::usleep(static_cast<useconds_t>(took.count() / 2));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child may have finished before the signal, so a complete P1 is removed to make the bank
    // count below certain. The working folder is left in place on purpose, for the tree to pass
    // over.
    fs::remove_all(at("save/P1"));
    {
        PresetTree tree(&specific);
        ASSERT_EQ(tree.GetNbBank(), 1);
        EXPECT_STREQ(tree.lectureNomFichier(0), "Default_Bank");
    }
    // And the next import starts afresh.
    ASSERT_EQ(import(bytesOf("in.kvt2")), 0);
    EXPECT_FALSE(exists("save/.importing"));
    // The last file of the bank: numbering from zero, eight sub-banks and eight presets end at B7
    // and I7.
    EXPECT_EQ(saveFolder().count("save/P1/B7/I7/Patch3"), 1u);
}

}  // namespace
