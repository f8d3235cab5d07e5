// Creation, construction and destruction of instances and the process-wide
// objects they share.

#include "OrvanaTestRig.h"

#include "platform/JuceGlue.h"
#include "core/ParamIds.h"
#include "common/PluginSpecific.h"
#include "core/PreferencesManager.h"
#include "core/TunePreferences.h"
#include "presets/FileDialogService.h"
#include "presets/PresetTree.h"

#include <functional>
#include <thread>
#include <utility>

namespace orvana::test {
namespace {

using Instance = OrvanaFixture;

// One row pairs the output layout passed to create() with the channel count and identifier the
// host should then read.
struct VariantCase {
    OrvanaOutputs outputs;
    int numOutputs;
    VstInt32 uniqueId;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failing row, in place
// of a dump of the struct's bytes.
void PrintTo(const VariantCase& c, std::ostream* os)
{
    *os << c.numOutputs << " outputs";
}

// Joins the fixture's create() with GetParam(), so one test body can run for both output layouts.
class InstanceVariant : public OrvanaFixture, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(InstanceVariant, ReportsOneProgramTheHostParametersItsOutputsAndItsIdentity)
{
    Orvana* o = create(GetParam().outputs);
    // An ASSERT, not an EXPECT, because the lines below dereference the pointer and a null one
    // must end the test here.
    ASSERT_NE(o, nullptr);
    // The checks read the AEffect structure itself, since that is what a host sees of the plug-in.
    const AEffect* e = o->getAeffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 549);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, GetParam().numOutputs);
    EXPECT_EQ(e->uniqueID, GetParam().uniqueId);
    const VstInt32 wanted = effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth;
    // Masking first means that flags outside the wanted set can be on without failing the test.
    EXPECT_EQ(e->flags & wanted, wanted);
    EXPECT_EQ(e->flags & (effFlagsHasVu | effFlagsHasClip), 0);
    EXPECT_EQ(o->getProgram(), 0);
    // Both variants hand the engine the same two master channels.
    EXPECT_EQ(RecordingEngine::last->initCount, 2);
    // The right-hand side is a bool: false for the stereo row, true for the ten-output row.
    EXPECT_EQ(RecordingEngine::last->partOutputs, GetParam().outputs == OrvanaOutputs::tenOutputs);
}

// A TEST_P body runs only through an instantiation; each value here becomes a separate test.
INSTANTIATE_TEST_SUITE_P(BothDeliverables, InstanceVariant,
                         ::testing::Values(VariantCase{OrvanaOutputs::stereo, 2, kOrvanaStereoId},
                                           VariantCase{OrvanaOutputs::tenOutputs, 10, kOrvanaTenOutputsId}));

TEST_F(Instance, AHostThatReportsNoVersionGetsNoInstance)
{
    // Has to be set before create(), because the refusal happens during creation.
    host.version = 0;
    EXPECT_EQ(create(), nullptr);
    // A refused creation must leave nothing behind: it is not counted, and no preset tree stays
    // allocated.
    EXPECT_EQ(Orvana::getInstanceCount(), 0);
    EXPECT_EQ(Orvana::ptree, nullptr);
}

// The core makes no editor and no window of its own: the editor and the preset
// library's export and import windows are the ones the plug-in hands in.
TEST_F(Instance, TheEditorAndTheFileWindowsAreTheOnesThePluginHandsIn)
{
    Orvana* instance = create();
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(orvanaEditOf(instance), nullptr);
    EXPECT_EQ(&FileDialogService::current(), orvanaFrontEnd().fileDialogs);

    EXPECT_EQ(createOrvanaInstance(&FakeHost::callback, OrvanaOutputs::stereo, OrvanaFrontEnd{}), nullptr)
        << "an instance without an editor factory";
    // Still the first instance alone: the refused one did not raise the count.
    EXPECT_EQ(Orvana::getInstanceCount(), 1);
}

TEST_F(Instance, TheFirstInstanceCreatesTheSharedObjectsAndTheLastFreesThem)
{
    Orvana* first = create();
    ASSERT_NE(first, nullptr);
    // Both addresses are kept so that the later comparisons can tell the same shared objects from
    // freshly built ones.
    PresetTree* tree = Orvana::ptree;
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

    destroy(first);
    // One instance remains, so the shared objects have to survive the destruction of the one that
    // created them.
    EXPECT_EQ(Orvana::getInstanceCount(), 1);
    EXPECT_EQ(Orvana::ptree, tree);
    EXPECT_TRUE(juceIsRunning());

    destroy(second);
    EXPECT_EQ(Orvana::getInstanceCount(), 0);
    EXPECT_EQ(Orvana::ptree, nullptr);
    EXPECT_EQ(Orvana::mPluginSpecific, nullptr);
    EXPECT_FALSE(juceIsRunning());

    // A later instance starts the cycle again.
    ASSERT_NE(create(), nullptr);
    EXPECT_NE(Orvana::ptree, nullptr);
    EXPECT_TRUE(juceIsRunning());
}

TEST_F(Instance, EachInstanceListensToTheTreeWhileItLives)
{
    Orvana* a = create();
    // This instance keeps the tree alive: without it, destroying the first would free the tree and
    // leave a null pointer for the calls below.
    create();
    destroy(a);
    // A listener left behind would be called after its instance is gone.
    Orvana::ptree->NotifyBankList();
    Orvana::ptree->NotifySubBankList();
    Orvana::ptree->NotifyPresetList();
}

TEST_F(Instance, OnlyTheInstanceThatMakesTheRecordLoadsTheDefaultControlMap)
{
    // The map and the properties file are written before create(), because the default map is
    // looked up while the first instance starts.
    const juce::File folder(home.dataFolder() + "/control");
    ASSERT_TRUE(folder.createDirectory());
    // The id 3 is what getCurrentId() must return below, which shows that the map came from this
    // file.
    ControlMap live(3, "Live");
    live.save(folder.getChildFile("Live.xml"));
    folder.getChildFile("configurations.props")
        .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<PROPERTIES><VALUE name=\"default\" val=\"Live\"/></PROPERTIES>\n");

