// Creation, construction and destruction of instances and the process-wide
// objects they share.

#include "OrvanaTestRig.h"

#include "core/JuceGlue.h"
#include "core/ParamIds.h"
#include "core/PluginSpecific.h"
#include "core/PreferencesManager.h"
#include "core/TunePreferences.h"

#include <functional>
#include <thread>
#include <utility>

namespace orvana::test {
namespace {

using Instance = OrvanaFixture;

struct VariantCase {
    OrvanaOutputs outputs;
    int numOutputs;
    VstInt32 uniqueId;
};

void PrintTo(const VariantCase& c, std::ostream* os)
{
    *os << c.numOutputs << " outputs";
}

class InstanceVariant : public OrvanaFixture, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(InstanceVariant, ReportsOneProgramTheHostParametersItsOutputsAndItsIdentity)
{
    Orvana* o = create(GetParam().outputs);
    ASSERT_NE(o, nullptr);
    const AEffect* e = o->getAeffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 549);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, GetParam().numOutputs);
    EXPECT_EQ(e->uniqueID, GetParam().uniqueId);
    const VstInt32 wanted = effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth;
    EXPECT_EQ(e->flags & wanted, wanted);
    EXPECT_EQ(e->flags & (effFlagsHasVu | effFlagsHasClip), 0);
    EXPECT_EQ(o->getProgram(), 0);
    // Both variants hand the engine the same two master channels.
    EXPECT_EQ(RecordingEngine::last->initCount, 2);
    EXPECT_EQ(RecordingEngine::last->partOutputs, GetParam().outputs == OrvanaOutputs::tenOutputs);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, InstanceVariant,
                         ::testing::Values(VariantCase{OrvanaOutputs::stereo, 2, kOrvanaStereoId},
                                           VariantCase{OrvanaOutputs::tenOutputs, 10, kOrvanaTenOutputsId}));

TEST_F(Instance, AHostThatReportsNoVersionGetsNoInstance)
{
    host.version = 0;
    EXPECT_EQ(create(), nullptr);
    EXPECT_EQ(Orvana::getInstanceCount(), 0);
    EXPECT_EQ(ScriptedPresetTree::created, 0);
}

TEST_F(Instance, TheFirstInstanceCreatesTheSharedObjectsAndTheLastFreesThem)
{
    Orvana* first = create();
    ASSERT_NE(first, nullptr);
    IPresetTree* tree = Orvana::ptree;
    PluginSpecific* record = Orvana::mPluginSpecific;
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->productFolder, "OrvanaV2");
    EXPECT_EQ(record->productCode, "ORVN");
    EXPECT_EQ(record->presetExtension, ".kvt2");
    EXPECT_TRUE(juceIsRunning());

    Orvana* second = create(OrvanaOutputs::tenOutputs);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Orvana::getInstanceCount(), 2);
    EXPECT_EQ(Orvana::ptree, tree);
    EXPECT_EQ(Orvana::mPluginSpecific, record);
    EXPECT_EQ(ScriptedPresetTree::created, 1);

    destroy(first);
    EXPECT_EQ(Orvana::getInstanceCount(), 1);
    EXPECT_EQ(Orvana::ptree, tree);
    EXPECT_EQ(ScriptedPresetTree::destroyed, 0);
    EXPECT_TRUE(juceIsRunning());

    destroy(second);
    EXPECT_EQ(Orvana::getInstanceCount(), 0);
    EXPECT_EQ(Orvana::ptree, nullptr);
    EXPECT_EQ(Orvana::mPluginSpecific, nullptr);
    EXPECT_EQ(ScriptedPresetTree::clearAllCalls, 1);
    EXPECT_EQ(ScriptedPresetTree::destroyed, 1);
    EXPECT_FALSE(juceIsRunning());

    // A later instance starts the cycle again.
    ASSERT_NE(create(), nullptr);
    EXPECT_EQ(ScriptedPresetTree::created, 2);
    EXPECT_TRUE(juceIsRunning());
}

