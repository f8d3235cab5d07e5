// The on-screen keyboard's notes: played on the user-interface thread, they
// wait in the instance's keyboard queue and the next render plays them on the
// audio thread, editor notice included. A full queue refuses note ons, never
// the release of one it took.

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "core/NoteHandOff.h"
#include "core/OrvanaTestRig.h"

using namespace orvana::test;

namespace {

// Empties the queue into a vector, oldest note first. The limit of 1 << 20 is far more than these
// tests leave waiting, so one drain call is enough.
std::vector<NoteHandOff::Note> drainAll(NoteHandOff& queue)
{
    std::vector<NoteHandOff::Note> notes;
    queue.drain(1 << 20, [&notes](const NoteHandOff::Note& n) { notes.push_back(n); });
    return notes;
}

// Every note on is followed, at once, by the note off of the same key.
void expectPressReleasePairs(const std::vector<std::pair<int, int>>& notes)
{
    // An odd count has to stop here, because the loop reads entry i + 1. The ASSERT leaves only
    // this helper; the calling test carries on.
    ASSERT_EQ(notes.size() % 2, 0u);
    for (std::size_t i = 0; i < notes.size(); i += 2) {
        EXPECT_GT(notes[i].second, 0) << "entry " << i;
        EXPECT_EQ(notes[i + 1].first, notes[i].first) << "entry " << i;
        EXPECT_EQ(notes[i + 1].second, 0) << "entry " << i;
    }
}

}  // namespace

TEST(KeyboardNoteQueue, AFullQueueRefusesNoteOnsAndTheirReleasesButNeverTheReleaseOfANoteItTook)
{
    NoteHandOff queue;
    // Keys held down: every note on keeps a place for its release.
    int taken = 0;
    // Velocity 64 posts a note on, velocity 0 a release. Each key is struck once, so taken ends as
    // the number of keys accepted and those keys are 0 to taken - 1.
    for (int note = 0; note < NoteHandOff::kNotes; ++note)
        taken += queue.post(note, 64, 0) ? 1 : 0;
    // A note on uses up two places, its own and the one kept for its release, so only half the
    // capacity can be note ons.
    EXPECT_EQ(taken, static_cast<int>(NoteHandOff::kCapacity / 2));
    EXPECT_FALSE(queue.post(0, 64, 0)) << "no room left for a note on and its release";
    // The releases of the keys taken go into the places kept for them, although a new note on was
    // just refused. The keys from taken upwards have no note on in the queue, so their releases
    // are refused.
    for (int note = 0; note < NoteHandOff::kNotes; ++note)
        EXPECT_EQ(queue.post(note, 0, 0), note < taken) << "note " << note;

    const auto notes = drainAll(queue);
    ASSERT_EQ(notes.size(), static_cast<std::size_t>(2 * taken));
    // All note ons were posted before the first release, so the press of key i is at index i and
    // its release at taken + i.
    for (int i = 0; i < taken; ++i) {
        EXPECT_EQ(notes[i].note, i);
        EXPECT_EQ(notes[i].velocity, 64);
        EXPECT_EQ(notes[taken + i].note, i);
        EXPECT_EQ(notes[taken + i].velocity, 0);
    }
    EXPECT_FALSE(queue.pending());
    EXPECT_TRUE(queue.post(127, 64, 0)) << "drained, the room is back";
}

TEST(KeyboardNoteQueue, ReleasesOfNotesItNeverTookAndNotesOutsideTheMidiRangeAreRefused)
{
    NoteHandOff queue;
    EXPECT_FALSE(queue.post(60, 0, 0));
    EXPECT_FALSE(queue.post(-1, 64, 0));
    EXPECT_FALSE(queue.post(128, 64, 0));
    // The queue counts the open note ons of a key rather than marking it as up or down: two
    // strikes allow exactly two releases.
    EXPECT_TRUE(queue.post(60, 64, 0));
    EXPECT_TRUE(queue.post(60, 64, 0)) << "a key struck twice";
    EXPECT_TRUE(queue.post(60, 0, 0));
    EXPECT_TRUE(queue.post(60, 0, 0));
    EXPECT_FALSE(queue.post(60, 0, 0)) << "a third release has no note on";
    // Two note ons and two releases; the refused posts left nothing behind.
    EXPECT_EQ(drainAll(queue).size(), 4u);
}