    Orvana* first = create();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getControlMapClient().getCurrentId(), 3);
    Orvana* second = create();
    // The shared record already exists by now, so this instance loads no map and its current id
    // stays -1.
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
    // parseXML returns null for a missing or malformed file, so this also shows that the
    // properties file exists, and it guards the dereference below.
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->getChildByAttribute("name", "default"), nullptr);
}

TEST_F(Instance, StartsOnTheStartUpPresetOfTheAllBankAfterSavingTheFirstOne)
{
    // Two banks of ten sub-banks of four presets: "All" lists twenty sub-banks.
    useLibrary({std::vector<int>(10, 4), std::vector<int>(10, 4)});
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    // The first preset was loaded and saved back with the start counter.
    const std::string saved = readTextFile(presetFolderPath(home.dataFolder(), 0, 0, 0) + "/Parametres");
    EXPECT_NE(saved.find("Nom de l'instrument : " + libraryPresetName(0, 0, 0) + "\n"), std::string::npos);
    EXPECT_NE(saved.find("\nPARAM_FREQ_ECOUT 1.000000e+00\n"), std::string::npos);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 149);
    // Then the ninth sub-bank's twentieth preset of "All", wrapped into the
    // counts, and the words that name it.
    EXPECT_STREQ(o->getCurrentProgramme()->pathName,
                 ("All/" + librarySubBankName(0, 8) + "/" + libraryPresetName(0, 8, 0)).c_str());
    // The level serves as a fingerprint of the loaded preset. The first ten sub-banks of "All" are
    // those of bank 0, so index 8 there is bank 0's own sub-bank 8.
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(0, 8, 0));
    EXPECT_EQ(o->getProgram(), 0);
    // The real banks have indexes 0 and 1, which puts "All" at 2.
    EXPECT_EQ(OrvanaTestAccess::selectedBank(*o), 2);
    EXPECT_EQ(OrvanaTestAccess::selectedSubBank(*o), 8);
    EXPECT_EQ(OrvanaTestAccess::selectedPreset(*o), 0);
    // A selection parameter holds index divided by count: bank 2 of 3, sub-bank 8 of the twenty in
    // "All", and preset 0, which gives zero.
    EXPECT_FLOAT_EQ(o->getParameter(kIdSelectBank), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(o->getParameter(kIdSelectSubBank), 8.0f / 20.0f);
    EXPECT_FLOAT_EQ(o->getParameter(kIdSelectPreset), 0.0f);

    // A second instance raises the counter the first one saved.
    ASSERT_NE(create(), nullptr);
    EXPECT_NE(readTextFile(presetFolderPath(home.dataFolder(), 0, 0, 0) + "/Parametres")
                  .find("\nPARAM_FREQ_ECOUT 2.000000e+00\n"),
              std::string::npos);
}

