// The instrument adapter over a recording plug-in: template ids onto the
// edited voice slots, and the preset library's forwards with the modified mark.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ParamIds.h"
#include "EditorTestKit.h"
#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "presets/CCPFileIO.h"
#include "support/FileIODoubles.h"

using editor_test::RecordingOrvana;
using Calls = std::vector<std::string>;

namespace {

struct PresetMarks : OrvanPresetModifListener {
    std::vector<std::string> marks;
    void presetModified() override { marks.push_back("modified"); }
    void presetClean() override { marks.push_back("clean"); }
};

class Adapter : public ::testing::Test {
protected:
    Adapter()
    {
        // The two objects need each other: the adapter asks the GUI interface which slots are
        // edited, and the GUI interface is given the adapter. Both links are made before a test
        // runs.
        adapter.setGuiInterface(&gui);
        gui.setInstrumentInterface(&adapter);
        gui.setPresetModifListener(&marks);
    }
    void edit(std::initializer_list<int> slots)
    {
        // Slot 0 is edited from the start, so it is removed first and the list given is the whole
        // set. An empty list leaves no slot edited.
        gui.setVoiceEdit(0, false);
        for (int slot : slots)
            gui.setVoiceEdit(slot, true);
        // Drops whatever was recorded while the set changed, so a test sees its own calls alone.
        plugin.clear();
    }

