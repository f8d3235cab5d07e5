// MIDI learn requests of the editor reach the instance's control-map client.

#include "OrvanaTestRig.h"

#include "core/ParamIds.h"

namespace orvana::test {
namespace {

using ControlMapForwarding = OrvanaFixture;

// The parameter the learn requests name: channel II amplifier release of the first slot.
constexpr int kLearnt = hostSlotId(0, kHostChannel2 + kHostVcaRelease);

// Each request goes in through the instance and is checked on its client, then the reverse is done
// for the learning state.
TEST_F(ControlMapForwarding, LearnRequestsChangeTheInstancesConfiguration)
{
    Orvana* o = createRecorded();
    // A configuration has to be active first; without one, assignments are dropped, as the next
    // test shows.
    client->create("Live");
    // The 0 does not prove that anything was assigned, since the call also returns 0 without a
    // configuration. The client queries below do.
    EXPECT_EQ(o->assignControl(Type::cc, 7, kLearnt), 0);
    EXPECT_EQ(client->getControlType(kLearnt), Type::cc);
    EXPECT_EQ(client->getControlId(kLearnt), 7);

    o->startMidiLearn(kLearnt);
    EXPECT_EQ(client->getLearntParameter(), kLearnt);
    // Neither setter names a parameter; both act on the one startMidiLearn selected, so that call
    // must come before them.
    o->setControlMin(0.25f);
    o->setControlMax(0.75f);
    EXPECT_FLOAT_EQ(o->getControlMin(Type::cc, 7, kLearnt), 0.25f);
    EXPECT_FLOAT_EQ(o->getControlMax(Type::cc, 7, kLearnt), 0.75f);

    EXPECT_EQ(o->clearControl(kLearnt), 0);
    EXPECT_EQ(client->getControlType(kLearnt), Type::none);
    EXPECT_EQ(client->getControlId(kLearnt), -1);

    EXPECT_FALSE(o->isLearningControl());
    // Set on the client directly, to show that the instance asks the client and keeps no state of
    // its own.
    client->setLearning(true);
    EXPECT_TRUE(o->isLearningControl());
    o->stopMidiLearn();
    EXPECT_EQ(o->getMidiControl(kLearnt), -1);
}

TEST_F(ControlMapForwarding, WithoutAConfigurationChangesDoNothingAndQueriesGiveTheDefaults)
{
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->assignControl(Type::cc, 7, 1), 0);
    EXPECT_EQ(o->getControlMapClient().getControlType(1), Type::none);
    EXPECT_EQ(o->clearControl(1), 0);
    // NRPN 130 is 1 * 128 + 2, the number that controllers 99 and 98 select further down.
    EXPECT_EQ(o->getControlMin(Type::nrpn, 130, 1), 0.0f);
    EXPECT_EQ(o->getControlMax(Type::nrpn, 130, 1), 1.0f);
    EXPECT_FALSE(o->isLearningControl());
    // Controllers and the render pass run on, with nowhere to go.
    sendMidi(o, {{0xB0, 20, 100}, {0xB0, 99, 1}, {0xB0, 98, 2}, {0xB0, 6, 64}});
    renderBlock(o, 64);
}

TEST_F(ControlMapForwarding, AnAssignmentMadeInOneInstanceIsOnDiskAfterTheLastInstanceGoes)
{
    const juce::File folder(home.dataFolder() + "/control");
    ASSERT_TRUE(folder.createDirectory());
    ControlMap(3, "Live").save(folder.getChildFile("Live.xml"));
    // Makes "Live" the default configuration, so both instances start with it active and the
    // assignment has somewhere to go.
    folder.getChildFile("configurations.props")
        .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<PROPERTIES><VALUE name=\"default\" val=\"Live\"/></PROPERTIES>\n");
    Orvana* first = create();
    Orvana* second = create();
    ASSERT_NE(second, nullptr);
    // Made in the first instance, which goes first; the assignment must outlive it until the
    // second one is destroyed.
    first->assignControl(Type::cc, 10, kIdGeneralLevel);
    destroy(first);
    destroy(second);  // the last one: after JUCE has shut down

    // Built with id -1 and no name, so the id 3 checked below can only come from the file.
    ControlMap saved(-1, "");
    saved.load(folder.getChildFile("Live.xml"));
    EXPECT_EQ(saved.getId(), 3);
    EXPECT_EQ(saved.getControlType(kIdGeneralLevel), Type::cc);
    EXPECT_EQ(saved.getControlId(kIdGeneralLevel), 10);
}

}  // namespace
}  // namespace orvana::test
