// The preset files behind an instance: what a save writes byte for byte, what
// a load takes back, how the writer finds, creates and renames the selected
// preset, and what damaged files do.

#include <cctype>
#include <chrono>
#include <clocale>
#include <csignal>
#include <filesystem>
#include <functional>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <random>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <string>

#include <juce_core/juce_core.h>

#include "OrvanaTestRig.h"

#include "core/ParamIds.h"
#include "presets/CBank.h"
#include "presets/CPreset.h"
#include "presets/CSubBank.h"
#include "presets/PresetTree.h"

namespace orvana::test {
namespace {

using Access = OrvanaPresetsTestAccess;

// One position of the four key tables.
struct KeyTable {
    // A slot of -1 means the values shared by the whole programme; 0 to 7 name a voice slot. The
    // block picks one of the two tables there, and count is its number of positions, some of which
    // may have no key.
    int64_t slot, block, count;
};

// Two programme tables and two for each of the eight slots make 18 entries. The slot tables hold
// 62 + 44 = 106 positions, which is also the line count of a saved patch file.
std::vector<KeyTable> everyTable()
{
    std::vector<KeyTable> tables = {{-1, 1, 53}, {-1, 0, 109}};
    for (int64_t slot = 0; slot < 8; ++slot) {
        tables.push_back({slot, 1, 62});
        tables.push_back({slot, 0, 44});
    }
    return tables;
}

// Adds to the shared fixture the paths of a preset's files and two helpers that walk all key
// tables, so that tests can set and compare a whole programme through the same keys the files use.
class PresetFiles : public OrvanaFixture {
protected:
    // The three indexes are bank, sub-bank and preset, as numbered on disk; the "All" bank has no
    // folder of its own here, so callers pass the home indexes.
    std::string folder(int i, int m, int k) const { return presetFolderPath(home.dataFolder(), i, m, k); }
    std::string file(int i, int m, int k, const std::string& name) const { return folder(i, m, k) + "/" + name; }

    // A library of one preset with the given names and "Parametres" text.
    void useNamedPreset(const std::string& bank, const std::string& subBank, const std::string& preset,
                        const std::string& parameters)
    {
        // Each level keeps its name in a file of its own: NomPreset for the bank, NomBanque for
        // the sub-bank and NomInstrument for the preset.
        const std::string root = home.dataFolder() + "/save/P0";
        writeTextFile(root + "/NomPreset", bank);
        writeTextFile(root + "/B0/NomBanque", subBank);
        writeTextFile(folder(0, 0, 0) + "/NomInstrument", preset);
        writeTextFile(file(0, 0, 0, "Parametres"), parameters);
        libraryWritten = true;
    }

    // Every keyed value of the current programme: a function of its key and slot.
    template <typename ValueOf>
    void setEveryKey(Orvana* o, ValueOf valueOf)
    {
        // Asks for the key at each position and writes through that key. Positions that return an
        // empty key are passed over.
        for (const KeyTable& t : everyTable())
            for (int64_t position = 0; position < t.count; ++position) {
                char key[25] = {};
                float value = 0.0f;
                // A result other than 0 marks a key that links a part to a slot. Those get 0
                // instead of the caller's value, so every part plays slot 0 and a save then writes
                // a single patch file.
                const int64_t link = o->GetNomParametre(key, &value, position, nullptr, t.slot, t.block);
                if (key[0] != '\0')
                    o->AffecteParametre(key, link != 0 ? 0.0f : valueOf(key, t.slot), t.slot);
            }
    }

    // Key and slot to value, for every key the files carry.
    std::map<std::pair<std::string, int64_t>, float> keyedValues(Orvana* o)
    {
        // The slot is part of the map key because the eight slots use the same key names.
        std::map<std::pair<std::string, int64_t>, float> values;
        for (const KeyTable& t : everyTable())
            for (int64_t position = 0; position < t.count; ++position) {
                char key[25] = {};
                float value = 0.0f;
                o->GetNomParametre(key, &value, position, nullptr, t.slot, t.block);
                if (key[0] != '\0')
                    values[{key, t.slot}] = value;
            }
        return values;
    }

    // Counts line ends, so text after the last one would not count as a line.
    static int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

