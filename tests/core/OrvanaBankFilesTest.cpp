// Bank files through an instance: the selected level exported, a file imported
// as a new user bank under a free name, every instance kept on its preset,
// and refused files that change neither the tree nor the folders.

#include "core/PresetSelectionRig.h"

#include <memory>
#include <string>
#include <vector>

#include "common/PluginSpecific.h"
#include "presets/CBank.h"
#include "presets/CCPFileIO.h"
#include "presets/LibraryRig.h"

namespace {

using namespace orvana::test;

// Import and export cases run real instances against a library in the rig's data folder. A case
// lays out save/P<n> folders first, then creates instances, which read them; results are checked
// through the instances and as raw bytes on disk. Tree positions follow the sorted names, while
// P<n> numbers follow creation, so the two can differ.
class BankFiles : public PresetSelectionFixture {
protected:
    void SetUp() override
    {
        // The handler is installed through a static function and captures this, so it would
        // outlive the fixture; TearDown puts an empty one in its place for that reason.
        PresetSelectionFixture::SetUp();
        CBank::SetImportAlert([this](const char*, const char*) { ++alerts; });
    }
    void TearDown() override
    {
        PresetSelectionFixture::TearDown();
        CBank::SetImportAlert([](const char*, const char*) {});
    }

    // Banks Bank0, Pads and Pads0, in that order.
    void padsLibrary()
    {
        freshLibrary();
        writeTextFile(home.dataFolder() + "/save/P1/NomPreset", "Pads");
        writeTextFile(home.dataFolder() + "/save/P2/NomPreset", "Pads0");
    }

    // Bare names land in the data folder, where import() writes and bytes() reads. A failed open
    // is recorded but does not stop the test, so the file object comes back either way.
    std::unique_ptr<CCPFileIO> open(const std::string& name, const char* mode)
    {
        std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(Orvana::mPluginSpecific));
        EXPECT_EQ(file->Open(name.c_str(), mode), 0);
        return file;
    }

    // ImportBank gets a file already open for reading; closing it stays with the caller, whether
    // the import succeeded or was refused.
    long import(Orvana* o, const std::string& bytes)
    {
        writeTextFile(home.dataFolder() + "/in.kvt2", bytes);
        auto file = open("in.kvt2", "rb");
        const long result = o->ImportBank(file.get());
        file->Close();
        return result;
    }

    // The operation is a member pointer, so the three export levels share one path. Opening for
    // writing must not by itself wipe the target: the keep.kvt2 check expects the old contents
    // after a refused export and the Close.
    long exportTo(Orvana* o, long (Orvana::*operation)(CCPFileIO*), const std::string& name)
    {
        auto file = open(name, "wb");
        const long result = (o->*operation)(file.get());
        file->Close();
        return result;
    }

    // Built from pointer and size, so zero bytes inside the file survive the comparison. A missing
    // file reads as an empty string.
    std::string bytes(const std::string& name) const
    {
        juce::MemoryBlock block;
        juce::File(home.dataFolder() + "/" + name).loadFileAsData(block);
        return std::string(static_cast<const char*>(block.getData()), block.getSize());
    }

    // Every bank's name as the editor reads them, "All" included.
    static std::vector<std::string> bankNames(Orvana* o)
    {
        std::vector<std::string> names;
        for (long i = 0; i < o->GetNbrFichiers(); ++i) {
            char name[24] = {};
            o->GetNomFichier(name, i);
            names.push_back(name);
        }
        return names;
    }

    // Counts import alerts since the fixture was built; a test that loops over rows has to reset
    // it itself.
    int alerts = 0;
};

