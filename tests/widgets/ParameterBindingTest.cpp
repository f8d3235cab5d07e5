// Both directions of the parameter binding: value notices fanned out to the
// widgets registered for an id, and the base instrument interface forwarding
// onto the plug-in.

#include "WidgetTestKit.h"
#include "core/OrvanaTestRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using widgets_test::RecordingInstrument;
using widgets_test::RecordingPlugin;
using widgets_test::RecordingReceptor;
using Heard = std::vector<std::string>;

// ---- Fan-out ----------------------------------------------------------------------

TEST(GuiFanOut, AValueReachesTheReceptorsOfItsIdInRegistrationOrder)
{
    GuiInterface gui;
    Heard heard;
    // All three receptors write into the one vector, so the order in which different receptors
    // hear a value can be compared as a single list.
    RecordingReceptor a("a", heard), b("b", heard), c("c", heard);
    // b registers before a although a was constructed first, so the expected "b, a" can come from
    // registration order alone. The registration of c under 8 in between must leave the order
    // within id 7 untouched.
    gui.addParameterListener(7, &b);
    gui.addParameterListener(8, &c);
    gui.addParameterListener(7, &a);

    gui.setParameter(7, 0.5f);
    EXPECT_EQ(heard, (Heard{"b 7=0.5", "a 7=0.5"}));

    heard.clear();
    // A highlight travels by the same id lists as a value, but its log entry carries no id, so
    // here the receptors' names alone show that just the listeners of 7 were reached.
    gui.setHighlight(7, 1.0f);
    gui.setIntParameter(8, 3);
    gui.setParameter(9, 0.25f);  // nobody listens
    EXPECT_EQ(heard, (Heard{"b highlight 1", "a highlight 1", "c int 8=3"}));
}

// With a, b, a registered under 7, removing a once must leave b, a. Taking the last match would
// leave a, b, and taking every match would leave b alone, so the order heard afterwards tells the
// three apart.
TEST(GuiFanOut, RegistrationsCountSeparatelyAndRemovalTakesOnlyTheFirstExactMatch)
{
    GuiInterface gui;
    Heard heard;
    RecordingReceptor a("a", heard), b("b", heard);
    gui.addParameterListener(7, &a);
    gui.addParameterListener(7, &b);
    gui.addParameterListener(7, &a);
    gui.addParameterListener(8, &a);

    gui.setParameter(7, 1.0f);
    EXPECT_EQ(heard, (Heard{"a 7=1", "b 7=1", "a 7=1"}));

    heard.clear();
    gui.removeParameterListener(7, &a);
    // b is registered under 7 but not under 9. Both id and receptor have to match, so b still
    // hears 7 in the next check.
    gui.removeParameterListener(9, &b);  // no such registration
    gui.setParameter(7, 0.0f);
    gui.setParameter(8, 0.0f);
    EXPECT_EQ(heard, (Heard{"b 7=0", "a 7=0", "a 8=0"}));

    heard.clear();
    // The second removal of a takes its remaining entry under 7, and removing b empties that id. A
    // value for an id whose list has become empty must simply reach nobody.
    gui.removeParameterListener(7, &a);
    gui.removeParameterListener(7, &b);
    gui.setParameter(7, 0.0f);
    EXPECT_TRUE(heard.empty());
}

// The style tables are filled by their hooks on first request.
class OneKnobTable : public GuiInterface {
public:
    // Counts its runs, because a second run would append another entry and shift what counts as an
    // index outside the table.
    void loadKnobStyles() override
    {
        ++loads;
        knobStyles.emplace_back(nullptr, 26, 26, 64, true, nullptr);
    }
    int loads = 0;
};

