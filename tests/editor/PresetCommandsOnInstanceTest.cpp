// The toolbar's preset commands as the editor's adapter calls them, on a real
// instance and library, checked on disk: new preset, sub-bank and bank, the
// four ways of "save as", renaming each level, previous and next.

#include "core/PresetSelectionRig.h"
#include "InterfacesOnInstance.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using namespace orvana::test;

// Drives a real instance through its editor adapter, or directly, and checks the outcome on both
// sides: the selection, counts, names and volume the instance reports, and the files under the
// data folder's save directory. start() comes first in a test, because it creates the instance,
// selects a preset and sets volumeId, which the later checks read. The edited volume is the marker
// that ties the two sides together: expectSavedSound looks for it on disk, expectSoundKept in the
// running instance.
class PresetCommands : public panel_test::InterfacesOnInstance<PresetSelectionFixture> {
protected:
    // An instance on the selected preset (1, 0, 1) whose sound the user then
    // changed: its volume is 0.777.
    Orvana* start()
    {
        Orvana* o = attach(create());
        // Selecting comes before the edit: loading a preset brings in its own volume, so the
        // reverse order would lose 0.777.
        EXPECT_EQ(o->SetIndicePreset(1, 0, 1), 0);
        o->GetTypeParametre("VOLUME", &volumeId, -1);
        o->setParameter(static_cast<VstInt32>(volumeId), kEdited);
        return o;
    }

