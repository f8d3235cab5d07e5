// Controller mapping through the binary interface: a configuration placed in
// the control folder before the plug-in loads drives parameters from CC and
// NRPN messages, its id travels in the chunk, and a chunk switches it; two
// instances rendering on two threads lose none of each other's controllers.

#include "host/AudioThreadCalls.h"
#include "host/PluginModules.h"
#include "host/TestHost.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using orvana::test::TestHost;
using orvana::test::TimedMidi;
namespace audiothread = orvana::test::audiothread;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Index of the 32-bit word in a chunk that holds the configuration id: byte offset 4 * 1348 =
// 5392, so a chunk must have at least 5396 bytes before this word may be read or written.
constexpr int kMapWord = 1348;
constexpr int kLevel = 515;        // cc 7 in "Live"
// cc 99 = 1 and cc 98 = 2 select it: 1 * 128 + 2 = 130, while the control id in the XML is 1 * 256
// + 2 = 258.
constexpr int kNrpnTarget = 520;   // NRPN 130 (control id 258) in "Live"
constexpr int kOtherTarget = 530;  // cc 7 in "Other"

// Binary mode keeps the bytes as given, and the stream closes on return, so the file is complete
// before a plug-in is loaded. The folder must already exist.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Name and controls go into the XML unescaped, so callers pass only text that is valid there. The
// id is the number a chunk carries at kMapWord.
std::string configuration(const char* name, int id, const std::string& controls)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map name=\"") + name + "\" id=\"" +
           std::to_string(id) + "\"><map name=\"map\">" + controls + "</map></map>\n";
}

// Every value a glide from 0 to 1 passes through, as the mapping smooths it.
std::vector<float> glideToOne()
{
    // The coefficients come to about 0.02242 and 0.00283. The fast one holds while more than 0.05
    // is left, about 133 steps; the slow one takes some 800 more. The results are compared for
    // exact equality, so the float and double conversions here matter.
    const float fast = static_cast<float>(1.0 - std::exp(-1.0 / static_cast<double>(44.1f)));
    const float slow = static_cast<float>(1.0 - std::exp(-1.0 / static_cast<double>(8.0f * 44.1f)));
    std::vector<float> steps;
    float value = 0.0f;
    for (;;) {
        const float distance = 1.0f - value;
        const float next = value + distance * (std::fabs(distance) > 0.05f ? fast : slow);
        // A step that would land within 0.005 of the target becomes exactly 1, which ends a loop
        // that would otherwise only creep closer.
        if (std::fabs(next - 1.0f) < 0.005f) {
            steps.push_back(1.0f);
            return steps;
        }
        steps.push_back(value = next);
    }
}

// Fixture with two configurations that map cc 7 to different parameters, so the parameter that
// moves shows which configuration is active.
class ControlMapThroughHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = pluginModulePath("orvana2.so");
        if (path.empty())
            GTEST_SKIP() << "orvana2 is not part of this build";
        // The folder and its files are written here, before a test body loads a module, because
        // the configuration has to be in place by then.
        const std::string folder = home.dataFolder() + "/control";
        std::filesystem::create_directories(folder);
        writeText(
            folder + "/Live.xml",
            configuration("Live", 3,
                          "<control type=\"cc\" id=\"7\"><entry param=\"515\" min=\"0\" max=\"1\"/></control>"
                          "<control type=\"nrpn\" id=\"258\"><entry param=\"520\" min=\"0\" max=\"1\"/></control>"));
        writeText(folder + "/Other.xml",
                  configuration("Other", 5,
                                "<control type=\"cc\" id=\"7\"><entry param=\"530\" min=\"0\" max=\"1\"/></control>"));
        // Makes "Live" the default, so the first instance follows it without being given a chunk.
        writeText(folder + "/configurations.props",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<PROPERTIES><VALUE name=\"default\" val=\"Live\"/></PROPERTIES>\n");
    }

    std::unique_ptr<TestHost> startHost()
    {
        // The alias is declared further down in the class; member function bodies are compiled as
        // if the class were complete, so it is already usable here.
        HostSettings settings;
        settings.blockSize = 44;
        auto host = std::make_unique<TestHost>(settings);
        // A failed load is recorded but does not stop the test, so the host comes back with a null
        // effect and is not started. Callers must check effect() before using it.
        EXPECT_TRUE(host->load(path)) << host->error();
        if (host->effect() != nullptr)
            host->start();
        return host;
    }

    static float parameter(TestHost& host, int id) { return host.effect()->getParameter(host.effect(), id); }

    // Sends the events and renders one block of 44 frames, the block size set in startHost.
    static void play(TestHost& host, const std::vector<TimedMidi>& events)
    {
        host.sendMidi(events);
        host.processBlock(44);
    }

    static TimedMidi cc(int controller, int value)
    {
        // Frame 0, control change on the first MIDI channel. Events in one list share that frame,
        // so their order in the list is what counts.
        return {0, 0xB0, static_cast<unsigned char>(controller), static_cast<unsigned char>(value)};
    }

    using HostSettings = orvana::test::HostSettings;
    orvana::test::TempHome home;
    std::string path;
};