// The first request finds the table empty and runs the hook, and later requests answer from the
// filled table. Index 1 is outside a table of one entry, so it must give null without running the
// hook again.
TEST(GuiStyleTables, TheHookFillsAnEmptyTableOnceAndIndicesOutsideGiveNull)
{
    OneKnobTable gui;
    AKnobStyle* knob = gui.GetKnobStyle(0);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->frames, 64);
    // Compares addresses, not contents: a table filled anew could hold an equal style somewhere
    // else and leave earlier pointers stale.
    EXPECT_EQ(gui.GetKnobStyle(0), knob);
    EXPECT_EQ(gui.GetKnobStyle(1), nullptr);
    EXPECT_EQ(gui.loads, 1);
    // OneKnobTable overrides the knob hook alone, so the slider table is still empty after its own
    // hook has run, and even index 0 lies outside it.
    EXPECT_EQ(gui.GetSliderStyle(0), nullptr) << "the base hooks make nothing";
}

// ---- Forwarding to the plug-in ----------------------------------------------------

TEST(InstrumentForwarding, EveryBaseOperationReachesThePluginOperationOfTheTable)
{
    const struct {
        const char* name;
        // Calls go through a reference to the base interface. Where a row writes
        // InstrumentInterface:: in front of the method, virtual dispatch is skipped, so the base
        // version itself answers and not an override in the recording class.
        std::function<void(InstrumentInterface&)> call;
        // The complete list of plug-in calls is compared, so an extra call fails a row just as a
        // missing one does. Note on and note off share one plug-in operation: sendNoteOff(60, 2)
        // must arrive as 60 0 2, with 0 where the note on has 100.
        std::vector<std::string> expected;
    } rows[] = {
        {"setParameter", [](auto& i) { i.setParameter(12, 0.25f); }, {"setParameterAutomated 12 0.25"}},
        {"setIntParameter", [](auto& i) { i.setIntParameter(12, 5); }, {"setIntParameter 12 5"}},
        {"getParameter", [](auto& i) { EXPECT_EQ(i.getParameter(12), 0.625f); }, {"getParameter 12"}},
        {"getIntParameter", [](auto& i) { EXPECT_EQ(i.getIntParameter(12), 0); }, {"getIntParameter 12"}},
        {"getEtatLed", [](auto& i) { EXPECT_EQ(i.getEtatLed(3), 0); }, {"getEtatLed 3"}},
        {"sendNoteOn", [](auto& i) { i.sendNoteOn(60, 100, 2); }, {"TraitEvenement 60 100 2"}},
        {"sendNoteOff", [](auto& i) { i.sendNoteOff(60, 2); }, {"TraitEvenement 60 0 2"}},
        {"ParamName", [](auto& i) { EXPECT_STREQ(i.ParamName(114), "name 114"); }, {"ParamName 114"}},
        {"ParamToValue", [](auto& i) { EXPECT_STREQ(i.ParamToValue(4), "value 4"); }, {"ParamToValue 4"}},
        {"setFrameSize", [](auto& i) { EXPECT_TRUE(i.setFrameSize(1008, 608)); }, {"sizeWindow 1008 608"}},
        {"isMidiControlable", [](auto& i) { EXPECT_TRUE(i.isMidiControlable(5)); }, {"TestParametreMidi 5"}},
        {"startMidiLearn", [](auto& i) { i.startMidiLearn(77); }, {"startMidiLearn 77"}},
        {"stopMidiLearn", [](auto& i) { i.stopMidiLearn(77); }, {"stopMidiLearn"}},
        {"beginParameterAutomated", [](auto& i) { i.beginParameterAutomated(9); }, {"beginEdit 9"}},
        {"endParameterAutomated", [](auto& i) { i.endParameterAutomated(9); }, {"endEdit 9"}},
        {"getMultiParameter",
         [](auto& i) {
             // Both outputs start with values that differ from the expected ones, so the check
             // passes only if the base version writes the two of them.
             float value = 0.0f;
             bool mixed = true;
             i.InstrumentInterface::getMultiParameter(12, value, mixed);
             EXPECT_FALSE(mixed);
             EXPECT_EQ(value, 0.625f);
         },
         {"getParameter 12"}},
        {"answers of its own",
         [](auto& i) {
             // These four answers come from the interface itself. The empty expected list of this
             // row makes sure the plug-in is not asked for them.
             EXPECT_EQ(i.InstrumentInterface::getKnobMode(), 2);
             EXPECT_FALSE(i.isParameterAutomatable(12));
             EXPECT_TRUE(i.InstrumentInterface::controlPopupOnMouseOver());
             EXPECT_TRUE(i.InstrumentInterface::controlPopupOnMouseClic());
         },
         {}},
    };
    for (const auto& row : rows) {
        // The expectations inside the lambdas fail without saying which row they belong to; the
        // trace adds its name.
        SCOPED_TRACE(row.name);
        // A fresh plug-in for each row keeps the calls of one row out of the next. It is declared
        // before the instrument that points to it and so is destroyed after it.
        RecordingPlugin plugin;
        RecordingInstrument instrument(&plugin);
        row.call(instrument);
        EXPECT_EQ(plugin.calls, row.expected);
    }
}

