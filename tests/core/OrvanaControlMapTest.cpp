// MIDI learn requests of the editor reach the control-map client, and a
// failing map never lets an exception out.

#include "OrvanaTestRig.h"

namespace orvana::test {
namespace {

using ControlMapForwarding = OrvanaFixture;

TEST_F(ControlMapForwarding, LearnRequestsReachTheClientWithTheirResults)
{
    Orvana* o = createRecorded();
    o->startMidiLearn(42);
    EXPECT_EQ(o->assignControl(Type::cc, 7, 42), 7);
    EXPECT_EQ(o->clearControl(42), 8);
    o->setControlMin(0.25f);
    o->setControlMax(0.75f);
    EXPECT_FLOAT_EQ(o->getControlMin(Type::cc, 7, 42), 0.125f);
    EXPECT_FLOAT_EQ(o->getControlMax(Type::cc, 7, 42), 0.875f);
    client->learning = true;
    EXPECT_TRUE(o->isLearningControl());
    o->stopMidiLearn();
    EXPECT_EQ(o->getMidiControl(42), -1);

    std::vector<std::string> what;
    for (const ControlCall& call : client->calls)
        what.push_back(call.what);
    EXPECT_EQ(what, (std::vector<std::string>{"learnt", "assign", "clear", "min", "max"}));
    EXPECT_EQ(client->calls[0].number, 42);
}

TEST_F(ControlMapForwarding, AFailingMapGivesZeroAndChangesNothing)
{
    Orvana* o = createRecorded();
    client->throwing = true;
    EXPECT_NO_THROW(o->startMidiLearn(1));
    EXPECT_EQ(o->assignControl(Type::cc, 7, 1), 0);
    EXPECT_EQ(o->clearControl(1), 0);
    EXPECT_NO_THROW(o->setControlMin(0.5f));
    EXPECT_NO_THROW(o->setControlMax(0.5f));
    EXPECT_EQ(o->getControlMin(Type::cc, 7, 1), 0.0f);
    EXPECT_EQ(o->getControlMax(Type::cc, 7, 1), 0.0f);
    EXPECT_TRUE(client->calls.empty());
}

TEST_F(ControlMapForwarding, WithoutAMapEveryQueryGivesZero)
{
    setControlManagerFactory(nullptr);
    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->assignControl(Type::cc, 7, 1), 0);
    EXPECT_EQ(o->clearControl(1), 0);
    EXPECT_EQ(o->getControlMax(Type::nrpn, 130, 1), 0.0f);
    EXPECT_FALSE(o->isLearningControl());
    // Controllers and the render pass run on, with nowhere to go.
    sendMidi(o, {{0xB0, 20, 100}, {0xB0, 99, 1}, {0xB0, 98, 2}, {0xB0, 6, 64}});
    renderBlock(o, 64);
}

}  // namespace
}  // namespace orvana::test
