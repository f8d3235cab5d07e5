// Storing parameter values and the engine side of the values applied so far:
// performance controls, bend range, keyboard zones and part assignment.

#include "OrvanaTestRig.h"

#include "core/ParamIds.h"

namespace orvana::test {
namespace {

using Parameters = OrvanaFixture;

// setParameterEx is told which programme to write into. Given a copy, it changes that copy alone:
// the instance keeps its own value, and neither the editor nor the engine hears of it.
TEST_F(Parameters, AChangeToAnotherProgrammeIsOnlyStored)
{
    Orvana* o = createRecorded();
    ParamProgramme snapshot = *o->getCurrentProgramme();
    o->setParameterEx(kIdGeneralLevel, 0.125f, &snapshot);
    EXPECT_EQ(*paramWord(snapshot, kIdGeneralLevel), 0.125f);
    EXPECT_NE(o->getParameter(kIdGeneralLevel), 0.125f);
    EXPECT_TRUE(editor->notices.empty());
    EXPECT_TRUE(engine->calls.empty());
}

TEST_F(Parameters, IdsWithoutAWordOnlyReachTheEditor)
{
    Orvana* o = createRecorded();
    for (int id : {2144, 700, 2060, 100012}) {
        // An id with no stored word still raises an editor notice, but there is nowhere to keep
        // the 1.0, so reading it back gives 0.
        o->setParameter(id, 1.0f);
        EXPECT_TRUE(editor->noticed(id)) << id;
        EXPECT_EQ(o->getParameter(id), 0.0f) << id;
    }
    EXPECT_TRUE(engine->calls.empty());
}

TEST_F(Parameters, OnlyHostVisibleIdsAreReportedAsAutomation)
{
    Orvana* o = createRecorded();
    o->setParameterAutomated(kIdExpression, 1.0f);
    // kNumHostParams is itself already past the ids reported to the host, so this call checks the
    // boundary.
    o->setParameterAutomated(kNumHostParams, 1.0f);
    o->setParameterAutomated(kIdDelaySync, 1.0f);
    ASSERT_EQ(host.automated.size(), 1u);
    EXPECT_EQ(host.automated[0].first, kIdExpression);
    EXPECT_EQ(o->getParameter(kIdDelaySync), 1.0f);
}

TEST_F(Parameters, APartJoinsTheZoneItsWordNames)
{
    Orvana* o = createRecorded();
    // The offset from kIdPartZone is the part, counted from 0, and the value is the zone.
    o->setParameter(kIdPartZone + 3, 2.0f);
    const auto calls = engine->commands(kCmdZonePart);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].record.part, 3);
    EXPECT_EQ(calls[0].record.zone, 2);
}

TEST_F(Parameters, AZoneSendsItsWholeGroupWithTheModeMapped)
{
    struct Case {
        float modeWord;
        int64_t mode;
    };
    Orvana* o = createRecorded();
    // The mode word is translated on its way: 0 becomes 7, 1 and 5 go through unchanged, and both
    // 2.5 and 9 end as 6.
    for (const Case c : {Case{0.0f, 7}, Case{1.0f, 1}, Case{5.0f, 5}, Case{2.5f, 6}, Case{9.0f, 6}}) {
        // Clearing makes the count below cover this pass alone. From the second pass on, four of
        // the five values are unchanged and must be sent all the same.
        engine->clear();
        // Zone 1: channel 16 (every channel), keys 36..96, arpeggiator on.
        o->setParameter(kIdZone + 5 + kZoneChannel, 16.0f);
        // A zone takes five consecutive ids, so kIdZone + 5 is the first id of zone 1.
        o->setParameter(kIdZone + 5 + kZoneLowNote, 36.0f);
        o->setParameter(kIdZone + 5 + kZoneHighNote, 96.0f);
        o->setParameter(kIdZone + 5 + kZoneArpeggiator, 1.0f);
        o->setParameter(kIdZone + 5 + kZoneMode, c.modeWord);
        const auto calls = engine->commands(kCmdZone);
        ASSERT_EQ(calls.size(), 5u);
        // The mode is set last, so the last command is the one that must hold all five values
        // together.
        const ParamOrvan& r = calls.back().record;
        EXPECT_EQ(r.zone, 1);
        EXPECT_EQ(r.zoneChannel, 16);
        EXPECT_EQ(r.lowKey, 36);
        EXPECT_EQ(r.highKey, 96);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.zoneMode, c.mode) << "mode word " << c.modeWord;
    }
}

TEST_F(Parameters, PerformanceControlsDriveTheEngine)
{
    Orvana* o = createRecorded();
    o->setParameter(kIdPitchBend, 0.75f);
    o->setParameter(kIdPitchBendRange, 0.5f);
    o->setParameter(kIdPitchBendOn, 1.0f);
    ASSERT_EQ(engine->commands(kCmdPitchBend).size(), 1u);
    // The word is spread around its centre into a signed bend: 2 * 0.75 - 1 = 0.5.
    EXPECT_FLOAT_EQ(engine->commands(kCmdPitchBend)[0].record.bend, 0.5f);
    const auto range = engine->commands(kCmdBendRange);
    // The range and its switch each send the same command; the second one must carry the switch
    // and the range stored before it.
    ASSERT_EQ(range.size(), 2u);
    EXPECT_EQ(range[1].record.code, 1);
    EXPECT_FLOAT_EQ(range[1].record.bend, 0.5f);
}

}  // namespace
}  // namespace orvana::test

namespace orvana::test {
namespace {

TEST_F(Parameters, SetProgramReSendsEveryValueAndReportsOnlyTheHostIdsInOrder)
{
    Orvana* o = createRecorded();
    // Programme numbers other than 0 must be ignored, which the two empty lists prove before the
    // real call.
    o->setProgram(1);
    o->setProgram(-1);
    EXPECT_TRUE(host.automated.empty());
    EXPECT_TRUE(editor->notices.empty());

    o->setProgram(0);
    ASSERT_EQ(host.automated.size(), 549u);
    for (int id = 0; id < 549; ++id)
        EXPECT_EQ(host.automated[id].first, id);
    // Every stored id reaches the editor; internal ones are not reported.
    EXPECT_TRUE(editor->noticed(1351));
    EXPECT_TRUE(editor->noticed(2108));
    EXPECT_FALSE(editor->noticed(999));
}

TEST_F(Parameters, SetSinglePatchReSendsOnlyTheVoiceSlotValues)
{
    Orvana* o = createRecorded();
    o->setSinglePatch();
    EXPECT_TRUE(host.automated.empty());
    // Eight slots of 62 ids starting at 0 end at 495, and eight of 44 starting at 1000 end at
    // 1351, so these are the last ids of both voice ranges.
    EXPECT_TRUE(editor->noticed(495));
    EXPECT_TRUE(editor->noticed(1351));
    EXPECT_FALSE(editor->noticed(496));
    EXPECT_FALSE(editor->noticed(2000));
}

}  // namespace
}  // namespace orvana::test
