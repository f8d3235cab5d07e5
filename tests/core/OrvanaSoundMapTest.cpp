// The plug-in's side of the browser's contract: its tables, programme copies,
// file names and the two editor calls.

#include "OrvanaTestRig.h"

#include "core/ParamIds.h"
#include "common/PluginSpecific.h"
#include "platform/AEffEditor.h"

#include <cstring>

namespace {

using orvana::test::OrvanaFixture;

// Adds a count of closeSoundMap calls to the recording editor, which already counts programme
// changes.
class SoundMapEditor : public orvana::test::RecordingEditor {
public:
    using RecordingEditor::RecordingEditor;
    void closeSoundMap() override { ++closes; }
    int closes = 0;
};

class SoundMapSide : public OrvanaFixture {};

// Fills the float words with values from 0 to 1 that differ between neighbours: words 1, 2 and 3
// get 0.37, 0.74 and 0.10. As 37 and 101 share no factor, a value returns only after 101 words, so
// shifted or swapped words show up. Words without a float are skipped.
ParamProgramme distinctProgramme()
{
    ParamProgramme programme{};
    for (int n = 0; n < kProgrammeWords; ++n)
        if (float* word = programme.floatWord(n))
            *word = static_cast<float>((n * 37) % 101) / 100.0f;
    std::snprintf(programme.pathName, sizeof(programme.pathName), "Given/Programme/Here");
    return programme;
}

}  // namespace

TEST_F(SoundMapSide, WeightsAndMorphingMethodsFollowTheirTables)
{
    Orvana* o = create();
    const ISoundMapSupport& support = *o;
    // Picks ids on both sides of the places where the weight changes, such as 51 and 52. Beyond
    // the first slot, at 62 or 1044, the weight is 0. The fractions are exact in binary, so plain
    // equality works.
    const std::pair<int, float> weights[] = {
        {0, 9},      {1, 3},      {2, 16},    {7, 18},   {8, 12},   {9, 16},    {11, 10},  {14, 15},    {16, 12},
        {18, 8},     {19, 4},     {20, 4.5f}, {23, 3},   {24, 9},   {47, 3},    {48, 16},  {49, 8},     {50, 16},
        {51, 16},    {52, 0},     {55, 0},    {61, 0},   {62, 0},   {86, 0},    {495, 0},  {496, 1.5f}, {500, 1},
        {505, 1.5f}, {516, 1.5f}, {517, 2},   {520, 2},  {521, 2},  {522, 1},   {537, 1},  {538, 1.5f}, {548, 1.5f},
        {549, 0},    {1000, 16},  {1004, 8},  {1006, 6}, {1009, 3}, {1013, 16}, {1015, 8}, {1016, 6},   {1019, 3},
        {1023, 8},   {1024, 0},   {1043, 0},  {1044, 0}, {2000, 0}, {-1, 0},
    };
    for (const auto& [id, weight] : weights)
        EXPECT_EQ(support.getParameterWeight(id), weight) << "id " << id;

    // Runs past both ends and through the gaps between the id ranges, where the answer must be 0.
    for (int id = -3; id < 2200; ++id) {
        // A voice slot spans 62 ids, and offsets 50 and 51 in each use method 1: 50 and 51, then
        // 112 and 113, up to 484 and 485.
        const bool nearest = id >= 0 && id <= 495 && (id % 62 == 50 || id % 62 == 51);
        ASSERT_EQ(support.getMorphingMethod(id), nearest ? 1 : 0) << "id " << id;
    }

    int walked = 0;
    for (int id = support.getNextParameterID(-1); id != -1; id = support.getNextParameterID(id))
        ++walked;
    // 549 ids from 0 to 548, 352 from 1000 to 1351, and the single id 2000.
    EXPECT_EQ(walked, 902);
    EXPECT_TRUE(support.isParameterAutomated(kLastHostId));
    EXPECT_FALSE(support.isParameterAutomated(kFirstSlotInternalId));
    EXPECT_FALSE(support.isParameterAutomated(-5));
}

TEST_F(SoundMapSide, TheDefaultChunkIsTheDefaultSoundWithTheTuneBlock)
{
    Orvana* o = create();
    const ParamProgramme chunk = o->getDefaultChunk();
    ParamProgramme expected{};
    expected.setToDefaultV1();
    // The comparison stops at masterTune, because the tune block behind it is checked word by word
    // below.
    EXPECT_EQ(std::memcmp(&chunk, &expected, offsetof(ParamProgramme, masterTune)), 0);
    // Reads by byte offset, which ties the test to the stored layout and not to field names;
    // memcpy avoids aliasing trouble.
    const auto word = [&](int byte) {
        float value;
        std::memcpy(&value, reinterpret_cast<const char*>(&chunk) + byte, 4);
        return value;
    };
    EXPECT_EQ(word(5344), 0.5f);
    for (int byte = 5348; byte < 5384; byte += 4)
        EXPECT_EQ(word(byte), 0.0f) << byte;
    EXPECT_EQ(word(5384), 1.0f);
    EXPECT_EQ(word(5388), 0.25f);
    EXPECT_EQ(chunk.controlMapId, 0);
}

