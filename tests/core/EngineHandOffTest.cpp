// The hand-off to the audio thread: what another thread changes is stored at
// once and reaches the engine at the start of the next render, in order,
// before the notes of that block (the on-screen keyboard's first).

#include <algorithm>
#include <thread>

#include "core/EngineHandOff.h"
#include "core/OrvanaTestRig.h"
#include "core/ParamCurves.h"
#include "core/ParamIds.h"

using namespace orvana::test;

namespace {

// Posts work on one side and drains it on the other, first on a bare EngineHandOff and then
// through a whole instance whose engine records its calls. A value leaves a mark on its id and
// shares one applyMarked task with the other marked values; other work takes a place of its own in
// the queue. The drain calls back per task, and on applyMarked the callback collects the ids
// itself through forEachMarked. In the instance tests sendMidi or renderBlock sets the drain off,
// so the checks before it look for stored values and an untouched engine.
constexpr int kNoteOn = 0x90;

// Everything the engine was told, as command numbers (-1 = a pull).
std::vector<int> commandNumbers(const RecordingEngine& engine)
{
    std::vector<int> numbers;
    for (const EngineCall& call : engine.calls)
        numbers.push_back(call.command);
    return numbers;
}

EngineTask taskOf(EngineTask::Kind kind, int id = 0, bool panicFirst = false, bool restore = false)
{
    EngineTask task;
    task.kind = kind;
    task.id = id;
    task.panicFirst = panicFirst;
    task.restore = restore;
    return task;
}

// Ids in the order forEachMarked hands them out.
std::vector<int> markedIds(EngineHandOff& handOff)
{
    std::vector<int> ids;
    // Handing out an id also takes its mark, so a second call gives just the ids marked since.
    handOff.forEachMarked([&](int id) { ids.push_back(id); });
    return ids;
}

// The queue filled with other work, then one more task: what the drain's
// stand-in does for it.
struct DroppedCase {
    const char* name;
    EngineTask dropped;
    EngineTask::Kind standIn;
    bool panics;
    bool restores;
};

}  // namespace

TEST(EngineHandOffQueue, TasksFromSeveralThreadsArriveWholeAndInEachThreadsOrder)
{
    EngineHandOff handOff;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;  // all of them fit: nothing may be dropped
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&handOff, t] {
            for (int i = 0; i < kPerThread; ++i) {
                EngineTask task;
                task.kind = EngineTask::Kind::reapplySinglePatch;
                // The id holds both producer and position: 450 is thread 2, index 50. The consumer
                // splits it again by division and remainder.
                task.id = t * kPerThread + i;
                // Tied to the index so that two fields of one task can be checked against each
                // other: a task mixed from two posts could pair an odd index with false.
                task.restore = i % 2 == 1;
                handOff.post(task);
            }
        });

    int next[kThreads] = {};
    int taken = 0;
    bool reapplied = false;
    // Drains while the producers are still posting, so one drain may find nothing or just a part;
    // the loop goes on until the count is full.
    while (taken < kThreads * kPerThread && !reapplied) {
        handOff.drain([&](const EngineTask& task) {
            if (task.kind != EngineTask::Kind::reapplySinglePatch) {
                reapplied = true;
                return;
            }
            const int thread = task.id / kPerThread;
            const int index = task.id % kPerThread;
            // Guards the index into next. A failed assertion leaves the lambda, not the test.
            ASSERT_GE(thread, 0);
            ASSERT_LT(thread, kThreads);
            EXPECT_EQ(index, next[thread]);
            EXPECT_EQ(task.restore, index % 2 == 1) << "a task arrives whole";
            next[thread] = index + 1;
            ++taken;
        });
    }
    for (auto& producer : producers)
        producer.join();
    EXPECT_FALSE(reapplied);
    EXPECT_EQ(taken, kThreads * kPerThread);
}