TEST(InstrumentForwarding, AParameterThatTheInstrumentRefusesIsNotMidiControlable)
{
    RecordingPlugin plugin;
    // The plug-in answers with a number, and 0 has to come out as false. The isMidiControlable row
    // of the table above covers the accepting answer.
    plugin.midiControlable = 0;
    RecordingInstrument instrument(&plugin);
    EXPECT_FALSE(instrument.isMidiControlable(547));
}

TEST(InstrumentForwarding, TheHostIsKnownByThePrefixOfItsVendorText)
{
    // The whole prefix has to be there, in the same case: "Logi" is too short and "logic" differs
    // in its first letter, so both give 0, the code for an unknown host. Text after the prefix,
    // such as a version, does not matter.
    const struct {
        const char* vendor;
        int code;
    } cases[] = {
        {"MorvaneAudioUnit wrapper", 1},
        {"ProTools 7.4", 2},
        {"Image-Line FL", 3},
        {"FXpansion Audio Ltd", 4},
        {"DigitalPerformer 5", 5},
        {"Logic Pro", 6},
        {"Logi", 0},
        {"", 0},
        {"Steinberg", 0},
        {"logic", 0},
    };
    for (const auto& c : cases) {
        RecordingPlugin plugin;
        plugin.hostVendor = c.vendor;
        RecordingInstrument instrument(&plugin);
        EXPECT_EQ(instrument.getHost(), c.code) << '"' << c.vendor << '"';
    }
}

// ---- Against the real plug-in ----------------------------------------------------

using RealInstrument = orvana::test::OrvanaFixture;

TEST_F(RealInstrument, ValuesNamesTextsAndNotesGoThroughTheRealPlugin)
{
    Orvana* orvana = createRecorded();
    RecordingInstrument instrument(orvana);

    instrument.setParameter(4, 0.5f);
    EXPECT_EQ(instrument.getParameter(4), 0.5f);
    // Calling back() on an empty vector is undefined, so the test has to stop here if the host
    // heard nothing.
    ASSERT_FALSE(host.automated.empty());
    EXPECT_EQ(host.automated.back(), (std::pair<int, float>{4, 0.5f}));
    // Setting a value through the instrument must also come round to the editor as a notice, as
    // well as going out to the host.
    EXPECT_TRUE(editor->noticed(4));

    EXPECT_STREQ(instrument.ParamName(114), "Amount Mod0");
    EXPECT_STREQ(instrument.ParamToValue(4), "350.00 Hz");

    instrument.sendNoteOn(48, 90, 3);
    instrument.sendNoteOff(48, 3);
    // Picks out the note commands, so that whatever else the engine was sent, for instance for the
    // parameter set above, does not disturb the count.
    const auto notes = engine->commands(kCmdNote);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].record.code, kNoteOnCode) << "note on";
    // The interface expresses a note off as the plug-in's note operation with 0 in the second
    // place, but the engine has to receive it under a code of its own.
    EXPECT_EQ(notes[1].record.code, kNoteOffCode) << "note off";
}

}  // namespace