    std::vector<std::string> filesIn(const std::string& path) const
    {
        // Takes folders as well as files and does not descend. Sorting is needed because the file
        // system lists entries in no fixed order.
        std::vector<std::string> names;
        for (const auto& entry : juce::File(path).findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
            names.push_back(entry.getFileName().toStdString());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PresetFiles, ASaveWritesTheHeaderTheAttributesAndBothBlocksInTheSameBytesWhateverTheLocale)
{
    useNamedPreset("Factory", "Leads", "Init", "@ATTR Type=Pad\n");
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    // 0.5 has a fraction, so the saved text would change if the writer used the locale's decimal
    // separator.
    setEveryKey(o, [](const std::string&, int64_t) { return 0.5f; });
    // The file's PARAM_FREQ_ECOUT comes from this counter and not from the 0.5 just set, hence the
    // 1.000000e+00 expected below.
    Access::startCounter(*o) = 1;
    ASSERT_EQ(o->WriteModularParameter(), 0);

    const std::string parameters = readTextFile(file(0, 0, 0, "Parametres"));
    const std::string patch = readTextFile(file(0, 0, 0, "Patch1"));
    // Three header lines, one attribute and 146 keyed values make 150.
    EXPECT_EQ(lines(parameters), 150);
    EXPECT_EQ(parameters.size(), 3916u);
    EXPECT_EQ(parameters.substr(0, 122), "Nom du fichier      : Factory\n"
                                         "Nom de la banque    : Leads\n"
                                         "Nom de l'instrument : Init\n"
                                         "@ATTR Type=Pad\n"
                                         "VIB_RATE 5.000000e-01\n");
    // Each pattern starts and ends with a line end, so it matches a complete line and not the tail
    // of a longer key.
    for (const char* line : {"\nNUM_PATCH_VOIE1 0\n", "\nNUM_PATCH_VOIE8 0\n", "\nPARAM_FREQ_ECOUT 1.000000e+00\n",
                             "\nMODULATION_WHEEL_CONTROL 5.000000e-01\n", "\nON_RINGMOD 5.000000e-01\n"})
        EXPECT_NE(parameters.find(line), std::string::npos) << line;
    EXPECT_EQ(lines(patch), 106);
    EXPECT_EQ(patch.size(), 2961u);
    EXPECT_EQ(patch.substr(0, 24), "LFO1_SPEED 5.000000e-01\n");
    EXPECT_EQ(filesIn(folder(0, 0, 0)), (std::vector<std::string>{"NomInstrument", "Parametres", "Patch1"}));

    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "scripts/install-deps.sh provides the locale";
    const long saved = o->WriteModularParameter();
    // Put back before the result is checked: a failed ASSERT leaves the test at once, and the
    // German locale would then stay on for the tests that follow.
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_EQ(saved, 0);
    EXPECT_EQ(readTextFile(file(0, 0, 0, "Parametres")), parameters);
    EXPECT_EQ(readTextFile(file(0, 0, 0, "Patch1")), patch);
}

TEST_F(PresetFiles, ASavedPresetLoadsBackEveryKeyedValueAndSavesTheSameBytesAgain)
{
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    // Values no default has, each its own; parts 1 and 2 share slot 0.
    int n = 0;
    // The running number makes every value different, so two keys swapped by the writer or the
    // loader would show up.
    setEveryKey(o, [&](const std::string&, int64_t) { return 0.001f + 0.00037f * static_cast<float>(++n); });
    // Part 1 gets 0, part 2 gets 2 - 1 - 1 = 0, part 3 gets 2 and so on up to part 8 with 7. No
    // part is left on slot 1.
    for (int part = 1; part <= 8; ++part)
        o->AffecteParametre(("NUM_PATCH_VOIE" + std::to_string(part)).c_str(),
                            static_cast<float>(part - 1 - (part == 2)), -1);
    // Read back after the links are set, so the expected values include them.
    const auto wanted = keyedValues(o);
    ASSERT_EQ(o->WriteModularParameter(), 0);
    const std::string first = readTextFile(file(0, 0, 0, "Parametres"));
    // Wipes the programme in memory, so the values found after the load can only come from the
    // files or the defaults.
    setEveryKey(o, [](const std::string&, int64_t) { return 0.0f; });

    ParamProgramme defaults{};
    defaults.setToDefaultV1();
    ASSERT_EQ(o->ReadModularParameter(), 0);
    for (const auto& [key, value] : keyedValues(o)) {
        // Slot 1 is played by no part: it is not saved and loads its defaults.
        if (key.first == "PARAM_FREQ_ECOUT" || key.second == 1)
            continue;
        // The text has seven significant digits, which can be off by up to 5 parts in 10 million;
        // the allowed difference is relative to the value for that reason.
        EXPECT_NEAR(value, wanted.at(key), 1e-6 * std::fabs(wanted.at(key))) << key.first << " slot " << key.second;
    }
    // File numbers are slot numbers plus one, so the unplayed slot 1 shows as the missing Patch2.
    EXPECT_EQ(filesIn(folder(0, 0, 0)), (std::vector<std::string>{"NomInstrument", "Parametres", "Patch1", "Patch3",
                                                                  "Patch4", "Patch5", "Patch6", "Patch7", "Patch8"}));
    // Words without a key: the defaults.
    for (int slot = 0; slot < 8; ++slot)
        for (int word : {22, 30, 31, 61, 69, 70})
            EXPECT_EQ(*o->getCurrentProgramme()->sem[slot].word(word), *defaults.sem[slot].word(word)) << word;
    // Writing the loaded values must give the same text, so repeated loads and saves do not let
    // values drift.
    ASSERT_EQ(o->WriteModularParameter(), 0);
    EXPECT_EQ(readTextFile(file(0, 0, 0, "Parametres")), first);
}

// The library's preset at bank i, sub-bank m, preset k in the tree.
CPreset* treePreset(int i, int m, int k)
{
    // Gives null when a level is missing, so a caller can test the result instead of each level.
    CBank* bank = Orvana::ptree->GetBankAt(i);
    CSubBank* subBank = bank != nullptr ? bank->GetSubBankAt(m) : nullptr;
    return subBank != nullptr ? subBank->GetPresetAt(k) : nullptr;
}

// Builds the eight link lines of a "Parametres" file. A negative slot gives each part its own slot
// (part 1 gets 0, part 8 gets 7); any other value puts all parts on that one slot.
std::string links(int slot)
{
    std::string text;
    for (int part = 1; part <= 8; ++part)
        text += "NUM_PATCH_VOIE" + std::to_string(part) + " " + std::to_string(slot < 0 ? part - 1 : slot) + "\n";
    return text;
}

TEST_F(PresetFiles, TheLoaderReadsWhatTheHeaderAndTheKeysSay)
{
    // One bank with one sub-bank of three presets; preset 0 is left as it is and the others are
    // overwritten below.
    useLibrary({{3}});
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    ParamProgramme defaults{};
    defaults.setToDefaultV1();
    // Taken from a fresh default programme so that the header-only case can show a return from
    // 0.25 to the default.
    const float defaultVolume = readParam(defaults, kIdGeneralLevel);

    // No header at all: the first key ends the header.
    writeTextFile(file(0, 0, 1, "Parametres"), "VOLUME 2.500000e-01\n" + links(-1));
    // ReadModularParameter loads whatever is selected, so the selection comes first. Later reads
    // of the same preset need no new one.
    Access::select(*o, 0, 0, 1);
    ASSERT_EQ(o->ReadModularParameter(), 0);
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), 0.25f);
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, libraryPath(0, 0, 1).c_str());

    // "@ATTR" after the first key is an unknown key whose text reads as a value.
    writeTextFile(file(0, 0, 1, "Parametres"), "VOLUME 0.25\n@ATTR Type=Pad\nDETUNE_VOIE1 0.375\n");
    // The stray word and the text after it are used up as one pair. The reader stays in step,
    // which the DETUNE_VOIE1 line after them proves.
    ASSERT_EQ(o->ReadModularParameter(), 0);
    EXPECT_FLOAT_EQ(o->getParameter(kIdPartDetune), 0.375f);
    EXPECT_EQ(treePreset(0, 0, 1)->GetNbAttributs(), 0);

