/*
 * Checks the two texts a parameter id can have: a short host name and a longer display name.
 * hostName and displayName call the writers with a local buffer and return a string, so the tests
 * can compare tables of ids with expected texts. Further tests check the length limit and the
 * cutting of text in small buffers.
 */
#include "core/ParamNames.h"
#include "core/ParamIds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string hostName(int id)
{
    char text[16];
    // Filled with a non-zero byte so that the terminating zero has to come from the call itself.
    std::memset(text, 'x', sizeof text);
    writeParameterHostName(id, text, 8);  // the host's buffer: seven characters and a zero
    return text;
}

std::string displayName(int id)
{
    char text[64];
    writeParameterDisplayName(id, text, sizeof text);
    return text;
}

struct NameCase {
    int id;
    const char* expected;
};

TEST(ParameterNames, HostNamesFollowSlotPositionAndGlobalLists)
{
    // Id 113 is 62 + 51, so it names position 51 of slot 2. Ids with no host name, below 0 or from
    // 549 on, give "def".
    const NameCase cases[] = {
        {0, "s1lf1Sp"},  {61, "s1M10Am"},  {62, "s2lf1Sp"}, {434, "s8lf1Sp"}, {495, "s8M10Am"}, {52, "s1M01Am"},
        {50, "s1o1Acc"}, {113, "s2o2Acc"}, {19, "s1Lev1"},  {496, "subfrq"},  {521, "drydel"},  {522, "panv1"},
        {529, "panv8"},  {530, "volv1"},   {545, "Tunv8"},  {546, "Bend"},    {547, "Mod"},     {548, "exp"},
        {549, "def"},    {2000, "def"},    {-1, "def"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostName(c.id), c.expected) << "id " << c.id;
}

TEST(ParameterNames, NoHostNameIsLongerThanSevenCharacters)
{
    for (int id = 0; id <= 548; ++id) {
        // Far larger than a host name needs, so an overlong name shows its real length instead of
        // being cut to fit.
        char text[64];
        writeParameterHostName(id, text, sizeof text);
        EXPECT_LE(std::strlen(text), 7u) << "id " << id << " " << text;
        EXPECT_GT(std::strlen(text), 0u) << "id " << id;
    }
}

TEST(ParameterNames, DisplayNamesByPositionAndGroup)
{
    // Slot numbers do not appear in these texts: 1066 is 1000 + 44 + 22, position 22 of slot 2,
    // and reads just "Lfo Link". An empty text does not prove that the id is unknown, since 546
    // and 1351 have a word in the record. The trailing space after "Arpeggiator Octave" is part of
    // the expected text.
    const NameCase cases[] = {
        {0, "Lfo1 Speed"},
        {24, "Lfo2 Speed"},
        {47, "After Level2"},
        {114, "Amount Mod0"},  // slot 2, position 52: cords count from 0 here
        {61, "Amount Mod9"},
        {48, "Detune Osc1 Osc2"},
        {1000, "Osc1 Saw Tri"},
        {1066, "Lfo Link"},
        {1002, ""},
        {496, "Sub Speed"},
        {529, "Voice8 Panorama"},
        {546, ""},
        {547, "Modulation Wheel"},
        {548, ""},
        {2016, "Voice 1 Portamento On"},
        {2031, "Voice 8 Ring Modulation On"},
        {2039, "Voice 8 Effects On"},
        {2049, "Glissendo"},
        {2059, "Voice8 Transpose"},
        {2085, "Arpeggiator Octave "},
        {2088, ""},
        {2091, "PitchBend Enabled"},
        {2104, "Voice8 Tune"},
        {2105, "ORVANA General Tune"},
        {2106, ""},
        {1351, ""},
        {1352, ""},
        {999, ""},
        {-5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayName(c.id), c.expected) << "id " << c.id;
}

TEST(ParameterNames, ShortBuffersAreTruncatedAndTerminated)
{
    // Five bytes leave room for four characters and the zero, so "s1lf1Sp" is cut to "s1lf".
    char text[5];
    writeParameterDisplayName(kIdMasterTune, text, sizeof text);
    EXPECT_STREQ(text, "ORVA");
    writeParameterHostName(0, text, sizeof text);
    EXPECT_STREQ(text, "s1lf");
}

}  // namespace
