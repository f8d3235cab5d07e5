// The hand-off to the audio thread: what another thread changes is stored at
// once and reaches the engine at the start of the next render, in order,
// before the notes of that block (the on-screen keyboard's first).

#include <thread>

#include "core/EngineHandOff.h"
#include "core/OrvanaTestRig.h"
#include "core/ParamCurves.h"
#include "core/ParamIds.h"

using namespace orvana::test;

namespace {

constexpr int kNoteOn = 0x90;

// Everything the engine was told, as command numbers (-1 = a pull).
std::vector<int> commandNumbers(const RecordingEngine& engine)
{
    std::vector<int> numbers;
    for (const EngineCall& call : engine.calls)
        numbers.push_back(call.command);
    return numbers;
}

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
                task.id = t * kPerThread + i;
                task.restore = i % 2 == 1;
                handOff.post(task);
            }
        });

    int next[kThreads] = {};
    int taken = 0;
    bool reapplied = false;
    while (taken < kThreads * kPerThread && !reapplied) {
        handOff.drain([&](const EngineTask& task) {
            if (task.kind != EngineTask::Kind::apply) {
                reapplied = true;
                return;
            }
            const int thread = task.id / kPerThread;
            const int index = task.id % kPerThread;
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

TEST(EngineHandOffQueue, AFullQueueDropsTheNewTaskAndTheDrainReappliesEverythingAfterTheQueuedOnes)
{
    EngineHandOff handOff;
    for (std::uint32_t i = 0; i < EngineHandOff::kCapacity + 5; ++i) {
        EngineTask task;
        task.id = static_cast<int>(i);
        handOff.post(task);
    }
    std::vector<EngineTask> seen;
    handOff.drain([&](const EngineTask& task) { seen.push_back(task); });
    ASSERT_EQ(seen.size(), EngineHandOff::kCapacity + 1);
    for (std::uint32_t i = 0; i < EngineHandOff::kCapacity; ++i)
        EXPECT_EQ(seen[i].id, static_cast<int>(i));
    EXPECT_EQ(seen.back().kind, EngineTask::Kind::reapplyAll);
    EXPECT_TRUE(seen.back().panicFirst) << "a dropped panic must still silence";
    EXPECT_FALSE(handOff.pending());

    seen.clear();
    handOff.drain([&](const EngineTask& task) { seen.push_back(task); });
    EXPECT_TRUE(seen.empty()) << "nothing is performed twice";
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
    o->setParameter(kIdGeneralLevel, 0.1f);
    renderBlock(o, 64);
    engine->clear();
    host.automated.clear();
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
    o->Panic();
    EXPECT_EQ(o->getSampleRate(), 48000.0f);
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_TRUE(editor->notes.empty()) << "the key lights when the note is played";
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

TEST_F(HandOff, MoreChangesThanTheQueueHoldsEndInOneFullReapply)
{
    Orvana* o = createOffThread();
    for (std::uint32_t i = 0; i < EngineHandOff::kCapacity + 10; ++i)
        o->setParameter(kIdGeneralLevel, static_cast<float>(i % 100) / 100.0f);
    const int panics = engine->panicCalls;
    renderBlock(o, 0);
    EXPECT_EQ(engine->panicCalls, panics + 1);
    const auto levels = engine->commands(kCmdMasterVolume);
    ASSERT_EQ(levels.size(), 1u) << "the whole programme once, which carries every queued value";
    EXPECT_EQ(levels.back().record.level, ParamToVolGen(o->getParameter(kIdGeneralLevel)));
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
    o->TraitEvenement(70, 100, -1);
    o->setProgram(0);
    o->setParameter(kIdGeneralLevel, 0.3f);
    const int panics = engine->panicCalls;
    renderBlock(o, 0);

    EXPECT_EQ(engine->panicCalls, panics + 1) << "the restores' panic, once";
    std::vector<int> order;
    for (const EngineCall& call : engine->calls)
        if (call.command == kCmdNote || call.command == kCmdMasterVolume)
            order.push_back(call.command);
    EXPECT_EQ(order, (std::vector<int>{70, 70, 1})) << "the one re-send, the later change, then the keyboard's note";
    EXPECT_EQ(engine->commands(kCmdMasterVolume).back().record.level, ParamToVolGen(0.3f));
}