TEST_F(SoundMapSide, ChunksGoInWholeWithoutTheCounterAndComeOutAsTheLiveProgramme)
{
    Orvana* o = createRecorded();
    // Distinct values make a word that is dropped or misplaced on the way in or out visible.
    const ParamProgramme given = distinctProgramme();
    o->setChunk(&given);
    EXPECT_EQ(std::memcmp(o->getCurrentProgramme(), &given, sizeof(ParamProgramme)), 0);
    EXPECT_EQ(o->getProcessLock()->load(), 0);
    EXPECT_TRUE(editor->noticed(kIdGeneralLevel)) << "every value is sent again";
    const ParamProgramme out = o->getCurrentChunk();
    EXPECT_EQ(std::memcmp(&out, &given, sizeof(ParamProgramme)), 0);
    // A null programme stands for the live one.
    EXPECT_EQ(o->getParameterValue(kIdGeneralLevel, nullptr), o->getParameterEx(kIdGeneralLevel));

    // Programmes other than the live one are only stored.
    ParamProgramme snapshot = given;
    // Drops the notices of setChunk, so the empty list below speaks for the write to the snapshot
    // alone.
    editor->notices.clear();
    o->setParameterValue(kIdGeneralLevel, &snapshot, 0.125f);
    EXPECT_EQ(o->getParameterValue(kIdGeneralLevel, &snapshot), 0.125f);
    EXPECT_TRUE(editor->notices.empty());
    o->setChunk(nullptr);
    // Covers two things: a null chunk is ignored, and the 0.125 written to the snapshot did not
    // reach the live programme.
    EXPECT_EQ(std::memcmp(o->getCurrentProgramme(), &given, sizeof(ParamProgramme)), 0);
}

TEST_F(SoundMapSide, TheCacheAndImageNamesLieInThePresetFolder)
{
    Orvana* o = create();
    EXPECT_EQ(o->getDefPresetCacheFName(), "save/presetCache.dat");
    EXPECT_EQ(o->getDefMapImageFName(false), "save/mapBackground.png");
    // The flag puts the data folder in front of the same relative name.
    EXPECT_EQ(o->getDefMapImageFName(true), home.dataFolder() + "/save/mapBackground.png");
    EXPECT_EQ(o->getPluginSpecific(), Orvana::mPluginSpecific);
    EXPECT_EQ(o->reservedQueryA(), 0);
}

TEST_F(SoundMapSide, ProgramChangedAndCloseSoundMapReachOnlyAnEditorOfTheInstancesClass)
{
    Orvana* o = create();
    // With no editor set, both calls must simply return.
    o->setEditor(nullptr);
    o->programChanged();
    o->closeSoundMap();

    // An editor of the base class has neither of the two calls, so the editor's class has to be
    // checked before it is used.
    o->setEditor(new AEffEditor(o));
    o->programChanged();
    o->closeSoundMap();

    auto* recording = new SoundMapEditor(o);
    o->setEditor(recording);
    o->programChanged();
    o->closeSoundMap();
    // Exactly one each: the calls made before this editor was set are not delivered to it later.
    EXPECT_EQ(recording->programChanges, 1);
    EXPECT_EQ(recording->closes, 1);
}

TEST_F(SoundMapSide, AProgramChangeToTheSelectedPresetDoesNotReplaceAChunkGivenAfterIt)
{
    useLibrary({{4}});
    Orvana* o = createRecorded();
    // Preset 2 of 4 is loaded; a program change naming it again changes no
    // selection and leaves no load request behind.
    sendMidi(o, {{0xC0, 2, 0}});
    settle(o);
    sendMidi(o, {{0xC0, 2, 0}});
    settle(o);
    // The precondition for what follows: a request still waiting here could load the preset over
    // the chunk.
    ASSERT_EQ(OrvanaTestAccess::loadRequest(*o), 0);

    const ParamProgramme given = distinctProgramme();
    o->setChunk(&given);
    // Gives a load that is still pending its chance to run before the programme is compared.
    renderBlock(o, 64);
    EXPECT_EQ(std::memcmp(o->getCurrentProgramme(), &given, sizeof(ParamProgramme)), 0);
}
