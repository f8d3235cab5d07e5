// MIDI at its place, through the binary interface, both deliverables: a
// controller sent at an offset acts from the engine block (44 samples) that
// holds the offset, in the order sent with the notes, whatever block sizes
// the host uses; and controllers sent after a program change act on the new
// preset.
//
// The reference for "at its place": the same stream with every event moved
// to the start of its engine block and sent as the first event of a host
// block that begins there. A render must equal it sample for sample.

#include "core/ParamIds.h"
#include "core/ParamProgramme.h"
#include "host/MidiHostRig.h"
#include "host/PluginModules.h"
#include "host/TestHost.h"
#include "platform/VstAbi.h"
#include "support/AudioAnalysis.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvana::test {
namespace {

using namespace midirig;

// The engine renders in blocks of this many samples, counted from the
// instance's first rendered frame.
constexpr int kEngineBlock = 44;
constexpr int kMappedCc = 7;  // the general level
constexpr int kBendUp = 0x3FFF;

TimedMidi bend(int frame, int value)
{
    return message(frame, 0xE0, value & 0x7F, value >> 7);
}

class MidiTimingThroughHost : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        path = pluginModulePath(GetParam());
        if (path.empty())
            GTEST_SKIP() << GetParam() << " is not part of this build";
        writeLibrary(home.dataFolder());
        writeDefaultMapping(home.dataFolder(), {{kMappedCc, kIdGeneralLevel}});
    }

    // An instance on the controller configuration, and the frames it rendered
    // before the test's own (they place the engine's blocks).
    struct Instance {
        std::unique_ptr<TestHost> host;
        int rendered = 0;
        AEffect* effect() const { return host->effect(); }
    };

    Instance open(int block, VstIntPtr processLevel = kVstProcessLevelRealtime)
    {
        Instance instance;
        instance.host = openInstance(path, block, processLevel);
        if (instance.host == nullptr)
            return instance;
        instance.rendered = 8 * block;
        // Only the first instance in a process gets the default
        // configuration by itself: a chunk names it for every other.
        std::vector<std::uint8_t> chunk = instance.host->getChunk();
        if (chunk.size() >= 4u * (kWordControlMapId + 1)) {
            const std::int32_t id = 3;
            std::memcpy(chunk.data() + 4 * kWordControlMapId, &id, 4);
            instance.host->setChunk(chunk);
        }
        return instance;
    }

    // Rendered in the instance's blocks from its current frame on.
    static std::vector<float> render(Instance& instance, int frames, const std::vector<TimedMidi>& events,
                                     bool paced = false)
    {
        std::vector<float> left = play(*instance.host, frames, events, paced);
        instance.rendered += static_cast<int>(left.size());
        return left;
    }

    // The reference: each event moved to the start of its engine block and
    // sent first in a host block that starts there.
    static std::vector<float> renderOnEngineBlocks(Instance& instance, int frames, const std::vector<TimedMidi>& events)
    {
        std::vector<TimedMidi> moved = events;
        for (TimedMidi& e : moved)
            e.frame = engineBlockStart(instance, e.frame);
        std::vector<int> cuts;
        for (const TimedMidi& e : moved)
            cuts.push_back(e.frame);
        std::sort(cuts.begin(), cuts.end());
        std::vector<float> left;
        TestHost& host = *instance.host;
        for (int at = 0; at < frames;) {
            int end = std::min(frames, at + 256);
            for (int cut : cuts)
                if (cut > at && cut < end)
                    end = cut;
            std::vector<TimedMidi> due;
            for (const TimedMidi& e : moved)
                if (e.frame == at)
                    due.push_back(TimedMidi{0, e.status, e.data1, e.data2});
            host.sendMidi(due);
            host.processBlock(end - at);
            left.insert(left.end(), host.blockOutputs()[0].begin(), host.blockOutputs()[0].end());
            at = end;
        }
        instance.rendered += frames;
        return left;
    }

    // The first frame, at or after frame (counted from the instance's
    // current one), where an engine block starts.
    static int engineBlockStart(const Instance& instance, int frame)
    {
        const int absolute = instance.rendered + frame;
        return (absolute + kEngineBlock - 1) / kEngineBlock * kEngineBlock - instance.rendered;
    }

    std::string path;
    TempHome home;
};