    RecordingOrvana plugin;
    OrvanGuiInterface gui;
    // Declared after the plug-in and the GUI interface it points to, so it is built after them and
    // destroyed before them.
    OrvanInterface adapter{&plugin};
    PresetMarks marks;
};

TEST_F(Adapter, TemplateIdsWriteEveryEditedSlotAndReadTheFirst)
{
    edit({2, 5});
    // Template id 10 becomes slot * 62 + 10, which is 134 for slot 2 and 320 for slot 5. The write
    // goes to both, in slot order.
    adapter.setParameter(kHostVcfInitialLevel, 0.5f);
    EXPECT_EQ(plugin.calls, (Calls{"setParameterAutomated 134 0.5", "setParameterAutomated 320 0.5"}));

    plugin.clear();
    // A read asks the lowest edited slot alone. Slot 5 is not consulted, so a difference between
    // the slots does not show here; getMultiParameter is for that.
    plugin.values[134] = 0.25f;
    EXPECT_FLOAT_EQ(adapter.getParameter(kHostVcfInitialLevel), 0.25f);
    EXPECT_EQ(plugin.calls, (Calls{"getParameter 134"}));

    plugin.clear();
    // Gestures fan out like writes: 7 gives 131 and 317. Id 1000 goes through unfolded, although a
    // write to it is mapped onto the edited slots.
    adapter.beginParameterAutomated(7);
    adapter.endParameterAutomated(7);
    adapter.beginParameterAutomated(1000);
    EXPECT_EQ(plugin.calls, (Calls{"beginEdit 131", "beginEdit 317", "endEdit 131", "endEdit 317", "beginEdit 1000"}));

    plugin.clear();
    // Host templates step by 62 and internal ones by 44, so 61 gives 185 and 371, while 1043 gives
    // 1131 and 1263. A global id such as 2089 is passed once, as it is.
    adapter.startMidiLearn(61);
    adapter.startMidiLearn(1043);
    adapter.startMidiLearn(2089);
    EXPECT_EQ(plugin.calls, (Calls{"startMidiLearn 185", "startMidiLearn 371", "startMidiLearn 1131",
                                   "startMidiLearn 1263", "startMidiLearn 2089"}));

    plugin.clear();
    // The queries use the first edited slot: 1001 + 2 * 44 = 1089 and 3 + 2 * 62 = 127. Id 500 is
    // past the template range and stays unchanged.
    EXPECT_STREQ(adapter.ParamName(1001), "name 1089");
    EXPECT_STREQ(adapter.ParamToValue(500), "value 500");
    EXPECT_TRUE(adapter.isMidiControlable(3));
    EXPECT_EQ(plugin.calls, (Calls{"ParamName 1089", "ParamToValue 500", "TestParametreMidi 127"}));
}

// Which id a write reaches and whether the host hears of it.
TEST_F(Adapter, WritesAreAutomatedOnlyForHostVisibleIds)
{
    edit({7});
    // The rows sit on both sides of each border. For slot 7, 0 becomes 7 * 62 = 434 and 1000
    // becomes 1000 + 7 * 44 = 1308. 61 and 1043 are the last templates; 62 and 1044 pass
    // unchanged. Automation ends after 548. The two learn ids become control limits and reach no
    // parameter.
    struct Case {
        int id;
        const char* call;
    } cases[] = {
        {0, "setParameterAutomated 434 1"}, {61, "setParameterAutomated 495 1"}, {1000, "setParameter 1308 1"},
        {1043, "setParameter 1351 1"},      {62, "setParameterAutomated 62 1"},  {548, "setParameterAutomated 548 1"},
        {549, "setParameter 549 1"},        {999, "setParameter 999 1"},         {1044, "setParameter 1044 1"},
        {2089, "setParameter 2089 1"},      {-1, "setParameterAutomated -1 1"},  {2145, "setControlMin 1"},
        {2146, "setControlMax 1"},
    };
    for (const Case& c : cases) {
        plugin.clear();
        adapter.setParameter(c.id, 1.0f);
        EXPECT_EQ(plugin.calls, Calls{c.call}) << c.id;
    }
}

TEST_F(Adapter, WithNoSlotEditedTemplateIdsAnswerNothingAndWriteNothing)
{
    edit({});
    // Each query has its own empty answer, and the two text ones return null, so a caller must
    // check before using the text.
    EXPECT_EQ(adapter.getParameter(kHostVcfInitialLevel), 0.0f);
    EXPECT_EQ(adapter.ParamName(10), nullptr);
    EXPECT_EQ(adapter.ParamToValue(1000), nullptr);
    EXPECT_FALSE(adapter.isMidiControlable(10));
    EXPECT_EQ(adapter.getMidiControl(10), 0);
    adapter.setParameter(kHostVcfInitialLevel, 0.5f);
    adapter.setParameter(internalSlotId(0, kIntSawTriangle + kIntChannel2), 0.5f);
    adapter.startMidiLearn(10);
    adapter.beginParameterAutomated(10);
    // Both start at values that differ from the expected ones, so the checks prove that the call
    // wrote them.
    float value = 0.0f;
    bool multi = true;
    adapter.getMultiParameter(10, value, multi);
    EXPECT_EQ(value, -1.0f);
    EXPECT_FALSE(multi);
    // Covers the reads as well as the writes: with no slot to aim at, the plug-in is not asked
    // anything.
    EXPECT_TRUE(plugin.calls.empty());
}

TEST_F(Adapter, MultiParameterTellsWhetherTheEditedSlotsDisagree)
{
    edit({0, 1});
    // Parameter 5 is id 5 in slot 0 and 67 in slot 1. The first slot's value is reported even when
    // they differ, and the flag tells that it does not hold for all.
    struct Case {
        float first, second, value;
        bool multi;
    } cases[] = {{0.3f, 0.7f, 0.3f, true}, {0.3f, 0.3f, 0.3f, false}, {0.0f, 1.0f, 0.0f, true}};
    for (const Case& c : cases) {
        plugin.values[5] = c.first;
        plugin.values[67] = c.second;
        float value = 0.0f;
        bool multi = false;
        adapter.getMultiParameter(5, value, multi);
        EXPECT_FLOAT_EQ(value, c.value);
        EXPECT_EQ(multi, c.multi);
    }
    // Globals are not the adapter's to compare.
    float value = 0.0f;
    // A global id gets the same answer as an empty edited set, -1 and false, so -1 means that
    // there is nothing to compare.
    bool multi = true;
    adapter.getMultiParameter(kIdMultiMode, value, multi);
    EXPECT_EQ(value, -1.0f);
    EXPECT_FALSE(multi);
}

TEST_F(Adapter, PopUpPreferencesFollowTheTwoSwitches)
{
    // The pop-up on mouse over needs both switches at 0, the one on click needs clic at 0. The
    // last row shows that over changes nothing once clic is set.
    struct Case {
        float clic, over;
        bool onOver, onClic;
    } cases[] = {{0, 0, true, true}, {0, 1, false, true}, {1, 0, false, false}, {1, 1, false, false}};
    for (const Case& c : cases) {
        plugin.values[2108] = c.clic;
        plugin.values[2107] = c.over;
        EXPECT_EQ(adapter.controlPopupOnMouseOver(), c.onOver) << c.clic << c.over;
        EXPECT_EQ(adapter.controlPopupOnMouseClic(), c.onClic) << c.clic << c.over;
    }
}

// Logs closing and deleting separately, because the adapter must do both and in that order; close
// does not delete the object itself.
struct FakeWindow : ILearnWindow {
    FakeWindow(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    ~FakeWindow() override { log.push_back("delete " + name); }
    void close() override { log.push_back("close " + name); }
    std::vector<std::string>& log;
    std::string name;
};

TEST_F(Adapter, OneLearnWindowIsKeptAndClosedAndDeletedBeforeTheNextOpens)
{
    // Static because the opener below captures nothing and can reach no local of the test. They
    // are reset here since they keep their contents between runs.
    static std::vector<std::string> log;
    static int opened;
    log.clear();
    opened = 0;
    // The opener is shared by all adapters, so the previous one is kept and put back at the end
    // for the tests that follow.
    const auto previous = OrvanInterface::setLearnWindowOpener(
        [](OrvanInterface&, AAssignableComponent*, int parameter, int minId, int maxId) -> ILearnWindow* {
            const std::string name = std::to_string(opened++);
            log.push_back("open " + name + " " + std::to_string(parameter) + " " + std::to_string(minId) + " " +
                          std::to_string(maxId));
            return new FakeWindow(log, name);
        });
    adapter.openLearnWindow(nullptr, 10);
    adapter.openLearnWindow(nullptr, 11);
    // The first window is closed and deleted before the second is opened, so two never exist at
    // once. Each opening also passes the two pseudo-ids for Min and Max.
    EXPECT_EQ(log, (Calls{"open 0 10 2145 2146", "close 0", "delete 0", "open 1 11 2145 2146"}));

    adapter.closeLearnWindow();
    EXPECT_EQ(adapter.getLearnWindow(), nullptr);
    // A second close finds no window and must do nothing: four entries so far plus one close and
    // one delete make six.
    adapter.closeLearnWindow();
    EXPECT_EQ(log.size(), 6u) << "closed and deleted once";

    // A window still kept when the adapter goes is deleted, not closed.
    {
        OrvanInterface other(&plugin);
        other.openLearnWindow(nullptr, 12);
    }
    EXPECT_EQ(log.back(), "delete 2");
    // The opening is directly before the deletion, which shows that no close was logged between
    // them.
    EXPECT_EQ(log[log.size() - 2], "open 2 12 2145 2146");
    OrvanInterface::setLearnWindowOpener(previous);
}

// ---- Preset library -------------------------------------------------------------

TEST_F(Adapter, RefusedDeletesCallNothingAndKeepTheMark)
{
    // The operation picks the call, and target is the bank in each of them. The writable flags are
    // indexed by bank, so bank 0 is the factory one in every row.
    enum Op { preset, subBank, bank };
    // Two rules are tried: the bank must exist and be writable, and the item must not be the last
    // of its kind. For banks the writable ones alone count, so one writable bank among three is
    // refused.
    struct Case {
        const char* what;
        std::vector<bool> writable;
        long subBanks, presets;
        Op op;
        long target;
    } cases[] = {
        {"preset of a factory bank", {false, true, true}, 2, 2, preset, 0},
        {"last preset", {false, true, true}, 2, 1, preset, 1},
        {"sub-bank of a factory bank", {false, true, true}, 2, 2, subBank, 0},
        {"last sub-bank", {false, true, true}, 1, 2, subBank, 1},
        {"factory bank", {false, true, true}, 2, 2, bank, 0},
        {"the one writable bank", {false, true, false}, 2, 2, bank, 1},
        {"a bank past the list", {false, true, true}, 2, 2, bank, 7},
    };
    for (const Case& c : cases) {
        plugin.writable = c.writable;
        plugin.subBanks = c.subBanks;
        plugin.presets = c.presets;
        plugin.clear();
        marks.marks.clear();
        if (c.op == preset)
            adapter.deletePreset(c.target, 0, 0);
        else if (c.op == subBank)
            adapter.deleteSubbank(c.target, 0);
        else
            adapter.deleteBank(c.target);
        EXPECT_TRUE(plugin.calls.empty()) << c.what;
        EXPECT_TRUE(marks.marks.empty()) << c.what;
    }
}

TEST_F(Adapter, AllowedDeletesForwardAndMarkClean)
{
    // Uses the plug-in's starting state, where more than one of each kind is there. Indices are
    // forwarded in the order given, and every successful delete sends its own clean notice.
    adapter.deletePreset(1, 0, 1);
    adapter.deleteSubbank(2, 1);
    adapter.deleteBank(2);
    EXPECT_EQ(plugin.calls, (Calls{"SupprimeRepertoireInstrument 1 0 1", "SupprimeRepertoireBanque 2 1",
                                   "SupprimeRepertoireFichier 2"}));
    EXPECT_EQ(marks.marks, (Calls{"clean", "clean", "clean"}));
}

TEST_F(Adapter, StepsStopAtTheEndsOfTheSubBank)
{
    // Three presets have the indices 0 to 2, so a step up from 2 or down from 0 is dropped and
    // does not wrap round.
    plugin.currentPresets = 3;
    struct Case {
        long current;
        bool up;
        Calls calls;
    } cases[] = {
        {2, true, {}},
        {0, false, {}},
        {1, true, {"SetIndiceInstrument 2"}},
        {1, false, {"SetIndiceInstrument 0"}},
    };
    for (const Case& c : cases) {
        plugin.currentPreset = c.current;
        plugin.clear();
        marks.marks.clear();
        c.up ? adapter.incrementPreset() : adapter.decrementPreset();
        EXPECT_EQ(plugin.calls, c.calls);
        // A step that was dropped must not mark clean, or unsaved edits would look saved while the
        // same preset is still loaded.
        EXPECT_EQ(marks.marks, c.calls.empty() ? Calls{} : Calls{"clean"});
    }
}

// Three banks, two sub-banks each, two presets each: an index equal to a count
// is a new item.
TEST_F(Adapter, EachSaveAsBranchMakesExactlyItsCalls)
{
    // Bank 3 equals the count of three, so a new bank is made and no selection comes first.
    // Sub-bank 2 and preset 2 are new too: the parent is selected at index 0, then the item is
    // created. Preset 1 exists, so it is selected and written. Selecting always sits between
    // CopieEnCours 1 and 0.
    struct Case {
        long bank, subBank, preset;
        Calls calls;
    } cases[] = {
        {3, 0, 0, {"NewFichier", "WriteModularParameter"}},
        {1, 2, 0, {"CopieEnCours 1", "SetIndicePreset 1 0 0", "CopieEnCours 0", "NewBanque", "WriteModularParameter"}},
        {1, 1, 1, {"CopieEnCours 1", "SetIndicePreset 1 1 1", "CopieEnCours 0", "WriteModularParameter"}},
        {1,
         1,
         2,
         {"CopieEnCours 1", "SetIndicePreset 1 1 0", "CopieEnCours 0", "NewInstrument", "WriteModularParameter"}},
    };
    for (const Case& c : cases) {
        // Zero means success. The calls must be the same for both answers, since the result is
        // known only after the last of them.
        for (long answer : {0L, 1L}) {
            plugin.writeAnswer = answer;
            plugin.clear();
            marks.marks.clear();
            adapter.saveAs(c.bank, c.subBank, c.preset);
            EXPECT_EQ(plugin.calls, c.calls);
            // Only the final write decides: a failed one leaves the mark.
            EXPECT_EQ(marks.marks, answer == 0 ? Calls{"clean"} : Calls{}) << c.bank << c.subBank << c.preset;
        }
    }
}

TEST_F(Adapter, WritesAndCreationsMarkCleanOnlyWhenTheyWrote)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; the adapter is
        // passed in.
        void (*run)(OrvanInterface&);
        Calls calls;
    } cases[] = {
        {"save", [](OrvanInterface& a) { a.save(); }, {"WriteModularParameter"}},
        {"write", [](OrvanInterface& a) { a.WriteModularParameter(); }, {"WriteModularParameter"}},
        {"preset",
         [](OrvanInterface& a) { a.createPreset(1, 1); },
         {"CopieEnCours 1", "SetIndicePreset 1 1 0", "CopieEnCours 0", "NewInstrument"}},
        {"sub-bank",
         [](OrvanInterface& a) { a.createSubBank(2); },
         {"CopieEnCours 1", "SetIndicePreset 2 0 0", "CopieEnCours 0", "NewBanque"}},
        {"bank", [](OrvanInterface& a) { a.createBank(); }, {"NewFichier"}},
    };
    for (const Case& c : cases) {
        for (long answer : {0L, 1L}) {
            // Both answers are set together, so each row gets the one its call depends on. Unlike
            // saveAs, the creations make no write of their own and are judged by the creation's
            // answer.
            plugin.writeAnswer = plugin.createAnswer = answer;
            plugin.clear();
            marks.marks.clear();
            c.run(adapter);
            EXPECT_EQ(plugin.calls, c.calls) << c.what;
            EXPECT_EQ(marks.marks, answer == 0 ? Calls{"clean"} : Calls{}) << c.what << answer;
        }
    }
    // An unusual code shows that the plug-in's answer is handed back as it is, not reduced to
    // success or failure.
    plugin.writeAnswer = 7;
    EXPECT_EQ(adapter.WriteModularParameter(), 7);
}

