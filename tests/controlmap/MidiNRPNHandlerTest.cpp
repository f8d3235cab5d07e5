// The NRPN and RPN decoder.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "controlmap/MidiNRPNHandler.h"

namespace {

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

// One row: the controller and value pairs sent in order, then the NRPN and bend range notices
// expected from them.
struct DecoderCase {
    const char* name;
    std::vector<std::pair<int, int>> controllers;
    std::vector<std::pair<int, int>> nrpn;
    std::vector<int> bendRange;
};

// Makes the test framework print a row by its name instead of its raw bytes.
void PrintTo(const DecoderCase& c, std::ostream* os)
{
    *os << c.name;
}

class Decoder : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(Decoder, TurnsSelectionsAndDataEntriesIntoNotices)
{
    Listener listener;
    MidiNRPNHandler decoder(&listener);
    // Each message must be reported as handled, even in rows where it leads to no notice.
    for (const auto& [controller, value] : GetParam().controllers)
        EXPECT_TRUE(decoder.handleNRPNCtrlMessage(controller, value)) << controller;
    EXPECT_EQ(listener.heard.nrpn, GetParam().nrpn);
    EXPECT_EQ(listener.heard.bendRange, GetParam().bendRange);
}

// Controller 99 gives the high seven bits and 98 the low ones: 1 * 128 + 2 = 130. With 98 unset
// the low part is 127, so 5 * 128 + 127 = 767. A bend range of 120 arrives as 96, its upper limit.
INSTANTIATE_TEST_SUITE_P(
    Rows, Decoder,
    ::testing::Values(
        DecoderCase{"Nrpn", {{99, 1}, {98, 2}, {6, 64}}, {{130, 64}}, {}},
        DecoderCase{
            "SelectionStaysForFurtherEntries", {{99, 1}, {98, 2}, {6, 64}, {6, 65}}, {{130, 64}, {130, 65}}, {}},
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
    // Includes 38, 96 and 97, which MIDI also uses for data entry, but which this decoder leaves
    // to its caller.
    for (int controller : {0, 7, 38, 96, 97, 102, 127})
        EXPECT_FALSE(decoder.handleNRPNCtrlMessage(controller, 1)) << controller;
    // By the half-selected row above, these two messages would produce a notice for 1 * 128 + 127
    // = 255, so the null listener is really reached.
    MidiNRPNHandler deaf(nullptr);
    EXPECT_TRUE(deaf.handleNRPNCtrlMessage(99, 1));
    EXPECT_TRUE(deaf.handleNRPNCtrlMessage(6, 1));
}

}  // namespace
