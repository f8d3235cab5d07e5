// Reading stored values back, splitting ids into section, slot and position,
// and which ids a MIDI controller may drive.

#include "OrvanaTestRig.h"

#include <cstring>
#include <set>

#include "core/ParamIds.h"

namespace orvana::test {
namespace {

using ReadBack = OrvanaFixture;

TEST_F(ReadBack, StoredWordsComeBackAsStoredFromAnyRecord)
{
    Orvana* o = create();
    ParamProgramme& current = *o->getCurrentProgramme();
    ParamProgramme other;
    std::memset(&other, 0, sizeof(other));
    other.setToDefaultV1();

    // Cord 1's input selector of slot 2: a plain number (12 by default).
    EXPECT_EQ(o->getParameterEx(internalSlotId(2, kIntCordInput + 2), &other), 12.0f);
    other.sem[2].modul[1].input = 7.0f;
    EXPECT_EQ(o->getParameterEx(internalSlotId(2, kIntCordInput + 2), &other), 7.0f);

    // Null is the current programme, which the host's getParameter reads too.
    storeParam(current, hostSlotId(3, kHostLfoPwmDepth), 0.375f);
    storeParam(other, hostSlotId(3, kHostLfoPwmDepth), 0.875f);
    EXPECT_EQ(o->getParameterEx(hostSlotId(3, kHostLfoPwmDepth), nullptr), 0.375f);
    EXPECT_EQ(o->getParameterEx(hostSlotId(3, kHostLfoPwmDepth), &other), 0.875f);
    EXPECT_EQ(o->getParameter(hostSlotId(3, kHostLfoPwmDepth)), 0.375f);

    // Ids that own no word read 0 whatever the record holds.
    std::memset(&other, 0x3F, sizeof(other));
    for (int id : {-1, 549, 999, 1352, 1999, 2060, 2109, 5000})
        EXPECT_EQ(o->getParameterEx(id, &other), 0.0f) << id;
}

TEST_F(ReadBack, IdsSplitIntoPositionSlotSectionAndBase)
{
    struct Case {
        long id, index, slot, section, base;
    };
    const Case cases[] = {
        {-5, -5, 0, 0, 0},      {0, 0, 0, 0, 0},         {61, 61, 0, 0, 0},
        {62, 0, 1, 0, 0},       {187, 1, 3, 0, 0},       {495, 61, 7, 0, 0},
        {496, 0, -1, 2, 496},   {548, 52, -1, 2, 496},   {999, 503, -1, 2, 496},
        {1000, 0, 0, 1, 1000},  {1090, 2, 2, 1, 1000},   {1307, 43, 6, 1, 1000},
        {1308, 0, 7, 1, 1000},  {1351, 43, 7, 1, 1000},  {1999, 691, 7, 1, 1000},
        {2000, 0, 0, 3, 2000},  {2003, 3, 3, 3, 2000},   {2007, 7, 7, 3, 2000},
        {2008, 8, -1, 3, 2000}, {2040, 40, -1, 3, 2000}, {100000, 98000, -1, 3, 2000},
    };
    Orvana* o = create();
    for (const Case& c : cases) {
        long index = 99, slot = 99, section = 99, base = 99;
        o->TransformIndexMultiToIndexVoix(c.id, &index, &slot, &section, &base);
        EXPECT_EQ(index, c.index) << c.id;
        EXPECT_EQ(slot, c.slot) << c.id;
        EXPECT_EQ(section, c.section) << c.id;
        EXPECT_EQ(base, c.base) << c.id;
    }
}

TEST_F(ReadBack, OnlyContinuousValuesAndChosenSwitchesMayGoToAController)
{
    Orvana* o = create();
    auto allowed = [o](int id) { return o->TestParametreMidi(id); };

    // Every voice-slot value; every global but pitch bend and the wheel.
    for (int id = 0; id < kFirstGlobalHostId; ++id)
        ASSERT_EQ(allowed(id), 1) << id;
    for (int id = kFirstGlobalHostId; id <= kLastHostId; ++id)
        EXPECT_EQ(allowed(id), id == kIdPitchBend || id == kIdModWheel ? 0 : 1) << id;
    EXPECT_EQ(allowed(700), 1) << "ids past the globals count as globals";

    // Voice-slot switches: the same fifteen positions in every slot.
    const std::set<int> switches = {0, 1, 2, 6, 7, 9, 10, 11, 12, 16, 17, 19, 20, 21, 23};
    for (int slot = 0; slot < kNumVoiceSlots; ++slot)
        for (int q = 0; q < kSlotInternalParams; ++q)
            EXPECT_EQ(allowed(internalSlotId(slot, q)), switches.count(q) ? 1 : 0) << slot << "/" << q;

    // Internal globals: the performance switches and the arpeggiator.
    for (int id = kFirstGlobalInternalId; id <= kLastGlobalInternalId + 5; ++id) {
        const bool yes = (id >= 2040 && id <= 2051) || (id >= 2081 && id <= 2087);
        EXPECT_EQ(allowed(id), yes ? 1 : 0) << id;
    }
}

}  // namespace
}  // namespace orvana::test
