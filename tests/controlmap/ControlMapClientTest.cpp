// The per-instance client: configurations, MIDI learn, ranges, the client
// lock, and several instances on one configuration.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "ControlMapTestTools.h"
#include "controlmap/ControlMapClient.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using namespace orvana::test;

// Tests that need further parameters take kP + 1 and kP + 2, so these must stay distinct from any
// other parameter a test maps.
constexpr int kP = 42;

// The repository is a singleton shared by the clients of a test, so configurations made through
// one client are visible to the others. SetUp points it at a folder of the test's own before any
// client is built.
class Client : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder);
        repository = ControlMapRepositorySingleton::getInstance();
        repository->init(juce::File(folder.string()));
    }

    // Drains the learn queue, then the parameter's controller.
    static ControlKey learnt(ControlMapClient& c, int parameter)
    {
        // A learnt controller takes effect in this call, not in learn(), so reading the mapping
        // without it would show the old controller. A parameter without a mapping comes back as
        // none and -1.
        c.handleAssignmentRequest();
        return {c.getControlType(parameter), c.getControlId(parameter)};
    }

    // Must stay declared before folder, whose initialiser reads home.path(); members are
    // initialised in order of declaration.
    TempHome home;
    fs::path folder = fs::path(home.path()) / "control";
    ControlMapRepositorySingleton::Ptr repository;
};

// The calls that write come between the reads, so the later reads show that none of them left a
// trace: no learnt parameter, no default range, no queued assignment.
TEST_F(Client, WithoutAConfigurationItAnswersNeutrallyAndChangesNothing)
{
    ControlMapClient c;
    EXPECT_EQ(c.getControlType(kP), Type::none);
    EXPECT_EQ(c.getControlId(kP), -1);
    EXPECT_EQ(c.getMin(Type::cc, 7, kP), 0.0f);
    EXPECT_EQ(c.getMax(Type::cc, 7, kP), 1.0f);
    EXPECT_EQ(c.getCurrentId(), -1);
    c.assign(Type::cc, 7, kP);
    c.setLearntParameter(kP);
    c.setMin(0.3f);
    c.setMax(0.6f);
    c.clear(kP);
    c.setLearning(true);
    c.learn(Type::cc, 7, 1.0f);
    c.processControl(Type::cc, 7, 1.0f);
    RecordingHandler handler;
    c.processMapping(&handler);
    c.handleAssignmentRequest();
    EXPECT_TRUE(handler.reports.empty());
    EXPECT_EQ(c.getLearntParameter(), -1);
    EXPECT_EQ(c.getMin(), 0.0f);
    EXPECT_EQ(c.getMax(), 1.0f);
    // The empty map is shared by clients without a configuration, so a mapping written into it by
    // one would appear in the others.
    EXPECT_EQ(ControlMapRepository::getEmptyMap()->getTable().getEntries().size(), 0u);
    EXPECT_NO_THROW(c.remove());
}

// Controllers moved while learning the parameter, and what it follows after
// the drain.
struct LearnCase {
    const char* name;
    // Assigned directly, without the learn queue. Empty means that the parameter starts without a
    // controller.
    std::vector<ControlKey> mappedBefore;  // the parameter's controller before learning
    // In order of movement, repeats included, since the order decides the winner and the repeats
    // test the queue's room.
    std::vector<ControlKey> moved;
    ControlKey follows;
};

// GoogleTest finds this function by argument type and prints the name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const LearnCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<ControlKey> repeated(ControlKey key, int times)
{
    return std::vector<ControlKey>(times, key);
}

