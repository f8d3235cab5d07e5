// A morph press over a real instance and library: the blend becomes the live
// programme and the host hears every automatable value once; a drag of many
// steps between two blocks keeps a held chord sounding.

#include "core/OrvanaTestRig.h"

#include "browser/CMorpherUtil.h"
#include "browser/PresetCacheEntry.h"
#include "core/BusyCounterScope.h"
#include "core/ParamIds.h"
#include "support/AudioAnalysis.h"
#include "support/SyntheticMouse.h"

#include <algorithm>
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
    EXPECT_EQ(reports.size(), static_cast<std::size_t>(kNumHostParams));
    for (int id = 0; id <= kLastHostId; ++id)
        EXPECT_EQ(reports[id], 1) << id;
}

namespace {

// The same, on the real engine, with the test as the host's user-interface
// thread and the rendered blocks as its audio thread.
class MorphWhilePlaying : public MorphOverInstance {
protected:
    void SetUp() override
    {
        MorphOverInstance::SetUp();
        setOrvanaEngineFactory(nullptr);
        // Two presets near in level: the measure is whether the chord sounds.
        for (const auto& [k, volume] : {std::pair<int, const char*>{0, "0.7"}, {1, "0.8"}})
            writeTextFile(presetFolderPath(home.dataFolder(), 0, 0, k) + "/Parametres",
                          std::string("VOLUME ") + volume + "\n");
    }

    // The smallest RMS of the blocks rendered.
    double quietestBlock(Orvana* o, int blocks)
    {
        double quietest = 1e9;
        for (int b = 0; b < blocks; ++b) {
            const auto outputs = renderBlock(o, kBlock);
            quietest = std::min(quietest, Rms(outputs[0].data(), outputs[0].size()));
        }
        return quietest;
    }

    static long heldVoices(Orvana* o)
    {
        long held = 0;
        for (long part = 0; part < 8; ++part)
            held += o->GetEtatNote(part);
        return held;
    }

    static constexpr int kBlock = 256;
};

}  // namespace

TEST_F(MorphWhilePlaying, AHundredDragStepsBetweenTwoBlocksKeepAHeldChordSounding)
{
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    ISoundMapSupport& support = *o;
    TwoSlotOwner owner(&support);
    support.loadPreset(1001001);
    owner.take(0, {0, 0}, support);
    support.loadPreset(1001002);
    owner.take(1, {90, 0}, support);
    // From here on the test is the user-interface thread.
    engineThread.reset();
    owner.morphingMouseDown(mouseAt(owner, 30, 0));
    quietestBlock(o, 4);

    sendMidi(o, {{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}});
    quietestBlock(o, 30);  // past the attack
    const double held = quietestBlock(o, 10);
    ASSERT_GT(held, 1e-3) << "the chord sounds";

    for (int step = 1; step <= 100; ++step)
        owner.morphingMouseDrag(dragAt(owner, 30.0f + 0.5f * static_cast<float>(step), 0, 30, 0));
    EXPECT_GT(quietestBlock(o, 40), 0.25 * held) << "the drag keeps the chord";
    EXPECT_GT(heldVoices(o), 0);
    // The last step, at 80: weights 1/80 and 1/10.
    EXPECT_NEAR(o->getParameter(kIdGeneralLevel), (0.7f / 80 + 0.8f / 10) / (1.0f / 80 + 1.0f / 10), 1e-5);
    owner.morphingMouseUp(mouseAt(owner, 80, 0));
}
