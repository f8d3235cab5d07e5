// The two deliverables through the binary interface, as a host sees them:
// identity, instances side by side, and notes played through effProcessEvents.

#include "core/ParamIds.h"
#include "host/PluginModules.h"
#include "host/TestHost.h"
#include "support/AudioAnalysis.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using orvana::test::HostSettings;
using orvana::test::midiNoteOn;
using orvana::test::TestHost;
using orvana::test::TimedMidi;

namespace {

struct Deliverable {
    const char* file;
    int outputs;
    VstInt32 uniqueId;
};

void PrintTo(const Deliverable& d, std::ostream* os)
{
    *os << d.file;
}

const Deliverable kStereo{"orvana2.so", 2, vstFourCharCode('O', 'V', 'V', '2')};
const Deliverable kTenOutputs{"orvana2-multi.so", 10, vstFourCharCode('O', 'V', 'M', '2')};

// The module path of a deliverable, empty when this build leaves it out.

class OrvanaDeliverable : public ::testing::TestWithParam<Deliverable> {
protected:
    void SetUp() override
    {
        path = pluginModulePath(GetParam().file);
        if (path.empty())
            GTEST_SKIP() << GetParam().file << " is not part of this build";
    }

    // A started host on the deliverable.
    std::unique_ptr<TestHost> startHost(HostSettings settings = {})
    {
        auto host = std::make_unique<TestHost>(settings);
        EXPECT_TRUE(host->load(path)) << host->error();
        if (host->effect() != nullptr)
            host->start();
        return host;
    }

    orvana::test::TempHome home;
    std::string path;
};

TEST_P(OrvanaDeliverable, ReportsItsProgramParametersOutputsIdentityAndFlags)
{
    auto host = startHost();
    const AEffect* e = host->effect();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 549);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, GetParam().outputs);
    EXPECT_EQ(e->uniqueID, GetParam().uniqueId);
    const VstInt32 flags = effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks;
    EXPECT_EQ(e->flags & flags, flags);
}

TEST_P(OrvanaDeliverable, AHostAnsweringNoVersionGetsNothing)
{
    HostSettings settings;
    settings.version = 0;
    TestHost host(settings);
    EXPECT_FALSE(host.load(path));
    EXPECT_EQ(host.effect(), nullptr);
}

TEST_P(OrvanaDeliverable, InstancesShareTheProcessAndTheLastOneLeavesItCleanForANewStart)
{
    auto first = startHost();
    auto second = startHost();
    ASSERT_NE(first->effect(), nullptr);
    ASSERT_NE(second->effect(), nullptr);
    first->render(512, {midiNoteOn(0, 60)});
    first->close();
    // The survivor keeps the shared objects and renders on.
    const auto out = second->render(512, {midiNoteOn(0, 64)});
    EXPECT_EQ(out.size(), static_cast<std::size_t>(GetParam().outputs));
    second->close();
    // After the last instance the cycle starts again.
    auto third = startHost();
    ASSERT_NE(third->effect(), nullptr);
    EXPECT_EQ(third->render(256).size(), static_cast<std::size_t>(GetParam().outputs));
}

TEST_P(OrvanaDeliverable, ANoteSoundsFromItsSampleOffsetOnTheMasterPairAndItsPartOutput)
{
    auto host = startHost();
    ASSERT_NE(host->effect(), nullptr);
    // The effect bus settles from its start-up offset within the first
    // thousand samples; the note comes well after.
    constexpr int kOffset = 4000;
    constexpr int kQuietFrom = 2000;
    const auto out = host->render(kOffset + 4096, {midiNoteOn(kOffset, 60, 110)});
    ASSERT_EQ(out.size(), static_cast<std::size_t>(GetParam().outputs));
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        const std::vector<float> tail(out[channel].begin() + kQuietFrom, out[channel].end());
        const long onset = kQuietFrom + TestHost::firstAbove(tail, 1e-4f);
        // Notes take effect at the engine's 44-sample slices, behind its
        // two-block output queue.
        EXPECT_GE(onset, kOffset);
        EXPECT_LE(onset, kOffset + 3 * 44);
        EXPECT_GT(TestHost::rms(out[channel], kOffset + 500), 1e-3);
    }
    if (GetParam().outputs == 10) {
        double loudest = 0.0;
        for (int part = 2; part < 10; ++part)
            loudest = std::max(loudest, TestHost::rms(out[part], kOffset + 500));
        EXPECT_GT(loudest, 1e-3) << "no part output carries the note";
    }
}

// Without preset files a program or bank change has nothing to load: the
// sound and the held note stay as they were.
TEST_P(OrvanaDeliverable, AProgramChangeLoadsThePresetOfTheFirstStartLibrary)
{
    // The same edited sound and note, once without and once with the changes:
    // the load takes the library's default preset and restarts the engine.
    // Offline, the blocks wait for the preset the loader's thread reads.
    HostSettings offline;
    offline.answers[audioMasterGetCurrentProcessLevel] = kVstProcessLevelOffline;
    auto play = [this, offline](const std::vector<TimedMidi>& changes, float* edited) {
        auto host = startHost(offline);
        EXPECT_NE(host->effect(), nullptr);
        if (host->effect() == nullptr)
            return 0.0;
        AEffect* effect = host->effect();
        effect->setParameter(effect, 6, 0.31f);
        host->render(4096, {midiNoteOn(0, 60, 110)});
        const auto out = host->render(8192, changes);
        *edited = effect->getParameter(effect, 6);
        return TestHost::rms(out[0], 4096);
    };
    float kept = 0.0f, changed = 0.0f;
    const double steady = play({}, &kept);
    const double level = play({{0, 0xC0, 5, 0}, {10, 0xB0, 0, 3}, {20, 0xC0, 9, 0}}, &changed);
    EXPECT_EQ(kept, 0.31f);
    EXPECT_NE(changed, kept) << "the preset's value replaced the edit";
    EXPECT_GT(steady, 0.01);
    EXPECT_LT(level, 0.01 * steady) << "the load let the held note go";
}