    // Header lines only: the default sound under the tree's names.
    writeTextFile(file(0, 0, 2, "Parametres"),
                  "Nom du fichier      : Other\nNom de la banque    : Names\nNom de l'instrument : Here\n");
    Access::select(*o, 0, 0, 2);
    ASSERT_EQ(o->ReadModularParameter(), 0);
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), defaultVolume);
    // The path is built from the names in the tree, so "Other", "Names" and "Here" from the header
    // must not appear in it.
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, libraryPath(0, 0, 2).c_str());

    // A linked slot without its file keeps its defaults; the others load.
    writeTextFile(file(0, 0, 1, "Parametres"), "# a comment line\n" + links(-1));
    // The link key stands here without a value. If the reader took one for it, it would swallow
    // MODULATION15_AMOUNT and word 126 would not become 0.75.
    writeTextFile(file(0, 0, 1, "Patch1"), "OSC1_WIDTH 0.125\nNUM_PATCH_VOIE1\nMODULATION15_AMOUNT 0.75\n");
    Access::select(*o, 0, 0, 1);
    ASSERT_EQ(o->ReadModularParameter(), 0);
    EXPECT_FLOAT_EQ(*o->getCurrentProgramme()->sem[0].word(1), 0.125f);
    EXPECT_FLOAT_EQ(*o->getCurrentProgramme()->sem[0].word(126), 0.75f) << "a link key takes no value there";
    // Part 2 links slot 1 but there is no Patch2, so the slot holds its defaults and still counts
    // as loaded in the loop below.
    EXPECT_FLOAT_EQ(*o->getCurrentProgramme()->sem[1].word(1), *defaults.sem[1].word(1));
    EXPECT_EQ(Access::slotsInUse(*o), 8);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(Access::slotLoaded(*o, slot), 1) << slot;
}

TEST_F(PresetFiles, WithTheCopyFlagALoadMovesTheSelectionAndNamesButKeepsEveryValue)
{
    useLibrary({{2}});
    Orvana* o = createRecorded();
    ASSERT_NE(o, nullptr);
    o->setParameter(kIdGeneralLevel, 0.625f);
    // Copied before the selection moves, since the load will change the path name in the
    // programme.
    const ParamProgramme before = *o->getCurrentProgramme();
    Access::copyFlag(*o) = 1;
    Access::select(*o, 0, 0, 1);
    // Removes the report of the 0.625 set above, so anything found later was sent by the load.
    host.automated.clear();
    ASSERT_EQ(o->ReadModularParameter(), 0);
    // Cleared by the test itself as soon as the load returns, so the flag cannot affect later
    // steps.
    Access::copyFlag(*o) = 0;
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, libraryPath(0, 0, 1).c_str());
    // Slots and globals are compared separately because the path name, which lies in the same
    // programme, is meant to differ.
    EXPECT_EQ(std::memcmp(&before.sem, &o->getCurrentProgramme()->sem, sizeof before.sem), 0);
    EXPECT_EQ(std::memcmp(&before.globals, &o->getCurrentProgramme()->globals, sizeof before.globals), 0);
    EXPECT_FALSE(host.automated.empty()) << "the programme is sent again all the same";
}

TEST_F(PresetFiles, ThroughTheAllBankTheHomeFolderIsReadAndWritten)
{
    // Bank 0 has one sub-bank and bank 1 has two, each of one preset. The third entry of "All" is
    // therefore bank 1, sub-bank 1.
    useLibrary({{1}, {1, 1}});
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    // "All" (bank 2) lists Sub0_00, Sub1_00 and Sub1_01, each of one preset.
    Access::select(*o, 2, 2, 0);
    ASSERT_EQ(o->ReadModularParameter(), 0);
    // Each library preset carries its own marker as its level, so this shows that the file read
    // was the one in the home folder.
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(1, 1, 0));
    EXPECT_STREQ(o->getCurrentProgramme()->pathName,
                 ("All/" + librarySubBankName(1, 1) + "/" + libraryPresetName(1, 1, 0)).c_str());
    o->setParameter(kIdGeneralLevel, 0.75f);
    ASSERT_EQ(o->WriteModularParameter(), 0);
    const std::string saved = readTextFile(file(1, 1, 0, "Parametres"));
    // Searching backwards from position 0 can match only at the start of the text. The header
    // names the home bank although the selection went through "All".
    EXPECT_EQ(saved.rfind("Nom du fichier      : " + libraryBankName(1) + "\n", 0), 0u);
    EXPECT_NE(saved.find("\nVOLUME 7.500000e-01\n"), std::string::npos);
    EXPECT_EQ(readTextFile(home.dataFolder() + "/save/P1/NomPreset"), libraryBankName(1)) << "All renames no bank";
}

TEST_F(PresetFiles, ASaveAfterRelinkingLeavesNoFileOfASlotNoLongerPlayed)
{
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    Access::select(*o, 0, 0, 0);
    ASSERT_EQ(o->ReadModularParameter(), 0);
    ASSERT_EQ(o->WriteModularParameter(), 0);
    // The first save has to write all eight patch files, otherwise their absence later would prove
    // nothing.
    EXPECT_TRUE(juce::File(file(0, 0, 0, "Patch8")).existsAsFile());
    // Part 3 goes to slot 5 and the other seven to slot 1, so two slots remain in use and their
    // files are Patch2 and Patch6.
    for (int part = 1; part <= 8; ++part)
        o->AffecteParametre(("NUM_PATCH_VOIE" + std::to_string(part)).c_str(), part == 3 ? 5.0f : 1.0f, -1);
    ASSERT_EQ(o->WriteModularParameter(), 0);
    EXPECT_EQ(filesIn(folder(0, 0, 0)), (std::vector<std::string>{"NomInstrument", "Parametres", "Patch2", "Patch6"}));
    EXPECT_EQ(Access::slotsInUse(*o), 2);
}