// Bit for bit, and where the first difference lies.
::testing::AssertionResult sameSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "lengths " << a.size() << " and " << b.size();
    const long at = FindDifference(a.data(), b.data(), a.size(), 0.0f);
    if (at < 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "first difference at frame " << at << ": " << a[at] << " and " << b[at];
}

// ---- Controllers at their offsets -------------------------------------------------

struct ControllerCase {
    int block;
    int note;        // frame of the note on
    int controller;  // frame of the controller
};

// Blocks from 64 to 2048; the controller after the note in its block, at the
// note's offset, in the next engine block, before the note, and in a later
// block; offsets just past a block's start, where the engine still holds
// samples it rendered before the block.
const ControllerCase kControllerCases[] = {
    {64, 2 * 64 + 10, 2 * 64 + 40},          {64, 2 * 64 + 1, 5 * 64 + 3},
    {128, 2 * 128 + 1, 2 * 128 + 2},         {256, 2 * 256 + 30, 2 * 256 + 30},
    {256, 2 * 256 + 200, 2 * 256 + 20},      {512, 2 * 512, 2 * 512 + 300},
    {2048, 2 * 2048 + 100, 2 * 2048 + 1900}, {2048, 2 * 2048 + 1000, 2 * 2048 + 1044},
};

// How far the frequency strays over the signal: the spread of its periods
// between rising zero crossings, relative to their mean.
double periodSpread(const std::vector<float>& x, std::size_t begin)
{
    const std::vector<double> crossings = RisingZeroCrossings(x.data() + begin, x.size() - begin, 20.0);
    double sum = 0.0, squares = 0.0;
    const std::size_t n = crossings.size() > 1 ? crossings.size() - 1 : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double period = crossings[i + 1] - crossings[i];
        sum += period;
        squares += period * period;
    }
    if (n == 0)
        return 0.0;
    const double mean = sum / static_cast<double>(n);
    return std::sqrt(std::max(0.0, squares / static_cast<double>(n) - mean * mean)) / mean;
}

// A full bend, the modulation wheel up (the wheel on the vibrato) and a
// mapped controller at 0 (the general level): each is heard from the engine
// block that holds its offset, not a sample earlier and not a block later,
// in the order sent with a note that sounds meanwhile; and it does what it
// says: two octaves up, a wider vibrato, silence.
TEST_P(MidiTimingThroughHost, ABendAWheelAndAMappedControllerActFromTheirEngineBlock)
{
    constexpr int kTail = 8192;  // the end of each render, the controller's whole effect in it
    const struct {
        const char* name;
        TimedMidi (*make)(int frame);
        ::testing::AssertionResult (*heard)(const std::vector<float>& sent, const std::vector<float>& without);
    } kinds[] = {
        {"pitch bend", [](int frame) { return bend(frame, kBendUp); },
         [](const std::vector<float>& sent, const std::vector<float>& without) {
             const std::size_t tail = sent.size() - kTail;
             const double ratio = PitchByAutocorrelation(sent.data() + tail, kTail, kRate, 50, 2000) /
                                  PitchByAutocorrelation(without.data() + tail, kTail, kRate, 50, 2000);
             if (ratio > 3.8 && ratio < 4.2)
                 return ::testing::AssertionSuccess();
             return ::testing::AssertionFailure() << "bent by a ratio of " << ratio;
         }},
        {"modulation wheel", [](int frame) { return message(frame, 0xB0, 1, 127); },
         [](const std::vector<float>& sent, const std::vector<float>& without) {
             const double wide = periodSpread(sent, sent.size() - kTail);
             const double usual = periodSpread(without, without.size() - kTail);
             if (wide > 2.0 * usual)
                 return ::testing::AssertionSuccess();
             return ::testing::AssertionFailure() << "period spread " << wide << " against " << usual;
         }},
        {"mapped controller", [](int frame) { return message(frame, 0xB0, kMappedCc, 0); },
         [](const std::vector<float>& sent, const std::vector<float>& without) {
             const double level = levelOf(sent, sent.size() - kTail, kTail);
             const double usual = levelOf(without, without.size() - kTail, kTail);
             if (level < 0.05 * usual)
                 return ::testing::AssertionSuccess();
             return ::testing::AssertionFailure() << "level " << level << " against " << usual;
         }},
    };
    for (const ControllerCase& c : kControllerCases) {
        SCOPED_TRACE(testing::Message() << "blocks of " << c.block << ", note at " << c.note << ", controller at "
                                        << c.controller);
        const int frames = (c.controller + kRate / 2) / c.block * c.block;
        const std::vector<TimedMidi> note = {message(c.note, 0x90, 60, 100)};
        Instance plain = open(c.block);
        ASSERT_NE(plain.host, nullptr);
        plain.effect()->setParameter(plain.effect(), kIdModWheelToVib, 1.0f);
        // Heard from here on, not before: the note sounds from its own block.
        const long from = std::max(engineBlockStart(plain, c.controller), engineBlockStart(plain, c.note));
        const std::vector<float> without = render(plain, frames, note);

        for (const auto& kind : kinds) {
            SCOPED_TRACE(kind.name);
            std::vector<TimedMidi> events = note;
            events.push_back(kind.make(c.controller));
            // A host sends each block's events in time order.
            std::stable_sort(events.begin(), events.end(),
                             [](const TimedMidi& x, const TimedMidi& y) { return x.frame < y.frame; });
            Instance a = open(c.block), b = open(c.block);
            ASSERT_TRUE(a.host && b.host);
            for (Instance* i : {&a, &b})
                i->effect()->setParameter(i->effect(), kIdModWheelToVib, 1.0f);
            const std::vector<float> sent = render(a, frames, events);
            const std::vector<float> reference = renderOnEngineBlocks(b, frames, events);

            EXPECT_TRUE(sameSamples(sent, reference));
            const long first = FindDifference(sent.data(), without.data(), sent.size(), 0.0f);
            EXPECT_GE(first, from) << "heard before its engine block";
            EXPECT_TRUE(kind.heard(sent, without));
        }
    }
}