TEST_F(Instance, EachInstanceListensToTheTreeWhileItLives)
{
    Orvana* a = create();
    Orvana* b = create();
    EXPECT_EQ(ScriptedPresetTree::listeners.size(), 2u);
    destroy(a);
    ASSERT_EQ(ScriptedPresetTree::listeners.size(), 1u);
    EXPECT_EQ(ScriptedPresetTree::listeners[0], static_cast<PresetTreeListener*>(b));
}

TEST_F(Instance, OnlyTheInstanceThatMakesTheRecordLoadsTheDefaultControlMap)
{
    const juce::File folder(home.dataFolder() + "/control");
    ASSERT_TRUE(folder.createDirectory());
    ControlMap live(3, "Live");
    live.save(folder.getChildFile("Live.xml"));
    folder.getChildFile("configurations.props")
        .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<PROPERTIES><VALUE name=\"default\" val=\"Live\"/></PROPERTIES>\n");

    Orvana* first = create();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getControlMapClient().getCurrentId(), 3);
    Orvana* second = create();
    EXPECT_EQ(second->getControlMapClient().getCurrentId(), -1);
}

TEST_F(Instance, TheFirstInstanceMakesTheControlFolderAndTheLastLeavesItWithoutConfigurations)
{
    const juce::File folder(home.dataFolder() + "/control");
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(folder.isDirectory());
    destroy(o);

    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*.xml"), 0);
    const auto properties = juce::parseXML(folder.getChildFile("configurations.props"));
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->getChildByAttribute("name", "default"), nullptr);
}

TEST_F(Instance, FoldersAreRepairedOnlyWhenThisIsTheOnlyRunningSession)
{
    for (long sessions : {0L, 1L, 2L}) {
        ScriptedPresetTree::reset();
        ScriptedPresetTree::script.sessions = sessions;
        Orvana* o = create();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(ScriptedPresetTree::checkRootDirCalls, sessions == 1 ? 1 : 0) << sessions << " sessions";
        destroy(o);
    }
}

TEST_F(Instance, StartsOnTheStartUpPresetOfTheAllBankAfterSavingTheFirstOne)
{
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    // First load and save at bank 0, sub-bank 0, preset 0; then the ninth
    // sub-bank's twentieth preset of the last bank, wrapped into the counts
    // (10 sub-banks, 4 presets).
    ASSERT_EQ(ScriptedPresetTree::reads.size(), 2u);
    EXPECT_EQ(ScriptedPresetTree::reads[0], (std::vector<long>{0, 0, 0}));
    EXPECT_EQ(ScriptedPresetTree::writes, (std::vector<std::vector<long>>{{0, 0, 0}}));
    EXPECT_EQ(ScriptedPresetTree::reads[1], (std::vector<long>{2, 8, 0}));
    EXPECT_STREQ(o->getCurrentProgramme()->programmeName, "2/8/0");
    EXPECT_EQ(o->getProgram(), 0);
    // The stored selection values are index / count.
    EXPECT_FLOAT_EQ(o->getParameter(kIdSelectBank), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(o->getParameter(kIdSelectSubBank), 0.8f);
}

TEST_F(Instance, AnEmptyLibraryStoresZeroSelectionValuesInsteadOfDividingByZero)
{
    ScriptedPresetTree::script.banks = 1;
    ScriptedPresetTree::script.subBanks = 0;
    ScriptedPresetTree::script.presets = 0;
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->getParameter(kIdSelectBank), 0.0f);
    EXPECT_EQ(o->getParameter(kIdSelectSubBank), 0.0f);
    EXPECT_EQ(o->getParameter(kIdSelectPreset), 0.0f);
}

