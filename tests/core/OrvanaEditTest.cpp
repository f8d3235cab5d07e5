// The editor object's plug-in-facing part and the NRPN/RPN decoder.

#include <gtest/gtest.h>

#include <vector>

#include "core/ControlMapInterfaces.h"
#include "core/OrvanaEdit.h"

namespace {

TEST(OrvanaEditor, HasAWindowOf1008By608AndAnswersZeroToBothMouseRoutes)
{
    OrvanaEdit edit(nullptr);
    ERect* rect = nullptr;
    ASSERT_TRUE(edit.getRect(&rect));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 1008);
    EXPECT_EQ(rect->bottom - rect->top, 608);
    EXPECT_EQ(edit.mouse(10, 10), 0);
    EXPECT_EQ(edit.mouseWithButtons(10, 10, 1), 0);
    EXPECT_FALSE(edit.getRect(nullptr));
}

TEST(OrvanaEditor, ShowsHeldKeysOnlyWithinItsKeyboard)
{
    OrvanaEdit edit(nullptr);
    edit.sendNoteOn(36);
    edit.sendNoteOn(96);
    edit.sendNoteOn(35);
    edit.sendNoteOn(97);
    edit.sendNoteOn(-1);
    EXPECT_TRUE(edit.isKeyHeld(36));
    EXPECT_TRUE(edit.isKeyHeld(96));
    EXPECT_FALSE(edit.isKeyHeld(35));
    EXPECT_FALSE(edit.isKeyHeld(97));
    edit.sendNoteOff(36);
    EXPECT_FALSE(edit.isKeyHeld(36));
}

TEST(OrvanaEditor, APresetChangeIsTakenOnceByTheToolbar)
{
    OrvanaEdit edit(nullptr);
    EXPECT_FALSE(edit.takeProgramChanged());
    edit.programChanged();
    edit.programChanged();
    EXPECT_TRUE(edit.takeProgramChanged());
    EXPECT_FALSE(edit.takeProgramChanged());
}

TEST(OrvanaEditor, ParameterNoticesWhileClosedAreDropped)
{
    OrvanaEdit edit(nullptr);
    edit.setParameter(12, 0.5f);
    edit.setParameter(OrvanaEdit::kHighlightBase + 12, 1.0f);
    EXPECT_FALSE(edit.isOpen());
}

// ---- NRPN and RPN decoder --------------------------------------------------------

struct Heard {
    std::vector<std::pair<int, int>> nrpn;
    std::vector<int> bendRange;
};

class Listener : public MidiNRPNListener {
public:
    void receivedNRPN(int parameter, int value) override { heard.nrpn.emplace_back(parameter, value); }
    void receivedPitchBendRange(int semitones) override { heard.bendRange.push_back(semitones); }
    Heard heard;
};

struct DecoderCase {
    const char* name;
    std::vector<std::pair<int, int>> controllers;
    std::vector<std::pair<int, int>> nrpn;
    std::vector<int> bendRange;
};

void PrintTo(const DecoderCase& c, std::ostream* os)
{
    *os << c.name;
}

class Decoder : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(Decoder, TurnsSelectionsAndDataEntriesIntoNotices)
{
    Listener listener;
    MidiNRPNHandler decoder(&listener);
    for (const auto& [controller, value] : GetParam().controllers)
        EXPECT_TRUE(decoder.handleNRPNCtrlMessage(controller, value)) << controller;
    EXPECT_EQ(listener.heard.nrpn, GetParam().nrpn);
    EXPECT_EQ(listener.heard.bendRange, GetParam().bendRange);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Decoder,
    ::testing::Values(
        DecoderCase{"Nrpn", {{99, 1}, {98, 2}, {6, 64}}, {{130, 64}}, {}},
        DecoderCase{"SelectionStaysForFurtherEntries", {{99, 1}, {98, 2}, {6, 64}, {6, 65}}, {{130, 64}, {130, 65}}, {}},
        DecoderCase{"HalfSelectedNrpnCountsTheUnsetByteAs127", {{99, 5}, {6, 10}}, {{767, 10}}, {}},
        DecoderCase{"RpnZeroIsTheBendRange", {{101, 0}, {100, 0}, {6, 12}, {6, 120}}, {}, {12, 96}},
        DecoderCase{"AnotherRpnIsIgnored", {{101, 0}, {100, 1}, {6, 12}}, {}, {}},
        DecoderCase{"NothingSelected", {{6, 64}}, {}, {}},
        DecoderCase{"TheNullRpnCancelsAnNrpn", {{99, 1}, {98, 2}, {101, 127}, {100, 127}, {6, 5}}, {}, {}},
        DecoderCase{"AnNrpnCancelsAnRpn", {{101, 0}, {100, 0}, {99, 0}, {98, 3}, {6, 7}}, {{3, 7}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecoderOthers, LeavesEveryOtherControllerAndWorksWithoutAListener)
{
    Listener listener;
    MidiNRPNHandler decoder(&listener);
    for (int controller : {0, 7, 38, 96, 97, 102, 127})
        EXPECT_FALSE(decoder.handleNRPNCtrlMessage(controller, 1)) << controller;
    MidiNRPNHandler deaf(nullptr);
    EXPECT_TRUE(deaf.handleNRPNCtrlMessage(99, 1));
    EXPECT_TRUE(deaf.handleNRPNCtrlMessage(6, 1));
}

}  // namespace
