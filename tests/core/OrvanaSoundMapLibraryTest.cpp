// The browser's contract on a real library in the test's data folder: the
// preset walk, loads, names and categories, and the cache build under the
// busy counter.

#include "OrvanaTestRig.h"

#include "browser/CPresetCache.h"
#include "core/ParamIds.h"
#include "core/BusyCounterScope.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

using namespace orvana::test;

// At file scope because the hook is a plain function pointer and cannot carry state of its own.
int sleeps = 0;
// Stands in for the real sleep: waits are counted and take no time.
void countSleep(int)
{
    ++sleeps;
}

// Bank0: "Pads" (2 presets), "Tesh_Leads" (none); Bank1: "pads" (1); "All".
class SoundMapLibrary : public OrvanaFixture {
protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        // The counter outlives a single test, so each one starts it from zero.
        sleeps = 0;
        BusyCounterScope::setSleep(&countSleep);
        // One inner list per bank, one number per sub-bank: bank 0 has sub-banks of 2 and 0
        // presets, bank 1 has one with 1.
        useLibrary({{2, 0}, {1}});
        writeTextFile(home.dataFolder() + "/save/P0/B0/NomBanque", "Pads");
        writeTextFile(home.dataFolder() + "/save/P0/B1/NomBanque", "Tesh_Leads");
        writeTextFile(home.dataFolder() + "/save/P1/B0/NomBanque", "pads");
    }
    void TearDown() override
    {
        OrvanaFixture::TearDown();
        // The hook is static and would otherwise carry over into tests of other fixtures.
        BusyCounterScope::setSleep(nullptr);
    }

    static std::vector<int> walk(const ISoundMapSupport& support)
    {
        // The value -1 both starts the walk and ends it. The limit of 100 ends a walk that runs in
        // circles, which then fails the comparison instead of hanging.
        std::vector<int> ids;
        for (int id = support.getNextPresetID(-1); id != -1 && ids.size() < 100; id = support.getNextPresetID(id))
            ids.push_back(id);
        return ids;
    }
};

}  // namespace