TEST_F(PresetFiles, TheEditedNamesRenameTheSelectedPresetAndItsLevels)
{
    useLibrary({{2}});
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    Access::select(*o, 0, 0, 1);
    ASSERT_EQ(o->ReadModularParameter(), 0);
    // Setting the names changes nothing on disk; the next save compares them with the selection
    // and does the renaming.
    Access::setEditedNames(*o, "Strings", "Solo", "Warm");
    ASSERT_EQ(o->WriteModularParameter(), 0);
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, "Strings/Solo/Warm");
    EXPECT_EQ(readTextFile(home.dataFolder() + "/save/P0/NomPreset"), "Strings");
    // Sorted by name, the renamed preset moved behind the other one.
    EXPECT_EQ(std::string(Orvana::ptree->lectureNomInstrument(0, 0, 1)), "Warm");
    // The selection must follow the preset to its new place in the sorted list, or the next save
    // would write into its neighbour.
    EXPECT_EQ(OrvanaTestAccess::selectedPreset(*o), 1);
    // Read as raw bytes because the name file ends with a NUL: "Warm" takes five bytes, which a
    // plain text comparison could hide.
    const juce::MemoryBlock name = [&] {
        juce::MemoryBlock block;
        juce::File(file(0, 0, 1, "NomInstrument")).loadFileAsData(block);
        return block;
    }();
    EXPECT_EQ(std::string(static_cast<const char*>(name.getData()), name.getSize()), std::string("Warm", 5));
    EXPECT_EQ(readTextFile(file(0, 0, 1, "Parametres"))
                  .rfind("Nom du fichier      : Strings\n"
                         "Nom de la banque    : Solo\n"
                         "Nom de l'instrument : Warm\n",
                         0),
              0u);

    // A name the tree refuses below a rename that succeeds: the save stops,
    // the selection holds the names the tree has, and the next save finds it.
    Access::setEditedNames(*o, "Winds", "Solo", "Two words");
    // The bank is renamed before the preset name with a blank is refused, so the save returns 1
    // with the first step already done on disk.
    EXPECT_EQ(o->WriteModularParameter(), 1);
    EXPECT_EQ(readTextFile(home.dataFolder() + "/save/P0/NomPreset"), "Winds");
    EXPECT_EQ(std::string(Orvana::ptree->lectureNomInstrument(0, 0, 1)), "Warm");
    Access::setEditedNames(*o, "Winds", "Solo", "Warm");
    ASSERT_EQ(o->WriteModularParameter(), 0);
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, "Winds/Solo/Warm");
    EXPECT_EQ(OrvanaTestAccess::selectedPreset(*o), 1);
    // The preset was found again under its new names; had it not been, the save would have made a
    // second bank.
    EXPECT_EQ(Orvana::ptree->GetNbBank(), 1);
}

TEST_F(PresetFiles, RequestsAndMissingNamesCreateWhatTheSaveWritesInto)
{
    useLibrary({{1}});
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    Access::select(*o, 0, 0, 0);
    ASSERT_EQ(o->ReadModularParameter(), 0);

    // A new preset beside the selected one, with a default unique name.
    Access::requestNew(*o, 2);
    // The request is carried out by the save, not when it is made: 2 asks for a preset, 1 for a
    // sub-bank and 0 for a bank.
    ASSERT_EQ(o->WriteModularParameter(), 0);
    EXPECT_EQ(Orvana::ptree->GetNbrInstrument(0, 0), 2);
    EXPECT_STREQ(o->getCurrentProgramme()->pathName,
                 (libraryBankName(0) + "/" + librarySubBankName(0, 0) + "/Default0").c_str());
    // The index is read back because the list is sorted by name and the new preset may land on
    // either side of the old one.
    const int64_t k = OrvanaTestAccess::selectedPreset(*o);
    EXPECT_STREQ(Orvana::ptree->lectureNomInstrument(0, 0, static_cast<int>(k)), "Default0");
    EXPECT_TRUE(juce::File(file(0, 0, static_cast<int>(k), "Parametres")).existsAsFile());

    // A new sub-bank, then a new bank: each with its one preset.
    Access::requestNew(*o, 1);
    ASSERT_EQ(o->WriteModularParameter(), 0);
    EXPECT_EQ(Orvana::ptree->GetNbrBanque(0), 2);
    // A new sub-bank gets a preset too, and both may be called Default0 because names need to be
    // unique only within their own level.
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, (libraryBankName(0) + "/Default0/Default0").c_str());
    Access::requestNew(*o, 0);
    ASSERT_EQ(o->WriteModularParameter(), 0);
    EXPECT_EQ(Orvana::ptree->GetNbBank(), 2);
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, "Default0/Default0/Default0");
    // The new bank's place also depends on the sorting, so its folder is found through the
    // selection.
    const int64_t bank = OrvanaTestAccess::selectedBank(*o);
    EXPECT_TRUE(juce::File(file(static_cast<int>(bank), 0, 0, "Parametres")).existsAsFile());

    // A selection whose preset is gone from the tree: the save makes it again.
    ASSERT_EQ(Orvana::ptree->SuprimeRepertoireInstrument(static_cast<int>(bank), 0, 0), 0);
    // A value the new preset would not have by itself, so finding it in the file proves that the
    // sound was written after the folder was made again.
    o->setParameter(kIdGeneralLevel, 0.125f);
    ASSERT_EQ(o->WriteModularParameter(), 0);
    EXPECT_STREQ(Orvana::ptree->lectureNomInstrument(static_cast<int>(bank), 0, 0), "Default0");
    EXPECT_NE(readTextFile(file(static_cast<int>(bank), 0, 0, "Parametres")).find("\nVOLUME 1.250000e-01\n"),
              std::string::npos);
}

// Every path of the save target and of the writer, and what each leaves on
// disk: the whole library folder byte for byte and the selection the instance
// keeps, against a digest of what they left before the writer's levels became
// a table. A mismatch prints the listing.
struct SaveScenario {
    // The name labels the case and is turned into the test's name. The steps add each return code
    // to the log, and the log goes into the digest, so a changed result fails just as a changed
    // file does.
    const char* name;
    std::function<void(Orvana*, std::string& log)> steps;
    uint64_t digest;
};

