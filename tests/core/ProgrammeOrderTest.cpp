// Every way a programme reaches an instance in one order: the action that
// came last wins, whenever the audio thread gets to a MIDI program change's
// preset; a save writes the sound that plays into the preset shown; and
// MIDI sent after a change acts on the new programme.

#include "OrvanaTestRig.h"

#include "core/ParamIds.h"
#include "presets/PresetTree.h"

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

namespace orvana::test {
namespace {

using ProgrammeOrder = OrvanaFixture;

bool waitFor(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// The loader read preset (0, 0, 2) for a program change and handed it over;
// before the audio thread takes it, another action replaces the programme on
// this thread. That action came later: its sound stays, and the selection
// shows what plays.
struct LaterAction {
    const char* name;
    std::function<void(Orvana*, const std::vector<char>& chunk)> replace;
    float volume;  // what must play afterwards
};

TEST_F(ProgrammeOrder, ALaterLoadRestoreOrMorphWinsOverAProgramChangeReadBeforeIt)
{
    useLibrary({{4}});
    const std::vector<LaterAction> cases = {
        {"EditorLoad", [](Orvana* o, const std::vector<char>&) { ASSERT_EQ(o->SetIndicePreset(0, 0, 3), 0); },
         presetMarker(0, 0, 3)},
        {"ChunkRestore",
         [](Orvana* o, const std::vector<char>& chunk) {
             o->setChunk(const_cast<char*>(chunk.data()), static_cast<VstInt32>(chunk.size()));
         },
         presetMarker(0, 0, 1)},
        {"Morph",
         [](Orvana* o, const std::vector<char>& chunk) {
             ParamProgramme programme;
             std::memcpy(&programme, chunk.data(), sizeof programme);
             o->setChunk(&programme);
         },
         presetMarker(0, 0, 1)},
    };
    for (const LaterAction& c : cases) {
        SCOPED_TRACE(c.name);
        Orvana* o = createRecorded();
        // A chunk of preset 1, taken before the program change.
        ASSERT_EQ(o->SetIndicePreset(0, 0, 1), 0);
        settle(o);
        void* data = nullptr;
        const VstInt32 size = o->getChunk(&data);
        const std::vector<char> chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
        ASSERT_EQ(o->SetIndicePreset(0, 0, 0), 0);
        settle(o);

        sendMidi(o, {{0xC0, 2, 0}});
        ASSERT_TRUE(waitFor([&] { return OrvanaTestAccess::presetReady(*o); }));
        // On the user-interface thread, as the editor, the host or the map does.
        std::thread([&] { c.replace(o, chunk); }).join();
        settle(o);
        for (int i = 0; i < 4; ++i)
            renderBlock(o, 256);
        EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), c.volume);
        if (std::string(c.name) == "EditorLoad") {
            EXPECT_STREQ(o->getCurrentProgramme()->pathName, libraryPath(0, 0, 3).c_str());
        }
        destroy(o);
    }
}

// The program change came after the load: it wins.
TEST_F(ProgrammeOrder, AProgramChangeAfterALoadLoadsItsPreset)
{
    useLibrary({{4}});
    Orvana* o = createRecorded();
    ASSERT_EQ(o->SetIndicePreset(0, 0, 3), 0);
    sendMidi(o, {{0xC0, 2, 0}});
    settle(o);
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(0, 0, 2));
}

// A bank select the loader serves while the audio thread re-sends the whole
// programme (the host selected its program again), after the block took its
// copy of the words and before the re-send reaches the selection: the
// selection is rebuilt from the words as they are now, so the bank stays
// selected and the next program change loads from it.
TEST_F(ProgrammeOrder, ABankSelectServedDuringAWholeReSendStaysSelected)
{
    useLibrary({{4}, {4}});
    Orvana* o = createRecorded();
    sendMidi(o, {{0xB0, 0, 1}, {0xC0, 1, 0}});
    settle(o);
    std::thread([o] { o->setProgram(0); }).join();
    bool served = false;
    RecordingEngine::onCommand = [&](OrvanCommand command) {
        if (command != kCmdBendRange || served)
            return;
        served = true;
        sendMidi(o, {{0xB0, 0, 2}});
        waitFor([&] { return OrvanaTestAccess::loaderIdle(*o); });
    };
    renderBlock(o, 64);
    RecordingEngine::onCommand = nullptr;
    ASSERT_TRUE(served);
    settle(o);
    EXPECT_EQ(OrvanaTestAccess::selectedBank(*o), 1) << "the re-send took the selection back";
    sendMidi(o, {{0xC0, 0, 0}});
    settle(o);
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(1, 0, 0));
}

// Each preset's "Parametres" holds its own marker, whatever was saved.
void expectEveryPresetKeepsItsOwnSound(const std::string& dataFolder, int presets)
{
    for (int k = 0; k < presets; ++k) {
        std::istringstream lines(readTextFile(presetFolderPath(dataFolder, 0, 0, k) + "/Parametres"));
        float volume = -1.0f;
        std::string key;
        while (lines >> key)
            if (key == "VOLUME")
                lines >> volume;
        EXPECT_NEAR(volume, presetMarker(0, 0, k), 1e-6) << "preset " << k << " holds another preset's sound";
    }
}

