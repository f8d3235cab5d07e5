// The test host against real modules: our fixture instrument (built on the VST
// layer with the plug-in build rules) and a third-party instrument from Debian.

#include "host/TestHost.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

using orvana::test::HostCall;
using orvana::test::HostSettings;
using orvana::test::midiNoteOff;
using orvana::test::midiNoteOn;
using orvana::test::TestHost;

namespace {

// Runs real VST modules inside the test process through TestHost and checks what a host can
// observe: exported symbols, the calls a module makes back, rendered audio, saved chunks and the
// editor. The tests form three groups: the modules listed by the build, the fixture, whose output
// is predictable enough for exact comparisons, and amsynth, which is held to looser thresholds. A
// module is loaded before its effect is touched, and started before it renders.
const char* const kFixture = ORVANA_FIXTURE_MODULE;
const char* const kAmsynth = "/usr/lib/vst/amsynth_vst.so";

// Splits the build's list at each '|', so "a.so|b.so" gives two paths in list order; a path can't
// contain that character itself.
std::vector<std::string> pluginModules()
{
    std::vector<std::string> modules;
    std::stringstream list(ORVANA_PLUGIN_MODULES);
    for (std::string path; std::getline(list, path, '|');)
        modules.push_back(path);
    return modules;
}

// Asks nm for the module's defined dynamic symbols. When the pipe can't be opened the set stays
// empty, which the caller's comparison reports as a failure.
std::set<std::string> exportedSymbols(const std::string& module)
{
    std::set<std::string> names;
    // The quotes keep a path with spaces as one shell argument.
    const std::string command = "nm -D --defined-only '" + module + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A symbol line has three fields, such as "0000000000001120 T main_macho", of which the
        // last is kept; a line with fewer is passed over.
        if (fields >> address >> type >> name)
            names.insert(name);
    }
    ::pclose(pipe);
    return names;
}

}  // namespace

TEST(PluginModules, ExportOnlyTheVstEntryPoints)
{
    for (const std::string& module : pluginModules()) {
        SCOPED_TRACE(module);
        ASSERT_TRUE(std::filesystem::exists(module));
        // Comparing whole sets catches a leaked extra symbol as well as a missing entry point.
        EXPECT_EQ(exportedSymbols(module), (std::set<std::string>{"VSTPluginMain", "main_macho"}));
    }
}

TEST(PluginModules, LoadThroughBothEntryPointsAsInstruments)
{
    for (const std::string& module : pluginModules())
        for (const char* entry : {"VSTPluginMain", "main_macho"}) {
            SCOPED_TRACE(module + " " + entry);
            // Declared before the host, so the temporary HOME outlives the host and the module it
            // holds.
            orvana::test::TempHome home;
            TestHost host;
            ASSERT_TRUE(host.load(module, entry)) << host.error();
            const AEffect* e = host.effect();
            EXPECT_EQ(e->numInputs, 0);
            EXPECT_NE(e->flags & effFlagsIsSynth, 0);
            EXPECT_NE(e->flags & effFlagsCanReplacing, 0);
            EXPECT_NE(e->processReplacing, nullptr);
            host.start();
            EXPECT_EQ(host.dispatch(effGetVstVersion), kVstVersion);
            EXPECT_EQ(host.canDo("receiveVstMidiEvent"), 1);
            host.close();
        }
}

TEST(PluginModules, AHostThatAnswersNoVersionGetsNoEffectAndNothingIsBuilt)
{
    for (const std::string& module : pluginModules()) {
        SCOPED_TRACE(module);
        HostSettings old;
        // This is the host's answer to audioMasterVersion, and a module must refuse to load on it.
        old.version = 0;
        TestHost host(old);
        EXPECT_FALSE(host.load(module));
        EXPECT_EQ(host.effect(), nullptr);
        // The version question was the only call: no instance was constructed.
        const auto calls = host.calls();
        // Fatal on a mismatch, because the lines below index the first call.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].opcode, audioMasterVersion);
        EXPECT_FALSE(calls[0].withEffect);
    }
}

TEST(PluginModules, AllRunSideBySideInOneProcessAndLoadAgainAfterUnloading)
{
    // Hosts hold the stereo and the ten-output instrument at once, and unload
    // and load modules again within one session.
    orvana::test::TempHome home;
    const auto modules = pluginModules();
    for (int round = 0; round < 2; ++round) {
        // Scoped to one round, so the first round's hosts are gone before the second round loads
        // the same modules.
        std::vector<std::unique_ptr<TestHost>> hosts;
        for (const std::string& module : modules) {
            hosts.push_back(std::make_unique<TestHost>());
            ASSERT_TRUE(hosts.back()->load(module)) << module << ": " << hosts.back()->error();
            hosts.back()->start();
        }
        // Rendering waits until every module is loaded and started, so each one plays while the
        // others are alive.
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            SCOPED_TRACE(modules[i]);
            const auto out = hosts[i]->render(1024, {midiNoteOn(0, 60), midiNoteOff(512, 60)});
            // Render gives one buffer per output, so the expected count follows each module's own
            // effect.
            EXPECT_EQ(out.size(), static_cast<std::size_t>(hosts[i]->effect()->numOutputs));
        }
        for (auto& host : hosts)
            host->close();
    }
}