TEST_F(BankFiles, AnImportBecomesAUserBankUnderAFreeNameAndEveryInstanceKeepsItsPreset)
{
    padsLibrary();
    Orvana* a = create();
    Orvana* b = create();
    ASSERT_EQ(a->SetIndicePreset(2, 0, 0), 0);
    ASSERT_EQ(b->SetIndicePreset(1, 1, 0), 0);
    const std::string aPath = pathName(a);

    // Pads and Pads0 are both taken, so the digit goes up to Pads1. It sorts behind both selected
    // banks, which is why neither selection's index changes here.
    ASSERT_EQ(import(a, recordBytes(padsBankRecords("Pads"))), 0);
    EXPECT_EQ(bankNames(a), (std::vector<std::string>{"Bank0", "Pads", "Pads0", "Pads1", "All"}));
    EXPECT_TRUE(a->IsBankWritable(3));
    // The name is stored with its terminating zero: five letters and one zero byte. The explicit
    // length keeps that zero in the expected string.
    EXPECT_EQ(bytes("save/P3/NomPreset"), std::string("Pads1\0", 6));
    EXPECT_EQ(bytes("save/P3/B0/I0/Parametres"), "@ATTR Type=Pad\nVIB_RATE 5.000000e-01\nNUM_PATCH_VOIE1 0\n");
    EXPECT_EQ(bytes("save/P3/B0/I0/Patch1"), "LFO1_SPEED 2.500000e-01\n");
    EXPECT_EQ(selection(a), (Triple{2, 0, 0}));
    EXPECT_EQ(selection(b), (Triple{1, 1, 0}));
    EXPECT_EQ(alerts, 0);

    // A bank that sorts first moves every selection one bank down.
    ASSERT_EQ(import(b, recordBytes(padsBankRecords("Alpha"))), 0);
    EXPECT_EQ(bankNames(a), (std::vector<std::string>{"Alpha", "Bank0", "Pads", "Pads0", "Pads1", "All"}));
    EXPECT_EQ(selection(a), (Triple{3, 0, 0}));
    EXPECT_EQ(selection(b), (Triple{2, 1, 0}));
    EXPECT_EQ(pathName(a), aPath);
    // Five banks plus "All".
    EXPECT_EQ(counts(a)[0], 6);

    // The new bank is there for the editor, and loads.
    EXPECT_EQ(a->GetNbrBanque(0), 1);
    EXPECT_EQ(a->GetNbrInstrument(0, 0), 1);
    ASSERT_EQ(a->SetIndicePreset(0, 0, 0), 0);
    EXPECT_EQ(pathName(a), "Alpha/Soft/Air");

    // The tree is what the folders hold: a new process reads the same banks.
    instances.clear();
    // With the instances gone and ambt.dat deleted, the new instance has to build its list from
    // the save folders. The pointers a and b must not be used from here on.
    juce::File(home.dataFolder() + "/ambt.dat").deleteFile();
    Orvana* c = create();
    EXPECT_EQ(bankNames(c), (std::vector<std::string>{"Alpha", "Bank0", "Pads", "Pads0", "Pads1", "All"}));
    EXPECT_EQ(c->GetNbrInstrument(0, 0), 1);
}

TEST_F(BankFiles, ExportsWriteTheSelectedLevelAndAFactoryBankComesBackAsAUserBank)
{
    freshLibrary();
    // Written before create(), since the mark has to be in place when the tree is read; it makes
    // bank 0 read-only.
    writeTextFile(home.dataFolder() + "/save/P0/NomPreset", "Bank0 FACTORY");
    Orvana* o = create();
    ASSERT_FALSE(o->IsBankWritable(0));
    ASSERT_EQ(o->SetIndicePreset(0, 1, 2), 0);

    // The header counts describe what is exported, not what the bank holds: one subbank and one
    // preset here, though Bank0 has three subbanks. Only the start is compared, as the preset's
    // own data follows.
    ASSERT_EQ(exportTo(o, &Orvana::ExportPreset, "preset.kvt2"), 0);
    const std::string head = recordBytes({{"ORVN", "0000"},
                                          {"BANK", "Bank0"},
                                          {"NBSB", "01"},
                                          {"SBNK", "Sub0_01"},
                                          {"NBPR", "01"},
                                          {"PRST", "Pre0_01_02"}});
    EXPECT_EQ(bytes("preset.kvt2").substr(0, head.size()), head);
    ASSERT_EQ(exportTo(o, &Orvana::ExportSubbank, "sub.kvt2"), 0);
    // Same single subbank, but now with all four of its presets, hence NBPR 04.
    const std::string subHead = recordBytes(
        {{"ORVN", "0000"}, {"BANK", "Bank0"}, {"NBSB", "01"}, {"SBNK", "Sub0_01"}, {"NBPR", "04"}});
    EXPECT_EQ(bytes("sub.kvt2").substr(0, subHead.size()), subHead);
    ASSERT_EQ(exportTo(o, &Orvana::ExportBank, "bank.kvt2"), 0);

    ASSERT_EQ(import(o, bytes("bank.kvt2")), 0);
    // Bank0 is taken, so a 0 is appended, giving Bank00. It sorts right after Bank0, which leaves
    // the selection at index 0 and moves "All" to index 4.
    EXPECT_EQ(bankNames(o), (std::vector<std::string>{"Bank0", "Bank00", "Bank1", "Bank2", "All"}));
    EXPECT_TRUE(o->IsBankWritable(1));
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ(o->GetNbrInstrument(1, m), kSelectionLibrary[0][m]);
    EXPECT_EQ(selection(o), (Triple{0, 1, 2}));

    // "All" has no folder: nothing reaches the chosen file; no file object is no export.
    ASSERT_EQ(o->SetIndicePreset(4, 0, 0), 0);
    writeTextFile(home.dataFolder() + "/keep.kvt2", "old bytes");
    EXPECT_EQ(exportTo(o, &Orvana::ExportBank, "keep.kvt2"), 1);
    EXPECT_EQ(exportTo(o, &Orvana::ExportPreset, "keep.kvt2"), 1);
    EXPECT_EQ(bytes("keep.kvt2"), "old bytes");
    EXPECT_EQ(o->ExportBank(nullptr), 1);
    EXPECT_EQ(o->ExportSubbank(nullptr), 1);
    EXPECT_EQ(o->ExportPreset(nullptr), 1);
}

