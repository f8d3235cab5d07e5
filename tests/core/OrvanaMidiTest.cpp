// MIDI intake: what each kind of message becomes, the event queue's limit,
// program and bank selection, and the NRPN/RPN decoder.

#include "OrvanaTestRig.h"

#include "core/ParamIds.h"
#include "core/ParamCurves.h"
#include "presets/PresetTree.h"

#include <chrono>
#include <future>
#include <thread>

namespace orvana::test {
namespace {

using Midi = OrvanaFixture;

// ---- Notes --------------------------------------------------------------------

struct NoteCase {
    const char* name;
    std::vector<int> message;
    int64_t code;
    int64_t note;
    int64_t velocity;
    int editorNote;  // note on: the note; note off: -note - 1000
};

void PrintTo(const NoteCase& c, std::ostream* os)
{
    *os << c.name;
}

class MidiNotes : public OrvanaFixture, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(MidiNotes, AQueuedNoteReachesTheEngineAndTheEditorKeyboard)
{
    Orvana* o = createRecorded();
    sendMidi(o, {GetParam().message});
    EXPECT_TRUE(engine->commands(kCmdNote).empty()) << "notes wait for the render call";
    renderBlock(o, 64);
    const auto notes = engine->commands(kCmdNote);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].record.code, GetParam().code);
    EXPECT_EQ(notes[0].record.note, GetParam().note);
    EXPECT_EQ(notes[0].record.velocity, GetParam().velocity);
    EXPECT_EQ(notes[0].record.channel, GetParam().message[0] & 0x0F);
    EXPECT_EQ(editor->notes, (std::vector<int>{GetParam().editorNote}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MidiNotes,
    ::testing::Values(NoteCase{"NoteOn", {0x93, 60, 100}, kNoteOnCode, 60, 100, 60},
                      NoteCase{"NoteOnVelocityZeroIsANoteOff", {0x90, 60, 0}, kNoteOffCode, 60, 0, -1060},
                      NoteCase{"NoteOffDropsItsVelocity", {0x85, 72, 64}, kNoteOffCode, 72, 0, -1072},
                      NoteCase{"DataBytesAreMaskedTo7Bits", {0x90, 0xC0, 0xFF}, kNoteOnCode, 64, 127, 64},
                      NoteCase{"AllNotesOff123", {0xB2, 123, 0}, kNoteOffCode, -1, 0, -999},
                      NoteCase{"AllNotesOff124", {0xB0, 124, 0}, kNoteOffCode, -1, 0, -999},
                      NoteCase{"AllNotesOff125", {0xB0, 125, 0}, kNoteOffCode, -1, 0, -999},
                      NoteCase{"AllNotesOff126", {0xB0, 126, 0}, kNoteOffCode, -1, 0, -999},
                      NoteCase{"AllNotesOff127", {0xB0, 127, 0}, kNoteOffCode, -1, 0, -999}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Midi, EveryNoteOfACrowdedBlockIsPlayedInOrder)
{
    Orvana* o = createRecorded();
    std::vector<std::vector<int>> notes;
    for (int i = 0; i < 200; ++i)
        notes.push_back({0x90, 20 + i % 100, 100, i});
    sendMidi(o, notes);
    EXPECT_EQ(OrvanaTestAccess::eventCount(*o), 200);
    renderBlock(o, 256);
    const auto played = engine->commands(kCmdNote);
    ASSERT_EQ(played.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(played[i].record.note, 20 + i % 100) << i;
}

// The engine's note ring drains once per engine block: what it has no room
// for waits for the next block, and what the host's block could not hand over
// at all waits for the next render call, still in order.
TEST_F(Midi, NotesTheNoteRingCannotTakeWaitForTheNextBlockInOrder)
{
    Orvana* o = createRecorded();
    engine->ringCapacity = Orvana::kNoteRingReserve + 10;
    std::vector<std::vector<int>> notes;
    for (int i = 0; i < 25; ++i)
        notes.push_back({0x90, 30 + i, 100, 0});
    sendMidi(o, notes);
    renderBlock(o, 44);

    // Ten fit before each engine block; the last pass of the call (at the
    // block's end) hands over ten more for the next block.
    auto seenByBlock = [&] {
        std::vector<std::pair<int, int64_t>> seen;  // (pulls before, note)
        int pulls = 0;
        for (const auto& call : engine->calls) {
            if (call.command == EngineCall::kPull)
                ++pulls;
            else if (call.command == kCmdNote)
                seen.emplace_back(pulls, call.record.note);
        }
        return seen;
    };
    auto seen = seenByBlock();
    ASSERT_EQ(seen.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(seen[i], std::make_pair(i / 10, int64_t{30 + i})) << i;
    EXPECT_EQ(OrvanaTestAccess::eventCount(*o), 5) << "the rest waits for the next call";

    engine->clear();
    renderBlock(o, 44);
    seen = seenByBlock();
    ASSERT_EQ(seen.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(seen[i], std::make_pair(1, int64_t{50 + i})) << "once the first block drained the ring";
}

TEST_F(Midi, AHostThatFloodsTheQueueLeavesNoNoteSounding)
{
    Orvana* o = createRecorded();
    std::vector<std::vector<int>> notes;
    for (int i = 0; i < Orvana::kEventQueueSize + 100; ++i)
        notes.push_back({0x90, 30 + i % 60, 100, 0});
    sendMidi(o, notes);
    EXPECT_EQ(OrvanaTestAccess::eventCount(*o), Orvana::kEventQueueSize);
    renderBlock(o, 256);
    const auto played = engine->commands(kCmdNote);
    ASSERT_EQ(played.size(), static_cast<std::size_t>(Orvana::kEventQueueSize));
    EXPECT_EQ(played[Orvana::kEventQueueSize - 2].record.note, 30 + (Orvana::kEventQueueSize - 2) % 60);
    EXPECT_EQ(played.back().record.note, -1) << "the last entry releases every note";
    EXPECT_EQ(played.back().record.code, kNoteOffCode);
}

// ---- Controllers and other channel messages -----------------------------------

struct ControllerCase {
    const char* name;
    std::vector<std::vector<int>> messages;
    std::vector<std::pair<int, float>> parameters;  // id, value afterwards
    int engineCommand;                              // 0: none expected
    std::vector<std::pair<Type, int>> offered;      // controllers given to the map
};

void PrintTo(const ControllerCase& c, std::ostream* os)
{
    *os << c.name;
}

class MidiControllers : public OrvanaFixture, public ::testing::WithParamInterface<ControllerCase> {};

// Every controller a message could offer to the map drives a probe parameter
// of its own.
const std::vector<ControlKey> kProbeControllers = {{Type::cc, 0},   {Type::cc, 1},    {Type::cc, 4},  {Type::cc, 6},
                                                   {Type::cc, 7},   {Type::cc, 11},   {Type::cc, 32}, {Type::cc, 38},
                                                   {Type::cc, 64},  {Type::cc, 98},   {Type::cc, 99}, {Type::cc, 100},
                                                   {Type::cc, 101}, {Type::nrpn, 258}};
constexpr int kFirstProbe = 100;

void mapProbes(Orvana* o)
{
    std::vector<std::pair<ControlKey, int>> mappings;
    for (std::size_t i = 0; i < kProbeControllers.size(); ++i)
        mappings.push_back({kProbeControllers[i], kFirstProbe + static_cast<int>(i)});
    mapControllers(o, "Probe", mappings);
}

// The controllers whose probes the next mapping pass moves.
std::vector<ControlKey> offeredControllers(Orvana* o)
{
    RecordingControlHandler handler;
    o->getControlMapClient().processMapping(&handler);
    std::vector<ControlKey> offered;
    for (const auto& [parameter, value] : handler.reports)
        offered.push_back(kProbeControllers.at(parameter - kFirstProbe));
    return offered;
}

TEST_P(MidiControllers, EachControllerTakesItsOwnRoute)
{
    Orvana* o = createRecorded();
    mapProbes(o);
    sendMidi(o, GetParam().messages);
    OrvanaTestAccess::deliverQueuedMidi(*o);
    for (const auto& [id, value] : GetParam().parameters)
        EXPECT_FLOAT_EQ(o->getParameter(id), value) << "id " << id;
    if (GetParam().engineCommand != 0) {
        EXPECT_FALSE(engine->commands(GetParam().engineCommand).empty()) << "command " << GetParam().engineCommand;
    }
    EXPECT_EQ(offeredControllers(o), GetParam().offered);
    // Nothing here is a note, and the host hears of none of it.
    EXPECT_EQ(OrvanaTestAccess::eventCount(*o), 0);
    EXPECT_TRUE(host.automated.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MidiControllers,
    ::testing::Values(
        ControllerCase{"ModWheelIsStoredAndOffered", {{0xB0, 1, 127}}, {{547, 1.0f}}, 85, {{Type::cc, 1}}},
        ControllerCase{"Cc4IsExpression", {{0xB0, 4, 64}}, {{548, 64.0f / 127.0f}}, 100, {{Type::cc, 4}}},
        ControllerCase{"Cc11IsExpression", {{0xB5, 11, 127}}, {{548, 1.0f}}, 100, {{Type::cc, 11}}},
        ControllerCase{"SustainIsAnEngineCommandOnly", {{0xB0, 64, 127}}, {}, 98, {}},
        ControllerCase{
            "OtherControllersGoToTheMap", {{0xB0, 7, 100}, {0xB0, 38, 1}}, {}, 0, {{Type::cc, 7}, {Type::cc, 38}}},
        ControllerCase{"PitchBendCentre", {{0xE0, 0x00, 0x40}}, {{546, 0.5f}}, 86, {}},
        ControllerCase{"PitchBendTop", {{0xE0, 0x7F, 0x7F}}, {{546, 16383.0f / 16384.0f}}, 86, {}},
        ControllerCase{"PitchBendBottom", {{0xE0, 0x00, 0x00}}, {{546, 0.0f}}, 86, {}},
        ControllerCase{"RpnZeroSetsTheBendRange48",
                       {{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 48}},
                       {{2090, 1.0f}, {2091, 1.0f}},
                       103,
                       {}},
        ControllerCase{"RpnZeroSetsTheBendRange12",
                       {{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 12}},
                       {{2090, 0.5f}, {2091, 1.0f}},
                       103,
                       {}},
        ControllerCase{"RpnZeroSetsTheBendRange0",
                       {{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 0}},
                       {{2090, 0.0f}, {2091, 0.0f}},
                       103,
                       {}},
        ControllerCase{"AnotherRpnIsConsumedSilently", {{0xB0, 101, 0}, {0xB0, 100, 1}, {0xB0, 6, 12}}, {}, 0, {}},
        ControllerCase{"NrpnReachesTheMapAbove128",
                       {{0xB0, 99, 1}, {0xB0, 98, 2}, {0xB0, 6, 64}},
                       {},
                       0,
                       {{Type::nrpn, 128 + 130}}},
        ControllerCase{"DataEntryWithNothingSelectedIsConsumed", {{0xB0, 6, 64}}, {}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Midi, SustainPedalDownAbove63)
{
    Orvana* o = createRecorded();
    sendMidi(o, {{0xB0, 64, 64}, {0xB0, 64, 63}});
    OrvanaTestAccess::deliverQueuedMidi(*o);
    const auto pedal = engine->commands(kCmdSustainPedal);
    ASSERT_EQ(pedal.size(), 2u);
    EXPECT_EQ(pedal[0].record.code, 1);
    EXPECT_EQ(pedal[1].record.code, 0);
}

TEST_F(Midi, PressureGoesStraightToTheEngine)
{
    Orvana* o = createRecorded();
    sendMidi(o, {{0xA0, 61, 127}, {0xD0, 0, 0}});
    OrvanaTestAccess::deliverQueuedMidi(*o);
    const auto pressure = engine->commands(kCmdPressure);
    ASSERT_EQ(pressure.size(), 2u);
    EXPECT_EQ(pressure[0].record.note, 61);
    EXPECT_FLOAT_EQ(pressure[0].record.pressure, 1.0f);
    EXPECT_EQ(pressure[1].record.note, -1);  // channel pressure: every sounding voice
    EXPECT_FLOAT_EQ(pressure[1].record.pressure, 0.0f);
}

TEST_F(Midi, ALearntControllerDrivesItsParameterOnceTheEditorAppliesIt)
{
    constexpr int kLearnt = 300;
    Orvana* o = createRecorded();
    client->create("Live");
    o->startMidiLearn(kLearnt);
    client->setLearning(true);
    sendMidi(o, {{0xB0, 10, 100}});
    OrvanaTestAccess::deliverQueuedMidi(*o);
    EXPECT_EQ(client->getControlId(kLearnt), -1) << "applied only by the user-interface side";
    client->handleAssignmentRequest();
    EXPECT_EQ(client->getControlType(kLearnt), Type::cc);
    EXPECT_EQ(client->getControlId(kLearnt), 10);

    // It glides from 0 to the value that taught it, one step per mapping pass.
    const float value = 100.0f * 0.007874016f;
    for (int block = 0; block < 2000 && o->getParameter(kLearnt) != value; ++block)
        renderBlock(o, 44);
    EXPECT_EQ(o->getParameter(kLearnt), value);
}

TEST_F(Midi, EveryChannelMessageLightsTheMidiLampButSystemMessagesDoNot)
{
    Orvana* o = createRecorded();
    EXPECT_EQ(o->GetEtatMidi(), 0);
    sendMidi(o, {{0xF8, 0, 0}});
    EXPECT_EQ(o->GetEtatMidi(), 0);
    sendMidi(o, {{0xD0, 10, 0}});
    EXPECT_EQ(o->GetEtatMidi(), 1);
    EXPECT_EQ(o->GetEtatMidi(), 0) << "reading clears the lamp";
}

TEST_F(Midi, EventsOfOtherTypesAreSkipped)
{
    Orvana* o = createRecorded();
    VstEvent sysex{};
    sysex.type = kVstSysExType;
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = &sysex;
    EXPECT_EQ(o->processEvents(&list), 1);
    EXPECT_EQ(OrvanaTestAccess::eventCount(*o), 0);
    EXPECT_EQ(o->GetEtatMidi(), 0);
}

// ---- Program change and bank select ---------------------------------------------
// The audio thread only records them; the preset loader's thread moves the
// selection and reads the preset, and settle() renders until it is applied.

TEST_F(Midi, AProgramChangeSelectsThatPresetOrTheLastAndLoadsIt)
{
    struct Case {
        int program;
        float expected;
    };
    // Two banks of ten sub-banks of four presets: the start leaves the
    // selection on the All bank's ninth sub-bank, which is bank 0's.
    useLibrary({std::vector<int>(10, 4), std::vector<int>(10, 4)});
    for (const Case c : {Case{5, 0.75f}, Case{2, 0.5f}, Case{3, 0.75f}}) {
        Orvana* o = createRecorded();
        OrvanaTestAccess::setCounts(*o, 3, 20, 4);
        o->getCurrentProgramme()->selection[2] = 0.25f;
        sendMidi(o, {{0xC0, c.program, 0}});
        EXPECT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(0, 8, 0)) << "nothing is read on the audio thread";
        settle(o);
        EXPECT_FLOAT_EQ(o->getParameter(kIdSelectPreset), c.expected) << "program " << c.program;
        const int preset = static_cast<int>(c.expected * 4);
        EXPECT_EQ(OrvanaTestAccess::selectedPreset(*o), preset) << c.program;
        EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(0, 8, preset)) << "the preset is loaded";
        EXPECT_EQ(OrvanaTestAccess::loadRequest(*o), 0);
        EXPECT_EQ(editor->programChanges, 1);
        destroy(o);
    }
}

// A program change naming the selected preset does nothing, and leaves no
// request behind: a later re-send of the whole programme (a host's program
// menu, a session load) does not reload the preset over the musician's edits.
TEST_F(Midi, AProgramChangeToTheSelectedPresetDoesNothingNowOrLater)
{
    Orvana* o = createRecorded();
    OrvanaTestAccess::setCounts(*o, 3, 10, 4);
    o->getCurrentProgramme()->selection[2] = 0.0f;
    const int64_t panics = engine->panicCalls;
    sendMidi(o, {{0xC0, 0, 0}});
    settle(o);
    EXPECT_TRUE(editor->notices.empty());
    EXPECT_EQ(engine->panicCalls, panics) << "nothing was loaded";
    EXPECT_EQ(OrvanaTestAccess::loadRequest(*o), 0);
    EXPECT_EQ(editor->programChanges, 0);

    o->setParameter(kIdGeneralLevel, 0.123f);
    o->setProgram(0);
    settle(o);
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), 0.123f) << "the edit kept";
    EXPECT_TRUE(OrvanaTestAccess::loaderIdle(*o));
}

TEST_F(Midi, ProgramAndBankChangesOnAnEmptyLevelStoreZeroInsteadOfDividingByZero)
{
    useLibrary({});
    Orvana* o = createRecorded();
    OrvanaTestAccess::setCounts(*o, 0, 0, 0);
    o->getCurrentProgramme()->selection[0] = 0.5f;
    o->getCurrentProgramme()->selection[1] = 0.5f;
    o->getCurrentProgramme()->selection[2] = 0.5f;
    sendMidi(o, {{0xC0, 3, 0}, {0xB0, 0, 2}, {0xB0, 32, 2}});
    settle(o);
    EXPECT_EQ(o->getParameter(kIdSelectPreset), 0.0f);
    EXPECT_EQ(o->getParameter(kIdSelectBank), 0.0f);
    EXPECT_EQ(o->getParameter(kIdSelectSubBank), 0.0f);
    EXPECT_EQ(editor->programChanges, 3);
}

TEST_F(Midi, BankAndSubBankSelectsMoveTheSelectionWithoutLoading)
{
    struct Case {
        int controller;
        int value;
        int id;
        float before;
        float expected;
    };
    // Stored counts: 4 banks, 5 sub-banks. Value v selects index v - 1.
    for (const Case c : {Case{0, 1, kIdSelectBank, 0.5f, 0.0f}, Case{0, 0, kIdSelectBank, 0.5f, -0.25f},
                         Case{0, 9, kIdSelectBank, 0.5f, 0.75f}, Case{32, 3, kIdSelectSubBank, 0.0f, 0.4f},
                         Case{32, 1, kIdSelectSubBank, 0.0f, 0.0f}}) {
        Orvana* o = createRecorded();
        mapProbes(o);
        OrvanaTestAccess::setCounts(*o, 4, 5, 4);
        *paramWord(*o->getCurrentProgramme(), c.id) = c.before;
        const int64_t panics = engine->panicCalls;
        sendMidi(o, {{0xB0, c.controller, c.value}});
        settle(o);
        EXPECT_FLOAT_EQ(o->getParameter(c.id), c.expected) << c.controller << "=" << c.value;
        const bool sent = c.before != c.expected;
        EXPECT_EQ(editor->noticed(c.id), sent) << c.controller << "=" << c.value;
        EXPECT_EQ(editor->programChanges, sent ? 1 : 0);
        EXPECT_EQ(engine->panicCalls, panics) << "nothing was loaded";
        EXPECT_TRUE(offeredControllers(o).empty()) << "selections are not offered to the map";
        destroy(o);
    }
}

// The first bank select after the start moves the selection without a load;
// a program change then naming the preset number the start selected still
// loads, since the selection no longer is the preset loaded.
TEST_F(Midi, TheFirstBankSelectAndProgramChangeAfterTheStartLoadThePresetNamed)
{
    useLibrary({{4}, {4}});
    Orvana* o = createRecorded();
    ASSERT_EQ(o->getParameter(kIdSelectPreset), 0.0f) << "the start wrapped to the first preset";
    sendMidi(o, {{0xB0, 0, 2}, {0xC0, 0, 0}});
    settle(o);
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(1, 0, 0));
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, libraryPath(1, 0, 0).c_str());
    EXPECT_EQ(editor->programChanges, 2);
}

// A bank select the loader serves while the programme before it is still on
// its way to the engine stays: that programme's selection words, older, must
// not move the selection back, so the program change after the select loads
// from the new bank.
TEST_F(Midi, ABankSelectServedWhileAProgrammeIsStillSentStaysForTheNextProgramChange)
{
    useLibrary({{4}, {4}});
    Orvana* o = createRecorded();
    sendMidi(o, {{0xB0, 0, 1}, {0xC0, 2, 0}});
    const auto waitFor = [&](auto done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return OrvanaTestAccess::presetReady(*o); }));
    renderBlock(o, 64);
    ASSERT_TRUE(OrvanaTestAccess::spreadSendPending(*o)) << "the programme went out in one block";
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(0, 0, 2));