std::vector<LearnCase> learnCases()
{
    // Fifteen moves of cc 7 after the first, then fifteen other controllers:
    // were cc 7 queued each time, the queue (16) would be full before them.
    std::vector<ControlKey> sameThenOthers = repeated({Type::cc, 7}, 16);
    // cc 20 to 34 with cc 7 make exactly 16 different controllers, so the queue is full but
    // nothing is lost and cc 34, the last, wins.
    for (int cc = 20; cc < 35; ++cc)
        sameThenOthers.push_back({Type::cc, cc});
    // Seventeen different controllers: the last does not fit and stays unlearnt.
    std::vector<ControlKey> overflow;
    // cc 20 to 36 are 17 controllers. The first 16 fill the queue, so the last one applied is cc
    // 35.
    for (int cc = 20; cc < 37; ++cc)
        overflow.push_back({Type::cc, cc});
    // The drain applies queued controllers in order, each replacing the one before, so the
    // expected controller is the last that got into the queue.
    return {
        {"OneControllerQueuesOnce", {}, {{Type::cc, 7}, {Type::cc, 7}}, {Type::cc, 7}},
        {"TheLastControllerMovedWins", {}, {{Type::cc, 7}, {Type::cc, 7}, {Type::cc, 10}}, {Type::cc, 10}},
        {"RepeatsOfOneControllerTakeNoRoom", {}, sameThenOthers, {Type::cc, 34}},
        {"TheControllerItFollowsQueuesNothing", {{Type::cc, 7}}, {{Type::cc, 7}}, {Type::cc, 7}},
        {"AnotherControllerReplacesIt", {{Type::cc, 7}}, {{Type::cc, 7}, {Type::cc, 8}}, {Type::cc, 8}},
        {"NrpnsAreLearntToo", {}, {{Type::nrpn, 258}}, {Type::nrpn, 258}},
        {"AFullQueueDropsTheLastController", {}, overflow, {Type::cc, 35}},
    };
}

// Adds the parameter to the fixture in a class of its own, so the plain Client tests need no rows.
class Learning : public Client, public ::testing::WithParamInterface<LearnCase> {};