TEST_F(ControlMapThroughHost, TheDefaultConfigurationGlidesMappedParametersAndTravelsInTheChunk)
{
    auto host = startHost();
    ASSERT_NE(host->effect(), nullptr);

    // Every value seen after a block is a step of the glide, in order, and the
    // glide ends exactly on 1.
    const std::vector<float> steps = glideToOne();
    // From 0 the first step is 0 + 1 * fast, so this literal pins the fast coefficient itself
    // before the sequence is relied on.
    ASSERT_EQ(steps.front(), 0.0224205758f);
    play(*host, {cc(7, 127)});
    std::size_t reached = 0;
    for (int block = 0; block < 2000 && parameter(*host, kLevel) != 1.0f; ++block) {
        // The search starts at the last step found, not after it: a block may leave the value
        // unchanged or advance it by several steps, but a value from earlier in the glide fails.
        const auto at = std::find(steps.begin() + reached, steps.end(), parameter(*host, kLevel));
        ASSERT_NE(at, steps.end()) << "block " << block << ": " << parameter(*host, kLevel);
        reached = static_cast<std::size_t>(at - steps.begin());
        host->processBlock(44);
    }
    EXPECT_EQ(parameter(*host, kLevel), 1.0f);

    // cc 99 and cc 98 select the NRPN and cc 6 delivers its value, so the data entry has to come
    // last.
    play(*host, {cc(99, 1), cc(98, 2), cc(6, 127)});
    EXPECT_GT(parameter(*host, kNrpnTarget), 0.0f);
    // After a single block the glide is still under way; any value from the sequence will do, as
    // long as it has left 0.
    EXPECT_NE(std::find(steps.begin(), steps.end(), parameter(*host, kNrpnTarget)), steps.end());

    Bytes chunk = host->getChunk();
    ASSERT_GT(chunk.size(), 4u * kMapWord + 3);
    std::int32_t word = 0;
    // Copied rather than cast, since the byte buffer promises no alignment for a 32-bit integer.
    std::memcpy(&word, chunk.data() + 4 * kMapWord, 4);
    EXPECT_EQ(word, 3);

    // A chunk naming "Other" switches to it.
    word = 5;
    // Only the id changes, from 3 to 5; everything else in the chunk stays as the plug-in wrote
    // it.
    std::memcpy(chunk.data() + 4 * kMapWord, &word, 4);
    host->setChunk(chunk);
    // Both baselines are taken after the restore, because setChunk may itself change parameter
    // values.
    const float level = parameter(*host, kLevel);
    const float other = parameter(*host, kOtherTarget);
    // The 0 matters: kLevel had ended on 1, so a cc 7 mapping still tied to it would go unnoticed
    // if only 127 were sent.
    play(*host, {cc(7, 0)});
    play(*host, {cc(7, 127)});
    EXPECT_EQ(parameter(*host, kLevel), level);
    EXPECT_NE(parameter(*host, kOtherTarget), other);
}