// Files through the file interface: each object made is deleted on every path.
class AdapterFiles : public Adapter {
protected:
    // Counts itself in and out through a reference to the fixture's counter, so a nonzero count
    // after a call means that a file object was left behind.
    struct CountingFileIO : orvana::test::ScriptedFileIO {
        CountingFileIO(PluginSpecific* s, orvana::test::FileIOScript& script, int& alive)
            : ScriptedFileIO(s, script), alive(alive)
        {
            ++alive;
        }
        ~CountingFileIO() override { --alive; }
        int& alive;
    };

    AdapterFiles()
    {
        // The factory captures the fixture, so it must not outlive it; the destructor sets an
        // empty one.
        CCPFileIO::SetFactory([this](PluginSpecific* s) {
            ++made;
            return new CountingFileIO(s, script, alive);
        });
    }
    ~AdapterFiles() override { CCPFileIO::SetFactory({}); }

    orvana::test::FileIOScript script;
    int made = 0;
    int alive = 0;
};

TEST_F(AdapterFiles, ImportRunsOnlyOnAChosenFileAndCleansOnlyWhenItWorked)
{
    // The dialog's answer comes first: on failure the plug-in is not called and the import answer
    // has no effect. Only a dialog and an import that both answer 0 mark the preset clean.
    struct Case {
        int dialog;
        long import;
        Calls calls, marks;
    } cases[] = {
        {CCPFileIO::kFailed, 0, {}, {}},
        {0, 0, {"ImportBank"}, {"clean"}},
        {0, 1, {"ImportBank"}, {}},
    };
    for (const Case& c : cases) {
        script = {};
        // Sets what the first dialog call answers; with 0 that call succeeds.
        script.failNth("OpenWithFileDialog", 1, c.dialog);
        plugin.importAnswer = c.import;
        plugin.clear();
        marks.marks.clear();
        made = 0;
        adapter.importBank();
        EXPECT_EQ(made, 1);
        // Checked in every row, so the file object must be deleted after a cancelled dialog and a
        // failed import too.
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(script.log, Calls{"OpenWithFileDialog"});
        EXPECT_EQ(plugin.calls, c.calls);
        EXPECT_EQ(marks.marks, c.marks);
    }
}

TEST_F(AdapterFiles, ExportProposesTheCurrentNameAndClosesItsFile)
{
    // A name of 255 characters must reach the dialog whole, which a shorter buffer on the way
    // would cut.
    plugin.bankName = std::string(255, 'b');
    for (int dialog : {0, static_cast<int>(CCPFileIO::kFailed)}) {
        script = {};
        script.failNth("NewWithFileDialog", 1, dialog);
        plugin.clear();
        adapter.exportBank();
        // Close is expected in both rounds, even when the dialog failed and nothing was exported.
        EXPECT_EQ(script.log, (Calls{"NewWithFileDialog " + plugin.bankName, "Close"}));
        EXPECT_EQ(plugin.calls, dialog == 0 ? (Calls{"GetNomFichier 1", "ExportBank"}) : Calls{"GetNomFichier 1"});
        EXPECT_EQ(alive, 0);
        // Exporting writes a copy elsewhere and does not save the current preset, so the mark
        // stays as it was.
        EXPECT_TRUE(marks.marks.empty());
    }
}

}  // namespace