TEST_F(Instance, AStartWhosePresetCannotBeReadFailsAndTheNextStartWorks)
{
    // The first load (bank 0) or the start-up load fails.
    for (int failing : {1, 2}) {
        ScriptedPresetTree::reset();
        ScriptedPresetTree::script.failingReads = {failing};
        EXPECT_EQ(create(), nullptr) << "failing load " << failing;
        // The half-built instance was deleted: count and shared objects are back.
        EXPECT_EQ(Orvana::getInstanceCount(), 0);
        EXPECT_EQ(Orvana::ptree, nullptr);
        EXPECT_EQ(ScriptedPresetTree::destroyed, 1);
        EXPECT_TRUE(ScriptedPresetTree::listeners.empty());

        ScriptedPresetTree::script.failingReads.clear();
        Orvana* o = create();
        ASSERT_NE(o, nullptr) << "start after failing load " << failing;
        destroy(o);
    }
}

TEST_F(Instance, AFailedStartLeavesOtherInstancesAndTheSharedObjectsAlone)
{
    Orvana* survivor = create();
    ASSERT_NE(survivor, nullptr);
    IPresetTree* tree = Orvana::ptree;
    ScriptedPresetTree::script.failingReads = {ScriptedPresetTree::readCalls + 1};
    EXPECT_EQ(create(), nullptr);
    EXPECT_EQ(Orvana::getInstanceCount(), 1);
    EXPECT_EQ(Orvana::ptree, tree);
    EXPECT_EQ(ScriptedPresetTree::listeners.size(), 1u);
}

// A tree whose next load first lets another thread run a whole start.
class InterleavingTree : public ScriptedPresetTree {
public:
    static inline std::function<void()> duringNextRead;
    bool ReadPreset(long bank, long subBank, long preset, ParamProgramme& programme) override
    {
        if (auto hook = std::exchange(duringNextRead, nullptr))
            hook();
        return ScriptedPresetTree::ReadPreset(bank, subBank, preset, programme);
    }
};

TEST_F(Instance, AStartFailingOnAnotherThreadDoesNotFailAStartInProgress)
{
    setPresetTreeFactory(+[](PluginSpecific*) -> std::unique_ptr<IPresetTree> {
        return std::make_unique<InterleavingTree>();
    });
    bool otherStartRan = false;
    AudioEffect* failed = nullptr;
    InterleavingTree::duringNextRead = [&] {
        std::thread other([&] {
            ScriptedPresetTree::script.failingReads = {ScriptedPresetTree::readCalls + 1};
            failed = createOrvanaInstance(&FakeHost::callback, OrvanaOutputs::stereo);
            ScriptedPresetTree::script.failingReads.clear();
            otherStartRan = true;
        });
        other.join();
    };
    Orvana* o = create();
    EXPECT_TRUE(otherStartRan);
    EXPECT_EQ(failed, nullptr);
    delete failed;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Orvana::getInstanceCount(), 1);
}

TEST_F(Instance, DestructionSavesTheTuningOnlyWhenTheInstanceChangedIt)
{
    PreferencesManagerImp::getInstance().setValue(OrvanaPrefs::kPrefMasterTune, 0.5);
    for (bool changed : {false, true}) {
        Orvana* o = create();
        ASSERT_NE(o, nullptr);
        o->getCurrentProgramme()->masterTune = changed ? 0.75f : 0.25f;
        OrvanaTestAccess::tuneChanged(*o) = changed ? 1 : 0;
        destroy(o);
        TunePreferences::attachStore();  // the last instance took the store with it: read the file
        EXPECT_DOUBLE_EQ(static_cast<double>(PreferencesManagerImp::getInstance().getDoubleValue(
                             OrvanaPrefs::kPrefMasterTune, 0.5)),
                         0.75 * changed + 0.5 * !changed)
            << "tune changed " << changed;
    }
}

TEST_F(Instance, TheEngineIsEndedWhenTheInstanceGoes)
{
    Orvana* o = create();
    const int before = RecordingEngine::finTotal;
    destroy(o);
    EXPECT_EQ(RecordingEngine::finTotal, before + 1);
}

}  // namespace
}  // namespace orvana::test