    // Served in the middle of a slice: after the slice took the record's
    // words, before it reaches the selection's place in the programme.
    bool served = false;
    RecordingEngine::onCommand = [&](OrvanCommand command) {
        if (command != kCmdBendRange || served)
            return;
        served = true;
        sendMidi(o, {{0xB0, 0, 2}});
        waitFor([&] { return OrvanaTestAccess::loaderIdle(*o); });
    };
    settle(o);
    RecordingEngine::onCommand = nullptr;
    ASSERT_TRUE(served);
    EXPECT_EQ(OrvanaTestAccess::selectedBank(*o), 1) << "the programme's words took the selection back";

    sendMidi(o, {{0xC0, 0, 0}});
    settle(o);
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(1, 0, 0));
}

// Where each note reached the engine: the samples pulled before it.
std::vector<std::pair<int, int64_t>> notePositions(const RecordingEngine& engine)
{
    std::vector<std::pair<int, int64_t>> positions;
    int position = 0;
    for (const auto& call : engine.calls) {
        if (call.command == EngineCall::kPull)
            position = call.offset + call.count;
        else if (call.command == kCmdNote)
            positions.emplace_back(position, call.record.note);
    }
    return positions;
}

// Index in the engine's calls of the first general-level command with level.
std::ptrdiff_t levelCommandAt(const RecordingEngine& engine)
{
    for (std::size_t i = 0; i < engine.calls.size(); ++i)
        if (engine.calls[i].command == kCmdMasterVolume)
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// The loader waits for the tree that another thread holds: the notes behind
// the program change wait with it, blocks long, and then play after the
// preset's values reached the engine, at their distances from each other.
// The note before the change plays at once, with the old sound.
TEST_F(Midi, NotesBehindAProgramChangeWaitForItsPresetKeepingOrderAndDistances)
{
    useLibrary({{4}});
    Orvana* o = createRecorded();
    std::promise<void> held, release;
    std::thread holder([&] {
        Orvana::ptree->Lock();
        held.set_value();
        release.get_future().wait();
        Orvana::ptree->Unlock();
    });
    held.get_future().wait();
    engine->clear();
    const int64_t panics = engine->panicCalls;
    sendMidi(o, {{0x90, 40, 100, 10}, {0xC0, 2, 0, 20}, {0x90, 41, 100, 30}, {0x80, 41, 0, 130}});
    for (int block = 0; block < 3; ++block)
        renderBlock(o, 256);
    EXPECT_EQ(notePositions(*engine), (std::vector<std::pair<int, int64_t>>{{44, 40}}));
    EXPECT_EQ(engine->panicCalls, panics);

    release.set_value();
    holder.join();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!OrvanaTestAccess::presetReady(*o) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(OrvanaTestAccess::presetReady(*o));
    engine->clear();
    // The preset reaches the engine in slices over the next blocks; the
    // notes wait for the block after the last, and the marker is passed at
    // the start of that block: 10 and 110 samples after it, each at the first
    // slice from there.
    std::size_t lastBlock = 0;
    for (int block = 0; block < 8 && notePositions(*engine).empty(); ++block) {
        lastBlock = engine->calls.size();
        renderBlock(o, 256);
    }
    const auto firstSliceFrom = [&](int offset) {
        for (std::size_t i = lastBlock; i < engine->calls.size(); ++i) {
            const EngineCall& call = engine->calls[i];
            if (call.command == EngineCall::kPull && call.offset + call.count >= offset)
                return call.offset + call.count;
        }
        return -1;
    };
    EXPECT_EQ(notePositions(*engine),
              (std::vector<std::pair<int, int64_t>>{{firstSliceFrom(10), 41}, {firstSliceFrom(110), 41}}));
    EXPECT_EQ(engine->panicCalls, panics + 1);
    const std::ptrdiff_t load = levelCommandAt(*engine);
    ASSERT_GE(load, 0);
    EXPECT_EQ(engine->calls[load].record.level, ParamToVolGen(presetMarker(0, 0, 2)));
    const auto firstNote = std::find_if(engine->calls.begin(), engine->calls.end(),
                                        [](const EngineCall& call) { return call.command == kCmdNote; });
    EXPECT_GT(firstNote - engine->calls.begin(), load) << "the note came before the preset";
    settle(o);
    EXPECT_EQ(OrvanaTestAccess::eventCount(*o), 0);
}

TEST_F(Midi, AHundredProgramChangesInOneBlockLoadOnlyTheLast)
{
    useLibrary({{4}});
    Orvana* o = createRecorded();
    const int64_t panics = engine->panicCalls;
    std::vector<std::vector<int>> burst;
    for (int i = 0; i < 100; ++i)
        burst.push_back({0xC0, (i + 1) % 4, 0, i / 2});  // the last names preset 0
    burst.push_back({0x90, 60, 100, 60});
    sendMidi(o, burst);
    settle(o);
    EXPECT_EQ(engine->panicCalls, panics + 1) << "one load";
    EXPECT_EQ(engine->commands(kCmdMasterVolume).size(), 1u);
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(0, 0, 0));
    EXPECT_EQ(OrvanaTestAccess::selectedPreset(*o), 0);
    EXPECT_EQ(editor->programChanges, 100);
    ASSERT_EQ(engine->commands(kCmdNote).size(), 1u);
}