// The 64-bit FNV-1a hash. The product wraps around at 64 bits by design, and the bytes are read as
// unsigned so that those above 127 give the same result on every platform.
uint64_t fnv1a(const std::string& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// Builds two texts: the state, with the bytes of every file, which is hashed, and the listing,
// with paths and sizes alone, which is printed when a digest differs.
std::string savedState(Orvana* o, const std::string& dataFolder, std::string& listing)
{
    std::vector<std::string> paths;
    const juce::File root(dataFolder + "/save");
    // Paths are stored relative to the save folder and then sorted. Neither the place of the data
    // folder nor the order of the directory can change the digest.
    for (const auto& entry : root.findChildFiles(juce::File::findFiles, true, "*"))
        paths.push_back(entry.getRelativePathFrom(root).toStdString());
    std::sort(paths.begin(), paths.end());
    std::string state;
    for (const std::string& path : paths) {
        juce::MemoryBlock bytes;
        root.getChildFile(path).loadFileAsData(bytes);
        // Path and size go in front of the bytes, which marks where one file ends and the next
        // begins.
        state += path + " " + std::to_string(bytes.getSize()) + "\n";
        listing += path + " " + std::to_string(bytes.getSize()) + "\n";
        state.append(static_cast<const char*>(bytes.getData()), bytes.getSize());
    }
    const auto selection = OrvanaTestAccess::selection(*o);
    const auto counts = OrvanaTestAccess::counts(*o);
    std::string selected = "selection";
    // The levels are bank, sub-bank and preset, each with its selected index followed by its
    // count.
    for (int level = 0; level < 3; ++level)
        selected += " " + std::to_string(selection[level]) + " " + std::to_string(counts[level]);
    selected += "\nnames " + Access::selBank(*o) + "/" + Access::selSubBank(*o) + "/" + Access::selPreset(*o) +
                " edited " + Access::editBank(*o) + "/" + Access::editSubBank(*o) + "/" + Access::editPreset(*o) +
                " path " + o->getCurrentProgramme()->pathName + "\n";
    listing += selected;
    return state + selected;
}

std::vector<SaveScenario> saveScenarios()
{
    // The two helpers are captured by value in each scenario because the scenarios are used long
    // after this function has returned.
    const auto save = [](Orvana* o, std::string& log) {
        log += "save " + std::to_string(o->WriteModularParameter()) + "\n";
    };
    // Returns its log text instead of adding it, so the caller decides where it goes.
    const auto open = [](Orvana* o, int i, int m, int k) {
        Access::select(*o, i, m, k);
        return "read " + std::to_string(o->ReadModularParameter()) + "\n";
    };
    // The library: bank 0 with one sub-bank of two presets, bank 1 with two
    // sub-banks of one; "All" is bank 2 and lists Sub0_00, Sub1_00, Sub1_01.
    return {
        {"a plain save with attributes and fewer slots",
         [=](Orvana* o, std::string& log) {
             // The preset opened here is the one the test gave an attribute and eight linked
             // slots. Relinking leaves slots 1 and 5, so the save also has to delete files.
             log += open(o, 0, 0, 1);
             for (int part = 1; part <= 8; ++part)
                 o->AffecteParametre(("NUM_PATCH_VOIE" + std::to_string(part)).c_str(), part == 3 ? 5.0f : 1.0f, -1);
             o->setParameter(kIdGeneralLevel, 0.3f);
             save(o, log);
         },
         6431746426142889067ull},
        {"renames at every level",
         [=](Orvana* o, std::string& log) {
             log += open(o, 0, 0, 1);
             Access::setEditedNames(*o, "Strings", "Solo", "Warm");
             save(o, log);
         },
         16425579722771989561ull},
        {"renames through All keep the bank's name",
         [=](Orvana* o, std::string& log) {
             // Entry 2 of "All" is bank 1, sub-bank 1. The edited bank name is ignored there,
             // while the two lower names are applied in the home folder.
             log += open(o, 2, 2, 0);
             Access::setEditedNames(*o, "Ignored", "Solo", "Warm");
             save(o, log);
         },
         4595444430335658568ull},
        {"a refused rename below one that succeeds, then the save that finds it",
         [=](Orvana* o, std::string& log) {
             // The first save stops at the name with a blank, after the bank has become Winds. The
             // second must find the preset under that name.
             log += open(o, 0, 0, 1);
             Access::setEditedNames(*o, "Winds", "Solo", "Two words");
             save(o, log);
             Access::setEditedNames(*o, "Winds", "Solo", "Warm");
             save(o, log);
         },
         3599626862960534540ull},
        {"a refused sub-bank rename",
         [=](Orvana* o, std::string& log) {
             // The refusal comes at the middle level here, so the digest also records what becomes
             // of the valid preset name below it.
             log += open(o, 1, 1, 0);
             Access::setEditedNames(*o, "Bank1", "Two words", "Warm");
             save(o, log);
         },
         13232475972393307415ull},
        {"requests for a new preset, sub-bank and bank",
         [=](Orvana* o, std::string& log) {
             log += open(o, 0, 0, 0);
             // The last request comes after a new bank was made, so it adds a second preset inside
             // that bank.
             for (int level : {2, 1, 0, 2}) {
                 Access::requestNew(*o, level);
                 save(o, log);
             }
         },
         7540955370396362379ull},
        {"requests through All go to the home folders",
         [=](Orvana* o, std::string& log) {
             log += open(o, 2, 2, 0);
             Access::requestNew(*o, 2);
             save(o, log);
             Access::requestNew(*o, 1);
             save(o, log);
         },
         9744744213464847837ull},
        {"a missing preset, sub-bank and bank are made again",
         [=](Orvana* o, std::string& log) {
             // Each drop removes one level more than the one before, so the save has to make again
             // first a preset, then a sub-bank with its preset, then the whole bank.
             log += open(o, 0, 0, 1);
             log += "drop " + std::to_string(Orvana::ptree->SuprimeRepertoireInstrument(0, 0, 1)) + "\n";
             save(o, log);
             log += "drop " + std::to_string(Orvana::ptree->SuprimeRepertoireBanque(0, 0)) + "\n";
             save(o, log);
             log += "drop " + std::to_string(Orvana::ptree->SuprimeRepertoireFichier(0)) + "\n";
             save(o, log);
         },
         4003281917328768730ull},
        {"a vanished last bank leaves its index on All, where nothing is made",
         [=](Orvana* o, std::string& log) {
             // With bank 1 gone, "All" moves from index 2 to index 1, which is the index the
             // selection still holds.
             log += open(o, 1, 1, 0);
             log += "drop " + std::to_string(Orvana::ptree->SuprimeRepertoireFichier(1)) + "\n";
             save(o, log);
         },
         13627283632203068827ull},
        {"a missing preset or sub-bank through All is not made",
         [=](Orvana* o, std::string& log) {
             log += open(o, 2, 2, 0);
             log += "drop " + std::to_string(Orvana::ptree->SuprimeRepertoireInstrument(1, 1, 0)) + "\n";
             save(o, log);
             // Entry 1 of "All" is bank 1, sub-bank 0, so this second half removes a whole
             // sub-bank where the first removed a single preset.
             log += open(o, 2, 1, 0);
             log += "drop " + std::to_string(Orvana::ptree->SuprimeRepertoireBanque(1, 0)) + "\n";
             save(o, log);
         },
         319692559248726155ull},
    };
}

// GoogleTest finds this by the argument's type and prints the scenario's name in place of the raw
// bytes of the struct.
void PrintTo(const SaveScenario& c, std::ostream* os)
{
    *os << c.name;
}

// Joins the preset helpers with a test parameter, so each scenario runs on a fixture of its own.
class SavePaths : public PresetFiles, public ::testing::WithParamInterface<SaveScenario> {};

TEST_P(SavePaths, LeaveTheLibraryAndSelectionTheyLeftWhenRecorded)
{
    // The library has to be complete before create(), and the second preset is then overwritten
    // with an attribute and a link from each part to its own slot.
    useLibrary({{2}, {1, 1}});
    writeTextFile(file(0, 0, 1, "Parametres"), "@ATTR Type=Pad\nVOLUME 0.25\n" + links(-1));
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    std::string log;
    GetParam().steps(o, log);
    // The listing starts with the return codes, so a failure message shows first which step gave a
    // different result.
    std::string listing = log;
    const std::string state = log + savedState(o, home.dataFolder(), listing);
    EXPECT_EQ(fnv1a(state), GetParam().digest) << listing;
}

// Test names may hold letters, digits and underscores, so each word gets a capital and the rest is
// dropped: "a refused sub-bank rename" becomes ARefusedSubBankRename.
INSTANTIATE_TEST_SUITE_P(PresetFiles, SavePaths, ::testing::ValuesIn(saveScenarios()),
                         [](const ::testing::TestParamInfo<SaveScenario>& info) {
                             std::string name;
                             bool wordStart = true;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 // isalnum and toupper are undefined for negative values, which a
                                 // plain char can have.
                                 const auto letter = static_cast<unsigned char>(*c);
                                 if (std::isalnum(letter))
                                     name += static_cast<char>(wordStart ? std::toupper(letter) : letter);
                                 wordStart = !std::isalnum(letter);
                             }
                             return name;
                         });