TEST(KeyboardNoteQueue, ADrainTakesAtMostItsLimitAndLeavesTheRestInOrder)
{
    NoteHandOff queue;
    for (int note = 40; note < 45; ++note)
        queue.post(note, 64, 3);
    std::vector<int> seen;
    EXPECT_EQ(queue.drain(2, [&seen](const NoteHandOff::Note& n) { seen.push_back(n.note); }), 2);
    EXPECT_EQ(seen, (std::vector<int>{40, 41}));
    // A limit of zero takes nothing, so the rest below still begins at 42.
    EXPECT_EQ(queue.drain(0, [&seen](const NoteHandOff::Note& n) { seen.push_back(n.note); }), 0);
    const auto rest = drainAll(queue);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0].note, 42);
    EXPECT_EQ(rest[0].channel, 3);
}

// The channel carries the number of the press, from which the reader can work out the note and
// velocity it should find. Press 200 is note 36 + 17 = 53 with velocity 1 + 74 = 75; a note mixed
// from two posts would not match.
TEST(KeyboardNoteQueue, APosterAndADrainerOnTwoThreadsPassEveryNoteWholeAndInOrder)
{
    NoteHandOff queue;
    constexpr int kPresses = 20000;
    std::atomic<bool> done{false};
    std::vector<NoteHandOff::Note> seen;
    std::thread audio([&] {
        // done is read before pending(). Once done is true nothing more is posted, so an empty
        // queue then really is the end; asked the other way round, a last note could slip in
        // between the two checks.
        while (!done.load() || queue.pending())
            queue.drain(7, [&seen](const NoteHandOff::Note& n) { seen.push_back(n); });
    });
    int posted = 0;
    for (int i = 0; i < kPresses; ++i) {
        // The velocity runs from 1 to 126 and never reaches 0, which would turn the press into a
        // release.
        const int note = 36 + i % 61;
        // The poster may outrun the drainer and find the queue full. Such a press is skipped
        // together with its release, and only accepted notes are counted.
        if (queue.post(note, 1 + i % 126, i)) {
            EXPECT_TRUE(queue.post(note, 0, i)) << "the release of a note taken";
            posted += 2;
        }
    }
    done = true;
    // seen has no lock of its own, so it is read only after the thread that fills it has ended.
    audio.join();
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(posted));
    for (std::size_t i = 0; i < seen.size(); i += 2) {
        const int press = seen[i].channel;
        EXPECT_EQ(seen[i].note, 36 + press % 61);
        EXPECT_EQ(seen[i].velocity, 1 + press % 126) << "a note arrives whole";
        EXPECT_EQ(seen[i + 1].channel, press);
        EXPECT_EQ(seen[i + 1].velocity, 0);
        // Refused presses leave gaps, so the numbers must rise but need not be consecutive.
        if (i > 0) {
            EXPECT_GT(press, seen[i - 2].channel) << "in order";
        }
    }
}

namespace {

// The recording engine, noting the thread of every command.
class ThreadNotingEngine : public RecordingEngine {
public:
    using RecordingEngine::RecordingEngine;
    // Notes the calling thread first, then lets the recording engine handle the command as usual.
    // Pulls do not come through here.
    int Parametrage(ParamOrvan* param, OrvanCommand command) override
    {
        threads.push_back(std::this_thread::get_id());
        return RecordingEngine::Parametrage(param, command);
    }
    std::vector<std::thread::id> threads;  // one per entry of calls that is a command
};

std::unique_ptr<OrvanaEngine> makeThreadNotingEngine(bool partOutputs)
{
    return std::make_unique<ThreadNotingEngine>(partOutputs);
}

// The test thread is the editor's; renders run on a thread of their own.
class KeyboardNotes : public OrvanaFixture {
protected:
    // The factory must be set before the instance is created: the static_cast below is valid only
    // because that factory built the engine. Thread ids noted during creation are dropped, so that
    // threads matches the calls a test goes on to make.
    Orvana* createWithKeyboard()
    {
        setOrvanaEngineFactory(&makeThreadNotingEngine);
        Orvana* o = createRecorded();
        noting = static_cast<ThreadNotingEngine*>(engine);
        noting->threads.clear();
        engineThread.reset();
        return o;
    }