    // Reads in binary so that names compare byte for byte, a trailing NUL included. A file that
    // cannot be opened gives an empty string.
    std::string bytesOf(const std::string& relative) const
    {
        std::ifstream in(home.dataFolder() + "/save/" + relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A renamed level's name file ends in a NUL; a created one does not.
    static std::string renamed(const std::string& name) { return name + '\0'; }
    // Indices count from zero in the order bank, sub-bank, preset: (0, 1, 4) gives "P0/B1/I4".
    std::string folderOf(int64_t i, int64_t m, int64_t k) const
    {
        return "P" + std::to_string(i) + "/B" + std::to_string(m) + "/I" + std::to_string(k);
    }
    // The preset folder holds the edited sound under the names given.
    void expectSavedSound(int64_t i, int64_t m, int64_t k, const std::string& path) const
    {
        const std::string text = bytesOf(folderOf(i, m, k) + "/Parametres");
        // Splits at the first and last slash, so path needs exactly three parts. In
        // "Bank0/Sub0_01/Default0" the slashes are at 5 and 13, and the sub-bank takes 13 - 5 - 1
        // = 7 characters from position 6.
        const std::string bank = path.substr(0, path.find('/'));
        const std::string subBank = path.substr(bank.size() + 1, path.rfind('/') - bank.size() - 1);
        const std::string preset = path.substr(path.rfind('/') + 1);
        // Position 0 is required, not just a match: the three names must open the file, in this
        // order.
        EXPECT_EQ(text.find("Nom du fichier      : " + bank + "\nNom de la banque    : " + subBank +
                            "\nNom de l'instrument : " + preset + "\n"),
                  0u)
            << text.substr(0, 120);
        // The newlines on both sides pin the whole line, so a longer parameter name ending in
        // VOLUME cannot match.
        EXPECT_NE(text.find("\nVOLUME 7.770000e-01\n"), std::string::npos);
    }
    // The sound is the one the user edited, and the instance shows path.
    void expectSoundKept(Orvana* o, const std::string& path) const
    {
        // The preset selected in start() has 0.102 on disk, so reloading it in place of keeping
        // the edit would show here.
        EXPECT_EQ(o->getParameter(static_cast<VstInt32>(volumeId)), kEdited);
        EXPECT_EQ(pathName(o), path);
        char bank[24], subBank[24], preset[24];
        // The editable names must follow the selection as well, since WriteModularParameter saves
        // and renames by them.
        o->GetNouveauxNoms(bank, subBank, preset);
        EXPECT_EQ(std::string(bank) + "/" + subBank + "/" + preset, path);
    }

    // Has to differ from the volumes the library's presets carry, or an unsaved edit would look
    // saved.
    static constexpr float kEdited = 0.777f;
    int64_t volumeId = 0;
};

TEST_F(PresetCommands, ANewPresetHoldsTheEditedSoundInTheChosenSubBankAndIsSelected)
{
    Orvana* o = start();
    adapter->createPreset(0, 1);
    // "Default0" sorts before the sub-bank's four presets.
    EXPECT_EQ(selection(o), (Triple{0, 1, 0}));
    EXPECT_EQ(counts(o), (Triple{4, 3, 5}));
    EXPECT_EQ(o->getParameter(kIdSelectPreset), 0.0f);
    expectSavedSound(0, 1, 0, "Bank0/Sub0_01/Default0");
    expectSoundKept(o, "Bank0/Sub0_01/Default0");
    EXPECT_EQ(bytesOf("P0/B1/I0/NomInstrument"), "Default0");
    // The insertion at the front moved the four older presets up by one, the last from I3 to I4.
    EXPECT_EQ(bytesOf("P0/B1/I4/NomInstrument"), "Pre0_01_03");
    EXPECT_NE(bytesOf("P1/B0/I1/Parametres").find("VOLUME 1.020000e-01"), std::string::npos)
        << "the preset the sound came from is unchanged";

    // "Default0" is now taken, so the second preset becomes "Default1" and sorts right behind it.
    adapter->createPreset(0, 1);
    EXPECT_EQ(selection(o), (Triple{0, 1, 1}));
    expectSavedSound(0, 1, 1, "Bank0/Sub0_01/Default1");
}

TEST_F(PresetCommands, ANewSubBankAndANewBankHoldTheEditedSound)
{
    Orvana* o = start();
    adapter->createSubBank(1);
    // "Default0" sorts before the "Sub" names, so the new sub-bank takes index 0 and the older
    // ones move up.
    EXPECT_EQ(selection(o), (Triple{1, 0, 0}));
    EXPECT_EQ(counts(o), (Triple{4, 3, 1}));
    EXPECT_EQ(bytesOf("P1/B0/NomBanque"), "Default0");
    expectSavedSound(1, 0, 0, "Bank1/Default0/Default0");
    expectSoundKept(o, "Bank1/Default0/Default0");

    adapter->createBank();
    // User banks sort by name: Bank0, Bank1, Bank2, Default0, then All.
    EXPECT_EQ(selection(o), (Triple{3, 0, 0}));
    EXPECT_EQ(counts(o), (Triple{5, 1, 1}));
    EXPECT_EQ(bytesOf("P3/NomPreset"), "Default0");
    EXPECT_EQ(bytesOf("P3/B0/NomBanque"), "Default0");
    expectSavedSound(3, 0, 0, "Default0/Default0/Default0");
    expectSoundKept(o, "Default0/Default0/Default0");
}

TEST_F(PresetCommands, SaveAsWritesTheSoundWhereverTheDialogPointsAndKeepsIt)
{
    // target is what the dialog passes; selected is where the preset ends up once its new name is
    // sorted in.
    struct Row {
        const char* what;
        Triple target;
        Triple selected;
        std::string path;
    };
    // An index one past the end asks for a new entry: with four banks, 0 to 3, target bank 4
    // creates one, which then sorts to 3, before All.
    const Row rows[] = {
        {"an existing preset", {0, 2, 3}, {0, 2, 3}, libraryPath(0, 2, 3)},
        {"a new preset", {0, 2, 5}, {0, 2, 0}, "Bank0/Sub0_02/Default0"},
        {"a new sub-bank", {2, 1, 0}, {2, 0, 0}, "Bank2/Default0/Default0"},
        {"a new bank", {4, 0, 0}, {3, 0, 0}, "Default0/Default0/Default0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row changes the tree, so the next needs a new library for its indices to hold.
        freshLibrary();
        Orvana* o = start();
        adapter->saveAs(row.target[0], row.target[1], row.target[2]);
        EXPECT_EQ(selection(o), row.selected);
        expectSavedSound(row.selected[0], row.selected[1], row.selected[2], row.path);
        expectSoundKept(o, row.path);
        // No row inserts anything ahead of bank 1, so the source preset is still found at this
        // path.
        EXPECT_NE(bytesOf("P1/B0/I1/Parametres").find("VOLUME 1.020000e-01"), std::string::npos);
        // The interfaces work on the instance, so they go before it is destroyed.
        gui.reset();
        adapter.reset();
        destroy(o);
    }
}

TEST_F(PresetCommands, RenamingALevelWritesItsNameFileAndTheSelectionFollows)
{
    Orvana* o = start();
    char bank[24], subBank[24], preset[24];
    // Fetches the current names so that each rename can hand back the levels it leaves alone.
    o->GetNouveauxNoms(bank, subBank, preset);

    // As the toolbar does: the new name only when the level is free of it.
    ASSERT_FALSE(adapter->presetNameExists("Warm", 1, 0));
    adapter->SetNouveauxNoms(bank, subBank, "Warm");
    EXPECT_EQ(adapter->WriteModularParameter(), 0);
    EXPECT_EQ(selection(o), (Triple{1, 0, 2})) << "Warm sorts after Pre1_00_02";
    EXPECT_EQ(bytesOf("P1/B0/I2/NomInstrument"), renamed("Warm"));
    EXPECT_EQ(bytesOf("P1/B0/I1/NomInstrument"), "Pre1_00_02");
    expectSavedSound(1, 0, 2, "Bank1/Sub1_00/Warm");

    ASSERT_FALSE(adapter->subbankNameExists("Solo", 1));
    // "Warm" is passed again because the preset buffer still holds the old name, which would undo
    // the first rename.
    adapter->SetNouveauxNoms(bank, "Solo", "Warm");
    EXPECT_EQ(adapter->WriteModularParameter(), 0);
    // "Solo" sorts before the "Sub" names, so the folder stays B0.
    EXPECT_EQ(bytesOf("P1/B0/NomBanque"), renamed("Solo"));

    ASSERT_FALSE(adapter->bankNameExists("Strings"));
    adapter->SetNouveauxNoms("Strings", "Solo", "Warm");
    EXPECT_EQ(adapter->WriteModularParameter(), 0);
    EXPECT_EQ(selection(o), (Triple{2, 0, 2})) << "Strings sorts after Bank2";
    EXPECT_EQ(bytesOf("P2/NomPreset"), renamed("Strings"));
    // Bank2 moved down into the place the renamed bank left.
    EXPECT_EQ(bytesOf("P1/NomPreset"), "Bank2");
    expectSavedSound(2, 0, 2, "Strings/Solo/Warm");
    expectSoundKept(o, "Strings/Solo/Warm");
}

TEST_F(PresetCommands, ANameTheLibraryRefusesLeavesTheTreeAndTheNextSaveFindsThePreset)
{
    Orvana* o = start();
    char bank[24], subBank[24], preset[24];
    o->GetNouveauxNoms(bank, subBank, preset);
    adapter->SetNouveauxNoms(bank, subBank, "Warm Pad");  // a blank cannot be read back
    EXPECT_EQ(adapter->WriteModularParameter(), 1);
    EXPECT_EQ(bytesOf("P1/B0/I1/NomInstrument"), "Pre1_00_01");

    // Putting the original names back turns the next write into a plain save.
    adapter->SetNouveauxNoms(bank, subBank, preset);
    EXPECT_EQ(adapter->WriteModularParameter(), 0);
    EXPECT_EQ(selection(o), (Triple{1, 0, 1}));
    expectSavedSound(1, 0, 1, libraryPath(1, 0, 1));
}

TEST_F(PresetCommands, TheLongestNamesFitTheToolbarsBuffers)
{
    // The library's full 23 bytes, copied into buffers of exactly 24 as the
    // toolbar's are; a longer edited name is cut to 23.
    const std::string longest = "Pre1_00_01abcdefghijklm";
    // Written before start() so that the instance reads it. The "Pre1_00_01" prefix keeps the
    // preset at its sorted place, index 1.
    writeTextFile(presetFolderPath(home.dataFolder(), 1, 0, 1) + "/NomInstrument", longest);
    start();
    // Heap blocks of exactly 24 bytes let a sanitizer catch a write of one byte too many.
    const auto name = std::make_unique<char[]>(24);
    // The sub-bank index comes last here, unlike the bank, sub-bank, preset order used elsewhere.
    adapter->GetNomInstrument(name.get(), 1, 1, 0);
    EXPECT_EQ(std::string(name.get()), longest);
    const auto bank = std::make_unique<char[]>(24);
    const auto subBank = std::make_unique<char[]>(24);
    adapter->GetNouveauxNoms(bank.get(), subBank.get(), name.get());
    EXPECT_EQ(std::string(name.get()), longest);
    // 23 + 7 = 30 characters go in; the first 23 must come back.
    adapter->SetNouveauxNoms(bank.get(), subBank.get(), (longest + "xyz0123").c_str());
    adapter->GetNouveauxNoms(bank.get(), subBank.get(), name.get());
    EXPECT_EQ(std::string(name.get()), longest);
    adapter->GetNomFichier(name.get(), adapter->GetNbrFichier() - 1);
    EXPECT_STREQ(name.get(), "All");
}

TEST_F(PresetCommands, PreviousAndNextLoadTheNeighboursAndStopAtTheEnds)
{
    Orvana* o = start();
    adapter->incrementPreset();
    EXPECT_EQ(selection(o), (Triple{1, 0, 2}));
    EXPECT_EQ(pathName(o), libraryPath(1, 0, 2));
    // Shows that the neighbour was really loaded: its own marker has replaced the edited 0.777.
    EXPECT_FLOAT_EQ(volume(o), presetMarker(1, 0, 2));
    adapter->incrementPreset();
    EXPECT_EQ(selection(o), (Triple{1, 0, 2})) << "no wrap from the buttons";
    adapter->decrementPreset();
    adapter->decrementPreset();
    EXPECT_EQ(selection(o), (Triple{1, 0, 0}));
    EXPECT_FLOAT_EQ(volume(o), presetMarker(1, 0, 0));
    adapter->decrementPreset();
    EXPECT_EQ(selection(o), (Triple{1, 0, 0}));
}

TEST_F(PresetCommands, ACreationRefusedBecauseItsFolderAppearedKeepsSelectionAndSound)
{
    Orvana* o = start();
    ASSERT_EQ(o->SetIndicePreset(0, 1, 2), 0);
    // Selecting another preset replaced the first edit, so the sound is edited again.
    o->setParameter(static_cast<VstInt32>(volumeId), kEdited);
    // Another program made the folder the new preset would take.
    std::filesystem::create_directories(home.dataFolder() + "/save/P0/B1/I4");

    EXPECT_EQ(o->NewInstrument(), 1);
    EXPECT_EQ(selection(o), (Triple{0, 1, 2}));
    // The sub-bank's presets are I0 to I3, so I4 is the folder a fifth would take; the count must
    // not include the one made outside.
    EXPECT_EQ(o->GetNbrInstrument(0, 1), 4);
    expectSoundKept(o, libraryPath(0, 1, 2));
    EXPECT_EQ(bytesOf("P0/B1/I2/Parametres").find("VOLUME 7.77"), std::string::npos) << "nothing was saved";

    EXPECT_EQ(o->WriteModularParameter(), 0) << "a plain save still finds the preset";
    expectSavedSound(0, 1, 2, libraryPath(0, 1, 2));
}

}  // namespace