TEST(EngineHandOffQueue, ValuesSetFromSeveralThreadsAreOneTaskThatSendsEachIdOnce)
{
    EngineHandOff handOff;
    constexpr int kThreads = 4;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&handOff] {
            for (int round = 0; round < 100; ++round)  // a hundred morph steps over 549 ids
                for (int id = 548; id >= 0; --id)
                    handOff.post(taskOf(EngineTask::Kind::apply, id));
        });
    for (auto& producer : producers)
        producer.join();
    handOff.post(taskOf(EngineTask::Kind::apply, EngineHandOff::kMarkableIds + 7));  // beyond the marks: a task

    std::vector<EngineTask> seen;
    std::vector<int> ids;
    handOff.drain([&](const EngineTask& task) {
        seen.push_back(task);
        if (task.kind == EngineTask::Kind::applyMarked)
            ids = markedIds(handOff);
    });
    // One task for the marked values and one for the id beyond the marks, in the order they were
    // first posted.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, EngineTask::Kind::applyMarked);
    EXPECT_EQ(seen[1].kind, EngineTask::Kind::apply);
    EXPECT_EQ(seen[1].id, EngineHandOff::kMarkableIds + 7);
    ASSERT_EQ(ids.size(), 549u);
    for (int id = 0; id <= 548; ++id)
        EXPECT_EQ(ids[id], id);

    // A value set after the take comes with a task of its own.
    handOff.post(taskOf(EngineTask::Kind::apply, 9));
    seen.clear();
    handOff.drain([&](const EngineTask& task) {
        seen.push_back(task);
        EXPECT_EQ(markedIds(handOff), std::vector<int>{9});
    });
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_FALSE(handOff.pending());
}

TEST(EngineHandOffQueue, AFullQueueStandsInForTheDroppedTaskAndSilencesOnlyForADroppedPanic)
{
    using Kind = EngineTask::Kind;
    // A dropped value within the marks keeps its mark, so applyMarked is enough to send it. An id
    // too high to be marked leaves no trace of which value it was, and like other dropped work it
    // needs the whole programme sent again.
    const DroppedCase cases[] = {
        {"a value", taskOf(Kind::apply, 12), Kind::applyMarked, false, false},
        {"a value beyond the marks", taskOf(Kind::apply, 100000), Kind::reapplyAll, false, false},
        {"the voice slots", taskOf(Kind::reapplySinglePatch), Kind::reapplyAll, false, false},
        {"the programme", taskOf(Kind::reapplyAll), Kind::reapplyAll, false, false},
        {"a browser's blend", taskOf(Kind::reapplyAll, 0, false, true), Kind::reapplyAll, false, true},
        {"a host's restore", taskOf(Kind::reapplyAll, 0, true, true), Kind::reapplyAll, true, true},
        {"a panic", taskOf(Kind::panic), Kind::reapplyAll, true, false},
    };
    for (const DroppedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHandOff handOff;
        // Filled with tasks that are not merged, numbered by position, so the checks below can
        // tell that a drop neither removes nor reorders what was queued before it.
        for (std::uint32_t i = 0; i < EngineHandOff::kCapacity; ++i)
            handOff.post(taskOf(EngineTask::Kind::reapplySinglePatch, static_cast<int>(i)));
        handOff.post(c.dropped);

        std::vector<EngineTask> seen;
        std::vector<int> ids;
        handOff.drain([&](const EngineTask& task) {
            seen.push_back(task);
            if (task.kind == Kind::applyMarked)
                ids = markedIds(handOff);
        });
        ASSERT_EQ(seen.size(), EngineHandOff::kCapacity + 1);
        for (std::uint32_t i = 0; i < EngineHandOff::kCapacity; ++i)
            EXPECT_EQ(seen[i].id, static_cast<int>(i));
        EXPECT_EQ(seen.back().kind, c.standIn);
        if (c.standIn == Kind::applyMarked) {
            EXPECT_EQ(ids, std::vector<int>{12}) << "the value itself, not the whole programme";
        }
        EXPECT_EQ(seen.back().panicFirst, c.panics);
        EXPECT_EQ(seen.back().restore, c.restores);
        EXPECT_FALSE(handOff.pending());

        seen.clear();
        handOff.drain([&](const EngineTask& task) { seen.push_back(task); });
        EXPECT_TRUE(seen.empty()) << "nothing is performed twice";

        // A value set once there is room again is not lost behind a dropped marker.
        handOff.post(taskOf(EngineTask::Kind::apply, 30));
        ids.clear();
        handOff.drain([&](const EngineTask& task) {
            if (task.kind == EngineTask::Kind::applyMarked)
                for (int id : markedIds(handOff))
                    ids.push_back(id);
        });
        EXPECT_NE(std::find(ids.begin(), ids.end(), 30), ids.end());
    }
}

// An instance driven from "another thread": the fixture's engine-thread role
// is dropped, so the test thread is the host's user-interface thread until it
// renders.
class HandOff : public OrvanaFixture {
protected:
    Orvana* createOffThread()
    {
        Orvana* o = createRecorded();
        engineThread.reset();
        return o;
    }
};

