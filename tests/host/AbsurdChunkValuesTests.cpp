// Absurd numbers in a restored chunk, through the binary interface of both
// deliverables with the real engine: one group of words at a time set to NaN,
// an infinity, a huge or the largest float, notes played, and the sound stays
// finite; a good chunk restored afterwards plays finite and audible sound, so
// no damage lingers in the voices or the effect buses. The same for an absurd
// tempo from the host with every tempo-synced part of the sound on, and for
// an absurd sample rate.

#include "host/PluginModules.h"
#include "host/TestHost.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using orvana::test::midiNoteOff;
using orvana::test::midiNoteOn;
using orvana::test::TestHost;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Outputs = std::vector<std::vector<float>>;

constexpr int kChunkBytes = 5396;
constexpr int kSlotWords = 142;

struct Deliverable {
    const char* file;
    int outputs;
};

void PrintTo(const Deliverable& d, std::ostream* os)
{
    *os << d.file;
}

void setWord(Bytes& b, int word, float v)
{
    std::memcpy(b.data() + 4 * word, &v, 4);
}

// Words first..last of the record, or of every voice slot when perSlot.
struct WordGroup {
    const char* name;
    int first;
    int last;
    bool perSlot;
};

const WordGroup kGroups[] = {
    {"channel I of every slot", 0, 38, true},
    {"channel II of every slot", 39, 77, true},
    {"oscillator mix and synchro of every slot", 78, 81, true},
    {"patch cords of every slot", 82, 141, true},
    {"part links, zones and switches", 1136, 1175, false},
    {"part pan, level, tuning, bend, wheel, expression", 1176, 1210, false},
    {"keyboard zones", 1211, 1230, false},
    {"effects, pedals, arpeggiator, modes", 1231, 1280, false},
    {"reserved words and the preset selection", 1281, 1297, false},
    {"polyphony, tunes, ring switch, pop-up words", 1335, 1347, false},
};

bool allFinite(const Outputs& out)
{
    for (const auto& channel : out)
        for (float sample : channel)
            if (!std::isfinite(sample))
                return false;
    return true;
}

class AbsurdChunkValues : public ::testing::TestWithParam<Deliverable> {
protected:
    void SetUp() override
    {
        path = pluginModulePath(GetParam().file);
        if (path.empty())
            GTEST_SKIP() << GetParam().file << " is not part of this build";
    }

    std::unique_ptr<TestHost> startHost(orvana::test::HostSettings settings = {})
    {
        auto host = std::make_unique<TestHost>(settings);
        EXPECT_TRUE(host->load(path)) << host->error();
        if (host->effect() != nullptr)
            host->start();
        return host;
    }

    // A chord held through the block, released near its end.
    static Outputs playChord(TestHost& host, int frames)
    {
        return host.render(frames, {midiNoteOn(0, 48, 100), midiNoteOn(10, 60, 110), midiNoteOn(20, 67, 90),
                                    midiNoteOff(frames - 300, 48), midiNoteOff(frames - 300, 60),
                                    midiNoteOff(frames - 300, 67)});
    }

    orvana::test::TempHome home;
    std::string path;
};

TEST_P(AbsurdChunkValues, EveryGroupOfWordsAtAnAbsurdValueStillGivesFiniteSoundAndAGoodChunkPlaysAgain)
{
    auto host = startHost();
    ASSERT_NE(host->effect(), nullptr);
    const Bytes valid = host->getChunk();
    ASSERT_EQ(valid.size(), static_cast<std::size_t>(kChunkBytes));

    constexpr float big = std::numeric_limits<float>::max();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float absurd[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3e8f, big, -big};

    for (const WordGroup& group : kGroups) {
        for (float value : absurd) {
            Bytes damaged = valid;
            for (int slot = 0; slot < (group.perSlot ? 8 : 1); ++slot)
                for (int w = group.first; w <= group.last; ++w)
                    setWord(damaged, (group.perSlot ? kSlotWords * slot : 0) + w, value);
            host->setChunk(damaged);
            EXPECT_TRUE(allFinite(playChord(*host, 2048))) << group.name << " at " << value;

            host->setChunk(valid);
            const Outputs heard = playChord(*host, 4096);
            EXPECT_TRUE(allFinite(heard)) << "good chunk after " << group.name << " at " << value;
            EXPECT_GT(TestHost::rms(heard[0], 256, 3500), 1e-3) << "good chunk after " << group.name << " at " << value;
        }
    }
}

