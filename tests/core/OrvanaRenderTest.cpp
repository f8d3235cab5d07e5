// The render callbacks: slicing, event dispatch at offsets, busy silence,
// re-entrancy, tempo follow-up and the render set-up calls.

#include "OrvanaTestRig.h"

#include "core/ParamIds.h"

#include <limits>

namespace orvana::test {
namespace {

using Render = OrvanaFixture;

// Note-on status byte, where the low four bits of 0 select the first MIDI channel.
constexpr int kNoteOn = 0x90;

// Position of the first engine command `command` in the call log, and the
// offset of the pull that follows it (-1 when none follows).
struct Dispatch {
    bool found = false;
    int nextPullOffset = -1;
    // Frame at which the last pull before the command ended, or 0 when the command came first.
    // This is where the event took effect in the block.
    int previousPullEnd = 0;
};

// Walks the log once, remembering the end of the latest pull until the command turns up, and stops
// at the pull after it. With pulls of 44 frames at 0, 44 and 88 before the command, the previous
// end is 132. Later commands of the same kind are ignored.
Dispatch findDispatch(const RecordingEngine& engine, int command)
{
    Dispatch d;
    int lastPullEnd = 0;
    for (std::size_t i = 0; i < engine.calls.size(); ++i) {
        const EngineCall& call = engine.calls[i];
        if (call.command == EngineCall::kPull) {
            if (d.found) {
                d.nextPullOffset = call.offset;
                return d;
            }
            lastPullEnd = call.offset + call.count;
        } else if (call.command == command && !d.found) {
            d.found = true;
            d.previousPullEnd = lastPullEnd;
        }
    }
    return d;
}

// 256 frames make five slices of 44, which end at 220, and one of 36. The empty pull at 256
// follows because the loop passes once more over the block's end.
TEST_F(Render, ABlockIsServedInEngineSlicesEndingWithAnEmptyPull)
{
    Orvana* o = createRecorded();
    const auto out = renderBlock(o, 256);
    const auto pulls = engine->pulls();
    // 44-sample slices, then the last pass at the block's end asks for nothing.
    ASSERT_EQ(pulls.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(pulls[i].offset, static_cast<int>(44 * i));
    EXPECT_EQ(pulls[5].count, 36);
    EXPECT_EQ(pulls[6].offset, 256);
    EXPECT_EQ(pulls[6].count, 0);
    // The count covers each channel in full, so no frame may be skipped between two slices.
    for (const auto& channel : out)
        EXPECT_EQ(std::count(channel.begin(), channel.end(), RecordingEngine::kSample), 256);
}

struct OffsetCase {
    int deltaFrames;
    bool played;
    int pullBefore;  // end of the last slice served before the note
};

// GoogleTest finds this by the argument's type and uses it to describe the parameter in its
// messages.
void PrintTo(const OffsetCase& c, std::ostream* os)
{
    *os << "delta frames " << c.deltaFrames;
}

class RenderOffsets : public OrvanaFixture, public ::testing::WithParamInterface<OffsetCase> {};

// Events are handed over between slices, never inside one, so a note can be late by less than a
// slice. Offset 100 falls inside the slice from 88 to 132 and is played at 132, while offset 44 is
// exactly on a boundary and is not delayed.
TEST_P(RenderOffsets, ANoteReachesTheEngineAtTheFirstSliceBoundaryAtOrAfterItsOffset)
{
    Orvana* o = createRecorded();
    sendMidi(o, {{kNoteOn, 60, 100, GetParam().deltaFrames}});
    renderBlock(o, 256);
    const Dispatch d = findDispatch(*engine, 1);
    EXPECT_EQ(d.found, GetParam().played);
    if (GetParam().played) {
        EXPECT_EQ(d.previousPullEnd, GetParam().pullBefore);
    }
    // Dropped or played, the queue is empty after the block.
    EXPECT_EQ(OrvanaTestAccess::eventCount(*o), 0);
    // A second block would play the note again if it had stayed in the queue.
    renderBlock(o, 256);
    EXPECT_EQ(engine->commands(kCmdNote).size(), GetParam().played ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Offsets, RenderOffsets,
                         ::testing::Values(OffsetCase{0, true, 0}, OffsetCase{44, true, 44}, OffsetCase{100, true, 132},
                                           // The last pass dispatches offsets equal to the block length.
                                           // Past the block: on its last frame, not dropped.
                                           OffsetCase{256, true, 256}, OffsetCase{300, true, 256}));

// The queue is not sorted by offset. Note 62 is due at 0 but stands behind note 60, which is due
// at 200, so both wait for the boundary at 220.
TEST_F(Render, EventsAreTakenInQueueOrderSoALaterOffsetHoldsBackWhatFollows)
{
    Orvana* o = createRecorded();
    sendMidi(o, {{kNoteOn, 60, 100, 200}, {kNoteOn, 62, 100, 0}});
    renderBlock(o, 256);
    const auto notes = engine->commands(kCmdNote);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].record.note, 60);
    EXPECT_EQ(notes[1].record.note, 62);
    const Dispatch d = findDispatch(*engine, 1);
    EXPECT_EQ(d.previousPullEnd, 220);
}

// A call with no frames must leave the queue alone, even for an event due at 0. A block with
// frames differs: there an event past the end is played on the last frame.
TEST_F(Render, ZeroFramesDispatchNothingWriteNothingAndKeepTheDueEventsForTheNextBlock)
{
    Orvana* o = createRecorded();
    sendMidi(o, {{kNoteOn, 60, 100, 0}, {kNoteOn, 62, 100, 5}});
    const auto out = renderBlock(o, 0, 9.0f);
    EXPECT_TRUE(engine->commands(kCmdNote).empty());
    EXPECT_TRUE(engine->pulls().empty());
    // The buffer was filled with 9 beforehand, so an unchanged value shows that nothing was
    // written.
    EXPECT_EQ(out[0][0], 9.0f);
    EXPECT_EQ(OrvanaTestAccess::eventCount(*o), 2) << "an event past the block's end is kept, not dropped";
    renderBlock(o, 64);
    ASSERT_EQ(engine->commands(kCmdNote).size(), 2u);
    EXPECT_EQ(engine->commands(kCmdNote)[0].record.note, 60);
    EXPECT_EQ(engine->commands(kCmdNote)[1].record.note, 62);
}

class RenderBusy : public OrvanaFixture, public ::testing::WithParamInterface<OrvanaOutputs> {};

// While the counter is up, the replacing render writes zeros and touches neither the engine nor
// the queue. Both the two-output and the ten-output form must clear each of their channels.
TEST_P(RenderBusy, TheBusyCounterGivesExactZerosOnEveryOutputAndKeepsTheEventsForLater)
{
    Orvana* o = createRecorded(GetParam());
    sendMidi(o, {{kNoteOn, 60, 100, 10}});
    OrvanaTestAccess::setBusy(*o, 1);
    const auto silent = renderBlock(o, 256);
    ASSERT_EQ(silent.size(), GetParam() == OrvanaOutputs::stereo ? 2u : 10u);
    for (const auto& channel : silent)
        EXPECT_EQ(std::count(channel.begin(), channel.end(), 0.0f), 256);
    EXPECT_TRUE(engine->pulls().empty());
    EXPECT_TRUE(engine->commands(kCmdNote).empty());
    EXPECT_EQ(OrvanaTestAccess::eventCount(*o), 1);

    // The next rendered block restarts the engine first, then plays the note,
    // which fell due while nothing rendered, at its start.
    OrvanaTestAccess::setBusy(*o, 0);
    // Read after the silent block, so that only a restart in the next block counts.
    const int panics = engine->panicCalls;
    renderBlock(o, 256);
    EXPECT_EQ(engine->panicCalls, panics + 1);
    EXPECT_EQ(engine->commands(kCmdNote).size(), 1u);
    // In a normal block offset 10 would wait for the boundary at 44. Having fallen due during the
    // silence, the note is played before the first slice.
    EXPECT_EQ(findDispatch(*engine, 1).previousPullEnd, 0);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, RenderBusy,
                         ::testing::Values(OrvanaOutputs::stereo, OrvanaOutputs::tenOutputs));

// This call adds to what the buffer already holds, here 1. When busy it must not write zeros as
// the replacing call does, since that would wipe out the sound already there.
TEST_F(Render, TheAccumulatingCallAddsAndWritesNothingWhileBusy)
{
    Orvana* o = createRecorded();
    auto out = renderBlock(o, 100, 1.0f, true);
    EXPECT_EQ(out[0][99], 1.0f + RecordingEngine::kSample);
    EXPECT_GT(engine->addPulls, 0);

    OrvanaTestAccess::setBusy(*o, 1);
    out = renderBlock(o, 100, 1.0f, true);
    EXPECT_EQ(out[1][0], 1.0f);
}

TEST_F(Render, ARenderCallThatFindsThePreviousOneUnfinishedRestartsTheEngine)
{
    Orvana* o = createRecorded();
    renderBlock(o, 64);
    // Taken after a first block, so that a restart belonging to the start of rendering is not
    // counted.
    const int panics = engine->panicCalls;
    renderBlock(o, 64);
    EXPECT_EQ(engine->panicCalls, panics);
    // Imitates a render call that began and never reached its end. The next call restarts the
    // engine once and clears the mark, so the blocks after it run normally.
    OrvanaTestAccess::reentrant(*o) = 1;
    renderBlock(o, 64);
    EXPECT_EQ(engine->panicCalls, panics + 1);
    EXPECT_EQ(OrvanaTestAccess::reentrant(*o), 0);
}

// The buffer starts at 9, so the zeros must have been written and not just left over.
TEST_F(Render, ASampleRateChangeInProgressWritesSilence)
{
    Orvana* o = createRecorded();
    OrvanaTestAccess::sampleRateChanging(*o) = 1;
    const auto out = renderBlock(o, 128, 9.0f);
    for (const auto& channel : out)
        EXPECT_EQ(std::count(channel.begin(), channel.end(), 0.0f), 128);
    EXPECT_TRUE(engine->pulls().empty());
}

TEST_F(Render, AnEngineThatCouldNotStartIsNeverPulledAndTheOutputIsSilent)
{
    // Set before the instance is created, because the engine is started during creation.
    RecordingEngine::failInit = true;
    Orvana* o = createRecorded();
    sendMidi(o, {{kNoteOn, 60, 100, 0}});
    const auto out = renderBlock(o, 128, 9.0f);
    EXPECT_TRUE(engine->pulls().empty());
    for (const auto& channel : out)
        EXPECT_EQ(std::count(channel.begin(), channel.end(), 0.0f), 128);
}

// The second instance brings its own engine, and the engine pointer then refers to that one.
TEST_F(Render, TheStereoBuildGivesTheEngineTwoOutputsAndTheTenOutputBuildTen)
{
    Orvana* stereo = createRecorded(OrvanaOutputs::stereo);
    renderBlock(stereo, 44);
    EXPECT_EQ(engine->outputsGiven, 2);
    Orvana* multi = createRecorded(OrvanaOutputs::tenOutputs);
    renderBlock(multi, 44);
    EXPECT_EQ(engine->outputsGiven, 10);
}

// Mapped values move towards their target in steps, one for each pass over the slices. The
// smoothing therefore depends on the number of slices, and the empty last pass counts as one.
TEST_F(Render, TheControlMapPushesItsValuesBeforeEverySlice)
{
    Orvana* o = createRecorded();
    mapControllers(o, "Live", {{{Type::cc, 7}, kIdModWheel}});
    sendMidi(o, {{0xB0, 7, 127}});
    renderBlock(o, 100);

    // Slices at 0, 44, 88 and the last pass: four smoothing steps.
    ControlMapEntry expected(kIdModWheel);
    // Scales 127 to about 1 with the same float arithmetic as the render, so that the result can
    // be compared exactly.
    expected.processTargetValue(127.0f * 0.007874016f);
    for (int pass = 0; pass < 4; ++pass)
        expected.processSmoothedValue();
    EXPECT_EQ(o->getParameter(kIdModWheel), expected.getSmoothedValue());
    const auto commands = engine->commands(kCmdModWheel);
    // One command goes out for each of the passes at 0, 44, 88 and 100, and the last one carries
    // the fourth smoothing step.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_FLOAT_EQ(commands.back().record.controller, expected.getSmoothedValue());
    // The host is not told of mapped values.
    EXPECT_TRUE(host.automated.empty());
}

// ---- Tempo follow-up ------------------------------------------------------------

constexpr int kLfo1SyncSlot2 = 1097;

// The values synced to the tempo are sent again when the host's tempo differs from the stored one.
// The editor's notices show which ids were sent.
TEST_F(Render, ATempoChangeReSendsOnlyTheSyncedValuesThatAreOn)
{
    Orvana* o = createRecorded();
    ParamProgramme* p = o->getCurrentProgramme();
    // LFO 1 sync of slot 2 on, everything else off.
    for (int s = 0; s < 8; ++s)
        p->sem[s].channel[0][kChLfoSync] = p->sem[s].channel[1][kChLfoSync] = 0.0f;
    // These are word numbers within the whole record, and subtracting the first global word gives
    // the index in the globals array.
    p->globals[1272 - kWordGlobals] = 0.0f;
    p->globals[1261 - kWordGlobals] = 0.0f;
    p->sem[2].channel[0][kChLfoSync] = 1.0f;

    host.timeInfo.tempo = 140.0;
    renderBlock(o, 64);
    EXPECT_EQ(editor->noticedIds(), (std::vector<long>{kLfo1SyncSlot2}));
    EXPECT_DOUBLE_EQ(OrvanaTestAccess::tempo(*o), 140.0);

    // Unchanged tempo: nothing.
    editor->notices.clear();
    renderBlock(o, 64);
    EXPECT_TRUE(editor->notices.empty());

    // The delay and arpeggiator syncs come last, in that order.
    p->globals[1272 - kWordGlobals] = 1.0f;
    p->globals[1261 - kWordGlobals] = 1.0f;
    host.timeInfo.tempo = 90.0;
    renderBlock(o, 64);
    EXPECT_EQ(editor->noticedIds(), (std::vector<long>{kLfo1SyncSlot2, kIdArpSync, kIdDelaySync}));
}

// The stored tempo never becomes zero. Since the host's 0 keeps differing from the stored 0.0001,
// each block sees a change and sends the synced values again.
TEST_F(Render, AHostTempoOfZeroIsStoredAsATinyTempoAndReSentEveryBlock)
{
    Orvana* o = createRecorded();
    o->getCurrentProgramme()->sem[2].channel[0][kChLfoSync] = 1.0f;
    host.timeInfo.tempo = 0.0;
    renderBlock(o, 64);
    // Widening 0.0001f to double does not give the double 0.0001, so the expected value has to
    // take the same way.
    EXPECT_DOUBLE_EQ(OrvanaTestAccess::tempo(*o), static_cast<double>(0.0001f));
    editor->notices.clear();
    renderBlock(o, 64);
    EXPECT_TRUE(editor->noticed(kLfo1SyncSlot2));
}

// The tempo counts only when its valid flag is set. Here 150 comes with nothing but the position
// flag, and then no time information comes at all, so the initial 120 remains.
TEST_F(Render, WithoutAValidTempoTheStoredTempoStays)
{
    Orvana* o = createRecorded();
    host.timeInfo.tempo = 150.0;
    host.timeInfo.flags = kVstPpqPosValid;
    renderBlock(o, 64);
    EXPECT_DOUBLE_EQ(OrvanaTestAccess::tempo(*o), 120.0);
    host.giveTimeInfo = false;
    renderBlock(o, 64);
    EXPECT_DOUBLE_EQ(OrvanaTestAccess::tempo(*o), 120.0);
}

// Values that are not finite, negative or absurdly large are dropped before they are stored or
// compared. Zero is not among them, as it is replaced by a tiny tempo.
TEST_F(Render, ATempoNoMusicianPlaysIsIgnoredAndTheLastGoodOneStays)
{
    Orvana* o = createRecorded();
    o->getCurrentProgramme()->sem[2].channel[0][kChLfoSync] = 1.0f;
    host.timeInfo.tempo = 100.0;
    renderBlock(o, 64);
    for (double tempo :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -120.0, 1e300}) {
        host.timeInfo.tempo = tempo;
        editor->notices.clear();
        renderBlock(o, 64);
        // The second block catches a bad value that was stored in the first. NaN differs even from
        // itself, so it would look like a new tempo each time.
        renderBlock(o, 64);
        EXPECT_DOUBLE_EQ(OrvanaTestAccess::tempo(*o), 100.0) << tempo;
        EXPECT_TRUE(editor->notices.empty()) << tempo;
    }
}

// ---- Set-up calls -----------------------------------------------------------------

TEST_F(Render, ANewSampleRateReachesTheEngineAndResumeAsksForMidi)
{
    Orvana* o = createRecorded();
    o->setSampleRate(48000.0f);
    // Exactly one command, so the rate sent when the engine started is not in this log.
    ASSERT_EQ(engine->commands(kCmdSampleRate).size(), 1u);
    EXPECT_EQ(engine->commands(kCmdSampleRate)[0].record.sampleRate, 48000.0f);
    EXPECT_EQ(o->getSampleRate(), 48000.0f);
    // The mark must be down again afterwards, because renders stay silent while it is up.
    EXPECT_EQ(OrvanaTestAccess::sampleRateChanging(*o), 0);

    o->resume();
    EXPECT_EQ(host.wantMidiCalls, 1);
}

TEST_F(Render, TheEngineStartsAt44100)
{
    // The plain create is used here because the test needs the commands sent during start-up, and
    // the first rate among them is the one that counts.
    create();
    const auto rates = RecordingEngine::last->commands(kCmdSampleRate);
    ASSERT_FALSE(rates.empty());
    EXPECT_EQ(rates.front().record.sampleRate, 44100.0f);
}

}  // namespace
}  // namespace orvana::test