// A save right after two program changes, the second preset read but not yet
// taken by the audio thread: the selection and the names already show it, so
// the save must write its sound, not the one before. No block is rendered
// after the second change, so the audio thread cannot take it first however
// the threads are scheduled.
TEST_F(ProgrammeOrder, ASaveRightAfterTwoProgramChangesWritesTheSoundThatPlaysIntoThePresetShown)
{
    useLibrary({{4}});
    Orvana* o = createRecorded();
    ASSERT_EQ(o->SetIndicePreset(0, 0, 0), 0);
    settle(o);
    sendMidi(o, {{0xC0, 3, 0}});
    settle(o);
    sendMidi(o, {{0xC0, 2, 0}});
    ASSERT_TRUE(waitFor([&] { return OrvanaTestAccess::presetReady(*o); }));
    ASSERT_EQ(o->WriteModularParameter(), 0);
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, libraryPath(0, 0, 2).c_str());
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(0, 0, 2));
    settle(o);
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(0, 0, 2));
    expectEveryPresetKeepsItsOwnSound(home.dataFolder(), 4);
}

// Controllers sent after a program change, in its block, act on the new
// programme: the load does not overwrite them. One sent before it is the
// load's to set.
TEST_F(ProgrammeOrder, ControllersAfterAProgramChangeActOnTheNewProgramme)
{
    useLibrary({{4}});
    Orvana* o = createRecorded();
    ASSERT_EQ(o->SetIndicePreset(0, 0, 0), 0);
    settle(o);
    sendMidi(o, {{0xE0, 0, 0, 0}, {0xC0, 2, 0, 10}, {0xE0, 0x7F, 0x7F, 20}, {0xB0, 1, 127, 20}, {0x90, 60, 100, 30}});
    settle(o, 256);
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(0, 0, 2));
    EXPECT_FLOAT_EQ(o->getParameter(kIdPitchBend), 16383.0f / 16384.0f);
    EXPECT_FLOAT_EQ(o->getParameter(kIdModWheel), 1.0f);

    // The note behind the change reached the engine after the bend did.
    std::ptrdiff_t bendAt = -1, noteAt = -1;
    for (std::size_t i = 0; i < engine->calls.size(); ++i) {
        if (engine->calls[i].command == kCmdPitchBend && bendAt < 0 && engine->calls[i].record.bend > 0.9f)
            bendAt = static_cast<std::ptrdiff_t>(i);
        if (engine->calls[i].command == kCmdNote && engine->calls[i].record.note == 60)
            noteAt = static_cast<std::ptrdiff_t>(i);
    }
    EXPECT_GE(bendAt, 0);
    EXPECT_GT(noteAt, bendAt);
}

// ---- MIDI while the instance is busy ----------------------------------------------

using MidiWhileBusy = OrvanaFixture;

// A load on the user-interface thread silences the render for a while; the
// MIDI that came meanwhile does not burst out afterwards: a note that also
// ended meanwhile never plays, a note still held does, with the wheel's last
// value, and a note still to come keeps its time.
TEST_F(MidiWhileBusy, NoBurstAndNoHangingNoteAfterASilentStretch)
{
    Orvana* o = createRecorded();
    renderBlock(o, 256);
    engine->clear();
    OrvanaTestAccess::setBusy(*o, 1);
    sendMidi(o, {{0x90, 60, 100, 10}, {0xB0, 1, 20, 20}, {0x80, 60, 0, 200}, {0x90, 64, 100, 220}});
    renderBlock(o, 256);
    sendMidi(o, {{0xB0, 1, 90, 0}, {0x90, 67, 100, 100}, {0x80, 67, 0, 120}});
    renderBlock(o, 256);
    sendMidi(o, {{0x80, 64, 0, 300}});  // past this block: still to come
    renderBlock(o, 64);
    EXPECT_TRUE(engine->commands(kCmdNote).empty()) << "nothing plays while busy";
    OrvanaTestAccess::setBusy(*o, 0);

    renderBlock(o, 256);
    const auto notes = engine->commands(kCmdNote);
    ASSERT_EQ(notes.size(), 2u) << "only the held note and its later release";
    EXPECT_EQ(notes[0].record.note, 64);
    EXPECT_EQ(notes[0].record.code, kNoteOnCode);
    EXPECT_EQ(notes[1].record.note, 64);
    EXPECT_EQ(notes[1].record.code, kNoteOffCode);
    EXPECT_FLOAT_EQ(o->getParameter(kIdModWheel), 90.0f / 127.0f);
    EXPECT_EQ(OrvanaTestAccess::eventCount(*o), 0);
}

}  // namespace
}  // namespace orvana::test