// A preset whose multi-patch file does not open: the restart as ever, and
// then the sound, the record and the names stay as they were; the
// selection moves, and the next request loads.
TEST_F(Midi, APresetThatCannotBeReadLeavesTheSoundAndTheRecordAsTheyWere)
{
    useLibrary({{4}});
    const juce::File damaged(presetFolderPath(home.dataFolder(), 0, 0, 3) + "/Parametres");
    damaged.deleteFile();
    damaged.getChildFile("inside").createDirectory();
    Orvana* o = createRecorded();
    sendMidi(o, {{0xB0, 0, 1}, {0xC0, 1, 0}});
    settle(o);
    ASSERT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(0, 0, 1));
    const ParamProgramme before = *o->getCurrentProgramme();
    const int64_t panics = engine->panicCalls;
    engine->clear();

    sendMidi(o, {{0xC0, 3, 0}, {0x90, 60, 100, 10}});
    settle(o);
    EXPECT_EQ(engine->panicCalls, panics + 1);
    EXPECT_TRUE(engine->commands(kCmdMasterVolume).empty()) << "nothing was sent";
    EXPECT_EQ(engine->commands(kCmdNote).size(), 1u) << "the note played";
    ParamProgramme after = *o->getCurrentProgramme();
    EXPECT_FLOAT_EQ(after.selection[2], 0.75f);
    EXPECT_EQ(OrvanaTestAccess::selectedPreset(*o), 3);
    after.selection[2] = before.selection[2];
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);

    sendMidi(o, {{0xC0, 2, 0}});
    settle(o);
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(0, 0, 2));
}

// ---- The on-screen keyboard and mapped values ------------------------------------

TEST_F(Midi, ANoteMadeOnTheRenderingThreadPlaysAtOnce)
{
    Orvana* o = createRecorded();
    o->TraitEvenement(48, 90, 3);
    o->TraitEvenement(48, 0, 3);
    const auto notes = engine->commands(kCmdNote);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].record.code, kNoteOnCode);
    EXPECT_EQ(notes[1].record.code, kNoteOffCode);
    EXPECT_EQ(editor->notes, (std::vector<int>{48, -1048}));
}

TEST_F(Midi, AnEditorOfAnotherClassHearsNothing)
{
    Orvana* o = createRecorded();
    o->setEditor(new AEffEditor(o));
    sendMidi(o, {{0x90, 60, 100}, {0xC0, 1, 0}});
    renderBlock(o, 64);
    EXPECT_EQ(engine->commands(kCmdNote).size(), 1u);
}

}  // namespace
}  // namespace orvana::test