// ---- The sustain pedal after a note-off -------------------------------------------

struct PedalCase {
    int block;
    int noteOff;  // offsets in one block
    int pedal;
};

// While the pedal is down every release is stretched, so a note still
// releasing when the pedal comes is caught at the level it has fallen to:
// the later the pedal, the quieter; past the release (about 400 frames)
// nothing is left to catch.
const PedalCase kPedalCases[] = {
    {64, 0, 50},     {64, 10, 63},     {128, 5, 120},      {256, 100, 100},   {256, 30, 250},
    {512, 100, 400}, {1024, 50, 1000}, {2048, 1500, 1800}, {2048, 100, 1900},
};

// The sustain pedal enabled with the longest sustain time; a note, its
// note-off and the pedal in one later block. The release runs from the
// note-off's engine block and the pedal acts from its own, as when each is
// sent at the start of its engine block; the note is not held as it is when
// the pedal comes before the note-off.
TEST_P(MidiTimingThroughHost, APedalPressedAfterANoteOffInItsBlockDoesNotHoldTheNote)
{
    for (const PedalCase& c : kPedalCases) {
        SCOPED_TRACE(testing::Message() << "blocks of " << c.block << ", note-off at " << c.noteOff << ", pedal at "
                                        << c.pedal);
        const int block = (kRate / 4 + c.block - 1) / c.block * c.block;  // the note sustains by then
        const int frames = block + kRate / 2 / c.block * c.block;
        const int gap = c.pedal - c.noteOff;
        const std::vector<TimedMidi> events = {message(100, 0x90, 60, 100), message(block + c.noteOff, 0x80, 60, 0),
                                               message(block + c.pedal, 0xB0, 64, 127)};
        const std::vector<TimedMidi> pedalFirst = {message(100, 0x90, 60, 100),
                                                   message(block + c.noteOff, 0xB0, 64, 127),
                                                   message(block + c.noteOff, 0x80, 60, 0)};
        Instance a = open(c.block), b = open(c.block), h = open(c.block);
        ASSERT_TRUE(a.host && b.host && h.host);
        for (Instance* i : {&a, &b, &h}) {
            i->effect()->setParameter(i->effect(), kIdSustainPedal, 1.0f);
            i->effect()->setParameter(i->effect(), kIdSustainTime, 1.0f);
        }
        const std::vector<float> sent = render(a, frames, events);
        const std::vector<float> reference = renderOnEngineBlocks(b, frames, events);
        const std::vector<float> held = render(h, frames, pedalFirst);

        EXPECT_TRUE(sameSamples(sent, reference));
        // From 0.1 s after the pedal on, for 0.2 s.
        const std::size_t after = static_cast<std::size_t>(block + c.pedal + kRate / 10);
        const double level = levelOf(sent, after, kRate / 5);
        const double heldLevel = levelOf(held, after, kRate / 5);
        ASSERT_GT(heldLevel, 1e-3) << "the pedal holds no note";
        if (gap >= 600) {
            EXPECT_LT(level, 1e-4) << "the note still sounds";
        } else if (gap >= 200) {
            EXPECT_LT(level, 0.5 * heldLevel) << "held by the pedal";
        } else if (gap >= kEngineBlock) {
            EXPECT_LT(level, 0.9 * heldLevel) << "held by the pedal";
        }
    }
}