TEST_F(HandOff, AValueIsStoredAtOnceAndReachesTheEngineAtTheNextRenderBeforeItsNotes)
{
    Orvana* o = createOffThread();
    o->setParameter(kIdGeneralLevel, 0.25f);
    o->setParameter(kIdPolyphony, 2.0f);
    EXPECT_EQ(o->getParameter(kIdGeneralLevel), 0.25f) << "hosts read back what they set";
    EXPECT_TRUE(editor->noticed(kIdGeneralLevel)) << "the editor hears at once";
    EXPECT_TRUE(engine->calls.empty()) << "the engine is the audio thread's";

    sendMidi(o, {{kNoteOn, 60, 100, 0}});
    // 70 is the master volume, and 104 comes from the polyphony. Handing in the events already
    // performs the waiting work, while the note, command 1, follows with the render.
    EXPECT_EQ(commandNumbers(*engine), (std::vector<int>{70, 104})) << "performed before the events";
    renderBlock(o, 64);
    const std::vector<int> numbers = commandNumbers(*engine);
    ASSERT_GE(numbers.size(), 3u);
    EXPECT_EQ(numbers[2], 1) << "then the block's note";
    EXPECT_EQ(engine->commands(kCmdMasterVolume)[0].record.level, ParamToVolGen(0.25f));

    engine->clear();
    renderBlock(o, 64);
    EXPECT_TRUE(engine->commands(kCmdMasterVolume).empty()) << "nothing is applied twice";
}

TEST_F(HandOff, ARestoreIsOneTaskThatSilencesTheOldSoundFirst)
{
    Orvana* o = createOffThread();
    void* data = nullptr;
    o->setParameter(kIdGeneralLevel, 0.75f);
    const VstInt32 size = o->getChunk(&data);
    std::vector<unsigned char> chunk(static_cast<const unsigned char*>(data),
                                     static_cast<const unsigned char*>(data) + size);
    // Differs from the chunk's 0.75 and is rendered through to the engine, so nothing is left
    // waiting and the 0.75 seen later can come from the restore alone.
    o->setParameter(kIdGeneralLevel, 0.1f);
    renderBlock(o, 64);
    engine->clear();
    host.automated.clear();
    // Taken as a starting count, since the checks are about the panics this restore adds.
    const int panics = engine->panicCalls;

    o->setChunk(chunk.data(), size);
    EXPECT_EQ(o->getParameter(kIdGeneralLevel), 0.75f) << "read back at once";
    EXPECT_EQ(host.automated.size(), static_cast<std::size_t>(kNumHostParams)) << "the host hears at once";
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_EQ(engine->panicCalls, panics);

    // While the host does not render, the work waits.
    renderBlock(o, 0);
    EXPECT_EQ(engine->panicCalls, panics + 1) << "a block of no samples is still a render";
    ASSERT_FALSE(engine->commands(kCmdMasterVolume).empty());
    EXPECT_EQ(engine->commands(kCmdMasterVolume).back().record.level, ParamToVolGen(0.75f));
    EXPECT_EQ(host.automated.size(), static_cast<std::size_t>(kNumHostParams)) << "not told twice";
}

TEST_F(HandOff, WhatWasPostedWhileSilentIsPerformedByTheFirstBlockThatRenders)
{
    Orvana* o = createOffThread();
    // With the counter raised the block renders silence and leaves the waiting work alone. It must
    // stay queued: the value is expected exactly once after the counter is back at 0.
    OrvanaTestAccess::setBusy(*o, 1);
    o->setParameter(kIdGeneralLevel, 0.5f);
    renderBlock(o, 64);
    EXPECT_TRUE(engine->commands(kCmdMasterVolume).empty());
    OrvanaTestAccess::setBusy(*o, 0);
    renderBlock(o, 64);
    EXPECT_EQ(engine->commands(kCmdMasterVolume).size(), 1u);
}

TEST_F(HandOff, RateNotesAndPanicsFromOtherThreadsWaitForTheNextBlock)
{
    Orvana* o = createOffThread();
    o->setSampleRate(48000.0f);
    o->TraitEvenement(64, 90, -1);
    // Posted after the note, which is still expected to play: keyboard notes follow the drained
    // tasks, so a panic waiting for the same block does not cut them off.
    o->Panic();
    EXPECT_EQ(o->getSampleRate(), 48000.0f);
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_TRUE(editor->notes.empty()) << "the key lights when the note is played";
    // Counted after the call to Panic(), so the one more seen after the render shows that the call
    // itself left the engine alone.
    const int panics = engine->panicCalls;

    renderBlock(o, 64);
    EXPECT_EQ(editor->notes, std::vector<int>{64});
    const auto rates = engine->commands(kCmdSampleRate);
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_EQ(rates[0].record.sampleRate, 48000.0f);
    const auto notes = engine->commands(kCmdNote);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].record.note, 64);
    EXPECT_EQ(notes[0].record.channel, -1);
    EXPECT_EQ(engine->panicCalls, panics + 1);
}

