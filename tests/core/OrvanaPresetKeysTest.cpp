// The key vocabulary of the text preset files: which id each key names, where
// a stored value lands, and what each position of the four tables writes.

#include <cstring>

#include "OrvanaTestRig.h"

#include "core/ParamIds.h"

namespace orvana::test {
namespace {

using Access = OrvanaPresetsTestAccess;
constexpr int64_t kNoId = -77;

class PresetKeysTest : public OrvanaFixture {
protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        o = create();
        ASSERT_NE(o, nullptr);
    }
    float word(int n) { return *o->getCurrentProgramme()->floatWord(n); }
    Orvana* o = nullptr;
};

TEST_F(PresetKeysTest, EachKeyNamesItsIdAndLinkKeysTheirPart)
{
    struct Case {
        const char* key;
        int64_t slot;
        int64_t result;
        int64_t id;
    };
    const Case cases[] = {
        {"VIB_RATE", -1, -1, 496},
        {"VIB_RATE", 5, -1, 496},
        {"OSC1_WIDTH", 0, -1, 2},
        {"OSC1_WIDTH", 3, -1, 188},
        {"OSC2_WIDTH", 0, -1, 2 + 24},
        {"OSC1_SAW_TRI", 0, -1, 1000},
        {"MODULATION01_INPUT", 0, -1, 1025},
        {"MODULATION10_OUTPUT", 1, -1, 1044 + 42},
        {"MODULATION10_AMOUNT", 1, -1, 62 + 61},
        {"NUM_PATCH_VOIE3", -1, 2, 2002},
        {"NUM_PATCH_VOIE8", 4, 7, 2007},
        {"FICHIER_MENU", -1, -1, 2093},
        {"NBR_POLY_CARTE", -1, -1, 2096},
        {"ON_RINGMOD", -1, -1, 2106},
        {"PARAM_FREQ_ECOUT", -1, -1, 2060},
        // The wheel key reads as a cord key with an unknown field; cords 11..20 have no ids.
        {"MODULATION_WHEEL_CONTROL", -1, -1, kNoId},
        {"MODULATION15_AMOUNT", 0, -1, kNoId},
        {"MODULATION1", 0, -1, kNoId},
        {"MODULATION", 0, -1, kNoId},
        {"vib_rate", -1, -1, kNoId},
        {"UNKNOWN", 0, -1, kNoId},
    };
    for (const Case& c : cases) {
        int64_t id = kNoId;
        EXPECT_EQ(o->GetTypeParametre(c.key, &id, c.slot), c.result) << c.key << " slot " << c.slot;
        EXPECT_EQ(id, c.id) << c.key << " slot " << c.slot;
    }
}

TEST_F(PresetKeysTest, StoredValuesLandInTheirWordsAndSpecialKeysHaveTheirSideEffects)
{
    o->AffecteParametre("NUM_PATCH_VOIE3", 2.9f, -1);
    EXPECT_FLOAT_EQ(word(programmeWordOfId(kIdPartLink + 2)), 2.9f);
    EXPECT_EQ(Access::partPatch(*o, 2), 2);

    o->AffecteParametre("MODULATION_WHEEL_CONTROL", 0.25f, -1);
    EXPECT_FLOAT_EQ(word(programmeWordOfId(kIdModWheel)), 0.25f) << "whole keys only in the multi-patch file";

    o->AffecteParametre("MODULATION15_AMOUNT", 0.75f, 0);
    EXPECT_FLOAT_EQ(word(kSemModuls + 3 * 14 + 2), 0.75f);  // cord 15 amount, slot 1
    o->AffecteParametre("MODULATION20_OUTPUT", 3.0f, 2);
    EXPECT_FLOAT_EQ(word(kSemWords * 2 + kSemModuls + 3 * 19), 3.0f);  // cord 20 output

    o->AffecteParametre("OSC1_WIDTH", 0.125f, 3);
    EXPECT_FLOAT_EQ(word(kSemWords * 3 + kChWidth), 0.125f);
    o->AffecteParametre("RANGE2", 2.0f, 7);
    EXPECT_FLOAT_EQ(word(kSemWords * 7 + kSemChannel2 + kChRange), 2.0f);
    o->AffecteParametre("ON_RINGMOD", 1.0f, -1);
    EXPECT_FLOAT_EQ(word(kWordRingModOn), 1.0f);

    o->AffecteParametre("PARAM_FREQ_ECOUT", 41.7f, -1);
    EXPECT_EQ(Access::startCounter(*o), 41);
    o->AffecteParametre("PARAM_FREQ_ECOUT", 1e30f, -1);
    EXPECT_EQ(Access::startCounter(*o), std::numeric_limits<int64_t>::max());

    // Ignored: cord 21, the selection keys, slot keys in the multi-patch file,
    // global keys in a single-patch file, slots outside -1..7.
    const ParamProgramme before = *o->getCurrentProgramme();
    o->AffecteParametre("MODULATION21_AMOUNT", 0.9f, 0);
    o->AffecteParametre("FICHIER_MENU", 0.9f, -1);
    o->AffecteParametre("OSC1_WIDTH", 0.9f, -1);
    o->AffecteParametre("VIB_RATE", 0.9f, 0);
    o->AffecteParametre("OSC1_WIDTH", 0.9f, 8);
    o->AffecteParametre("VIB_RATE", 0.9f, -2);
    EXPECT_EQ(std::memcmp(&before, o->getCurrentProgramme(), sizeof before), 0);
}

// Every position of the four tables as the writers walk them: the key, and
// that storing the value under the key puts it back where it was read from.
TEST_F(PresetKeysTest, EveryWrittenKeyReadsBackIntoTheWordItWasTakenFrom)
{
    struct Table {
        int64_t slot, block, count;
        int written;
    };
    const Table tables[] = {{-1, 1, 53, 51}, {-1, 0, 109, 95}, {3, 1, 62, 62}, {3, 0, 44, 44}};
    for (const Table& t : tables) {
        int written = 0;
        for (int64_t position = 0; position < t.count; ++position) {
            char key[25] = "untouched";
            float value = -5.0f;
            const int64_t link = o->GetNomParametre(key, &value, position, nullptr, t.slot, t.block);
            if (std::strcmp(key, "untouched") == 0 || key[0] == '\0')
                continue;
            ++written;
            EXPECT_EQ(link, t.slot == -1 && t.block == 0 && position < 8 ? 1 : 0) << key;
            const float marker = 0.001f * static_cast<float>(position + 1) + (link ? 1.0f : 0.0f);
            o->AffecteParametre(key, marker, t.slot);
            float back = -5.0f;
            char again[25] = {};
            o->GetNomParametre(again, &back, position, nullptr, t.slot, t.block);
            EXPECT_STREQ(again, key);
            if (std::strcmp(key, "PARAM_FREQ_ECOUT") != 0) {
                EXPECT_FLOAT_EQ(back, marker) << key;
            }
        }
        EXPECT_EQ(written, t.written) << "slot " << t.slot << " block " << t.block;
    }

    // Positions without a key write neither key nor value; the selection keys an empty key.
    for (int64_t position : {50, 52}) {
        char key[25] = "untouched";
        float value = -5.0f;
        EXPECT_EQ(o->GetNomParametre(key, &value, position, nullptr, -1, 1), 0);
        EXPECT_STREQ(key, "untouched");
        EXPECT_EQ(value, -5.0f);
    }
    for (int64_t position : {97, 105, 107, 108, 109, -1}) {
        char key[25] = "untouched";
        float value = -5.0f;
        o->GetNomParametre(key, &value, position, nullptr, -1, 0);
        EXPECT_STREQ(key, "untouched") << position;
    }
    for (int64_t position : {93, 94, 95}) {
        char key[25] = "untouched";
        float value = -5.0f;
        o->GetNomParametre(key, &value, position, nullptr, -1, 0);
        EXPECT_STREQ(key, "") << position;
    }
}

}  // namespace
}  // namespace orvana::test