TEST_F(ControlMapThroughHost, ALaterInstanceHasNoConfigurationUntilAChunkGivesItOne)
{
    // The first instance stays alive while the second loads; that is what makes the second a later
    // one.
    auto first = startHost();
    ASSERT_NE(first->effect(), nullptr);
    auto second = startHost();
    ASSERT_NE(second->effect(), nullptr);

    second->effect()->setParameter(second->effect(), kLevel, 0.5f);
    play(*second, {cc(7, 127)});
    // A further block without events gives a delayed change the chance to show before the value is
    // checked.
    play(*second, {});
    EXPECT_EQ(parameter(*second, kLevel), 0.5f);

    second->setChunk(first->getChunk());
    // The chunk also carries parameter values, so 0.5 is set again after it. Any departure from
    // 0.5 then comes from the controller.
    second->effect()->setParameter(second->effect(), kLevel, 0.5f);
    play(*second, {cc(7, 127)});
    EXPECT_NE(parameter(*second, kLevel), 0.5f);
}

// ---- Two instances on two threads ------------------------------------------------

constexpr int kStreamed = 16;  // cc 40.. drive 496..; none of them has a meaning of its own
// The sixteen controllers are cc 40 to 55, clear of 6, 98 and 99, which the NRPN needs. They drive
// parameters 496 to 511, clear of the NRPN's 530.
constexpr int kFirstStreamedCc = 40;
constexpr int kFirstStreamedParameter = 496;
constexpr int kStreamedNrpnTarget = 530;  // NRPN 130 (control id 258)
constexpr int kThreadBlock = 256;

class ControlMapThreads : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        path = pluginModulePath(GetParam());
        if (path.empty())
            GTEST_SKIP() << GetParam() << " is not part of this build";
        // No default is named in this folder, unlike in the fixture above; startOnConfiguration
        // selects the file by its id through a chunk.
        const std::string folder = home.dataFolder() + "/control";
        std::filesystem::create_directories(folder);
        std::string controls;
        for (int k = 0; k < kStreamed; ++k)
            controls += "<control type=\"cc\" id=\"" + std::to_string(kFirstStreamedCc + k) + "\"><entry param=\"" +
                        std::to_string(kFirstStreamedParameter + k) + "\" min=\"0\" max=\"1\"/></control>";
        controls += "<control type=\"nrpn\" id=\"258\"><entry param=\"530\" min=\"0\" max=\"1\"/></control>";
        writeText(folder + "/Streamed.xml", configuration("Streamed", 3, controls));
    }

    // Started, on the configuration with id 3 (a chunk names it).
    std::unique_ptr<TestHost> startOnConfiguration()
    {
        orvana::test::HostSettings settings;
        settings.blockSize = kThreadBlock;
        auto host = std::make_unique<TestHost>(settings);
        EXPECT_TRUE(host->load(path)) << host->error();
        if (host->effect() == nullptr)
            return host;
        host->start();
        Bytes chunk = host->getChunk();
        // ASSERT cannot be used in a function that returns a value, so the size is tested again
        // below to keep the four-byte write inside the buffer.
        EXPECT_GT(chunk.size(), 4u * kMapWord + 3);
        if (chunk.size() < 4u * kMapWord + 4)
            return host;
        const std::int32_t id = 3;
        std::memcpy(chunk.data() + 4 * kMapWord, &id, 4);
        host->setChunk(chunk);
        for (int block = 0; block < 8; ++block)
            host->processBlock(kThreadBlock);  // the first blocks set up what every later one reuses
        return host;
    }

    orvana::test::TempHome home;
    std::string path;
};

// One block's MIDI, in the form the binary interface hands over.
class EventBlock {
public:
    void add(int frame, int controller, int value)
    {
        VstMidiEvent event{};
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent);
        event.deltaFrames = frame;
        event.midiData[0] = static_cast<char>(0xB0);
        event.midiData[1] = static_cast<char>(controller);
        event.midiData[2] = static_cast<char>(value);
        mEvents.push_back(event);
    }
    // The list holds pointers into mEvents, so call this after the last add() and keep the object
    // alive until the block is rendered. Another add() may move the events and leave the pointers
    // dangling.
    VstEvents* list()
    {
        // Sized for the header plus one pointer per event, which is enough however many entries
        // the struct itself declares.
        mList.assign(sizeof(VstEvents) + sizeof(VstEvent*) * mEvents.size(), 0);
        auto* header = reinterpret_cast<VstEvents*>(mList.data());
        header->numEvents = static_cast<VstInt32>(mEvents.size());
        for (std::size_t i = 0; i < mEvents.size(); ++i)
            header->events[i] = reinterpret_cast<VstEvent*>(&mEvents[i]);
        return header;
    }