TEST_F(HandOff, ManyChangesBetweenTwoBlocksAreSentOnceEachWithTheLastValue)
{
    Orvana* o = createOffThread();
    // Sets far more values than the queue has places. Were each a task, the queue would overflow;
    // as marks they share one, and the unchanged panic count and the two commands below show it.
    for (std::uint32_t i = 0; i < 3 * EngineHandOff::kCapacity; ++i) {
        o->setParameter(kIdGeneralLevel, static_cast<float>(i % 100) / 100.0f);
        o->setParameter(kIdPolyphony, static_cast<float>(i % 4));
    }
    const int panics = engine->panicCalls;
    renderBlock(o, 0);
    EXPECT_EQ(engine->panicCalls, panics);
    EXPECT_EQ(commandNumbers(*engine), (std::vector<int>{70, 104})) << "each id once, nothing else";
    // The last i decides the value. With a capacity of 1024 it is 3071, and 3071 % 100 = 71 gives
    // 0.71, so this number depends on kCapacity.
    EXPECT_EQ(engine->commands(kCmdMasterVolume).back().record.level, ParamToVolGen(0.71f));
}

TEST_F(HandOff, AFullQueueSendsTheValuesSetMeanwhileAndSilencesOnlyForADroppedPanic)
{
    for (bool droppedPanic : {false, true}) {
        SCOPED_TRACE(droppedPanic ? "a panic dropped" : "values dropped");
        // createOffThread drops the engine-thread role, so the second pass has to take it again
        // before it creates its instance.
        engineThread.emplace();
        Orvana* o = createOffThread();
        // The editor's highlight requests are not values: each is a task.
        for (std::uint32_t i = 0; i < EngineHandOff::kCapacity; ++i)
            o->setParameter(100000, 1.0f);
        // The queue is full by now, so the task for this value finds no place and the mark alone
        // keeps it.
        o->setParameter(kIdGeneralLevel, 0.6f);
        if (droppedPanic)
            o->Panic();
        const int panics = engine->panicCalls;
        renderBlock(o, 0);
        EXPECT_EQ(engine->panicCalls, panics + (droppedPanic ? 1 : 0));
        const auto levels = engine->commands(kCmdMasterVolume);
        // One level in both passes: sent through its mark when just the value was dropped, or
        // within the whole re-send when the panic was. The mark must not send it a second time
        // after that re-send.
        ASSERT_EQ(levels.size(), 1u);
        EXPECT_EQ(levels.back().record.level, ParamToVolGen(0.6f));
        destroy(o);
    }
}

TEST_F(HandOff, RestoresBetweenTwoBlocksCostOneReapplyAndKeepTheNotesAndLaterChanges)
{
    Orvana* o = createOffThread();
    void* data = nullptr;
    const VstInt32 size = o->getChunk(&data);
    const std::vector<unsigned char> chunk(static_cast<const unsigned char*>(data),
                                           static_cast<const unsigned char*>(data) + size);
    for (int i = 0; i < 5; ++i)
        o->setChunk(const_cast<unsigned char*>(chunk.data()), size);
    // Posted between the restores and the later changes, yet expected last in the order below,
    // after the restores' panic, which would otherwise silence it.
    o->TraitEvenement(70, 100, -1);
    o->setProgram(0);
    o->setParameter(kIdGeneralLevel, 0.3f);
    const int panics = engine->panicCalls;
    renderBlock(o, 0);

    EXPECT_EQ(engine->panicCalls, panics + 1) << "the restores' panic, once";
    // A re-send covers the whole programme, so just the two commands whose order matters are kept.
    // Five separate re-sends would show as five 70s before the later change.
    std::vector<int> order;
    for (const EngineCall& call : engine->calls)
        if (call.command == kCmdNote || call.command == kCmdMasterVolume)
            order.push_back(call.command);
    EXPECT_EQ(order, (std::vector<int>{70, 70, 1})) << "the one re-send, the later change, then the keyboard's note";
    EXPECT_EQ(engine->commands(kCmdMasterVolume).back().record.level, ParamToVolGen(0.3f));
}