// The audio thread never waits for the tree: a program change while another
// thread holds it loads nothing then, and the first block after the release
// loads the preset it named.
TEST_F(PresetFiles, AProgramChangeWhileTheTreeIsHeldLoadsAtTheFirstBlockAfterTheRelease)
{
    useLibrary({{4}});
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    const float before = o->getParameter(kIdGeneralLevel);
    // One promise reports that the tree is locked and the other tells the holder to let go, so the
    // order of the steps does not depend on timing.
    std::promise<void> held, release;
    std::thread holder([&] {
        Orvana::ptree->Lock();
        held.set_value();
        release.get_future().wait();
        Orvana::ptree->Unlock();
    });
    // Without this wait the program change could be handled before the other thread has the lock.
    held.get_future().wait();
    // Status 0xC0 is a program change on the first MIDI channel, with 2 as the programme number
    // counted from 0.
    sendMidi(o, {{0xC0, 2, 0}});
    // The lock is released only further down, so a block that waited for the tree would hang the
    // test here.
    renderBlock(o, 64);
    EXPECT_EQ(o->getParameter(kIdGeneralLevel), before) << "nothing loaded while the tree is held";
    release.set_value();
    holder.join();
    // The programme number is looked up in "All", which is why the path starts with it; number 2
    // is the third preset.
    settle(o);
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(0, 0, 2));
    EXPECT_STREQ(o->getCurrentProgramme()->pathName,
                 ("All/" + librarySubBankName(0, 0) + "/" + libraryPresetName(0, 0, 2)).c_str());
}