TEST_F(BankFiles, RefusedImportsLeaveTheTreeTheFoldersAndTheSelectionAsTheyWere)
{
    const std::string pads = recordBytes(padsBankRecords("Pads"));
    auto wrongBank = padsBankRecords("Pads");
    // Record 0 is ORVN, so index 1 is the BANK record.
    wrongBank[1].first = "BNK1";
    struct Row {
        const char* what;
        std::string file;
        std::string stray;  // an entry put at the next bank number first
        long result;
        int alerts;
    };
    // Bad contents raise one alert; a blocked folder number is refused without one. The fresh
    // library fills P0 to P2, so P3 is the number an import would take.
    const Row rows[] = {
        {"a short file", pads.substr(0, 100), "", -2, 1},
        {"a second record that is not BANK", recordBytes(wrongBank), "", -1, 1},
        {"a file named like the next bank folder", pads, "P3", -1, 0},
        {"a folder without a bank name at the next number", pads, "P3/notes", -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        freshLibrary();
        Orvana* o = create();
        ASSERT_EQ(o->SetIndicePreset(1, 0, 1), 0);
        if (!row.stray.empty())
            writeTextFile(home.dataFolder() + "/save/" + row.stray, "mine");
        // Taken after the stray entry and the instance exist, so only changes made by the import
        // can show up as a difference.
        const std::string before = libraryListing();
        const auto names = bankNames(o);
        alerts = 0;

        EXPECT_EQ(import(o, row.file), row.result);
        EXPECT_EQ(alerts, row.alerts);
        EXPECT_EQ(libraryListing(), before);
        EXPECT_EQ(bankNames(o), names);
        EXPECT_EQ(selection(o), (Triple{1, 0, 1}));
        EXPECT_EQ(o->ImportBank(nullptr), CCPFileIO::kCannotOpen);
        destroy(o);
    }
}

// Unlike a P3 folder without a bank name, which refuses the import, a complete P3 is taken into
// the tree as a bank and the import moves on to P4. Later and Pads both sort after Bank2, so the
// selection keeps its index.
TEST_F(BankFiles, ATreeBehindTheDiskIsReadAgainAndTheImportTakesTheNextNumber)
{
    freshLibrary();
    Orvana* o = create();
    ASSERT_EQ(o->SetIndicePreset(2, 0, 0), 0);
    // Another session added bank P3 since this tree was built.
    writeTextFile(home.dataFolder() + "/save/P3/NomPreset", "Later");
    writeTextFile(home.dataFolder() + "/save/P3/B0/NomBanque", "Sub");
    writeTextFile(home.dataFolder() + "/save/P3/B0/I0/NomInstrument", "Pre");

    ASSERT_EQ(import(o, recordBytes(padsBankRecords("Pads"))), 0);
    EXPECT_EQ(bankNames(o), (std::vector<std::string>{"Bank0", "Bank1", "Bank2", "Later", "Pads", "All"}));
    EXPECT_EQ(bytes("save/P3/NomPreset"), "Later");
    EXPECT_EQ(bytes("save/P4/B0/NomBanque"), "Soft");
    EXPECT_EQ(selection(o), (Triple{2, 0, 0}));
}

}  // namespace
