// The selection as the editor's toolbar and the browser move and read it, on a
// real library: wrapping, the selection values, the loaded preset, the
// queries, the tree listener and the busy counter around every load.

#include "core/PresetSelectionRig.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using namespace orvana::test;

// Expected values come from the fixture's library of three banks with All behind them at index 3.
// All lists the sub-banks of the real banks one after another, 3 + 2 + 1 = 6.
class PresetSelection : public PresetSelectionFixture {};

// A selection value is the index divided by the number of entries at its level: bank 2 of 4 is
// stored as 0.5. The count must not be zero, which holds for the rows below.
float ratio(int64_t index, int64_t count)
{
    return static_cast<float>(index) / static_cast<float>(count);
}

// An index below 0 goes to the last entry and one past the end goes to the first. This is not a
// modulo: sub-bank 7 of 2 becomes 0, not 1. A bank or sub-bank move keeps the lower indices only
// where they exist in the new place.
TEST_F(PresetSelection, EveryMoveWrapsItsLevelStoresTheValuesAndLoadsThePresetItNames)
{
    struct Row {
        const char* what;
        Triple from;
        std::function<long(Orvana*)> move;
        Triple selected;
        // Number of banks including All, of sub-banks in the bank now selected, and of presets in
        // the sub-bank now selected. The last two change with the move.
        Triple counted;
    };
    const Row rows[] = {
        {"bank -1 of 4 is All",
         {0, 0, 0},
         [](Orvana* o) { return o->SetIndicePreset(-1, 0, 0); },
         {3, 0, 0},
         {4, 6, 2}},
        {"bank 4 of 4 is the first",
         {2, 0, 0},
         [](Orvana* o) { return o->SetIndicePreset(4, 0, 0); },
         {0, 0, 0},
         {4, 3, 2}},
        {"sub-bank 7 of 2 is the first",
         {0, 0, 0},
         [](Orvana* o) { return o->SetIndicePreset(1, 7, 0); },
         {1, 0, 0},
         {4, 2, 3}},
        {"sub-bank -1 of 2 is the last",
         {0, 0, 0},
         [](Orvana* o) { return o->SetIndicePreset(1, -1, 0); },
         {1, 1, 0},
         {4, 2, 1}},
        {"preset 2 of 4", {0, 0, 0}, [](Orvana* o) { return o->SetIndicePreset(0, 1, 2); }, {0, 1, 2}, {4, 3, 4}},
        {"previous of the first of 5 is the last",
         {0, 2, 0},
         [](Orvana* o) { return o->SetIndiceInstrument(-1); },
         {0, 2, 4},
         {4, 3, 5}},
        {"next of the last of 5 is the first",
         {0, 2, 4},
         [](Orvana* o) { return o->SetIndiceInstrument(5); },
         {0, 2, 0},
         {4, 3, 5}},
        {"a bank keeps the lower indices that fit",
         {0, 1, 0},
         [](Orvana* o) { return o->SetIndiceFichier(1); },
         {1, 1, 0},
         {4, 2, 1}},
        {"a bank drops the lower indices that do not fit",
         {0, 2, 4},
         [](Orvana* o) { return o->SetIndiceFichier(1); },
         {1, 0, 0},
         {4, 2, 3}},
        {"bank -1 through the bank move",
         {0, 0, 1},
         [](Orvana* o) { return o->SetIndiceFichier(-1); },
         {3, 0, 1},
         {4, 6, 2}},
        {"sub-bank -1 keeps a preset that fits",
         {0, 0, 1},
         [](Orvana* o) { return o->SetIndiceBanque(-1); },
         {0, 2, 1},
         {4, 3, 5}},
        {"sub-bank 3 of 3 drops a preset that does not fit",
         {0, 2, 4},
         [](Orvana* o) { return o->SetIndiceBanque(3); },
         {0, 0, 0},
         {4, 3, 2}},
    };
    // One instance serves all the rows, so each row first selects its own start and checks it
    // before the move.
    Orvana* o = create();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(o->SetIndicePreset(row.from[0], row.from[1], row.from[2]), 0);
        ASSERT_EQ(selection(o), row.from);
        EXPECT_EQ(row.move(o), 0);
        EXPECT_EQ(selection(o), row.selected);
        EXPECT_EQ(counts(o), row.counted);
        // The comparison is exact, so the stored values must come from the same single float
        // division. Preset 4 of 5 gives 4.0f / 5.0f, and the last entry stays below 1.
        const std::array<float, 3> stored = {ratio(row.selected[0], row.counted[0]),
                                             ratio(row.selected[1], row.counted[1]),
                                             ratio(row.selected[2], row.counted[2])};
        EXPECT_EQ(values(o), stored);
        char name[24];
        o->GetNomInstrument(name, o->GetIndiceInstrument(), -1, -1);
        // The part behind the last slash is the preset name. The name by index comes from the tree
        // and the path name from the load, so the two agree only if the right preset was loaded.
        EXPECT_EQ(pathName(o).substr(pathName(o).rfind('/') + 1), name) << "the preset shown is the one loaded";
        EXPECT_EQ(o->GetIndiceFichier(), row.selected[0]);
        EXPECT_EQ(o->GetIndiceBanque(), row.selected[1]);
        EXPECT_EQ(o->GetIndiceInstrument(), row.selected[2]);
        EXPECT_EQ(o->GetNbrFichierCourant(), row.counted[0]);
        EXPECT_EQ(o->GetNbrBanqueCourante(), row.counted[1]);
        EXPECT_EQ(o->GetNbrInstrumentCourant(), row.counted[2]);
    }
}