// ---- Controllers behind a program change --------------------------------------------

// A program change to a preset that bends an octave (the start preset bends
// two) at another level, then in the same block a full bend, the general
// level through the control map and a note: the note sounds the new preset,
// bent an octave, at the controller's level; as when the preset was loaded
// long before. Paced at real time, where the notes wait for the preset
// loader's thread, and offline.
TEST_P(MidiTimingThroughHost, ControllersAfterAProgramChangeActOnTheNewPreset)
{
    write(std::filesystem::path(home.dataFolder()) / "save" / "P0" / "B0" / "I3" / "Parametres",
          "VOLUME 0.5\nPITCH_BEND_COARSE 0.5\n");
    constexpr int kBlock = 512;
    constexpr int kAt = 4 * kBlock;  // the block of the bend, the controller and the note
    constexpr int kFrames = kAt + kRate / 2 / kBlock * kBlock;
    const std::vector<TimedMidi> played = {bend(kAt + 20, kBendUp), message(kAt + 30, 0xB0, kMappedCc, 25),
                                           message(kAt + 40, 0x90, 60, 100)};
    std::vector<TimedMidi> sameBlock = played;
    sameBlock.insert(sameBlock.begin(), message(kAt + 10, 0xC0, 3, 0));
    std::vector<TimedMidi> loadedBefore = played;
    loadedBefore.insert(loadedBefore.begin(), message(10, 0xC0, 3, 0));
    std::vector<TimedMidi> presetLevel = loadedBefore;
    presetLevel.erase(presetLevel.begin() + 2);

    // The note's level and pitch, from 0.15 s after it was sent (past any
    // wait behind the program change) for 0.2 s.
    struct Heard {
        double level, pitch;
    };
    auto measure = [&](const std::vector<TimedMidi>& events, VstIntPtr level, bool paced) {
        Instance instance = open(kBlock, level);
        if (instance.host == nullptr)
            return Heard{0.0, 0.0};
        const std::vector<float> left = render(instance, kFrames, events, paced);
        const std::size_t from = kAt + 40 + kRate * 15 / 100;
        return Heard{levelOf(left, from, kRate / 5),
                     PitchByAutocorrelation(left.data() + from, kRate / 5, kRate, 50, 2000)};
    };
    const Heard reference = measure(loadedBefore, kVstProcessLevelOffline, false);
    const Heard withoutController = measure(presetLevel, kVstProcessLevelOffline, false);
    const Heard startPreset = measure(played, kVstProcessLevelOffline, false);
    // What the expectations rest on: the controller changes the level, the
    // presets bend apart.
    EXPECT_NEAR(reference.pitch, 2 * 261.6, 15.0);
    EXPECT_NEAR(startPreset.pitch, 4 * 261.6, 30.0);
    ASSERT_GT(reference.level, 1e-3);
    ASSERT_LT(reference.level, 0.7 * withoutController.level) << "the mapped controller does not act";

    for (const bool paced : {true, false}) {
        SCOPED_TRACE(paced ? "paced at real time" : "offline");
        const Heard heard = measure(sameBlock, paced ? kVstProcessLevelRealtime : kVstProcessLevelOffline, paced);
        EXPECT_NEAR(heard.pitch, reference.pitch, 10.0) << "not the new preset's bend";
        EXPECT_NEAR(heard.level / reference.level, 1.0, 0.12)
            << "level " << heard.level << " against " << reference.level << ", " << withoutController.level
            << " without the controller";
    }
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, MidiTimingThroughHost, ::testing::Values("orvana2.so", "orvana2-multi.so"),
                         [](const auto& info) { return std::string(info.param[7] == '-' ? "TenOutputs" : "Stereo"); });

}  // namespace
}  // namespace orvana::test