TEST_P(Learning, QueuesOncePerControllerAndTheUserInterfaceAppliesIt)
{
    ControlMapClient c;
    c.create("Live");
    for (const ControlKey& key : GetParam().mappedBefore)
        c.assign(key.first, key.second, kP);
    c.setLearntParameter(kP);
    c.setLearning(true);
    // Each move goes to learn() and then to processControl(), so the rows also show that an
    // ordinary controller value does not disturb the queue.
    for (const ControlKey& key : GetParam().moved) {
        c.learn(key.first, key.second, 1.0f);
        c.processControl(key.first, key.second, 1.0f);
    }
    EXPECT_EQ(learnt(c, kP), GetParam().follows);
    // Whether freshly learnt or already assigned, the mapping must have the full range, since no
    // row sets one.
    EXPECT_EQ(c.getMin(GetParam().follows.first, GetParam().follows.second, kP), 0.0f);
    EXPECT_EQ(c.getMax(GetParam().follows.first, GetParam().follows.second, kP), 1.0f);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, Learning, ::testing::ValuesIn(learnCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The drain empties the queue and makes room. It also matters that the dropped cc 36 was not
// remembered as queued, for then the second move would be taken for a repeat and ignored.
TEST_F(Client, AControllerDroppedByAFullQueueIsLearntWhenMovedAgain)
{
    ControlMapClient c;
    c.create("Live");
    c.setLearntParameter(kP);
    c.setLearning(true);
    for (int cc = 20; cc < 37; ++cc)
        c.learn(Type::cc, cc, 1.0f);  // cc 36 does not fit
    c.handleAssignmentRequest();
    c.learn(Type::cc, 36, 1.0f);
    EXPECT_EQ(learnt(c, kP), ControlKey(Type::cc, 36));
}

// The value is kept with the queued controller. Draining sets it as the target, 0.5, with
// smoothing at 0, so the parameter moves without the controller being touched again.
TEST_F(Client, ADrainedAssignmentGlidesFromZeroToTheValueThatTaughtIt)
{
    ControlMapClient c;
    c.create("Live");
    c.setLearntParameter(kP);
    c.setLearning(true);
    c.learn(Type::cc, 10, 0.5f);
    c.processControl(Type::cc, 10, 0.5f);  // before the drain: nothing follows cc 10 yet
    c.handleAssignmentRequest();
    RecordingHandler handler;
    for (int pass = 0; pass < 2000; ++pass)
        c.processMapping(&handler);
    // The first report is one step of the way, 0.5 times the coefficient. The last is compared
    // exactly, so the glide must land on its target and not merely come near it.
    ASSERT_FALSE(handler.reports.empty());
    EXPECT_EQ(handler.reports.front(), std::make_pair(kP, 0.5f * ControlSmoothing::sSmoothingCoeffFast));
    EXPECT_EQ(handler.reports.back(), std::make_pair(kP, 0.5f));
}

// setMin and setMax name no controller: they act on the learnt parameter's mapping if it has one,
// and otherwise on the client's defaults. Reads reach the defaults through type none or id -1.
TEST_F(Client, RangesGoToTheLearntMappingOrElseToTheDefaults)
{
    ControlMapClient c;
    c.create("Live");
    c.setLearntParameter(kP);  // no controller yet
    c.setMin(0.2f);
    EXPECT_EQ(c.getMin(Type::none, 7, kP), 0.2f);
    EXPECT_EQ(c.getMin(Type::cc, -1, kP), 0.2f);
    EXPECT_EQ(c.getMin(), 0.2f);
    EXPECT_EQ(c.getMin(Type::cc, 7, kP), 0.0f) << "a valid controller without a mapping";
    c.assign(Type::cc, 7, kP);
    EXPECT_EQ(c.getMin(Type::cc, 7, kP), 0.0f) << "a new mapping starts at 0..1";
    c.setMax(0.9f);  // the learnt mapping now
    EXPECT_FLOAT_EQ(c.getMax(Type::cc, 7, kP), 0.9f);
    // The default maximum is still 1.0, so the 0.9 went to the mapping alone. The default minimum
    // of 0.2 was likewise not copied into the new mapping.
    EXPECT_EQ(c.getMax(Type::none, -1, kP), 1.0f);

    c.setLearntParameter(kP + 1);
    c.assign(Type::cc, 7, kP + 1);
    EXPECT_EQ(c.getMax(Type::cc, 7, kP), 0.9f) << "one controller, two parameters, two ranges";
    c.clear(kP + 1);
    EXPECT_EQ(c.getControlType(kP + 1), Type::none);
    c.setMin(0.4f);  // cleared: the default again
    EXPECT_EQ(c.getMin(Type::none, -1, kP + 1), 0.4f);
}

// Creating, duplicating and loading by name each change the current configuration, so the calls
// depend on the state left by the ones before. Ids count up from 0: Copy, Bis, Third.
TEST_F(Client, ConfigurationsAreCreatedCopiedLoadedAndRemoved)
{
    ControlMapClient c;
    c.duplicate("Copy");  // without a current one: an empty copy
    EXPECT_EQ(c.getConfigNames(), juce::StringArray({"Copy"}));
    EXPECT_EQ(c.getCurrent()->getName(), "Copy");
    c.assign(Type::cc, 7, kP);
    c.duplicate("Bis");
    EXPECT_EQ(c.getCurrentId(), 1);
    EXPECT_EQ(c.getControlId(kP), 7);
    EXPECT_TRUE(c.currentIsSaveable());

    try {
        c.create("Copy");
        FAIL() << "no exception";
    } catch (const ControlMapAlreadyExists& e) {
        EXPECT_STREQ(e.what(), "could not add configuration, already exists");
    }
    // The failed creation must leave the current configuration in place, neither switching to the
    // existing Copy nor falling back to none.
    EXPECT_EQ(c.getCurrent()->getName(), "Bis");
    c.create("Third");
    EXPECT_EQ(c.getCurrentId(), 2) << "the id reserved for the failed creation came back";

    // No configuration has id 77, so the client drops Third and stands on the empty map, where
    // there is nothing to save or remove.
    c.load(77);
    EXPECT_EQ(c.getCurrentId(), -1);
    EXPECT_TRUE(c.isCurrent(*ControlMapRepository::getEmptyMap()));
    EXPECT_FALSE(c.isCurrent(*c.getControlMap("Copy")));
    EXPECT_FALSE(c.currentIsSaveable());
    EXPECT_THROW(c.remove(), ControlMapNotFound);
    EXPECT_EQ(c.getCurrentId(), -1);

    // Removing the default makes the next in name order default and current.
    c.load(juce::String("Bis"));
    c.setDefault();
    EXPECT_TRUE(c.isDefault(*c.getControlMap("Bis")));
    c.remove();
    EXPECT_EQ(c.getCurrent()->getName(), "Copy");
    EXPECT_EQ(ControlMapClient::getDefault()->getName(), "Copy");
    // Three were created and Bis was removed. The failed creation and the failed removal above
    // left the count unchanged.
    EXPECT_EQ(c.getConfigCount(), 2);
}

// Runs passes until the smoothing stops; the last value each parameter got.
std::map<int, float> settle(ControlMapClient& c)
{
    // A full glide from 0 to 1 ends after 939 reports, as the test of shared configurations shows,
    // so 3000 passes leave ample room.
    RecordingHandler handler;
    for (int pass = 0; pass < 3000; ++pass)
        c.processMapping(&handler);
    // Later reports overwrite earlier ones. A parameter that never reported has no key, so at() in
    // the callers throws and fails the test.
    std::map<int, float> last;
    for (const auto& [parameter, value] : handler.reports)
        last[parameter] = value;
    return last;
}

// A value and a learn event must both get through while the two global locks are taken. The inner
// scope covers just the three calls of the control path; the drain comes after the locks are
// released.
TEST_F(Client, LocksHeldByAnotherInstancesWorkCostNoControllerValueNorLearnEvent)
{
    ControlMapClient c;
    c.create("Live");
    c.assign(Type::cc, 7, kP);
    c.setLearntParameter(kP + 1);
    c.setLearning(true);
    RecordingHandler handler;
    {
        const LockHeldElsewhere clients(gControlMapClientMutex);
        const LockHeldElsewhere maps(gControlMapMutex);
        c.processControl(Type::cc, 7, 1.0f);
        c.learn(Type::cc, 9, 1.0f);
        c.processMapping(&handler);
    }

    EXPECT_EQ(handler.reports, (std::vector<std::pair<int, float>>{{kP, ControlSmoothing::sSmoothingCoeffFast}}));
    EXPECT_EQ(learnt(c, kP + 1), ControlKey(Type::cc, 9));
}

// Calls back into the client from inside a mapping pass, while the pass holds
// the instance's own lock: what a user-interface change of this instance
// meets on the audio thread.
class ReentrantHandler : public ControlMapHandler {
public:
    explicit ReentrantHandler(std::function<void()> during) : mDuring(std::move(during)) {}
    void handleControl(int, float) override
    {
        if (mDuring) {
            // Moved to a local and cleared before the call, so it runs once even if it leads back
            // into handleControl. The explicit null is needed because a moved-from std::function
            // may still hold something.
            const auto during = std::move(mDuring);
            mDuring = nullptr;
            during();
        }
    }

private:
    std::function<void()> mDuring;
};

// Events that arrive during a pass cannot be applied at once, because the pass holds the
// instance's lock. They wait for the next pass, which settle() runs, and only then can the drain
// find the learnt controller.
TEST_F(Client, WhatArrivesWhileTheInstanceIsBusyIsKeptAndItsLatestValueAppliedByTheNextPass)
{
    constexpr int kQ = kP + 2;
    ControlMapClient c;
    c.create("Live");
    c.assign(Type::cc, 7, kP);
    c.assign(Type::nrpn, 258, kQ);
    c.setLearntParameter(kP + 1);
    c.setLearning(true);
    // Gives the pass something to report; without a report the handler is never called and the
    // nested calls never run.
    c.processControl(Type::cc, 7, 1.0f);
    ReentrantHandler busy([&c] {
        c.processControl(Type::cc, 7, 0.25f);
        c.processControl(Type::cc, 7, 0.5f);
        c.processControl(Type::nrpn, 258, 0.75f);
        c.learn(Type::cc, 9, 1.0f);
    });
    c.processMapping(&busy);
    EXPECT_EQ(learnt(c, kP + 1), ControlKey(Type::none, -1)) << "kept, not yet done";

    const std::map<int, float> last = settle(c);
    EXPECT_EQ(last.at(kP), 0.5f) << "the latest value wins";
    EXPECT_EQ(last.at(kQ), 0.75f);
    EXPECT_EQ(learnt(c, kP + 1), ControlKey(Type::cc, 9));
}

// The thread keeps the table changing but never touches what is measured: it adds and clears kP +
// 1, and sets kP's maximum to the 1.0 it already has. A lost last value would leave kP settled on
// an older one.
TEST_F(Client, TheLastValueArrivesWhileTheUserInterfaceKeepsChangingTheInstancesTable)
{
    ControlMapClient c;
    c.create("Live");
    c.assign(Type::cc, 7, kP);
    c.setLearntParameter(kP);
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        for (int n = 0; !stop.load(); ++n) {
            c.assign(Type::cc, 8, kP + 1);
            c.setMax(1.0f);
            c.clear(kP + 1);
        }
    });
    float value = 0.0f;
    RecordingHandler handler;
    // The last value is 61 / 127, since 20000 leaves 61 when divided by 127. It differs from its
    // predecessor, 60 / 127, so losing it would show.
    for (int n = 1; n <= 20000; ++n) {
        value = static_cast<float>(n % 127) / 127.0f;
        c.processControl(Type::cc, 7, value);
        c.processMapping(&handler);
    }
    // Must come before join(), as the thread loops until it sees the flag. After the join no other
    // thread disturbs the settling passes.
    stop = true;
    ui.join();
    EXPECT_EQ(settle(c).at(kP), value);
}

