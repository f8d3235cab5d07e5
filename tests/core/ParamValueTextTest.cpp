/*
 * Checks the text shown for a parameter's stored value: its unit, its curve and its size limit.
 * The fixture's helpers store a value under an id and have writeParameterValueText format it from
 * the programme. The text can depend on more than the value itself, since a sync or mode word
 * elsewhere in the same programme may select another unit or range; such a word has to be stored
 * before the text is asked for.
 */
#include "core/ParamValueText.h"

#include "core/ParamIds.h"
#include "core/ParamProgramme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

class ValueText : public ::testing::Test {
protected:
    ParamProgramme programme{};

    std::string text(int id, float value)
    {
        storeParam(programme, id, value);
        return text(id);
    }
    std::string text(int id)
    {
        char buffer[64];
        // Filling with x makes a missing terminator or an untouched buffer visible; an empty text
        // then proves that a zero was written to byte 0.
        std::memset(buffer, 'x', sizeof buffer);
        writeParameterValueText(programme, id, buffer, sizeof buffer);
        return buffer;
    }
};

struct TextCase {
    int id;
    float value;
    const char* expected;
};

TEST_F(ValueText, ValuesAreShownInTheirUnitsThroughTheApplicationCurves)
{
    // Trailing blanks are part of the expected text. The curves are pinned at chosen points: id 4
    // gives 350 Hz at 0.5 but 20000 Hz at 1, so it is far from linear, and id 522 at 0.25 splits
    // into 1 - 0.25 = 0.75 left and 0.25 right.
    const TextCase cases[] = {
        {4, 0.5f, "350.00 Hz"},         {4, 1.0f, "20000.00 Hz"},
        {3, 0.0f, "-200 dB"},           {3, 0.5f, "0.00 dB"},
        {522, 0.25f, "0.75 L 0.25 R"},  {2052, 0.35f, "-10 semitones "},
        {2052, 0.5f, "+0 semitones "},  {2090, 0.03f, "OV Linear Mode "},
        {2090, 0.0625f, "02 semitone"}, {2090, 1.0f, "24 semitone"},
        {50, 0.75f, "6 semitone"},      {50, 0.2f, "-7 semitone"},
        {2085, 1.0f, "4 octaves "},     {2085, 0.0f, "1 octave  "},
        {2087, 0.3f, "2 Repeat "},      {2081, 0.99f, "increassing"},
        {2081, 0.1f, "key match "},     {12, 1.0f, "20000.00 ms"},
        {13, 0.0f, "4.00 ms"},          {17, 0.25f, "0.2500 "},
        {21, 0.5f, "30.00 dB "},        {23, 0.5f, "30.00 dB "},
        {47, 0.5f, "30.00 dB"},  // channel II's after level has no trailing blank
        {49, 0.75f, "0.5000 "},         {52, 0.75f, "0.0975 "},
        {5, 0.5f, "1.7690 "},           {8, 1.0f, "0.00 dB"},
        {8, 0.5f, "-15.53 dB"},  // the filter's curve (0.46), not the amplifier's (0.275)
        {530, 1.0f, "0.0 dB"},          {530, 0.0f, "-200 dB"},
        {538, 0.5f, "0.9993 "},         {2105, 0.5f, "0.9993"},
        {2097, 0.25f, "0.2500 %"},      {505, 0.5f, "0.0000 "},
        {496, 1.0f, "0.01 Hz"},         {503, 0.0f, "3000.00 Hz"},
        {500, 1.0f, "0.00 ms"},         {516, 1.0f, "10000.00 ms"},
        {2047, 1.0f, "50000.00 ms"},    {2040, 0.99f, "Sine"},
        {1007, 0.4f, "Square"},         {1008, 0.5f, "trigg"},
        {1020, 0.55f, "+ 1 fifth"},     {1021, 1.0f, "- 1 octave"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.id, c.value), c.expected) << "id " << c.id << " at " << c.value;
}

TEST_F(ValueText, IdsWithoutATextGiveTheEmptyText)
{
    for (int id : {548,  1000, 1003, 1006, 2000, 2039, 2041, 2046, 2048, 2051, 2060, 2080, 2083,
                   2084, 2086, 2088, 2089, 2091, 2096, 2106, 2108, 2109, 549,  999,  -1,   100000})
        EXPECT_EQ(text(id), "") << "id " << id;
}

TEST_F(ValueText, SynchronisedRatesShowTheirTempoDivision)
{
    storeParam(programme, internalSlotId(0, kIntLfoSync), 1.0f);
    EXPECT_EQ(text(0, 0.5f), "Tempo*2");
    // A sync word of 0.49 still counts as off, so the switch is not simply a test for non-zero.
    storeParam(programme, internalSlotId(0, kIntLfoSync), 0.49f);
    EXPECT_EQ(text(0, 0.5f), "2.50 Hz");

    // Id 124 (slot index 2) reads that slot's own sync words.
    storeParam(programme, internalSlotId(2, kIntLfoSync), 1.0f);
    // Slot 0's sync word is still 0.49 at this point, so reading the wrong slot would give a text
    // in Hz.
    EXPECT_EQ(text(124, 0.0f), "Tempo/8");
    storeParam(programme, internalSlotId(2, kIntLfoSync + kIntChannel2), 1.0f);
    EXPECT_EQ(text(124 + 24, 1.0f), "Tempo*9");

    storeParam(programme, kIdDelaySync, 1.0f);
    EXPECT_EQ(text(kIdDelayTime, 0.45f), "Tempo*1");
    storeParam(programme, kIdDelaySync, 0.0f);
    EXPECT_EQ(text(kIdDelayTime, 1.0f), "5000.00 ms");

    storeParam(programme, kIdArpSync, 1.0f);
    EXPECT_EQ(text(kIdArpSpeed, 0.0f), "Tempo/9");
    storeParam(programme, kIdArpSync, 0.0f);
    EXPECT_EQ(text(kIdArpSpeed, 1.0f), "0.20 ms ");

    // This mode word changes the range, not the unit: 0.3 shows 1.00 Hz with it on and 0.10 Hz
    // with it off.
    storeParam(programme, kIdChorusTremolo, 1.0f);
    EXPECT_EQ(text(kIdChorusSpeed, 0.3f), "1.00 Hz");
    storeParam(programme, kIdChorusTremolo, 0.0f);
    EXPECT_EQ(text(kIdChorusSpeed, 0.3f), "0.10 Hz");
}

TEST(ValueTextBounds, AnyStoredValueGivesATerminatedTextWithinTheBuffer)
{
    // In fixed notation 1e38 has 39 digits, more than the 24 bytes offered. NaN and the infinities
    // have no integer value, so code choosing a text by index cannot simply convert them.
    const float extremes[] = {1e38f,
                              -1e38f,
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e30f};
    for (float value : extremes) {
        ParamProgramme programme{};
        // Every word at the extreme, sync and type words included.
        for (int id = 0; id <= kLastGlobalInternalId; ++id)
            storeParam(programme, id, value);
        for (int id = -1; id <= kLastGlobalInternalId + 1; ++id) {
            char buffer[24 + 1];
            // This byte lies just past the size passed on, so a change to it reveals a write
            // beyond the limit.
            buffer[24] = '#';
            writeParameterValueText(programme, id, buffer, 24);
            EXPECT_EQ(buffer[24], '#') << "id " << id;
            EXPECT_LT(std::strlen(buffer), 24u) << "id " << id;
        }
    }
}

}  // namespace
