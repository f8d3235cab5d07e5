// Deleting entries of the library from an instance, the names the toolbar
// edits, voice slots for the multi view and the tuning operations.

#include "core/PresetSelectionRig.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "core/TunePreferences.h"
#include "presets/LibraryRig.h"

namespace {

using namespace orvana::test;

// The literal indices in these tests rest on the fixture's library: three banks and then the All
// entry at index 3. Bank 0 has sub-banks of 2, 4 and 5 presets, bank 1 has sub-banks of 3 and 1. A
// change to that layout has to be followed here.
class PresetManagement : public PresetSelectionFixture {};

// After the selected entry goes, the index at its level and those below it fall back to 0. Losing
// preset 3 of {0, 1, 3} gives {0, 1, 0}, and losing sub-bank 1 of {0, 1, 2} gives {0, 0, 0}.
TEST_F(PresetManagement, DeletingTheSelectionSelectsAndLoadsTheFirstEntryOfTheLevelAbove)
{
    struct Row {
        const char* what;
        Triple from;
        std::function<void(Orvana*)> remove;
        Triple selected;
        std::string loaded;
        // Folder under save that must be missing afterwards. Folder numbers stay without gaps, so
        // deleting sub-bank 1 of three leaves B0 and B1, and B2 is the one that disappears.
        const char* gone;
    };
    const Row rows[] = {
        {"preset 3",
         {0, 1, 3},
         [](Orvana* o) { o->SupprimeRepertoireInstrument(0, 1, 3); },
         {0, 1, 0},
         libraryPath(0, 1, 0),
         "P0/B1/I3"},
        {"sub-bank 1",
         {0, 1, 2},
         [](Orvana* o) { o->SupprimeRepertoireBanque(0, 1); },
         {0, 0, 0},
         libraryPath(0, 0, 0),
         "P0/B2"},
        {"bank 1",
         {1, 0, 1},
         [](Orvana* o) { o->SupprimeRepertoireFichier(1); },
         {0, 0, 0},
         libraryPath(0, 0, 0),
         "P2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row deletes from the disk, so the next one needs the whole library again before its
        // instance is created.
        freshLibrary();
        Orvana* o = create();
        ASSERT_EQ(o->SetIndicePreset(row.from[0], row.from[1], row.from[2]), 0);
        // Cleared after the starting selection, which is a load as well, so that the count below
        // belongs to the deletion alone.
        sleeps = 0;
        row.remove(o);
        EXPECT_EQ(selection(o), row.selected);
        EXPECT_EQ(pathName(o), row.loaded);
        const int64_t i = row.selected[0], m = row.selected[1];
        // The marker of the original indices still applies, because the entry selected now lies
        // before the deleted one and did not shift.
        EXPECT_FLOAT_EQ(volume(o), presetMarker(static_cast<int>(i), static_cast<int>(m), 0));
        EXPECT_EQ(values(o)[2], 0.0f);
        EXPECT_EQ(sleeps.load(), 1) << "loaded under the busy counter";
        EXPECT_FALSE(juce::File(home.dataFolder() + "/save/" + row.gone).exists()) << "the last folder moved down";
        destroy(o);
    }
}

// The selection follows its preset, not its number. With {1, 0, 1} selected, deleting preset 0
// before it gives {1, 0, 0}, and deleting bank 0 gives {0, 0, 1}.
TEST_F(PresetManagement, DeletingAnotherEntryKeepsTheSelectionOnItsPresetWithoutALoad)
{
    struct Row {
        const char* what;
        std::function<void(Orvana*)> remove;
        Triple selected;
    };
    // The selection is Bank1/Sub1_00/Pre1_00_01 each time; an entry before it
    // goes, and the one now at the deleted index is another one.
    const Row rows[] = {
        {"the preset before it", [](Orvana* o) { o->SupprimeRepertoireInstrument(1, 0, 0); }, {1, 0, 0}},
        {"a preset after it", [](Orvana* o) { o->SupprimeRepertoireInstrument(1, 0, 2); }, {1, 0, 1}},
        {"a sub-bank of another bank", [](Orvana* o) { o->SupprimeRepertoireBanque(0, 0); }, {1, 0, 1}},
        {"the bank before it", [](Orvana* o) { o->SupprimeRepertoireFichier(0); }, {0, 0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        freshLibrary();
        Orvana* o = create();
        ASSERT_EQ(o->SetIndicePreset(1, 0, 1), 0);
        // A load restarts the engine, so an unchanged count of restarts shows that none took
        // place. It is read after the starting selection has done its own load.
        const int restarts = RecordingEngine::last->panicCalls;
        row.remove(o);
        EXPECT_EQ(selection(o), row.selected);
        EXPECT_EQ(RecordingEngine::last->panicCalls, restarts) << "nothing was loaded";
        EXPECT_EQ(pathName(o), libraryPath(1, 0, 1));
        char name[24];
        // The two -1 arguments stand for the selected bank and sub-bank, so this reads the name in
        // the tree at the adjusted index.
        o->GetNomInstrument(name, o->GetIndiceInstrument(), -1, -1);
        EXPECT_STREQ(name, "Pre1_00_01");
        destroy(o);
    }
}

// Deletions do not wrap their indices as selections do. Selecting preset -1 gives the last one,
// whereas deleting preset -1 must leave the last one alone.
TEST_F(PresetManagement, DeletionsOfEntriesThatDoNotExistChangeNothing)
{
    Orvana* o = create();
    // Selects the last preset of the last sub-bank of bank 0, so that the first deletion below is
    // just one past the end.
    ASSERT_EQ(o->SetIndicePreset(0, 2, 4), 0);
    const std::string before = libraryListing();
    const int restarts = RecordingEngine::last->panicCalls;
    o->SupprimeRepertoireInstrument(0, 2, 5);
    o->SupprimeRepertoireInstrument(0, 2, -1);
    o->SupprimeRepertoireInstrument(0, 3, 0);
    o->SupprimeRepertoireInstrument(3, 0, 0);  // All
    o->SupprimeRepertoireInstrument(LONG_MIN, LONG_MAX, LONG_MAX);
    o->SupprimeRepertoireBanque(0, 3);
    o->SupprimeRepertoireBanque(0, -1);
    o->SupprimeRepertoireBanque(3, 0);
    o->SupprimeRepertoireBanque(-1, 0);
    o->SupprimeRepertoireFichier(3);
    o->SupprimeRepertoireFichier(-1);
    o->SupprimeRepertoireFichier(LONG_MAX);
    EXPECT_EQ(libraryListing(), before);
    EXPECT_EQ(selection(o), (Triple{0, 2, 4}));
    // Four banks means the three real ones and All, which is why bank index 3 is in range for a
    // selection but not for a deletion.
    EXPECT_EQ(counts(o), (Triple{4, 3, 5}));
    EXPECT_EQ(RecordingEngine::last->panicCalls, restarts);
}

TEST_F(PresetManagement, ADeletionTheDiskRefusesKeepsSelectionSoundAndFiles)
{
    Orvana* o = create();
    ASSERT_EQ(o->SetIndicePreset(0, 1, 3), 0);
    // Set after the load, so a reload of the same preset could show here even though its name and
    // volume would match.
    o->setParameter(kIdMasterTune, 0.25f);  // the sound as the user changed it
    openToOthers(home.path());
    // Removing folder I3 needs write permission on the folder that holds it, so B1 is the one made
    // read-only.
    const ReadOnlyFolder readOnly(home.dataFolder() + "/save/P0/B1");
    // The checks inside return their findings as text, and an empty report means that each of them
    // held.
    const std::string report = inChild(
        [&] {
            std::string failures;
            o->SupprimeRepertoireInstrument(0, 1, 3);
            if (selection(o) != Triple{0, 1, 3})
                failures += "the selection moved; ";
            if (pathName(o) != libraryPath(0, 1, 3) || std::fabs(volume(o) - presetMarker(0, 1, 3)) > 1e-6f ||
                o->getParameter(kIdMasterTune) != 0.25f)
                failures += "the sound changed; ";
            // The tree must still agree with the disk: sub-bank 1 keeps its four presets when the
            // folder could not be removed.
            if (o->GetNbrInstrument(0, 1) != 4)
                failures += "the tree lost the preset; ";
            return failures;
        },
        true);
    EXPECT_EQ(report, "");
    EXPECT_TRUE(presetFolderExists(0, 1, 3));
}

TEST_F(PresetManagement, EditedNamesComeBackAsSetWithinTheLibrarysTwentyThreeBytes)
{
    Orvana* o = create();
    o->SetNouveauxNoms("Strings", "Solo", "Warm");
    char bank[24], subBank[24], preset[24];
    o->GetNouveauxNoms(bank, subBank, preset);
    EXPECT_STREQ(bank, "Strings");
    EXPECT_STREQ(subBank, "Solo");
    EXPECT_STREQ(preset, "Warm");

    // Three cases in one call: 30 characters are cut to the first 23, which with the terminator
    // fill the 24-byte buffers, null keeps the earlier name, and an empty text replaces it.
    o->SetNouveauxNoms("Abcdefghijklmnopqrstuvwxyz0123", nullptr, "");
    o->GetNouveauxNoms(bank, subBank, preset);
    EXPECT_STREQ(bank, "Abcdefghijklmnopqrstuvw");
    EXPECT_STREQ(subBank, "Solo") << "a missing text leaves its name";
    EXPECT_STREQ(preset, "");

    ASSERT_EQ(o->SetIndicePreset(0, 1, 2), 0);
    o->GetNouveauxNoms(bank, subBank, preset);
    EXPECT_EQ(std::string(bank) + "/" + subBank + "/" + preset, libraryPath(0, 1, 2)) << "a load names them";
}

// A slot is free when no part links to it. The new slot gets the default sound, the part is linked
// to it, and the count of slots in use goes up by one.
TEST_F(PresetManagement, ANewVoiceSlotIsTheLowestNoPartPlaysResetForThePart)
{
    Orvana* o = create();
    // Parts 0 and 1 share slot 0 and part 2 plays slot 1, while -1 links a part to nothing. The
    // lowest free slot is therefore 2.
    const float links[8] = {0, 0, 1, -1, -1, -1, -1, -1};
    for (int part = 0; part < 8; ++part)
        o->setParameter(kIdPartLink + part, links[part]);
    OrvanaSelectionTestAccess::slotsInUse(*o) = 2;
    // A slot has 62 host values, so this is id 129, value 5 of slot 2. Changing it makes the
    // comparison with the defaults prove a reset.
    const int slotTwoWord = 2 * 62 + 5;
    o->setParameter(slotTwoWord, 0.123f);
    ParamSem defaults{};
    defaults.setToDefault();

    EXPECT_EQ(o->NewSinglePatch(3), 2);
    EXPECT_EQ(o->getParameter(kIdPartLink + 3), 2.0f);
    EXPECT_EQ(OrvanaSelectionTestAccess::partPatch(*o, 3), 2);
    EXPECT_EQ(std::memcmp(&o->getCurrentProgramme()->sem[2], &defaults, sizeof defaults), 0) << "slot 2 reset";
    EXPECT_EQ(OrvanaSelectionTestAccess::slotsInUse(*o), 3);
    const bool present[8] = {true, true, true, false, false, false, false, false};
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(o->PatchPresent(slot), present[slot]) << slot;
    EXPECT_EQ(o->NewSinglePatch(4), 3) << "the next one";

    // Parts and slots run from 0 to 7, so -1 and 8 are the nearest values outside on either side.
    for (const long hostile : {-1L, 8L, LONG_MAX}) {
        EXPECT_EQ(o->NewSinglePatch(hostile), -1);
        EXPECT_FALSE(o->PatchPresent(hostile));
    }
}

// Either condition is enough to refuse: each slot is linked to a part, or the count has reached
// eight. A refusal returns -1 and leaves the sound and the link alone.
TEST_F(PresetManagement, NoNewVoiceSlotWhenAllEightAreInUse)
{
    Orvana* o = create();
    const ParamProgramme before = *o->getCurrentProgramme();
    // The defaults link part n to slot n - 1.
    EXPECT_EQ(o->NewSinglePatch(0), -1);
    // Frees slot 7 among the links, so that only the count can cause the second refusal.
    o->setParameter(kIdPartLink + 7, -1.0f);
    OrvanaSelectionTestAccess::slotsInUse(*o) = 8;
    EXPECT_EQ(o->NewSinglePatch(0), -1) << "the count says eight";
    // Only the slots are compared, since the link of part 7 was changed after the copy was taken.
    EXPECT_EQ(std::memcmp(&o->getCurrentProgramme()->sem, &before.sem, sizeof before.sem), 0);
    EXPECT_EQ(o->getParameter(kIdPartLink), 0.0f);
}

TEST_F(PresetManagement, TheTuningGoesToAndComesFromThePreferencesStore)
{
    Orvana* o = create();
    o->setParameter(kIdMasterTune, 0.75f);
    EXPECT_EQ(o->WriteModularControlMidi(), 0);
    // A different value between writing and reading, so that 0.75 can only come back from the
    // store.
    o->setParameter(kIdMasterTune, 0.25f);
    EXPECT_EQ(o->ReadModularControlMidi(), 0);
    EXPECT_EQ(o->getParameter(kIdMasterTune), 0.75f);
    EXPECT_EQ(o->getFichierPreference(), TunePreferences::getFichierPreference());
    EXPECT_EQ(o->getPluginDataDirectory(), juce::File(home.dataFolder()));
}

}  // namespace