TEST_F(Client, InstancesOnOneConfigurationShareItsTableButSmoothOnTheirOwn)
{
    ControlMapClient a, b;
    a.create("Live");
    b.load(juce::String("Live"));
    a.assign(Type::cc, 7, kP);
    EXPECT_EQ(b.getControlId(kP), 7) << "B follows A's assignment";

    RecordingHandler handlerA, handlerB;
    a.processControl(Type::cc, 7, 1.0f);
    for (int pass = 0; pass < 1000; ++pass) {
        a.processMapping(&handlerA);
        b.processMapping(&handlerB);
    }
    // Of the 1000 passes 939 report; the other 61 are silent because the value has arrived at 1.0.
    EXPECT_EQ(handlerA.reports.size(), 939u);
    EXPECT_EQ(handlerA.reports.back(), std::make_pair(kP, 1.0f));
    EXPECT_TRUE(handlerB.reports.empty()) << "a controller given to A moves only A's parameters";

    b.processControl(Type::cc, 7, 0.0f);
    b.processMapping(&handlerB);
    // B starts its own smoothing with this value: one report of 0.0, untouched by A, which stands
    // at 1.0.
    EXPECT_EQ(handlerB.reports, (std::vector<std::pair<int, float>>{{kP, 0.0f}})) << "B's own snap";

    // A range set through B reaches A's next controller value.
    b.setLearntParameter(kP);
    // The table is shared, so the new maximum counts for A too. A's value 1.0 now means a target
    // of 0.5, approached in one step from the 1.0 it had reached.
    b.setMax(0.5f);
    handlerA.reports.clear();
    a.processControl(Type::cc, 7, 1.0f);
    a.processMapping(&handlerA);
    EXPECT_EQ(handlerA.reports, (std::vector<std::pair<int, float>>{{kP, ControlSmoothing::process(0.5f, 1.0f)}}));
}