// A library the test writes: one bank of four presets that differ only in
// their general level. A program change, played on the audio thread, loads
// the preset it names before the block is rendered: the notes after it sound
// at that preset's level, and the chunk holds its values and path.
TEST_P(OrvanaDeliverable, AProgramChangeLoadsTheNamedPresetOfAWrittenLibrary)
{
    constexpr VstInt32 kLevel = kIdGeneralLevel;
    const float levels[4] = {0.8f, 0.6f, 0.2f, 0.4f};
    const std::filesystem::path bank = home.dataFolder() + "/save/P0";
    const auto write = [](const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    };
    write(bank / "NomPreset", "Songs");
    write(bank / "B0" / "NomBanque", "Keys");
    for (int k = 0; k < 4; ++k) {
        const std::filesystem::path preset = bank / "B0" / ("I" + std::to_string(k));
        write(preset / "NomInstrument", "Piano" + std::to_string(k));
        write(preset / "Parametres", "VOLUME " + std::to_string(levels[k]) + "\n");
    }
    // Offline, the blocks wait for the preset the loader's thread reads.
    HostSettings offline;
    offline.answers[audioMasterGetCurrentProcessLevel] = kVstProcessLevelOffline;
    auto host = startHost(offline);
    ASSERT_NE(host->effect(), nullptr);
    AEffect* effect = host->effect();

    // The level of a note played after a program change in the same block.
    const auto noteAfterChange = [&](unsigned char program) {
        const auto out = host->render(8192, {{0, 0xC0, program, 0}, midiNoteOn(100, 60, 110)});
        host->render(8192, {{0, 0x80, 60, 0}});
        return TestHost::rms(out[0], 2048);
    };
    const double loud = noteAfterChange(0);
    EXPECT_EQ(effect->getParameter(effect, kLevel), levels[0]);
    const double quiet = noteAfterChange(2);
    EXPECT_EQ(effect->getParameter(effect, kLevel), levels[2]);
    EXPECT_GT(quiet, 1e-4);
    EXPECT_GT(loud, 2.0 * quiet) << "the note kept the level of the preset before the change";

    const std::vector<std::uint8_t> chunk = host->getChunk();
    ASSERT_GT(chunk.size(), 4u * 1252);
    float level = 0.0f;
    std::memcpy(&level, chunk.data() + 4 * 1251, sizeof level);
    EXPECT_EQ(level, levels[2]);
    const std::string path = "/Keys/Piano2";
    EXPECT_NE(std::search(chunk.begin(), chunk.end(), path.begin(), path.end()), chunk.end());
}

// A host may announce its rate with effSetBlockSizeAndSampleRate alone: the
// engine must play at that rate as it does after effSetSampleRate, so a note
// keeps its pitch in hertz whatever the rate and however it came.
TEST_P(OrvanaDeliverable, TheRateOfEffSetBlockSizeAndSampleRateReachesTheEngine)
{
    const auto pitchAt = [this](VstInt32 opcode, float rate) {
        auto host = startHost();
        if (host->effect() == nullptr)
            return 0.0;
        if (opcode == effSetBlockSizeAndSampleRate)
            host->dispatch(opcode, 0, 256, nullptr, rate);
        else
            host->dispatch(opcode, 0, 0, nullptr, rate);
        host->render(256);
        const auto out = host->render(16384, {midiNoteOn(0, 69, 110)});
        return orvana::test::PitchByAutocorrelation(out[0].data() + 4096, out[0].size() - 4096, rate, 50.0, 2000.0);
    };
    const double at44100 = pitchAt(effSetSampleRate, 44100.0f);
    ASSERT_GT(at44100, 50.0);
    for (const float rate : {48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        const double told = pitchAt(effSetSampleRate, rate);
        EXPECT_NEAR(pitchAt(effSetBlockSizeAndSampleRate, rate) / told, 1.0, 0.002);
        // Left at 44100 Hz, the engine would play 9 % or more too high.
        EXPECT_NEAR(told / at44100, 1.0, 0.02);
    }
}

// Hosts rescan and reload plug-ins: a module loaded, opened, closed and
// unloaded again and again must give back what it took. The heap settles
// slowly (allocator caches); a leak grows it by its size at every cycle.
TEST_P(OrvanaDeliverable, LoadingAndUnloadingAgainAndAgainLeavesTheHeapFlat)
{
    auto cycle = [this] {
        TestHost host;
        ASSERT_TRUE(host.load(pluginModulePath(GetParam().file))) << host.error();
        host.start();
        host.render(256, {midiNoteOn(0, 60)});
        host.close();
    };
    for (int i = 0; i < 15; ++i)
        cycle();
    const size_t settled = mallinfo2().uordblks;
    constexpr size_t kCycles = 25;
    for (size_t i = 0; i < kCycles; ++i)
        cycle();
    const size_t after = mallinfo2().uordblks;
    // Left behind, the preferences store grew the heap by over 3 kB a cycle;
    // the allocator's own settling stays near 1 kB under a loaded machine.
    EXPECT_LT(after, settled + kCycles * 2000) << "grew by " << (after - settled) / kCycles << " bytes a cycle";
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, OrvanaDeliverable, ::testing::Values(kStereo, kTenOutputs),
                         [](const auto& info) { return info.param.outputs == 2 ? "Stereo" : "TenOutputs"; });

}  // namespace
