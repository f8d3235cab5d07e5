// A morph press over a real instance and library: the blend becomes the live
// programme and the host hears every automatable value once.

#include "core/OrvanaTestRig.h"

#include "browser/CMorpherUtil.h"
#include "browser/PresetCacheEntry.h"
#include "core/BusyCounterScope.h"
#include "core/ParamIds.h"
#include "support/SyntheticMouse.h"

#include <map>

namespace {

using namespace orvana::test;

void noSleep(int)
{
}

class TwoSlotOwner : public juce::Component, public CMorpherUtil {
public:
    explicit TwoSlotOwner(ISoundMapSupport* support)
    {
        setSize(100, 100);
        morphingInit(this, support);
    }
    void take(int slot, juce::Point<float> point, ISoundMapSupport& support)
    {
        mSlotEntries[slot] = &entries[slot];
        mSlotPoints[slot] = point;
        mSlotProgrammes[slot] = support.getCurrentChunk();
    }
    CPresetCacheEntry entries[kSlots];
};

class MorphOverInstance : public OrvanaFixture {
protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        BusyCounterScope::setSleep(&noSleep);
        useLibrary({{2}});
        for (const auto& [k, volume] : {std::pair<int, const char*>{0, "0.2"}, {1, "0.8"}})
            writeTextFile(presetFolderPath(home.dataFolder(), 0, 0, k) + "/Parametres",
                          std::string("VOLUME ") + volume + "\n");
    }
    void TearDown() override
    {
        OrvanaFixture::TearDown();
        BusyCounterScope::setSleep(nullptr);
    }
};

}  // namespace

TEST_F(MorphOverInstance, APressLoadsTheBlendAndReportsEachAutomatableIdOnce)
{
    Orvana* o = createRecorded();
    ISoundMapSupport& support = *o;
    TwoSlotOwner owner(&support);
    support.loadPreset(1001001);
    ASSERT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), 0.2f);
    owner.take(0, {0, 0}, support);
    support.loadPreset(1001002);
    ASSERT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), 0.8f);
    owner.take(1, {90, 0}, support);

    host.automated.clear();
    owner.morphingMouseDown(mouseAt(owner, 30, 0));  // weights 1/30 and 1/60
    EXPECT_NEAR(o->getParameter(kIdGeneralLevel), 0.4f, 1e-5);
    EXPECT_EQ(o->getProcessLock()->load(), 0);

    std::map<int, int> reports;
    for (const auto& [id, value] : host.automated) {
        ++reports[id];
        if (id == kIdGeneralLevel) {
            EXPECT_NEAR(value, 0.4f, 1e-5);
        }
    }
    EXPECT_EQ(reports.size(), 549u);
    for (int id = 0; id <= 548; ++id)
        EXPECT_EQ(reports[id], 1) << id;
}