// a has to load Aux to make it the default and then return to Live, because remove() acts on the
// current configuration.
TEST_F(Client, RemovingAConfigurationMovesEveryInstanceOnItToTheDefault)
{
    ControlMapClient a, b, c;
    a.create("Aux");
    a.create("Live");
    a.load(juce::String("Aux"));
    a.setDefault();
    a.load(juce::String("Live"));
    b.load(juce::String("Live"));
    c.load(juce::String("Live"));
    // This mapping exists in Live but not in Aux, so an answer of -1 later shows that a client
    // really changed tables.
    b.assign(Type::cc, 7, kP);
    a.remove();
    for (ControlMapClient* client : {&a, &b, &c}) {
        EXPECT_EQ(client->getCurrent()->getName(), "Aux");
        EXPECT_EQ(client->getControlId(kP), -1);
        // A client still holding Live's table or smoothing state would report kP here.
        client->processControl(Type::cc, 7, 1.0f);
        RecordingHandler handler;
        client->processMapping(&handler);
        EXPECT_TRUE(handler.reports.empty());
    }
    // Without a default left, the shared empty configuration.
    b.remove();
    // Aux was the last configuration, so b's removal leaves a and c with nothing to move to,
    // though neither made a call.
    EXPECT_EQ(a.getCurrentId(), -1);
    EXPECT_EQ(c.getCurrent(), ControlMapRepository::getEmptyMap());
}

}  // namespace