TEST(FixtureInstrument, NoteSoundsFromItsSampleOffsetUntilItsNoteOff)
{
    HostSettings settings;
    settings.blockSize = 256;
    TestHost host(settings);
    ASSERT_TRUE(host.load(kFixture)) << host.error();
    host.start();
    // On-set inside the second block, off-set inside the fifth: the offsets must arrive intact.
    const auto out = host.render(2048, {midiNoteOn(256 + 100, 69, 127), midiNoteOff(4 * 256 + 10, 69)});
    ASSERT_EQ(out.size(), 2u);
    // With a threshold of 0 the very first nonzero sample counts: 256 + 100 = 356.
    EXPECT_EQ(TestHost::firstAbove(out[0], 0.0f), 356);
    EXPECT_GT(TestHost::rms(out[0], 356, 1034), 0.1);
    // The note-off falls at 4 * 256 + 10 = 1034; from there the fixture must be exactly silent,
    // with no release tail.
    EXPECT_EQ(TestHost::peak(out[0], 1034, 2048), 0.0f);
    EXPECT_EQ(out[0], out[1]);
}

TEST(FixtureInstrument, HostRecordsTheCallsOfConstructionResumeAndRendering)
{
    HostSettings settings;
    settings.vendor = "MorvaneAudioUnit";
    TestHost host(settings);
    ASSERT_TRUE(host.load(kFixture)) << host.error();
    // The layer asks the vendor during construction, before the host has the effect.
    ASSERT_GE(host.calls().size(), 2u);
    EXPECT_EQ(host.calls()[0].opcode, audioMasterVersion);
    EXPECT_EQ(host.calls()[1].opcode, audioMasterGetVendorString);
    host.start();
    EXPECT_EQ(host.countCalls(audioMasterWantMidi), 1);
    // Drops the calls of loading and starting, so the checks below see only those made while
    // rendering.
    host.clearCalls();
    host.render(1024);
    // Four requests over 1024 frames is one for every 256 frames.
    EXPECT_EQ(host.countCalls(audioMasterGetTime), 4);
    // Covers every recorded call, so a call of another kind without the tempo flag would fail here
    // too.
    for (const HostCall& call : host.calls())
        EXPECT_EQ(call.value & kVstTempoValid, kVstTempoValid);
}

TEST(FixtureInstrument, ChunkRoundTripsAndABadChunkIsRefused)
{
    TestHost host;
    ASSERT_TRUE(host.load(kFixture)) << host.error();
    host.start();
    host.effect()->setParameter(host.effect(), 0, 0.25f);
    const auto saved = host.getChunk();
    ASSERT_EQ(saved.size(), sizeof(float));
    // Moves the parameter away from the saved value, so that reading 0.25 again can only come from
    // the chunk.
    host.effect()->setParameter(host.effect(), 0, 0.75f);
    EXPECT_TRUE(host.setChunk(saved));
    EXPECT_EQ(host.effect()->getParameter(host.effect(), 0), 0.25f);
    // Three bytes can't hold the chunk's one float; neither this nor the empty chunk may disturb
    // the restored value.
    EXPECT_FALSE(host.setChunk({1, 2, 3}));
    EXPECT_FALSE(host.setChunk({}));
    EXPECT_EQ(host.effect()->getParameter(host.effect(), 0), 0.25f);
}

TEST(FixtureInstrument, ReloadsAfterUnloadAndRunsTwoInstancesSideBySide)
{
    // Both hosts outlive the rounds, so the second round loads again into hosts that were already
    // closed.
    TestHost first;
    TestHost second;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(first.load(kFixture)) << first.error();
        ASSERT_TRUE(second.load(kFixture)) << second.error();
        first.start();
        second.start();
        const auto a = first.render(512, {midiNoteOn(0, 60)});
        // Only the first instance gets a note; any sound here would mean that the two share state.
        const auto b = second.render(512);
        EXPECT_GT(TestHost::rms(a[0]), 0.01);
        EXPECT_EQ(TestHost::peak(b[0]), 0.0f);
        first.close();
        second.close();
    }
}

TEST(FixtureInstrument, EditorOpensInAHostWindow)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";
    TestHost host;
    ASSERT_TRUE(host.load(kFixture)) << host.error();
    host.start();
    EXPECT_EQ(host.editorSize(), std::make_pair(320, 200));
    ASSERT_TRUE(host.openEditor());
    host.idleEditor(3);
    host.closeEditor();
    EXPECT_TRUE(host.openEditor());  // a host may open it again
    host.close();                    // closes the editor first
}

TEST(ThirdPartyInstrument, AmsynthIsHeardThroughTheHost)
{
    // A missing package fails the test instead of skipping it.
    ASSERT_TRUE(std::filesystem::exists(kAmsynth)) << "install Debian's amsynth package";
    orvana::test::TempHome home;  // it keeps its own files under HOME
    std::filesystem::create_directories(home.path() + "/.local/share");
    std::filesystem::create_directories(home.path() + "/.config");
    TestHost host;
    ASSERT_TRUE(host.load(kAmsynth)) << host.error();
    EXPECT_NE(host.effect()->flags & effFlagsIsSynth, 0);
    EXPECT_GE(host.effect()->numOutputs, 2);
    host.start();
    // Rendered before any note, as the baseline for silence.
    const auto silent = host.render(4096);
    const auto played = host.render(22050, {midiNoteOn(100, 57, 110), midiNoteOff(15000, 57)});
    ASSERT_GE(played.size(), 2u);
    EXPECT_LT(TestHost::rms(silent[0]), 1e-4);
    // The window ends at the note-off, so the release doesn't count towards the level.
    EXPECT_GT(TestHost::rms(played[0], 0, 15000), 0.01);
    EXPECT_LE(TestHost::firstAbove(played[0], 1e-4f), 100 + 256);  // starts in the note's block
    host.close();
}
