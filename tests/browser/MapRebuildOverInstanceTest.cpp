// The map rebuild over a real instance and library: the walk loads every
// preset into the instrument, and when it ends, or is cancelled, the sound the
// musician had comes back chunk for chunk, on the preset that was selected.

#include "core/OrvanaTestRig.h"

#include "browser/MapBuilderJob.h"
#include "core/BusyCounterScope.h"
#include "core/ParamIds.h"

#include <string>
#include <vector>

namespace {

using namespace orvana::test;

void noSleep(int)
{
}

class MapRebuildOverInstance : public OrvanaFixture {
protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        BusyCounterScope::setSleep(&noSleep);
        useLibrary({{3, 2}, {2}});
    }
    void TearDown() override
    {
        OrvanaFixture::TearDown();
        BusyCounterScope::setSleep(nullptr);
    }

    static std::vector<char> chunkOf(Orvana* o)
    {
        void* data = nullptr;
        AEffect* e = o->getAeffect();
        const VstIntPtr size = e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f);
        return std::vector<char>(static_cast<char*>(data), static_cast<char*>(data) + size);
    }
    static std::string names(Orvana* o)
    {
        char bank[64] = {}, subBank[64] = {}, preset[64] = {};
        o->GetNouveauxNoms(bank, subBank, preset);
        return std::string(bank) + "/" + subBank + "/" + preset;
    }
    static std::vector<long> selection(Orvana* o)
    {
        return {o->GetIndiceFichier(), o->GetIndiceBanque(), o->GetIndiceInstrument()};
    }
};

}  // namespace

TEST_F(MapRebuildOverInstance, TheSoundAndTheSelectionComeBackWhenTheWalkEndsOrIsCancelled)
{
    Orvana* o = createRecorded();
    o->SetIndicePreset(0, 1, 1);
    // An edit not saved: the walk must not lose it.
    o->setParameter(kIdGeneralLevel, 0.123f);
    o->setParameter(internalSlotId(0, kIntSquare), 0.75f);
    const std::vector<char> before = chunkOf(o);
    const std::string namesBefore = names(o);
    const std::vector<long> selectionBefore = selection(o);

    struct Case {
        const char* what;
        int cancelAfterLoads;  // 0: never
        bool completes;
    };
    for (const Case c : {Case{"a whole rebuild", 0, true}, Case{"a cancel during the walk", 3, false}}) {
        SCOPED_TRACE(c.what);
        // The job asks before every preset of the walk and between its steps.
        int asked = 0;
        MapBuilderJob job(o, {}, [&] {
            ++asked;
            return c.cancelAfterLoads != 0 && asked > c.cancelAfterLoads;
        });
        EXPECT_EQ(job.run(), c.completes);
        EXPECT_GE(asked, c.completes ? 7 : c.cancelAfterLoads) << "the walk went through the presets";
        EXPECT_EQ(chunkOf(o), before);
        EXPECT_EQ(names(o), namesBefore);
        EXPECT_EQ(selection(o), selectionBefore);
        EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), 0.123f);
        EXPECT_EQ(o->getProcessLock()->load(), 0);
    }
}