private:
    std::vector<VstMidiEvent> mEvents;
    std::vector<char> mList;
};

TEST_P(ControlMapThreads, EveryLastControllerValueArrivesWhileTwoInstancesRenderOnTwoThreads)
{
    auto first = startOnConfiguration();
    auto second = startOnConfiguration();
    ASSERT_NE(first->effect(), nullptr);
    ASSERT_NE(second->effect(), nullptr);

    std::atomic<int> lost{0};
    // Runs on both threads. Buffers, generator and expected values are local to each call; only
    // the atomic lost counter is shared.
    auto stream = [&](AEffect* effect, unsigned seed) {
        std::vector<std::vector<float>> outputs(effect->numOutputs, std::vector<float>(kThreadBlock));
        std::vector<float*> pointers;
        for (auto& output : outputs)
            pointers.push_back(output.data());
        auto render = [&](VstEvents* events) {
            // Watching covers just the plug-in's calls. midi.list() is evaluated before render is
            // entered, so the test's own allocations stay outside.
            audiothread::watch(true);
            if (events != nullptr)
                effect->dispatcher(effect, effProcessEvents, 0, 0, events, 0.0f);
            effect->processReplacing(effect, nullptr, pointers.data(), kThreadBlock);
            audiothread::watch(false);
        };
        std::mt19937 rng(seed);
        for (int round = 0; round < 12; ++round) {
            // Slots 0 to 15 hold the controllers and slot 16 the NRPN. Each block overwrites them,
            // so only the fourth block's values are expected at the end.
            int last[kStreamed + 1] = {};
            for (int block = 0; block < 4; ++block) {
                EventBlock midi;
                for (int k = 0; k <= kStreamed; ++k) {
                    // Frames are random and the list is not sorted by them. Each controller gets
                    // one value per block, and the three NRPN messages share a frame, so the last
                    // value stays unambiguous.
                    const int frame = static_cast<int>(rng() % kThreadBlock);
                    last[k] = static_cast<int>(rng() % 128);
                    if (k < kStreamed) {
                        midi.add(frame, kFirstStreamedCc + k, last[k]);
                    } else {
                        midi.add(frame, 99, 1);
                        midi.add(frame, 98, 2);
                        midi.add(frame, 6, last[k]);
                    }
                }
                render(midi.list());
            }
            // Long enough for any glide to end on its target.
            for (int block = 0; block < 200; ++block)
                render(nullptr);
            for (int k = 0; k <= kStreamed; ++k) {
                const int parameter = k < kStreamed ? kFirstStreamedParameter + k : kStreamedNrpnTarget;
                // The factor is 1/127 rounded: 127 gives 1 and 64 gives about 0.503937. The
                // tolerance of 1e-6 is far below one controller step.
                const float expected = static_cast<float>(last[k]) * 0.007874016f;
                if (std::fabs(effect->getParameter(effect, parameter) - expected) > 1e-6f)
                    ++lost;
            }
        }
    };
    // Reset after both instances have warmed up and before the threads start, so the counts cover
    // the streaming alone; they are read only after both joins.
    audiothread::reset();
    // Different seeds give the instances different values, so a controller that reached the wrong
    // instance would show up as a mismatch.
    std::thread one(stream, first->effect(), 1u);
    std::thread two(stream, second->effect(), 2u);
    one.join();
    two.join();

    EXPECT_EQ(lost.load(), 0) << "controllers whose last value never reached their parameter";
    // Fresh render threads too: nothing of the instance allocates on its
    // first block on a thread (per-thread state included).
    if (audiothread::counting()) {
        EXPECT_EQ(audiothread::counts().heap, 0);
        EXPECT_EQ(audiothread::counts().opens + audiothread::counts().stats, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, ControlMapThreads, ::testing::Values("orvana2.so", "orvana2-multi.so"),
                         [](const auto& info) {
                             // The parameter is a C string, so strcmp compares text, not pointers.
                             // Test names allow no dots or hyphens, which rules out using the file
                             // names directly.
                             return std::string(std::strcmp(info.param, "orvana2.so") == 0 ? "Stereo" : "TenOutputs");
                         });

}  // namespace
