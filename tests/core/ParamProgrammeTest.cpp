/*
 * Pins the memory layout of the parameter record, the values its defaults write or leave alone,
 * and samples of the preselection tone table. Most record tests work alike: fill the record with a
 * recognisable value, run the method under test, then look at which words changed. NaN is the fill
 * where an unwritten word must show up, an ordinary number where a kept value must be compared.
 * Values are read both by word number, which follows memory, and by parameter id through
 * readParam.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/ParamIds.h"
#include "core/ParamProgramme.h"

namespace {

// Marks the whole record before a call so that later checks can tell written fields from untouched
// ones. floatWord gives null for words that hold no float, which is why the loop tests the pointer
// and the names and controlMapId are set by hand.
ParamProgramme filledWith(float v)
{
    ParamProgramme p;
    for (int w = 0; w < kProgrammeWords; ++w)
        if (float* f = p.floatWord(w))
            *f = v;
    // Both names are filled to the last byte without a terminating zero, so they are not C strings
    // until something writes a terminator.
    std::memset(p.pathName, 'P', sizeof p.pathName);
    std::memset(p.programmeName, 'N', sizeof p.programmeName);
    p.controlMapId = 4242;
    return p;
}

}  // namespace

TEST(ParamProgramme, FloatWordsCoverTheRecordExceptNamesAndControlMapId)
{
    ParamProgramme p;
    const char* base = reinterpret_cast<const char*>(&p);
    int floats = 0;
    for (int w = -1; w <= kProgrammeWords; ++w) {
        const float* f = p.floatWord(w);
        // Words 1298 to 1334 lie between the two float ranges; these 37 words, 148 bytes, must
        // give null.
        const bool isFloat = (w >= 0 && w <= 1297) || (w >= 1335 && w <= 1347);
        ASSERT_EQ(f != nullptr, isFloat) << "word " << w;
        if (f) {
            // Word w has to sit at byte 4 * w, so word 1335 starts at byte 5340; padding or a
            // resized field before it would break this.
            EXPECT_EQ(reinterpret_cast<const char*>(f) - base, 4 * w) << "word " << w;
            ++floats;
        }
    }
    EXPECT_EQ(floats, 1298 + 13);
    EXPECT_EQ(p.sem[0].word(-1), nullptr);
    EXPECT_EQ(p.sem[0].word(kSemWords), nullptr);
}

TEST(ParamProgramme, SlotDefaultsAreTheDefaultSinglePatch)
{
    ParamSem s;
    // NaN compares unequal to everything, itself included, so a word that setToDefault misses
    // fails the comparisons below.
    for (int n = 0; n < kSemWords; ++n)
        *s.word(n) = std::numeric_limits<float>::quiet_NaN();
    s.setToDefault();

    // Every slot word 0..81 is 0 except these.
    struct Row {
        int word;
        float value;
    };
    const Row nonZero[] = {
        {0, 0.8f},  {4, 0.5f}, {7, 1},     {9, 1},     {10, 1},    {15, 0.5f}, {28, 1},    {31, 1},
        {32, 1},    {37, 1},   {39, 0.8f}, {41, 0.5f}, {43, 0.5f}, {46, 1},    {48, 1},    {49, 1},
        {54, 0.5f}, {67, 1},   {70, 1},    {72, 1},    {76, 1},    {80, 0.5f}, {81, 0.5f},
    };
    for (int n = 0; n < 82; ++n) {
        float want = 0.0f;
        for (const Row& r : nonZero)
            if (r.word == n)
                want = r.value;
        EXPECT_EQ(*s.word(n), want) << "slot word " << n;
    }
    for (int k = 0; k < kNumModuls; ++k) {
        EXPECT_EQ(s.modul[k].output, 38.0f) << "cord " << k;
        EXPECT_EQ(s.modul[k].input, 12.0f) << "cord " << k;
        EXPECT_EQ(s.modul[k].amount, 0.5f) << "cord " << k;
    }
}

TEST(ParamProgramme, DefaultsSetTheGlobalsAndReadBackThroughTheirIds)
{
    ParamProgramme p = filledWith(std::numeric_limits<float>::quiet_NaN());
    p.setToDefaultV1();

    struct Row {
        int id;
        float value;
    };
    // Ids are spelled as arithmetic where a slot is meant: with 62 ids per slot, 62 * 3 + 6 is id
    // 192, and 1000 + 44 * 7 + 24 is id 1332, whose 38 matches the cord output the slot test
    // expects.
    const Row rows[] = {
        {2000, 0},
        {2001, 1},
        {2007, 7},  // part n plays slot n - 1
        {2008, 0},
        {2039, 0},
        {522, 0.5f},
        {545, 0.5f},
        {2052, 0.5f},
        {2059, 0.5f},
        {546, 0.5f},
        {547, 0},
        {548, 0},
        {2061, 0.5f},
        {2062, 24},
        {2063, 108},
        {2064, 0.5f},
        {2065, 0},
        {2076, 0.5f},
        {2077, 24},
        {2078, 108},
        {2079, 0.5f},
        {2080, 0},
        {496, 0.5f},
        {518, 0.5f},
        {2040, 0.5f},
        {2041, 0},
        {2042, 0},
        {519, 0.5f},
        {520, 0.5f},
        {521, 0},
        {2043, 1},
        {2044, 0},
        {2051, 0},
        {2081, 0},
        {2087, 0},
        {2088, 0},
        {2089, 0},
        {2092, 0},
        {2090, 1},
        {2091, 1},
        {2096, 0},
        {2106, 0},
        {0, 0.5f},
        {62 * 3 + 6, 1},
        {1000 + 44 * 7 + 24, 38},
        {1000 + 44 * 7 + 25, 12},
        {61, 0.5f},
    };
    for (const Row& r : rows)
        EXPECT_EQ(readParam(p, r.id), r.value) << "id " << r.id;

    // Everything the defaults own was written; only what they leave alone
    // still holds the NaN it was filled with.
    for (int w = 0; w < kProgrammeWords; ++w) {
        const float* f = p.floatWord(w);
        if (!f)
            continue;
        // The comparison works both ways: these 15 words must still be NaN, and a NaN anywhere
        // else means the defaults skipped a word they should set.
        const bool untouched = (w >= 1291 && w <= 1293) || w == 1297 || (w >= 1336 && w <= 1344) || w == 1346 ||
                               w == 1347;
        EXPECT_EQ(std::isnan(*f), untouched) << "word " << w;
    }
}

TEST(ParamProgramme, DefaultsKeepSelectionNamesTuneAndControlMap)
{
    // The fill is a plain number here because EXPECT_EQ on NaN would fail even for an untouched
    // field.
    ParamProgramme p = filledWith(0.7f);  // a master tune of 0.7 must survive a preset load
    p.setToDefaultV1();

    EXPECT_EQ(readParam(p, kIdMasterTune), 0.7f);
    for (int part = 0; part < 8; ++part)
        EXPECT_EQ(readParam(p, kIdPartTune + part), 0.7f);
    EXPECT_EQ(p.popupOver, 0.7f);
    EXPECT_EQ(p.popupClic, 0.7f);
    EXPECT_EQ(p.selection[0], 0.7f);
    EXPECT_EQ(p.selection[2], 0.7f);
    EXPECT_EQ(p.unused, 0.7f);
    EXPECT_EQ(p.controlMapId, 4242);
    for (char c : p.pathName)
        EXPECT_EQ(c, 'P');

    // The name is "defaut" and its terminator; the rest of the field is left.
    EXPECT_STREQ(p.programmeName, "defaut");
    // Six letters and the zero take bytes 0 to 6, so the old fill must begin again at byte 7.
    for (int i = 7; i < kProgrammeNameBytes; ++i)
        EXPECT_EQ(p.programmeName[i], 'N') << "byte " << i;

    EXPECT_EQ(p.reservedA[0], 0.0f);
    EXPECT_EQ(p.reservedB[2], 0.0f);
    EXPECT_EQ(p.polyphony, 0.0f);
    EXPECT_EQ(p.ringModOn, 0.0f);
}

TEST(ParamProgramme, NormalizeLeavesTheRecordAsItWas)
{
    ParamProgramme p = filledWith(0.3f);
    const ParamProgramme before = p;
    p.normalizeV1();
    // A byte comparison also covers the names and controlMapId, which a loop over floatWord would
    // pass over.
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
}

TEST(PreselectionTones, TableHoldsTheFactoryValues)
{
    // Positions 0 (range) and 4 (accord) are never written by a tone.
    for (int r = 0; r < kPreselectionRows; ++r) {
        EXPECT_NE(kPreselectionPositions[r], 0);
        EXPECT_NE(kPreselectionPositions[r], 4);
    }
    EXPECT_EQ(kPreselectionPositions[0], 1);
    EXPECT_EQ(kPreselectionPositions[3], 5);
    EXPECT_EQ(kPreselectionPositions[kPreselectionRows - 1], 38);

    // Finds the row whose position matches, since the table has rows only for positions a tone
    // writes: position 5 is in row 3, so tone(0, 5, 0) reads kPreselectionTones[0][3][0]. A
    // missing position records a failure and returns -1, because the ASSERT macros cannot be used
    // in a function that returns a value.
    auto tone = [](int channel, int position, int column) {
        for (int r = 0; r < kPreselectionRows; ++r)
            if (kPreselectionPositions[r] == position)
                return kPreselectionTones[channel][r][column];
        ADD_FAILURE() << "no row for position " << position;
        return -1.0f;
    };
    struct Cell {
        int channel, position, column;
        float value;
    };
    const Cell cells[] = {
        {0, 1, 4, 0.5503125f},  {0, 1, 10, 0.2521875f},
        {0, 2, 10, 0.161f},     {0, 5, 0, 0.4946874f},
        {0, 7, 2, 0.3962499f},  {0, 7, 11, 1},
        {0, 12, 5, 0.2971512f}, {0, 12, 9, 0.07924999f},
        {0, 15, 10, 0.6205f},   {0, 16, 10, 0.4765625f},
        {0, 25, 9, 0.5364376f}, {0, 28, 4, 0.2733125f},
        {0, 29, 0, 0.1015325f}, {0, 29, 1, 0.4131255f},
        {0, 32, 4, 0},          {0, 33, 4, 1},
        {0, 35, 10, 1},         {0, 36, 1, 0},
        {0, 36, 11, 0},         {1, 1, 5, 0.90825f},
        {1, 2, 10, 0.6628125f}, {1, 5, 3, 0.03906255f},
        {1, 7, 5, 0.4274385f},  {1, 7, 10, 0.559437f},
        {1, 8, 5, 0.147501f},   {1, 8, 7, 1},
        {1, 9, 5, 0.6875f},     {1, 14, 2, 0.283525f},
        {1, 20, 9, 0.3153125f}, {1, 25, 8, 0.62755f},
        {1, 28, 9, 0.356875f},  {1, 29, 5, 0.3321875f},
        {1, 32, 7, 0},          {1, 33, 7, 1},
        {1, 36, 7, 0},          {1, 28, 11, 1},
        {1, 7, 11, 1},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(tone(c.channel, c.position, c.column), c.value)
            << "channel " << c.channel << " position " << c.position << " tone " << c.column;

    // Rows equal in every tone of both channels.
    for (int ch = 0; ch < 2; ++ch)
        for (int col = 0; col < kPreselectionColumns; ++col) {
            EXPECT_EQ(tone(ch, 10, col), 1.0f);  // VCA level
            EXPECT_EQ(tone(ch, 17, col), 1.0f);  // LFO wave
            EXPECT_EQ(tone(ch, 31, col), 1.0f);  // reserved
            EXPECT_EQ(tone(ch, 37, col), 1.0f);  // low-pass on
            EXPECT_EQ(tone(ch, 38, col), 0.0f);  // filter type
            EXPECT_EQ(tone(ch, 22, col), 0.0f);
            EXPECT_EQ(tone(ch, 30, col), 0.0f);
        }
}