// A selection between CopieEnCours(1) and CopieEnCours(0) moves the indices and the names but
// leaves the sound values in place.
TEST_F(PresetSelection, ALoadReplacesTheSoundAndACopySelectionKeepsIt)
{
    Orvana* o = create();
    EXPECT_EQ(o->SetIndicePreset(0, 1, 2), 0);
    EXPECT_EQ(pathName(o), libraryPath(0, 1, 2));
    EXPECT_FLOAT_EQ(volume(o), presetMarker(0, 1, 2));

    o->CopieEnCours(1);
    EXPECT_EQ(o->SetIndicePreset(1, 0, 1), 0);
    o->CopieEnCours(0);
    EXPECT_EQ(selection(o), (Triple{1, 0, 1}));
    EXPECT_EQ(pathName(o), libraryPath(1, 0, 1)) << "the names follow the selection";
    // Still the marker of {0, 1, 2}, although the path name already belongs to {1, 0, 1}.
    EXPECT_FLOAT_EQ(volume(o), presetMarker(0, 1, 2)) << "the sound stays";
}

// All remains as the only bank, with no sub-bank and no preset beneath it. Selecting then returns
// 1 and the indices settle at 0.
TEST_F(PresetSelection, OnALibraryEmptiedAfterTheStartOnlyAllIsLeftAndTheLoadFails)
{
    Orvana* o = create();
    ASSERT_EQ(o->SetIndicePreset(0, 1, 2), 0);
    for (int i = 0; i < 3; ++i)
        std::filesystem::remove_all(home.dataFolder() + "/save/P" + std::to_string(i));
    // The folders were removed behind the tree's back, so it has to read the disk again before it
    // can notice.
    Orvana::ptree->ReloadTree();

    EXPECT_EQ(o->GetNbrFichiers(), 1);
    EXPECT_EQ(o->SetIndicePreset(0, 0, 0), 1);
    EXPECT_EQ(selection(o), (Triple{0, 0, 0}));
    EXPECT_EQ(counts(o), (Triple{1, 0, 0}));
    // With counts of zero a plain division would be 0 / 0, which is NaN and equals nothing. The
    // stored values must be exactly 0.
    EXPECT_EQ(values(o), (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(o->SetIndiceInstrument(1), 1);
    EXPECT_EQ(selection(o), (Triple{0, 0, 0}));
}

TEST_F(PresetSelection, QueriesAnswerFromTheTreeWithAllAndErrorForWhatIsMissing)
{
    // Bank0 becomes a factory bank: it stays first and is not writable.
    writeTextFile(home.dataFolder() + "/save/P0/NomPreset", "Bank0 FACTORY");
    // Created after the bank's name file was rewritten, so that the tree reads the factory mark.
    Orvana* o = create();
    ASSERT_EQ(o->SetIndicePreset(0, 1, 0), 0);
    const long all = 3;

    char name[24];
    // Fills the buffer with a filler first, so that text left by the previous query cannot pass
    // for the answer of this one.
    const auto copied = [&](const std::function<void(char*)>& copy) {
        std::memset(name, '#', sizeof name);
        copy(name);
        return std::string(name);
    };
    EXPECT_EQ(copied([&](char* n) { o->GetNomFichier(n, all); }), "All");
    EXPECT_EQ(copied([&](char* n) { o->GetNomFichier(n, all + 1); }), "Error");
    EXPECT_EQ(copied([&](char* n) { o->GetNomFichier(n, 1); }), "Bank1");
    // The entry's own index comes first and its bank second, with -1 for the selected bank, which
    // is 0 here.
    EXPECT_EQ(copied([&](char* n) { o->GetNomBanque(n, 2, -1); }), "Sub0_02") << "the selected bank";
    EXPECT_EQ(copied([&](char* n) { o->GetNomBanque(n, 1, 1); }), "Sub1_01");
    EXPECT_EQ(copied([&](char* n) { o->GetNomBanque(n, 2, 1); }), "Error");
    EXPECT_EQ(copied([&](char* n) { o->GetNomInstrument(n, 3, -1, -1); }), "Pre0_01_03") << "the selected sub-bank";
    // The arguments are preset, bank, sub-bank. LectureNomInstrument below takes bank, sub-bank,
    // preset, so the two lists cannot be swapped for each other.
    EXPECT_EQ(copied([&](char* n) { o->GetNomInstrument(n, 0, 1, -1); }), "Pre1_01_00") << "bank 1, sub-bank 1";
    EXPECT_EQ(copied([&](char* n) { o->GetNomInstrument(n, 0, 0, 3); }), "Error");
    EXPECT_EQ(copied([&](char* n) { o->GetNomInstrument(n, -1, 0, 0); }), "Error");
    EXPECT_STREQ(o->LectureNomFichier(all), "All");
    EXPECT_STREQ(o->LectureNomBanque(0, 9), "Error");
    EXPECT_STREQ(o->LectureNomInstrument(1, 0, 2), "Pre1_00_02");

    EXPECT_EQ(o->GetNbrFichiers(), 4);
    EXPECT_EQ(o->GetNbrBanque(0), 3);
    EXPECT_EQ(o->GetNbrBanque(all), 6);
    // A bank that does not exist has 0 sub-banks, while asking for the presets of a missing bank
    // or sub-bank gives -1. Callers must expect both answers.
    EXPECT_EQ(o->GetNbrBanque(9), 0);
    EXPECT_EQ(o->GetNbrInstrument(0, 2), 5);
    EXPECT_EQ(o->GetNbrInstrument(0, 3), -1) << "past the end of a real bank";
    EXPECT_EQ(o->GetNbrInstrument(9, 0), -1);
    EXPECT_EQ(o->GetNbrInstrument(all, 9), 0) << "past the end of All";
    EXPECT_FALSE(o->IsBankWritable(0));
    EXPECT_TRUE(o->IsBankWritable(1));
    EXPECT_FALSE(o->IsBankWritable(all));
    EXPECT_FALSE(o->IsBankWritable(all + 1));

    // The All entry shows up in name queries but does not count as a bank name that is taken.
    EXPECT_FALSE(o->bankNameExists("All"));
    EXPECT_TRUE(o->bankNameExists("Bank2"));
    // Whole names are compared, so the beginning of an existing name is no match.
    EXPECT_FALSE(o->bankNameExists("Bank"));
    EXPECT_TRUE(o->subbankNameExists("Sub1_01", 1));
    EXPECT_FALSE(o->subbankNameExists("Sub1_01", 0));
    EXPECT_TRUE(o->subbankNameExists("Sub1_01", all)) << "All lists every sub-bank";
    EXPECT_FALSE(o->subbankNameExists("Sub1_01", all + 1));
    EXPECT_TRUE(o->presetNameExists("Pre0_02_04", 0, 2));
    EXPECT_FALSE(o->presetNameExists("Pre0_02_04", 0, 1));
    EXPECT_FALSE(o->presetNameExists("Pre0_02_04", 0, 3));
    // The cast gives both list elements the type const char*. A bare nullptr next to a string
    // literal would leave the list's element type undecided.
    for (const char* absent : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_FALSE(o->bankNameExists(absent));
        EXPECT_FALSE(o->subbankNameExists(absent, 0));
        EXPECT_FALSE(o->presetNameExists(absent, 0, 0));
    }
}

TEST_F(PresetSelection, IndicesNoTreeHoldsNameNothing)
{
    Orvana* o = create();
    char name[24];
    // The values lie outside int on purpose. With a 64-bit long, cutting LONG_MIN down to an int
    // gives 0, which would name the first bank instead of an error.
    for (const long index : {LONG_MAX, LONG_MIN, static_cast<long>(INT_MAX) + 1, static_cast<long>(INT_MIN) - 1}) {
        SCOPED_TRACE(index);
        o->GetNomFichier(name, index);
        EXPECT_STREQ(name, "Error");
        o->GetNomInstrument(name, index, 0, 0);
        EXPECT_STREQ(name, "Error");
        EXPECT_EQ(o->GetNbrBanque(index), 0);
        EXPECT_EQ(o->GetNbrInstrument(index, 0), -1);
        EXPECT_FALSE(o->IsBankWritable(index));
        EXPECT_FALSE(o->subbankNameExists("Sub0_00", index));
    }
    // A null buffer has no result to check; the call just has to return.
    o->GetNomFichier(nullptr, 0);
    ASSERT_EQ(o->SetIndicePreset(0, 0, 1), 0);
    // The bank goes below the range to the last, All at 3, the sub-bank past the end to 0, and the
    // preset below the range to the last of two, 1.
    EXPECT_EQ(o->SetIndicePreset(LONG_MIN, LONG_MAX, LONG_MIN), 0);
    EXPECT_EQ(selection(o), (Triple{3, 0, 1})) << "wrapped like any other index";
}

// ChangementNomProgramme joins the three edited names with slashes. No entry of these names has to
// exist in the library.
TEST_F(PresetSelection, EditedNamesMakeThePathName)
{
    Orvana* o = create();
    o->SetNouveauxNoms("Strings", "Solo", "Warm");
    o->ChangementNomProgramme();
    EXPECT_EQ(pathName(o), "Strings/Solo/Warm");
}

// ---- The tree changed ---------------------------------------------------------------

TEST_F(PresetSelection, ASortThatMovesTheSelectedPresetKeepsTheSelectionOnIt)
{
    Orvana* o = create();
    ASSERT_EQ(o->SetIndicePreset(0, 1, 0), 0);
    // Taken before the renames, so that any load they cause would raise the count.
    const int restarts = RecordingEngine::last->panicCalls;
    // Each rename sorts the sub-bank: the three others move before the selected preset.
    for (int k = 1; k <= 3; ++k)
        ASSERT_EQ(Orvana::ptree->EcritureNomInstrument(("A" + std::to_string(k)).c_str(), 0, 1, k), 0);
    // The order goes A1 00 02 03, then A1 A2 00 03, then A1 A2 A3 00, so the selected preset moves
    // from 0 to 3. Renaming index k works each time because the entries behind it have not moved
    // yet.
    EXPECT_EQ(selection(o), (Triple{0, 1, 3}));
    EXPECT_EQ(counts(o), (Triple{4, 3, 4}));
    char name[24];
    o->GetNomInstrument(name, o->GetIndiceInstrument(), -1, -1);
    EXPECT_STREQ(name, "Pre0_01_00");
    EXPECT_EQ(RecordingEngine::last->panicCalls, restarts) << "nothing was loaded";
    // Index 3 of 4 would be stored as 0.75. The value keeps the 0 of the selection made earlier,
    // although the index moved.
    EXPECT_FLOAT_EQ(o->getParameter(kIdSelectPreset), 0.0f) << "no selection value was written";
}

// A rename made directly in the tree takes away the name the selection stood on. The index stays
// at 1, which now holds Pre0_01_02, and does not follow the preset to 3.
TEST_F(PresetSelection, ARenameOfTheSelectedPresetElsewhereLeavesTheIndexWhereItWas)
{
    Orvana* first = create();
    Orvana* second = create();
    ASSERT_EQ(first->SetIndicePreset(0, 1, 1), 0);
    ASSERT_EQ(second->SetIndicePreset(0, 1, 1), 0);
    // The new name sorts last: the renamed preset moves to 3.
    ASSERT_EQ(Orvana::ptree->EcritureNomInstrument("Zed", 0, 1, 1), 0);
    EXPECT_EQ(selection(first), (Triple{0, 1, 1}));
    EXPECT_EQ(selection(second), (Triple{0, 1, 1}));
}

// Both instances share one tree, and a change through either must adjust the selection of both.
// Each step changes the position of the same preset, which stays selected throughout.
TEST_F(PresetSelection, TwoInstancesFollowTheChangesEitherMakes)
{
    Orvana* first = create();
    Orvana* second = create();
    ASSERT_EQ(first->SetIndicePreset(1, 0, 2), 0);
    ASSERT_EQ(second->SetIndicePreset(1, 0, 2), 0);

    // The preset before the selected one goes, so both indices drop from 2 to 1.
    second->SupprimeRepertoireInstrument(1, 0, 0);
    EXPECT_EQ(selection(first), (Triple{1, 0, 1}));
    EXPECT_EQ(selection(second), (Triple{1, 0, 1}));
    EXPECT_EQ(counts(first), (Triple{4, 2, 2}));

    first->SupprimeRepertoireBanque(0, 0);
    // The banks are now Aaa, Bank0, Bank1, which moves the selected bank from 1 to 2.
    ASSERT_EQ(Orvana::ptree->EcritureNomFichier("Aaa", 2), 0);  // sorts before Bank1
    EXPECT_EQ(selection(first), (Triple{2, 0, 1}));
    EXPECT_EQ(selection(second), (Triple{2, 0, 1}));

    // Removes Aaa, the first bank since the rename, and Bank1 goes back from 2 to 1.
    first->SupprimeRepertoireFichier(0);
    EXPECT_EQ(selection(first), (Triple{1, 0, 1}));
    EXPECT_EQ(selection(second), (Triple{1, 0, 1}));
    EXPECT_EQ(counts(second), (Triple{3, 2, 2}));
    EXPECT_EQ(pathName(first), "Bank1/Sub1_00/Pre1_00_02") << "neither lost its preset";
    EXPECT_EQ(pathName(second), "Bank1/Sub1_00/Pre1_00_02");
}

// ---- Busy counter --------------------------------------------------------------------

// A load requested on another thread: the render on this one outputs exact
// zeros while the load is half-way, and sounds again once it is done.
class BusyLoads : public PresetSelectionFixture {
protected:
    // Runs the load on a second thread and stops it inside the editor, so that this thread can
    // render at a known point in the middle of the load.
    void expectSilenceDuring(Orvana* o, const std::function<void()>& load)
    {
        auto* pausing = new PausingEditor(o);
        o->setEditor(pausing);
        // The load blocks in the editor until release is called. On this thread it would never get
        // as far as the render.
        std::thread user(load);
        pausing->waitUntilPaused();
        for (const auto& output : renderBlock(o, 64))
            for (float sample : output)
                ASSERT_EQ(sample, 0.0f);
        pausing->release();
        // The counter is read only after the join, because the load is still finishing when
        // release returns.
        user.join();
        EXPECT_EQ(OrvanaSelectionTestAccess::busy(*o), 0);
        // Frame 63 is the last of the block, so the first render after the load must already sound
        // to its end.
        EXPECT_EQ(renderBlock(o, 64)[0][63], RecordingEngine::kSample);
    }
};

TEST_F(BusyLoads, EveryLoadTheUserAsksForSilencesTheRenderWhileItRuns)
{
    Orvana* o = create();
    ASSERT_EQ(o->SetIndicePreset(0, 1, 0), 0);
    renderBlock(o, 64);
    // The selection above was a load too, and only the three that follow are to be counted.
    sleeps = 0;

    expectSilenceDuring(o, [o] { EXPECT_EQ(o->SetIndicePreset(0, 1, 2), 0); });
    EXPECT_EQ(pathName(o), libraryPath(0, 1, 2));
    expectSilenceDuring(o, [o] { EXPECT_EQ(o->SetIndiceInstrument(3), 0); });
    EXPECT_EQ(pathName(o), libraryPath(0, 1, 3));
    // Deleting the selected preset counts as a load as well, since it brings in the first preset
    // of the sub-bank.
    expectSilenceDuring(o, [o] { o->SupprimeRepertoireInstrument(0, 1, 3); });
    EXPECT_EQ(pathName(o), libraryPath(0, 1, 0));
    EXPECT_EQ(sleeps.load(), 3) << "each first holder waits once for the render";
}

// The engine's restart is made to throw in the middle of a load. The load must give back its own
// hold on the busy counter and no more, so the counter ends at 0 in the first round and at 1 in
// the second.
TEST_F(BusyLoads, ALoadThatThrowsLeavesTheCounterAndTheTreeAsTheyWere)
{
    Orvana* o = create();
    for (const int outer : {0, 1}) {
        SCOPED_TRACE(outer);
        // Holds the counter only in the second round, and lets go when the round ends.
        std::optional<BusyCounterScope> held;
        if (outer != 0)
            held.emplace(o->getProcessLock());
        RecordingEngine::onPanicReStart = [] { throw std::runtime_error("restart failed"); };
        EXPECT_THROW(o->SetIndicePreset(0, 1, 2), std::runtime_error);
        RecordingEngine::onPanicReStart = [] { throw std::runtime_error("restart failed"); };
        EXPECT_THROW(o->SetIndiceInstrument(1), std::runtime_error);
        // The hook is static, so it must be cleared before the load that is expected to work.
        RecordingEngine::onPanicReStart = nullptr;
        EXPECT_EQ(OrvanaSelectionTestAccess::busy(*o), outer);
        // A tree lock kept by the failed load would block later use. It is given back at once for
        // the next round.
        ASSERT_TRUE(Orvana::ptree->TryLock());
        Orvana::ptree->Unlock();
    }
    EXPECT_EQ(o->SetIndicePreset(0, 1, 2), 0) << "loading still works";
    EXPECT_EQ(renderBlock(o, 64)[0][63], RecordingEngine::kSample);
}

}  // namespace