// Files are outside input: damaged ones load without a fault, to safe values,
// in bounded time.
TEST_F(PresetFiles, DamagedFilesLoadToSafeValues)
{
    useLibrary({{1}});
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    ParamProgramme defaults{};
    defaults.setToDefaultV1();
    std::string random(1 << 20, '\0');
    // A fixed start value gives the same bytes on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (char& c : random) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top eight bits because the low bits of such a generator repeat after a short
        // cycle.
        c = static_cast<char>(seed >> 24);
    }
    struct Case {
        const char* name;
        std::string parameters;
        std::function<void()> check;
    };
    auto word = [&](int id) { return *paramWord(*o->getCurrentProgramme(), id); };
    const Case cases[] = {
        {"a 5000-byte token", std::string(5000, 'K') + " 1\nVOLUME 0.25\n", [] {}},
        {"a link past the slots", "NUM_PATCH_VOIE1 12\n",
         [&] {
             // Link 12 is brought down to the last slot, 7, both in the stored word and in the
             // part's own copy.
             EXPECT_EQ(word(kIdPartLink), 7.0f);
             EXPECT_EQ(Access::partPatch(*o, 0), 7);
         }},
        {"a negative link", "NUM_PATCH_VOIE2 -3\n",
         [&] {
             // Negative links end as -1, so -3 is not kept as it stands.
             EXPECT_EQ(word(kIdPartLink + 1), -1.0f);
             EXPECT_EQ(Access::partPatch(*o, 1), -1);
         }},
        {"a setting far out of range", "TRAPPE_MULTI 100\n", [&] { EXPECT_EQ(word(kIdMultiMode), 100.0f); }},
        {"not a number", "AFFECTE_VOIE1 nan\nVOLUME inf\n",
         [&] {
             // Neither nan nor inf is stored, so both words keep the default values the load began
             // with.
             EXPECT_EQ(word(kIdPartZone), *paramWord(defaults, kIdPartZone));
             EXPECT_EQ(word(kIdGeneralLevel), *paramWord(defaults, kIdGeneralLevel));
         }},
        {"a counter beyond the float range", "PARAM_FREQ_ECOUT 1e300\n",
         [&] { EXPECT_EQ(Access::startCounter(*o), 0); }},
        {"a short cord key", "MODULATION1 1\nMODULATION12 1\nMODULATION12_ 1\n", [] {}},
        {"a blank inside an attribute", "@ATTR Type=Warm Pad\nVOLUME 0.25\nDETUNE_VOIE1 0.375\n",
         [&] {
             // The attribute value ends at the blank. The left-over "Pad" must not shift the
             // reader, so both keys after it still have to arrive.
             EXPECT_FLOAT_EQ(word(kIdGeneralLevel), 0.25f);
             EXPECT_FLOAT_EQ(word(kIdPartDetune), 0.375f);
             const CAttribut* attribute = treePreset(0, 0, 0)->GetAttributAt(0);
             ASSERT_NE(attribute, nullptr);
             EXPECT_STREQ(attribute->GetValue(), "Warm");
         }},
        {"1 MB of random bytes", random, [] {}},
        {"1 MB of NUL bytes", std::string(1 << 20, '\0'), [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Attributes belong to the preset in the tree, so those of an earlier case are removed
        // before the next file is read.
        treePreset(0, 0, 0)->CleanAttributs();
        writeTextFile(file(0, 0, 0, "Parametres"), c.parameters);
        Access::select(*o, 0, 0, 0);
        ASSERT_EQ(o->ReadModularParameter(), 0);
        c.check();
        for (int part = 0; part < 8; ++part) {
            // Holds for every case, the random bytes included: a part ends on a slot from 0 to 7
            // or on -1, whatever the file said.
            const int64_t patch = Access::partPatch(*o, part);
            EXPECT_TRUE(patch >= -1 && patch <= 7) << patch;
        }
    }

    // A "Parametres" that is a folder does not load; a "Patch1" that is a
    // FIFO is passed over without waiting for a writer.
    ASSERT_TRUE(juce::File(file(0, 0, 0, "Parametres")).deleteFile());
    ASSERT_TRUE(juce::File(file(0, 0, 0, "Parametres")).createDirectory());
    EXPECT_EQ(o->ReadModularParameter(), 1);
    // The folder has to go before a regular file of the same name can be written in its place.
    ASSERT_TRUE(juce::File(file(0, 0, 0, "Parametres")).deleteRecursively());
    // With all parts on slot 0, the load looks for Patch1 alone, the file that is about to become
    // a FIFO.
    writeTextFile(file(0, 0, 0, "Parametres"), links(0));
    juce::File(file(0, 0, 0, "Patch1")).deleteFile();
    // Opening a FIFO for reading normally blocks until a writer opens it. No writer ever comes
    // here, so a loader that opened it that way would hang.
    ASSERT_EQ(::mkfifo(file(0, 0, 0, "Patch1").c_str(), 0600), 0);
    ASSERT_EQ(o->ReadModularParameter(), 0);
    EXPECT_EQ(*o->getCurrentProgramme()->sem[0].word(1), *defaults.sem[0].word(1));
}

// Drops, for the calling thread, the right to pass over file permissions, so
// that a test run as root meets a read-only folder as a user would.
class WithoutPermissionOverride {
public:
    // Reads the thread's capabilities, keeps them and lowers a copy. If either call fails,
    // mLowered stays false and the destructor has nothing to undo.
    WithoutPermissionOverride()
    {
        if (::syscall(SYS_capget, &mHeader, mSaved) != 0)
            return;
        // This capability format spreads 64 bits over two elements of 32; the three bits cleared
        // below all lie in the first.
        __user_cap_data_struct lowered[2];
        std::memcpy(lowered, mSaved, sizeof lowered);
        // Clears the effective set alone. The permitted set still holds these rights, which is
        // what allows the destructor to raise them again.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        mLowered = ::syscall(SYS_capset, &mHeader, lowered) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (mLowered)
            ::syscall(SYS_capset, &mHeader, mSaved);
    }
    // A copy would restore the saved rights a second time, possibly while the first object still
    // needs them lowered.
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    // A process id of 0 stands for the calling thread.
    __user_cap_header_struct mHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct mSaved[2]{};
    bool mLowered = false;
};

// Every entry of a folder, hidden ones included, with its bytes.
std::map<std::string, std::string> folderContents(const std::string& path)
{
    // The iterator leaves out "." and ".." but not other names that start with a dot, so a
    // left-over temporary file shows up in a comparison.
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        contents[entry.path().filename().string()] = readTextFile(entry.path().string());
    return contents;
}

TEST_F(PresetFiles, ASaveThatCannotWriteReturnsOneAndEveryFileKeepsItsBytes)
{
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    Access::select(*o, 0, 0, 0);
    ASSERT_EQ(o->ReadModularParameter(), 0);
    const std::string presetFolder = folder(0, 0, 0);
    const auto before = folderContents(presetFolder);
    ASSERT_EQ(before.count("Patch8"), 1u);
    // The sound now differs from the files, so even one file written by a failed save would change
    // the comparison.
    o->setParameter(kIdGeneralLevel, 0.125f);

    // Without write permission on the folder, no entry in it can be created, renamed or deleted.
    ASSERT_EQ(::chmod(presetFolder.c_str(), 0555), 0);
    {
        // Lives for this block alone, so the rights are back before the folder is made writable
        // and the next part starts.
        const WithoutPermissionOverride asAUser;
        EXPECT_EQ(o->WriteModularParameter(), 1) << "a read-only preset folder";
    }
    ASSERT_EQ(::chmod(presetFolder.c_str(), 0755), 0);
    EXPECT_EQ(folderContents(presetFolder), before);

    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // 1000 bytes is less than a saved "Parametres" needs. The hard limit stays as it was, so the
    // soft one can be raised again without special rights.
    const rlimit small{1000, limit.rlim_max};
    // Reaching the limit sends SIGXFSZ, which ends the process by default. Once it is ignored, the
    // write returns an error for the save to report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is checked only after the limit and the handler are restored, because both apply
    // to the whole process, test output included.
    const long result = o->WriteModularParameter();
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result, 1) << "a file-size limit reached";
    EXPECT_EQ(folderContents(presetFolder), before);

    // The same save goes through once nothing stands in its way, so the two failures left nothing
    // behind that blocks it.
    ASSERT_EQ(o->WriteModularParameter(), 0);
    EXPECT_NE(readTextFile(presetFolder + "/Parametres").find("\nVOLUME 1.250000e-01\n"), std::string::npos);
}