    // Renders one block on a new thread; the editor's notes heard meanwhile.
    std::vector<int> renderElsewhere(Orvana* o, int frames = 64)
    {
        // The editor's list keeps growing over a test, so its length beforehand marks where this
        // render's notices start. The join makes both that list and renderThread readable here
        // without a lock.
        const std::size_t before = editor->notes.size();
        std::thread audio([&] {
            renderThread = std::this_thread::get_id();
            renderBlock(o, frames);
        });
        audio.join();
        return std::vector<int>(editor->notes.begin() + static_cast<std::ptrdiff_t>(before), editor->notes.end());
    }

    // The note commands (note, velocity) the engine got, in order.
    std::vector<std::pair<int, int>> playedNotes() const
    {
        // Anything but a note on is given velocity 0, whatever velocity its record holds, so the
        // pairs compare directly with what was posted.
        std::vector<std::pair<int, int>> notes;
        for (const EngineCall& call : engine->commands(kCmdNote))
            notes.emplace_back(static_cast<int>(call.record.note),
                               call.record.code == kNoteOnCode ? static_cast<int>(call.record.velocity) : 0);
        return notes;
    }

    // With no factory set, the instance gets the real engine. noting stays null here, so tests
    // that start this way cannot use it.
    Orvana* createOnRealEngine()
    {
        setOrvanaEngineFactory(nullptr);
        Orvana* o = create();
        editor = new RecordingEditor(o);
        o->setEditor(editor);
        engineThread.reset();
        return o;
    }

