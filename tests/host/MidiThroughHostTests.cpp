// MIDI through the binary interface, both deliverables: a host's reset
// silences whatever a random stream left behind, notes behind a program change sound however
// fast the host renders, and an instance closed right after a program change
// goes quietly.

#include "host/MidiHostRig.h"
#include "host/PluginModules.h"
#include "host/TestHost.h"
#include "platform/VstAbi.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orvana::test {
namespace {

using namespace midirig;

class MidiThroughHost : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        path = pluginModulePath(GetParam());
        if (path.empty())
            GTEST_SKIP() << GetParam() << " is not part of this build";
        writeLibrary(home.dataFolder());
    }

    std::unique_ptr<TestHost> open(int block, VstIntPtr processLevel = kVstProcessLevelRealtime)
    {
        return openInstance(path, block, processLevel);
    }

    std::string path;
    TempHome home;
};

// Random MIDI of every kind, program changes and bank selects among it, with
// offsets anywhere in the int range; then a host's reset (pedal up and
// all-notes-off on every channel). Within the release time all is silent.
// Paced at real time, and as fast as it goes.
TEST_P(MidiThroughHost, AResetAfterAnyStreamLeavesSilence)
{
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced at real time" : "as fast as it goes");
        auto host = open(256);
        ASSERT_NE(host, nullptr);
        std::mt19937 random(paced ? 7 : 11);
        for (int block = 0; block < (paced ? 200 : 600); ++block) {
            std::vector<TimedMidi> events;
            const int count = static_cast<int>(random() % 48);
            for (int i = 0; i < count; ++i) {
                int frame = static_cast<int>(random() % 300) - 20;
                if (random() % 16 == 0)
                    frame = random() % 2 == 0 ? INT32_MIN : INT32_MAX;
                // 0x80..0xE0, more program changes, bank selects, controllers.
                const int kind = static_cast<int>(random() % 10);
                const int status = kind < 7 ? 0x80 + 0x10 * kind : kind == 7 ? 0xC0 : 0xB0;
                int data1 = static_cast<int>(random() % 128);
                if (kind == 8)
                    data1 = random() % 2 == 0 ? 0 : 32;
                events.push_back(
                    message(frame, status | static_cast<int>(random() % 16), data1, static_cast<int>(random() % 128)));
            }
            host->sendMidi(events);
            host->processBlock(256);
            if (paced)
                std::this_thread::sleep_for(std::chrono::microseconds(256 * 1000000 / kRate));
        }
        std::vector<TimedMidi> reset;
        for (int channel = 0; channel < 16; ++channel) {
            reset.push_back(message(0, 0xB0 | channel, 64, 0));
            reset.push_back(message(0, 0xB0 | channel, 123, 0));
        }
        const std::vector<float> after = play(*host, 3 * kRate, reset, paced);
        EXPECT_LT(levelOf(after, 5 * kRate / 2, kRate / 2), 1e-4) << "something still sounds after the reset";

        const std::vector<float> next = play(*host, kRate / 2, {message(0, 0x90, 60, 100)}, paced);
        EXPECT_GT(levelOf(next, kRate / 4, kRate / 4), 1e-3) << "the next note is not heard";
    }
}

// A program change and the notes after it, rendered as fast as the machine
// goes, whatever the host answers to the process level (0 not supported,
// 2 real time, 4 offline): every note sounds.
TEST_P(MidiThroughHost, NotesAfterAProgramChangeSoundInARenderFasterThanRealTime)
{
    for (const VstIntPtr level : {0, 2, 4}) {
        SCOPED_TRACE(level);
        auto host = open(256, level);
        ASSERT_NE(host, nullptr);
        std::vector<TimedMidi> events = {message(0, 0xB0, 0, 2), message(0, 0xC0, 1, 0)};
        const int notes[] = {kRate / 4, kRate / 2, 3 * kRate / 4};
        for (const int at : notes) {
            events.push_back(message(at, 0x90, 60, 110));
            events.push_back(message(at + kRate / 8, 0x80, 60, 0));
        }
        const std::vector<float> left = play(*host, 3 * kRate / 2, events, false);
        for (const int at : notes)
            EXPECT_GT(levelOf(left, static_cast<std::size_t>(at), kRate / 8), 1e-3) << "the note at " << at;
    }
}

// The preset loader's thread is stopped and joined before anything it uses
// goes away: an instance closed right after a program change, a thousand
// times, with the loader woken each time.
TEST_P(MidiThroughHost, AnInstanceClosedRightAfterAProgramChangeGoesQuietly)
{
    const char* rounds = std::getenv("ORVANA_CLOSE_ROUNDS");
    const int count = rounds != nullptr ? std::max(1, std::atoi(rounds)) : 1000;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(module, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    const audioMasterCallback host = [](AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
        return opcode == audioMasterVersion ? kVstVersion : 0;
    };
    std::vector<float> buffer(2 * 10 * 64);
    float* outputs[10];
    for (int i = 0; i < 10; ++i)
        outputs[i] = buffer.data() + 64 * i;
    VstMidiEvent change{};
    change.type = kVstMidiType;
    change.byteSize = sizeof change;
    change.midiData[0] = static_cast<char>(0xC0);
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&change);
    for (int round = 0; round < count; ++round) {
        AEffect* effect = entry(host);
        ASSERT_NE(effect, nullptr);
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        change.midiData[1] = static_cast<char>(1 + round % 3);
        effect->dispatcher(effect, effProcessEvents, 0, 0, &list, 0.0f);
        effect->processReplacing(effect, nullptr, outputs, 64);
        effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    dlclose(module);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, MidiThroughHost, ::testing::Values("orvana2.so", "orvana2-multi.so"),
                         [](const auto& info) { return std::string(info.param[7] == '-' ? "TenOutputs" : "Stereo"); });

}  // namespace
}  // namespace orvana::test