// A save killed at any moment: a child process saves two sounds in turn until
// it is killed. Afterwards each file of the preset holds the complete bytes
// of one of the two saves, every slot "Parametres" links has its file, and
// the preset loads. Only hidden temporary files may stay behind.
TEST_F(PresetFiles, ASaveKilledAtAnyMomentLeavesEveryFileOldOrNewAndThePresetLoads)
{
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    Access::select(*o, 0, 0, 0);
    ASSERT_EQ(o->ReadModularParameter(), 0);
    const std::string presetFolder = folder(0, 0, 0);
    // Two sounds that differ in a value of each file and in their links: the
    // second plays slot 5 too, so a save of the first deletes its "Patch6".
    const auto setSound = [&](int which) {
        o->AffecteParametre("VOLUME", which == 0 ? 0.125f : 0.75f, -1);
        o->AffecteParametre("OSC1_WIDTH", which == 0 ? 0.25f : 0.5f, 0);
        for (int part = 1; part <= 8; ++part)
            o->AffecteParametre(("NUM_PATCH_VOIE" + std::to_string(part)).c_str(),
                                which == 1 && part == 3 ? 5.0f : 0.0f, -1);
    };
    // Names that start with a dot are left out, because a killed save may leave temporary files
    // and those are checked separately.
    const auto visibleFiles = [&] {
        std::map<std::string, std::string> files;
        for (auto& [name, bytes] : folderContents(presetFolder))
            if (name[0] != '.')
                files[name] = bytes;
        return files;
    };
    std::map<std::string, std::string> saved[2];
    // Times both saves together, and the random kills below are spread over about that span.
    const auto start = std::chrono::steady_clock::now();
    for (int which : {0, 1}) {
        setSound(which);
        ASSERT_EQ(o->WriteModularParameter(), 0);
        // These are the reference bytes: after a kill, each file has to match one of the two sets.
        saved[which] = visibleFiles();
    }
    const auto cycle = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(saved[1].count("Patch6"), 1u);
    ASSERT_EQ(saved[0].count("Patch6"), 0u);

    const unsigned seed = std::random_device{}();
    // The seed is printed with a failure. It repeats the waiting times but not the exact moment at
    // which a kill lands.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(cycle).count() + 100;
    std::uniform_int_distribution<long> killAfter(0, longest);
    int savesDone = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The child sends one byte through this pipe for each finished save, so the parent can
        // count them.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        // The child works on its own copy of the instance, so what it does reaches the parent
        // through the files and the pipe alone.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Has no end of its own: which ^= 1 switches between the two sounds until the kill
            // arrives. _exit is used on an error so that the child never returns into the test
            // framework.
            for (int which = 0;; which ^= 1) {
                setSound(which);
                if (o->WriteModularParameter() != 0)
                    ::_exit(1);
                if (::write(ready[1], "s", 1) != 1)
                    ::_exit(1);
            }
        }
        ::close(ready[1]);
        // Every other child finishes a save before the random wait starts, so
        // the kills also land in later saves however slowly a loaded machine
        // runs the child. A child that fails ends the read with end of file.
        if (round % 2 == 1) {
            char first;
            // Blocks until the first save is done. The parent closed its own writing end above;
            // otherwise a child that failed early would leave this read waiting for ever.
            if (::read(ready[0], &first, 1) == 1)
                ++savesDone;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(killAfter(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Once the child has been collected, no process writes to the folder any more and the
        // files can be compared.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // False when the child left through _exit(1), that is, when a save or a write to the pipe
        // failed.
        EXPECT_TRUE(WIFSIGNALED(status)) << "the child stopped saving by itself";
        char done[4096];
        // Collects the bytes still in the pipe, one for each save. With the child gone, the read
        // ends at 0 when the pipe is empty.
        for (ssize_t n; (n = ::read(ready[0], done, sizeof done)) > 0;)
            savesDone += static_cast<int>(n);
        ::close(ready[0]);

        const auto files = visibleFiles();
        ASSERT_EQ(files.count("Parametres"), 1u);
        const auto isSaved = [&](int which, const std::string& name, const std::string& bytes) {
            const auto at = saved[which].find(name);
            return at != saved[which].end() && at->second == bytes;
        };
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(isSaved(0, name, bytes) || isSaved(1, name, bytes)) << name << " is neither save";
        // "Parametres" decides which sound the preset now holds, since it carries the links to the
        // patch files.
        const bool secondSound = files.at("Parametres") == saved[1].at("Parametres");
        // Goes through the files that sound needs, not those present. A Patch6 left beside the
        // first sound is allowed, while one missing beside the second is a failure.
        for (const auto& [name, bytes] : saved[secondSound ? 1 : 0]) {
            if (name.rfind("Patch", 0) == 0) {
                EXPECT_EQ(files.count(name), 1u) << "Parametres links the missing " << name;
            }
        }
        for (const auto& [name, bytes] : folderContents(presetFolder)) {
            if (name[0] == '.') {
                EXPECT_NE(name.find(".saving"), std::string::npos) << name;
            }
        }
        // Temporary files from earlier rounds stay in the folder, so this also shows that they do
        // not disturb a load.
        ASSERT_EQ(o->ReadModularParameter(), 0);
        EXPECT_EQ(o->getParameter(kIdGeneralLevel), secondSound ? 0.75f : 0.125f);
    }
    // If every kill came before the first finished save, the rounds would say nothing about
    // replacing one sound with the other.
    EXPECT_GT(savesDone, 0) << "no child finished a save before its kill";
}

}  // namespace
}  // namespace orvana::test