    ThreadNotingEngine* noting = nullptr;
    std::thread::id renderThread;
};

TEST_F(KeyboardNotes, AKeyStruckOnTheEditorsThreadIsPlayedByTheNextRenderOnItsThreadBeforeTheBlock)
{
    Orvana* o = createWithKeyboard();
    o->TraitEvenement(60, 64, 0);
    o->TraitEvenement(60, 0, 0);
    EXPECT_TRUE(engine->calls.empty()) << "the engine is the audio thread's";
    EXPECT_TRUE(editor->notes.empty()) << "the key lights when the note plays";

    // The recording editor lists a press as the note and a release as -1000 minus the note, so 60
    // released reads -1060.
    const std::vector<int> heard = renderElsewhere(o);
    EXPECT_EQ(heard, (std::vector<int>{60, -1060})) << "the notices come with the render";
    ASSERT_GE(engine->calls.size(), 3u);
    EXPECT_EQ(engine->calls[0].command, kCmdNote);
    EXPECT_EQ(engine->calls[0].record.code, kNoteOnCode);
    EXPECT_EQ(engine->calls[0].record.velocity, 64);
    EXPECT_EQ(engine->calls[0].record.channel, 0);
    EXPECT_EQ(engine->calls[1].command, kCmdNote);
    EXPECT_EQ(engine->calls[1].record.code, kNoteOffCode);
    EXPECT_EQ(engine->calls[2].command, EngineCall::kPull) << "at the start of the block";
    // calls holds pulls as well as commands while threads holds commands only, hence the
    // subtraction.
    ASSERT_EQ(noting->threads.size(), engine->calls.size() - engine->pulls().size());
    for (const std::thread::id& thread : noting->threads)
        EXPECT_EQ(thread, renderThread);

    engine->clear();
    renderElsewhere(o);
    EXPECT_TRUE(engine->commands(kCmdNote).empty()) << "played once";
}

TEST_F(KeyboardNotes, ARenderSilencedByTheBusyCounterKeepsTheNotesForTheNextOne)
{
    Orvana* o = createWithKeyboard();
    o->TraitEvenement(48, 64, 0);
    o->TraitEvenement(48, 0, 0);
    // While the counter is raised the render must leave the queue alone, since notes drained into
    // a silenced block would be lost.
    OrvanaTestAccess::setBusy(*o, 1);
    EXPECT_TRUE(renderElsewhere(o).empty());
    EXPECT_TRUE(engine->calls.empty());
    OrvanaTestAccess::setBusy(*o, 0);
    EXPECT_EQ(renderElsewhere(o), (std::vector<int>{48, -1048}));
    EXPECT_EQ(playedNotes(), (std::vector<std::pair<int, int>>{{48, 64}, {48, 0}}));
}

TEST_F(KeyboardNotes, ThePlayedNotesStayWithinTheRoomOfTheEnginesNoteRing)
{
    Orvana* o = createWithKeyboard();
    for (int note = 40; note < 50; ++note)
        o->TraitEvenement(note, 64, 0);
    engine->ringCapacity = 4;
    engine->ringUsed = 0;
    // A block of zero frames still hands over waiting notes. Four of the ten fit the ring; the
    // other six must stay queued instead of being dropped.
    renderElsewhere(o, 0);
    EXPECT_EQ(engine->commands(kCmdNote).size(), 4u);
    engine->ringCapacity = 1 << 20;
    renderElsewhere(o, 0);
    // The count covers both renders: 4 + 6.
    EXPECT_EQ(engine->commands(kCmdNote).size(), 10u) << "the rest at the next render, in order";
    EXPECT_EQ(playedNotes().back().first, 49);
}

TEST_F(KeyboardNotes, AThousandClicksWithoutARenderFillTheQueueAndLeaveNoNoteHanging)
{
    Orvana* o = createWithKeyboard();
    // These 2000 posts are more than the queue holds, so the later clicks are refused as whole
    // pairs.
    for (int i = 0; i < 1000; ++i) {
        o->TraitEvenement(36 + i % 61, 64, 0);
        o->TraitEvenement(36 + i % 61, 0, 0);
    }
    for (int i = 0; i < 4; ++i)
        renderElsewhere(o);
    const auto notes = playedNotes();
    EXPECT_EQ(notes.size(), static_cast<std::size_t>(NoteHandOff::kCapacity)) << "the queue was full";
    expectPressReleasePairs(notes);
    EXPECT_EQ(engine->calls.size() - engine->pulls().size(), notes.size()) << "and nothing else";
}

// The same clicks, held and released, on the real engine: the parts fall
// silent again.
TEST_F(KeyboardNotes, OnTheRealEngineEveryPartIsSilentAgainAfterTheClicks)
{
    Orvana* o = createOnRealEngine();
    for (int note = 36; note < 97; ++note)
        o->TraitEvenement(note, 64, 0);
    renderElsewhere(o, 512);
    // Only the sum is checked, as the held keys may be spread over the eight parts in any way.
    long sounding = 0;
    for (int part = 0; part < 8; ++part)
        sounding += o->GetEtatNote(part);
    EXPECT_GT(sounding, 0) << "held keys sound";

    // Even steps release and odd steps press. As 61 is odd, each key alternates between the two:
    // key 36 is released at step 0, pressed at 61 and released at 122. The first releases belong
    // to notes a render has already drained, and must still be taken.
    for (int i = 0; i < 1000; ++i)
        o->TraitEvenement(36 + i % 61, i % 2 == 0 ? 0 : 64, 0);
    // Releases every key, whichever state the clicks left it in; a release without an open note on
    // is simply refused.
    for (int note = 36; note < 97; ++note)
        o->TraitEvenement(note, 0, 0);
    for (int i = 0; i < 8; ++i)
        renderElsewhere(o, 512);
    for (int part = 0; part < 8; ++part)
        EXPECT_EQ(o->GetEtatNote(part), 0) << "part " << part;
}

// A player on the editor's thread while the audio thread renders the real
// engine (run under ThreadSanitizer in CI).
TEST_F(KeyboardNotes, ClicksWhileTheAudioThreadRendersLeaveNoNoteSounding)
{
    Orvana* o = createOnRealEngine();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load()) {
            renderBlock(o, 128);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // The fixed seed repeats the same order of keys on each run, though how many are struck
    // depends on the time.
    std::mt19937 rng(5);
    // Tracks what was posted, so that each key strictly alternates between press and release.
    bool held[61] = {};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end) {
        const int key = static_cast<int>(rng() % 61);
        o->TraitEvenement(36 + key, held[key] ? 0 : 64, 0);
        held[key] = !held[key];
    }
    for (int key = 0; key < 61; ++key)
        if (held[key])
            o->TraitEvenement(36 + key, 0, 0);
    // The audio thread must have ended before this thread renders, or two threads would render the
    // instance at once. The blocks that follow play whatever the last posts left in the queue.
    stop = true;
    audio.join();
    for (int i = 0; i < 8; ++i)
        renderBlock(o, 512);
    for (int part = 0; part < 8; ++part)
        EXPECT_EQ(o->GetEtatNote(part), 0) << "part " << part;
}

}  // namespace