TEST_F(Instance, AFreshDataFolderStartsOnTheOnePresetTheFirstStartMakesAndSavesIt)
{
    libraryWritten = true;  // nothing: the first tree repairs the empty folder
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    const std::string written = readTextFile(presetFolderPath(home.dataFolder(), 0, 0, 0) + "/Parametres");
    EXPECT_NE(written.find("\nPARAM_FREQ_ECOUT 1.000000e+00\n"), std::string::npos);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 149);
    for (int slot = 1; slot <= 8; ++slot)
        EXPECT_TRUE(
            juce::File(presetFolderPath(home.dataFolder(), 0, 0, 0) + "/Patch" + std::to_string(slot)).existsAsFile())
            << slot;
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, "All/Default_SubBank/Default_Preset");
}

TEST_F(Instance, AStartPresetThatCannotBeReadStartsFromTheDefaultsAndIsWrittenBack)
{
    useLibrary({{1}});
    const std::string parameters = presetFolderPath(home.dataFolder(), 0, 0, 0) + "/Parametres";
    // Only the parameter file goes; the preset's folder stays, so the tree still lists the preset.
    ASSERT_TRUE(juce::File(parameters).deleteFile());
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    // The expected level comes from the defaults routine itself, so this test needs no number of
    // its own.
    ParamProgramme defaults{};
    defaults.setToDefaultV1();
    EXPECT_EQ(o->getParameter(kIdGeneralLevel), readParam(defaults, kIdGeneralLevel));
    const std::string written = readTextFile(parameters);
    // With no file to read, the start counter begins from zero and is saved as 1.
    EXPECT_NE(written.find("\nPARAM_FREQ_ECOUT 1.000000e+00\n"), std::string::npos);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 149);
}

// Every load restarts the engine first: there the test starts a second
// instance on another thread, which waits for the tree the first one holds.
TEST_F(Instance, TwoInstancesStartingOnTwoThreadsAtOnceBothStart)
{
    Orvana* first = nullptr;
    AudioEffect* second = nullptr;
    std::thread other;
    RecordingEngine::onPanicReStart = [&] {
        RecordingEngine::onPanicReStart = nullptr;
        // The hook must not join this thread: the second start waits for the tree that the current
        // thread still holds, and both would block for good.
        other = std::thread(
            [&] { second = createOrvanaInstance(&FakeHost::callback, OrvanaOutputs::stereo, orvanaFrontEnd()); });
    };
    first = create();
    // Joining before the checks makes the other thread's write to the pointer visible here. It
    // also fails loudly if the hook never ran, since a thread that was never started cannot be
    // joined.
    other.join();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Orvana::getInstanceCount(), 2);
    EXPECT_STREQ(static_cast<Orvana*>(second)->getCurrentProgramme()->pathName, first->getCurrentProgramme()->pathName);
    // This instance was made without the fixture's create(), so the test deletes it itself.
    delete second;
}

TEST_F(Instance, DestructionSavesTheTuningOnlyWhenTheInstanceChangedIt)
{
    // The stored 0.5 differs from both values set below, so the result tells whether the
    // destructor wrote.
    PreferencesManagerImp::getInstance().setValue(OrvanaPrefs::kPrefMasterTune, 0.5);
    // The unchanged case goes first, while the store still holds 0.5; the changed case would
    // replace it.
    for (bool changed : {false, true}) {
        Orvana* o = create();
        ASSERT_NE(o, nullptr);
        o->getCurrentProgramme()->masterTune = changed ? 0.75f : 0.25f;
        OrvanaTestAccess::tuneChanged(*o) = changed ? 1 : 0;
        destroy(o);
        TunePreferences::attachStore();  // the last instance took the store with it: read the file
        // Unchanged gives 0.75 * 0 + 0.5 * 1 = 0.5, so the 0.25 in the programme was not saved;
        // changed gives 0.75. These values are exact in binary, so passing through float loses
        // nothing.
        EXPECT_DOUBLE_EQ(
            static_cast<double>(PreferencesManagerImp::getInstance().getDoubleValue(OrvanaPrefs::kPrefMasterTune, 0.5)),
            0.75 * changed + 0.5 * !changed)
            << "tune changed " << changed;
    }
}

TEST_F(Instance, TheEngineIsEndedWhenTheInstanceGoes)
{
    Orvana* o = create();
    // The total is static and not tied to one engine, so the test compares the difference; reading
    // it after create() leaves out whatever the start did.
    const int before = RecordingEngine::finTotal;
    destroy(o);
    EXPECT_EQ(RecordingEngine::finTotal, before + 1);
}

}  // namespace
}  // namespace orvana::test
