/*
 * Checks the mapping from parameter ids to word positions in a ParamProgramme, and the reading and
 * storing built on it. expectedWords rebuilds the whole map from tables laid out by word, and the
 * tests compare programmeWordOfId with it, look for shared words, and then store through each
 * mapped id. patterned fills a record with known bytes and sameBytes compares two records, which
 * together show that a store changes one word and that an unknown id changes none.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "core/ParamIds.h"

namespace {

// The expected id → programme word map, written from the record's own tables
// (by channel position and by programme word), not from the mapping code.
std::map<int, int> expectedWords()
{
    struct ChannelRow {
        int c;
        int hostI, hostII;  // -1: no host id
        int intI, intII;    // -1: no internal id
    };
    const ChannelRow channelRows[] = {
        {0, -1, -1, 20, 21},  {1, 2, 26, -1, -1},   {2, 9, 33, -1, -1},   {3, 3, 27, -1, -1},   {4, 50, 51, -1, -1},
        {5, 4, 28, -1, -1},   {6, 5, 29, -1, -1},   {7, 6, 30, -1, -1},   {8, 7, 31, -1, -1},   {9, 8, 32, -1, -1},
        {10, 19, 43, -1, -1}, {11, 20, 44, -1, -1}, {12, 21, 45, -1, -1}, {13, 22, 46, -1, -1}, {14, 23, 47, -1, -1},
        {15, 0, 24, -1, -1},  {16, 1, 25, -1, -1},  {17, -1, -1, 7, 17},  {18, -1, -1, 8, 18},  {19, -1, -1, 9, 19},
        {20, 12, 36, -1, -1}, {21, 13, 37, -1, -1}, {23, 14, 38, -1, -1}, {24, 10, 34, -1, -1}, {25, 11, 35, -1, -1},
        {26, 15, 39, -1, -1}, {27, 16, 40, -1, -1}, {28, 17, 41, -1, -1}, {29, 18, 42, -1, -1}, {32, -1, -1, 0, 10},
        {33, -1, -1, 1, 11},  {34, -1, -1, 2, 12},  {35, -1, -1, 3, 13},  {36, -1, -1, 4, 14},  {37, -1, -1, 5, 15},
        {38, -1, -1, 6, 16},
    };
    std::map<int, int> hostPos;  // p -> slot word
    std::map<int, int> intPos;   // q -> slot word
    for (const ChannelRow& r : channelRows) {
        if (r.hostI >= 0) {
            hostPos[r.hostI] = r.c;
            hostPos[r.hostII] = 39 + r.c;
        }
        if (r.intI >= 0) {
            intPos[r.intI] = r.c;
            intPos[r.intII] = 39 + r.c;
        }
    }
    // These four words follow the two channel blocks, which end at 38 + 39 = 77, and exist once
    // per slot, so they do not fit the paired rows above.
    hostPos[48] = 80;
    hostPos[49] = 81;
    intPos[23] = 78;
    intPos[22] = 79;
    // Each cord takes three consecutive words from 82 on: two with internal ids, then one with a
    // host id. For k = 9 these are words 109, 110 and 111.
    for (int k = 0; k < 10; ++k) {
        hostPos[52 + k] = 84 + 3 * k;
        intPos[24 + 2 * k] = 82 + 3 * k;
        intPos[25 + 2 * k] = 83 + 3 * k;
    }

    std::map<int, int> m;
    // A slot spans 142 words, 62 host ids and 44 internal ids. Slot s = 3 with internal position
    // 42 has id 1000 + 132 + 42 = 1174 and word 426 + 109 = 535. The eight slots end at word 1135,
    // just before the first global row.
    for (int s = 0; s < 8; ++s) {
        for (const auto& [p, w] : hostPos)
            m[62 * s + p] = 142 * s + w;
        for (const auto& [q, w] : intPos)
            m[1000 + 44 * s + q] = 142 * s + w;
    }

    struct GlobalRow {
        int firstWord, lastWord, firstId;
    };
    // Within a row, ids and words rise together, both ends included: {1211, 1230, 2061} gives word
    // 1212 the id 2062. A new row starts where either sequence breaks.
    const GlobalRow globalRows[] = {
        {1136, 1143, 2000}, {1144, 1151, 2008}, {1152, 1159, 2016}, {1160, 1167, 2024}, {1168, 1175, 2032},
        {1176, 1183, 522},  {1184, 1191, 530},  {1192, 1199, 538},  {1200, 1207, 2052}, {1208, 1210, 546},
        {1211, 1230, 2061}, {1231, 1234, 496},  {1235, 1235, 2040}, {1236, 1240, 500},  {1241, 1242, 505},
        {1243, 1246, 507},  {1247, 1250, 511},  {1251, 1252, 515},  {1253, 1254, 517},  {1255, 1256, 2041},
        {1257, 1259, 519},  {1260, 1261, 2043}, {1262, 1263, 2045}, {1264, 1264, 2047}, {1265, 1265, 2092},
        {1266, 1269, 2048}, {1270, 1276, 2081}, {1277, 1277, 2088}, {1278, 1278, 2089}, {1279, 1280, 2090},
        {1291, 1293, 2093}, {1335, 1335, 2096}, {1336, 1336, 2105}, {1337, 1344, 2097}, {1345, 1345, 2106},
        {1346, 1347, 2107},
    };
    for (const GlobalRow& r : globalRows)
        for (int w = r.firstWord; w <= r.lastWord; ++w)
            m[r.firstId + (w - r.firstWord)] = w;
    return m;
}

// Compares the raw bytes rather than float values, so even a change from 0.0 to -0.0 would count
// as a difference.
bool sameBytes(const ParamProgramme& a, const ParamProgramme& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

ParamProgramme patterned()
{
    ParamProgramme p;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&p);
    // The step of 7 is odd, so a byte value returns only after 256 bytes and the four bytes of a
    // word always differ. No word is therefore 0.0, and a zero read for an unknown id cannot have
    // come from the record.
    for (std::size_t i = 0; i < sizeof p; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return p;
}

}  // namespace

TEST(ParamIds, EveryIdMapsToTheWordTheRecordTablesGive)
{
    const std::map<int, int> expected = expectedWords();
    // The range runs past both ends and across the gaps at 549..999 and 1352..1999, so ids that
    // should have no word are checked too.
    for (int id = -5; id <= 2200; ++id) {
        auto it = expected.find(id);
        const int want = it == expected.end() ? -1 : it->second;
        EXPECT_EQ(programmeWordOfId(id), want) << "id " << id;
    }
    // The full ranges are mapped, except 2060 (the start counter has no word).
    EXPECT_EQ(expected.size(), 549u + 352u + 108u);
}

TEST(ParamIds, SpotRowsOfTheIdSpace)
{
    struct Row {
        int id, word;
    };
    const Row rows[] = {
        {0, 15},   // slot 1 LFO speed, channel I
        {24, 54},  // slot 1 LFO speed, channel II
        {62 + 52, 142 + 84},
        {62 * 7 + 61, 142 * 7 + 84 + 27},
        {1000 + 22, 79},  // derived-oscillator switch
        {1000 + 44 * 3 + 24 + 2 * 9, 142 * 3 + 82 + 27},
        {496, 1231},
        {522, 1176},
        {548, 1210},
        {2000, 1136},
        {2062, 1212},
        {2063, 1213},
        {2093, 1291},
        {2096, 1335},
        {2105, 1336},
        {2108, 1347},
    };
    for (const Row& r : rows)
        EXPECT_EQ(programmeWordOfId(r.id), r.word) << "id " << r.id;
}

TEST(ParamIds, NoTwoIdsShareAWordAndReservedWordsHaveNoId)
{
    std::set<int> words;
    for (int id = 0; id <= 2108; ++id) {
        const int w = programmeWordOfId(id);
        if (w >= 0) {
            // insert reports false in second when the word is already in the set, which means that
            // two ids would overwrite each other's value.
            EXPECT_TRUE(words.insert(w).second) << "word " << w << " named twice, id " << id;
        }
    }
    // Positions 22, 30 and 31 are missing from the channel rows, so their channel II twins at 39 +
    // c are unused as well. Words 112 to 141 would hold cords 10 to 19, at three words each from
    // 82. The last entries lie in the gaps between global rows or just past the final one.
    const int noId[] = {22,           30,   31,   39 + 22, 39 + 30, 39 + 31, 112, 141,  // slot 1 reserved, cords 10..19
                        142 * 7 + 22, 1281, 1290, 1294,    1296,    1297,    1348};
    for (int w : noId)
        EXPECT_EQ(words.count(w), 0u) << "word " << w;
}

TEST(ParamIds, StoringWritesExactlyTheWordThatReadingReturns)
{
    const std::map<int, int> expected = expectedWords();
    for (const auto& [id, word] : expected) {
        ParamProgramme p = patterned();
        const ParamProgramme before = p;
        // The value differs for every id and stays exact as a float, so the equality checks below
        // need no tolerance.
        const float value = 17.0f + static_cast<float>(id);  // unclamped, like a selector
        ASSERT_TRUE(storeParam(p, id, value)) << "id " << id;
        EXPECT_EQ(readParam(p, id), value) << "id " << id;
        float stored;
        // Reads the word at its byte offset, independently of readParam. A store and a read that
        // shared the same wrong position would otherwise agree with each other.
        std::memcpy(&stored, reinterpret_cast<const char*>(&p) + 4 * word, 4);
        EXPECT_EQ(stored, value) << "id " << id;
        // Puts the original word back, after which the records must be identical. Any remaining
        // difference means the store also wrote somewhere else.
        std::memcpy(reinterpret_cast<char*>(&p) + 4 * word, reinterpret_cast<const char*>(&before) + 4 * word, 4);
        EXPECT_TRUE(sameBytes(p, before)) << "id " << id << " touched another word";
    }
}

TEST(ParamIds, IdsWithoutAWordReadZeroAndStoreNothing)
{
    // Mostly the edges of the id ranges: 549 and 999 enclose the first gap, 1352 and 1999 the
    // second, 2060 is the hole among the globals and 2109 is one past the last id. The final entry
    // is the smallest int, written as a subtraction because 2147483648 does not fit in an int.
    const int ids[] = {-1, -1000, 549, 999, 1352, 1999, 2060, 2109, 100000, 32767, -2147483647 - 1};
    for (int id : ids) {
        ParamProgramme p = patterned();
        const ParamProgramme before = p;
        EXPECT_EQ(paramWord(p, id), nullptr) << "id " << id;
        EXPECT_EQ(readParam(p, id), 0.0f) << "id " << id;
        EXPECT_FALSE(storeParam(p, id, 0.25f)) << "id " << id;
        EXPECT_TRUE(sameBytes(p, before)) << "id " << id;
    }
}

TEST(ParamIds, SlotPositionsOutsideTheirRangeHaveNoWord)
{
    // Valid host positions are 0..61 and internal ones 0..43. A position just outside must give -1
    // rather than run on into the neighbouring slot's ids.
    EXPECT_EQ(slotWordOfHostPosition(-1), -1);
    EXPECT_EQ(slotWordOfHostPosition(62), -1);
    EXPECT_EQ(slotWordOfInternalPosition(-1), -1);
    EXPECT_EQ(slotWordOfInternalPosition(44), -1);
}