TEST_F(SoundMapLibrary, TheWalkMeetsEveryPresetOnceEntersAnEmptySubBankAndStopsBeforeAll)
{
    Orvana* o = create();
    // An id is built from one-based numbers: bank times 1000000, plus sub-bank times 1000, plus
    // preset. So 1001002 is bank 0, sub-bank 0, preset 1, and 1002001 stands for the empty
    // sub-bank.
    EXPECT_EQ(walk(*o), (std::vector<int>{1001001, 1001002, 1002001, 2001001}));

    struct Case {
        int id;
        const char* name;
        const char* author;
        int category;
    };
    // The three answers depend on different parts of the id. 1001003 lies past the last preset and
    // has no name, yet keeps its bank and category; 1003001 has no such sub-bank and keeps the
    // bank alone. "Pads" gives category 1 but "pads" gives 0, so case matters.
    const Case cases[] = {
        {1001001, "Pre0_00_00", "Bank0", 1},
        {1001002, "Pre0_00_01", "Bank0", 1},
        {1002001, "", "Bank0", 3},
        {2001001, "Pre1_00_00", "Bank1", 0},
        {1001003, "", "Bank0", 1},
        {1003001, "", "Bank0", 0},
        {9001001, "", "", 0},
        {1000001, "", "Bank0", 0},
        {1001000, "", "Bank0", 1},
        {0, "", "", 0},
        {-1, "", "", 0},
        {-2001001, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(o->getPresetName(c.id), c.name);
        EXPECT_EQ(o->getPresetAuthor(c.id), c.author);
        EXPECT_EQ(o->getPresetInstrument(c.id), c.category);
    }
}

TEST_F(SoundMapLibrary, LoadingAPresetSelectsAndReadsIt)
{
    Orvana* o = create();
    struct Case {
        int id;
        int64_t bank, subBank, preset;
        const char* path;
    };
    // The second load changes bank and preset, the third just the preset, so a selection that is
    // only partly updated shows up.
    for (const Case c :
         {Case{2001001, 1, 0, 0, "Bank1/pads/Pre1_00_00"}, Case{1001002, 0, 0, 1, "Bank0/Pads/Pre0_00_01"},
          Case{1001001, 0, 0, 0, "Bank0/Pads/Pre0_00_00"}}) {
        SCOPED_TRACE(c.id);
        o->loadPreset(c.id);
        EXPECT_EQ(OrvanaTestAccess::selectedBank(*o), c.bank);
        EXPECT_EQ(OrvanaTestAccess::selectedSubBank(*o), c.subBank);
        EXPECT_EQ(OrvanaTestAccess::selectedPreset(*o), c.preset);
        EXPECT_STREQ(o->getCurrentProgramme()->pathName, c.path);
        // A count left above zero would keep later renders silent.
        EXPECT_EQ(o->getProcessLock()->load(), 0);
    }
}

TEST_F(SoundMapLibrary, TheCacheBuildMeasuresEveryPresetUnderOneWait)
{
    Orvana* o = create();
    // A copy by value, because the build loads each preset into the live programme.
    const ParamProgramme before = *o->getCurrentProgramme();
    const long selectedBefore[] = {o->GetIndiceFichier(), o->GetIndiceBanque(), o->GetIndiceInstrument()};
    CPresetCache cache;
    FeatureVectors features;
    sleeps = 0;
    {
        // Holds the counter around the build, which raises it again inside. Afterwards it must be
        // back at 1 and not 0: the inner holder gives up its own count alone.
        const BusyCounterScope outer(o->getProcessLock());
        ASSERT_TRUE(cache.buildCache(o, features));
        EXPECT_EQ(o->getProcessLock()->load(), 1);
    }
    EXPECT_EQ(sleeps, 1) << "only the outermost holder waits";
    EXPECT_EQ(o->getProcessLock()->load(), 0);

    ASSERT_EQ(features.size(), 4u);
    // In walk order; the third entry belongs to the empty sub-bank, which gets a vector as well.
    const int categories[] = {1, 1, 3, 0};
    for (size_t k = 0; k < 4; ++k) {
        const std::vector<float>& v = features[k];
        // 12 category values followed by one value for each of the 902 parameters.
        ASSERT_EQ(v.size(), 914u);
        for (int c = 0; c < 12; ++c)
            EXPECT_EQ(v[c], c == categories[k] ? 7.0f : 0.0f) << k << " " << c;
        // Walk positions: ids 0..548, then 1000..1351, then 2000.
        for (int position = 62; position <= 495; ++position)
            ASSERT_EQ(v[12 + position], 0.0f) << "voice slots 2..8, id " << position;
        for (int position = 549 + 44; position <= 901; ++position)
            ASSERT_EQ(v[12 + position], 0.0f) << "internal ids of slots 2..8 and 2000, position " << position;
    }
    // Both presets have category 1, so the difference must come from the parameters. Equal vectors
    // would mean that one sound was measured twice.
    EXPECT_NE(features[0], features[1]);
    ASSERT_EQ(cache.entries().size(), 4u);
    EXPECT_STREQ(cache.entries()[3].name, "Pre1_00_00");
    // The walk loaded the last preset; after it the selection and the live
    // programme are the ones before it.
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, before.pathName);
    // If the starting programme were the last one walked, the comparisons around this line would
    // pass without anything being restored.
    EXPECT_STRNE(before.pathName, "Bank1/pads/Pre1_00_00");
    EXPECT_EQ(std::memcmp(o->getCurrentProgramme(), &before, sizeof before), 0)
        << "after the walk the live programme is the one selected before it";
    EXPECT_EQ(o->GetIndiceFichier(), selectedBefore[0]);
    EXPECT_EQ(o->GetIndiceBanque(), selectedBefore[1]);
    EXPECT_EQ(o->GetIndiceInstrument(), selectedBefore[2]);
}

TEST_F(SoundMapLibrary, ALoadThatThrowsLowersTheCounter)
{
    Orvana* o = create();
    // Set after the instance exists, so the exception hits a load during the build and not the
    // creation.
    RecordingEngine::onPanicReStart = [] { throw std::runtime_error("engine restart failed"); };
    CPresetCache cache;
    FeatureVectors features;
    EXPECT_ANY_THROW(cache.buildCache(o, features));
    // The hook is static; left in place it would throw in later tests too.
    RecordingEngine::onPanicReStart = nullptr;
    EXPECT_EQ(o->getProcessLock()->load(), 0);
}

TEST_F(SoundMapLibrary, ARenderWhileTheCacheIsBuiltOnAnotherThreadIsSilent)
{
    // Sixty presets instead of three make the build long enough for renders to fall inside it.
    useLibrary({{20, 20}, {20}});
    Orvana* o = create();
    std::atomic<bool> done{false};
    std::thread builder([&] {
        CPresetCache cache;
        FeatureVectors features;
        cache.buildCache(o, features);
        done = true;
    });
    int silentRenders = 0;
    while (!done) {
        // The counter is read on both sides of the render. Since it stays raised for the whole
        // build, busy before and after means busy throughout; renders at the edges of the build
        // are not judged.
        const bool busyBefore = o->getProcessLock()->load() > 0;
        const auto buffers = renderBlock(o, 64);
        const bool busyAfter = o->getProcessLock()->load() > 0;
        // One build holds the counter from its start to its end.
        if (busyBefore && busyAfter && !done) {
            ++silentRenders;
            for (const auto& channel : buffers)
                for (float sample : channel)
                    ASSERT_EQ(sample, 0.0f);
        }
    }
    builder.join();
    // Without this the test would pass even if no render had met the build.
    EXPECT_GT(silentRenders, 0);
    EXPECT_EQ(o->getProcessLock()->load(), 0);
}
