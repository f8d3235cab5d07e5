// The data folder's files through the plug-in's real entry points: an
// instance starts, plays and closes over a folder in which one file is
// damaged or is no regular file at all. Nothing hangs, nothing crashes,
// nothing else in the folder changes. Run under AddressSanitizer and UBSan in
// CI; the sample-rate test under ThreadSanitizer.

#include "host/PluginModules.h"
#include "host/TestHost.h"
#include "support/OddFiles.h"
#include "support/TempHome.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using orvana::test::TempHome;
using orvana::test::TestHost;
using orvana::test::Watchdog;

namespace {

constexpr int kBlock = 256;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The folder's record without the start preset's files, which every start
// rewrites by design (its start-up save), keep excepted.
std::map<std::string, std::string> recordOf(const std::string& folder, const std::string& keep = "")
{
    auto record = orvana::test::recordFolder(folder);
    for (auto it = record.begin(); it != record.end();)
        it = it->first.rfind("save/P0/B0/I0/", 0) == 0 && it->first != keep ? record.erase(it) : std::next(it);
    return record;
}

class DataFolderThroughHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = pluginModulePath("orvana2.so");
        if (module.empty())
            GTEST_SKIP() << "orvana2 is not part of this build";
    }

    // Loads, starts, plays a note and closes one instance; the sound's level.
    double startPlayAndClose()
    {
        TestHost host;
        if (!host.load(module)) {
            ADD_FAILURE() << host.error();
            return 0.0;
        }
        host.start();
        const auto outputs = host.render(8 * kBlock, {orvana::test::midiNoteOn(0, 60)});
        host.close();
        return outputs.empty() ? 0.0 : TestHost::rms(outputs[0]);
    }

    // A fresh folder as the plug-in makes it, with a control map of ours and
    // a default, after one instance has started and closed on it.
    void makeFolder()
    {
        fs::remove_all(home.dataFolder());
        writeAll(home.dataFolder() + "/control/Live.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map name=\"Live\" id=\"3\"><map name=\"map\">"
                 "<control type=\"cc\" id=\"7\"><entry param=\"515\" min=\"0\" max=\"1\"/></control></map></map>\n");
        writeAll(home.dataFolder() + "/control/configurations.props",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"default\" val=\"Live\"/>"
                 "</PROPERTIES>\n");
        startPlayAndClose();
        // The second start writes the folder in its settled form.
        startPlayAndClose();
        fs::remove_all(settledCopy());
        fs::copy(home.dataFolder(), settledCopy(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    // The folder as makeFolder left it, without starting instances again.
    void restoreFolder()
    {
        fs::remove_all(home.dataFolder());
        fs::copy(settledCopy(), home.dataFolder(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    std::string settledCopy() const { return home.path() + "/settled"; }  // outside the data folder

    TempHome home;
    std::string module;
};

// Every place an instance reads its data folder, each holding in turn a FIFO,
// a link to /dev/zero, a folder, a link to itself and a link to nothing: the
// start skips it at once (a FIFO held it for good) as it skips a file it
// cannot read, the instance plays, and its close leaves the whole folder,
// the odd entry included, as it was.
TEST_F(DataFolderThroughHost, WhatIsNoRegularFileIsSkippedWherePlugInReadsItsFolder)
{
    makeFolder();
    // An intact start changes nothing, and gives the hang check its measure
    // on this machine.
    const auto settled = recordOf(home.dataFolder());
    const auto clean = std::chrono::steady_clock::now();
    ASSERT_GT(startPlayAndClose(), 0.0) << "an intact start does not play";
    const auto intact = std::chrono::steady_clock::now() - clean;
    ASSERT_EQ(orvana::test::differences(settled, recordOf(home.dataFolder())), "");
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(intact * 3) + std::chrono::seconds(1);

    const char* const places[] = {"control/Odd.xml", "control/configurations.props", "ORVANA2.prefs",
                                  "save/P0/B0/I0/Parametres", "save/P0/B0/I0/Patch1"};
    for (const char* place : places) {
        for (const auto& odd : orvana::test::kOddFiles) {
            const std::string name = std::string(odd.name) + " as " + place;
            SCOPED_TRACE(name);
            restoreFolder();
            const std::string path = home.dataFolder() + "/" + place;
            ASSERT_TRUE(orvana::test::makeOdd(path, odd.kind));
            const auto before = recordOf(home.dataFolder(), place);
            double level = 0.0;
            {
                const Watchdog watchdog("an instance over " + name, limit);
                level = startPlayAndClose();
            }
            EXPECT_GT(level, 0.0) << "the instance does not play";
            EXPECT_EQ(orvana::test::differences(before, recordOf(home.dataFolder(), place)), "");
            EXPECT_FALSE(fs::exists(fs::symlink_status(orvana::test::danglingTargetOf(path))))
                << "something was created through the link";
        }
    }
}

// Preferences that are not UTF-8 text gave a heap-buffer-overflow at every
// instance close; a file of 40,000 keys took minutes to start and close. The
// damaged lines are dropped, the others kept; nothing else changes.
TEST_F(DataFolderThroughHost, DamagedAndHugePreferencesStartAndCloseAnInstance)
{
    makeFolder();
    const std::string prefs = home.dataFolder() + "/ORVANA2.prefs";
    const std::string settled = readAll(prefs);
    ASSERT_NE(settled.find("mastertune:"), std::string::npos) << settled;

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string huge = settled;
    for (int i = 0; i < 40000; ++i)
        huge += "key" + std::to_string(i) + ":" + std::to_string(i) + "\n";
    const Case cases[] = {
        {"the file that overflowed", "\xc5:\x95\x80\xc2\x04\xf0\xa2"
                                     "c\xb1k\x98\xd6\x9a"},
        {"damaged lines among the settled ones", "\xc1\x81:1\n" + settled + "x\xf0\xa2:2\n"},
        {"40,000 further keys", huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(prefs, c.bytes);
        auto before = recordOf(home.dataFolder());
        before.erase(std::string("ORVANA2.prefs"));
        {
            // A hang check: the quadratic store took minutes here.
            const Watchdog watchdog(std::string("an instance over preferences: ") + c.name, std::chrono::seconds(60));
            EXPECT_GT(startPlayAndClose(), 0.0);
        }
        auto after = recordOf(home.dataFolder());
        after.erase(std::string("ORVANA2.prefs"));
        EXPECT_EQ(orvana::test::differences(before, after), "");
        // The file is rewritten only when a value changed (the damaged file
        // lost every key, whose writing overflowed); what is written holds no
        // damaged line.
        const std::string now = readAll(prefs);
        if (std::string(c.name) == "the file that overflowed") {
            EXPECT_NE(now, c.bytes) << "the defaults were not written";
        }
        if (now != c.bytes) {
            for (const char* damaged : {"\xc5", "\xc1\x81", "\xf0\xa2"})
                EXPECT_EQ(now.find(damaged), std::string::npos) << "a damaged line was kept";
            EXPECT_NE(now.find("mastertune:"), std::string::npos) << now;
        }
    }
}

// The host sets the sample rate on its own thread while the audio thread
// reads it at every note: the VST layer's value is atomic (ThreadSanitizer).
TEST(SampleRateThroughHost, TheHostsThreadSetsTheRateWhileTheAudioThreadReadsIt)
{
    TestHost host;
    ASSERT_TRUE(host.load(ORVANA_FIXTURE_MODULE)) << host.error();
    host.start();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int block = 0; block < 400 && !stop; ++block) {
            host.sendMidi(
                {orvana::test::midiNoteOn(0, 60 + block % 12), orvana::test::midiNoteOff(kBlock / 2, 60 + block % 12)});
            host.processBlock(kBlock);
        }
        stop = true;
    });
    for (int i = 0; !stop; ++i)
        host.effect()->dispatcher(host.effect(), effSetSampleRate, 0, 0, nullptr, i % 2 == 0 ? 48000.0f : 44100.0f);
    audio.join();
    host.close();
}

}  // namespace