// A host may hand over any tempo; with the LFOs of every slot, the
// arpeggiator and the delay synchronised to it, the sound stays finite.
TEST_P(AbsurdChunkValues, AnAbsurdHostTempoStillGivesFiniteSound)
{
    auto reference = startHost();
    ASSERT_NE(reference->effect(), nullptr);
    Bytes synced = reference->getChunk();
    ASSERT_EQ(synced.size(), static_cast<std::size_t>(kChunkBytes));
    constexpr int kLfoSync = 19;
    for (int slot = 0; slot < 8; ++slot) {
        setWord(synced, kSlotWords * slot + kLfoSync, 1.0f);
        setWord(synced, kSlotWords * slot + 39 + kLfoSync, 1.0f);
    }
    for (int word : {1260, 1261, 1272, 1275})  // delay on and synced, arpeggiator synced and playing
        setWord(synced, word, 1.0f);

    for (double tempo : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 1e300, -1e300, 0.0, -120.0, 1e-300}) {
        orvana::test::HostSettings settings;
        settings.tempo = tempo;
        auto host = startHost(settings);
        ASSERT_NE(host->effect(), nullptr);
        host->setChunk(synced);
        EXPECT_TRUE(allFinite(playChord(*host, 4096))) << "tempo " << tempo;
    }
}

// A host may also hand over any sample rate; the instrument keeps playing
// finite sound at the rate it had.
TEST_P(AbsurdChunkValues, AnAbsurdHostSampleRateStillGivesFiniteSound)
{
    for (float rate :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(), 0.0f, -44100.0f, 1.0f}) {
        orvana::test::HostSettings settings;
        settings.sampleRate = rate;
        auto host = startHost(settings);
        ASSERT_NE(host->effect(), nullptr);
        EXPECT_TRUE(allFinite(playChord(*host, 4096))) << "sample rate " << rate;
    }
}

// Every rate a host may run at plays finite, bounded sound, set as hosts set
// it (between suspend and resume, a note held), and a pass through a low rate
// leaves nothing behind for the rates that follow.
TEST_P(AbsurdChunkValues, EveryRealSampleRatePlaysFiniteBoundedSound)
{
    auto host = startHost();
    ASSERT_NE(host->effect(), nullptr);
    host->render(512, {midiNoteOn(0, 60, 100), midiNoteOn(0, 36, 100), midiNoteOn(0, 96, 100)});  // held at the change
    for (float rate : {8000.0f, 11025.0f, 16000.0f, 22050.0f, 32000.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f,
                       8000.0f, 44100.0f}) {
        host->suspend();
        host->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        host->resume();
        const Outputs out = host->render(static_cast<int>(rate / 4),
                                         {midiNoteOn(0, 60, 100), midiNoteOn(0, 48, 100), midiNoteOn(0, 84, 100)});
        float peak = 0.0f;
        for (const auto& channel : out)
            peak = std::max(peak, TestHost::peak(channel));
        EXPECT_TRUE(allFinite(out)) << "sample rate " << rate;
        EXPECT_LT(peak, 4.0f) << "sample rate " << rate;
        EXPECT_GT(peak, 1e-3f) << "new notes sound at " << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, AbsurdChunkValues,
                         ::testing::Values(Deliverable{"orvana2.so", 2}, Deliverable{"orvana2-multi.so", 10}),
                         [](const auto& info) { return info.param.outputs == 2 ? "Stereo" : "TenOutputs"; });

}  // namespace
